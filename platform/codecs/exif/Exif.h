// EXIF blocks read into a neutral tree with the dictionary names Cocoa uses
// ("ExposureTime", "FNumber", "ISOSpeedRatings", ...), on libexif.
#pragma once

#include "codecs/Bitmap.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace codecs {

// Rationals become reals, counts of one become scalars; a few tags are
// always vectors, as Cocoa gives them ("ISOSpeedRatings", "ExifVersion").
using ExifValue = std::variant<int64_t, double, std::string, std::vector<int64_t>, std::vector<double>>;
using ExifDictionary = std::map<std::string, ExifValue>;

struct ExifTree {
  ExifDictionary exif;  // the EXIF directory
  ExifDictionary tiff;  // the main image's directory: "Make", "Model", "DateTime", ...
  ExifDictionary gps;   // "Latitude" and "Longitude" in decimal degrees, with their "...Ref"
  uint8_t orientation = 1;
};

// `block` is an EXIF block from its TIFF header on, or with the "Exif\0\0"
// prefix of a JPEG APP1 segment. corrupt when libexif finds no directory in
// it; tags that Cocoa's dictionaries do not name are left out.
Result parseExif(ByteView block, ExifTree& out);

// The tree written back as an EXIF block (from its TIFF header on, little
// endian), for an encoder's EXIF option: names it does not know are left
// out; texts become ASCII, integers SHORT or LONG, reals RATIONAL (signed
// where the standard says), GPS degrees degrees-minutes-seconds. The
// orientation is written when `tiff` does not hold one.
Result serializeExif(const ExifTree& tree, Bytes& out);

// The orientation (1 to 8) an EXIF block gives; 1 when it gives none.
uint8_t exifOrientation(ByteView block);

// The APP1 prefix that marks an EXIF segment in a JPEG file.
inline constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace codecs
