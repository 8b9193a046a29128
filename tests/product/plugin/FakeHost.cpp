/*
 * Answers entry-point names from a fixed table of functions that work on plain heap records, and
 * notes what passes through them. The REALstring and REALobject handles given out are simply
 * String and Object pointers cast to the host's types, so both directions go through AsString and
 * AsObject. One process-wide State holds the live records, the counts and the exceptions raised. A
 * record starts with one reference and leaves its live set when the last is given back, which is
 * what LiveStrings and LiveObjects measure. Reset clears only part of that state between tests.
 */
#include "FakeHost.h"

#include <Foundation/NSString.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace fake {
namespace {

// The two sets hold records whose references have not all been given back. Each entry in raised
// owns one reference, taken by RaiseException and released by Reset.
struct State {
  std::map<std::string, int> lookups;
  std::map<std::string, int> calls;
  std::set<String*> strings;
  std::set<Object*> objects;
  std::vector<REALobject> raised;
  std::vector<REALclassDefinition*> registered;
  double version = 2013.04;
  // -1 stands for no version announced yet; Reset puts it back.
  std::int32_t announced = -1;
};
// Allocated once and never deleted, so entry points called during static destruction at exit still
// find it intact.
State& S() {
  static State* s = new State;
  return *s;
}
// Counting may come from two host threads at once.
std::mutex gCountMutex;
// The lock guards only this increment. Calls and Reset touch the same map without it, so use them
// once the counting threads are done.
void Count(const char* name) {
  std::lock_guard lock(gCountMutex);
  ++S().calls[name];
}

String* NewString(const char* bytes, std::size_t length, RBEncoding encoding) {
  auto* s = new String;
  // Null bytes give an empty string whatever the length says.
  s->bytes.assign(bytes ? bytes : "", bytes ? length : 0);
  s->encoding = encoding;
  // For "abc" the buffer is 01 61 62 63 00: words[1] points at the 01, so the text starts one byte
  // further, and words[3] is 3. The pointer is taken after the buffer has its final contents,
  // since a later change to it could move the storage.
  s->buffer = std::string(1, '\x01') + s->bytes + std::string(1, '\0');
  s->words[1] = reinterpret_cast<REALword>(s->buffer.data());
  s->words[3] = s->bytes.size();
  S().strings.insert(s);
  return s;
}
String* AsString(REALstring s) {
  return reinterpret_cast<String*>(s);
}
Object* AsObject(REALobject o) {
  return reinterpret_cast<Object*>(o);
}

// Entry points.
REALstring BuildString(const void* bytes, std::int32_t length) {
  Count("REALBuildString");
  return reinterpret_cast<REALstring>(NewString(static_cast<const char*>(bytes), length, kRBEncodingUnknown));
}
REALstring BuildStringWithEncoding(const void* bytes, std::int32_t length, RBEncoding encoding) {
  Count("REALBuildStringWithEncoding");
  return reinterpret_cast<REALstring>(NewString(static_cast<const char*>(bytes), length, encoding));
}
RBEncoding GetStringEncoding(REALstring s) {
  return s ? AsString(s)->encoding : kRBEncodingUnknown;
}
void SetStringEncoding(REALstring s, RBEncoding encoding) {
  if (s) AsString(s)->encoding = encoding;
}
void LockString(REALstring s) {
  if (s) ++AsString(s)->refs;
}
void UnlockString(REALstring s) {
  if (!s) return;
  String* str = AsString(s);
  // The record leaves the live set before it is deleted, so the set never holds a dangling
  // pointer. A string nobody else locked dies with its creator's single unlock.
  if (--str->refs == 0) {
    S().strings.erase(str);
    delete str;
  }
}
// Converts UTF-16 or UTF-32 (native order) or anything tagged already to UTF-8;
// the frame only ever asks for UTF-8.
REALstring ConvertString(REALstring s, RBEncoding encoding) {
  // Counted before the checks, so a refused conversion shows up in Calls as well.
  Count("REALConvertString");
  if (!s || encoding != kRBEncodingUTF8) return nullptr;
  const String* in = AsString(s);
  std::u16string units;
  if (in->encoding == kRBEncodingUTF16) {
    // The division drops an odd trailing byte: 5 bytes give 2 units, and the copy takes 4 bytes.
    units.resize(in->bytes.size() / 2);
    std::memcpy(units.data(), in->bytes.data(), units.size() * 2);
  } else if (in->encoding == kRBEncodingUTF32) {
    // Stops before an incomplete last group, so 6 bytes yield one code point.
    for (std::size_t i = 0; i + 4 <= in->bytes.size(); i += 4) {
      std::uint32_t c;
      std::memcpy(&c, in->bytes.data() + i, 4);
      // Code points beyond the 16-bit range become a surrogate pair. For 0x1F600 the remainder is
      // 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
      if (c >= 0x10000) {
        c -= 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      } else {
        units.push_back(static_cast<char16_t>(c));
      }
    }
  } else {
    // Any other encoding is only retagged: the bytes are copied as they are, so non-ASCII text in
    // a single-byte encoding is not translated.
    return reinterpret_cast<REALstring>(NewString(in->bytes.data(), in->bytes.size(), encoding));
  }
  const std::string utf8 = platform::EncodeUTF8(units);
  return reinterpret_cast<REALstring>(NewString(utf8.data(), utf8.size(), kRBEncodingUTF8));
}
const char* StringGetCString(REALstring s) {
  return s ? AsString(s)->bytes.c_str() : nullptr;
}
RBInteger LenB(REALstring s) {
  return s ? static_cast<RBInteger>(AsString(s)->bytes.size()) : 0;
}
void* LoadGlobalMethod(const char* module, const char* declaration) {
  // The declaration must match to the last space, and a non-null module is refused.
  if (!module && declaration && std::strcmp(declaration, "LenB( s as string ) as integer") == 0)
    return reinterpret_cast<void*>(&LenB);
  return nullptr;
}
void DisposeStringData(REALstringData*) {
  Count("PluginDisposeStringData");
}

REALobject NewInstance(const char* className) {
  static const std::set<std::string> known = {"RuntimeException", "NilObjectException",
                                              "OutOfBoundsException", "OutOfMemoryException", "TestThingQRX"};
  // Null for a class outside the list is how a test reaches the failing allocation. A known class
  // gives an object whose one reference belongs to the caller.
  if (!className || !known.count(className)) return nullptr;
  auto* o = new Object;
  o->className = className;
  S().objects.insert(o);
  return reinterpret_cast<REALobject>(o);
}
void LockObject(REALobject o) {
  if (o) ++AsObject(o)->refs;
}
void UnlockObject(REALobject o) {
  if (!o) return;
  Object* obj = AsObject(o);
  if (--obj->refs == 0) {
    S().objects.erase(obj);
    delete obj;
  }
}
bool SetPropValueString(REALobject o, const char* name, REALstring value) {
  if (!o) return false;
  // Stores a copy of the bytes, so the caller may unlock its string afterwards; a null string is
  // kept as empty text.
  AsObject(o)->strings[name] = value ? AsString(value)->bytes : std::string();
  return true;
}
bool SetPropValueInt(REALobject o, const char* name, std::int32_t value) {
  if (!o) return false;
  AsObject(o)->ints[name] = value;
  return true;
}
bool GetPropValueInt(REALobject o, const char* name, std::int32_t* value) {
  // An unset name leaves the caller's variable untouched.
  if (!o || !AsObject(o)->ints.count(name)) return false;
  *value = AsObject(o)->ints[name];
  return true;
}
void RaiseException(REALobject o) {
  // Takes a reference of its own, so the object outlives the caller's unlock and can be inspected
  // through Raised until Reset.
  LockObject(o);
  S().raised.push_back(o);
}
void RegisterClass(REALclassDefinition* definition) {
  S().registered.push_back(definition);
}
double GetRBVersion() {
  return S().version;
}
void RegisterPluginVersion(std::int32_t version) {
  S().announced = version;
}
void YieldToRB() {
  Count("REALYieldToRB");
}
void InsertString(REALarray a, std::int32_t index, REALstring value) {
  // The array's entry keeps this reference, so the string counts as live until someone unlocks it.
  LockString(value);
  reinterpret_cast<Array*>(a)->inserted.emplace_back(index, value);
}
void* InsertProc(REALarray a) {
  return a ? reinterpret_cast<void*>(&InsertString) : nullptr;
}

const std::map<std::string, void*>& Table() {
  // The casts erase the signatures, so a caller must cast back to exactly the type of the function
  // listed; nothing checks it.
  static const std::map<std::string, void*> table = {
      {"REALBuildString", reinterpret_cast<void*>(&BuildString)},
      {"REALBuildStringWithEncoding", reinterpret_cast<void*>(&BuildStringWithEncoding)},
      {"REALGetStringEncoding", reinterpret_cast<void*>(&GetStringEncoding)},
      {"REALSetStringEncoding", reinterpret_cast<void*>(&SetStringEncoding)},
      {"REALLockString", reinterpret_cast<void*>(&LockString)},
      {"REALUnlockString", reinterpret_cast<void*>(&UnlockString)},
      {"REALConvertString", reinterpret_cast<void*>(&ConvertString)},
      {"StringGetCString", reinterpret_cast<void*>(&StringGetCString)},
      {"REALLoadGlobalMethod", reinterpret_cast<void*>(&LoadGlobalMethod)},
      {"PluginDisposeStringData", reinterpret_cast<void*>(&DisposeStringData)},
      {"PluginNewInstance", reinterpret_cast<void*>(&NewInstance)},
      {"REALLockObject", reinterpret_cast<void*>(&LockObject)},
      {"REALUnlockObject", reinterpret_cast<void*>(&UnlockObject)},
      {"REALSetPropValueString", reinterpret_cast<void*>(&SetPropValueString)},
      {"REALSetPropValueInt", reinterpret_cast<void*>(&SetPropValueInt)},
      {"REALGetPropValueInt", reinterpret_cast<void*>(&GetPropValueInt)},
      {"RuntimeRaiseException", reinterpret_cast<void*>(&RaiseException)},
      {"PluginRegisterClass", reinterpret_cast<void*>(&RegisterClass)},
      {"REALGetRBVersion", reinterpret_cast<void*>(&GetRBVersion)},
      {"RegisterPluginVersion", reinterpret_cast<void*>(&RegisterPluginVersion)},
      {"REALYieldToRB", reinterpret_cast<void*>(&YieldToRB)},
      {"RuntimeArrayDirectGetInsertProc", reinterpret_cast<void*>(&InsertProc)},
  };
  return table;
}

}  // namespace

