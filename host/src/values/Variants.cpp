// Variants: boxes for plain values with their type codes, the variant view
// of every host object, the conversions between variant values, and the
// variant entry points.
#include "values/Variants.h"

#include "objects/HostClasses.h"
#include "runtime/EntryPoints.h"
#include "values/Arrays.h"
#include "values/Strings.h"
#include "values/Texts.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace host {

namespace {

// Boxes plain values as objects of one host class and converts them back. BoxValue picks a type
// code and stores the data in the matching VariantState field; UnboxValue reads the code and
// rebuilds a Value, on which the numeric, Boolean and string conversions work. Objects other than
// boxes are not wrapped: they are locked and passed on as their own variant. SameKey and KeyHash
// both work on unboxed values and have to change together. The class must be registered before the
// first box is made, and the property getters and entry functions are thin layers over these
// conversions.
struct VariantState {
  std::int32_t type = kTypeNil;
  // Makes UnboxValue read the bits of i as unsigned; it is looked at only for kTypeInt64.
  bool isUnsigned = false;
  std::int64_t i = 0;  // integers, booleans, colours, currency (in ten-thousandths)
  double d = 0;        // singles and doubles
  StringRef s;         // the string codes
  TextRef t;           // Text
};
using Box = HostState<VariantState>;

// These codes keep their data in s. BoxValue, UnboxValue and VariantString all ask here, so a new
// string code belongs in this list.
bool IsStringCode(std::int32_t type) {
  switch (type) {
    case kTypeString:
    case kTypeCString:
    case kTypeWString:
    case kTypeCFStringRef:
    case kTypeOSType:
    case kTypePString:
      return true;
    default:
      return false;
  }
}

// The fields still hold their defaults, so the caller must fill the one that belongs to the type.
// It also owns the new object's reference.
REALobject NewBox(std::int32_t type) {
  REALobject o = NewObject(Box::cls);
  Box::Of(o)->type = type;
  return o;
}

REALobject BoxInteger(std::int32_t type, std::int64_t i, bool isUnsigned = false) {
  REALobject o = NewBox(type);
  Box::Of(o)->i = i;
  Box::Of(o)->isUnsigned = isUnsigned;
  return o;
}

REALobject BoxReal(std::int32_t type, double d) {
  REALobject o = NewBox(type);
  Box::Of(o)->d = d;
  return o;
}

REALobject BoxString(std::int32_t type, REALstring s) {
  REALobject o = NewBox(type);
  // The box takes a reference of its own; the caller's stays with the caller.
  Box::Of(o)->s = StringRef::retain(s);
  return o;
}

REALobject BoxText(RuntimeText t) {
  REALobject o = NewBox(kTypeText);
  Box::Of(o)->t = TextRef::retain(t);
  return o;
}

// Val: the number a string starts with (after blanks), 0 when none; "&h" hex.
double ParseNumber(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return 0;
  // Hex digits are read as an unsigned 64-bit number: " &hFF" skips the blank and gives 255.
  if (text.compare(i, 2, "&h") == 0 || text.compare(i, 2, "&H") == 0)
    return static_cast<double>(std::strtoull(text.c_str() + i + 2, nullptr, 16));
  // Reading stops at the first character that does not fit, so "12abc" gives 12 and "abc" gives 0.
  return std::strtod(text.c_str() + i, nullptr);
}

std::string FormatReal(double d, bool single) {
  char buffer[64];
  // to_chars writes the shortest digits that read back to the same value. A Single must be
  // narrowed first: 0.1 held as a float prints as 0.1, but widened to double it would print as
  // 0.10000000149011612.
  auto r = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(d))
                  : std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, r.ptr);
}

