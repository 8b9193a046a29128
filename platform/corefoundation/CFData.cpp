// CFData calls over NSData.
#include <CoreFoundation/CFData.h>

#include "CFInternal.h"

using platform::CountFromCF;
using platform::RangeFromCF;
using platform::Required;

// Forwards to the NSData or NSMutableData object behind each reference, turning signed lengths and
// ranges into Foundation's unsigned ones. Negative sizes are caught before that cast, but not
// alike: the creating calls return null or take them as 0, appending does nothing, and the
// remaining calls raise through RangeFromCF or CountFromCF.
CFTypeID CFDataGetTypeID() {
  return kQRXTypeIDData;
}

CFDataRef CFDataCreate(CFAllocatorRef, const std::uint8_t* bytes, CFIndex length) {
  if (length < 0) return nullptr;
  return NSData::alloc()->initWithBytes(bytes, static_cast<NSUInteger>(length));
}

// The deallocator is only compared, never called: kCFAllocatorNull means the object must not free
// the bytes, so the caller keeps them alive while the data uses them. Any other value, null
// included, hands the buffer over to the object.
CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const std::uint8_t* bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator) {
  if (length < 0) return nullptr;
  return NSData::alloc()->initWithBytesNoCopy(const_cast<std::uint8_t*>(bytes),
                                              static_cast<NSUInteger>(length),
                                              bytesDeallocator != kCFAllocatorNull);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef data) {
  return data ? static_cast<NSData*>(data->copy()) : nullptr;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
  return NSMutableData::alloc()->initWithCapacity(capacity > 0 ? static_cast<NSUInteger>(capacity) : 0);
}

// The cast back is sound because the object was allocated as NSMutableData, though initWithData is
// typed to return NSData.
CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef data) {
  NSData* d = NSMutableData::alloc()->initWithData(data);
  return static_cast<NSMutableData*>(d);
}

CFIndex CFDataGetLength(CFDataRef data) {
  return static_cast<CFIndex>(objc_send(data, &NSData::length));
}

const std::uint8_t* CFDataGetBytePtr(CFDataRef data) {
  return static_cast<const std::uint8_t*>(objc_send(data, &NSData::bytes));
}

std::uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef data) {
  return static_cast<std::uint8_t*>(objc_send(data, &NSMutableData::mutableBytes));
}

void CFDataGetBytes(CFDataRef data, CFRange range, std::uint8_t* buffer) {
  Required(data, "CFDataGetBytes")->getBytes(buffer, RangeFromCF(range, "CFDataGetBytes"));
}

void CFDataAppendBytes(CFMutableDataRef data, const std::uint8_t* bytes, CFIndex length) {
  // Tested before Required, so an empty append to a null object returns quietly instead of
  // raising.
  if (length <= 0) return;
  Required(data, "CFDataAppendBytes")->appendBytes(bytes, static_cast<NSUInteger>(length));
}

void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
  Required(data, "CFDataSetLength")->setLength(CountFromCF(length, "CFDataSetLength"));
}

void CFDataIncreaseLength(CFMutableDataRef data, CFIndex extra) {
  Required(data, "CFDataIncreaseLength")->increaseLengthBy(CountFromCF(extra, "CFDataIncreaseLength"));
}

// The new bytes need not match the range in length: putting 5 bytes over {2, 3} makes the data 2
// bytes longer.
void CFDataReplaceBytes(CFMutableDataRef data, CFRange range, const std::uint8_t* newBytes,
                        CFIndex newLength) {
  Required(data, "CFDataReplaceBytes")
      ->replaceBytesInRange(RangeFromCF(range, "CFDataReplaceBytes"), newBytes,
                            CountFromCF(newLength, "CFDataReplaceBytes"));
}

// A deletion is a replacement by zero bytes, so the bytes after the range move down.
void CFDataDeleteBytes(CFMutableDataRef data, CFRange range) {
  Required(data, "CFDataDeleteBytes")
      ->replaceBytesInRange(RangeFromCF(range, "CFDataDeleteBytes"), nullptr, 0);
}
