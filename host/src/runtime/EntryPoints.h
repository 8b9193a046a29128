// The functions behind the resolver's names, by area. Each is reached by
// plugins only through its address in the entry-point table
// (runtime/EntryPoints.cpp); their C signatures are the interface.
#pragma once

#include <host/Abi.h>

#include <cstdint>

// Fixes the binary interface that plugins call: the resolver's wrappers take their return and
// parameter types from these prototypes, while a plugin casts the untyped address it gets to a
// type of its own. No compiler checks the two against each other, so a changed type here still
// builds and breaks at run time. The published names are in the resolver's table and can differ,
// as with GetClassRef, which is handed out as "pluginObjectType". VarType and LenB have no row
// there and are reached through LoadGlobalMethod by declaration.
class NSString;
using CFStringRef = NSString*;
// Declared only, since these types cross the interface as pointers. Code that looks inside one
// needs the system's own definition.
struct FSRef;
struct FSSpec;
struct HFSUniStr255;

namespace host::entry {

// Classes, objects, properties, exceptions (objects/ObjectEntryPoints.cpp, objects/Exceptions.cpp).
void RegisterClass(void* definition);
REALobject NewInstance(const char* className);
void LockObject(REALobject o);
void UnlockObject(REALobject o);
REALclassRef GetClassRef(const char* className);
bool ObjectIsA(REALobject o, REALclassRef cls);
void RaiseException(REALobject exception);
void* LoadObjectMethod(REALobject o, const char* declaration);
// The first parameter keeps the signature plugins call with; the function ignores it.
void* LoadGlobalMethod(void* unused, const char* declaration);
// Handed out as "REALGetPropValueInt", without the 32. Off a host thread the wrapper returns false
// before this function runs, so nothing is written to out; the same holds for the other getters
// here.
bool GetPropValueInt32(REALobject o, const char* name, std::int32_t* out);
bool GetPropValueInt64(REALobject o, const char* name, std::int64_t* out);
bool GetPropValueBool(REALobject o, const char* name, std::uint8_t* out);
bool GetPropValueSingle(REALobject o, const char* name, float* out);
bool GetPropValueDouble(REALobject o, const char* name, double* out);
bool GetPropValueString(REALobject o, const char* name, REALstring* out);
bool GetPropValueObject(REALobject o, const char* name, REALobject* out);
bool SetPropValueInt32(REALobject o, const char* name, std::int32_t value);
bool SetPropValueString(REALobject o, const char* name, REALstring value);
// The resolver gives null for this function when the configuration has no version.
double GetRBVersion();
void RegisterPluginVersion(std::int32_t version);

// Strings and texts (values/Strings.cpp, values/Texts.cpp).
void LockString(REALstring s);
void UnlockString(REALstring s);
REALstring BuildString(const void* bytes, std::int32_t length);
REALstring BuildStringWithEncoding(const void* bytes, std::int32_t length, std::uint32_t encoding);
std::uint32_t GetStringEncoding(REALstring s);
void SetStringEncoding(REALstring s, std::uint32_t encoding);
REALstring ConvertString(REALstring s, std::uint32_t encoding);
// Off a host thread the result is 0 and out is left as the caller had it.
int GetStringData(REALstring s, std::uint32_t encoding, abi::REALstringData* out);
void DisposeStringData(abi::REALstringData* data);
const char* StringGetCString(REALstring s);
CFStringRef GetStringCFString(REALstring s, std::uint8_t flag);
void LockText(RuntimeText t);
void UnlockText(RuntimeText t);
CFStringRef CopyTextCFString(RuntimeText t);
REALobject NewVariantText(RuntimeText t);

// Variants (values/Variants.cpp).
REALobject StringToVariant(REALstring s);
REALobject Int32ToVariant(std::int32_t v);
REALobject UInt32ToVariant(std::uint32_t v);
REALobject Int64ToVariant(std::int64_t v);
REALobject UInt64ToVariant(std::uint64_t v);
REALobject SingleToVariant(float v);
REALobject DoubleToVariant(double v);
REALobject BooleanToVariant(std::uint8_t v);
REALstring VariantToString(REALobject v);
std::int32_t VariantToInt32(REALobject v);
std::int64_t VariantToInt64(REALobject v);
float VariantToSingle(REALobject v);
double VariantToDouble(REALobject v);

// The framework's global methods ("REALLoadGlobalMethod").
std::int32_t VarType(REALobject v);  // "VarType(value As Variant) As Int32"
// As wide as a pointer, because the declaration says "integer"; VarType declares Int32 and returns
// 32 bits. Return type and declaration have to change together.
std::intptr_t LenB(REALstring s);    // "LenB( s as string ) as integer"

// Arrays (values/Arrays.cpp).
REALarray CreateArray(std::int32_t type, std::int32_t upperBound);
std::int32_t UBound(REALarray a);
void* ArrayInsertProc(REALarray a);
void* ArrayGetProc(REALarray a);

// Memory blocks, folder items, threads (values/MemoryBlock.cpp, values/FolderItem.cpp, runtime/Threads.cpp).
REALobject NewMemoryBlock(std::int32_t size);
void* MemoryBlockGetPtr(REALobject block);
std::int32_t MemoryBlockGetSize(REALobject block);
bool FSRefFromFolderItem(REALobject item, FSRef* ref, HFSUniStr255* name);
REALobject FolderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name);
REALobject FolderItemFromFSSpec(const FSSpec* fsSpec);
void YieldToRB();

}  // namespace host::entry
