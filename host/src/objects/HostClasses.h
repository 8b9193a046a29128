// The host's own classes are registered from class records like a plugin's,
// through the same path; their C++ state lives in the instance data. Each
// class keeps its own file and registration function, listed in
// HostClasses.cpp.
#pragma once

#include "objects/Objects.h"

#include <host/Host.h>

#include <new>
#include <span>

namespace host {

template <class F>
REALproc Proc(F* f) {
  return reinterpret_cast<REALproc>(f);
}

abi::REALproperty PropertyRecord(const char* name, const char* type, REALproc getter, REALproc setter,
                                 word param = 0);
abi::MethodRecord MethodEntry(const char* declaration, REALproc function, REALproc setterFunction = nullptr);
abi::REALclassDefinition ClassRecord(const char* name, const char* superName, std::size_t dataSize,
                                     abi::REALconstructor constructor, abi::REALdestructor destructor,
                                     std::span<abi::REALproperty> properties = {},
                                     std::span<abi::MethodRecord> methods = {},
                                     std::span<abi::MethodRecord> sharedMethods = {});
// Registers a host class; a refusal here is a fault of the host itself.
const ClassInfo* RegisterHostClass(abi::REALclassDefinition& definition);

// The C++ state T of a host class, built in its instance data by the class's
// constructor hook and destroyed by its destructor hook. Subclasses without
// data of their own share their superclass's state.
template <class T>
struct HostState {
  static_assert(alignof(T) <= 8, "instance data is 8-byte aligned");
  static inline const ClassInfo* cls = nullptr;
  static constexpr std::size_t kDataSize = (sizeof(T) + 15) / 16 * 16;

  static void Construct(REALobject o) { new (InstanceData(o, cls)) T(); }
  static void Destruct(REALobject o) { std::launder(reinterpret_cast<T*>(InstanceData(o, cls)))->~T(); }
  // The state of an object of the class (or a subclass); null for anything else.
  static T* Of(REALobject o) {
    return IsA(o, cls) ? std::launder(reinterpret_cast<T*>(InstanceData(o, cls))) : nullptr;
  }
};

// The registration functions, one per host class file.
void RegisterHostClasses();
void RegisterApplicationClass(AppKind kind);
void RegisterMemoryBlockClass();
void RegisterFolderItemClass();
void RegisterDictionaryClass();
void RegisterDateClass();
void RegisterPictureClasses();  // "Picture" and "Graphics" (pictures/Picture.cpp, pictures/Graphics.cpp)
// What "Picture" offers depends on the configured version; run with each configuration.
void ConfigurePictureClass();

// Host objects for C++ code and the other host classes.
REALobject NewMemoryBlockObject(std::span<const std::uint8_t> bytes);
std::span<std::uint8_t> MemoryBlockBytes(REALobject block);  // empty for anything else
REALobject NewFolderItemObject(const std::string& path);
const std::string* FolderItemPath(REALobject item);  // null for anything else
REALobject NewDateObject(const DateFields& fields);
std::optional<DateFields> DateObjectFields(REALobject date);
std::string DateText(const DateFields& fields);  // "2012-07-14 08:05:09"
REALobject NewDictionaryObject();
bool DictionarySet(REALobject dictionary, REALobject key, REALobject value);
std::vector<std::pair<REALobject, REALobject>> DictionaryEntries(REALobject dictionary);  // borrowed

}  // namespace host
