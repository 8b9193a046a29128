// Host values for C++ code (tests, tools): owning references to host
// objects, strings and texts, and `Value`, one argument or result of a call.
//
// Every reference here is counted in the host's ledger like one a plugin
// holds, so a test that keeps a Value alive past its end shows as a leak.
// Host values are used on host threads only (see Host::startThread).
#pragma once

#include <host/Abi.h>
#include <support/Ref.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

// What the C++ API throws for a misuse it cannot report otherwise (reading a
// Value as the wrong kind, CallResult::get on a failed call).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ObjectTraits {
  static void retain(REALobjectStruct* o);
  static void release(REALobjectStruct* o);
};
struct StringTraits {
  static void retain(REALstringStruct* s);
  static void release(REALstringStruct* s);
};
struct TextTraits {
  static void retain(REALtextStruct* t);
  static void release(REALtextStruct* t);
};
using ObjectRef = support::Ref<REALobjectStruct, ObjectTraits>;
using StringRef = support::Ref<REALstringStruct, StringTraits>;
using TextRef = support::Ref<REALtextStruct, TextTraits>;

class Value {
 public:
  enum class Kind : std::uint8_t {
    Nil,
    Boolean,
    Integer,  // the host's Integer: pointer-sized
    Int32,
    Int64,
    UInt32,
    UInt64,
    Single,
    Double,
    Color,
    Pointer,
    String,  // a host string; a null string is the empty string
    Text,
    Object,  // a host object (instances, memory blocks, dictionaries, variants, arrays, ...)
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : kind_(Kind::Boolean), i_(b) {}
  Value(int i) : kind_(Kind::Integer), i_(i) {}
  Value(long i) : kind_(Kind::Integer), i_(i) {}
  Value(double d) : kind_(Kind::Double), d_(d) {}
  Value(float f) : kind_(Kind::Single), d_(f) {}
  // A new host string holding UTF-8 text, encoding UTF-8.
  Value(const char* utf8);
  Value(std::string_view utf8);
  Value(const std::string& utf8) : Value(std::string_view(utf8)) {}
  Value(StringRef s);
  Value(TextRef t);
  Value(ObjectRef o);  // a null reference is nil

  static Value integer(std::intptr_t v) { return Value(Kind::Integer, v); }
  static Value int32(std::int32_t v) { return Value(Kind::Int32, v); }
  static Value int64(std::int64_t v) { return Value(Kind::Int64, v); }
  static Value uint32(std::uint32_t v) { return Value(Kind::UInt32, v); }
  static Value uint64(std::uint64_t v) { return Value(Kind::UInt64, static_cast<std::int64_t>(v)); }
  static Value single(float v) { return Value(v); }
  static Value color(std::uint32_t v) { return Value(Kind::Color, v); }
  static Value pointer(void* p);
  // A string of raw bytes tagged with an encoding.
  static Value bytes(std::string_view bytes, Encoding encoding);
  // Shares a reference to a handle (adds one).
  static Value object(REALobject o);
  static Value string(REALstring s);

  Value(const Value& o);
  Value(Value&& o) noexcept;
  Value& operator=(Value o) noexcept;
  ~Value();

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::Nil; }
  bool isNumber() const;  // the integer kinds, Single, Double
  bool isIntegral() const;

  // Readers. A value of another kind throws host::Error.
  bool asBool() const;
  std::int64_t asInt64() const;    // integer kinds and Color
  std::uint64_t asUInt64() const;  // integer kinds and Color, as their bits
  double asDouble() const;         // any number
  std::string asString() const;    // a String (converted to UTF-8 from its encoding) or a Text
  void* asPointer() const;
  REALstring string() const;  // the handle (null for the empty string)
  RuntimeText text() const;
  REALobject object() const;  // null for nil

  // "Integer 5", "String \"abc\"", "NSImageQRX object", for messages.
  std::string describe() const;
  static const char* kindName(Kind kind);

 private:
  Value(Kind k, std::int64_t i) : kind_(k), i_(i) {}
  void releaseHeld();
  void retainHeld();

  Kind kind_ = Kind::Nil;
  std::int64_t i_ = 0;  // integers, Boolean, Color
  double d_ = 0;        // Single, Double
  void* p_ = nullptr;   // Pointer, or the held string/text/object handle (one reference)
};

}  // namespace host
