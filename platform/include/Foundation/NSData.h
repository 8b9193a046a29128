// NSData / NSMutableData: byte buffers. The same objects are Core
// Foundation's CFData (toll-free).
#pragma once

#include <Foundation/NSObject.h>
#include <Foundation/NSRange.h>

#include <functional>

class NSString;

class NSData : public NSObject {
  OBJC_CLASS(NSData, NSObject)
  NSData* init() { return this; }
  // Copies the bytes. Null bytes with a non-zero length give null.
  NSData* initWithBytes(const void* bytes, NSUInteger length);
  // Takes the buffer over; with freeWhenDone it is given to free() when the
  // data goes away. Null bytes with a non-zero length give null (and the
  // buffer is not freed).
  NSData* initWithBytesNoCopy(void* bytes, NSUInteger length, bool freeWhenDone = true);
  // Takes the buffer over and hands it to `deallocator` when the data goes
  // away (mutable data copies it and hands it over at once). Null bytes
  // with a non-zero length give null, and the deallocator is not called.
  NSData* initWithBytesNoCopy(void* bytes, NSUInteger length,
                              std::function<void(void*, NSUInteger)> deallocator);
  NSData* initWithData(const NSData* other);  // empty for nil
  // Null when the file cannot be read (nil path, missing, a folder, ...).
  NSData* initWithContentsOfFile(const NSString* path);

  // Autoreleased forms.
  static NSData* data();
  static NSData* dataWithBytes(const void* bytes, NSUInteger length);
  static NSData* dataWithBytesNoCopy(void* bytes, NSUInteger length, bool freeWhenDone = true);
  static NSData* dataWithData(const NSData* other);
  static NSData* dataWithContentsOfFile(const NSString* path);

  // Null for empty data.
  const void* bytes() const { return length_ ? bytes_ : nullptr; }
  NSUInteger length() const { return length_; }
  // NSRangeException when the range does not lie inside the data.
  void getBytes(void* buffer, NSRange range) const;
  void getBytes(void* buffer, NSUInteger length) const;  // at most length() bytes
  NSData* subdataWithRange(NSRange range) const;         // autoreleased
  bool isEqualToData(const NSData* other) const;

  // Writes the bytes to the file; atomically means through a temporary file
  // in the same folder that replaces the target only when complete. False on
  // any failure (the target is then untouched when atomic).
  bool writeToFile(const NSString* path, bool atomically) const;

  NSString* description() const override;  // "<0a0b0c0d 0e>"
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copyWithZone(void* zone) const override;
  NSObject* mutableCopyWithZone(void* zone) const override;

 protected:
  NSData() = default;
  ~NSData() override;
  // The buffer: owned (malloc, capacity_ bytes) when freeWhenDone_, else
  // borrowed. Mutable data always owns its buffer.
  unsigned char* bytes_ = nullptr;
  NSUInteger length_ = 0;
  NSUInteger capacity_ = 0;
  bool freeWhenDone_ = false;
  std::function<void(void*, NSUInteger)> deallocator_;  // set: the buffer is given to it
};

class NSMutableData : public NSData {
  OBJC_CLASS(NSMutableData, NSData)
  // Null when the memory cannot be had.
  NSMutableData* initWithCapacity(NSUInteger capacity);
  NSMutableData* initWithLength(NSUInteger length);  // zero-filled

  // Autoreleased forms; the mutable twins of NSData's.
  static NSMutableData* data();
  static NSMutableData* dataWithCapacity(NSUInteger capacity);
  static NSMutableData* dataWithLength(NSUInteger length);
  static NSMutableData* dataWithBytes(const void* bytes, NSUInteger length);
  static NSMutableData* dataWithData(const NSData* other);
  static NSMutableData* dataWithContentsOfFile(const NSString* path);

  // Null for empty data. Valid until the length changes.
  void* mutableBytes() { return length_ ? bytes_ : nullptr; }
  // Growing raises NSMallocException when the memory cannot be had.
  void appendBytes(const void* bytes, NSUInteger length);
  void appendData(const NSData* other);
  void setLength(NSUInteger length);  // new bytes are zero
  void increaseLengthBy(NSUInteger extra);
  // NSRangeException when the range does not lie inside the data.
  void replaceBytesInRange(NSRange range, const void* bytes);
  void replaceBytesInRange(NSRange range, const void* bytes, NSUInteger length);
  void resetBytesInRange(NSRange range);
  void setData(const NSData* other);

  NSObject* copyWithZone(void* zone) const override;

 protected:
  NSMutableData() = default;

 private:
  void reserve(NSUInteger capacity);  // raises NSMallocException
};
