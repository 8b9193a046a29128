// The host's side of the plugin interface as this plugin sees it: opaque
// handles to host values and the records the host reads (class definitions,
// members, string data). Written from the interface's description; the host's
// own headers are never shared.
//
// A "word" of a record is pointer-sized: the records keep their word numbers,
// and a 32-bit build gives the original byte layout.
#pragma once

#include <cstddef>
#include <cstdint>

// Opaque host values, reached only through the entry points in Glue.h.
struct REALobjectStruct;
struct REALstringStruct;
struct REALtextStruct;
struct REALarrayStruct;
struct REALclassRefStruct;
struct REALpictureDescription;  // the locked view of a picture's pixels

using REALobject = REALobjectStruct*;
using REALstring = REALstringStruct*;
using RuntimeText = REALtextStruct*;
using REALarray = REALarrayStruct*;
using REALclassRef = REALclassRefStruct*;
// Pictures, memory blocks, folder items, graphics and variants are host
// objects like any other.
using REALpicture = REALobject;
using REALmemoryBlock = REALobject;
using REALfolderItem = REALobject;
using REALgraphics = REALobject;
using REALvariant = REALobject;

// The host's Integer is pointer-sized; values that are 32-bit by nature
// (counts, codes, encodings) stay 32-bit.
using RBInteger = std::intptr_t;
using RBBoolean = std::uint8_t;
using RBEncoding = std::uint32_t;

// An erased function pointer as the records store it.
using REALproc = void (*)();

using REALword = std::uintptr_t;

// "All ones" in a getter and setter asks the host to serve the property from
// the instance data itself: reinterpret_cast<REALproc>(kREALAllOnes).
inline constexpr REALword kREALAllOnes = ~REALword(0);

// Member flags. 0x40000 and 0x80000 stand for 4 and 8 on hosts that know
// them; none of the marker bits may reach the host.
enum : REALword {
  kREALMemberFlags = 4,
  kREALPropertyFlags = 6,
  kREALConsoleSafeMarker = 0x40000,  // stands for 4
  kREALMarker8 = 0x80000,            // stands for 8
  kREALMarkerMask = 0x1C0000,
};

struct REALproperty {  // 12 words
  REALword reserved0;
  const char* name;
  const char* type;
  REALword flags;
  REALproc getter;
  REALproc setter;
  REALword param;
  REALword reserved7[5];
};

struct MethodRecord {  // 6 words
  REALproc function;
  REALproc setterFunction;
  const char* declaration;
  REALword flags;
  REALword reserved4[2];
};

struct ConstantRecord {  // 5 words
  const char* declaration;
  REALword reserved1[4];
};

using REALconstructor = void (*)(REALobject);
using REALdestructor = void (*)(REALobject);

struct REALclassDefinition {  // 29 words
  REALword version;
  const char* name;
  const char* superName;
  REALword dataSize;
  REALword dataOffset;
  REALconstructor constructor;
  REALdestructor destructor;
  REALproperty* properties;
  REALword propertyCount;
  MethodRecord* methods;
  REALword methodCount;
  REALword reserved11[7];  // words 11 to 17
  ConstantRecord* constants;
  REALword constantCount;
  REALword classFlags;
  REALproperty* sharedProperties;
  REALword sharedPropertyCount;
  MethodRecord* sharedMethods;
  REALword sharedMethodCount;
  REALword reserved25[4];  // words 25 to 28
};

static_assert(sizeof(REALproperty) == 12 * sizeof(REALword));
static_assert(sizeof(MethodRecord) == 6 * sizeof(REALword));
static_assert(sizeof(ConstantRecord) == 5 * sizeof(REALword));
static_assert(sizeof(REALclassDefinition) == 29 * sizeof(REALword));

// The bytes of a host string as REALGetStringData hands them out: at least
// four zero bytes follow the last one. Given back once with
// REALDisposeStringData.
struct REALstringData {
  const void* data;
  REALword length;
  REALword encoding;
};
static_assert(sizeof(REALstringData) == 3 * sizeof(REALword));

// Host encodings: Core Foundation's numbers.
enum : RBEncoding {
  kRBEncodingMacRoman = 0,
  kRBEncodingUTF16 = 0x100,
  kRBEncodingWindowsLatin1 = 0x500,
  kRBEncodingASCII = 0x600,
  kRBEncodingUTF8 = 0x08000100,
  kRBEncodingUTF32 = 0x0C000100,
  kRBEncodingUnknown = 0xFFFF,
};

// Element types of host arrays that the plugin creates.
enum REALArrayType : std::int32_t {
  kREALArrayTypeString = 3,
  kREALArrayTypeObject = 4,
};

// Host objects keep their instance data here; the plugin's wrappers and the
// family's small value classes keep their native value at its start.
inline constexpr std::size_t kREALInstanceDataOffset = 24;

// Where a host object's instance data begins, and its pointer-sized word n.
inline char* InstanceData(REALobject object) {
  return reinterpret_cast<char*>(object) + kREALInstanceDataOffset;
}
inline REALword& InstanceWord(REALobject object, std::size_t word) {
  return reinterpret_cast<REALword*>(InstanceData(object))[word];
}
