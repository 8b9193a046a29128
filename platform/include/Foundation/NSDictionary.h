// NSDictionary / NSMutableDictionary: maps from keys (compared by isEqual: and
// hash) to objects. setObject:forKey: stores a copy of the key, as Cocoa
// does; values are retained. The same objects are Core Foundation's
// CFDictionary: one made by CFDictionaryCreateMutable with other callbacks
// treats keys and values as those say (null callbacks: raw pointers, neither
// retained nor compared by content). allKeys lists keys in the order they
// were first added.
#pragma once

#include <Foundation/NSEnumerator.h>
#include <Foundation/StorageHolder.h>

class NSDictionary : public NSObject, public platform::StorageHolder<platform::HashStorage> {
  OBJC_CLASS(NSDictionary, NSObject)
  NSDictionary* init() { return this; }
  // Keys are copied. NSInvalidArgumentException for a nil key or object
  // among the `count`; a later equal key replaces the earlier one's object.
  NSDictionary* initWithObjects(const id* objects, const id* keys, NSUInteger count);
  // NSInvalidArgumentException when the two arrays differ in count.
  NSDictionary* initWithObjects(const NSArray* objects, const NSArray* keys);
  NSDictionary* initWithDictionary(const NSDictionary* other);  // empty for nil

  // Autoreleased forms.
  static NSDictionary* dictionary();
  static NSDictionary* dictionaryWithObject(id object, id key);
  static NSDictionary* dictionaryWithObjects(const id* objects, const id* keys, NSUInteger count);
  static NSDictionary* dictionaryWithObjects(const NSArray* objects, const NSArray* keys);
  static NSDictionary* dictionaryWithDictionary(const NSDictionary* other);

  NSUInteger count() const;
  NSObject* objectForKey(const NSObject* key) const;  // nil for nil or a missing key
  NSArray* allKeys() const;                           // autoreleased
  NSArray* allValues() const;                         // autoreleased, in the order of allKeys
  NSArray* allKeysForObject(const NSObject* object) const;
  NSEnumerator* keyEnumerator() const;     // over a snapshot of the keys
  NSEnumerator* objectEnumerator() const;  // over a snapshot of the values
  bool isEqualToDictionary(const NSDictionary* other) const;

  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;  // the count
  NSObject* copyWithZone(void* zone) const override;
  NSObject* mutableCopyWithZone(void* zone) const override;

 protected:
  NSDictionary();
  ~NSDictionary() override;
};

class NSMutableDictionary : public NSDictionary {
  OBJC_CLASS(NSMutableDictionary, NSDictionary)
  NSMutableDictionary* initWithCapacity(NSUInteger capacity);

  // Autoreleased forms; the mutable twins of NSDictionary's.
  static NSMutableDictionary* dictionary();
  static NSMutableDictionary* dictionaryWithCapacity(NSUInteger capacity);
  static NSMutableDictionary* dictionaryWithObject(id object, id key);
  static NSMutableDictionary* dictionaryWithObjects(const id* objects, const id* keys, NSUInteger count);
  static NSMutableDictionary* dictionaryWithDictionary(const NSDictionary* other);

  // Copies the key (NSCopying); a nil object or key raises
  // NSInvalidArgumentException, as does a key that cannot be copied.
  void setObject(id object, id key);
  void removeObjectForKey(const NSObject* key);  // nil raises NSInvalidArgumentException
  void removeAllObjects();
  void addEntriesFromDictionary(const NSDictionary* other);
  void setDictionary(const NSDictionary* other);

  NSObject* copyWithZone(void* zone) const override;

 protected:
  NSMutableDictionary() = default;
};
