// EXIF through libexif. libexif wants the block with its "Exif\0\0" prefix,
// so blocks without one are given it on the way in.
#include "codecs/exif/Exif.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <support/Ref.h>

namespace codecs {

namespace {

// Maps the reference counting of support::Ref onto libexif's own counter. exif_data_new returns an
// object that already has one reference, which is why new objects are wrapped with adopt.
struct ExifDataTraits {
  static void retain(ExifData* d) { exif_data_ref(d); }
  static void release(ExifData* d) { exif_data_unref(d); }
};
using ExifDataRef = support::Ref<ExifData, ExifDataTraits>;

enum class Kind : uint8_t {
  value,      // by its format and count
  vector,     // always a vector, even of one
  version,    // four ASCII digits "0221" -> (2, 2, 1)
  bytes,      // UNDEFINED bytes as integers (ComponentsConfiguration)
  firstByte,  // UNDEFINED one-byte codes (FileSource, SceneType)
  comment,    // UserComment: 8-byte character code, then text
  degrees,    // GPS degrees, minutes, seconds -> decimal degrees
  time,       // GPS hours, minutes, seconds -> "hh:mm:ss"
};

// One row serves both directions: reading finds it by tag and stores the value under name, writing
// finds it by name and emits tag. The kind picks the conversion in valueOf and its inverse in
// writeValue, so a new kind needs a case in both unless the default handling suits it.
struct TagName {
  unsigned tag;
  const char* name;
  Kind kind;
};

// Rows for the EXIF directory. The names are the keys of the resulting dictionary, so changing a
// spelling such as "FocalLenIn35mmFilm" changes what callers see on reading and what is recognised
// on writing. A tag without a row is skipped.
constexpr TagName kExifTags[] = {
    {EXIF_TAG_EXPOSURE_TIME, "ExposureTime", Kind::value},
    {EXIF_TAG_FNUMBER, "FNumber", Kind::value},
    {EXIF_TAG_EXPOSURE_PROGRAM, "ExposureProgram", Kind::value},
    {EXIF_TAG_SPECTRAL_SENSITIVITY, "SpectralSensitivity", Kind::value},
    {EXIF_TAG_ISO_SPEED_RATINGS, "ISOSpeedRatings", Kind::vector},
    {EXIF_TAG_SENSITIVITY_TYPE, "SensitivityType", Kind::value},
    {EXIF_TAG_STANDARD_OUTPUT_SENSITIVITY, "StandardOutputSensitivity", Kind::value},
    {EXIF_TAG_RECOMMENDED_EXPOSURE_INDEX, "RecommendedExposureIndex", Kind::value},
    {EXIF_TAG_ISO_SPEED, "ISOSpeed", Kind::value},
    {EXIF_TAG_ISO_SPEEDLatitudeYYY, "ISOSpeedLatitudeyyy", Kind::value},
    {EXIF_TAG_ISO_SPEEDLatitudeZZZ, "ISOSpeedLatitudezzz", Kind::value},
    {EXIF_TAG_EXIF_VERSION, "ExifVersion", Kind::version},
    {EXIF_TAG_DATE_TIME_ORIGINAL, "DateTimeOriginal", Kind::value},
    {EXIF_TAG_DATE_TIME_DIGITIZED, "DateTimeDigitized", Kind::value},
    {EXIF_TAG_OFFSET_TIME, "OffsetTime", Kind::value},
    {EXIF_TAG_OFFSET_TIME_ORIGINAL, "OffsetTimeOriginal", Kind::value},
    {EXIF_TAG_OFFSET_TIME_DIGITIZED, "OffsetTimeDigitized", Kind::value},
    {EXIF_TAG_COMPONENTS_CONFIGURATION, "ComponentsConfiguration", Kind::bytes},
    {EXIF_TAG_COMPRESSED_BITS_PER_PIXEL, "CompressedBitsPerPixel", Kind::value},
    {EXIF_TAG_SHUTTER_SPEED_VALUE, "ShutterSpeedValue", Kind::value},
    {EXIF_TAG_APERTURE_VALUE, "ApertureValue", Kind::value},
    {EXIF_TAG_BRIGHTNESS_VALUE, "BrightnessValue", Kind::value},
    {EXIF_TAG_EXPOSURE_BIAS_VALUE, "ExposureBiasValue", Kind::value},
    {EXIF_TAG_MAX_APERTURE_VALUE, "MaxApertureValue", Kind::value},
    {EXIF_TAG_SUBJECT_DISTANCE, "SubjectDistance", Kind::value},
    {EXIF_TAG_METERING_MODE, "MeteringMode", Kind::value},
    {EXIF_TAG_LIGHT_SOURCE, "LightSource", Kind::value},
    {EXIF_TAG_FLASH, "Flash", Kind::value},
    {EXIF_TAG_FOCAL_LENGTH, "FocalLength", Kind::value},
    {EXIF_TAG_SUBJECT_AREA, "SubjectArea", Kind::vector},
    {EXIF_TAG_USER_COMMENT, "UserComment", Kind::comment},
    {EXIF_TAG_SUB_SEC_TIME, "SubsecTime", Kind::value},
    {EXIF_TAG_SUB_SEC_TIME_ORIGINAL, "SubsecTimeOriginal", Kind::value},
    {EXIF_TAG_SUB_SEC_TIME_DIGITIZED, "SubsecTimeDigitized", Kind::value},
    {EXIF_TAG_FLASH_PIX_VERSION, "FlashPixVersion", Kind::version},
    {EXIF_TAG_COLOR_SPACE, "ColorSpace", Kind::value},
    {EXIF_TAG_PIXEL_X_DIMENSION, "PixelXDimension", Kind::value},
    {EXIF_TAG_PIXEL_Y_DIMENSION, "PixelYDimension", Kind::value},
    {EXIF_TAG_RELATED_SOUND_FILE, "RelatedSoundFile", Kind::value},
    {EXIF_TAG_FLASH_ENERGY, "FlashEnergy", Kind::value},
    {EXIF_TAG_FOCAL_PLANE_X_RESOLUTION, "FocalPlaneXResolution", Kind::value},
    {EXIF_TAG_FOCAL_PLANE_Y_RESOLUTION, "FocalPlaneYResolution", Kind::value},
    {EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT, "FocalPlaneResolutionUnit", Kind::value},
    {EXIF_TAG_SUBJECT_LOCATION, "SubjectLocation", Kind::vector},
    {EXIF_TAG_EXPOSURE_INDEX, "ExposureIndex", Kind::value},
    {EXIF_TAG_SENSING_METHOD, "SensingMethod", Kind::value},
    {EXIF_TAG_FILE_SOURCE, "FileSource", Kind::firstByte},
    {EXIF_TAG_SCENE_TYPE, "SceneType", Kind::firstByte},
    {EXIF_TAG_CUSTOM_RENDERED, "CustomRendered", Kind::value},
    {EXIF_TAG_EXPOSURE_MODE, "ExposureMode", Kind::value},
    {EXIF_TAG_WHITE_BALANCE, "WhiteBalance", Kind::value},
    {EXIF_TAG_DIGITAL_ZOOM_RATIO, "DigitalZoomRatio", Kind::value},
    {EXIF_TAG_FOCAL_LENGTH_IN_35MM_FILM, "FocalLenIn35mmFilm", Kind::value},
    {EXIF_TAG_SCENE_CAPTURE_TYPE, "SceneCaptureType", Kind::value},
    {EXIF_TAG_GAIN_CONTROL, "GainControl", Kind::value},
    {EXIF_TAG_CONTRAST, "Contrast", Kind::value},
    {EXIF_TAG_SATURATION, "Saturation", Kind::value},
    {EXIF_TAG_SHARPNESS, "Sharpness", Kind::value},
    {EXIF_TAG_SUBJECT_DISTANCE_RANGE, "SubjectDistRange", Kind::value},
    {EXIF_TAG_IMAGE_UNIQUE_ID, "ImageUniqueID", Kind::value},
    {EXIF_TAG_CAMERA_OWNER_NAME, "CameraOwnerName", Kind::value},
    {EXIF_TAG_BODY_SERIAL_NUMBER, "BodySerialNumber", Kind::value},
    {EXIF_TAG_LENS_SPECIFICATION, "LensSpecification", Kind::vector},
    {EXIF_TAG_LENS_MAKE, "LensMake", Kind::value},
    {EXIF_TAG_LENS_MODEL, "LensModel", Kind::value},
    {EXIF_TAG_LENS_SERIAL_NUMBER, "LensSerialNumber", Kind::value},
    {EXIF_TAG_GAMMA, "Gamma", Kind::value},
};

// Rows for the main image directory, IFD 0. Orientation is listed here as well as being held in
// the tree's own orientation field, and serializeExif has to keep the two from both being written.
constexpr TagName kTiffTags[] = {
    {EXIF_TAG_IMAGE_DESCRIPTION, "ImageDescription", Kind::value},
    {EXIF_TAG_MAKE, "Make", Kind::value},
    {EXIF_TAG_MODEL, "Model", Kind::value},
    {EXIF_TAG_ORIENTATION, "Orientation", Kind::value},
    {EXIF_TAG_X_RESOLUTION, "XResolution", Kind::value},
    {EXIF_TAG_Y_RESOLUTION, "YResolution", Kind::value},
    {EXIF_TAG_RESOLUTION_UNIT, "ResolutionUnit", Kind::value},
    {EXIF_TAG_TRANSFER_FUNCTION, "TransferFunction", Kind::vector},
    {EXIF_TAG_SOFTWARE, "Software", Kind::value},
    {EXIF_TAG_DATE_TIME, "DateTime", Kind::value},
    {EXIF_TAG_ARTIST, "Artist", Kind::value},
    {EXIF_TAG_WHITE_POINT, "WhitePoint", Kind::vector},
    {EXIF_TAG_PRIMARY_CHROMATICITIES, "PrimaryChromaticities", Kind::vector},
    {EXIF_TAG_COPYRIGHT, "Copyright", Kind::value},
};

// GPS has its own table because its tag numbers are small and have their meaning only inside the
// GPS directory. Latitudes and longitudes are paired with a Ref tag that tells the hemisphere, so
// the degrees themselves are unsigned.
constexpr TagName kGpsTags[] = {
    {EXIF_TAG_GPS_VERSION_ID, "GPSVersion", Kind::vector},
    {EXIF_TAG_GPS_LATITUDE_REF, "LatitudeRef", Kind::value},
    {EXIF_TAG_GPS_LATITUDE, "Latitude", Kind::degrees},
    {EXIF_TAG_GPS_LONGITUDE_REF, "LongitudeRef", Kind::value},
    {EXIF_TAG_GPS_LONGITUDE, "Longitude", Kind::degrees},
    {EXIF_TAG_GPS_ALTITUDE_REF, "AltitudeRef", Kind::value},
    {EXIF_TAG_GPS_ALTITUDE, "Altitude", Kind::value},
    {EXIF_TAG_GPS_TIME_STAMP, "TimeStamp", Kind::time},
    {EXIF_TAG_GPS_SATELLITES, "Satellites", Kind::value},
    {EXIF_TAG_GPS_STATUS, "Status", Kind::value},
    {EXIF_TAG_GPS_MEASURE_MODE, "MeasureMode", Kind::value},
    {EXIF_TAG_GPS_DOP, "DOP", Kind::value},
    {EXIF_TAG_GPS_SPEED_REF, "SpeedRef", Kind::value},
    {EXIF_TAG_GPS_SPEED, "Speed", Kind::value},
    {EXIF_TAG_GPS_TRACK_REF, "TrackRef", Kind::value},
    {EXIF_TAG_GPS_TRACK, "Track", Kind::value},
    {EXIF_TAG_GPS_IMG_DIRECTION_REF, "ImgDirectionRef", Kind::value},
    {EXIF_TAG_GPS_IMG_DIRECTION, "ImgDirection", Kind::value},
    {EXIF_TAG_GPS_MAP_DATUM, "MapDatum", Kind::value},
    {EXIF_TAG_GPS_DEST_LATITUDE_REF, "DestLatitudeRef", Kind::value},
    {EXIF_TAG_GPS_DEST_LATITUDE, "DestLatitude", Kind::degrees},
    {EXIF_TAG_GPS_DEST_LONGITUDE_REF, "DestLongitudeRef", Kind::value},
    {EXIF_TAG_GPS_DEST_LONGITUDE, "DestLongitude", Kind::degrees},
    {EXIF_TAG_GPS_DEST_BEARING_REF, "DestBearingRef", Kind::value},
    {EXIF_TAG_GPS_DEST_BEARING, "DestBearing", Kind::value},
    {EXIF_TAG_GPS_DEST_DISTANCE_REF, "DestDistanceRef", Kind::value},
    {EXIF_TAG_GPS_DEST_DISTANCE, "DestDistance", Kind::value},
    {EXIF_TAG_GPS_DATE_STAMP, "DateStamp", Kind::value},
    {EXIF_TAG_GPS_DIFFERENTIAL, "Differential", Kind::value},
    {EXIF_TAG_GPS_H_POSITIONING_ERROR, "HPositioningError", Kind::value},
};

// The block as libexif wants it, loaded; null when libexif finds nothing.
ExifDataRef load(ByteView block) {
  // Declared outside the branch because data may point into it until libexif has parsed the block.
  std::vector<uint8_t> prefixed;
  const uint8_t* data = block.data();
  size_t size = block.size();
  // The length test comes first so that memcmp never reads past a block shorter than the prefix.
  // An empty block also gets the prefix, and then yields no entries.
  if (size < sizeof kExifPrefix || std::memcmp(data, kExifPrefix, sizeof kExifPrefix) != 0) {
    prefixed.reserve(size + sizeof kExifPrefix);
    prefixed.assign(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
    prefixed.insert(prefixed.end(), block.begin(), block.end());
    data = prefixed.data();
    size = prefixed.size();
  }
  // libexif takes the length as unsigned, so a larger size would be cut by the cast below.
  if (size > UINT32_MAX) return nullptr;
  ExifDataRef d = ExifDataRef::adopt(exif_data_new());
  if (!d) return nullptr;
  // Keep what the file holds: no made-up mandatory tags, no reordering.
  exif_data_unset_option(d.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(d.get(), data, unsigned(size));
  // exif_data_load_data returns no status, so the result is judged by its content: one entry in
  // any directory is enough, and none at all counts as a failed load.
  bool any = false;
  for (int i = 0; i < EXIF_IFD_COUNT; ++i)
    any = any || (d->ifd[i] && d->ifd[i]->count > 0);
  return any ? d : nullptr;
}

// Gives 0 for a format libexif does not know, which numberAt relies on to refuse the entry.
size_t componentSize(ExifFormat f) {
  return exif_format_get_size(f);
}

// One number of an entry as a double, or as an integer when it is one.
bool numberAt(const ExifEntry* e, ExifByteOrder order, unsigned i, double& real, int64_t& integer,
              bool& isReal) {
  size_t width = componentSize(e->format);
  // Value i must lie wholly inside the entry's data: the third SHORT (i = 2) needs 6 bytes. The
  // component count stored in the file is not relied on here, and the arithmetic is done in size_t
  // so that a large i does not wrap in unsigned.
  if (!width || !e->data || (size_t(i) + 1) * width > e->size) return false;
  const unsigned char* p = e->data + size_t(i) * width;
  // Just one of the two outputs is set: integer while isReal stays false, real when a case below
  // turns it on. The caller must look at isReal before using either.
  isReal = false;
  switch (e->format) {
    case EXIF_FORMAT_BYTE:
      integer = p[0];
      break;
    case EXIF_FORMAT_SBYTE:
      // Through int8_t so that the byte 0xFF reads as -1 and not 255.
      integer = int8_t(p[0]);
      break;
    case EXIF_FORMAT_SHORT:
      integer = exif_get_short(p, order);
      break;
    case EXIF_FORMAT_SSHORT:
      integer = exif_get_sshort(p, order);
      break;
    case EXIF_FORMAT_LONG:
      integer = exif_get_long(p, order);
      break;
    case EXIF_FORMAT_SLONG:
      integer = exif_get_slong(p, order);
      break;
    case EXIF_FORMAT_RATIONAL: {
      ExifRational r = exif_get_rational(p, order);
      isReal = true;
      // A zero denominator, as in 0/0, reads as 0.0, so no infinity or NaN comes from a rational.
      real = r.denominator ? double(r.numerator) / r.denominator : 0.0;
      break;
    }
    case EXIF_FORMAT_SRATIONAL: {
      ExifSRational r = exif_get_srational(p, order);
      isReal = true;
      real = r.denominator ? double(r.numerator) / r.denominator : 0.0;
      break;
    }
    case EXIF_FORMAT_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      isReal = true;
      real = f;
      break;
    }
    case EXIF_FORMAT_DOUBLE: {
      double d;
      std::memcpy(&d, p, 8);
      isReal = true;
      real = d;
      break;
    }
    // Text and UNDEFINED entries hold no numbers.
    default:
      return false;
  }
  return true;
}

// Trailing NULs and blanks go first, then the text is cut at the first NUL still inside it:
// "AB\0CD\0" loses its last NUL and then becomes "AB". Text made up of padding alone comes out
// empty.
std::string textOf(const unsigned char* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && (s.back() == '\0' || s.back() == ' '))
    s.pop_back();
  if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
  return s;
}

// The entry's value by its kind; false when it has none worth keeping.
bool valueOf(const ExifEntry* e, ExifByteOrder order, Kind kind, ExifValue& out) {
  // Past this point there is at least one byte, which the firstByte case depends on when it reads
  // data[0].
  if (!e->data || e->size == 0) return false;
  // The kinds handled in this switch work on raw bytes and must come before the general path,
  // which refuses the UNDEFINED format these tags normally have.
  switch (kind) {
    case Kind::version: {
      std::vector<int64_t> digits;
      for (size_t i = 0; i < e->size && i < 4; ++i)
        if (e->data[i] >= '0' && e->data[i] <= '9') digits.push_back(e->data[i] - '0');
      // "0221" is version 2.2.1: the leading zero is padding.
      if (!digits.empty() && digits[0] == 0) digits.erase(digits.begin());
      // One leading zero at most is removed, so "0100" gives (1, 0, 0). Bytes that are not digits
      // were skipped, and nothing is kept when no digit is left.
      if (digits.empty()) return false;
      out = digits;
      return true;
    }
    case Kind::bytes: {
      out = std::vector<int64_t>(e->data, e->data + e->size);
      return true;
    }
    case Kind::firstByte:
      out = int64_t(e->data[0]);
      return true;
    case Kind::comment: {
      // Eight bytes or fewer hold the character code alone, with no text after it.
      if (e->size <= 8) return false;
      // Only ASCII and undefined codes are text we can read as bytes.
      if (std::memcmp(e->data, "UNICODE\0", 8) == 0) return false;
      std::string s = textOf(e->data + 8, e->size - 8);
      if (s.empty()) return false;
      out = s;
      return true;
    }
    default:
      break;
  }
  // Chosen by format and not by kind, so an ASCII entry becomes a string whatever its row says.
  // Unlike a comment, an empty text is kept as an empty string.
  if (e->format == EXIF_FORMAT_ASCII) {
    out = textOf(e->data, e->size);
    return true;
  }
  if (e->format == EXIF_FORMAT_UNDEFINED) return false;
  std::vector<double> reals;
  // Both lists grow together, one element per component. The integers are read only when no real
  // was met, so the zeros pushed for reals are never used.
  std::vector<int64_t> integers;
  bool anyReal = false;
  for (unsigned i = 0; i < e->components; ++i) {
    double r = 0;
    int64_t n = 0;
    bool isReal = false;
    // Stops at the first value that does not fit in the data. An entry claiming 1000 SHORTs with 6
    // bytes of data gives three numbers, and the claimed count cannot make the lists grow beyond
    // the data.
    if (!numberAt(e, order, i, r, n, isReal)) break;
    anyReal = anyReal || isReal;
    reals.push_back(isReal ? r : double(n));
    integers.push_back(n);
  }
  if (reals.empty()) return false;
  if (kind == Kind::degrees || kind == Kind::time) {
    // Both forms need all three parts; an entry with fewer is dropped.
    if (reals.size() < 3) return false;
    if (kind == Kind::degrees) {
      // 12 degrees, 30 minutes, 45 seconds give 12 + 0.5 + 0.0125 = 12.5125. The result carries no
      // sign for south or west; that stays in the Ref tag.
      out = reals[0] + reals[1] / 60.0 + reals[2] / 3600.0;
    } else {
      char buf[32];
      // A file's rationals may hold any value (a GPS hour of 4e9/1):
      // converted to int only once clamped to its range.
      const auto whole = [](double v) {
        return std::isfinite(v) ? int(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)) : 0;
      };
      // The parts 9, 5 and 7.5 give "09:05:07.50", the form writeValue parses back. Oversized
      // parts are cut off at the end of buf by snprintf.
      std::snprintf(buf, sizeof buf, "%02d:%02d:%05.2f", whole(reals[0]), whole(reals[1]),
                    std::isfinite(reals[2]) ? reals[2] : 0.0);
      out = std::string(buf);
    }
    return true;
  }
  // A single number becomes a plain scalar unless the row asks for a vector: one ISO speed of 100
  // is stored as a list holding 100, one Flash value as a bare integer. Several numbers become a
  // list for either kind.
  if (reals.size() == 1 && kind != Kind::vector) {
    if (anyReal)
      out = reals[0];
    else
      out = integers[0];
  } else if (anyReal) {
    out = reals;
  } else {
    out = integers;
  }
  return true;
}

// Walks the entries the file holds and looks each up in the table, whose length N is deduced from
// the array. A tag stored twice ends with the last value that could be read, since the later one
// overwrites the same key.
template <size_t N>
void readDirectory(ExifContent* content, ExifByteOrder order, const TagName (&table)[N],
                   ExifDictionary& out) {
  if (!content) return;
  for (unsigned i = 0; i < content->count; ++i) {
    const ExifEntry* e = content->entries[i];
    if (!e) continue;
    for (const TagName& row : table) {
      if (row.tag != e->tag) continue;
      ExifValue v;
      // An entry without a usable value leaves its key absent; no empty placeholder is stored.
      if (valueOf(e, order, row.kind, v)) out[row.name] = std::move(v);
      break;
    }
  }
}

// The standard says SHORT, but writers also store the orientation as BYTE,
// LONG or a signed integer, and other readers honour those too.
uint8_t orientationOf(ExifData* d) {
  // The answer is 1, the upright orientation, when the tag is absent, unreadable, stored as a real
  // or outside 1 to 8. A signed LONG of 6 gives 6, while 0 or 9 gives 1. The tiff dictionary is
  // filled separately and keeps the number as stored.
  ExifEntry* e = exif_content_get_entry(d->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (!e) return 1;
  double real = 0;
  int64_t v = 0;
  bool isReal = false;
  if (!numberAt(e, exif_data_get_byte_order(d), 0, real, v, isReal) || isReal) return 1;
  return v >= 1 && v <= 8 ? uint8_t(v) : 1;
}

// Writing: each value of the tree becomes an entry of its directory, in the
// format its type asks for (texts ASCII, integers SHORT or LONG, reals
// RATIONAL), except where the standard fixes another.

// Tags whose reals are signed, and tags stored as bytes.
bool signedReal(unsigned tag) {
  // These are logarithmic exposure values that can fall below zero, such as an exposure bias of
  // -0.5. Other reals go through toRational, which turns negatives into 0.
  return tag == EXIF_TAG_SHUTTER_SPEED_VALUE || tag == EXIF_TAG_BRIGHTNESS_VALUE ||
         tag == EXIF_TAG_EXPOSURE_BIAS_VALUE;
}
bool byteInteger(unsigned tag, ExifIfd ifd) {
  // The directory has to match too, because the small GPS tag numbers may mean something else in
  // another directory.
  return ifd == EXIF_IFD_GPS && (tag == EXIF_TAG_GPS_VERSION_ID || tag == EXIF_TAG_GPS_ALTITUDE_REF);
}

// The nearest fraction with a denominator that keeps both parts in range.
ExifRational toRational(double v) {
  // Written as a negated comparison so that NaN takes this exit along with zero and negative
  // values.
  if (!(v > 0)) return {0, 1};
  uint32_t den = 1;
  // The denominator grows tenfold until the scaled value is whole to within 1e-9: 2.8 becomes
  // 28/10. A third never gets there and stops at 333333/1000000. The 4e9 test looks one step
  // ahead, so that growing never pushes the numerator past 32 bits.
  while (den < 1000000 && v * den * 10 < 4e9 && std::fabs(v * den - std::round(v * den)) > 1e-9)
    den *= 10;
  // The clamp covers values that were too large from the start: infinity becomes 4294967295/1.
  return {uint32_t(std::min(std::round(v * den), 4294967295.0)), den};
}
ExifSRational toSRational(double v) {
  // Infinity and NaN both become 0/1 here, whereas toRational clamps positive infinity to its
  // maximum.
  if (!std::isfinite(v)) return {0, 1};
  int32_t den = 1;
  // The same search with tighter limits for a signed 32-bit numerator: -0.5 gives -5/10, and minus
  // a third ends at -33333/100000.
  while (den < 100000 && std::fabs(v * den) * 10 < 2e9 && std::fabs(v * den - std::round(v * den)) > 1e-9)
    den *= 10;
  return {int32_t(std::clamp(std::round(v * den), -2147483648.0, 2147483647.0)), den};
}

// Adds entries to one directory of an ExifData that it does not own and that must outlive it. The
// byte order is copied when the writer is built and used for each number encoded, so it has to be
// set on the ExifData beforehand, as serializeExif does.
class EntryWriter {
 public:
  EntryWriter(ExifData* d, ExifIfd ifd) : d_(d), ifd_(ifd), order_(exif_data_get_byte_order(d)) {}

  // Adds an entry of `components` values of `format`; null when memory fails.
  unsigned char* add(unsigned tag, ExifFormat format, size_t components) {
    size_t size = exif_format_get_size(format) * components;
    // Null also answers an empty value or one above 65535 bytes. The callers treat it as nothing
    // to fill in, so such a value is left out without an error.
    if (!components || size > 65535) return nullptr;
    ExifMem* mem = exif_mem_new_default();
    ExifEntry* e = exif_entry_new_mem(mem);
    unsigned char* data = nullptr;
    if (e) {
      // The data has to come from the same ExifMem as the entry, since the entry frees its data
      // through that allocator when its last reference goes.
      data = static_cast<unsigned char*>(exif_mem_alloc(mem, ExifLong(size)));
      if (data) {
        e->data = data;
        e->size = unsigned(size);
        e->tag = ExifTag(tag);
        e->components = components;
        e->format = format;
        // The directory takes its own reference. The unref calls below drop only the local ones,
        // so the returned pointer stays valid for the caller to fill; if the data could not be
        // allocated, they free the entry.
        exif_content_add_entry(d_->ifd[ifd_], e);
      }
      exif_entry_unref(e);
    }
    exif_mem_unref(mem);
    return data;
  }

  void text(unsigned tag, const std::string& v, ExifFormat format = EXIF_FORMAT_ASCII) {
    // ASCII counts its closing NUL, so "Canon" has 6 components; c_str supplies that byte for the
    // copy. UNDEFINED text such as "0221" is stored with exactly its own 4 bytes.
    if (unsigned char* p = add(tag, format, v.size() + (format == EXIF_FORMAT_ASCII ? 1 : 0)))
      std::memcpy(p, v.c_str(), v.size() + (format == EXIF_FORMAT_ASCII ? 1 : 0));
  }
  void integers(unsigned tag, const std::vector<int64_t>& v) {
    bool bytes = byteInteger(tag, ifd_);
    bool fitsShort = std::all_of(v.begin(), v.end(), [](int64_t n) { return n >= 0 && n <= 65535; });
    bool negative = std::any_of(v.begin(), v.end(), [](int64_t n) { return n < 0; });
    // One format serves the whole list, the first that applies: {6} is SHORT, {100, 70000} is LONG
    // because one value is above 65535, and {-1, 5} is SLONG. Byte tags take precedence whatever
    // the values are.
    ExifFormat f = bytes       ? EXIF_FORMAT_BYTE
                   : fitsShort ? EXIF_FORMAT_SHORT
                   : negative  ? EXIF_FORMAT_SLONG
                               : EXIF_FORMAT_LONG;
    unsigned char* p = add(tag, f, v.size());
    // Testing p in the loop condition makes a refused entry write nothing.
    for (size_t i = 0; p && i < v.size(); ++i) {
      switch (f) {
        case EXIF_FORMAT_BYTE:
          p[i] = uint8_t(v[i]);
          break;
        case EXIF_FORMAT_SHORT:
          exif_set_short(p + 2 * i, order_, ExifShort(v[i]));
          break;
        case EXIF_FORMAT_SLONG:
          exif_set_slong(p + 4 * i, order_, ExifSLong(v[i]));
          break;
        default:
          exif_set_long(p + 4 * i, order_, ExifLong(v[i]));
          break;
      }
    }
  }
  void reals(unsigned tag, const std::vector<double>& v) {
    bool isSigned = signedReal(tag);
    unsigned char* p = add(tag, isSigned ? EXIF_FORMAT_SRATIONAL : EXIF_FORMAT_RATIONAL, v.size());
    for (size_t i = 0; p && i < v.size(); ++i) {
      // Each rational takes 8 bytes, a 32-bit numerator and denominator, hence the stride. The
      // test must agree with the format passed to add above.
      if (isSigned)
        exif_set_srational(p + 8 * i, order_, toSRational(v[i]));
      else
        exif_set_rational(p + 8 * i, order_, toRational(v[i]));
    }
  }
  void undefined(unsigned tag, const std::vector<uint8_t>& v) {
    if (unsigned char* p = add(tag, EXIF_FORMAT_UNDEFINED, v.size())) std::memcpy(p, v.data(), v.size());
  }

 private:
  ExifData* d_;
  ExifIfd ifd_;
  ExifByteOrder order_;
};

// The nearest integer, clamped to the 64-bit range (NaN: 0).
int64_t nearestInteger(double r) {
  // NaN fails both comparisons and so falls through to 0.
  if (!std::isfinite(r)) return r > 0 ? INT64_MAX : r < 0 ? INT64_MIN : 0;
  // The literal is 2^63, one more than INT64_MAX, which a double cannot hold exactly. llround has
  // no defined result from there on, so the limit itself is caught too.
  if (r >= 9.2233720368547748e18) return INT64_MAX;
  if (r <= -9.2233720368547758e18) return INT64_MIN;
  return std::llround(r);
}

// Scalars become a list of one, and reals are rounded. Text has no integer form and gives an empty
// list, which the bytes case of writeValue then leaves out.
std::vector<int64_t> asIntegers(const ExifValue& v) {
  if (auto* n = std::get_if<int64_t>(&v)) return {*n};
  if (auto* r = std::get_if<double>(&v)) return {nearestInteger(*r)};
  if (auto* ns = std::get_if<std::vector<int64_t>>(&v)) return *ns;
  if (auto* rs = std::get_if<std::vector<double>>(&v)) {
    std::vector<int64_t> out;
    for (double r : *rs)
      out.push_back(nearestInteger(r));
    return out;
  }
  return {};
}

// The inverse of valueOf: special kinds rebuild the bytes or parts their tag needs, and the rest
// follow the type held by the value, not the format the file once had.
void writeValue(EntryWriter& w, const TagName& row, const ExifValue& v) {
  switch (row.kind) {
    case Kind::version: {
      std::string digits;
      for (int64_t n : asIntegers(v))
        digits += char('0' + std::clamp<int64_t>(n, 0, 9));
      // Puts back the leading zero that valueOf removed, so (2, 2, 1) becomes "0221" again. More
      // than four digits do not fit the field and are not written.
      while (digits.size() < 4)
        digits.insert(digits.begin(), '0');
      if (digits.size() == 4) w.text(row.tag, digits, EXIF_FORMAT_UNDEFINED);
      return;
    }
    case Kind::bytes:
    case Kind::firstByte: {
      std::vector<uint8_t> bytes;
      for (int64_t n : asIntegers(v))
        bytes.push_back(uint8_t(n));
      if (!bytes.empty()) w.undefined(row.tag, bytes);
      return;
    }
    case Kind::comment:
      // The length of 8 is given explicitly because the NULs in the character code would otherwise
      // end the string after "ASCII".
      if (auto* text = std::get_if<std::string>(&v))
        w.text(row.tag, std::string("ASCII\0\0\0", 8) + *text, EXIF_FORMAT_UNDEFINED);
      return;
    case Kind::degrees:
      if (auto* r = std::get_if<double>(&v)) {
        // 12.5125 splits into 12 degrees, floor(0.5125 * 60) = 30 minutes and (0.5125 - 0.5) *
        // 3600 = 45 seconds. The sign is dropped because the parts are unsigned rationals.
        double a = std::fabs(*r), deg = std::floor(a), min = std::floor((a - deg) * 60);
        w.reals(row.tag, {deg, min, (a - deg - min / 60) * 3600});
      }
      return;
    case Kind::time:
      if (auto* text = std::get_if<std::string>(&v)) {
        int h = 0, m = 0;
        double sec = 0;
        // All three parts must parse, or the tag is left out.
        if (std::sscanf(text->c_str(), "%d:%d:%lf", &h, &m, &sec) == 3)
          w.reals(row.tag, {double(h), double(m), sec});
      }
      return;
    default:
      break;
  }
  if (auto* text = std::get_if<std::string>(&v)) {
    w.text(row.tag, *text);
  } else if (auto* r = std::get_if<double>(&v)) {
    w.reals(row.tag, {*r});
  } else if (auto* rs = std::get_if<std::vector<double>>(&v)) {
    w.reals(row.tag, *rs);
  } else {
    w.integers(row.tag, asIntegers(v));
  }
}

// Goes through the caller's dictionary and finds each row by name; names without a row are
// ignored. Dictionary keys are unique, so a tag is added at most once per call.
template <size_t N>
void writeDirectory(ExifData* d, ExifIfd ifd, const TagName (&table)[N], const ExifDictionary& values) {
  EntryWriter w(d, ifd);
  for (const auto& [name, value] : values)
    for (const TagName& row : table)
      if (name == row.name) {
        writeValue(w, row, value);
        break;
      }
}

}  // namespace

Result parseExif(ByteView block, ExifTree& out) {
  // Cleared before anything can fail, so a corrupt block never leaves values of an earlier call in
  // the tree.
  out = ExifTree();
  ExifDataRef d;
  try {
    d = load(block);
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  // load gives null for a block without entries as well as for one libexif cannot read, and both
  // are reported as corrupt.
  if (!d) return Result::corrupt;
  ExifByteOrder order = exif_data_get_byte_order(d.get());
  readDirectory(d->ifd[EXIF_IFD_EXIF], order, kExifTags, out.exif);
  readDirectory(d->ifd[EXIF_IFD_0], order, kTiffTags, out.tiff);
  readDirectory(d->ifd[EXIF_IFD_GPS], order, kGpsTags, out.gps);
  out.orientation = orientationOf(d.get());
  return Result::ok;
}

// A short way to the orientation that builds no dictionaries. It has no error result: a block that
// cannot be loaded, or a failed allocation, reads as 1.
uint8_t exifOrientation(ByteView block) {
  try {
    ExifDataRef d = load(block);
    return d ? orientationOf(d.get()) : 1;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

}  // namespace codecs

namespace codecs {

Result serializeExif(const ExifTree& tree, Bytes& out) {
  try {
    ExifDataRef d = ExifDataRef::adopt(exif_data_new());
    if (!d) return Result::outOfMemory;
    // Must come before the first EntryWriter, which copies the byte order when it is built. Intel
    // order is little-endian.
    exif_data_set_byte_order(d.get(), EXIF_BYTE_ORDER_INTEL);
    exif_data_unset_option(d.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    writeDirectory(d.get(), EXIF_IFD_0, kTiffTags, tree.tiff);
    // An Orientation in the tiff dictionary wins over the separate field, which keeps the tag to
    // one entry. The default of 1 is left out, since orientationOf returns 1 for an absent tag
    // anyway.
    if (tree.orientation != 1 && !tree.tiff.count("Orientation"))
      EntryWriter(d.get(), EXIF_IFD_0).integers(EXIF_TAG_ORIENTATION, {tree.orientation});
    writeDirectory(d.get(), EXIF_IFD_EXIF, kExifTags, tree.exif);
    writeDirectory(d.get(), EXIF_IFD_GPS, kGpsTags, tree.gps);
    unsigned char* buf = nullptr;
    unsigned len = 0;
    exif_data_save_data(d.get(), &buf, &len);
    // libexif hands over a buffer the caller must free. The guard stands before the check and the
    // copy so that the early return and a bad_alloc from assign release it too.
    support::ScopeExit freeBuffer([&] { std::free(buf); });
    if (!buf || len <= sizeof kExifPrefix) return Result::invalidArgument;
    // The saved data begins with the prefix, which is cut off here; load adds it again when the
    // block is read back.
    out.assign(buf + sizeof kExifPrefix, buf + len);
    return Result::ok;
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
}

}  // namespace codecs
