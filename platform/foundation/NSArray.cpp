// NSArray, NSMutableArray and their enumerator.
#include <Foundation/NSArray.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include "CollectionStorage.h"

#include <cstdint>

namespace {

// Ties the class to the array type ID and makes these C++ methods reachable by Objective-C
// selector.
void SetUpNSArray(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDArray);
  cls->addInstanceMethod("count", objc_imp<&NSArray::count>());
  cls->addInstanceMethod("objectAtIndex:", objc_imp<&NSArray::objectAtIndex>());
  cls->addInstanceMethod("objectEnumerator", objc_imp<&NSArray::objectEnumerator>());
  cls->addInstanceMethod("containsObject:", objc_imp<&NSArray::containsObject>());
}

void SetUpNSMutableArray(Class cls) {
  cls->addInstanceMethod("addObject:", objc_imp<&NSMutableArray::addObject>());
  cls->addInstanceMethod("removeObjectAtIndex:", objc_imp<&NSMutableArray::removeObjectAtIndex>());
}

// Walks an array by index, checking the count at every step, so that an
// array changed meanwhile is never read past its end.
class QRXArrayEnumerator : public NSEnumerator {
  OBJC_CLASS(QRXArrayEnumerator, NSEnumerator)
  QRXArrayEnumerator* initWithArray(const NSArray* array, bool reverse) {
    // The enumerator holds its own reference, so the array outlives a caller that lets go of it
    // midway.
    array_ = NSRef<NSArray>::retain(const_cast<NSArray*>(array));
    reverse_ = reverse;
    // Going forward, next_ is the index to return; in reverse it is one more than that, so that
    // zero can mean the end with an unsigned type. Three elements start it at 3 and yield indexes
    // 2, 1 and 0.
    next_ = reverse ? array->count() : 0;
    return this;
  }
  NSObject* nextObject() override {
    if (!array_) return nullptr;
    const NSUInteger n = array_->count();
    // In reverse, next_ > n means the array shrank below the position. With next_ at 4 and only
    // three elements left, the walk ends instead of reading index 3.
    if (reverse_ ? (next_ == 0 || next_ > n) : next_ >= n) {
      array_.reset();  // done: let the array go
      return nullptr;
    }
    return array_->objectAtIndex(reverse_ ? --next_ : next_++);
  }

 private:
  NSRef<NSArray> array_;
  NSUInteger next_ = 0;
  bool reverse_ = false;
};

// An empty array has its own message because count - 1 would wrap round to a huge upper bound. The
// first raise does not return, so the second is reached only with a count of at least one.
[[noreturn]] void RaiseIndex(const char* method, NSUInteger index, NSUInteger count) {
  if (count == 0)
    NSException::raise(NSRangeException, "*** -[NSArray %s]: index %lu beyond bounds for empty array", method,
                       static_cast<unsigned long>(index));
  NSException::raise(NSRangeException, "*** -[NSArray %s]: index %lu beyond bounds [0 .. %lu]", method,
                     static_cast<unsigned long>(index), static_cast<unsigned long>(count - 1));
}

[[noreturn]] void RaiseNil(const char* method) {
  NSException::raise(NSInvalidArgumentException, "*** -[NSMutableArray %s]: object cannot be nil", method);
}

NSObject* ObjectOf(const void* v) {
  return CFBridgingObject(v);
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSArray, &SetUpNSArray)
OBJC_CLASS_IMPL_SETUP(NSMutableArray, &SetUpNSMutableArray)
OBJC_CLASS_IMPL_NAMED(QRXArrayEnumerator, "__NSArrayEnumerator", nullptr)

NSArray::NSArray() : StorageHolder(std::make_unique<platform::ArrayStorage>()) {}
NSArray::~NSArray() = default;

// All the objects are checked before any is stored. On failure the receiver is released here,
// because the exception keeps the caller from ever getting the pointer to release. A null buffer
// is accepted only with a count of zero; otherwise it is reported as a nil at index 0.
NSArray* NSArray::initWithObjects(const id* objects, NSUInteger count) {
  for (NSUInteger i = 0; i < count; ++i) {
    if (!objects || !objects[i]) {
      release();
      NSException::raise(
          NSInvalidArgumentException,
          "*** -[NSArray initWithObjects:count:]: attempt to insert nil object from objects[%lu]",
          static_cast<unsigned long>(i));
    }
  }
  storage().values.reserve(count);
  for (NSUInteger i = 0; i < count; ++i)
    storage().insert(storage().size(), objects[i]);
  return this;
}

NSArray* NSArray::initWithObjects(std::initializer_list<id> objects) {
  for (id o : objects) {
    // The first null ends the list, as in Cocoa's nil-terminated argument lists: {a, null, b}
    // makes an array of one element.
    if (!o) break;
    storage().insert(storage().size(), o);
  }
  return this;
}

