// Value: one argument or result of a call, holding a reference to the host
// string, text or object it carries.
#include <host/Value.h>

#include "objects/Objects.h"
#include "values/Strings.h"
#include "values/Texts.h"

#include <cstdio>
#include <utility>

namespace host {

// Carries one tagged value in or out of a call: kind_ says whether i_ (integers, Boolean, Color),
// d_ (Single, Double) or p_ (pointers and host references) holds it. Constructors that take a Ref
// take over its reference, a copy adds one through retainHeld, and the destructor drops it through
// releaseHeld, so a Value holding a non-null String, Text or Object owns one reference. The
// readers check kind_ first and throw an Error worded by describe on a mismatch. The traits hooks
// lock and unlock under the Ref type's own name.
void ObjectTraits::retain(REALobjectStruct* o) {
  LockObject(o, "ObjectRef");
}
void ObjectTraits::release(REALobjectStruct* o) {
  UnlockObject(o, "ObjectRef");
}
void StringTraits::retain(REALstringStruct* s) {
  LockString(s, "StringRef");
}
void StringTraits::release(REALstringStruct* s) {
  UnlockString(s, "StringRef");
}
void TextTraits::retain(REALtextStruct* t) {
  LockText(t, "TextRef");
}
void TextTraits::release(REALtextStruct* t) {
  UnlockText(t, "TextRef");
}

// A null pointer becomes the empty string here, because a string_view may not be built from null.
Value::Value(const char* utf8) : Value(std::string_view(utf8 ? utf8 : "")) {}

Value::Value(std::string_view utf8) : kind_(Kind::String) {
  // The empty string travels as null, as the host passes it.
  if (!utf8.empty()) p_ = NewString(utf8, kEncodingUTF8);
}

// release() hands the reference over without touching the count, so no lock is needed here or in
// the next two constructors.
Value::Value(StringRef s) : kind_(Kind::String), p_(s.release()) {}
Value::Value(TextRef t) : kind_(Kind::Text), p_(t.release()) {}
Value::Value(ObjectRef o) {
  // A null reference is not tagged Object; the value keeps its default members.
  if (o) {
    kind_ = Kind::Object;
    p_ = o.release();
  }
}

// The pointer is borrowed: retainHeld and releaseHeld skip Kind::Pointer, so the caller must keep
// the memory alive.
Value Value::pointer(void* p) {
  Value v;
  v.kind_ = Kind::Pointer;
  v.p_ = p;
  return v;
}

Value Value::bytes(std::string_view bytes, Encoding encoding) {
  Value v;
  v.kind_ = Kind::String;
  // Takes over the reference of the new string. Unlike the string_view constructor, this passes
  // empty input to NewString too.
  v.p_ = NewString(bytes, encoding);
  return v;
}

Value Value::object(REALobject o) {
  // retain adds a reference for the Value, so the caller keeps the one it had.
  return Value(ObjectRef::retain(o));
}

Value Value::string(REALstring s) {
  return Value(StringRef::retain(s));
}

// Has to cover the same kinds as releaseHeld. A kind handled in only one of them would leak its
// reference or drop it once too often.
void Value::retainHeld() {
  if (!p_) return;
  if (kind_ == Kind::String) LockString(static_cast<REALstring>(p_), "Value");
  if (kind_ == Kind::Text) LockText(static_cast<RuntimeText>(p_), "Value");
  if (kind_ == Kind::Object) LockObject(static_cast<REALobject>(p_), "Value");
}

void Value::releaseHeld() {
  if (!p_) return;
  if (kind_ == Kind::String) UnlockString(static_cast<REALstring>(p_), "Value");
  if (kind_ == Kind::Text) UnlockText(static_cast<RuntimeText>(p_), "Value");
  if (kind_ == Kind::Object) UnlockObject(static_cast<REALobject>(p_), "Value");
}

Value::Value(const Value& o) : kind_(o.kind_), i_(o.i_), d_(o.d_), p_(o.p_) {
  // The members were copied raw, so for a moment two Values share one reference; this adds the
  // second.
  retainHeld();
}

Value::Value(Value&& o) noexcept
    : kind_(std::exchange(o.kind_, Kind::Nil)), i_(o.i_), d_(o.d_), p_(std::exchange(o.p_, nullptr)) {}

// The parameter is already a copy or a moved value, so swapping cannot fail. The old contents
// leave with o and are released by its destructor, which also makes self-assignment work.
Value& Value::operator=(Value o) noexcept {
  std::swap(kind_, o.kind_);
  std::swap(i_, o.i_);
  std::swap(d_, o.d_);
  std::swap(p_, o.p_);
  return *this;
}

Value::~Value() {
  releaseHeld();
}

// Boolean and Color are left out although they also live in i_, so number conversions do not
// accept them by accident.
bool Value::isIntegral() const {
  switch (kind_) {
    case Kind::Integer:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::UInt32:
    case Kind::UInt64:
      return true;
    default:
      return false;
  }
}

bool Value::isNumber() const {
  return isIntegral() || kind_ == Kind::Single || kind_ == Kind::Double;
}

static Error WrongKind(const Value& v, const char* wanted) {
  return Error("the value " + v.describe() + " is not " + wanted);
}

bool Value::asBool() const {
  if (kind_ != Kind::Boolean) throw WrongKind(*this, "a Boolean");
  return i_ != 0;
}

std::int64_t Value::asInt64() const {
  // Color passes as well as the integer kinds. A UInt64 above the signed range comes back as its
  // bits: 18446744073709551615 reads as -1, and asUInt64 turns it back.
  if (!isIntegral() && kind_ != Kind::Color) throw WrongKind(*this, "an integer");
  return i_;
}

std::uint64_t Value::asUInt64() const {
  return static_cast<std::uint64_t>(asInt64());
}

double Value::asDouble() const {
  if (kind_ == Kind::Single || kind_ == Kind::Double) return d_;
  // The cast to unsigned must come before the conversion, or a stored 18446744073709551615 would
  // give -1.0 and not about 1.8e19.
  if (kind_ == Kind::UInt64) return static_cast<double>(static_cast<std::uint64_t>(i_));
  if (isIntegral()) return static_cast<double>(i_);
  throw WrongKind(*this, "a number");
}

std::string Value::asString() const {
  if (kind_ == Kind::String) {
    // A null string is the empty string, not an error.
    if (!p_) return std::string();
    auto utf8 = StringToUTF8(static_cast<REALstring>(p_));
    if (!utf8) throw Error("the string's bytes are not valid in its encoding");
    return *utf8;
  }
  if (kind_ == Kind::Text) {
    std::string out;
    if (p_) {
      const std::u16string& t = static_cast<RuntimeText>(p_)->text;
      // UTF-16 to UTF-8 through the host's string conversion.
      REALstring s =
          NewString(std::string_view(reinterpret_cast<const char*>(t.data()), t.size() * 2), kEncodingUTF16);
      auto utf8 = StringToUTF8(s);
      // s is a temporary string with its own reference. utf8 already holds the converted bytes, so
      // it can go before they are read.
      UnlockString(s);
      if (utf8) out = *utf8;
    }
    return out;
  }
  throw WrongKind(*this, "a String or Text");
}

void* Value::asPointer() const {
  if (kind_ == Kind::Pointer) return p_;
  // Nil stands for a null pointer, so it is accepted where a Ptr is wanted.
  if (kind_ == Kind::Nil) return nullptr;
  throw WrongKind(*this, "a Ptr");
}

// The handle is borrowed and not locked: it lasts only as long as this Value holds it. It may be
// null, for an empty string. The same borrowing applies to text() and object().
REALstring Value::string() const {
  if (kind_ != Kind::String) throw WrongKind(*this, "a String");
  return static_cast<REALstring>(p_);
}

RuntimeText Value::text() const {
  if (kind_ != Kind::Text) throw WrongKind(*this, "a Text");
  return static_cast<RuntimeText>(p_);
}

REALobject Value::object() const {
  if (kind_ == Kind::Nil) return nullptr;
  if (kind_ != Kind::Object) throw WrongKind(*this, "an object");
  return static_cast<REALobject>(p_);
}

const char* Value::kindName(Kind kind) {
  switch (kind) {
    case Kind::Nil:
      return "Nil";
    case Kind::Boolean:
      return "Boolean";
    case Kind::Integer:
      return "Integer";
    case Kind::Int32:
      return "Int32";
    case Kind::Int64:
      return "Int64";
    case Kind::UInt32:
      return "UInt32";
    case Kind::UInt64:
      return "UInt64";
    case Kind::Single:
      return "Single";
    case Kind::Double:
      return "Double";
    case Kind::Color:
      return "Color";
    case Kind::Pointer:
      return "Ptr";
    case Kind::String:
      return "String";
    case Kind::Text:
      return "Text";
    case Kind::Object:
      return "Object";
  }
  return "?";
}

std::string Value::describe() const {
  std::string name = kindName(kind_);
  switch (kind_) {
    case Kind::Nil:
      return "Nil";
    case Kind::Boolean:
      return i_ ? "Boolean True" : "Boolean False";
    // UInt64 is printed apart from the other integers, since its upper half would show as negative
    // numbers from i_.
    case Kind::UInt64:
      return name + " " + std::to_string(static_cast<std::uint64_t>(i_));
    case Kind::Integer:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::UInt32:
      return name + " " + std::to_string(i_);
    case Kind::Color: {
      char hex[16];
      // The result is at least eight digits: 255 prints as &h000000FF.
      std::snprintf(hex, sizeof hex, "&h%08X", static_cast<unsigned>(i_));
      return name + " " + hex;
    }
    case Kind::Single:
    case Kind::Double: {
      char text[40];
      std::snprintf(text, sizeof text, "%.9g", d_);
      return name + " " + text;
    }
    case Kind::Pointer: {
      char text[40];
      std::snprintf(text, sizeof text, "%p", p_);
      return name + " " + text;
    }
    case Kind::String:
    case Kind::Text: {
      std::string text;
      // WrongKind calls describe while it builds an error, so a string that cannot be converted
      // must not throw a second one from here.
      try {
        text = asString();
      } catch (const Error&) {
        return name + " (bytes not valid in their encoding)";
      }
      // Counts bytes: a text of 61 is cut to 57 plus three dots, 60 in all, while one of 60 stays
      // whole.
      if (text.size() > 60) text = text.substr(0, 57) + "...";
      return name + " \"" + text + "\"";
    }
    case Kind::Object:
      return ClassNameOf(static_cast<REALobject>(p_)) + " object";
  }
  return name;
}

}  // namespace host
