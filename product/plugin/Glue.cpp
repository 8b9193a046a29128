// The glue functions: each binds to its entry point on first use and keeps the
// address in its own cache.
#include <plugin/Glue.h>

#include <plugin/HostRef.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_set>

// Turns each glue call into a call through a function pointer that the host hands out by name. A
// glue function holds a static entry; while its cache is empty it asks gResolver for the address,
// or REALLoadFrameworkMethod for a method given by declaration, and once it is found later calls
// go straight there. While the address is null the call does nothing or returns a zero value, so
// gResolver has to be set before a call can reach the host. String data has a fallback built on
// other entry points, whose copies are tracked in a shared set under a mutex until disposed.
REALResolver gResolver = nullptr;
// Stays 0.0 until start-up has read the host's version, and also when the host has no entry point
// to ask, so such a host is compared as version 0.
double rbversion = 0.0;

// With no resolver set, every name gives null. HostEntry takes that as not found yet, not as a
// final answer.
void* REALLookUpEntryPoint(const char* name) {
  return gResolver ? gResolver(name) : nullptr;
}

namespace {

// One entry point: its name and its cache. Every writer stores the same
// address, so racing lookups only repeat the question; the cache is atomic
// so that the race is well defined. `Lookup` asks the host for the address:
// the resolver, or the host's framework for a method by declaration.
template <class Sig, void* (*Lookup)(const char*)>
class HostEntry;
// Splitting the signature into R and A... lets one template supply both the pointer type and the
// call operator. The lookup is a template argument, so an object holds no more than the name and
// the cached address.
template <class R, class... A, void* (*Lookup)(const char*)>
class HostEntry<R(A...), Lookup> {
 public:
  using Fn = R (*)(A...);
  // constexpr lets the glue functions declare their entries static constinit: they are ready
  // before any code runs, and no guarded first-time initialisation is needed inside the function.
  // Only the pointer is stored, so the name must outlive the entry; the callers pass literals.
  constexpr explicit HostEntry(const char* name) : name_(name) {}

  // The address, looked up again while it is null.
  Fn get() {
    // Relaxed order is enough because the address is the whole message: no other data of the
    // storing thread has to become visible with it.
    Fn f = cache_.load(std::memory_order_relaxed);
    if (!f) {
      // The cast checks nothing, so Sig must match the host function's real parameters and result
      // exactly.
      f = reinterpret_cast<Fn>(Lookup(name_));
      // A failed lookup stores null, which is also the empty state, so a call made before
      // gResolver is set does not spoil the later ones.
      cache_.store(f, std::memory_order_relaxed);
    }
    return f;
  }
  // The address is read once into a local, so the pointer tested is the pointer called. A missing
  // entry point gives R{}, that is 0, false or a null pointer, which a caller cannot tell from a
  // host that answered zero; code that must know the difference asks get() first, as
  // REALGetStringData does.
  R operator()(A... args) {
    Fn f = get();
    if (!f) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return R{};
    }
    return f(args...);
  }

 private:
  const char* name_;
  // Null means not found so far. An address found earlier goes on being used even if gResolver is
  // replaced later.
  std::atomic<Fn> cache_{nullptr};
};

// Entry and FrameworkMethod share the caching and the null handling and differ only in whom they
// ask for the address.
template <class Sig>
using Entry = HostEntry<Sig, &REALLookUpEntryPoint>;
// A framework method loaded by declaration, with its own cache.
template <class Sig>
using FrameworkMethod = HostEntry<Sig, &REALLoadFrameworkMethod>;

// The array entry points answer with the array's own procedure.
template <class Value>
using ArrayInsertProc = void (*)(REALarray, std::int32_t, Value);
// The get procedure returns nothing and writes through the pointer, so the caller's variable keeps
// its old value when no procedure is found.
template <class Value>
using ArrayGetProc = void (*)(REALarray, std::int32_t, Value*);

// Works in two steps: the entry point takes the array and answers with an untyped procedure, which
// is then cast to Proc and called. Only the entry point's address is cached; the procedure is
// asked for on every call, as it is the answer for this one array. For REALGetArrayValueInt32,
// Value is std::int32_t* and Proc is ArrayGetProc<std::int32_t>.
template <class Proc, class ProcEntry, class Value>
void CallArrayProc(ProcEntry& entry, REALarray array, std::int32_t index, Value value) {
  void* proc = entry(array);
  if (proc) reinterpret_cast<Proc>(proc)(array, index, value);
}

}  // namespace

