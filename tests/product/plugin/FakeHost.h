// A small resolver for the frame's own tests: entry points that record how
// the frame calls them, with host strings and objects counted so that a test
// can see that every reference came back. The product's tests go through the
// real host instead; this one reaches the corners the host cannot show (an
// entry point offered late, the old string record, a failing allocation).
//
// Its configuration is fixed for the whole program, because glue caches live
// for the process: "PluginGetStringData" and "REALGetStringCFString" are not
// offered (so the frame's own byte paths run), "REALYieldToRB" is offered only
// from the second lookup on, and "REALGetPropValueInt64" never.
#pragma once

#include <plugin/HostTypes.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fake {

// A host string. Older hosts let the plugin read words 1 (a pointer one byte
// before the text) and 3 (the length) of the record itself.
struct String {
  REALword words[4] = {};
  std::string bytes;
  RBEncoding encoding = kRBEncodingUnknown;
  int refs = 1;
  std::string buffer;  // a leading byte, the text, a zero
};

struct Object {
  char header[kREALInstanceDataOffset] = {};
  void* data[4] = {};
  std::string className;
  int refs = 1;
  std::map<std::string, std::string> strings;
  std::map<std::string, std::int32_t> ints;
};

struct Array {
  std::vector<std::pair<std::int32_t, REALstring>> inserted;
};

void* Resolve(const char* name);

// Configuration and observation.
void Reset();
void SetVersion(double version);  // what REALGetRBVersion reports
int Lookups(const std::string& name);
int Calls(const std::string& name);
int LiveStrings();
int LiveObjects();
REALstring MakeString(const std::string& bytes, RBEncoding encoding);
const String& StringOf(REALstring str);
const Object& ObjectOf(REALobject obj);
// The exceptions raised since Reset, oldest first (the host keeps a reference).
const std::vector<REALobject>& Raised();
const std::vector<REALclassDefinition*>& Registered();
std::int32_t AnnouncedVersion();

}  // namespace fake
