// NSSet / NSMutableSet: unordered collections of distinct objects (by
// isEqual: and hash), retained. The same objects are Core Foundation's CFSet.
// allObjects lists them in the order they were added.
#pragma once

#include <Foundation/NSEnumerator.h>
#include <Foundation/StorageHolder.h>

#include <initializer_list>

class NSSet : public NSObject, public platform::StorageHolder<platform::HashStorage> {
  OBJC_CLASS(NSSet, NSObject)
  NSSet* init() { return this; }
  // NSInvalidArgumentException for a nil object among the `count`.
  NSSet* initWithObjects(const id* objects, NSUInteger count);
  NSSet* initWithObjects(std::initializer_list<id> objects);  // ends at the first nil
  NSSet* initWithArray(const NSArray* array);                 // empty for nil
  NSSet* initWithSet(const NSSet* other);                     // empty for nil

  // Autoreleased forms.
  static NSSet* set();
  static NSSet* setWithObject(id object);  // NSInvalidArgumentException for nil
  static NSSet* setWithObjects(const id* objects, NSUInteger count);
  static NSSet* setWithObjects(std::initializer_list<id> objects);
  static NSSet* setWithArray(const NSArray* array);
  static NSSet* setWithSet(const NSSet* other);

  NSUInteger count() const;
  bool containsObject(const NSObject* object) const;  // false for nil
  // The stored object equal to `object`, or nil.
  NSObject* member(const NSObject* object) const;
  NSObject* anyObject() const;  // nil when empty
  NSArray* allObjects() const;  // autoreleased
  NSEnumerator* objectEnumerator() const;
  bool isSubsetOfSet(const NSSet* other) const;
  bool isEqualToSet(const NSSet* other) const;

  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;  // the count
  NSObject* copyWithZone(void* zone) const override;
  NSObject* mutableCopyWithZone(void* zone) const override;

 protected:
  NSSet();
  ~NSSet() override;
};

class NSMutableSet : public NSSet {
  OBJC_CLASS(NSMutableSet, NSSet)
  NSMutableSet* initWithCapacity(NSUInteger capacity);

  // Autoreleased forms; the mutable twins of NSSet's.
  static NSMutableSet* set();
  static NSMutableSet* setWithCapacity(NSUInteger capacity);
  static NSMutableSet* setWithObjects(std::initializer_list<id> objects);
  static NSMutableSet* setWithArray(const NSArray* array);

  // Adding nil raises NSInvalidArgumentException; adding an object equal to a
  // member keeps the member.
  void addObject(id object);
  void removeObject(const NSObject* object);  // nil is ignored
  void removeAllObjects();
  void addObjectsFromArray(const NSArray* array);
  void unionSet(const NSSet* other);
  void minusSet(const NSSet* other);
  void intersectSet(const NSSet* other);

  NSObject* copyWithZone(void* zone) const override;

 protected:
  NSMutableSet() = default;
};
