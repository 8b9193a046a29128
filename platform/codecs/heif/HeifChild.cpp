/*
 * Runs one HEIF decode inside the helper process and carries the job to it as eight text
 * arguments. The parent turns a ChildJob into strings, the helper parses them back in the same
 * order, and decodeInChild then reopens the file, picks the frame or its thumbnail, decodes it to
 * interleaved RGB or RGBA and copies the rows out. The report is settled in one of two ways: a
 * libheif error goes into code and subcode, anything else into result.
 */
#include "codecs/heif/HeifChild.h"

#include <cstring>

#include "codecs/ChildProcess.h"

namespace codecs::heif_pvt {

namespace {

// Samples of `bits` bits (9 to 16) to the full 16-bit range.
std::vector<uint16_t> widening(int bits) {
  const uint32_t max = (1u << bits) - 1;
  std::vector<uint16_t> table(size_t(max) + 1);
  // Adding max / 2 rounds to nearest: at 10 bits, 512 becomes (512 * 65535 + 511) / 1023 = 32800.
  // At 16 bits the largest sum, 65535 * 65535 + 32767, still fits in 32 bits.
  for (uint32_t v = 0; v <= max; ++v)
    table[v] = uint16_t((v * 65535u + max / 2) / max);
  return table;
}

// The decoded image's rows into `to`, laid out as the job says.
Result copyPixels(const heif_image* image, const ChildJob& job, uint8_t* to) {
  int stride = 0;
  const uint8_t* plane = libheif()->heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (!plane || stride <= 0) return Result::corrupt;
  const size_t samples = size_t(job.width) * (job.alpha ? 4 : 3);
  if (!job.deep) {
    // Copied row by row because libheif's stride and the job's bytesPerRow may differ.
    for (uint32_t y = 0; y < job.height; ++y)
      std::memcpy(to + size_t(y) * job.bytesPerRow, plane + size_t(y) * size_t(stride), samples);
    return Result::ok;
  }
  const int bits = libheif()->heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
  if (bits < 9 || bits > 16) return Result::unsupported;
  const std::vector<uint16_t> table = widening(bits);
  // The table has 2^bits entries, so size - 1 masks off stray high bits and no sample can index
  // past its end.
  const uint16_t mask = uint16_t(table.size() - 1);
  for (uint32_t y = 0; y < job.height; ++y) {
    const uint8_t* from = plane + size_t(y) * size_t(stride);
    auto* row = reinterpret_cast<uint16_t*>(to + size_t(y) * job.bytesPerRow);
    for (size_t i = 0; i < samples; ++i)
      row[i] = table[(from[2 * i] | from[2 * i + 1] << 8) & mask];  // little endian
  }
  return Result::ok;
}

}  // namespace

// 256 MiB plus eight times the output: rows of 12000 bytes by 3000 give 268435456 + 288000000
// bytes.
uint64_t childBudget(const ChildJob& job) {
  return (uint64_t(256) << 20) + 8 * uint64_t(job.bytesPerRow) * job.height;
}

// The order here must match the indices parseChildArguments reads; the flags travel as 0 or 1.
std::vector<std::string> childArguments(const ChildJob& job) {
  return {programArgument(job.frame),       programArgument(job.thumbnail), programArgument(int(job.alpha)),
          programArgument(int(job.deep)),   programArgument(job.width),     programArgument(job.height),
          programArgument(job.bytesPerRow), programArgument(job.maxPixels)};
}

bool parseChildArguments(std::span<char* const> args, ChildJob& job) {
  int alpha = 0, deep = 0;
  if (args.size() != 8 || !readProgramArgument(args[0], job.frame) ||
      !readProgramArgument(args[1], job.thumbnail) || !readProgramArgument(args[2], alpha) ||
      !readProgramArgument(args[3], deep) || !readProgramArgument(args[4], job.width) ||
      !readProgramArgument(args[5], job.height) || !readProgramArgument(args[6], job.bytesPerRow) ||
      !readProgramArgument(args[7], job.maxPixels))
    return false;
  job.alpha = alpha != 0;
  job.deep = deep != 0;
  const size_t pixelBytes = size_t(job.alpha ? 4 : 3) * (job.deep ? 2 : 1);
  // Dividing avoids the overflow that width * pixelBytes could have: with 8 bytes a pixel, a row
  // of 800 bytes admits a width of up to 100.
  return job.width > 0 && job.height > 0 && job.bytesPerRow / pixelBytes >= job.width;
}

// Expects a freshly constructed report, whose result is corrupt, so a bare return means corrupt.
void decodeInChild(ByteView data, const ChildJob& job, ChildReport& report, uint8_t* pixels) {
  auto failed = [&](const heif_error& e) {
    report.code = e.code;
    report.subcode = e.subcode;
  };
  if (!libheif()) return failed({heif_error_Unsupported_feature, heif_suberror_Unspecified, ""});
  heif_error e{};
  const Context context = readContext(data, job.maxPixels, e);
  if (!context) return failed(e);
  // The same ordering as in decodeHeif, primary image first, so job.frame picks the same image on
  // both sides.
  const std::vector<heif_item_id> ids = frames(context.get());
  if (job.frame >= ids.size()) return;  // corrupt: not the file the caller read
  heif_image_handle* raw = nullptr;
  if (e = libheif()->heif_context_get_image_handle(context.get(), ids[job.frame], &raw);
      e.code != heif_error_Ok)
    return failed(e);
  Handle handle = Handle::adopt(raw);
  if (job.thumbnail) {
    heif_image_handle* thumb = nullptr;
    if (e = libheif()->heif_image_handle_get_thumbnail(handle.get(), job.thumbnail, &thumb);
        e.code != heif_error_Ok)
      return failed(e);
    handle = Handle::adopt(thumb);
  }
  const DecodingOptions options = DecodingOptions::adopt(libheif()->heif_decoding_options_alloc());
  if (!options) return failed({heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""});
  options->convert_hdr_to_8bit = 0;
  const heif_chroma chroma =
      job.deep ? (job.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
               : (job.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* decoded = nullptr;
  if (e = libheif()->heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
      e.code != heif_error_Ok)
    return failed(e);
  const Image image = Image::adopt(decoded);
  // copyPixels takes its row count and length from the job, so a smaller image would be read past
  // its planes.
  if (libheif()->heif_image_get_width(decoded, heif_channel_interleaved) != int(job.width) ||
      libheif()->heif_image_get_height(decoded, heif_channel_interleaved) != int(job.height))
    return;  // corrupt: not the size the file declares
  report.result = copyPixels(decoded, job, pixels);
  report.premultiplied = job.alpha && libheif()->heif_image_is_premultiplied_alpha(decoded);
}

}  // namespace codecs::heif_pvt
