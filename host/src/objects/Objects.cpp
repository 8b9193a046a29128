// Host objects: creation with the constructor hooks of the class chain,
// reference counts checked against the ledger, destruction with the
// destructor hooks, and the table of classes by name.
#include "objects/Objects.h"

#include "calls/Invoke.h"
#include "objects/Counting.h"
#include "objects/Exceptions.h"
#include "runtime/State.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace host {

bool ClassInfo::isSubclassOf(const ClassInfo* other) const {
  for (const ClassInfo* c = this; c; c = c->super)
    if (c == other) return true;
  return false;
}

bool PropertyInfo::servedByHost() const {
  return reinterpret_cast<word>(getter) == kAllOnes || reinterpret_cast<word>(setter) == kAllOnes;
}

std::string ClassTable::key(std::string_view name) {
  std::string k(name);
  for (char& c : k)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

const ClassInfo* ClassTable::find(std::string_view name) const {
  auto it = byName_.find(key(name));
  return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* ClassTable::add(std::unique_ptr<ClassInfo> cls) {
  const ClassInfo* c = cls.get();
  all_.push_back(std::move(cls));
  issued_.insert(c);
  byName_[key(c->name)] = c;
  ordered_.push_back(c);
  return c;
}

void ClassTable::drop(std::string_view name) {
  const ClassInfo* c = find(name);
  if (!c) return;
  byName_.erase(key(name));
  std::erase(ordered_, c);
}

void ClassTable::dropPluginClasses() {
  std::vector<std::string> names;
  for (const ClassInfo* c : ordered_)
    if (!c->hostClass) names.push_back(c->name);
  for (const std::string& n : names)
    drop(n);
}

ClassTable& Classes() {
  return *TheState().classes;
}

const ClassInfo* FindClass(std::string_view name) {
  return Classes().find(name);
}

namespace {

// The chain from the root class down to `cls`.
std::vector<const ClassInfo*> ChainFromRoot(const ClassInfo* cls) {
  std::vector<const ClassInfo*> chain;
  for (const ClassInfo* c = cls; c; c = c->super)
    chain.push_back(c);
  return {chain.rbegin(), chain.rend()};
}

// Runs one hook. Hooks run wherever a reference is created or given back,
// often inside plugin code, so an exception escaping one is noted and goes
// no further.
void RunHook(void (*hook)(REALobject), REALobject o, const ClassInfo* c, const char* which) {
  try {
    hook(o);
  } catch (...) {
    TheState().ledger.fault("the " + std::string(which) + " hook of " + c->name + " let " +
                            DescribeCurrentException() + " escape");
  }
}

void Destroy(REALobject o) {
  // Destructors run most-derived first, while the object is still alive for
  // the entry points they call.
  for (const ClassInfo* c = o->cls; c; c = c->super)
    if (c->destructor) RunHook(c->destructor, o, c, "destructor");
  TheState().ledger.remove(o);
  std::free(o);
}

}  // namespace

REALobject NewObject(const ClassInfo* cls) {
  if (!cls) return nullptr;
  void* memory = std::calloc(1, cls->instanceSize);
  if (!memory) return nullptr;
  auto* o = static_cast<REALobject>(memory);
  o->cls = cls;
  o->refs = 1;
  o->serial = CountNew(o, Counted::Object);
  for (const ClassInfo* c : ChainFromRoot(cls))
    if (c->constructor) RunHook(c->constructor, o, c, "constructor");
  return o;
}

REALobject NewObject(std::string_view className) {
  return NewObject(FindClass(className));
}

bool IsLiveObject(REALobject o) {
  return o && TheState().ledger.alive(o, Counted::Object);
}

bool Usable(REALobject o, const char* who) {
  if (!o) return false;
  if (IsLiveObject(o)) return true;
  TheState().ledger.fault(std::string(who) + ": not a live object");
  return false;
}

void LockObject(REALobject o, const char* who) {
  CountedLock(o, Counted::Object, who, "object");
}

void UnlockObject(REALobject o, const char* who) {
  CountedUnlock(o, Counted::Object, who, "object", &Destroy);
}

bool IsA(REALobject o, const ClassInfo* cls) {
  return o && cls && IsLiveObject(o) && o->cls->isSubclassOf(cls);
}

bool IsA(REALobject o, std::string_view className) {
  return IsA(o, FindClass(className));
}

std::string ClassNameOf(REALobject o) {
  return IsLiveObject(o) ? o->cls->name : std::string();
}

}  // namespace host
