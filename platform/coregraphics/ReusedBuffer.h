// Whole-image buffers that are handed on rather than given back: the
// kernel zeroes every fresh page, which for a 24 MP copy costs a fifth of
// converting it, and a program that draws one large image after another
// (a slide show, the next page of a scan) frees one copy just before it
// needs the next of the same size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cg {

// An owning buffer (its bytes undefined when taken). From 16 MiB on, a
// released one's memory is kept for the next buffer of about its size,
// with the kernel told it may take the pages back meanwhile; smaller ones
// are malloc's.
class ReusedBuffer {
 public:
  ReusedBuffer() = default;
  // Null when the memory cannot be had (or `size` is 0).
  static ReusedBuffer take(size_t size);
  ReusedBuffer(ReusedBuffer&& other) noexcept;
  ReusedBuffer& operator=(ReusedBuffer&& other) noexcept;
  ReusedBuffer(const ReusedBuffer&) = delete;
  ReusedBuffer& operator=(const ReusedBuffer&) = delete;
  ~ReusedBuffer();

  uint8_t* get() const { return bytes_; }
  explicit operator bool() const { return bytes_ != nullptr; }

  // How many kept buffers were handed out again (for tests).
  static uint64_t reuses();

 private:
  ReusedBuffer(uint8_t* bytes, size_t capacity) : bytes_(bytes), capacity_(capacity) {}
  void release();

  uint8_t* bytes_ = nullptr;
  size_t capacity_ = 0;  // what was allocated, in whole huge pages for a large one
};

}  // namespace cg
