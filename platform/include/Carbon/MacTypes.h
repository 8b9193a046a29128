// The basic Carbon types and result codes. Fixed-size integers keep their
// original widths; Boolean and UniChar are the same types Core Foundation and
// Foundation use.
#pragma once

#include <cstdint>

using UInt8 = std::uint8_t;
using SInt8 = std::int8_t;
using UInt16 = std::uint16_t;
using SInt16 = std::int16_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using UInt64 = std::uint64_t;
using SInt64 = std::int64_t;
using Boolean = unsigned char;
using UniChar = char16_t;
using UniCharCount = unsigned long;
using TextEncoding = UInt32;

using OSErr = SInt16;
using OSStatus = SInt32;

// Pascal strings: a length byte, then up to 63 (255) bytes.
using Str63 = unsigned char[64];
using Str255 = unsigned char[256];
using ConstStr63Param = const unsigned char*;
using ConstStr255Param = const unsigned char*;

// The result codes this platform reports.
enum : OSErr {
  noErr = 0,
  dirFulErr = -33,
  nsvErr = -35,     // no such volume (also: a file reference this process never made)
  ioErr = -36,      // any other failure of the file system
  bdNamErr = -37,   // a name that cannot be a file name here
  fnfErr = -43,     // file or folder not found
  permErr = -54,    // permission denied
  paramErr = -50,   // a required argument is null or out of range
  dirNFErr = -120,  // a folder in the path does not exist
  errFSRefsDifferent = -1420,
  afpAccessDenied = -5000,
};
// Too small a buffer for the result (FSRefMakePath and the like).
inline constexpr OSStatus buffersTooSmall = -8808;
