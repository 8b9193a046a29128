// NSDictionary and NSMutableDictionary.
#include <Foundation/NSDictionary.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include "CollectionStorage.h"

namespace {

// Maps keys to values in a HashStorage, whose callbacks decide how entries are retained and
// compared. Single insertions go through SetCopyingKey, so a key changed later by its owner does
// not disturb the table, while initWithDictionary takes over another storage as a whole. Lookups,
// comparisons and listings read the storage directly, and listings return new arrays. The mutable
// class adds the writing methods on the same storage, and its copy is a separate immutable
// dictionary instead of the receiver itself.
void SetUpNSDictionary(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDDictionary);
  cls->addInstanceMethod("count", objc_imp<&NSDictionary::count>());
  cls->addInstanceMethod("objectForKey:", objc_imp<&NSDictionary::objectForKey>());
  cls->addInstanceMethod("allKeys", objc_imp<&NSDictionary::allKeys>());
  cls->addInstanceMethod("allValues", objc_imp<&NSDictionary::allValues>());
  cls->addInstanceMethod("keyEnumerator", objc_imp<&NSDictionary::keyEnumerator>());
}

void SetUpNSMutableDictionary(Class cls) {
  cls->addInstanceMethod("setObject:forKey:", objc_imp<&NSMutableDictionary::setObject>());
  cls->addInstanceMethod("removeObjectForKey:", objc_imp<&NSMutableDictionary::removeObjectForKey>());
}

NSObject* ObjectOf(const void* v) {
  return CFBridgingObject(v);
}

// Stores a copy of the key, as setObject:forKey: does. A dictionary that
// does not retain its keys (made with null callbacks) gets the key itself: a
// copy would go away at once.
void SetCopyingKey(platform::HashStorage& storage, NSObject* object, NSObject* key) {
  if (!storage.keyCallBacks().retain) {
    storage.set(key, object);
    return;
  }
  // adopt takes over the reference that copy returned, and it is dropped when this function ends.
  // The storage's retain callback is what keeps the key alive after that.
  NSRef<NSObject> copied = NSRef<NSObject>::adopt(key->copy());
  storage.set(copied.get(), object);
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSDictionary, &SetUpNSDictionary)
OBJC_CLASS_IMPL_SETUP(NSMutableDictionary, &SetUpNSMutableDictionary)

NSDictionary::NSDictionary()
    : StorageHolder(
          std::make_unique<platform::HashStorage>(platform::kObjectCallBacks, platform::kObjectCallBacks)) {}
NSDictionary::~NSDictionary() = default;

NSDictionary* NSDictionary::initWithObjects(const id* objects, const id* keys, NSUInteger count) {
  // All pairs are checked before the first is stored, so a null entry is reported without any key
  // having been copied. With count 0 the array pointers may be null.
  for (NSUInteger i = 0; i < count; ++i) {
    const bool nilObject = !objects || !objects[i];
    if (nilObject || !keys || !keys[i]) {
      // The caller never receives the object when this throws, so it must be released here first.
      release();
      NSException::raise(
          NSInvalidArgumentException,
          "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil %s from %s[%lu]",
          nilObject ? "object" : "key", nilObject ? "objects" : "keys", static_cast<unsigned long>(i));
    }
  }
  // Copying a key may throw halfway through. The half-filled dictionary is released and the same
  // exception passed on.
  try {
    for (NSUInteger i = 0; i < count; ++i)
      SetCopyingKey(storage(), objects[i], keys[i]);
  } catch (NSException*) {
    release();  // a key that cannot be copied
    throw;
  }
  return this;
}

NSDictionary* NSDictionary::initWithObjects(const NSArray* objects, const NSArray* keys) {
  const NSUInteger n = objc_send(objects, &NSArray::count);
  // Objects and keys are paired by index, so lists of different length have no meaning and raise
  // before anything is read from them.
  if (n != objc_send(keys, &NSArray::count)) {
    release();
    NSException::raise(
        NSInvalidArgumentException,
        "*** -[NSDictionary initWithObjects:forKeys:]: count of objects (%lu) differs from count of "
        "keys (%lu)",
        static_cast<unsigned long>(n), static_cast<unsigned long>(objc_send(keys, &NSArray::count)));
  }
  // With nothing to pair, neither array is used again and the dictionary stays empty.
  if (n == 0) return this;
  std::vector<id> o(n), k(n);
  objects->getObjects(o.data(), NSMakeRange(0, n));
  keys->getObjects(k.data(), NSMakeRange(0, n));
  return initWithObjects(o.data(), k.data(), n);
}