// Classes, objects, properties and exceptions.

void REALRegisterClass(REALclassDefinition* definition) {
  // The string alone decides which host function is called, and it often differs from the C++
  // name, as here. Renaming the C++ function leaves the binding intact; changing the string does
  // not.
  static constinit Entry<void(REALclassDefinition*)> entry("PluginRegisterClass");
  entry(definition);
}
// RaiseException adopts the result, so the caller owns the reference it gets. Null is an answer to
// be ready for: RaiseException then tries another class.
REALobject REALnewInstance(const char* className) {
  static constinit Entry<REALobject(const char*)> entry("PluginNewInstance");
  return entry(className);
}
void REALLockObject(REALobject obj) {
  static constinit Entry<void(REALobject)> entry("REALLockObject");
  entry(obj);
}
void REALUnlockObject(REALobject obj) {
  static constinit Entry<void(REALobject)> entry("REALUnlockObject");
  entry(obj);
}
REALclassRef REALGetClassRef(const char* className) {
  static constinit Entry<REALclassRef(const char*)> entry("pluginObjectType");
  return entry(className);
}
// A missing entry point answers false, the same as for an object that is not of the class.
bool REALObjectIsA(REALobject obj, REALclassRef cls) {
  static constinit Entry<bool(REALobject, REALclassRef)> entry("RuntimeObjectIsa");
  return entry(obj, cls);
}
void REALRaiseException(REALobject exception) {
  static constinit Entry<void(REALobject)> entry("RuntimeRaiseException");
  entry(exception);
}
// Only the loader's address is cached. The method's address is looked up again on each call, since
// it depends on the object and declaration given, and the caller has to cast it to the signature
// it declared.
void* REALLoadObjectMethod(REALobject obj, const char* declaration) {
  static constinit Entry<void*(REALobject, const char*)> entry("REALLoadObjectMethod");
  return entry(obj, declaration);
}
// Serves as the Lookup of FrameworkMethod, so finding such a method takes two lookups: gResolver
// supplies REALLoadGlobalMethod, and that supplies the method. If the first fails the answer is
// null, and FrameworkMethod asks again on its next call. The host function's first argument is
// fixed to null here.
void* REALLoadFrameworkMethod(const char* declaration) {
  static constinit Entry<void*(const char*, const char*)> entry("REALLoadGlobalMethod");
  return entry(nullptr, declaration);
}
// When the entry point is missing, the property getters return false and leave *value untouched,
// so the caller has to check the result or set a start value.
bool REALGetPropValueInt32(REALobject obj, const char* name, std::int32_t* value) {
  static constinit Entry<bool(REALobject, const char*, std::int32_t*)> entry("REALGetPropValueInt");
  return entry(obj, name, value);
}
bool REALGetPropValueInt64(REALobject obj, const char* name, std::int64_t* value) {
  static constinit Entry<bool(REALobject, const char*, std::int64_t*)> entry("REALGetPropValueInt64");
  return entry(obj, name, value);
}
// The entry point named for Bool is called with a byte pointer, so the value arrives as a uint8_t
// and not through a bool*.
bool REALGetPropValueUInt8(REALobject obj, const char* name, std::uint8_t* value) {
  static constinit Entry<bool(REALobject, const char*, std::uint8_t*)> entry("REALGetPropValueBool");
  return entry(obj, name, value);
}
bool REALGetPropValueSingle(REALobject obj, const char* name, float* value) {
  static constinit Entry<bool(REALobject, const char*, float*)> entry("REALGetPropValueSingle");
  return entry(obj, name, value);
}
bool REALGetPropValueDouble(REALobject obj, const char* name, double* value) {
  static constinit Entry<bool(REALobject, const char*, double*)> entry("REALGetPropValueDouble");
  return entry(obj, name, value);
}
bool REALGetPropValueString(REALobject obj, const char* name, REALstring* value) {
  static constinit Entry<bool(REALobject, const char*, REALstring*)> entry("REALGetPropValueString");
  return entry(obj, name, value);
}
bool REALGetPropValueObject(REALobject obj, const char* name, REALobject* value) {
  static constinit Entry<bool(REALobject, const char*, REALobject*)> entry("REALGetPropValueObject");
  return entry(obj, name, value);
}
bool REALSetPropValueInt32(REALobject obj, const char* name, std::int32_t value) {
  static constinit Entry<bool(REALobject, const char*, std::int32_t)> entry("REALSetPropValueInt");
  return entry(obj, name, value);
}
bool REALSetPropValueString(REALobject obj, const char* name, REALstring value) {
  static constinit Entry<bool(REALobject, const char*, REALstring)> entry("REALSetPropValueString");
  return entry(obj, name, value);
}

