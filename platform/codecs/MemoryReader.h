// Reading encoded bytes from memory for the codec libraries' read callbacks,
// remembering whether a read asked for more than there was: what tells a
// file cut short (truncated) from one that breaks its rules (corrupt).
#pragma once

#include <algorithm>
#include <cstring>

#include "codecs/Bitmap.h"

namespace codecs {

class MemoryReader {
 public:
  explicit MemoryReader(ByteView data) : data_(data) {}

  // Copies up to `n` bytes; fewer (and ranOut) at the end.
  size_t read(void* out, size_t n) {
    size_t count = std::min(n, remaining());
    if (count < n) ranOut_ = true;
    if (count) std::memcpy(out, data_.data() + pos_, count);
    pos_ += count;
    return count;
  }
  // Moves by `n` bytes, either way, within the data; returns how far it moved.
  int64_t skip(int64_t n) {
    if (n < 0) {
      size_t back = std::min(size_t(-n), pos_);
      pos_ -= back;
      return -int64_t(back);
    }
    size_t count = std::min(size_t(n), remaining());
    if (count < size_t(n)) ranOut_ = true;
    pos_ += count;
    return int64_t(count);
  }
  bool seek(size_t to) {
    if (to > data_.size()) {
      ranOut_ = true;
      return false;
    }
    pos_ = to;
    return true;
  }

  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  size_t size() const { return data_.size(); }
  bool ranOut() const { return ranOut_; }
  // The result for a library's failure: truncated when the data ran out.
  Result failure() const { return ranOut_ ? Result::truncated : Result::corrupt; }

 private:
  ByteView data_;
  size_t pos_ = 0;
  bool ranOut_ = false;
};

}  // namespace codecs
