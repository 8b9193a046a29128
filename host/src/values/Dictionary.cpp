// The host class "Dictionary": variant keys and values in insertion order,
// keys compared as the host compares variants.
#include "objects/Exceptions.h"
#include "objects/HostClasses.h"
#include "runtime/State.h"
#include "values/Arrays.h"
#include "values/Variants.h"

#include <unordered_map>
#include <vector>

namespace host {

namespace {

// Entries in insertion order, with an index by key hash so that a look-up
// compares only the keys that hash alike.
struct DictionaryState {
  // Each pair holds its own references to key and value. The index stores positions in this
  // vector, so a change that moves entries must also update the index.
  std::vector<std::pair<ObjectRef, ObjectRef>> entries;
  // A multimap, because different keys may share a hash; find settles such ties with SameKey.
  std::unordered_multimap<std::size_t, std::size_t> index;  // key hash -> position in entries

  // The result points into entries, so use it before the next add, erase or clear. Null means the
  // key is absent.
  std::pair<ObjectRef, ObjectRef>* find(REALobject key) {
    auto [first, last] = index.equal_range(KeyHash(key));
    for (auto it = first; it != last; ++it)
      if (SameKey(entries[it->second].first.get(), key)) return &entries[it->second];
    return nullptr;
  }
  // Does not look for an equal key already present; DictionarySet calls find first, which keeps
  // keys unique.
  void add(REALobject key, REALobject value) {
    // Runs before the append, while size() is still the position the new entry will get: with two
    // entries present, that is 2.
    index.emplace(KeyHash(key), entries.size());
    entries.emplace_back(ObjectRef::retain(key), ObjectRef::retain(value));
  }
  // The pointer must come from find on this same state, since its distance from data() is taken as
  // the position.
  void erase(std::pair<ObjectRef, ObjectRef>* e) {
    entries.erase(entries.begin() + (e - entries.data()));
    // Removal moves every later entry down by one, so the stored positions are rebuilt. Of three
    // entries, removing position 0 turns 1 and 2 into 0 and 1. The cost grows with the number of
    // entries.
    index.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
      index.emplace(KeyHash(entries[i].first.get()), i);
  }
  void clear() {
    entries.clear();
    index.clear();
  }
};
using Dict = HostState<DictionaryState>;

// Results carry one reference for the caller.
REALobject Handed(const ObjectRef& o) {
  // The lock gives the caller a reference of its own, apart from the one the entry holds.
  LockObject(o.get());
  return o.get();
}

std::intptr_t GetCount(REALobject d, std::intptr_t) {
  DictionaryState* s = Dict::Of(d);
  return s ? static_cast<std::intptr_t>(s->entries.size()) : 0;
}

// The index is read as 32 bits: callers pass an Integer or a 32-bit value.
REALobject Key(REALobject d, std::int32_t index) {
  DictionaryState* s = Dict::Of(d);
  if (!s) return nullptr;
  // Valid positions run from 0 to Count - 1: with three entries, 2 is the last one added and 3
  // raises. Removing an entry shifts the positions after it.
  if (index < 0 || static_cast<std::size_t>(index) >= s->entries.size()) {
    RaiseHostException("OutOfBoundsException",
                       "Dictionary.Key: index " + std::to_string(index) + " is out of bounds");
    return nullptr;
  }
  return Handed(s->entries[static_cast<std::size_t>(index)].first);
}

REALobject GetValue(REALobject d, REALobject key) {
  DictionaryState* s = Dict::Of(d);
  if (!s) return nullptr;
  auto* e = s->find(key);
  if (!e) {
    RaiseHostException("KeyNotFoundException", "The key was not found in the Dictionary");
    return nullptr;
  }
  return Handed(e->second);
}

void SetValue(REALobject d, REALobject key, REALobject value) {
  DictionarySet(d, key, value);
}

// Unlike GetValue, a missing key raises nothing and gives the fallback.
REALobject Lookup(REALobject d, REALobject key, REALobject fallback) {
  DictionaryState* s = Dict::Of(d);
  auto* e = s ? s->find(key) : nullptr;
  // The lock falls on whichever object is returned, so the caller owns one reference in both
  // cases.
  LockObject(e ? e->second.get() : fallback);
  return e ? e->second.get() : fallback;
}

std::uint8_t HasKey(REALobject d, REALobject key) {
  DictionaryState* s = Dict::Of(d);
  return s && s->find(key);
}

void Remove(REALobject d, REALobject key) {
  DictionaryState* s = Dict::Of(d);
  if (!s) return;
  auto* e = s->find(key);
  // Removing an absent key raises, so host code that is unsure asks HasKey first.
  if (!e) return RaiseHostException("KeyNotFoundException", "The key was not found in the Dictionary");
  s->erase(e);
}

void Clear(REALobject d) {
  if (DictionaryState* s = Dict::Of(d)) s->clear();
}

// Walks entries in insertion order, so the lists from Keys and Values match position by position.
// The array is new on each call and empty when there is no state.
REALobject ListOf(REALobject d, bool keys) {
  DictionaryState* s = Dict::Of(d);
  REALobject array = NewArray(kTypeObject, 0);
  if (s)
    for (auto& e : s->entries)
      ArrayAppend(array, Value::object(keys ? e.first.get() : e.second.get()));
  return array;
}

REALobject Keys(REALobject d) {
  return ListOf(d, true);
}
REALobject Values(REALobject d) {
  return ListOf(d, false);
}

abi::REALproperty gProperties[] = {
    PropertyRecord("Count", "Integer", Proc(&GetCount), nullptr),
};

abi::MethodRecord gMethods[] = {
    MethodEntry("Key(index As Integer) As Variant", Proc(&Key)),
    // Reading, and with the setter function, assigning: Value(key) = value.
    MethodEntry("Value(key As Variant) As Variant", Proc(&GetValue), Proc(&SetValue)),
    MethodEntry("Lookup(key As Variant, defaultValue As Variant) As Variant", Proc(&Lookup)),
    MethodEntry("HasKey(key As Variant) As Boolean", Proc(&HasKey)),
    MethodEntry("Remove(key As Variant)", Proc(&Remove)),
    MethodEntry("Clear", Proc(&Clear)),
    MethodEntry("Keys() As Variant()", Proc(&Keys)),
    MethodEntry("Values() As Variant()", Proc(&Values)),
};

abi::REALclassDefinition gDictionary = ClassRecord("Dictionary", nullptr, Dict::kDataSize, &Dict::Construct,
                                                   &Dict::Destruct, gProperties, gMethods);

}  // namespace

void RegisterDictionaryClass() {
  Dict::cls = RegisterHostClass(gDictionary);
}

REALobject NewDictionaryObject() {
  return NewObject(Dict::cls);
}

// Both host assignment, through SetValue, and C++ callers store entries here. False means nothing
// was stored.
bool DictionarySet(REALobject d, REALobject key, REALobject value) {
  DictionaryState* s = Dict::Of(d);
  if (!s) return false;
  // Null passes as a key or value; anything else must be live. The test precedes find so that a
  // dead handle never reaches KeyHash or SameKey.
  if ((key && !IsLiveObject(key)) || (value && !IsLiveObject(value))) {
    TheState().ledger.fault("Dictionary: a key or value that is not a live object");
    return false;
  }
  if (auto* e = s->find(key)) {
    // An existing entry keeps its position and its first key object; only the value is replaced.
    e->second = ObjectRef::retain(value);
    return true;
  }
  s->add(key, value);
  return true;
}

// The pointers are borrowed: no references are added, so they rely on the dictionary, or another
// holder, keeping the objects alive.
std::vector<std::pair<REALobject, REALobject>> DictionaryEntries(REALobject d) {
  std::vector<std::pair<REALobject, REALobject>> out;
  if (DictionaryState* s = Dict::Of(d))
    for (auto& e : s->entries)
      out.emplace_back(e.first.get(), e.second.get());
  return out;
}

}  // namespace host
