// NSData and NSMutableData: owned or borrowed byte buffers, files.
#include <Foundation/NSData.h>

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include "HexText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Holds a byte buffer with its length, its capacity and a rule for letting it go. Initialisers
// either copy the bytes or take over the caller's pointer, and the destructor follows
// freeWhenDone_ or deallocator_ accordingly. An initialiser that fails releases the object and
// returns null, so the caller must go on with the returned pointer. Mutable data holds its own
// growable buffer: appendBytes and setData lead to replaceBytesInRange, which, like setLength,
// calls reserve before it writes. Files are read whole into a malloc'd buffer, and written either
// in place or through a temporary file that is renamed.
static void SetUpNSData(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDData);
  cls->addInstanceMethod("bytes", objc_imp<&NSData::bytes>());
  cls->addInstanceMethod("length", objc_imp<&NSData::length>());
}
OBJC_CLASS_IMPL_SETUP(NSData, &SetUpNSData)
OBJC_CLASS_IMPL(NSMutableData)

namespace {

// Reads a whole file into a malloc'd buffer; false on any failure. Files of
// unknown size (pipes, /proc) are read to their end.
bool ReadFile(const char* path, unsigned char*& bytes, size_t& length) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The reported size is only a first guess, since the file may change while it is read. A size of
  // 0 starts with 4096 bytes.
  size_t capacity = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 4096;
  unsigned char* buf = static_cast<unsigned char*>(std::malloc(capacity));
  size_t used = 0;
  bool ok = buf != nullptr;
  while (ok) {
    // A read with no room left would return 0 and look like the end of the file, so the buffer
    // doubles first. A 100-byte file therefore ends in a 200-byte buffer, as one more read is
    // needed to see the end.
    if (used == capacity) {
      unsigned char* grown = static_cast<unsigned char*>(std::realloc(buf, capacity * 2));
      // A failed realloc leaves the old block valid; it is freed below.
      if (!grown) {
        ok = false;
        break;
      }
      buf = grown;
      capacity *= 2;
    }
    const ssize_t n = ::read(fd, buf + used, capacity - used);
    if (n < 0 && errno == EINTR) continue;
    // Both an error and the end of the file leave the loop, and ok tells them apart.
    if (n < 0) ok = false;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!ok) {
    std::free(buf);
    return false;
  }
  // The outputs are set only on success, and the caller then owns the buffer and must free it. An
  // empty file succeeds with length 0.
  bytes = buf;
  length = used;
  return true;
}

