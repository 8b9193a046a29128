// CFDictionary calls over NSDictionary.
#include <CoreFoundation/CFDictionary.h>

#include "CFInternal.h"
#include "foundation/CollectionStorage.h"

using platform::Required;

// Entries live in the HashStorage of the NSDictionary object that the reference points to, along
// with one set of callbacks for keys and one for values. Both sets are installed before the first
// entry, since finding a key depends on them. Reading calls treat a null dictionary as an empty
// one where they reach the storage themselves, while the changing calls go through StorageOf,
// which raises and names the call.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,
                                                                &platform::RetainObject,
                                                                &platform::ReleaseObject,
                                                                &platform::DescribeObject,
                                                                &platform::EqualObjects,
                                                                &platform::HashObject};
// Differs from the set above only in its first callback: CopyObject stands in the retain slot, so
// the dictionary holds its own copy of a key, and later changes to a caller's mutable string
// cannot disturb the key's hash.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0,
                                                                      &platform::CopyObject,
                                                                      &platform::ReleaseObject,
                                                                      &platform::DescribeObject,
                                                                      &platform::EqualObjects,
                                                                      &platform::HashObject};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, &platform::RetainObject, &platform::ReleaseObject, &platform::DescribeObject, &platform::EqualObjects};

namespace {

// Key callbacks supply a hash as well as equality. The two must agree, as equal keys with
// different hashes would not be found.
platform::ElementCallBacks FromCF(const CFDictionaryKeyCallBacks* cb) {
  if (!cb) return platform::kRawCallBacks;
  return platform::ElementCallBacks{cb->retain, cb->release, cb->equal, cb->hash};
}

// Values are compared but not used for lookup, so their hash slot stays null.
platform::ElementCallBacks FromCF(const CFDictionaryValueCallBacks* cb) {
  if (!cb) return platform::kRawCallBacks;
  return platform::ElementCallBacks{cb->retain, cb->release, cb->equal, nullptr};
}

platform::HashStorage& StorageOf(CFDictionaryRef dict, const char* call) {
  return Required(dict, call)->storage();
}

}  // namespace

CFTypeID CFDictionaryGetTypeID() {
  return kQRXTypeIDDictionary;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  // Either array may be null only when the count is 0, which gives an empty dictionary.
  if (numValues < 0 || ((!keys || !values) && numValues > 0)) return nullptr;
  NSDictionary* d = NSDictionary::alloc();
  platform::HashStorage& s = d->storage();
  // Must come before the loop: `set` places keys by these callbacks, and entries added under
  // others could not be looked up reliably.
  s.setCallBacks(FromCF(keyCallBacks), FromCF(valueCallBacks));
  // With a repeated key the later pair wins, because `set` overwrites the value already there.
  for (CFIndex i = 0; i < numValues; ++i)
    s.set(keys[i], values[i]);
  return d;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef dict) {
  return dict ? static_cast<NSDictionary*>(dict->copy()) : nullptr;
}

// The capacity argument is ignored and limits nothing.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  NSMutableDictionary* d = NSMutableDictionary::alloc();
  d->storage().setCallBacks(FromCF(keyCallBacks), FromCF(valueCallBacks));
  return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef dict) {
  return static_cast<NSMutableDictionary*>(NSMutableDictionary::alloc()->initWithDictionary(dict));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
  return static_cast<CFIndex>(objc_send(dict, &NSDictionary::count));
}

// Null is returned both for a missing key and for a stored null value;
// CFDictionaryGetValueIfPresent tells the two apart.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
  const platform::HashStorage::Entry* e = dict ? dict->storage().find(key) : nullptr;
  return e ? e->value : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
  const platform::HashStorage::Entry* e = dict ? dict->storage().find(key) : nullptr;
  // `value` may be null when only presence matters. For a missing key `*value` is left as it was,
  // so callers must go by the result.
  if (e && value) *value = e->value;
  return e != nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) {
  return dict && dict->storage().find(key);
}

// Looks at the entries one by one, so the cost grows with the dictionary, and compares with the
// value callbacks rather than by pointer alone.
Boolean CFDictionaryContainsValue(CFDictionaryRef dict, const void* value) {
  if (!dict) return false;
  const platform::HashStorage& s = dict->storage();
  for (const auto& e : s.entries())
    if (s.valueCallBacks().Equal(e.value, value)) return true;
  return false;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
  if (!dict) return;
  // One index serves both arrays, so `keys[i]` and `values[i]` belong to the same entry. Either
  // array may be null to skip it; one that is given needs room for every entry.
  std::size_t i = 0;
  for (const auto& e : dict->storage().entries()) {
    if (keys) keys[i] = e.key;
    if (values) values[i] = e.value;
    ++i;
  }
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  StorageOf(dict, "CFDictionarySetValue").set(key, value);
}

// Unlike CFDictionarySetValue, leaves the entry alone when the key is already present.
void CFDictionaryAddValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  StorageOf(dict, "CFDictionaryAddValue").add(key, value);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  platform::HashStorage& s = StorageOf(dict, "CFDictionaryReplaceValue");
  // The lookup comes first because `set` alone would insert a missing key, and replacing must not
  // add entries.
  if (s.find(key)) s.set(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) {
  StorageOf(dict, "CFDictionaryRemoveValue").remove(key);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict) {
  StorageOf(dict, "CFDictionaryRemoveAllValues").clear();
}
