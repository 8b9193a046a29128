// Host types and the conversions between values and C arguments.
#include "calls/Types.h"

#include "objects/Objects.h"
#include "runtime/State.h"
#include "values/Arrays.h"
#include "values/Strings.h"
#include "values/Texts.h"
#include "values/Variants.h"

#include <cstring>
#include <limits>

namespace host {

namespace {

// One row per type name that ResolveType knows without a class lookup. The category selects the
// conversion in Fit, ToSlot and FromResult, and the C type gives the width and signedness libffi
// uses. A name without a row is treated as a class.
struct BuiltIn {
  const char* name;
  Category category;
  CType ctype;
  std::int32_t arrayElement;  // the element code of an array of this type; 0: no such arrays
};

// Several rows agree in category and C type, such as Integer and Int64 or Byte and UInt8. Only the
// spelling tells them apart later, which is why HostType keeps it.
constexpr BuiltIn kBuiltIns[] = {
    {"Integer", Category::Integer, CType::SInt64, kTypeInt64},
    {"Int8", Category::Integer, CType::SInt8, 0},
    {"Int16", Category::Integer, CType::SInt16, 0},
    {"Int32", Category::Integer, CType::SInt32, kTypeInt32},
    {"Int64", Category::Integer, CType::SInt64, kTypeInt64},
    {"UInt8", Category::Integer, CType::UInt8, 0},
    {"Byte", Category::Integer, CType::UInt8, 0},
    {"UInt16", Category::Integer, CType::UInt16, 0},
    {"UInt32", Category::Integer, CType::UInt32, 0},
    {"UInt64", Category::Integer, CType::UInt64, 0},
    {"Single", Category::Real, CType::Float, kTypeSingle},
    {"Double", Category::Real, CType::Double, kTypeDouble},
    {"Boolean", Category::Boolean, CType::UInt8, kTypeBoolean},
    {"Color", Category::Color, CType::UInt32, kTypeColor},
    {"Ptr", Category::Pointer, CType::Pointer, 0},
    {"CString", Category::CString, CType::Pointer, 0},
    {"String", Category::String, CType::Pointer, kTypeString},
    {"Text", Category::Text, CType::Pointer, kTypeText},
    {"Variant", Category::Variant, CType::Pointer, kTypeObject},
    {"Object", Category::Object, CType::Pointer, kTypeObject},
};

// The value kind a C integer type comes back as.
Value IntegerValue(const HostType& t, std::int64_t v) {
  // The choice goes by spelling, not by C type: Integer and Int64 are both 64 bits wide but come
  // back as different kinds. The remaining names, from Int8 to UInt16, come back as the plain
  // integer kind.
  if (SameIdentifier(t.spelled, "Int32")) return Value::int32(static_cast<std::int32_t>(v));
  if (SameIdentifier(t.spelled, "Int64")) return Value::int64(v);
  if (SameIdentifier(t.spelled, "UInt32")) return Value::uint32(static_cast<std::uint32_t>(v));
  if (SameIdentifier(t.spelled, "UInt64")) return Value::uint64(static_cast<std::uint64_t>(v));
  return Value::integer(static_cast<std::intptr_t>(v));
}

// The C type a value kind naturally travels as.
CType NaturalCType(Value::Kind k) {
  // Fit compares this with the parameter's C type to spot an exact match. The default covers the
  // plain integer and Int64 kinds, which both travel as 64-bit signed.
  switch (k) {
    case Value::Kind::Int32:
      return CType::SInt32;
    case Value::Kind::UInt32:
      return CType::UInt32;
    case Value::Kind::UInt64:
      return CType::UInt64;
    default:
      return CType::SInt64;
  }
}

bool FitsInteger(const Value& v, CType t) {
  // Unsigned 64-bit values are handled first because the upper half of their range has no signed
  // equivalent: 2^63 fits UInt64 but not Int64.
  if (v.kind() == Value::Kind::UInt64) {
    std::uint64_t u = v.asUInt64();
    switch (t) {
      case CType::UInt64:
        return true;
      case CType::SInt64:
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      default:
        break;
    }
    // Past this test the value is at most the largest signed one, so asInt64 below keeps it
    // unchanged and the signed comparisons hold.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  }
  std::int64_t i = v.asInt64();
  switch (t) {
    case CType::SInt8:
      return i >= INT8_MIN && i <= INT8_MAX;
    case CType::UInt8:
      return i >= 0 && i <= UINT8_MAX;
    case CType::SInt16:
      return i >= INT16_MIN && i <= INT16_MAX;
    case CType::UInt16:
      return i >= 0 && i <= UINT16_MAX;
    case CType::SInt32:
      return i >= INT32_MIN && i <= INT32_MAX;
    case CType::UInt32:
      return i >= 0 && i <= static_cast<std::int64_t>(UINT32_MAX);
    case CType::UInt64:
      // A signed source is refused when negative, so -1 isn't turned into the largest UInt64.
      return i >= 0;
    default:
      return true;
  }
}

void SetWhy(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

}  // namespace

HostType VoidType() {
  return HostType{};
}

HostType ResolveType(const TypeName& name) {
  HostType t;
  t.spelled = name.name;
  const BuiltIn* builtIn = nullptr;
  for (const BuiltIn& b : kBuiltIns)
    if (SameIdentifier(b.name, name.name)) builtIn = &b;
  if (name.isArray) {
    t.category = Category::Array;
    t.ctype = CType::Pointer;
    t.spelled += "()";
    // A built-in type without array support leaves the element code 0. Fit rejects objects whose
    // element code is 0, so such a parameter accepts nothing but nil.
    if (builtIn)
      t.element = builtIn->arrayElement;
    else
      t.element = SameIdentifier(name.name, "Date") ? kTypeDate : kTypeObject;
    return t;
  }
  if (builtIn) {
    t.category = builtIn->category;
    t.ctype = builtIn->ctype;
    return t;
  }
  // The class isn't looked up here, so a name that isn't registered resolves without an error. Fit
  // does the lookup, and only once it has a live object to check.
  t.category = Category::Object;
  t.ctype = CType::Pointer;
  t.className = name.name;
  return t;
}

ffi_type* FfiType(CType type) {
  switch (type) {
    case CType::Void:
      return &ffi_type_void;
    case CType::UInt8:
      return &ffi_type_uint8;
    case CType::SInt8:
      return &ffi_type_sint8;
    case CType::UInt16:
      return &ffi_type_uint16;
    case CType::SInt16:
      return &ffi_type_sint16;
    case CType::UInt32:
      return &ffi_type_uint32;
    case CType::SInt32:
      return &ffi_type_sint32;
    case CType::UInt64:
      return &ffi_type_uint64;
    case CType::SInt64:
      return &ffi_type_sint64;
    case CType::Float:
      return &ffi_type_float;
    case CType::Double:
      return &ffi_type_double;
    case CType::Pointer:
      return &ffi_type_pointer;
  }
  // The switch handles every listed C type; this return serves a value outside them and gives the
  // function a result on all paths.
  return &ffi_type_void;
}

std::size_t CSize(CType type) {
  // libffi gives its void type a size of 1, so void needs its own case to count as zero bytes.
  return type == CType::Void ? 0 : FfiType(type)->size;
}

// Rates a value for a type: 3 is an exact match, 2 a close one, 1 an accepted conversion and 0 no
// fit. Score adds these up to rank overloads. Cases that break share the general message at the
// end, and `why` is written only on a refusal.
int Fit(const Value& v, const HostType& t, std::string* why) {
  using K = Value::Kind;
  const K k = v.kind();
  switch (t.category) {
    case Category::None:
      return 0;
    case Category::Integer:
      if (!v.isIntegral()) break;
      // The range is checked against the actual value, not its kind: an Int32 holding 200 fits
      // UInt8, one holding 300 doesn't.
      if (!FitsInteger(v, t.ctype)) {
        SetWhy(why, v.describe() + " does not fit " + t.spelled);
        return 0;
      }
      // An Int32 value scores 3 for an Int32 parameter and 2 for an Int64 one, so the overload of
      // the same width wins.
      return NaturalCType(k) == t.ctype ? 3 : 2;
    case Category::Real:
      if (k == K::Single) return t.ctype == CType::Float ? 3 : 2;
      if (k == K::Double) return t.ctype == CType::Double ? 3 : 2;
      // Integers are accepted for real parameters at the lowest score, so a plain integer prefers
      // an Integer overload (3) to a Double one (1).
      if (v.isIntegral()) return 1;
      break;
    case Category::Boolean:
      if (k == K::Boolean) return 3;
      break;
    case Category::Color:
      if (k == K::Color) return 3;
      if (v.isIntegral() && FitsInteger(v, CType::UInt32)) return 1;
      break;
    case Category::Pointer:
      if (k == K::Pointer) return 3;
      if (k == K::Nil) return 1;
      if (v.isIntegral()) return 1;
      break;
    case Category::CString:
      // A string scores one less here than for a String parameter, so the String overload wins
      // when a method has both.
      if (k == K::String) return 2;
      if (k == K::Nil) return 1;
      break;
    case Category::String:
      if (k == K::String) return 3;
      if (k == K::Nil) return 1;
      break;
    case Category::Text:
      if (k == K::Text) return 3;
      if (k == K::Nil) return 1;
      break;
    case Category::Variant:
      // Objects rank above other values because they can be passed as they are, while numbers and
      // strings must be boxed by ToSlot. The scores stay below 3, so an exactly typed overload
      // beats a Variant one. Raw pointers are refused.
      if (k == K::Object) return 2;
      if (k == K::Pointer) break;
      return 1;
    case Category::Object: {
      if (k == K::Nil) return 1;
      if (k != K::Object) break;
      REALobject o = v.object();
      // Liveness is tested before o->cls is read, since the class pointer of a dead object can't
      // be relied on.
      if (!IsLiveObject(o)) {
        SetWhy(why, "the object is not alive");
        return 0;
      }
      // An empty class name comes from the built-in Object type, which takes a live object of
      // whatever class without a lookup.
      if (t.className.empty()) return 2;
      const ClassInfo* cls = FindClass(t.className);
      if (!cls) {
        SetWhy(why, "the class " + t.className + " is not registered");
        return 0;
      }
      if (o->cls == cls) return 3;
      if (o->cls->isSubclassOf(cls)) return 2;
      SetWhy(why, "a " + o->cls->name + " object is not a " + t.className);
      return 0;
    }
    case Category::Array: {
      if (k == K::Nil) return 1;
      if (k != K::Object) break;
      std::int32_t element = ArrayElementType(v.object());
      if (element == 0) {
        SetWhy(why, v.describe() + " is not an array");
        return 0;
      }
      // Element codes must be equal, because the callee gets the array itself and no elements are
      // converted: an Int32 array doesn't fit an Integer() parameter.
      if (element == t.element) return 3;
      SetWhy(why, "an array of type code " + std::to_string(kTypeArray + element) + " is not a " + t.spelled);
      return 0;
    }
  }
  SetWhy(why, v.describe() + " is not a " + t.spelled);
  return 0;
}

// Converts without checking, so callers are expected to have used Fit first. Strings, texts and
// objects enter the slot as borrowed handles, valid only while `v`, or the box in `temps`, is
// alive.
void ToSlot(const Value& v, const HostType& t, Slot& slot, std::vector<Value>& temps) {
  slot.u64 = 0;
  switch (t.category) {
    case Category::None:
      return;
    case Category::Integer:
      slot.i64 = v.asInt64();
      return;
    case Category::Real:
      // A float and a double have different bit patterns, so the value must go into the member
      // that matches the C type; libffi reads the slot's bytes without converting them.
      if (t.ctype == CType::Float)
        slot.f = static_cast<float>(v.asDouble());
      else
        slot.d = v.asDouble();
      return;
    case Category::Boolean:
      slot.u64 = v.asBool() ? 1 : 0;
      return;
    case Category::Color:
      slot.u64 = static_cast<std::uint32_t>(v.asInt64());
      return;
    case Category::Pointer:
      slot.p = v.kind() == Value::Kind::Pointer ? v.asPointer()
               : v.isIntegral() ? reinterpret_cast<void*>(static_cast<std::intptr_t>(v.asInt64()))
                                : nullptr;
      return;
    case Category::CString: {
      // Nil is passed as the address of a zero byte, so the callee sees an empty C string and not
      // a null pointer. Other strings are passed as a pointer into their own buffer, without a
      // copy.
      static char empty[1] = {0};
      REALstring s = v.isNil() ? nullptr : v.string();
      slot.p = s ? s->buffer + 1 : empty;
      return;
    }
    case Category::String:
      slot.p = v.isNil() ? nullptr : v.string();
      return;
    case Category::Text:
      slot.p = v.isNil() ? nullptr : v.text();
      return;
    case Category::Variant:
      if (v.kind() == Value::Kind::Object || v.isNil()) {
        slot.p = v.object();
      } else {
        // The new box is owned by `temps`, so the caller must keep that vector until the callee
        // has returned. CArgs does so with temps_.
        temps.push_back(Value(ObjectRef::adopt(BoxValue(v))));
        slot.p = temps.back().object();
      }
      return;
    case Category::Object:
    case Category::Array:
      slot.p = v.object();
      return;
  }
}

namespace {

// Cuts the raw word to the declared width and then extends it by sign or with zeros, so higher
// bits left in the word don't matter. A raw 0xFFFFFFFF gives -1 for Int32 and 4294967295 for
// UInt32.
std::int64_t IntegerFromRaw(CType t, std::uint64_t raw) {
  switch (t) {
    case CType::SInt8:
      return static_cast<std::int8_t>(raw);
    case CType::UInt8:
      return static_cast<std::uint8_t>(raw);
    case CType::SInt16:
      return static_cast<std::int16_t>(raw);
    case CType::UInt16:
      return static_cast<std::uint16_t>(raw);
    case CType::SInt32:
      return static_cast<std::int32_t>(raw);
    case CType::UInt32:
      return static_cast<std::uint32_t>(raw);
    default:
      return static_cast<std::int64_t>(raw);
  }
}

// A returned handle must be alive; anything else is recorded, not trusted.
template <class Handle>
bool CheckReturned(Handle p, bool alive, const HostType& t) {
  // Null is accepted as a valid nil result; a fault is recorded only for a handle that is set but
  // not alive.
  if (!p || alive) return true;
  TheState().ledger.fault("a function declared to return " + t.spelled + " returned a " + t.spelled +
                          " that is not alive");
  return false;
}

}  // namespace

Value FromResult(const HostType& t, const Slot& slot) {
  switch (t.category) {
    case Category::None:
      return Value();
    case Category::Integer:
      return IntegerValue(t, IntegerFromRaw(t.ctype, slot.raw));
    case Category::Real:
      return t.ctype == CType::Float ? Value(slot.f) : Value(slot.d);
    case Category::Boolean:
      // Only the low byte counts, as a Boolean is declared to libffi as an 8-bit type: a raw 0x100
      // is false.
      return Value((slot.raw & 0xFF) != 0);
    case Category::Color:
      return Value::color(static_cast<std::uint32_t>(slot.raw));
    case Category::Pointer:
      return Value::pointer(slot.p);
    case Category::CString:
      return slot.p ? Value(std::string_view(static_cast<const char*>(slot.p))) : Value(std::string_view());
    case Category::String: {
      auto s = static_cast<REALstring>(slot.p);
      if (!CheckReturned(s, IsLiveString(s), t)) return Value(std::string_view());
      // The returned reference is adopted, so the Value takes over the one the callee handed back.
      // The text and object cases below do the same. A dead handle is never adopted: it gives an
      // empty string here and nil there.
      return Value(StringRef::adopt(s));
    }
    case Category::Text: {
      auto x = static_cast<RuntimeText>(slot.p);
      if (!CheckReturned(x, IsLiveText(x), t)) return Value();
      return Value(TextRef::adopt(x));
    }
    case Category::Variant:
    case Category::Object:
    case Category::Array: {
      auto o = static_cast<REALobject>(slot.p);
      if (!CheckReturned(o, IsLiveObject(o), t)) return Value();
      return Value(ObjectRef::adopt(o));
    }
  }
  return Value();
}

// These categories carry no reference to count, so their bytes can be copied to and from memory
// freely. FromMemory, ToMemory and ByRef arguments depend on that.
bool IsScalar(Category category) {
  switch (category) {
    case Category::Integer:
    case Category::Real:
    case Category::Boolean:
    case Category::Color:
    case Category::Pointer:
      return true;
    default:
      return false;
  }
}

Value FromMemory(const HostType& t, const void* memory) {
  if (!IsScalar(t.category))
    throw Error("the host serves only numbers and pointers from memory, not " + t.spelled);
  Slot slot{};
  // Copies exactly the type's size into a zeroed slot. Copying the whole slot would read past a
  // small field, and past the instance data for the last one.
  std::memcpy(&slot, memory, CSize(t.ctype));
  return FromResult(t, slot);
}

void ToMemory(const Value& v, const HostType& t, void* memory) {
  if (!IsScalar(t.category))
    throw Error("the host serves only numbers and pointers from memory, not " + t.spelled);
  Slot slot{};
  std::vector<Value> unused;
  ToSlot(v, t, slot, unused);
  // Writes no more than the type's own bytes, so an Int16 property changes two bytes and leaves
  // its neighbours alone. The value must have passed Fit, as WriteProperty ensures.
  std::memcpy(memory, &slot, CSize(t.ctype));
}

Value FromDefault(const DefaultValue& d, const HostType& t) {
  using K = DefaultValue::Kind;
  switch (t.category) {
    case Category::Integer:
      // A real default is cut toward zero, so 2.9 becomes 2, and a Boolean one becomes 1 or 0.
      return IntegerValue(t, d.kind == K::Real      ? static_cast<std::int64_t>(d.real)
                             : d.kind == K::Boolean ? d.boolean
                                                    : d.integer);
    case Category::Real:
      return Value(d.kind == K::Real ? d.real : static_cast<double>(d.integer));
    case Category::Boolean:
      return Value(d.kind == K::Boolean ? d.boolean : d.integer != 0);
    case Category::Color:
      return Value::color(static_cast<std::uint32_t>(d.integer));
    case Category::String:
    case Category::CString:
      // A default that isn't a string, nil included, becomes the empty string.
      return d.kind == K::String ? Value(d.string) : Value(std::string_view());
    case Category::Variant:
      // A Variant has no type of its own to convert to, so the default keeps the kind it was
      // written with.
      switch (d.kind) {
        case K::Nil:
          return Value();
        case K::Integer:
          return Value::integer(static_cast<std::intptr_t>(d.integer));
        case K::Real:
          return Value(d.real);
        case K::Boolean:
          return Value(d.boolean);
        case K::String:
          return Value(d.string);
      }
      return Value();
    default:
      // Pointer, Text, Object and Array parameters get nil whatever the declared default is;
      // ToSlot then passes null for a pointer or text.
      return Value();
  }
}

}  // namespace host