std::string FormatCurrency(std::int64_t tenThousandths) {
  std::string sign = tenThousandths < 0 ? "-" : "";
  // Negating in unsigned arithmetic also works for the lowest int64, whose positive value does not
  // fit in the signed type.
  std::uint64_t u = tenThousandths < 0 ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                       : static_cast<std::uint64_t>(tenThousandths);
  std::string text = sign + std::to_string(u / 10000);
  if (std::uint64_t fraction = u % 10000) {
    char digits[8];
    // The zeros in front matter: 120050 splits into 12 and 50, padded to "0050", then loses its
    // last zero to give 12.005.
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string f = digits;
    while (!f.empty() && f.back() == '0')
      f.pop_back();
    text += "." + f;
  }
  return text;
}

// Drops the fraction and clamps to the int64 range, because casting a NaN or a double out of range
// is undefined. The limit is 2^63 as a double, one above the largest int64, hence >= and not >.
std::int64_t Truncated(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// Gives UTF-16 for texts and strings, so both can be compared as the same kind of key. A null text
// counts as empty; other kinds, and strings that cannot be converted, give nothing.
std::optional<std::u16string> TextOf(const Value& v) {
  if (v.kind() == Value::Kind::Text) return v.text() ? v.text()->text : std::u16string();
  if (v.kind() == Value::Kind::String) return StringToUTF16(v.string());
  return std::nullopt;
}

// The variant properties, answering for any object.
std::int32_t GetType(REALobject o, std::intptr_t) {
  return VarTypeOf(o);
}
std::int32_t GetInt32(REALobject o, std::intptr_t) {
  // Keeps the low 32 bits: 4294967301 gives 5.
  return static_cast<std::int32_t>(VariantInt64(o));
}
std::int64_t GetInt64(REALobject o, std::intptr_t) {
  return VariantInt64(o);
}
float GetSingle(REALobject o, std::intptr_t) {
  return static_cast<float>(VariantDouble(o));
}
double GetDouble(REALobject o, std::intptr_t) {
  return VariantDouble(o);
}
std::uint8_t GetBoolean(REALobject o, std::intptr_t) {
  return VariantBoolean(o);
}
std::uint32_t GetColor(REALobject o, std::intptr_t) {
  return static_cast<std::uint32_t>(VariantInt64(o));
}
REALstring GetString(REALobject o, std::intptr_t) {
  return VariantString(o);
}
RuntimeText GetText(REALobject o, std::intptr_t) {
  Value v = UnboxValue(o);
  if (v.kind() == Value::Kind::Text) {
    // v drops its own reference when it leaves scope, so the caller's must be taken before that.
    LockText(v.text());
    return v.text();
  }
  REALstring s = VariantString(o);
  auto text = StringToUTF16(s);
  // VariantString gave this function a reference, which ends once the characters have been
  // converted.
  UnlockString(s);
  return text ? NewText(*text) : nullptr;
}
// The object a variant holds (itself, for any object but a box); nil for boxes.
REALobject GetObject(REALobject o, std::intptr_t) {
  if (!o || Box::Of(o)) return nullptr;
  // The getter's result carries a reference for its caller.
  LockObject(o);
  return o;
}
REALobject GetDate(REALobject o, std::intptr_t) {
  // A date is its own variant, so after the type check GetObject supplies the locked object.
  return VarTypeOf(o) == kTypeDate ? GetObject(o, 0) : nullptr;
}

// The type named in a row has to agree with what its getter returns. IntegerValue, LongValue and
// Int64Value share one 64-bit getter.
abi::REALproperty gProperties[] = {
    PropertyRecord("Type", "Int32", Proc(&GetType), nullptr),
    PropertyRecord("Int32Value", "Int32", Proc(&GetInt32), nullptr),
    PropertyRecord("IntegerValue", "Integer", Proc(&GetInt64), nullptr),
    PropertyRecord("LongValue", "Int64", Proc(&GetInt64), nullptr),
    PropertyRecord("Int64Value", "Int64", Proc(&GetInt64), nullptr),
    PropertyRecord("SingleValue", "Single", Proc(&GetSingle), nullptr),
    PropertyRecord("DoubleValue", "Double", Proc(&GetDouble), nullptr),
    PropertyRecord("BooleanValue", "Boolean", Proc(&GetBoolean), nullptr),
    PropertyRecord("ColorValue", "Color", Proc(&GetColor), nullptr),
    PropertyRecord("StringValue", "String", Proc(&GetString), nullptr),
    PropertyRecord("TextValue", "Text", Proc(&GetText), nullptr),
    PropertyRecord("DateValue", "Date", Proc(&GetDate), nullptr),
    PropertyRecord("ObjectValue", "Object", Proc(&GetObject), nullptr),
};

abi::REALclassDefinition gVariant =
    ClassRecord("Variant", nullptr, Box::kDataSize, &Box::Construct, &Box::Destruct, gProperties);

}  // namespace

