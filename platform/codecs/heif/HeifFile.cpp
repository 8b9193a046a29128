// Opening a HEIF file with its limits, its images in frame order, and what
// decides the orientation left to apply. libheif reads the boxes; the
// rotation and mirror properties of an item are looked up here because
// libheif applies them without saying whether there were any.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "codecs/ByteOrder.h"
#include "codecs/exif/Exif.h"
#include "codecs/heif/heif_pvt.h"

namespace codecs::heif_pvt {

namespace {

// A box: its type and its payload (after the header) within the data.
struct Box {
  char type[4];
  ByteView payload;
};

// The box at the start of `d`, or false when its header does not fit or
// its size runs past the data.
bool boxAt(ByteView d, Box& box, size_t& size) {
  if (d.size() < 8) return false;
  uint64_t length = be32(d.data());
  size_t header = 8;
  if (length == 1) {
    if (d.size() < 16) return false;
    length = (uint64_t(be32(d.data() + 8)) << 32) | be32(d.data() + 12);
    header = 16;
  } else if (length == 0) {
    length = d.size();
  }
  if (length < header || length > d.size()) return false;
  std::memcpy(box.type, d.data() + 4, 4);
  box.payload = d.subspan(header, size_t(length) - header);
  size = size_t(length);
  return true;
}

// The payload of the first child box of `type` in `d`; empty when none.
ByteView child(ByteView d, const char* type) {
  Box box;
  size_t size = 0;
  while (boxAt(d, box, size)) {
    if (std::memcmp(box.type, type, 4) == 0) return box.payload;
    d = d.subspan(size);
  }
  return {};
}

// The types of the property boxes in 'ipco', in order (1-based indexes in
// 'ipma' count from the first).
std::vector<std::array<char, 4>> propertyTypes(ByteView ipco) {
  std::vector<std::array<char, 4>> types;
  Box box;
  size_t size = 0;
  while (boxAt(ipco, box, size)) {
    types.push_back({box.type[0], box.type[1], box.type[2], box.type[3]});
    ipco = ipco.subspan(size);
  }
  return types;
}

// Whether the top-level boxes run past the end of the data: a file cut
// short, which libheif reports as whatever it could not find.
bool cutShort(ByteView d) {
  while (!d.empty()) {
    if (d.size() < 8) return true;
    const uint64_t length = be32(d.data());
    if (length == 0) return false;  // to the end
    if (length == 1) {
      if (d.size() < 16) return true;
      const uint64_t large = (uint64_t(be32(d.data() + 8)) << 32) | be32(d.data() + 12);
      if (large < 16) return false;  // no box is that short: damaged, not cut
      if (large > d.size()) return true;
      d = d.subspan(size_t(large));
      continue;
    }
    if (length < 8) return false;
    if (length > d.size()) return true;
    d = d.subspan(size_t(length));
  }
  return false;
}

}  // namespace

Result failure(ByteView data, const heif_error& error) {
  // An image sequence kept only as a track (a 'moov' box, no 'meta'): a
  // valid file this libheif does not read.
  if (error.subcode == heif_suberror_No_meta_box && !child(data, "moov").empty()) return Result::unsupported;
  const Result r = resultOf(error);
  return r == Result::corrupt && cutShort(data) ? Result::truncated : r;
}

Context open(ByteView data, uint64_t maxPixels, Result& result) {
  result = Result::ok;
  if (data.size() > size_t(INT_MAX)) {
    result = Result::tooLarge;
    return nullptr;
  }
  if (!libheif()) {
    result = Result::unsupported;
    return nullptr;
  }
  heif_error e{};
  Context context = readContext(data, maxPixels, e);
  if (!context) result = failure(data, e);
  return context;
}

Result resultOf(const heif_error& error) {
  // libheif reports its size limit as an allocation error.
  if (error.subcode == heif_suberror_Security_limit_exceeded) return Result::tooLarge;
  switch (error.code) {
    case heif_error_Ok:
      return Result::ok;
    case heif_error_Memory_allocation_error:
      return Result::outOfMemory;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
      return Result::unsupported;
    default:
      break;
  }
  return error.subcode == heif_suberror_End_of_data ? Result::truncated : Result::corrupt;
}

bool hasTransforms(ByteView data, heif_item_id item) {
  // meta (a full box: 4 bytes of version and flags) > iprp > ipco, ipma.
  ByteView meta = child(data, "meta");
  if (meta.size() < 4) return false;
  const ByteView iprp = child(meta.subspan(4), "iprp");
  const auto types = propertyTypes(child(iprp, "ipco"));
  ByteView ipma = child(iprp, "ipma");
  if (ipma.size() < 8) return false;
  const uint8_t version = ipma[0];
  const bool wideIndex = ipma[3] & 1;
  uint32_t entries = be32(ipma.data() + 4);
  size_t at = 8;
  const size_t idSize = version < 1 ? 2 : 4, indexSize = wideIndex ? 2 : 1;
  while (entries-- > 0 && at + idSize + 1 <= ipma.size()) {
    const uint32_t id = idSize == 2 ? be16(ipma.data() + at) : be32(ipma.data() + at);
    const uint8_t count = ipma[at + idSize];
    at += idSize + 1;
    if (at + size_t(count) * indexSize > ipma.size()) return false;
    for (uint8_t i = 0; i < count; ++i, at += indexSize) {
      if (id != item) continue;
      const uint32_t index = wideIndex ? be16(ipma.data() + at) & 0x7FFF : ipma[at] & 0x7F;
      if (index == 0 || index > types.size()) continue;
      const auto& type = types[index - 1];
      if (std::memcmp(type.data(), "irot", 4) == 0 || std::memcmp(type.data(), "imir", 4) == 0) return true;
    }
  }
  return false;
}

Bytes exifOf(const heif_image_handle* handle) {
  heif_item_id id = 0;
  if (libheif()->heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1) return {};
  const size_t size = libheif()->heif_image_handle_get_metadata_size(handle, id);
  if (size < 4 || size > (64u << 20)) return {};
  Bytes block(size);
  if (libheif()->heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
  // The block opens with the offset of the TIFF header after these 4 bytes
  // (past an "Exif\0\0" prefix, if any).
  size_t start = 4 + size_t(be32(block.data()));
  if (start >= size) return {};
  if (size - start > sizeof kExifPrefix && std::memcmp(&block[start], kExifPrefix, sizeof kExifPrefix) == 0)
    start += sizeof kExifPrefix;
  block.erase(block.begin(), block.begin() + std::ptrdiff_t(start));
  return block;
}

uint8_t orientationToApply(ByteView data, heif_item_id item, ByteView exif) {
  if (exif.empty() || hasTransforms(data, item)) return 1;
  return exifOrientation(exif);
}

}  // namespace codecs::heif_pvt
