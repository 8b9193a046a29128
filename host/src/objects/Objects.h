// Host objects: memory layout, reference counts, the class table and the
// constructor and destructor hooks of a class chain.
#pragma once

#include <host/Abi.h>
#include <host/Classes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A host object: this header, then the instance data of its class chain from
// byte offset 24 on, zero-filled at creation.
struct REALobjectStruct {
  const host::ClassInfo* cls;
  std::intptr_t refs;
  std::uint64_t serial;
};
static_assert(sizeof(REALobjectStruct) == host::kInstanceDataOffset);

namespace host {

class ClassTable {
 public:
  // Active classes by name, case-insensitive; null when unknown.
  const ClassInfo* find(std::string_view name) const;
  // Takes a class over and makes it findable (the name must be free).
  const ClassInfo* add(std::unique_ptr<ClassInfo> cls);
  // Makes the classes registered by plugins unfindable; they stay in memory,
  // as loaded plugins may still point at them.
  void dropPluginClasses();
  void drop(std::string_view name);
  const std::vector<const ClassInfo*>& ordered() const { return ordered_; }
  // True for a class this table ever held (a class reference is one).
  bool known(const ClassInfo* cls) const { return issued_.count(cls) != 0; }

 private:
  static std::string key(std::string_view name);
  std::vector<std::unique_ptr<ClassInfo>> all_;
  std::vector<const ClassInfo*> ordered_;
  std::unordered_map<std::string, const ClassInfo*> byName_;
  std::unordered_set<const ClassInfo*> issued_;
};

ClassTable& Classes();
const ClassInfo* FindClass(std::string_view name);

// A new object with one reference for the caller; the constructor hooks run
// base class first. Null when the class is null.
REALobject NewObject(const ClassInfo* cls);
REALobject NewObject(std::string_view className);
// Reference counting; a handle that is not a live object is a ledger fault
// (named after `who`) and is left alone.
void LockObject(REALobject o, const char* who = "REALLockObject");
void UnlockObject(REALobject o, const char* who = "REALUnlockObject");
bool IsLiveObject(REALobject o);
// For entry points: false for null, and for a handle that is not a live
// object, which is also a ledger fault named after `who`.
bool Usable(REALobject o, const char* who);

bool IsA(REALobject o, const ClassInfo* cls);
bool IsA(REALobject o, std::string_view className);
// The instance data of `cls` (one class of the object's chain) inside the object.
inline char* InstanceData(REALobject o, const ClassInfo* cls) {
  return reinterpret_cast<char*>(o) + cls->dataOffset;
}
std::string ClassNameOf(REALobject o);

// Registers a class from its record (either layout). The host's own classes
// use the same path. Null, with the reason recorded, when refused.
const ClassInfo* RegisterClassDefinition(void* definition, bool hostClass);

}  // namespace host
