// CFArray calls over NSArray.
#include <CoreFoundation/CFArray.h>

#include "CFInternal.h"
#include "foundation/CollectionStorage.h"

#include <cstdint>

using platform::CountFromCF;
using platform::RangeFromCF;
using platform::Required;

// The values live in the NSArray object itself: a CFArrayRef is used directly as that object, and
// its storage() holds the values together with the callbacks that manage them. Creation sets the
// callbacks before any value goes in. Calls that take an index or a range pass it through
// CheckedIndex or CheckedRange, which raise rather than let storage be reached out of bounds.
// Allocator arguments are ignored.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, &platform::RetainObject, &platform::ReleaseObject,
                                                &platform::DescribeObject, &platform::EqualObjects};

namespace {

// Null callbacks select kRawCallBacks. The last slot, the hash, stays null because array callbacks
// carry none; the describe callback is not taken over.
platform::ElementCallBacks FromCF(const CFArrayCallBacks* cb) {
  if (!cb) return platform::kRawCallBacks;
  return platform::ElementCallBacks{cb->retain, cb->release, cb->equal, nullptr};
}

platform::ArrayStorage& StorageOf(CFArrayRef array, const char* call) {
  return Required(array, call)->storage();
}

// `endAllowed` admits the position just past the last value, which inserting needs and reading
// does not: with 3 values, index 3 passes only when it is true, and 4 raises either way.
std::size_t CheckedIndex(CFArrayRef array, CFIndex idx, bool endAllowed, const char* call) {
  const std::size_t n = StorageOf(array, call).size();
  if (idx < 0 || static_cast<std::size_t>(idx) > n || (!endAllowed && static_cast<std::size_t>(idx) == n))
    NSException::raise(NSRangeException, "%s: index %ld beyond bounds (%lu)", call, idx,
                       static_cast<unsigned long>(n));
  return static_cast<std::size_t>(idx);
}

// Negative parts raise in RangeFromCF before the unsigned range is compared with the size. A null
// array raises too, so callers may use `array->storage()` directly afterwards.
NSRange CheckedRange(CFArrayRef array, CFRange range, const char* call) {
  const NSRange r = RangeFromCF(range, call);
  if (!QRXRangeFits(r, StorageOf(array, call).size()))
    NSException::raise(NSRangeException, "%s: range {%ld, %ld} beyond bounds", call, range.location,
                       range.length);
  return r;
}

}  // namespace

CFTypeID CFArrayGetTypeID() {
  return kQRXTypeIDArray;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
  // A null `values` is accepted only with a count of 0, which gives an empty array.
  if (numValues < 0 || (!values && numValues > 0)) return nullptr;
  NSArray* a = NSArray::alloc();
  platform::ArrayStorage& s = a->storage();
  s.callbacks = FromCF(callBacks);
  s.values.reserve(static_cast<std::size_t>(numValues));
  for (CFIndex i = 0; i < numValues; ++i)
    s.insert(s.size(), values[i]);
  return a;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef array) {
  return array ? static_cast<NSArray*>(array->copy()) : nullptr;
}

// The capacity argument is ignored, so it sets no limit on growth.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks) {
  NSMutableArray* a = NSMutableArray::alloc();
  a->storage().callbacks = FromCF(callBacks);
  return a;
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex, CFArrayRef array) {
  return static_cast<NSMutableArray*>(NSMutableArray::alloc()->initWithArray(array));
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  return static_cast<CFIndex>(objc_send(array, &NSArray::count));
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex idx) {
  return StorageOf(array, "CFArrayGetValueAtIndex")
      .values[CheckedIndex(array, idx, false, "CFArrayGetValueAtIndex")];
}

Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value) {
  return CFArrayGetFirstIndexOfValue(array, range, value) >= 0;
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void* value) {
  // The search runs from the range's location up to, not including, its end: {2, 3} covers indexes
  // 2, 3 and 4.
  const NSRange r = CheckedRange(array, range, "CFArrayGetFirstIndexOfValue");
  const std::size_t i = array->storage().indexOf(value, r.location, NSMaxRange(r));
  // SIZE_MAX is the storage's "not found"; CFArrayContainsValue relies on it becoming negative
  // here.
  return i == SIZE_MAX ? -1 : static_cast<CFIndex>(i);
}

void CFArrayGetValues(CFArrayRef array, CFRange range, const void** values) {
  const NSRange r = CheckedRange(array, range, "CFArrayGetValues");
  // The value at the range's location lands in `values[0]`, so the buffer needs room for `length`
  // pointers, not for the whole array.
  for (NSUInteger i = 0; i < r.length; ++i)
    values[i] = array->storage().values[r.location + i];
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
  platform::ArrayStorage& s = StorageOf(array, "CFArrayAppendValue");
  s.insert(s.size(), value);
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value) {
  StorageOf(array, "CFArrayInsertValueAtIndex")
      .insert(CheckedIndex(array, idx, true, "CFArrayInsertValueAtIndex"), value);
}

void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value) {
  platform::ArrayStorage& s = StorageOf(array, "CFArraySetValueAtIndex");
  // The end is allowed because setting there appends: with 3 values, index 2 replaces the last one
  // and index 3 adds a fourth.
  const std::size_t i = CheckedIndex(array, idx, true, "CFArraySetValueAtIndex");
  if (i == s.size())
    s.insert(i, value);
  else
    s.replace(i, value);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex idx) {
  StorageOf(array, "CFArrayRemoveValueAtIndex")
      .remove(CheckedIndex(array, idx, false, "CFArrayRemoveValueAtIndex"));
}

void CFArrayRemoveAllValues(CFMutableArrayRef array) {
  StorageOf(array, "CFArrayRemoveAllValues").clear();
}