void RegisterVariantClass() {
  // NewBox creates its objects from Box::cls, so this has to run before any value is boxed.
  Box::cls = RegisterHostClass(gVariant);
}

const ClassInfo* VariantClass() {
  return Box::cls;
}

REALobject BoxValue(const Value& v) {
  using K = Value::Kind;
  switch (v.kind()) {
    case K::Nil:
    // A pointer has no variant form here and becomes null, just as Nil does.
    case K::Pointer:
      return nullptr;
    case K::Boolean:
      return BoxInteger(kTypeBoolean, v.asBool());
    case K::Int32:
      return BoxInteger(kTypeInt32, v.asInt64());
    case K::Integer:
    case K::Int64:
      return BoxInteger(kTypeInt64, v.asInt64());
    case K::UInt32:
    case K::UInt64:
      // Unsigned values keep all their bits in the 64-bit code.
      return BoxInteger(kTypeInt64, v.asInt64(), true);
    case K::Single:
      return BoxReal(kTypeSingle, v.asDouble());
    case K::Double:
      return BoxReal(kTypeDouble, v.asDouble());
    case K::Color:
      return BoxInteger(kTypeColor, v.asInt64());
    case K::String:
      return BoxString(kTypeString, v.string());
    case K::Text:
      return BoxText(v.text());
    case K::Object:
      // No box is made: the object itself is returned, with a new reference for the caller.
      LockObject(v.object());
      return v.object();
  }
  return nullptr;
}

// Stricter than the conversions below: a number is not made from a string, nor a Boolean from a
// number. The value's kind must suit the code, or the result is null.
REALobject BoxValue(const Value& v, VariantType type) {
  switch (type) {
    case kTypeNil:
      return nullptr;
    case kTypeInt32:
    case kTypeInt64:
      return v.isIntegral() ? BoxInteger(type, v.asInt64(), v.kind() == Value::Kind::UInt64) : nullptr;
    case kTypeSingle:
    case kTypeDouble:
      return v.isNumber() ? BoxReal(type, v.asDouble()) : nullptr;
    case kTypeCurrency:
      // Stored in ten-thousandths and rounded to the nearest: 1.23456 becomes 12346, which reads
      // back as 1.2346.
      return v.isNumber() ? BoxInteger(type, std::llround(v.asDouble() * 10000)) : nullptr;
    case kTypeBoolean:
      return v.kind() == Value::Kind::Boolean ? BoxInteger(type, v.asBool()) : nullptr;
    case kTypeColor:
      return v.kind() == Value::Kind::Color || v.isIntegral() ? BoxInteger(type, v.asInt64()) : nullptr;
    case kTypeText:
      if (v.kind() == Value::Kind::Text) return BoxText(v.text());
      if (auto text = TextOf(v)) {
        // t holds the new text's first reference and BoxText adds another. When t goes out of
        // scope, the box is the only owner.
        TextRef t = TextRef::adopt(NewText(*text));
        return BoxText(t.get());
      }
      return nullptr;
    default:
      break;
  }
  // The String-to-Text conversion above has no counterpart here: a Text is refused for a string
  // code.
  if (IsStringCode(type)) return v.kind() == Value::Kind::String ? BoxString(type, v.string()) : nullptr;
  // Objects are their own variants: the code must be the object's own.
  if (v.kind() == Value::Kind::Object && VarTypeOf(v.object()) == type) {
    LockObject(v.object());
    return v.object();
  }
  return nullptr;
}

