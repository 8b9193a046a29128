// The host's side of the plugin interface: the handle types plugins receive,
// the class-definition records they register (in both layouts the host
// accepts), the string-data record, and the numbers both sides agree on.
//
// A "word" of a record is pointer-sized: records keep their word numbers, so
// a 32-bit build gives the original byte layout. Test plugins may include
// this header for the record layouts; they still reach the host only
// through the resolver.
#pragma once

#include <cstddef>
#include <cstdint>

// Handles as plugins see them. The host defines the structures; plugins only
// pass the pointers around.
struct REALobjectStruct;    // any host object: instances, exceptions, variants, arrays
struct REALstringStruct;    // a host string
struct REALtextStruct;      // a host text value
struct REALclassRefStruct;  // a registered class, found by name

namespace host {

using REALobject = REALobjectStruct*;
using REALstring = REALstringStruct*;
using RuntimeText = REALtextStruct*;
using REALclassRef = REALclassRefStruct*;
using REALarray = REALobject;  // arrays are host objects

using word = std::uintptr_t;
// An erased function pointer as the records store it.
using REALproc = void (*)();
using REALResolver = void* (*)(const char* name);
// The one function a plugin exports.
using REALPluginMainFn = void (*)(REALResolver resolver);

inline constexpr word kAllOnes = ~word(0);
// Host objects keep their instance data at this byte offset.
inline constexpr std::size_t kInstanceDataOffset = 24;

namespace abi {

// Member flags as the host reads them. The marker bits (0x1C0000) belong to
// the plugin's own bookkeeping and must not reach the host.
enum : word {
  kMemberFlags = 4,
  kPropertyFlags = 6,
  kMarkerBits = 0x1C0000,
};

// Current layout (class-definition versions 10 to 13).

struct REALproperty {  // 12 words
  word reserved0;
  const char* name;
  const char* type;  // a host type name: "Integer", "String", "NSSizeQRX", ...
  word flags;
  // getter(object, param) returns the value; setter(object, param, value).
  // Both all ones: the host reads and writes the word at byte offset `param`
  // of the instance data itself.
  REALproc getter;
  REALproc setter;
  word param;
  word reserved7[5];
};

struct MethodRecord {       // 6 words
  REALproc function;        // a method receives the object first; a shared method does not
  REALproc setterFunction;  // (object, parameters..., assigned value) for a method that can be assigned to
  const char* declaration;  // "imageWithData(data as memoryblock) as NSImageQRX"
  word flags;
  word reserved4[2];
};

struct ConstantRecord {     // 5 words
  const char* declaration;  // "Name=value" or "Name = value"
  word reserved1[4];
};

using REALconstructor = void (*)(REALobject);
using REALdestructor = void (*)(REALobject);

struct REALclassDefinition {  // 29 words
  word version;               // 10 to 13
  const char* name;
  const char* superName;  // null: no superclass
  word dataSize;          // bytes of instance data of this class
  word dataOffset;        // written by the host at registration
  REALconstructor constructor;
  REALdestructor destructor;
  REALproperty* properties;
  word propertyCount;
  MethodRecord* methods;
  word methodCount;
  word reserved11[7];  // words 11 to 17
  ConstantRecord* constants;
  word constantCount;
  word classFlags;
  REALproperty* sharedProperties;
  word sharedPropertyCount;
  MethodRecord* sharedMethods;
  word sharedMethodCount;
  word reserved25[4];  // words 25 to 28
};

// The version-9 layout: shorter records, chosen by the version word 9.

struct REALproperty9 {  // 10 words: the first 10 of REALproperty
  word reserved0;
  const char* name;
  const char* type;
  word flags;
  REALproc getter;
  REALproc setter;
  word param;
  word reserved7[3];
};

struct MethodRecord9 {  // 4 words
  REALproc function;
  REALproc setterFunction;
  const char* declaration;
  word flags;
};

struct ConstantRecord9 {  // 3 words
  const char* declaration;
  word reserved1[2];
};

struct REALclassDefinition9 {  // 25 words
  word version;                // 9
  const char* name;
  const char* superName;
  word dataSize;
  word dataOffset;
  REALconstructor constructor;
  REALdestructor destructor;
  REALproperty9* properties;
  word propertyCount;
  MethodRecord9* methods;
  word methodCount;
  word reserved11[7];  // words 11 to 17
  ConstantRecord9* constants;
  word constantCount;
  word classFlags;
  REALproperty9* sharedProperties;
  word sharedPropertyCount;
  MethodRecord9* sharedMethods;
  word sharedMethodCount;
};

static_assert(sizeof(REALproperty) == 12 * sizeof(word));
static_assert(sizeof(MethodRecord) == 6 * sizeof(word));
static_assert(sizeof(ConstantRecord) == 5 * sizeof(word));
static_assert(sizeof(REALclassDefinition) == 29 * sizeof(word));
static_assert(sizeof(REALproperty9) == 10 * sizeof(word));
static_assert(sizeof(MethodRecord9) == 4 * sizeof(word));
static_assert(sizeof(ConstantRecord9) == 3 * sizeof(word));
static_assert(sizeof(REALclassDefinition9) == 25 * sizeof(word));

// The bytes of a string as "PluginGetStringData" hands them out: four zero
// bytes follow the last one. Given back once with "PluginDisposeStringData".
struct REALstringData {
  const void* data;
  word length;    // bytes, without the trailing zeros
  word encoding;  // the encoding of the bytes
};
static_assert(sizeof(REALstringData) == 3 * sizeof(word));

}  // namespace abi

// String encodings: Core Foundation's numbers.
using Encoding = std::uint32_t;
enum : Encoding {
  kEncodingMacRoman = 0,
  kEncodingUTF16 = 0x100,  // native byte order
  kEncodingISOLatin1 = 0x201,
  kEncodingWindowsLatin1 = 0x500,
  kEncodingASCII = 0x600,
  kEncodingUTF8 = 0x08000100,
  kEncodingUTF32 = 0x0C000100,  // native byte order
  kEncodingUTF16BE = 0x10000100,
  kEncodingUTF16LE = 0x14000100,
  kEncodingUTF32BE = 0x18000100,
  kEncodingUTF32LE = 0x1C000100,
  kEncodingUnknown = 0xFFFF,  // bytes without a known encoding; "any" when reading bytes
};

// Variant type codes, as "VarType" and the property "Type" report them.
enum VariantType : std::int32_t {
  kTypeNil = 0,
  kTypeInt32 = 2,
  kTypeInt64 = 3,
  kTypeSingle = 4,
  kTypeDouble = 5,
  kTypeCurrency = 6,
  kTypeDate = 7,
  kTypeString = 8,
  kTypeObject = 9,
  kTypeBoolean = 11,
  kTypeColor = 16,
  kTypeCString = 18,
  kTypeWString = 19,
  kTypeCFStringRef = 20,
  kTypeOSType = 21,
  kTypePString = 23,
  kTypeText = 37,
  kTypeArray = 4096,  // plus the element's type code
};

// Element types of "RuntimeArrayCreateSingleDimBoundedArray": 3 for strings
// and 4 for objects, as plugins pass them; any other array is named by its
// variant type (kTypeArray + the element's code, such as 4098 for Int32).
enum ArrayType : std::int32_t {
  kArrayTypeString = 3,
  kArrayTypeObject = 4,
};

// Arrays of hosts up to this version let plugins read their element storage:
// its address is the pointer-sized value at byte offset 28 of the array
// object (unaligned; read it with memcpy). Elements lie one after the other:
// 4 bytes for 32-bit integers and floats, 8 for 64-bit integers and doubles,
// 1 for booleans, a pointer for strings, objects and texts. Newer hosts keep
// null there.
inline constexpr double kLastVersionWithArrayStorage = 2015.011;
inline constexpr std::size_t kArrayStorageOffset = 28;

}  // namespace host
