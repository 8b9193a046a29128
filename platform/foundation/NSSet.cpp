// NSSet and NSMutableSet.
#include <Foundation/NSSet.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include "CollectionStorage.h"

namespace {

// Sets the CF type ID and the selectors that can be looked up by name; the other methods are
// reached from C++ only.
void SetUpNSSet(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDSet);
  cls->addInstanceMethod("count", objc_imp<&NSSet::count>());
  cls->addInstanceMethod("allObjects", objc_imp<&NSSet::allObjects>());
  cls->addInstanceMethod("containsObject:", objc_imp<&NSSet::containsObject>());
  cls->addInstanceMethod("member:", objc_imp<&NSSet::member>());
  cls->addInstanceMethod("anyObject", objc_imp<&NSSet::anyObject>());
}

// The storage keeps untyped pointers; this turns an entry's key back into an object.
NSObject* ObjectOf(const void* v) {
  return CFBridgingObject(v);
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSSet, &SetUpNSSet)
OBJC_CLASS_IMPL(NSMutableSet)

NSSet::NSSet()
    : StorageHolder(
          std::make_unique<platform::HashStorage>(platform::kObjectCallBacks, platform::kRawCallBacks)) {}
NSSet::~NSSet() = default;

// All the objects are checked before the first one is stored. A null array with a nonzero count
// fails like a null element, at index 0, and the set is released before the exception is raised.
NSSet* NSSet::initWithObjects(const id* objects, NSUInteger count) {
  for (NSUInteger i = 0; i < count; ++i) {
    if (!objects || !objects[i]) {
      release();
      NSException::raise(
          NSInvalidArgumentException,
          "*** -[NSSet initWithObjects:count:]: attempt to insert nil object from objects[%lu]",
          static_cast<unsigned long>(i));
    }
  }
  for (NSUInteger i = 0; i < count; ++i)
    storage().add(objects[i], objects[i]);
  return this;
}

NSSet* NSSet::initWithObjects(std::initializer_list<id> objects) {
  for (id o : objects) {
    // Here a null ends the list instead of raising, as in a nil-terminated argument list: {a,
    // null, b} stores only a.
    if (!o) break;
    storage().add(o, o);
  }
  return this;
}

// A null array gives an empty set. Elements are added straight from the array's storage.
NSSet* NSSet::initWithArray(const NSArray* array) {
  if (array) {
    for (const void* v : array->storage().values)
      storage().add(v, v);
  }
  return this;
}

NSSet* NSSet::initWithSet(const NSSet* other) {
  if (other) storage().copyFrom(other->storage());
  return this;
}

NSSet* NSSet::set() {
  return alloc()->autorelease();
}
// A null object raises, because this goes through the checking array form of initWithObjects().
NSSet* NSSet::setWithObject(id object) {
  return alloc()->initWithObjects(&object, 1)->autorelease();
}
NSSet* NSSet::setWithObjects(const id* objects, NSUInteger count) {
  return alloc()->initWithObjects(objects, count)->autorelease();
}
NSSet* NSSet::setWithObjects(std::initializer_list<id> objects) {
  return alloc()->initWithObjects(objects)->autorelease();
}
NSSet* NSSet::setWithArray(const NSArray* array) {
  return alloc()->initWithArray(array)->autorelease();
}
NSSet* NSSet::setWithSet(const NSSet* other) {
  return alloc()->initWithSet(other)->autorelease();
}

NSUInteger NSSet::count() const {
  return storage().size();
}

bool NSSet::containsObject(const NSObject* object) const {
  return object && storage().find(object);
}

// Returns the key held by the set, not the argument that was looked up; null when there is no
// match or the argument is null.
NSObject* NSSet::member(const NSObject* object) const {
  const platform::HashStorage::Entry* e = object ? storage().find(object) : nullptr;
  return e ? ObjectOf(e->key) : nullptr;
}

// Gives the first stored entry, with no randomness, or null for an empty set.
NSObject* NSSet::anyObject() const {
  return storage().size() ? ObjectOf(storage().entries().front().key) : nullptr;
}

NSArray* NSSet::allObjects() const {
  NSMutableArray* a = NSMutableArray::arrayWithCapacity(storage().size());
  for (const auto& e : storage().entries())
    a->addObject(ObjectOf(e.key));
  return a;
}

