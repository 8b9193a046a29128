// Registered classes as the host keeps them, for inspection: what a plugin
// registered (names, declarations, flags, counts, order), and the host's own
// classes. A class reference handed to plugins ("pluginObjectType") points
// at one of these.
#pragma once

#include <host/Abi.h>
#include <host/Declaration.h>

#include <string>
#include <vector>

namespace host {

struct PropertyInfo {
  std::string name;
  std::string type;  // as registered: "Integer", "NSSizeQRX", ...
  TypeName typeName;
  word flags = 0;
  REALproc getter = nullptr;
  REALproc setter = nullptr;
  word param = 0;
  // Getter and setter all ones: the host serves the word at byte offset
  // `param` of the instance data.
  bool servedByHost() const;
};

struct MethodInfo {
  std::string declarationText;  // as registered
  Declaration declaration;
  REALproc function = nullptr;
  REALproc setterFunction = nullptr;
  word flags = 0;
};

struct ConstantInfo {
  std::string declaration;  // as registered: "NSImageCacheDefault=0"
  std::string name;
  std::string value;
};

struct ClassInfo {
  std::string name;
  std::string superName;  // empty: none
  const ClassInfo* super = nullptr;
  // The version word as registered: 9 (the shorter layout) to 13.
  word version = 0;
  word dataSize = 0;
  word dataOffset = 0;  // as the host wrote it back
  word classFlags = 0;
  abi::REALconstructor constructor = nullptr;
  abi::REALdestructor destructor = nullptr;
  std::vector<PropertyInfo> properties;
  std::vector<PropertyInfo> sharedProperties;
  std::vector<MethodInfo> methods;
  std::vector<MethodInfo> sharedMethods;
  std::vector<ConstantInfo> constants;
  const void* definition = nullptr;  // the record as registered
  bool hostClass = false;            // implemented by the host itself
  int plugin = -1;                   // index of the plugin load that registered it; -1 for the host
  std::size_t instanceSize = 0;      // bytes of an object: 24 plus the data of the chain

  bool isSubclassOf(const ClassInfo* other) const;
  REALclassRef ref() const { return reinterpret_cast<REALclassRef>(const_cast<ClassInfo*>(this)); }
  static const ClassInfo* from(REALclassRef ref) { return reinterpret_cast<const ClassInfo*>(ref); }
};

}  // namespace host