NSArray* NSArray::initWithArray(const NSArray* other) {
  // The callbacks come along with the values, so a copy of an array of raw pointers also holds raw
  // pointers. A null source leaves the array empty.
  if (other) storage().copyFrom(other->storage());
  return this;
}

// The reference from alloc passes to the autorelease pool, so callers of these creators must
// retain what they want to keep.
NSArray* NSArray::array() {
  return alloc()->autorelease();
}
NSArray* NSArray::arrayWithObject(id object) {
  // The one object is passed as a buffer of length one, so a null raises the error for objects[0].
  return alloc()->initWithObjects(&object, 1)->autorelease();
}
NSArray* NSArray::arrayWithObjects(const id* objects, NSUInteger count) {
  return alloc()->initWithObjects(objects, count)->autorelease();
}
NSArray* NSArray::arrayWithObjects(std::initializer_list<id> objects) {
  return alloc()->initWithObjects(objects)->autorelease();
}
NSArray* NSArray::arrayWithArray(const NSArray* other) {
  return alloc()->initWithArray(other)->autorelease();
}

NSUInteger NSArray::count() const {
  return storage().size();
}

NSObject* NSArray::objectAtIndex(NSUInteger index) const {
  if (index >= storage().size()) RaiseIndex("objectAtIndex:", index, storage().size());
  return ObjectOf(storage().values[index]);
}

NSObject* NSArray::firstObject() const {
  return storage().values.empty() ? nullptr : ObjectOf(storage().values.front());
}

NSObject* NSArray::lastObject() const {
  return storage().values.empty() ? nullptr : ObjectOf(storage().values.back());
}

bool NSArray::containsObject(const NSObject* object) const {
  return indexOfObject(object) != NSNotFound;
}

NSUInteger NSArray::indexOfObject(const NSObject* object) const {
  if (!object) return NSNotFound;
  const std::size_t i = storage().indexOf(object, 0, storage().size());
  // The storage reports a miss as SIZE_MAX, which is translated here rather than assumed to equal
  // NSNotFound.
  return i == SIZE_MAX ? NSNotFound : i;
}

// Compares addresses and never calls the equality callback, so an equal but distinct object is not
// found.
NSUInteger NSArray::indexOfObjectIdenticalTo(const NSObject* object) const {
  for (std::size_t i = 0; i < storage().size(); ++i)
    if (storage().values[i] == object) return i;
  return NSNotFound;
}

NSEnumerator* NSArray::objectEnumerator() const {
  return QRXArrayEnumerator::alloc()->initWithArray(this, false)->autorelease();
}

NSEnumerator* NSArray::reverseObjectEnumerator() const {
  return QRXArrayEnumerator::alloc()->initWithArray(this, true)->autorelease();
}

NSArray* NSArray::arrayByAddingObject(id object) const {
  if (!object)
    NSException::raise(NSInvalidArgumentException,
                       "*** -[NSArray arrayByAddingObject:]: object cannot be nil");
  // The receiver is left alone; the addition goes into a copy, which retains the new object with
  // the receiver's callbacks.
  NSArray* a = alloc()->initWithArray(this);
  a->storage().insert(a->storage().size(), object);
  return a->autorelease();
}

NSArray* NSArray::subarrayWithRange(NSRange range) const {
  // The error reports the end of the range, not its start: location 2 with length 3 on four
  // elements gives index 5 beyond [0 .. 3].
  if (!QRXRangeFits(range, storage().size()))
    RaiseIndex("subarrayWithRange:", NSMaxRange(range), storage().size());
  NSArray* a = alloc();
  // Set before the first insertion, so that each value is retained and later released by the same
  // set of functions.
  a->storage().callbacks = storage().callbacks;
  for (NSUInteger i = range.location; i < NSMaxRange(range); ++i)
    a->storage().insert(a->storage().size(), storage().values[i]);
  return a->autorelease();
}

void NSArray::getObjects(id* buffer, NSRange range) const {
  if (!QRXRangeFits(range, storage().size()))
    RaiseIndex("getObjects:range:", NSMaxRange(range), storage().size());
  // The buffer fills from its own index 0 whatever the range's location, and must have room for
  // range.length pointers.
  for (NSUInteger i = 0; i < range.length; ++i)
    buffer[i] = ObjectOf(storage().values[range.location + i]);
}

bool NSArray::isEqualToArray(const NSArray* other) const {
  if (!other) return false;
  if (other == this) return true;
  if (other->count() != count()) return false;
  // Order counts, and this array's callbacks decide equality, not the other's. With raw callbacks
  // that means the same addresses. The counts were matched above, so one index serves both arrays.
  for (std::size_t i = 0; i < count(); ++i)
    if (!storage().callbacks.Equal(storage().values[i], other->storage().values[i])) return false;
  return true;
}

bool NSArray::isEqual(const NSObject* other) const {
  const NSArray* a = objc_cast<NSArray>(other);
  return a && isEqualToArray(a);
}

// Equal arrays have equal counts, so they hash alike as isEqual requires. Arrays of the same
// length all collide, but the hash does not depend on the elements' own hashes.
NSUInteger NSArray::hash() const {
  return count();
}