// Strings and text.

void REALLockString(REALstring str) {
  static constinit Entry<void(REALstring)> entry("REALLockString");
  entry(str);
}
void REALUnlockString(REALstring str) {
  static constinit Entry<void(REALstring)> entry("REALUnlockString");
  entry(str);
}
// Takes no encoding: BuildThroughUTF8 and BuildUnicodeStringOrThrow set it afterwards with
// REALSetStringEncoding. The length is a 32-bit byte count, so a caller holding a 64-bit one must
// check its range before narrowing it.
REALstring originalREALBuildString(const void* bytes, std::int32_t length) {
  static constinit Entry<REALstring(const void*, std::int32_t)> entry("REALBuildString");
  return entry(bytes, length);
}
// Used by BuildThroughUTF8 once rbversion reaches kRBVersionStringData; for older hosts it builds
// the string first and tags it in a second call.
REALstring REALBuildStringWithEncoding(const void* bytes, std::int32_t length, RBEncoding encoding) {
  static constinit Entry<REALstring(const void*, std::int32_t, RBEncoding)> entry(
      "REALBuildStringWithEncoding");
  return entry(bytes, length, encoding);
}
RBEncoding REALGetStringEncoding(REALstring str) {
  static constinit Entry<RBEncoding(REALstring)> entry("REALGetStringEncoding");
  return entry(str);
}
void REALSetStringEncoding(REALstring str, RBEncoding encoding) {
  static constinit Entry<void(REALstring, RBEncoding)> entry("REALSetStringEncoding");
  entry(str, encoding);
}
// The result is a reference of its own, which callers adopt or pass on; str stays with its owner
// and may be let go afterwards.
REALstring REALConvertString(REALstring str, RBEncoding encoding) {
  static constinit Entry<REALstring(REALstring, RBEncoding)> entry("REALConvertString");
  return entry(str, encoding);
}

namespace {

// Copies of string bytes made by the fallback below; REALDisposeStringData
// frees exactly these itself, so a host that offers only the disposal call is
// never handed memory it did not allocate.
std::mutex gFallbackCopiesMutex;
// Created with the first fallback copy, so null means that none has been made. Being a pointer, it
// has no destructor to run at exit, and a late disposal can still look up its address.
std::unordered_set<const void*>* gFallbackCopies = nullptr;  // never freed: lives as long as the plugin

// The string's bytes copied with four zero bytes after them.
bool CopyStringBytes(REALstring str, RBEncoding encoding, REALstringData* data) {
  // The length comes from LenB and not from strlen, so zero bytes inside the text are counted and
  // copied too.
  static constinit Entry<const char*(REALstring)> cString("StringGetCString");
  static constinit FrameworkMethod<RBInteger(REALstring)> lenB("LenB( s as string ) as integer");
  // The addresses are tested before any call, because a missing LenB would otherwise return 0 and
  // look like an empty string.
  if (!cString.get() || !lenB.get() || !str) return false;
  const RBInteger length = lenB(str);
  const char* bytes = cString(str);
  // A null pointer is accepted for an empty string, as nothing is copied then and the result is a
  // block of four zero bytes. A negative length is refused before the cast could turn it into a
  // huge size.
  if (length < 0 || (length > 0 && !bytes)) return false;
  // For the text "abc" the length is 3: 7 bytes are allocated, 3 are copied and bytes 3 to 6 are
  // cleared, so a reader finds a closing zero whether its units are one, two or four bytes wide.
  // data->length stays 3.
  auto* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 4));
  if (!copy) return false;
  if (length > 0) std::memcpy(copy, bytes, static_cast<std::size_t>(length));
  std::memset(copy + length, 0, 4);
  {
    // The address is recorded before data is filled in, so a caller never holds a copy that
    // REALDisposeStringData would not recognise.
    std::lock_guard lock(gFallbackCopiesMutex);
    if (!gFallbackCopies) gFallbackCopies = new std::unordered_set<const void*>;
    gFallbackCopies->insert(copy);
  }
  data->data = copy;
  data->length = static_cast<REALword>(length);
  // Records what the caller asked for without checking it: REALGetStringData has compared or
  // converted the encoding already, or passes kRBEncodingUnknown on as it is.
  data->encoding = encoding;
  return true;
}

