// The storage behind NSArray, NSSet and NSDictionary (and so CFArray, CFSet
// and CFDictionary): values held as their callbacks say. The object
// callbacks retain and compare with isEqual:/hash; null callbacks hold raw
// pointers, compared by address.
//
// Every removal takes the value out of the structure before releasing it, so
// that a release which runs a destructor that uses the same collection finds
// it consistent.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

struct ElementCallBacks {
  const void* (*retain)(CFAllocatorRef, const void*) = nullptr;
  void (*release)(CFAllocatorRef, const void*) = nullptr;
  Boolean (*equal)(const void*, const void*) = nullptr;
  CFHashCode (*hash)(const void*) = nullptr;

  // What to store for `v` (the object callbacks of copied keys store a copy).
  const void* Retain(const void* v) const { return retain ? retain(nullptr, v) : v; }
  void Release(const void* v) const {
    if (release) release(nullptr, v);
  }
  bool Equal(const void* a, const void* b) const { return a == b || (equal && a && b && equal(a, b)); }
  std::size_t Hash(const void* v) const { return hash && v ? hash(v) : std::hash<const void*>{}(v); }
};

// The Core Foundation object callbacks (kCFType...CallBacks use the same functions).
const void* RetainObject(CFAllocatorRef, const void* v);
const void* CopyObject(CFAllocatorRef, const void* v);
void ReleaseObject(CFAllocatorRef, const void* v);
CFStringRef DescribeObject(const void* v);
Boolean EqualObjects(const void* a, const void* b);
CFHashCode HashObject(const void* v);

inline constexpr ElementCallBacks kObjectCallBacks{&RetainObject, &ReleaseObject, &EqualObjects, &HashObject};
inline constexpr ElementCallBacks kRawCallBacks{};

struct ArrayStorage {
  ElementCallBacks callbacks = kObjectCallBacks;
  std::vector<const void*> values;

  ArrayStorage() = default;
  ArrayStorage(const ArrayStorage&) = delete;
  ArrayStorage& operator=(const ArrayStorage&) = delete;
  ~ArrayStorage() { clear(); }

  std::size_t size() const { return values.size(); }
  void insert(std::size_t i, const void* v);
  void replace(std::size_t i, const void* v);
  void remove(std::size_t i);
  // Removes every value the predicate selects.
  void removeIf(const std::function<bool(const void*)>& pred);
  void clear();
  // The first index in [from, to) of a value equal to `v`, or SIZE_MAX.
  std::size_t indexOf(const void* v, std::size_t from, std::size_t to) const;
  // Same callbacks, same values.
  void copyFrom(const ArrayStorage& other);
};

// An insertion-ordered hash table of key/value pairs (a set keeps its values
// as keys, with no value callbacks).
struct HashStorage {
  struct Entry {
    const void* key;
    const void* value;
  };

  HashStorage(ElementCallBacks keys, ElementCallBacks values);
  HashStorage(const HashStorage&) = delete;
  HashStorage& operator=(const HashStorage&) = delete;
  ~HashStorage() { clear(); }

  // Only while empty (the Core Foundation creators set them first).
  void setCallBacks(ElementCallBacks keys, ElementCallBacks values);
  const ElementCallBacks& keyCallBacks() const { return keyCb_; }
  const ElementCallBacks& valueCallBacks() const { return valueCb_; }

  std::size_t size() const { return entries_.size(); }
  const Entry* find(const void* key) const;
  // Adds or replaces the value (an existing key is kept).
  void set(const void* key, const void* value);
  // Adds only when the key is absent; false when it was present.
  bool add(const void* key, const void* value);
  void remove(const void* key);
  void clear();
  const std::list<Entry>& entries() const { return entries_; }
  // Same callbacks, same entries.
  void copyFrom(const HashStorage& other);

 private:
  struct Hasher {
    CFHashCode (*hash)(const void*);
    std::size_t operator()(const void* k) const {
      return ElementCallBacks{nullptr, nullptr, nullptr, hash}.Hash(k);
    }
  };
  struct Equal {
    Boolean (*equal)(const void*, const void*);
    bool operator()(const void* a, const void* b) const {
      return ElementCallBacks{nullptr, nullptr, equal, nullptr}.Equal(a, b);
    }
  };
  using Index = std::unordered_map<const void*, std::list<Entry>::iterator, Hasher, Equal>;

  ElementCallBacks keyCb_;
  ElementCallBacks valueCb_;
  std::list<Entry> entries_;
  Index index_;
};

}  // namespace platform

namespace platform {
// A collection's description: open, one indented item per line (each
// followed by `separator` but the last when `lastToo` is false), close.
NSString* DescribeItems(const char* open, const std::vector<std::string>& items, const char* separator,
                        bool lastToo, const char* close);
// The description of a stored value as UTF-8 ("(null)" for null).
std::string DescriptionOf(const void* v);
}  // namespace platform