NSDictionary* NSDictionary::initWithDictionary(const NSDictionary* other) {
  // The entries are taken over by copyFrom, without passing each key through SetCopyingKey. A null
  // source gives an empty dictionary.
  if (other) storage().copyFrom(other->storage());
  return this;
}

NSDictionary* NSDictionary::dictionary() {
  return alloc()->autorelease();
}
NSDictionary* NSDictionary::dictionaryWithObject(id object, id key) {
  // The single pair is passed as two arrays of one element, so a null object or key raises just as
  // it does for longer lists.
  return alloc()->initWithObjects(&object, &key, 1)->autorelease();
}
NSDictionary* NSDictionary::dictionaryWithObjects(const id* objects, const id* keys, NSUInteger count) {
  return alloc()->initWithObjects(objects, keys, count)->autorelease();
}
NSDictionary* NSDictionary::dictionaryWithObjects(const NSArray* objects, const NSArray* keys) {
  return alloc()->initWithObjects(objects, keys)->autorelease();
}
NSDictionary* NSDictionary::dictionaryWithDictionary(const NSDictionary* other) {
  return alloc()->initWithDictionary(other)->autorelease();
}

NSUInteger NSDictionary::count() const {
  return storage().size();
}

NSObject* NSDictionary::objectForKey(const NSObject* key) const {
  // A null key finds nothing here, although setObject and removeObjectForKey raise for it.
  const platform::HashStorage::Entry* e = key ? storage().find(key) : nullptr;
  return e ? ObjectOf(e->value) : nullptr;
}

// Returns a snapshot in storage order. allValues walks the same entries, so the two arrays match
// index by index as long as the dictionary is not changed between the calls.
NSArray* NSDictionary::allKeys() const {
  NSMutableArray* a = NSMutableArray::arrayWithCapacity(storage().size());
  for (const auto& e : storage().entries())
    a->addObject(ObjectOf(e.key));
  return a;
}

NSArray* NSDictionary::allValues() const {
  NSMutableArray* a = NSMutableArray::arrayWithCapacity(storage().size());
  for (const auto& e : storage().entries())
    a->addObject(ObjectOf(e.value));
  return a;
}

NSArray* NSDictionary::allKeysForObject(const NSObject* object) const {
  NSMutableArray* a = NSMutableArray::array();
  if (!object) return a;
  // Values are matched by the storage's own equality callback, and every matching key is
  // collected, since several keys may hold equal values. This visits all entries, unlike a lookup
  // by key.
  for (const auto& e : storage().entries())
    if (storage().valueCallBacks().Equal(e.value, object)) a->addObject(ObjectOf(e.key));
  return a;
}

NSEnumerator* NSDictionary::keyEnumerator() const {
  // The enumerator runs over a separate array of keys, so changing a mutable dictionary during the
  // walk does not disturb it. Keys added meanwhile do not appear.
  return allKeys()->objectEnumerator();
}

NSEnumerator* NSDictionary::objectEnumerator() const {
  return allValues()->objectEnumerator();
}

bool NSDictionary::isEqualToDictionary(const NSDictionary* other) const {
  if (!other) return false;
  if (other == this) return true;
  // Equal counts are what make the one-way check below sufficient: without this test, extra keys
  // in the other dictionary would go unnoticed.
  if (other->count() != count()) return false;
  for (const auto& e : storage().entries()) {
    // Keys are looked up by the other dictionary's rules, while values are compared by the
    // receiver's.
    const platform::HashStorage::Entry* o = other->storage().find(e.key);
    if (!o || !storage().valueCallBacks().Equal(e.value, o->value)) return false;
  }
  return true;
}