// Goes from the specific to the general: box, array, date, then plain object. Null and objects no
// longer alive count as nil. An array's code is kTypeArray plus its element code, and an element
// code of 0 means that the object is no array.
std::int32_t VarTypeOf(REALobject o) {
  if (!o || !IsLiveObject(o)) return kTypeNil;
  if (VariantState* b = Box::Of(o)) return b->type;
  if (std::int32_t element = ArrayElementType(o)) return kTypeArray + element;
  if (DateObjectFields(o)) return kTypeDate;
  return kTypeObject;
}

Value UnboxValue(REALobject o) {
  if (!o || !IsLiveObject(o)) return Value();
  VariantState* b = Box::Of(o);
  // An object that is no box comes back as a Value with its own reference.
  if (!b) return Value::object(o);
  switch (b->type) {
    case kTypeBoolean:
      return Value(b->i != 0);
    case kTypeInt32:
      return Value::int32(static_cast<std::int32_t>(b->i));
    case kTypeInt64:
      // Without the flag, a boxed UInt64 of 18446744073709551615 would come back as -1.
      return b->isUnsigned ? Value::uint64(static_cast<std::uint64_t>(b->i)) : Value::int64(b->i);
    case kTypeSingle:
      return Value(static_cast<float>(b->d));
    case kTypeDouble:
      return Value(b->d);
    case kTypeCurrency:
      // Currency turns into a Double here, which may not be exact. VariantInt64 and VariantString
      // therefore read b->i before they unbox.
      return Value(static_cast<double>(b->i) / 10000);
    case kTypeColor:
      return Value::color(static_cast<std::uint32_t>(b->i));
    case kTypeText:
      // A box with a null text still unboxes to a real, empty one; adopt takes over the new text's
      // only reference.
      return b->t ? Value(b->t) : Value(TextRef::adopt(NewText(u"")));
    default:
      if (IsStringCode(b->type)) return Value(b->s);
      return Value();
  }
}

std::int64_t VariantInt64(REALobject o) {
  VariantState* b = Box::Of(o);
  // Integer division keeps large amounts exact and drops the fraction toward zero: -12500, which
  // is -1.25, gives -1.
  if (b && b->type == kTypeCurrency) return b->i / 10000;
  Value v = UnboxValue(o);
  if (v.isIntegral() || v.kind() == Value::Kind::Color) return v.asInt64();
  if (v.kind() == Value::Kind::Boolean) return v.asBool() ? 1 : 0;
  // The integer kinds have returned by now, so this is a Single or Double.
  if (v.isNumber()) return Truncated(v.asDouble());
  if (v.kind() == Value::Kind::String || v.kind() == Value::Kind::Text) {
    REALstring s = VariantString(o);
    auto utf8 = StringToUTF8(s);
    UnlockString(s);
    // The string is parsed as a double before it is cut, so "2.9" gives 2. Bytes that cannot be
    // converted give 0.
    return utf8 ? Truncated(ParseNumber(*utf8)) : 0;
  }
  return 0;
}

double VariantDouble(REALobject o) {
  Value v = UnboxValue(o);
  if (v.isNumber()) return v.asDouble();
  // isNumber leaves out Color and Boolean, so each needs its own line.
  if (v.kind() == Value::Kind::Color) return static_cast<double>(v.asInt64());
  if (v.kind() == Value::Kind::Boolean) return v.asBool() ? 1 : 0;
  if (v.kind() == Value::Kind::String || v.kind() == Value::Kind::Text) {
    REALstring s = VariantString(o);
    auto utf8 = StringToUTF8(s);
    UnlockString(s);
    return utf8 ? ParseNumber(*utf8) : 0;
  }
  return 0;
}