NSString* NSArray::description() const {
  std::vector<std::string> items;
  for (const void* v : storage().values)
    items.push_back(platform::DescriptionOf(v));
  return platform::DescribeItems("(", items, ",", false, ")");
}

// An array that cannot change can stand as its own copy, so this only adds the reference a copy's
// caller expects to own. The mutable class overrides it, since sharing would expose later changes.
NSObject* NSArray::copyWithZone(void*) const {
  return const_cast<NSArray*>(this)->retain();
}

NSObject* NSArray::mutableCopyWithZone(void*) const {
  return NSMutableArray::alloc()->initWithArray(this);
}

// NSMutableArray

NSMutableArray* NSMutableArray::initWithCapacity(NSUInteger capacity) {
  // A capacity of 1000000 reserves 4096 slots; the vector still grows past that as objects arrive.
  storage().values.reserve(capacity < 4096 ? capacity : 4096);  // a hint, not a promise to allocate
  return this;
}

NSMutableArray* NSMutableArray::array() {
  return alloc()->autorelease();
}
NSMutableArray* NSMutableArray::arrayWithCapacity(NSUInteger capacity) {
  return alloc()->initWithCapacity(capacity)->autorelease();
}
NSMutableArray* NSMutableArray::arrayWithObject(id object) {
  // The inherited initialiser returns the base type. The downcast holds because the object came
  // from this class's alloc.
  return static_cast<NSMutableArray*>(alloc()->initWithObjects(&object, 1)->autorelease());
}
NSMutableArray* NSMutableArray::arrayWithObjects(const id* objects, NSUInteger count) {
  return static_cast<NSMutableArray*>(alloc()->initWithObjects(objects, count)->autorelease());
}
NSMutableArray* NSMutableArray::arrayWithObjects(std::initializer_list<id> objects) {
  return static_cast<NSMutableArray*>(alloc()->initWithObjects(objects)->autorelease());
}
NSMutableArray* NSMutableArray::arrayWithArray(const NSArray* other) {
  return static_cast<NSMutableArray*>(alloc()->initWithArray(other)->autorelease());
}

void NSMutableArray::addObject(id object) {
  if (!object) RaiseNil("addObject:");
  storage().insert(storage().size(), object);
}

void NSMutableArray::insertObject(id object, NSUInteger index) {
  if (!object) RaiseNil("insertObject:atIndex:");
  // An index equal to the size is allowed and appends; replacing and removing need an existing
  // element, so they refuse it.
  if (index > storage().size()) RaiseIndex("insertObject:atIndex:", index, storage().size());
  storage().insert(index, object);
}

void NSMutableArray::replaceObjectAtIndex(NSUInteger index, id object) {
  if (!object) RaiseNil("replaceObjectAtIndex:withObject:");
  if (index >= storage().size()) RaiseIndex("replaceObjectAtIndex:withObject:", index, storage().size());
  storage().replace(index, object);
}

void NSMutableArray::removeObjectAtIndex(NSUInteger index) {
  if (index >= storage().size()) RaiseIndex("removeObjectAtIndex:", index, storage().size());
  storage().remove(index);
}

void NSMutableArray::removeLastObject() {
  // Tested first because size() - 1 would wrap round on an empty array.
  if (storage().size() == 0) RaiseIndex("removeLastObject", 0, 0);
  storage().remove(storage().size() - 1);
}

void NSMutableArray::removeObject(const NSObject* object) {
  if (!object) return;
  // Every equal element goes, not just the first. The argument may be kept alive only by this
  // array; that works because removeIf finishes all its comparisons before it releases anything.
  const platform::ElementCallBacks cb = storage().callbacks;
  storage().removeIf([&](const void* v) { return cb.Equal(v, object); });
}

void NSMutableArray::removeObjectIdenticalTo(const NSObject* object) {
  storage().removeIf([&](const void* v) { return v == object; });
}

void NSMutableArray::removeAllObjects() {
  storage().clear();
}

// The values are retained through this array's callbacks, whatever the other array uses.
void NSMutableArray::addObjectsFromArray(const NSArray* other) {
  if (!other) return;
  // A snapshot, so that adding an array to itself doubles it once.
  const std::vector<const void*> values = other->storage().values;
  for (const void* v : values)
    storage().insert(storage().size(), v);
}

void NSMutableArray::setArray(const NSArray* other) {
  // Without this test, clearing would empty the source before it was read.
  if (other == this) return;
  // The other array may be an element of this one, and clearing could then drop its last reference
  // before its values are read.
  NSRef<NSArray> keep = NSRef<NSArray>::retain(const_cast<NSArray*>(other));
  storage().clear();
  addObjectsFromArray(other);
}

NSObject* NSMutableArray::copyWithZone(void*) const {
  // A real copy with its own storage, so later changes to this array do not show in it.
  return NSArray::alloc()->initWithArray(this);
}
