// One-dimensional arrays: packed element storage, references held for
// string, text, date and object elements, the insert and get procedures
// plugins ask for, and the element storage that old hosts let them read.
#include "values/Arrays.h"

#include "objects/Exceptions.h"
#include "objects/HostClasses.h"
#include "runtime/EntryPoints.h"
#include "runtime/State.h"
#include "values/Strings.h"
#include "values/Texts.h"

#include <cstddef>
#include <cstring>

namespace host {

namespace {

// Instance data of an array object. The first two members are at offsets plugins rely on and must
// keep their order. Between operations, bytes holds exactly count times the element size.
struct ArrayState {
  std::int32_t elementType = 0;   // byte offset 24 of the object
  unsigned char storage[8] = {};  // byte offset 28: the storage address, for old hosts
  std::vector<unsigned char> bytes;
  std::size_t count = 0;
};
// Fails the build if storage moves: elementType takes 4 bytes, so storage begins 4 bytes into the
// instance data, at 28 of the object.
static_assert(offsetof(ArrayState, storage) == kArrayStorageOffset - kInstanceDataOffset);

struct ArrayClass : HostState<ArrayState> {
  static void Destruct(REALobject o);
};

// The types whose elements each hold a counted reference that the array must give back when it is
// destroyed.
bool IsReference(std::int32_t type) {
  return type == kTypeString || type == kTypeText || type == kTypeDate || type == kTypeObject;
}

// Zero means the code is not an element type, which NewArray takes as a reason to refuse.
std::size_t ElementSize(std::int32_t type) {
  switch (type) {
    case kTypeInt32:
    case kTypeSingle:
    case kTypeColor:
      return 4;
    case kTypeInt64:
    case kTypeDouble:
      return 8;
    case kTypeBoolean:
      return 1;
    case kTypeString:
    case kTypeText:
    case kTypeDate:
    case kTypeObject:
      return sizeof(void*);
    default:
      return 0;
  }
}

// Copies the pointer out of the byte buffer instead of casting into it, which avoids aliasing
// trouble. Valid only for pointer-sized elements and for i below count.
void* ReferenceAt(const ArrayState& a, std::size_t i) {
  void* p;
  std::memcpy(&p, a.bytes.data() + i * sizeof(void*), sizeof p);
  return p;
}

// Dates are objects, so they share the object count. For plain value types this does nothing, as
// does Release.
void Retain(std::int32_t type, void* p) {
  if (type == kTypeString) LockString(static_cast<REALstring>(p));
  if (type == kTypeText) LockText(static_cast<RuntimeText>(p));
  if (type == kTypeDate || type == kTypeObject) LockObject(static_cast<REALobject>(p));
}

void Release(std::int32_t type, void* p) {
  if (type == kTypeString) UnlockString(static_cast<REALstring>(p));
  if (type == kTypeText) UnlockText(static_cast<RuntimeText>(p));
  if (type == kTypeDate || type == kTypeObject) UnlockObject(static_cast<REALobject>(p));
}

// Gives back the array's references first, while bytes and count can still be read, and leaves the
// rest to the base class.
void ArrayClass::Destruct(REALobject o) {
  ArrayState* a = Of(o);
  if (IsReference(a->elementType))
    for (std::size_t i = 0; i < a->count; ++i)
      Release(a->elementType, ReferenceAt(*a, i));
  HostState<ArrayState>::Destruct(o);
}

abi::REALclassDefinition gArray =
    ClassRecord("Array", nullptr, ArrayClass::kDataSize, &ArrayClass::Construct, &ArrayClass::Destruct);

// Keeps the storage address that old hosts publish in step with the bytes.
void Publish(ArrayState& a) {
  // The vector may move its buffer whenever it grows, so each change of bytes has to be followed
  // by this call or old plugins would read freed memory. An empty array publishes null, as does a
  // host newer than the last version with this storage. A host with no version counts as old here.
  void* address =
      HostVersionAtMost(kLastVersionWithArrayStorage) && !a.bytes.empty() ? a.bytes.data() : nullptr;
  std::memcpy(a.storage, &address, sizeof address);
}

// The array behind a handle that an entry point was given, checked.
ArrayState* Checked(REALarray array, std::int32_t type, const char* who) {
  // A type of 0 accepts any element type. A mismatch, such as the Int32 procedure used on a String
  // array, becomes a ledger fault and a null result, not a host exception.
  ArrayState* a = Usable(array, who) ? ArrayClass::Of(array) : nullptr;
  if (!a) return nullptr;
  if (type && a->elementType != type) {
    TheState().ledger.fault(std::string(who) + ": the array's elements have type code " +
                            std::to_string(a->elementType) + ", not " + std::to_string(type));
    return nullptr;
  }
  return a;
}

// The count is made signed before 1 is taken off, so an empty array reads "0 to -1" and not a huge
// number.
void OutOfBounds(const ArrayState& a, std::int32_t index) {
  RaiseHostException("OutOfBoundsException", "Index " + std::to_string(index) + " is out of bounds (0 to " +
                                                 std::to_string(static_cast<std::int64_t>(a.count) - 1) +
                                                 ")");
}

// Inserts the element's bytes before `index` (0 to count).
void InsertBytes(ArrayState& a, std::size_t index, const void* element) {
  // Works in bytes: inserting at index 2 of three Int32 elements puts 4 bytes at offset 8, and the
  // buffer grows from 12 to 16. The element must point to at least that many bytes.
  std::size_t size = ElementSize(a.elementType);
  auto* p = static_cast<const unsigned char*>(element);
  a.bytes.insert(a.bytes.begin() + static_cast<std::ptrdiff_t>(index * size), p, p + size);
  ++a.count;
  Publish(a);
}

// The procedure handed to plugins, one instance per element type. An index equal to count appends.
// T must have the size that ElementSize gives for Type, because InsertBytes copies that many bytes
// from the value.
template <std::int32_t Type, class T>
void Insert(REALarray array, std::int32_t index, T value) {
  ArrayState* a = Checked(array, Type, "the array insert procedure");
  if (!a) return;
  if (index < 0 || static_cast<std::size_t>(index) > a->count) return OutOfBounds(*a, index);
  if constexpr (std::is_pointer_v<T>) {
    // Null is a valid element and needs no further checks. Other pointers must prove alive before
    // the code below uses them or counts a reference.
    bool live = !value || (Type == kTypeString ? IsLiveString(reinterpret_cast<REALstring>(value))
                           : Type == kTypeText ? IsLiveText(reinterpret_cast<RuntimeText>(value))
                                               : IsLiveObject(reinterpret_cast<REALobject>(value)));
    if (!live) {
      TheState().ledger.fault("the array insert procedure: the value is not alive");
      return;
    }
    // Date and Object arrays both take a REALobject, so only this test keeps other objects out of
    // a Date array.
    if (Type == kTypeDate && value && !DateObjectFields(reinterpret_cast<REALobject>(value))) {
      RaiseHostException("TypeMismatchException", "a Date array holds only dates");
      return;
    }
    // The array takes a reference of its own; the caller's stays with the caller.
    if (value) Retain(Type, value);
  }
  InsertBytes(*a, static_cast<std::size_t>(index), &value);
}

// Copies one element out. Here an index equal to count is out of bounds, and the output is cleared
// before the exception is raised. When Checked refuses the array, the output is left as it was.
template <std::int32_t Type, class T>
void Get(REALarray array, std::int32_t index, T* out) {
  ArrayState* a = Checked(array, Type, "the array get procedure");
  if (!a || !out) return;
  if (index < 0 || static_cast<std::size_t>(index) >= a->count) {
    *out = T{};
    return OutOfBounds(*a, index);
  }
  std::memcpy(out, a->bytes.data() + static_cast<std::size_t>(index) * sizeof(T), sizeof(T));
  if constexpr (std::is_pointer_v<T>) {
    if (*out) Retain(Type, reinterpret_cast<void*>(*out));  // one reference for the caller
  }
}

// The procedures are stored without their types, so whoever calls one must cast it back to the
// signature that belongs to the element type.
struct Procedures {
  std::int32_t type;
  void* insert;
  void* get;
};

// Date and Object need separate rows although both pass a REALobject: the type code compiled into
// each instance drives the checks in Checked and Insert. A new element type needs a row here as
// well as a case in ElementSize.
const Procedures kProcedures[] = {
    {kTypeInt32, reinterpret_cast<void*>(&Insert<kTypeInt32, std::int32_t>),
     reinterpret_cast<void*>(&Get<kTypeInt32, std::int32_t>)},
    {kTypeInt64, reinterpret_cast<void*>(&Insert<kTypeInt64, std::int64_t>),
     reinterpret_cast<void*>(&Get<kTypeInt64, std::int64_t>)},
    {kTypeSingle, reinterpret_cast<void*>(&Insert<kTypeSingle, float>),
     reinterpret_cast<void*>(&Get<kTypeSingle, float>)},
    {kTypeDouble, reinterpret_cast<void*>(&Insert<kTypeDouble, double>),
     reinterpret_cast<void*>(&Get<kTypeDouble, double>)},
    {kTypeBoolean, reinterpret_cast<void*>(&Insert<kTypeBoolean, std::uint8_t>),
     reinterpret_cast<void*>(&Get<kTypeBoolean, std::uint8_t>)},
    {kTypeColor, reinterpret_cast<void*>(&Insert<kTypeColor, std::uint32_t>),
     reinterpret_cast<void*>(&Get<kTypeColor, std::uint32_t>)},
    {kTypeString, reinterpret_cast<void*>(&Insert<kTypeString, REALstring>),
     reinterpret_cast<void*>(&Get<kTypeString, REALstring>)},
    {kTypeText, reinterpret_cast<void*>(&Insert<kTypeText, RuntimeText>),
     reinterpret_cast<void*>(&Get<kTypeText, RuntimeText>)},
    {kTypeDate, reinterpret_cast<void*>(&Insert<kTypeDate, REALobject>),
     reinterpret_cast<void*>(&Get<kTypeDate, REALobject>)},
    {kTypeObject, reinterpret_cast<void*>(&Insert<kTypeObject, REALobject>),
     reinterpret_cast<void*>(&Get<kTypeObject, REALobject>)},
};

const Procedures* ProceduresFor(std::int32_t type) {
  for (const Procedures& p : kProcedures)
    if (p.type == type) return &p;
  return nullptr;
}

}  // namespace

void RegisterArrayClass() {
  // Has to run before NewArray, which creates its objects from this class.
  ArrayClass::cls = RegisterHostClass(gArray);
}

// Makes an array of count zeroed elements: 0, false or a null reference, depending on the type. A
// count of 0 gives an empty array; a negative count or an unknown element type gives null.
REALobject NewArray(std::int32_t elementType, std::int32_t count) {
  std::size_t size = ElementSize(elementType);
  if (!size || count < 0) return nullptr;
  // Asked before the object exists, so a refusal leaves nothing to undo.
  if (!AllocationAllowed(size * static_cast<std::size_t>(count))) return nullptr;
  REALobject o = NewObject(ArrayClass::cls);
  ArrayState* a = ArrayClass::Of(o);
  a->elementType = elementType;
  a->bytes.assign(size * static_cast<std::size_t>(count), 0);
  a->count = static_cast<std::size_t>(count);
  Publish(*a);
  return o;
}

std::int32_t ArrayElementType(REALobject o) {
  ArrayState* a = ArrayClass::Of(o);
  return a ? a->elementType : 0;
}

std::int32_t ArrayCount(REALobject array) {
  ArrayState* a = ArrayClass::Of(array);
  return a ? static_cast<std::int32_t>(a->count) : 0;
}

// Turns a Value into the element type and inserts it at the end through Insert, so the same checks
// and reference counting apply as for plugins. False means the value's kind does not suit the
// array, and nothing was added.
bool ArrayAppend(REALobject array, const Value& v) {
  ArrayState* a = ArrayClass::Of(array);
  if (!a) return false;
  auto at = static_cast<std::int32_t>(a->count);
  switch (a->elementType) {
    case kTypeInt32:
    case kTypeInt64:
      if (!v.isIntegral()) return false;
      // Int32 arrays keep the low 32 bits: 4294967297 is stored as 1.
      if (a->elementType == kTypeInt32)
        Insert<kTypeInt32>(array, at, static_cast<std::int32_t>(v.asInt64()));
      else
        Insert<kTypeInt64>(array, at, v.asInt64());
      return true;
    case kTypeSingle:
      if (!v.isNumber()) return false;
      Insert<kTypeSingle>(array, at, static_cast<float>(v.asDouble()));
      return true;
    case kTypeDouble:
      if (!v.isNumber()) return false;
      Insert<kTypeDouble>(array, at, v.asDouble());
      return true;
    case kTypeBoolean:
      if (v.kind() != Value::Kind::Boolean) return false;
      Insert<kTypeBoolean>(array, at, static_cast<std::uint8_t>(v.asBool()));
      return true;
    case kTypeColor:
      // A plain integer is accepted as a color too.
      if (v.kind() != Value::Kind::Color && !v.isIntegral()) return false;
      Insert<kTypeColor>(array, at, static_cast<std::uint32_t>(v.asInt64()));
      return true;
    case kTypeString:
      if (v.kind() != Value::Kind::String && !v.isNil()) return false;
      Insert<kTypeString>(array, at, v.isNil() ? nullptr : v.string());
      return true;
    case kTypeText:
      if (v.kind() != Value::Kind::Text && !v.isNil()) return false;
      Insert<kTypeText>(array, at, v.isNil() ? nullptr : v.text());
      return true;
    case kTypeDate:
      // Testing for a date here makes a wrong object return false; left to Insert, it would raise
      // a TypeMismatchException.
      if (!v.isNil() && (v.kind() != Value::Kind::Object || !DateObjectFields(v.object()))) return false;
      Insert<kTypeDate>(array, at, v.object());
      return true;
    case kTypeObject:
      if (!v.isNil() && v.kind() != Value::Kind::Object) return false;
      Insert<kTypeObject>(array, at, v.object());
      return true;
    default:
      return false;
  }
}

// Reads the elements into Values in index order and leaves the array unchanged.
std::vector<Value> ArrayElements(REALobject array) {
  std::vector<Value> out;
  ArrayState* a = ArrayClass::Of(array);
  if (!a) return out;
  for (std::size_t i = 0; i < a->count; ++i) {
    const unsigned char* p = a->bytes.data() + i * ElementSize(a->elementType);
    // The argument serves only to choose the type: read(float{}) copies four bytes over that zero
    // and returns them as a float.
    auto read = [p](auto v) {
      std::memcpy(&v, p, sizeof v);
      return v;
    };
    switch (a->elementType) {
      case kTypeInt32:
        out.push_back(Value::int32(read(std::int32_t{})));
        break;
      case kTypeInt64:
        out.push_back(Value::int64(read(std::int64_t{})));
        break;
      case kTypeSingle:
        out.push_back(Value(read(float{})));
        break;
      case kTypeDouble:
        out.push_back(Value(read(double{})));
        break;
      case kTypeBoolean:
        // Any nonzero byte counts as true.
        out.push_back(Value(read(std::uint8_t{}) != 0));
        break;
      case kTypeColor:
        out.push_back(Value::color(read(std::uint32_t{})));
        break;
      case kTypeString:
        out.push_back(Value::string(static_cast<REALstring>(ReferenceAt(*a, i))));
        break;
      case kTypeText:
        out.push_back(Value(TextRef::retain(static_cast<RuntimeText>(ReferenceAt(*a, i)))));
        break;
      default:
        // Only Date and Object arrive here, as NewArray makes no array of a type without a size.
        out.push_back(Value::object(static_cast<REALobject>(ReferenceAt(*a, i))));
        break;
    }
  }
  return out;
}

namespace entry {

// Takes an array type code: two have names of their own, and the others are kTypeArray plus the
// element's code. Whatever is left becomes 0, for no element type. The bound is the last index, so
// 9 makes ten elements and -1 an empty array.
REALarray CreateArray(std::int32_t type, std::int32_t upperBound) {
  std::int32_t element = type == kArrayTypeString   ? kTypeString
                         : type == kArrayTypeObject ? kTypeObject
                         : type > kTypeArray        ? type - kTypeArray
                                                    : 0;
  if (upperBound < -1) return nullptr;
  return NewArray(element, upperBound + 1);
}

// Three elements give 2. An empty array and an unusable handle both give -1.
std::int32_t UBound(REALarray array) {
  ArrayState* a = Checked(array, 0, "RuntimeUBound");
  return a ? static_cast<std::int32_t>(a->count) - 1 : -1;
}

// The procedure depends on the element type alone, so it serves every array of that type and
// checks the array again on each call. Null when the handle is unusable.
void* ArrayInsertProc(REALarray array) {
  ArrayState* a = Checked(array, 0, "RuntimeArrayDirectGetInsertProc");
  const Procedures* p = a ? ProceduresFor(a->elementType) : nullptr;
  return p ? p->insert : nullptr;
}

// Pairs with ArrayInsertProc. For string, text, date and object elements, the procedure returned
// here gives its caller a reference to release.
void* ArrayGetProc(REALarray array) {
  ArrayState* a = Checked(array, 0, "RuntimeArrayDirectGetGetProc");
  const Procedures* p = a ? ProceduresFor(a->elementType) : nullptr;
  return p ? p->get : nullptr;
}

}  // namespace entry

}  // namespace host