bool VariantBoolean(REALobject o) {
  Value v = UnboxValue(o);
  if (v.kind() == Value::Kind::Boolean) return v.asBool();
  // Anything other than zero is true, and so is NaN, since it compares unequal to 0.
  if (v.isNumber()) return v.asDouble() != 0;
  // Only the word counts, not a number in the string: "1" gives false here although VariantInt64
  // reads it as 1.
  if (v.kind() == Value::Kind::String) return SameIdentifier(v.asString(), "true");
  return false;
}

// Whatever path is taken, a string that is returned carries one reference that the caller has to
// unlock.
REALstring VariantString(REALobject o) {
  VariantState* b = Box::Of(o);
  if (b && IsStringCode(b->type)) {
    // The box's own string is shared and not converted, so its bytes and encoding stay as they
    // were.
    LockString(b->s.get());
    return b->s.get();
  }
  if (b && b->type == kTypeCurrency) return NewString(FormatCurrency(b->i), kEncodingUTF8);
  Value v = UnboxValue(o);
  std::string text;
  switch (v.kind()) {
    case Value::Kind::Nil:
      return nullptr;
    case Value::Kind::Boolean:
      text = v.asBool() ? "True" : "False";
      break;
    case Value::Kind::UInt64:
      text = std::to_string(v.asUInt64());
      break;
    case Value::Kind::Int32:
    case Value::Kind::Int64:
    case Value::Kind::Integer:
    case Value::Kind::UInt32:
      text = std::to_string(v.asInt64());
      break;
    case Value::Kind::Single:
      text = FormatReal(v.asDouble(), true);
      break;
    case Value::Kind::Double:
      text = FormatReal(v.asDouble(), false);
      break;
    case Value::Kind::Color: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "&h%08X", static_cast<unsigned>(v.asInt64()));
      text = hex;
      break;
    }
    case Value::Kind::Text:
      text = v.asString();
      break;
    case Value::Kind::Object:
      // A date is the one object with a string form; other objects give null.
      if (auto fields = DateObjectFields(v.object())) {
        text = DateText(*fields);
        break;
      }
      return nullptr;
    default:
      return nullptr;
  }
  return NewString(text, kEncodingUTF8);
}

bool SameKey(REALobject a, REALobject b) {
  // Covers objects, which match only by identity, and two null keys.
  if (a == b) return true;
  Value x = UnboxValue(a);
  Value y = UnboxValue(b);
  auto tx = TextOf(x);
  auto ty = TextOf(y);
  if (tx && ty) {
    UErrorCode status = U_ZERO_ERROR;
    // Compares with full case folding, so "Straße" and "STRASSE" are the same key. A text and a
    // string can match as well.
    return u_strCaseCompare(tx->data(), static_cast<int32_t>(tx->size()), ty->data(),
                            static_cast<int32_t>(ty->size()), U_FOLD_CASE_DEFAULT, &status) == 0 &&
           U_SUCCESS(status);
  }
  if (x.isNumber() && y.isNumber()) {
    if (x.isIntegral() && y.isIntegral()) {
      bool xu = x.kind() == Value::Kind::UInt64, yu = y.kind() == Value::Kind::UInt64;
      // Signed -1 and unsigned 18446744073709551615 have the same bits but are different numbers.
      // When just one side is UInt64, a set top bit on either side rules out a match.
      if (xu != yu && (x.asInt64() < 0 || y.asInt64() < 0)) return false;
      return x.asInt64() == y.asInt64();
    }
    // With a Single or Double on either side both are compared as doubles, so the integer 3
    // matches 3.0.
    return x.asDouble() == y.asDouble();
  }
  if (x.kind() == Value::Kind::Boolean && y.kind() == Value::Kind::Boolean) return x.asBool() == y.asBool();
  if (x.kind() == Value::Kind::Color && y.kind() == Value::Kind::Color) return x.asInt64() == y.asInt64();
  return false;  // objects compare by identity (a == b above)
}

