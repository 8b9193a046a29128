// CFSet calls over NSSet.
#include <CoreFoundation/CFSet.h>

#include "CFInternal.h"
#include "foundation/CollectionStorage.h"

using platform::Required;

// The initializer is positional: version, retain, release, describe, equal, hash.
const CFSetCallBacks kCFTypeSetCallBacks = {0,
                                            &platform::RetainObject,
                                            &platform::ReleaseObject,
                                            &platform::DescribeObject,
                                            &platform::EqualObjects,
                                            &platform::HashObject};

namespace {

// Only four callbacks are carried over; the version and the describe callback are dropped. A null
// struct selects the raw callbacks.
platform::ElementCallBacks FromCF(const CFSetCallBacks* cb) {
  if (!cb) return platform::kRawCallBacks;
  return platform::ElementCallBacks{cb->retain, cb->release, cb->equal, cb->hash};
}

}  // namespace

CFTypeID CFSetGetTypeID() {
  return kQRXTypeIDSet;
}

CFSetRef CFSetCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                     const CFSetCallBacks* callBacks) {
  // A null array is accepted when the count is zero, which gives an empty set.
  if (numValues < 0 || (!values && numValues > 0)) return nullptr;
  NSSet* set = NSSet::alloc();
  // The callbacks go in before the first add, so that the elements are handled by them from the
  // start. The value side stays raw because key and value are the same pointer, and one retain
  // through the key is enough.
  set->storage().setCallBacks(FromCF(callBacks), platform::kRawCallBacks);
  for (CFIndex i = 0; i < numValues; ++i)
    set->storage().add(values[i], values[i]);
  return set;
}

CFMutableSetRef CFSetCreateMutable(CFAllocatorRef, CFIndex, const CFSetCallBacks* callBacks) {
  NSMutableSet* set = NSMutableSet::alloc();
  set->storage().setCallBacks(FromCF(callBacks), platform::kRawCallBacks);
  return set;
}

CFIndex CFSetGetCount(CFSetRef set) {
  return static_cast<CFIndex>(objc_send(set, &NSSet::count));
}

Boolean CFSetContainsValue(CFSetRef set, const void* value) {
  return set && set->storage().find(value);
}

// Returns the stored element, which may be a different pointer from value when the equal callback
// treats the two as the same.
const void* CFSetGetValue(CFSetRef set, const void* value) {
  const platform::HashStorage::Entry* e = set ? set->storage().find(value) : nullptr;
  return e ? e->key : nullptr;
}

// No capacity is passed, so the array must have room for as many pointers as CFSetGetCount
// reports. They come in the storage's own order.
void CFSetGetValues(CFSetRef set, const void** values) {
  if (!set || !values) return;
  std::size_t i = 0;
  for (const auto& e : set->storage().entries())
    values[i++] = e.key;
}

void CFSetAddValue(CFMutableSetRef set, const void* value) {
  Required(set, "CFSetAddValue")->storage().add(value, value);
}

void CFSetRemoveValue(CFMutableSetRef set, const void* value) {
  Required(set, "CFSetRemoveValue")->storage().remove(value);
}

void CFSetRemoveAllValues(CFMutableSetRef set) {
  Required(set, "CFSetRemoveAllValues")->storage().clear();
}