void* Resolve(const char* name) {
  // Counts failed lookups too, and starts at 1 for the first.
  const int asked = ++S().lookups[name];
  // Offered late: the first lookup finds nothing.
  if (std::strcmp(name, "REALYieldToRB") == 0 && asked == 1) return nullptr;
  auto it = Table().find(name);
  return it == Table().end() ? nullptr : it->second;
}

// The lookup counts survive on purpose: clearing them would make the next request for
// "REALYieldToRB" a first one again and answer null. The version and the live sets stay as well.
void Reset() {
  // The references must go back before the list is cleared, or the objects would stay live with
  // nothing left to release them.
  for (REALobject o : S().raised)
    UnlockObject(o);
  S().raised.clear();
  S().calls.clear();
  S().registered.clear();
  S().announced = -1;
}
void SetVersion(double version) {
  S().version = version;
}
int Lookups(const std::string& name) {
  return S().lookups[name];
}
int Calls(const std::string& name) {
  return S().calls[name];
}
int LiveStrings() {
  return static_cast<int>(S().strings.size());
}
int LiveObjects() {
  return static_cast<int>(S().objects.size());
}
// Goes straight to NewString, so strings a test makes for itself do not appear in Calls. The
// caller owns the one reference.
REALstring MakeString(const std::string& bytes, RBEncoding encoding) {
  return reinterpret_cast<REALstring>(NewString(bytes.data(), bytes.size(), encoding));
}
// Needs a non-null string, and the result is valid only while a reference to it is held.
const String& StringOf(REALstring str) {
  return *AsString(str);
}
const Object& ObjectOf(REALobject obj) {
  return *AsObject(obj);
}
const std::vector<REALobject>& Raised() {
  return S().raised;
}
const std::vector<REALclassDefinition*>& Registered() {
  return S().registered;
}
std::int32_t AnnouncedVersion() {
  return S().announced;
}

}  // namespace fake
