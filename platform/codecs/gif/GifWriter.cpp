#include "codecs/gif/GifWriter.h"

#include <cstring>
#include <memory>

namespace codecs::gif_pvt {

namespace {

constexpr unsigned kMaxCodes = 4096;  // 12-bit codes
constexpr int kMaxCodeBits = 12;

// The dictionary: (prefix code, next index) -> code, open addressing over
// twice as many slots as codes. A slot's stamp tells whether it belongs to
// the current table, so a clear costs nothing.
class Dictionary {
 public:
  static constexpr unsigned kSlots = 8192;
  // The code for `key`, or -1 with `slot` set to where to add it.
  int find(uint32_t key, unsigned& slot) const {
    unsigned i = (key * 2654435761u) >> 19;  // the top 13 bits
    while (stamp_[i] == generation_) {
      if (key_[i] == key) return code_[i];
      i = (i + 1) & (kSlots - 1);
    }
    slot = i;
    return -1;
  }
  void add(unsigned slot, uint32_t key, unsigned code) {
    stamp_[slot] = generation_;
    key_[slot] = key;
    code_[slot] = uint16_t(code);
  }
  void clear() {
    if (++generation_ == 0) {  // the stamps wrapped: forget them for real
      std::memset(stamp_, 0, sizeof stamp_);
      generation_ = 1;
    }
  }

 private:
  uint32_t generation_ = 1;
  uint32_t stamp_[kSlots] = {};
  uint32_t key_[kSlots] = {};
  uint16_t code_[kSlots] = {};
};

// Codes packed least significant bit first into sub-blocks of 255 bytes.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  void put(unsigned code, int bits) {
    buffer_ |= uint64_t(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      block_[length_++] = uint8_t(buffer_);
      buffer_ >>= 8;
      filled_ -= 8;
      if (length_ == 255) flushBlock();
    }
  }
  // Writes the last partial byte and block, and the empty block after them.
  void finish() {
    if (filled_ > 0) {
      block_[length_++] = uint8_t(buffer_);
      buffer_ = 0;
      filled_ = 0;
    }
    if (length_ > 0) flushBlock();
    out_.push_back(0);
  }

 private:
  void flushBlock() {
    out_.push_back(uint8_t(length_));
    out_.insert(out_.end(), block_, block_ + length_);
    length_ = 0;
  }
  Bytes& out_;
  uint64_t buffer_ = 0;
  int filled_ = 0;
  uint8_t block_[255];
  unsigned length_ = 0;
};

void put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

}  // namespace

void writeLzw(const uint8_t* codes, size_t count, int minCodeSize, Bytes& out) {
  out.push_back(uint8_t(minCodeSize));
  BitWriter bits(out);
  const unsigned clearCode = 1u << minCodeSize, endCode = clearCode + 1;
  auto dictionary = std::make_unique<Dictionary>();
  int width = minCodeSize + 1;
  unsigned next = clearCode + 2;
  bits.put(clearCode, width);
  if (count > 0) {
    unsigned prefix = codes[0];
    for (size_t n = 1; n < count; ++n) {
      const uint8_t c = codes[n];
      const uint32_t key = prefix << 8 | c;
      unsigned slot = 0;
      if (const int code = dictionary->find(key, slot); code >= 0) {
        prefix = unsigned(code);
        continue;
      }
      bits.put(prefix, width);
      prefix = c;
      if (next < kMaxCodes) {
        // The decoder learns each code one step later, so it widens its
        // codes when the code just added needs the next bit.
        dictionary->add(slot, key, next);
        if (next == (1u << width) && width < kMaxCodeBits) ++width;
        ++next;
      } else {
        // A full table starts again, rather than go on with stale codes.
        bits.put(clearCode, width);
        dictionary->clear();
        width = minCodeSize + 1;
        next = clearCode + 2;
      }
    }
    bits.put(prefix, width);
  }
  bits.put(endCode, width);
  bits.finish();
}

void writeGif(const IndexedFrame& frame, Bytes& out) {
  int bits = 1;
  while ((1u << bits) < frame.colours)
    ++bits;
  static constexpr char kSignature[] = "GIF89a";
  out.insert(out.end(), kSignature, kSignature + 6);
  // The logical screen: a global table of 2^bits entries, as many bits of
  // colour resolution, no background, square pixels.
  put16(out, frame.width);
  put16(out, frame.height);
  out.push_back(uint8_t(0x80 | (bits - 1) << 4 | (bits - 1)));
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), frame.rgb, frame.rgb + size_t(frame.colours) * 3);
  out.insert(out.end(), size_t((1u << bits) - frame.colours) * 3, uint8_t(0));
  if (frame.transparent >= 0) {
    // Graphic control: no disposal, no delay, a transparent index.
    const uint8_t control[] = {0x21, 0xF9, 4, 0x01, 0, 0, uint8_t(frame.transparent), 0};
    out.insert(out.end(), control, control + sizeof control);
  }
  out.push_back(0x2C);  // the image: the whole screen, not interlaced, no local table
  put16(out, 0);
  put16(out, 0);
  put16(out, frame.width);
  put16(out, frame.height);
  out.push_back(0);
  writeLzw(frame.indices, size_t(frame.width) * frame.height, bits < 2 ? 2 : bits, out);
  out.push_back(0x3B);
}

}  // namespace codecs::gif_pvt