// One write may take only part of the bytes, so the loop goes on from where it stopped. A write
// that takes nothing counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const unsigned char* bytes, size_t length) {
  while (length) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Creates a new file beside `path` (mode 0666 less the umask, as the target
// would get) and returns its descriptor, with its name in `tmp`.
int CreateTemporaryBeside(const std::string& path, std::string& tmp) {
  // The counter keeps threads of this process apart and the process id keeps processes apart: path
  // "a" in process 7 first gives "a.tmp7-0".
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name that is already taken is worth another try; other errors, such as a missing
    // directory, return -1 at once. O_EXCL makes sure an existing file is never opened.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

NSData::~NSData() {
  // A deallocator takes precedence over free. With neither, the buffer is borrowed and left alone.
  if (deallocator_)
    deallocator_(bytes_, length_);
  else if (freeWhenDone_)
    std::free(bytes_);
}

NSData* NSData::initWithBytes(const void* bytes, NSUInteger length) {
  // A null pointer is accepted only with length 0, so bytes_ is non-null whenever length_ is not
  // zero.
  if (!bytes && length) {
    release();
    return nullptr;
  }
  if (length) {
    bytes_ = static_cast<unsigned char*>(std::malloc(length));
    if (!bytes_) {
      release();
      return nullptr;
    }
    std::memcpy(bytes_, bytes, length);
  }
  length_ = capacity_ = length;
  freeWhenDone_ = true;
  return this;
}

NSData* NSData::initWithBytesNoCopy(void* bytes, NSUInteger length, bool freeWhenDone) {
  if (!bytes && length) {
    release();
    return nullptr;
  }
  if (dynamic_cast<NSMutableData*>(this)) {
    // Mutable data must own a buffer it can grow: copy, then let the original go.
    NSData* d = initWithBytes(bytes, length);
    if (d && freeWhenDone) std::free(bytes);
    return d;
  }
  // The pointer is kept as it is. With freeWhenDone it must come from malloc; without it, the
  // buffer must outlive this object.
  bytes_ = static_cast<unsigned char*>(bytes);
  length_ = capacity_ = length;
  freeWhenDone_ = freeWhenDone;
  return this;
}

NSData* NSData::initWithBytesNoCopy(void* bytes, NSUInteger length,
                                    std::function<void(void*, NSUInteger)> deallocator) {
  if (!bytes && length) {
    release();
    return nullptr;
  }
  if (dynamic_cast<NSMutableData*>(this)) {
    NSData* d = initWithBytes(bytes, length);
    if (deallocator) deallocator(bytes, length);  // copied or not, the buffer is done with
    return d;
  }
  bytes_ = static_cast<unsigned char*>(bytes);
  length_ = capacity_ = length;
  // An empty deallocator then leaves the buffer borrowed, as the destructor has nothing to call or
  // free.
  freeWhenDone_ = false;
  deallocator_ = std::move(deallocator);
  return this;
}

NSData* NSData::initWithData(const NSData* other) {
  return other ? initWithBytes(other->bytes_, other->length_) : initWithBytes(nullptr, 0);
}

NSData* NSData::initWithContentsOfFile(const NSString* path) {
  unsigned char* bytes = nullptr;
  size_t length = 0;
  if (!path || !ReadFile(path->fileSystemRepresentation(), bytes, length)) {
    release();
    return nullptr;
  }
  // The buffer came from malloc, so ownership can pass with freeWhenDone set; mutable data copies
  // it and frees the original.
  return initWithBytesNoCopy(bytes, length, true);
}

NSData* NSData::data() {
  return alloc()->autorelease();
}

NSData* NSData::dataWithBytes(const void* bytes, NSUInteger length) {
  return objc_autorelease(alloc()->initWithBytes(bytes, length));
}

NSData* NSData::dataWithBytesNoCopy(void* bytes, NSUInteger length, bool freeWhenDone) {
  return objc_autorelease(alloc()->initWithBytesNoCopy(bytes, length, freeWhenDone));
}

NSData* NSData::dataWithData(const NSData* other) {
  return objc_autorelease(alloc()->initWithData(other));
}

NSData* NSData::dataWithContentsOfFile(const NSString* path) {
  return objc_autorelease(alloc()->initWithContentsOfFile(path));
}

void NSData::getBytes(void* buffer, NSRange range) const {
  if (!QRXRangeFits(range, length_))
    NSException::raise(NSRangeException, "-[NSData getBytes:range:]: range %@ exceeds data length %lu",
                       NSStringFromRange(range), static_cast<unsigned long>(length_));
  // memcpy must not be given null pointers even for zero bytes, and empty data may have a null
  // bytes_.
  if (buffer && range.length) std::memcpy(buffer, bytes_ + range.location, range.length);
}

void NSData::getBytes(void* buffer, NSUInteger length) const {
  // Asking for 100 bytes of a 10-byte object copies 10 and leaves the rest of the buffer
  // untouched.
  getBytes(buffer, NSMakeRange(0, length < length_ ? length : length_));
}

NSData* NSData::subdataWithRange(NSRange range) const {
  if (!QRXRangeFits(range, length_))
    NSException::raise(NSRangeException, "-[NSData subdataWithRange:]: range %@ exceeds data length %lu",
                       NSStringFromRange(range), static_cast<unsigned long>(length_));
  // The bytes are copied into a plain NSData, so the result does not follow later changes to a
  // mutable receiver.
  return dataWithBytes(bytes_ + range.location, range.length);
}

bool NSData::isEqualToData(const NSData* other) const {
  if (!other) return false;
  // Lengths are compared first, so memcmp never reads past the shorter buffer.
  return other == this ||
         (other->length_ == length_ && (length_ == 0 || std::memcmp(other->bytes_, bytes_, length_) == 0));
}

bool NSData::isEqual(const NSObject* other) const {
  const NSData* d = objc_cast<NSData>(other);
  return d && isEqualToData(d);
}

NSUInteger NSData::hash() const {
  // The length and the first 80 bytes, as Cocoa hashes data (FNV-1a).
  NSUInteger h = 14695981039346656037ull ^ length_;
  // Equal data always hash alike. Data of the same length that differ only after byte 80 share a
  // hash, and isEqual has to tell them apart.
  const size_t n = length_ < 80 ? length_ : 80;
  for (size_t i = 0; i < n; ++i)
    h = (h ^ bytes_[i]) * 1099511628211ull;
  return h;
}

NSString* NSData::description() const {
  return NSString::stringWithUTF8String(platform::HexText(bytes_, length_).c_str());
}

// Immutable data can share itself as its copy; NSMutableData has its own version that copies the
// bytes.
NSObject* NSData::copyWithZone(void*) const {
  return const_cast<NSData*>(this)->retain();
}

NSObject* NSData::mutableCopyWithZone(void*) const {
  NSData* m = NSMutableData::alloc()->initWithBytes(bytes_, length_);
  if (!m) NSException::raise(NSMallocException, "-[NSData mutableCopy]: out of memory");
  return m;
}

bool NSData::writeToFile(const NSString* path, bool atomically) const {
  if (!path) return false;
  const std::string target = path->fileSystemRepresentation();
  if (target.empty()) return false;
  if (!atomically) {
    // The target is truncated before writing, so a failure here can leave it empty or cut short.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, bytes_, length_);
    // close comes first in the expression so that it runs even after a failed write, and its own
    // error counts too.
    return ::close(fd) == 0 && ok;
  }
  std::string tmp;
  const int fd = CreateTemporaryBeside(target, tmp);
  if (fd < 0) return false;
  // The bytes must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  bool ok = WriteAll(fd, bytes_, length_) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // The rename replaces the target in one step, so readers see either the old file or the new one.
  // It works only within one file system, which is why the temporary file sits beside the target.
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// NSMutableData

void NSMutableData::reserve(NSUInteger capacity) {
  // A request for 0 bytes returns here without allocating, so bytes_ may stay null in empty data.
  if (capacity <= capacity_ && (freeWhenDone_ || capacity == 0)) return;
  // Doubling keeps repeated appends cheap, and the test stops the doubling from wrapping. Capacity
  // 16 with 17 needed gives 32, with 100 needed gives 100; from 0, a need of 3 gives 16.
  NSUInteger grown = capacity_ > NSUIntegerMax / 2 ? capacity : capacity_ * 2;
  if (grown < capacity) grown = capacity;
  if (grown < 16) grown = 16;
  auto* p = static_cast<unsigned char*>(std::realloc(bytes_, grown));
  // If the generous size is refused, the exact one is tried, and grown is lowered with it so that
  // capacity_ stays true.
  if (!p && grown > capacity) p = static_cast<unsigned char*>(std::realloc(bytes_, grown = capacity));
  // The old buffer and fields are still untouched here, so the data remain usable after the
  // exception.
  if (!p)
    NSException::raise(NSMallocException, "*** -[NSMutableData]: unable to allocate %lu bytes",
                       static_cast<unsigned long>(capacity));
  bytes_ = p;
  capacity_ = grown;
  freeWhenDone_ = true;
}

NSMutableData* NSMutableData::initWithCapacity(NSUInteger capacity) {
  // reserve reports failure by throwing; this turns it into the null result the other initialisers
  // give.
  try {
    reserve(capacity);
  } catch (NSException*) {
    release();
    return nullptr;
  }
  return this;
}

NSMutableData* NSMutableData::initWithLength(NSUInteger length) {
  // On failure the object has already been released, so nothing may touch it after this.
  if (!initWithCapacity(length)) return nullptr;
  if (length) std::memset(bytes_, 0, length);
  length_ = length;
  return this;
}

NSMutableData* NSMutableData::data() {
  return alloc()->autorelease();
}
NSMutableData* NSMutableData::dataWithCapacity(NSUInteger capacity) {
  return objc_autorelease(alloc()->initWithCapacity(capacity));
}
NSMutableData* NSMutableData::dataWithLength(NSUInteger length) {
  return objc_autorelease(alloc()->initWithLength(length));
}
NSMutableData* NSMutableData::dataWithBytes(const void* bytes, NSUInteger length) {
  return static_cast<NSMutableData*>(objc_autorelease(alloc()->initWithBytes(bytes, length)));
}
NSMutableData* NSMutableData::dataWithData(const NSData* other) {
  return static_cast<NSMutableData*>(objc_autorelease(alloc()->initWithData(other)));
}
NSMutableData* NSMutableData::dataWithContentsOfFile(const NSString* path) {
  return static_cast<NSMutableData*>(objc_autorelease(alloc()->initWithContentsOfFile(path)));
}

void NSMutableData::appendBytes(const void* bytes, NSUInteger length) {
  replaceBytesInRange(NSMakeRange(length_, 0), bytes, length);
}

void NSMutableData::appendData(const NSData* other) {
  // Appending an object to itself works, because replaceBytesInRange copies a source that lies in
  // its own buffer.
  if (other) appendBytes(other->bytes(), other->length());
}

void NSMutableData::setLength(NSUInteger length) {
  // Shrinking only lowers length_, so old bytes stay behind in the buffer. Growing from 4 back to
  // 10 has to clear bytes 4 to 9, or they would reappear.
  if (length > length_) {
    reserve(length);
    std::memset(bytes_ + length_, 0, length - length_);
  }
  length_ = length;
}

void NSMutableData::increaseLengthBy(NSUInteger extra) {
  // The test is written as a subtraction because the sum itself could wrap to a small length.
  if (extra > NSUIntegerMax - length_)
    NSException::raise(NSMallocException, "-[NSMutableData increaseLengthBy:]: length overflow");
  setLength(length_ + extra);
}

void NSMutableData::replaceBytesInRange(NSRange range, const void* bytes) {
  replaceBytesInRange(range, bytes, range.length);
}

void NSMutableData::replaceBytesInRange(NSRange range, const void* bytes, NSUInteger length) {
  if (!QRXRangeFits(range, length_))
    NSException::raise(NSRangeException,
                       "-[NSMutableData replaceBytesInRange:]: range %@ exceeds data length %lu",
                       NSStringFromRange(range), static_cast<unsigned long>(length_));
  if (!bytes && length)
    NSException::raise(NSInvalidArgumentException, "-[NSMutableData replaceBytesInRange:]: NULL bytes");
  // The new bytes may lie inside this buffer, which growing can move: take a copy first.
  const auto* src = static_cast<const unsigned char*>(bytes);
  std::vector<unsigned char> copy;
  if (src && bytes_ && src < bytes_ + capacity_ && src + length > bytes_) {
    copy.assign(src, src + length);
    src = copy.data();
  }
  const NSUInteger tail = length_ - NSMaxRange(range);
  // The lengths are compared first, since the unsigned difference would wrap for a replacement
  // shorter than the range.
  if (length > range.length && length - range.length > NSUIntegerMax - length_)
    NSException::raise(NSMallocException, "-[NSMutableData replaceBytesInRange:]: length overflow");
  const NSUInteger newLength = length_ - range.length + length;
  reserve(newLength);
  // The tail must move before the new bytes go in, or a longer replacement would overwrite it.
  // Replacing {1, 2} of "abcdef" with "XYZW" makes newLength 8, moves "def" from 3 to 5 and gives
  // "aXYZWdef".
  if (tail) std::memmove(bytes_ + range.location + length, bytes_ + NSMaxRange(range), tail);
  if (length) std::memcpy(bytes_ + range.location, src, length);
  length_ = newLength;
}

void NSMutableData::resetBytesInRange(NSRange range) {
  if (!QRXRangeFits(range, length_))
    NSException::raise(NSRangeException,
                       "-[NSMutableData resetBytesInRange:]: range %@ exceeds data length %lu",
                       NSStringFromRange(range), static_cast<unsigned long>(length_));
  if (range.length) std::memset(bytes_ + range.location, 0, range.length);
}

void NSMutableData::setData(const NSData* other) {
  // A null source empties the data but keeps the buffer for reuse.
  if (other == this) return;
  replaceBytesInRange(NSMakeRange(0, length_), other ? other->bytes() : nullptr, other ? other->length() : 0);
}

NSObject* NSMutableData::copyWithZone(void*) const {
  // The copy is an immutable snapshot; sharing the receiver would let later edits show through.
  NSData* d = NSData::alloc()->initWithBytes(bytes_, length_);
  if (!d) NSException::raise(NSMallocException, "-[NSMutableData copy]: out of memory");
  return d;
}
