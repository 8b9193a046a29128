// NSArray / NSMutableArray: ordered collections that retain their objects.
// The same objects are Core Foundation's CFArray (toll-free); an array made by
// CFArrayCreate with other callbacks holds its values as those say (null
// callbacks: raw pointers, neither retained nor compared by content).
#pragma once

#include <Foundation/NSEnumerator.h>
#include <Foundation/NSRange.h>
#include <Foundation/StorageHolder.h>

#include <initializer_list>

class NSArray : public NSObject, public platform::StorageHolder<platform::ArrayStorage> {
  OBJC_CLASS(NSArray, NSObject)
  NSArray* init() { return this; }
  // NSInvalidArgumentException for a nil object among the `count`.
  NSArray* initWithObjects(const id* objects, NSUInteger count);
  // The list ends at its first nil, as the nil-terminated list of
  // arrayWithObjects: does.
  NSArray* initWithObjects(std::initializer_list<id> objects);
  NSArray* initWithArray(const NSArray* other);  // empty for nil

  // Autoreleased forms.
  static NSArray* array();
  static NSArray* arrayWithObject(id object);  // NSInvalidArgumentException for nil
  static NSArray* arrayWithObjects(const id* objects, NSUInteger count);
  static NSArray* arrayWithObjects(std::initializer_list<id> objects);
  static NSArray* arrayWithArray(const NSArray* other);

  NSUInteger count() const;
  // NSRangeException beyond the end.
  NSObject* objectAtIndex(NSUInteger index) const;
  NSObject* firstObject() const;  // nil when empty
  NSObject* lastObject() const;   // nil when empty
  // By isEqual:; false / NSNotFound for nil.
  bool containsObject(const NSObject* object) const;
  NSUInteger indexOfObject(const NSObject* object) const;
  NSUInteger indexOfObjectIdenticalTo(const NSObject* object) const;
  NSEnumerator* objectEnumerator() const;            // autoreleased
  NSEnumerator* reverseObjectEnumerator() const;     // autoreleased
  NSArray* arrayByAddingObject(id object) const;     // autoreleased
  NSArray* subarrayWithRange(NSRange range) const;   // autoreleased; NSRangeException
  void getObjects(id* buffer, NSRange range) const;  // NSRangeException
  bool isEqualToArray(const NSArray* other) const;

  NSString* description() const override;  // "(\n    a,\n    b\n)"
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;  // the count, as Cocoa's
  NSObject* copyWithZone(void* zone) const override;
  NSObject* mutableCopyWithZone(void* zone) const override;

 protected:
  NSArray();
  ~NSArray() override;
};

class NSMutableArray : public NSArray {
  OBJC_CLASS(NSMutableArray, NSArray)
  NSMutableArray* initWithCapacity(NSUInteger capacity);

  // Autoreleased forms; the mutable twins of NSArray's.
  static NSMutableArray* array();
  static NSMutableArray* arrayWithCapacity(NSUInteger capacity);
  static NSMutableArray* arrayWithObject(id object);
  static NSMutableArray* arrayWithObjects(const id* objects, NSUInteger count);
  static NSMutableArray* arrayWithObjects(std::initializer_list<id> objects);
  static NSMutableArray* arrayWithArray(const NSArray* other);

  // Nil objects raise NSInvalidArgumentException, indexes beyond the end
  // NSRangeException.
  void addObject(id object);
  void insertObject(id object, NSUInteger index);
  void replaceObjectAtIndex(NSUInteger index, id object);
  void removeObjectAtIndex(NSUInteger index);
  void removeLastObject();                    // NSRangeException when empty
  void removeObject(const NSObject* object);  // every equal object
  void removeObjectIdenticalTo(const NSObject* object);
  void removeAllObjects();
  void addObjectsFromArray(const NSArray* other);
  void setArray(const NSArray* other);

  NSObject* copyWithZone(void* zone) const override;

 protected:
  NSMutableArray() = default;
};
