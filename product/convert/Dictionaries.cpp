// Native dictionaries and host Dictionaries, both ways, with the host
// methods of the Dictionary being converted cached between its entries.
#include "ContainerScope.h"

#include <convert/ObjectValues.h>

#include <plugin/Glue.h>
#include <plugin/HostRef.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>

#include <cstdint>

namespace {

using DictionarySetter = void (*)(REALobject dictionary, REALobject key, REALobject value);
using DictionaryGetter = REALobject (*)(REALobject dictionary, REALobject key);
using DictionaryKeyGetter = REALobject (*)(REALobject dictionary, std::int32_t index);

// The three methods of LastDictionary. A conversion nested in another (a
// dictionary inside a dictionary) takes the cache over and empties it when
// it is done, so each use fills it again for its own dictionary first.
REALobject LastDictionary = nullptr;
DictionarySetter LastDictionarySetter = nullptr;
DictionaryGetter LastDictionaryGetter = nullptr;
DictionaryKeyGetter LastDictionaryKeyGetter = nullptr;

void FillDictionaryCache(REALobject dictionary) {
  if (LastDictionary == dictionary) return;
  LastDictionary = dictionary;
  LastDictionarySetter = reinterpret_cast<DictionarySetter>(
      REALLoadObjectMethod(dictionary, "Value(key As Variant, Assigns _value As Variant)"));
  LastDictionaryGetter = reinterpret_cast<DictionaryGetter>(
      REALLoadObjectMethod(dictionary, "Value(key As Variant) As Variant"));
  LastDictionaryKeyGetter = reinterpret_cast<DictionaryKeyGetter>(
      REALLoadObjectMethod(dictionary, "Key(index As Integer) As Variant"));
}

// Empties the cache when a conversion ends, also by a native exception: a
// new dictionary at the same address must not find stale methods.
struct DictionaryCacheScope {
  DictionaryCacheScope() = default;
  DictionaryCacheScope(const DictionaryCacheScope&) = delete;
  DictionaryCacheScope& operator=(const DictionaryCacheScope&) = delete;
  ~DictionaryCacheScope() { LastDictionary = nullptr; }
};

NSObject* OrNull(NSObject* object) {
  return object ? object : NSNull::null();
}

}  // namespace

REALobject NSDictionaryRB(NSDictionary* dictionary) {
  if (!dictionary) return nullptr;
  ContainerScope scope(dictionary);
  if (!scope.entered()) return nullptr;
  HostObjectRef result = HostObjectRef::adopt(REALnewInstance("Dictionary"));
  if (!result) return nullptr;
  NSArray* keys = dictionary->allKeys();
  if (!keys) return result.release();
  DictionaryCacheScope cache;
  const NSUInteger count = keys->count();
  for (NSUInteger i = 0; i < count; ++i) {
    NSObject* key = keys->objectAtIndex(i);
    NSObject* value = dictionary->objectForKey(key);
    HostObjectRef hostKey = HostObjectRef::adopt(NewVariantFromNSObject(key));
    HostObjectRef hostValue = HostObjectRef::adopt(NewVariantFromNSObject(value));
    FillDictionaryCache(result.get());
    if (LastDictionarySetter) LastDictionarySetter(result.get(), hostKey.get(), hostValue.get());
  }
  return result.release();
}

NSDictionary* NewNSDictionary(REALobject dictionary) {
  if (!dictionary) return nullptr;
  ContainerScope scope(dictionary);
  if (!scope.entered()) return nullptr;
  std::int32_t count = 0;
  REALGetPropValueInt32(dictionary, "Count", &count);
  if (count < 1) return NSDictionary::dictionary();
  NSMutableDictionary* result = NSMutableDictionary::dictionaryWithCapacity(static_cast<NSUInteger>(count));
  if (!result) return nullptr;
  DictionaryCacheScope cache;
  for (std::int32_t i = 0; i < count; ++i) {
    FillDictionaryCache(dictionary);
    HostObjectRef key =
        HostObjectRef::adopt(LastDictionaryKeyGetter ? LastDictionaryKeyGetter(dictionary, i) : nullptr);
    // An entry without a key is left out; its value is not asked for.
    if (!key) continue;
    FillDictionaryCache(dictionary);
    HostObjectRef value =
        HostObjectRef::adopt(LastDictionaryGetter ? LastDictionaryGetter(dictionary, key.get()) : nullptr);
    NSObject* nativeKey = OrNull(GetVariantAsNSObject(key.get()));
    NSObject* nativeValue = OrNull(GetVariantAsNSObject(value.get()));
    result->setObject(nativeValue, nativeKey);
  }
  return result;
}