// Looks up and erases in one locked step, so of two disposals racing for the same address only one
// gets true and frees it. The answer is false while no copy has ever been made.
bool TakeFallbackCopy(const void* bytes) {
  std::lock_guard lock(gFallbackCopiesMutex);
  return gFallbackCopies && gFallbackCopies->erase(bytes) > 0;
}

}  // namespace

bool REALGetStringData(REALstring str, RBEncoding encoding, REALstringData* data) {
  static constinit Entry<int(REALstring, RBEncoding, REALstringData*)> entry("PluginGetStringData");
  // Only the low byte of the host's int counts: 0x101 means success and 0x100 means failure. The
  // address is tested first because a missing entry point would return 0, look like a failed call
  // and keep the fallback from running.
  if (entry.get()) return (entry(str, encoding, data) & 0xFF) != 0;
  if (!data) return false;
  // Unknown asks for the bytes as they are, so nothing is converted; a null string is refused
  // inside CopyStringBytes.
  if (encoding == kRBEncodingUnknown) return CopyStringBytes(str, encoding, data);
  if (!str) return false;
  if (REALGetStringEncoding(str) == encoding) return CopyStringBytes(str, encoding, data);
  // The converted string lives only until this function returns. That is long enough, because
  // CopyStringBytes puts the bytes into a block of their own.
  HostStringRef converted = HostStringRef::adopt(REALConvertString(str, encoding));
  if (!converted) return false;
  return CopyStringBytes(converted.get(), encoding, data);
}

void REALDisposeStringData(REALstringData* data) {
  static constinit Entry<void(REALstringData*)> entry("PluginDisposeStringData");
  if (!data) return;
  // The set is asked before the host because entry points are looked up again while missing: a
  // copy made before the host's calls could be found may be disposed of after they were.
  if (TakeFallbackCopy(data->data)) {
    std::free(const_cast<void*>(data->data));
    // malloc may hand the same address out again, so a record that kept it could free another
    // string's copy if it were disposed of twice.
    data->data = nullptr;
    return;
  }
  if (entry.get()) {
    entry(data);
    return;
  }
  std::free(const_cast<void*>(data->data));
  data->data = nullptr;
}

CFStringRef REALCopyStringCFString(REALstring str, std::uint8_t flag) {
  static constinit Entry<CFStringRef(REALstring, std::uint8_t)> entry("REALGetStringCFString");
  return entry(str, flag);
}
CFStringRef REALGetStringCFString(REALstring str, std::uint8_t flag) {
  static constinit Entry<CFStringRef(REALstring, std::uint8_t)> entry("REALGetStringCFString");
  return entry(str, flag);
}
void REALLockText(RuntimeText text) {
  static constinit Entry<void(RuntimeText)> entry("REALLockText");
  entry(text);
}
void REALUnlockText(RuntimeText text) {
  static constinit Entry<void(RuntimeText)> entry("REALUnlockText");
  entry(text);
}
CFStringRef REALCopyTextCFString(RuntimeText text) {
  static constinit Entry<CFStringRef(RuntimeText)> entry("PluginCopyTextCFString");
  return entry(text);
}
REALvariant REALNewVariantText(RuntimeText text) {
  static constinit Entry<REALvariant(RuntimeText)> entry("PluginNewVariantText");
  return entry(text);
}

// Variants.

