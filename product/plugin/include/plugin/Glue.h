// The host's entry points, one glue function per service, looked up by name
// through the resolver that REALPluginMain was handed.
//
// Each glue function keeps its own cache of the address. A lookup that fails
// is not remembered, so an entry point the host offers late is still found.
// When the host lacks an entry point the glue does nothing and yields 0, null
// or false, leaving out-parameters as they were.
//
// Nothing here knows the product: any plugin of the family can link it.
#pragma once

#include <plugin/HostTypes.h>

#include <cstdint>

struct FSRef;
struct FSSpec;
struct HFSUniStr255;
class CGImage;
using CGImageRef = CGImage*;
class NSString;
using CFStringRef = NSString*;

using REALResolver = void* (*)(const char* name);

// Set by REALPluginMain before anything else runs; only read afterwards.
extern REALResolver gResolver;
// The host's version (such as 2013.04); 0.0 when the host reports none.
extern double rbversion;

// Looks an entry point up without caching it (REALGetRBVersion and
// RegisterPluginVersion are asked once, at start-up).
void* REALLookUpEntryPoint(const char* name);

// Classes, objects, properties and exceptions.
void REALRegisterClass(REALclassDefinition* definition);
REALobject REALnewInstance(const char* className);
void REALLockObject(REALobject obj);
void REALUnlockObject(REALobject obj);
REALclassRef REALGetClassRef(const char* className);
bool REALObjectIsA(REALobject obj, REALclassRef cls);
void REALRaiseException(REALobject exception);
void* REALLoadObjectMethod(REALobject obj, const char* declaration);
void* REALLoadFrameworkMethod(const char* declaration);
bool REALGetPropValueInt32(REALobject obj, const char* name, std::int32_t* value);
bool REALGetPropValueInt64(REALobject obj, const char* name, std::int64_t* value);
bool REALGetPropValueUInt8(REALobject obj, const char* name, std::uint8_t* value);
bool REALGetPropValueSingle(REALobject obj, const char* name, float* value);
bool REALGetPropValueDouble(REALobject obj, const char* name, double* value);
bool REALGetPropValueString(REALobject obj, const char* name, REALstring* value);
bool REALGetPropValueObject(REALobject obj, const char* name, REALobject* value);
bool REALSetPropValueInt32(REALobject obj, const char* name, std::int32_t value);
bool REALSetPropValueString(REALobject obj, const char* name, REALstring value);

// Strings and text.
void REALLockString(REALstring str);
void REALUnlockString(REALstring str);
REALstring originalREALBuildString(const void* bytes, std::int32_t length);
REALstring REALBuildStringWithEncoding(const void* bytes, std::int32_t length, RBEncoding encoding);
RBEncoding REALGetStringEncoding(REALstring str);
void REALSetStringEncoding(REALstring str, RBEncoding encoding);
REALstring REALConvertString(REALstring str, RBEncoding encoding);
// The bytes of a string in an encoding (0xFFFF: as stored). Falls back to
// "StringGetCString" and "LenB" when the host lacks "PluginGetStringData";
// the record is then filled with a malloc'ed copy.
bool REALGetStringData(REALstring str, RBEncoding encoding, REALstringData* data);
// Gives the record's bytes back (the host's call, or free() of the copy).
void REALDisposeStringData(REALstringData* data);
CFStringRef REALCopyStringCFString(REALstring str, std::uint8_t flag);
CFStringRef REALGetStringCFString(REALstring str, std::uint8_t flag);
void REALLockText(RuntimeText text);
void REALUnlockText(RuntimeText text);
CFStringRef REALCopyTextCFString(RuntimeText text);
REALvariant REALNewVariantText(RuntimeText text);

// Variants.
REALvariant REALNewVariantString(REALstring value);
REALvariant REALNewVariantInteger(std::int32_t value);
REALvariant REALNewVariantUInt32(std::uint32_t value);
REALvariant REALNewVariantInt64(std::int64_t value);
REALvariant REALNewVariantUInt64(std::uint64_t value);
REALvariant REALNewVariantSingle(float value);
REALvariant REALNewVariantDouble(double value);
REALvariant REALNewVariantBoolean(std::uint8_t value);
std::int32_t GetVariantType(REALvariant value);
REALstring GetVariantString(REALvariant value);
float GetVariantSingle(REALvariant value);
double GetVariantDouble(REALvariant value);
std::int64_t GetVariantInt64(REALvariant value);
std::int32_t GetVariantInt32(REALvariant value);

// Arrays. The accessors ask the host for the array's own procedure first and
// then call it; an array without one is left alone.
REALarray REALCreateArray(REALArrayType type, std::int32_t upperBound);
std::int32_t REALGetArrayUBound(REALarray array);
void REALInsertArrayValueString(REALarray array, std::int32_t index, REALstring value);
void REALInsertArrayValueObject(REALarray array, std::int32_t index, REALobject value);
void REALGetArrayValueInt32(REALarray array, std::int32_t index, std::int32_t* value);
void REALGetArrayValueInt64(REALarray array, std::int32_t index, std::int64_t* value);
void REALGetArrayValueUInt8(REALarray array, std::int32_t index, std::uint8_t* value);
void REALGetArrayValueSingle(REALarray array, std::int32_t index, float* value);
void REALGetArrayValueDouble(REALarray array, std::int32_t index, double* value);
void REALGetArrayValueString(REALarray array, std::int32_t index, REALstring* value);
void REALGetArrayValueText(REALarray array, std::int32_t index, RuntimeText* value);
void REALGetArrayValueObject(REALarray array, std::int32_t index, REALobject* value);

// Pictures and graphics.
REALpicture REALNewPicture(std::int32_t width, std::int32_t height, std::int32_t depth);
bool REALLockPictureDescription(REALpicture picture, REALpictureDescription* description);
bool REALLockPictureDescription(REALpicture picture, REALpictureDescription* description,
                                std::int32_t pixelType);
void REALUnlockPictureDescription(REALpicture picture);
void REALPictureClearCache(REALpicture picture);
REALgraphics REALGetPictureGraphics(REALpicture picture);
REALpicture REALGetPictureMask(REALpicture picture, std::uint8_t create);
CGImageRef REALCopyPictureCGImage(REALpicture picture);

// Memory blocks.
REALmemoryBlock REALNewMemoryBlockOriginal(std::int32_t size);
void* REALMemoryBlockGetPtr(REALmemoryBlock block);
std::int32_t REALMemoryBlockGetSize(REALmemoryBlock block);

// Folder items.
bool REALFSRefFromFolderItem(REALfolderItem item, FSRef* ref, HFSUniStr255* name);
REALfolderItem REALFolderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name);
REALfolderItem REALFolderItemFromFSSpec(const FSSpec* fsSpec);

// Threads.
void REALYieldToRB();