std::size_t KeyHash(REALobject key) {
  // A null key matches only another null.
  if (!key) return 0;
  Value x = UnboxValue(key);
  if (auto text = TextOf(x)) {
    // Case-folded, as SameKey compares texts.
    std::u16string folded(text->size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      reinterpret_cast<const UChar*>(text->data()), static_cast<int32_t>(text->size()),
                      U_FOLD_CASE_DEFAULT, &status);
    // All keys that fail to fold share one hash, which costs speed but not correctness.
    if (U_FAILURE(status)) return 1;
    // The buffer is sized from the unfolded text, so its spare end must go before hashing.
    // "Straße" gets 19 units and "STRASSE" 22, yet both fold to the same 7.
    folded.resize(static_cast<std::size_t>(n));
    return std::hash<std::u16string>{}(folded);
  }
  // Equal numbers of any kind have the same value as a double (-0 is 0).
  if (x.isNumber()) {
    // Large integers may round to the same double, such as 9007199254740992 and 9007199254740993.
    // They then share a hash and SameKey still tells them apart.
    const double d = x.asDouble();
    return std::hash<double>{}(d == 0 ? 0.0 : d) ^ 0x9e3779b97f4a7c15ull;
  }
  if (x.kind() == Value::Kind::Boolean) return x.asBool() ? 3 : 2;
  if (x.kind() == Value::Kind::Color) return std::hash<std::int64_t>{}(x.asInt64()) ^ 0x5bd1e995u;
  // Strings that could not be converted to UTF-16 end here too, in line with SameKey, which
  // matches them only by identity.
  return std::hash<const void*>{}(key);  // objects: by identity
}

namespace entry {

REALobject StringToVariant(REALstring s) {
  // A handle that is not a live string is boxed as null, which reads as an empty string.
  return BoxString(kTypeString, IsLiveString(s) ? s : nullptr);
}
REALobject Int32ToVariant(std::int32_t v) {
  return BoxInteger(kTypeInt32, v);
}
REALobject UInt32ToVariant(std::uint32_t v) {
  // There is no unsigned 32-bit code in use, so the value goes into the 64-bit one: 4294967295
  // stays positive.
  return BoxInteger(kTypeInt64, v, true);
}
REALobject Int64ToVariant(std::int64_t v) {
  return BoxInteger(kTypeInt64, v);
}
REALobject UInt64ToVariant(std::uint64_t v) {
  // The cast keeps the bits, and the flag tells UnboxValue to turn them back.
  return BoxInteger(kTypeInt64, static_cast<std::int64_t>(v), true);
}
REALobject SingleToVariant(float v) {
  return BoxReal(kTypeSingle, v);
}
REALobject DoubleToVariant(double v) {
  return BoxReal(kTypeDouble, v);
}
REALobject BooleanToVariant(std::uint8_t v) {
  return BoxInteger(kTypeBoolean, v != 0);
}
REALobject NewVariantText(RuntimeText t) {
  // A dead or null handle leaves the box without a text, and UnboxValue then supplies an empty
  // one.
  return BoxText(IsLiveText(t) ? t : nullptr);
}
REALstring VariantToString(REALobject v) {
  // The reference from VariantString passes on to the caller.
  return VariantString(v);
}
std::int32_t VariantToInt32(REALobject v) {
  return static_cast<std::int32_t>(VariantInt64(v));
}
std::int64_t VariantToInt64(REALobject v) {
  return VariantInt64(v);
}
float VariantToSingle(REALobject v) {
  return static_cast<float>(VariantDouble(v));
}
double VariantToDouble(REALobject v) {
  return VariantDouble(v);
}
std::int32_t VarType(REALobject v) {
  return VarTypeOf(v);
}

}  // namespace entry

}  // namespace host