REALvariant REALNewVariantString(REALstring value) {
  static constinit Entry<REALvariant(REALstring)> entry("StringToVariant");
  return entry(value);
}
// The value's width and sign choose the function. An unsigned 4000000000 passed here would arrive
// as -294967296, while REALNewVariantUInt32 keeps it.
REALvariant REALNewVariantInteger(std::int32_t value) {
  static constinit Entry<REALvariant(std::int32_t)> entry("Int32ToVariant");
  return entry(value);
}
REALvariant REALNewVariantUInt32(std::uint32_t value) {
  static constinit Entry<REALvariant(std::uint32_t)> entry("UInt32ToVariant");
  return entry(value);
}
REALvariant REALNewVariantInt64(std::int64_t value) {
  static constinit Entry<REALvariant(std::int64_t)> entry("Int64ToVariant");
  return entry(value);
}
REALvariant REALNewVariantUInt64(std::uint64_t value) {
  static constinit Entry<REALvariant(std::uint64_t)> entry("UInt64ToVariant");
  return entry(value);
}
REALvariant REALNewVariantSingle(float value) {
  static constinit Entry<REALvariant(float)> entry("SingleToVariant");
  return entry(value);
}
REALvariant REALNewVariantDouble(double value) {
  static constinit Entry<REALvariant(double)> entry("DoubleToVariant");
  return entry(value);
}
REALvariant REALNewVariantBoolean(std::uint8_t value) {
  static constinit Entry<REALvariant(std::uint8_t)> entry("BooleanToVariant");
  return entry(value);
}
// The declaration goes to the host as it stands, so the C++ signature has to agree with it: As
// Int32 with std::int32_t. If the method cannot be loaded the result is 0.
std::int32_t GetVariantType(REALvariant value) {
  static constinit FrameworkMethod<std::int32_t(REALvariant)> varType("VarType(value As Variant) As Int32");
  return varType(value);
}
REALstring GetVariantString(REALvariant value) {
  static constinit Entry<REALstring(REALvariant)> entry("VariantToString");
  return entry(value);
}
float GetVariantSingle(REALvariant value) {
  static constinit Entry<float(REALvariant)> entry("VariantToSingle");
  return entry(value);
}
double GetVariantDouble(REALvariant value) {
  static constinit Entry<double(REALvariant)> entry("VariantToDouble");
  return entry(value);
}
std::int64_t GetVariantInt64(REALvariant value) {
  static constinit Entry<std::int64_t(REALvariant)> entry("VariantToInt64");
  return entry(value);
}
std::int32_t GetVariantInt32(REALvariant value) {
  static constinit Entry<std::int32_t(REALvariant)> entry("VariantToInt32");
  return entry(value);
}

// Arrays.

REALarray REALCreateArray(REALArrayType type, std::int32_t upperBound) {
  // The array type goes to the host as a plain 32-bit number, so the entry's signature names
  // std::int32_t and not REALArrayType.
  static constinit Entry<REALarray(std::int32_t, std::int32_t)> entry(
      "RuntimeArrayCreateSingleDimBoundedArray");
  return entry(type, upperBound);
}
std::int32_t REALGetArrayUBound(REALarray array) {
  static constinit Entry<std::int32_t(REALarray)> entry("RuntimeUBound");
  return entry(array);
}

namespace {
// One cache per element type, as each is its own glue function.
template <class Value>
void InsertArrayValue(REALarray array, std::int32_t index, Value value) {
  // Value must match the element type of the array: the procedure is obtained from the array, but
  // the signature it is called with comes from Value.
  static constinit Entry<void*(REALarray)> entry("RuntimeArrayDirectGetInsertProc");
  CallArrayProc<ArrayInsertProc<Value>>(entry, array, index, value);
}
template <class Value>
void GetArrayValue(REALarray array, std::int32_t index, Value* value) {
  // Value is the element type here, while CallArrayProc deduces its own Value as a pointer to it.
  // Proc is therefore spelled out and not left to deduction.
  static constinit Entry<void*(REALarray)> entry("RuntimeArrayDirectGetGetProc");
  CallArrayProc<ArrayGetProc<Value>>(entry, array, index, value);
}
}  // namespace

void REALInsertArrayValueString(REALarray array, std::int32_t index, REALstring value) {
  InsertArrayValue(array, index, value);
}
void REALInsertArrayValueObject(REALarray array, std::int32_t index, REALobject value) {
  InsertArrayValue(array, index, value);
}
void REALGetArrayValueInt32(REALarray array, std::int32_t index, std::int32_t* value) {
  GetArrayValue(array, index, value);
}
void REALGetArrayValueInt64(REALarray array, std::int32_t index, std::int64_t* value) {
  GetArrayValue(array, index, value);
}
void REALGetArrayValueUInt8(REALarray array, std::int32_t index, std::uint8_t* value) {
  GetArrayValue(array, index, value);
}
void REALGetArrayValueSingle(REALarray array, std::int32_t index, float* value) {
  GetArrayValue(array, index, value);
}
void REALGetArrayValueDouble(REALarray array, std::int32_t index, double* value) {
  GetArrayValue(array, index, value);
}
void REALGetArrayValueString(REALarray array, std::int32_t index, REALstring* value) {
  GetArrayValue(array, index, value);
}
void REALGetArrayValueText(REALarray array, std::int32_t index, RuntimeText* value) {
  GetArrayValue(array, index, value);
}
void REALGetArrayValueObject(REALarray array, std::int32_t index, REALobject* value) {
  GetArrayValue(array, index, value);
}

