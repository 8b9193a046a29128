// A HEIF decode as the decoding helper program runs it: libheif and its
// decoders can take gigabytes and many seconds on a file of a few hundred
// bytes, and have neither a memory limit nor a way to stop, so the decoder
// hands the pixels' part to a program of its own, held to a data budget and
// a deadline. The job travels as the program's arguments, the report and
// the pixels come back in memory shared with it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "codecs/heif/heif_pvt.h"

namespace codecs::heif_pvt {

struct ChildJob {
  uint32_t frame = 0;              // among frames()
  heif_item_id thumbnail = 0;      // this thumbnail of the frame instead; 0: the frame itself
  bool alpha = false;              // RGBA rather than RGB
  bool deep = false;               // 16 bits a sample rather than 8
  uint32_t width = 0, height = 0;  // what the image must decode to
  size_t bytesPerRow = 0;
  uint64_t maxPixels = kAnyPixelCount;
};

// What the helper leaves at the start of the shared memory. `code` and
// `subcode` are libheif's error when the decode itself failed; otherwise
// `result` says whether the pixels that follow are good.
struct ChildReport {
  int code = heif_error_Ok;
  int subcode = heif_suberror_Unspecified;
  Result result = Result::corrupt;
  bool premultiplied = false;
};

// Where the pixels start in the shared memory.
inline constexpr size_t kChildPixelsOffset = 64;
static_assert(sizeof(ChildReport) <= kChildPixelsOffset);

// What the helper may take of data segment beyond what it has at its
// start: the decoders' own planes and pictures a few times over, and room
// for a small image's fixed costs.
uint64_t childBudget(const ChildJob& job);

// The job as arguments of the helper, and back; false for arguments that
// are not a job.
std::vector<std::string> childArguments(const ChildJob& job);
bool parseChildArguments(std::span<char* const> args, ChildJob& job);

// In the helper: decodes the job's image of `data` into `pixels` (rows of
// the job's layout) and says how it went in `report`.
void decodeInChild(ByteView data, const ChildJob& job, ChildReport& report, uint8_t* pixels);

}  // namespace codecs::heif_pvt