// Walks the separate array made by allObjects(), so later changes to the set do not show up in an
// enumeration already begun.
NSEnumerator* NSSet::objectEnumerator() const {
  return allObjects()->objectEnumerator();
}

// A null set is treated as empty, so only an empty set is a subset of it.
bool NSSet::isSubsetOfSet(const NSSet* other) const {
  if (!other) return count() == 0;
  for (const auto& e : storage().entries())
    if (!other->storage().find(e.key)) return false;
  return true;
}

// With equal counts and no duplicates, one subset test is enough to prove equality. The count test
// comes first because it is cheap.
bool NSSet::isEqualToSet(const NSSet* other) const {
  return other && (other == this || (other->count() == count() && isSubsetOfSet(other)));
}

bool NSSet::isEqual(const NSObject* other) const {
  const NSSet* s = objc_cast<NSSet>(other);
  return s && isEqualToSet(s);
}

// Equal sets have equal counts, as hash() requires. Different sets of the same size share a hash,
// so isEqual() has to tell them apart.
NSUInteger NSSet::hash() const {
  return count();
}

NSString* NSSet::description() const {
  std::vector<std::string> items;
  for (const auto& e : storage().entries())
    items.push_back(platform::DescriptionOf(e.key));
  return platform::DescribeItems("{(", items, ",", false, ")}");
}

// An immutable set can stand for its own copy; the retain gives the caller the reference a copy
// must carry. NSMutableSet replaces this with a real copy.
NSObject* NSSet::copyWithZone(void*) const {
  return const_cast<NSSet*>(this)->retain();
}

NSObject* NSSet::mutableCopyWithZone(void*) const {
  return NSMutableSet::alloc()->initWithSet(this);
}

// NSMutableSet

NSMutableSet* NSMutableSet::initWithCapacity(NSUInteger) {
  // The capacity is only a hint and is ignored.
  return this;
}

NSMutableSet* NSMutableSet::set() {
  return alloc()->autorelease();
}
NSMutableSet* NSMutableSet::setWithCapacity(NSUInteger capacity) {
  return alloc()->initWithCapacity(capacity)->autorelease();
}
// The cast holds because alloc() here makes an NSMutableSet and the inherited initializer returns
// the same object.
NSMutableSet* NSMutableSet::setWithObjects(std::initializer_list<id> objects) {
  return static_cast<NSMutableSet*>(alloc()->initWithObjects(objects)->autorelease());
}
NSMutableSet* NSMutableSet::setWithArray(const NSArray* array) {
  return static_cast<NSMutableSet*>(alloc()->initWithArray(array)->autorelease());
}

void NSMutableSet::addObject(id object) {
  if (!object)
    NSException::raise(NSInvalidArgumentException, "*** -[NSMutableSet addObject:]: object cannot be nil");
  storage().add(object, object);
}

void NSMutableSet::removeObject(const NSObject* object) {
  if (object) storage().remove(object);
}

void NSMutableSet::removeAllObjects() {
  storage().clear();
}

void NSMutableSet::addObjectsFromArray(const NSArray* array) {
  if (!array) return;
  for (const void* v : array->storage().values)
    storage().add(v, v);
}

void NSMutableSet::unionSet(const NSSet* other) {
  // A union with itself changes nothing, and returning early avoids adding to the entries while
  // walking them.
  if (!other || other == this) return;
  for (const auto& e : other->storage().entries())
    storage().add(e.key, e.key);
}

void NSMutableSet::minusSet(const NSSet* other) {
  if (!other) return;
  // Subtracting a set from itself empties it. The loop below would otherwise remove entries from
  // the list it is walking.
  if (other == this) {
    removeAllObjects();
    return;
  }
  for (const auto& e : other->storage().entries())
    storage().remove(e.key);
}

void NSMutableSet::intersectSet(const NSSet* other) {
  if (other == this) return;
  // Keys to drop are collected first, so nothing is removed during the walk over the entries. A
  // null set counts as empty and drops every key.
  std::vector<const void*> gone;
  for (const auto& e : storage().entries())
    if (!other || !other->storage().find(e.key)) gone.push_back(e.key);
  for (const void* k : gone)
    storage().remove(k);
}

// The copy is an immutable NSSet with its own storage, so later changes to this set do not reach
// it.
NSObject* NSMutableSet::copyWithZone(void*) const {
  return NSSet::alloc()->initWithSet(this);
}
