/*
 * Stores collection elements as bare pointers and leaves ownership and equality to a table of
 * callbacks. The array form is a vector; the hash form keeps its entries in a list, which fixes
 * their order, and an index from each stored key to its list node. Both call Retain before storing
 * and Release after unlinking, so the pointer kept may differ from the one passed in. The object
 * callbacks come first, and the helpers that build description text come last.
 */
#include "CollectionStorage.h"

#include <Foundation/NSString.h>

#include <cstdint>
#include <utility>

namespace platform {

const void* RetainObject(CFAllocatorRef, const void* v) {
  return v ? CFRetain(v) : v;
}

// The copy comes back owned, so ReleaseObject balances it just as it balances a retain.
const void* CopyObject(CFAllocatorRef, const void* v) {
  return v ? CFBridgingObject(v)->copy() : v;
}

void ReleaseObject(CFAllocatorRef, const void* v) {
  if (v) CFRelease(v);
}

CFStringRef DescribeObject(const void* v) {
  return CFCopyDescription(v);
}

Boolean EqualObjects(const void* a, const void* b) {
  return CFEqual(a, b);
}

CFHashCode HashObject(const void* v) {
  return CFHash(v);
}

// ArrayStorage

void ArrayStorage::insert(std::size_t i, const void* v) {
  // The reference is taken before the vector grows, so a failed allocation must give it back
  // before the exception travels on.
  const void* stored = callbacks.Retain(v);
  try {
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(i), stored);
  } catch (...) {
    callbacks.Release(stored);
    throw;
  }
}

void ArrayStorage::replace(std::size_t i, const void* v) {
  // Retaining first keeps the object alive when the new value is the very one being replaced.
  const void* stored = callbacks.Retain(v);
  const void* old = std::exchange(values[i], stored);
  callbacks.Release(old);
}

void ArrayStorage::remove(std::size_t i) {
  const void* old = values[i];
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
  callbacks.Release(old);
}

void ArrayStorage::removeIf(const std::function<bool(const void*)>& pred) {
  // The predicate runs while the array is still whole, so if it throws, nothing has changed. Kept
  // values stay in order.
  std::vector<const void*> kept, removed;
  for (const void* v : values)
    (pred(v) ? removed : kept).push_back(v);
  values.swap(kept);
  for (const void* v : removed)
    callbacks.Release(v);
}

void ArrayStorage::clear() {
  std::vector<const void*> old;
  old.swap(values);
  for (const void* v : old)
    callbacks.Release(v);
}

std::size_t ArrayStorage::indexOf(const void* v, std::size_t from, std::size_t to) const {
  // The size is read at each step because Equal may run code that shortens the array.
  for (std::size_t i = from; i < to && i < values.size(); ++i)
    if (callbacks.Equal(values[i], v)) return i;
  return SIZE_MAX;
}

void ArrayStorage::copyFrom(const ArrayStorage& other) {
  // Clearing must precede the change of callbacks, since the old values have to be released by the
  // functions that retained them.
  clear();
  callbacks = other.callbacks;
  values.reserve(other.values.size());
  for (const void* v : other.values)
    values.push_back(callbacks.Retain(v));
}

// HashStorage

HashStorage::HashStorage(ElementCallBacks keys, ElementCallBacks values)
    : keyCb_(keys), valueCb_(values), index_(0, Hasher{keys.hash}, Equal{keys.equal}) {}

void HashStorage::setCallBacks(ElementCallBacks keys, ElementCallBacks values) {
  if (!entries_.empty()) return;
  keyCb_ = keys;
  valueCb_ = values;
  // The map holds its own hash and equality functions, so new callbacks need a new map.
  index_ = Index(0, Hasher{keys.hash}, Equal{keys.equal});
}

const HashStorage::Entry* HashStorage::find(const void* key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &*it->second;
}

void HashStorage::set(const void* key, const void* value) {
  auto it = index_.find(key);
  if (it == index_.end()) {
    add(key, value);
    return;
  }
  const void* stored = valueCb_.Retain(value);
  const void* old = std::exchange(it->second->value, stored);
  valueCb_.Release(old);
}

bool HashStorage::add(const void* key, const void* value) {
  if (index_.find(key) != index_.end()) return false;
  const void* k = keyCb_.Retain(key);
  const void* v = valueCb_.Retain(value);
  try {
    entries_.push_back(Entry{k, v});
    try {
      // The index uses the stored pointer k, because a copying Retain may return another object
      // than the caller's key. If this step fails, the list node goes first and then both
      // references.
      index_.emplace(k, std::prev(entries_.end()));
    } catch (...) {
      entries_.pop_back();
      throw;
    }
  } catch (...) {
    keyCb_.Release(k);
    valueCb_.Release(v);
    throw;
  }
  return true;
}

void HashStorage::remove(const void* key) {
  auto it = index_.find(key);
  if (it == index_.end()) return;
  // Copied out because erasing the list node destroys the entry whose pointers are released below.
  const Entry e = *it->second;
  entries_.erase(it->second);
  index_.erase(it);
  keyCb_.Release(e.key);
  valueCb_.Release(e.value);
}

void HashStorage::clear() {
  std::list<Entry> old;
  old.swap(entries_);
  index_.clear();
  for (const Entry& e : old) {
    keyCb_.Release(e.key);
    valueCb_.Release(e.value);
  }
}

void HashStorage::copyFrom(const HashStorage& other) {
  // The order matters: setCallBacks does nothing while entries remain.
  clear();
  setCallBacks(other.keyCb_, other.valueCb_);
  for (const Entry& e : other.entries_)
    add(e.key, e.value);
}

}  // namespace platform

namespace platform {

// Items a and b with "(", ",", false and ")" give the lines "(", "    a,", "    b" and ")". No
// items give just the opening and closing lines.
NSString* DescribeItems(const char* open, const std::vector<std::string>& items, const char* separator,
                        bool lastToo, const char* close) {
  std::string out = open;
  out += "\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += "    ";
    out += items[i];
    if (lastToo || i + 1 < items.size()) out += separator;
    out += "\n";
  }
  out += close;
  return NSString::fromUTF8(out);
}

std::string DescriptionOf(const void* v) {
  if (!v) return "(null)";
  NSString* d = CFBridgingObject(v)->description();
  return d ? d->utf8() : std::string("(null)");
}

}  // namespace platform