bool NSDictionary::isEqual(const NSObject* other) const {
  const NSDictionary* d = objc_cast<NSDictionary>(other);
  return d && isEqualToDictionary(d);
}

NSUInteger NSDictionary::hash() const {
  // Equal dictionaries have equal counts, so this agrees with isEqual whatever the order of
  // entries. All dictionaries of the same size share a hash, which makes them slow as keys in
  // large tables.
  return count();
}

NSString* NSDictionary::description() const {
  std::vector<std::string> items;
  for (const auto& e : storage().entries())
    items.push_back(platform::DescriptionOf(e.key) + " = " + platform::DescriptionOf(e.value));
  return platform::DescribeItems("{", items, ";", true, "}");
}

NSObject* NSDictionary::copyWithZone(void*) const {
  // An immutable dictionary serves as its own copy, so the caller gets one more reference and no
  // entries are duplicated.
  return const_cast<NSDictionary*>(this)->retain();
}

NSObject* NSDictionary::mutableCopyWithZone(void*) const {
  return NSMutableDictionary::alloc()->initWithDictionary(this);
}

// NSMutableDictionary

NSMutableDictionary* NSMutableDictionary::initWithCapacity(NSUInteger) {
  // The capacity is ignored, so dictionaryWithCapacity(1000) starts out just like dictionary().
  return this;
}

NSMutableDictionary* NSMutableDictionary::dictionary() {
  return alloc()->autorelease();
}
NSMutableDictionary* NSMutableDictionary::dictionaryWithCapacity(NSUInteger capacity) {
  return alloc()->initWithCapacity(capacity)->autorelease();
}
NSMutableDictionary* NSMutableDictionary::dictionaryWithObject(id object, id key) {
  return static_cast<NSMutableDictionary*>(alloc()->initWithObjects(&object, &key, 1)->autorelease());
}
NSMutableDictionary* NSMutableDictionary::dictionaryWithObjects(const id* objects, const id* keys,
                                                                NSUInteger count) {
  return static_cast<NSMutableDictionary*>(alloc()->initWithObjects(objects, keys, count)->autorelease());
}
NSMutableDictionary* NSMutableDictionary::dictionaryWithDictionary(const NSDictionary* other) {
  return static_cast<NSMutableDictionary*>(alloc()->initWithDictionary(other)->autorelease());
}

void NSMutableDictionary::setObject(id object, id key) {
  // Both arguments are checked before the storage is touched, so a rejected call leaves the
  // dictionary as it was. If both are null, the key is the one reported.
  if (!key)
    NSException::raise(NSInvalidArgumentException,
                       "*** -[NSMutableDictionary setObject:forKey:]: key cannot be nil (object: %@)",
                       object);
  if (!object)
    NSException::raise(NSInvalidArgumentException,
                       "*** -[NSMutableDictionary setObject:forKey:]: object cannot be nil (key: %@)", key);
  SetCopyingKey(storage(), object, key);
}

void NSMutableDictionary::removeObjectForKey(const NSObject* key) {
  if (!key)
    NSException::raise(NSInvalidArgumentException,
                       "*** -[NSMutableDictionary removeObjectForKey:]: key cannot be nil");
  storage().remove(key);
}

void NSMutableDictionary::removeAllObjects() {
  storage().clear();
}

void NSMutableDictionary::addEntriesFromDictionary(const NSDictionary* other) {
  // Adding a dictionary to itself would write to the storage while the loop below is walking it.
  if (!other || other == this) return;
  for (const auto& e : other->storage().entries())
    SetCopyingKey(storage(), ObjectOf(e.value), ObjectOf(e.key));
}

void NSMutableDictionary::setDictionary(const NSDictionary* other) {
  // This test has to come before clear, which would otherwise empty the source as well. A null
  // source simply leaves the dictionary empty.
  if (other == this) return;
  storage().clear();
  addEntriesFromDictionary(other);
}

NSObject* NSMutableDictionary::copyWithZone(void*) const {
  // Builds an immutable snapshot, so later changes to the receiver do not reach the copy.
  return NSDictionary::alloc()->initWithDictionary(this);
}
