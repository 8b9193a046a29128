// How much memory an image may take. One decode (the decoder's buffers and
// every copy made of the image on its way to a bitmap), rendering or
// encoding takes at most the decoded-byte limit; a header is checked
// against it before any pixel buffer exists, and every large buffer is
// counted as it is taken. It sits below every layer that makes whole-image
// buffers: the codecs, Core Graphics (whose drawing copies of an image
// count too) and the document readers.
//
// The limit is process-wide: by default a quarter of physical memory, at
// most 4 GiB. A host application sets another with setDecodedByteLimit; the
// command-line host reads it from QRX_DECODED_BYTE_LIMIT ("512M", "2G",
// or a number of bytes).
#pragma once

#include <cstdint>

namespace support {

// The default: a quarter of physical memory, at most 4 GiB (and at least
// 64 MiB, so that a machine reporting nothing still decodes).
uint64_t defaultDecodedByteLimit();

// The limit in force; safe from any thread.
uint64_t decodedByteLimit();

// Sets the limit; 0 restores the default.
void setDecodedByteLimit(uint64_t bytes);

// Reads "123", "64K", "512M", "2G" (binary multiples); false for anything
// else, zero included.
bool parseByteSize(const char* text, uint64_t& bytes);

// The bytes one decode has taken. While a DecodeScope is open on a thread,
// every allocate() and reserveDecodedBytes() on that thread is counted in
// it; a scope opened inside another shares the outer one's count, so a
// decode that makes further copies (orientation, conversion) is counted
// whole.
//
// The same limit is a process-wide budget: what the decodes in progress on
// all threads hold together. A buffer that would pass it waits until
// others finish (threaded jobs queue instead of all taking memory at
// once), as long as another holder is still running; when all the others
// wait too it goes ahead, so no wait can last for ever. Each job a
// dispatch worker runs is one scope, so a threaded conversion counts as a
// whole.
class DecodeScope {
 public:
  DecodeScope();
  ~DecodeScope();
  DecodeScope(const DecodeScope&) = delete;
  DecodeScope& operator=(const DecodeScope&) = delete;

  uint64_t used() const;

 private:
  bool outermost_;
};

// Counts `bytes` against the decode in progress (or, with no scope open,
// against the limit alone). False, with nothing counted, when they would
// pass the limit: the caller then refuses (a decoder with
// Result::tooLarge) before it allocates.
bool reserveDecodedBytes(uint64_t bytes);

// Whether `bytes` more would still fit the decode in progress, without
// counting them.
bool fitsDecodedBytes(uint64_t bytes);

// Bytes counted for one buffer that may be freed before its decode ends (a
// drawing's working copy, an image's drawing form). They are counted as
// reserveDecodedBytes counts them, and given back when the hold ends while
// the decode that counted them is still open on this thread, so that a job
// of many draws is charged for what it holds at once, not for every draw.
// Bytes whose buffer outlives that decode stay counted in it, as every
// other buffer's do.
class DecodedBytesHold {
 public:
  DecodedBytesHold() = default;
  ~DecodedBytesHold();
  DecodedBytesHold(DecodedBytesHold&& other) noexcept;
  DecodedBytesHold& operator=(DecodedBytesHold&& other) noexcept;

  // Counts `bytes` (ending any earlier hold first); false, holding
  // nothing, when they would pass the limit.
  bool reserve(uint64_t bytes);

 private:
  void end();

  uint64_t bytes_ = 0;
  uint64_t decode_ = 0;  // the decode they were counted in; 0: none
};

}  // namespace support