// Pictures and graphics.

REALpicture REALNewPicture(std::int32_t width, std::int32_t height, std::int32_t depth) {
  static constinit Entry<REALpicture(std::int32_t, std::int32_t, std::int32_t)> entry("newPicture");
  return entry(width, height, depth);
}
bool REALLockPictureDescription(REALpicture picture, REALpictureDescription* description) {
  static constinit Entry<bool(REALpicture, REALpictureDescription*)> entry("lockPictureDescription");
  return entry(picture, description);
}
// The two overloads call different host functions, and neither falls back on the other: a host may
// offer one and leave the other returning false.
bool REALLockPictureDescription(REALpicture picture, REALpictureDescription* description,
                                std::int32_t pixelType) {
  static constinit Entry<bool(REALpicture, REALpictureDescription*, std::int32_t)> entry(
      "REALLockPictureDescription");
  return entry(picture, description, pixelType);
}
void REALUnlockPictureDescription(REALpicture picture) {
  static constinit Entry<void(REALpicture)> entry("unlockPictureDescription");
  entry(picture);
}
void REALPictureClearCache(REALpicture picture) {
  static constinit Entry<void(REALpicture)> entry("REALPictureClearCache");
  entry(picture);
}
REALgraphics REALGetPictureGraphics(REALpicture picture) {
  static constinit Entry<REALgraphics(REALpicture)> entry("pluginPictureGraphicsGetter");
  return entry(picture);
}
REALpicture REALGetPictureMask(REALpicture picture, std::uint8_t create) {
  static constinit Entry<REALpicture(REALpicture, std::uint8_t)> entry("REALGetPictureMask");
  return entry(picture, create);
}
CGImageRef REALCopyPictureCGImage(REALpicture picture) {
  static constinit Entry<CGImageRef(REALpicture)> entry("REALCopyPictureCGImage");
  return entry(picture);
}

// Memory blocks.

REALmemoryBlock REALNewMemoryBlockOriginal(std::int32_t size) {
  static constinit Entry<REALmemoryBlock(std::int32_t)> entry("newMemoryBlock");
  return entry(size);
}
// Null is an answer callers must expect: HostBytes::ofMemoryBlock then reports a size of 0,
// whatever REALMemoryBlockGetSize said.
void* REALMemoryBlockGetPtr(REALmemoryBlock block) {
  static constinit Entry<void*(REALmemoryBlock)> entry("memoryBlockGetPtr");
  return entry(block);
}
std::int32_t REALMemoryBlockGetSize(REALmemoryBlock block) {
  static constinit Entry<std::int32_t(REALmemoryBlock)> entry("memoryBlockGetSize");
  return entry(block);
}

// Folder items.

bool REALFSRefFromFolderItem(REALfolderItem item, FSRef* ref, HFSUniStr255* name) {
  static constinit Entry<bool(REALfolderItem, FSRef*, HFSUniStr255*)> entry("REALFSRefFromFolderItem");
  return entry(item, ref, name);
}
REALfolderItem REALFolderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name) {
  static constinit Entry<REALfolderItem(const FSRef*, const HFSUniStr255*)> entry(
      "REALFolderItemFromParentFSRef");
  return entry(parent, name);
}
REALfolderItem REALFolderItemFromFSSpec(const FSSpec* fsSpec) {
  static constinit Entry<REALfolderItem(const FSSpec*)> entry("FolderItemFromFSSpec");
  return entry(fsSpec);
}

// Threads.

void REALYieldToRB() {
  // Returns at once when the entry point is missing, so a loop that calls this cannot count on
  // other threads having run.
  static constinit Entry<void()> entry("REALYieldToRB");
  entry();
}
