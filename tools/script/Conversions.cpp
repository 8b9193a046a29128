// Values as the script's types want them: the conversion for a variable,
// parameter or element of a declared type, and values described in
// messages and written as text.
#include "Interpreter.h"

#include "TextFunctions.h"

#include <cmath>

namespace script {

namespace {
// Type names are compared without regard to case, so an array of "integer" already fits a
// declaration that says "Integer".
bool SameName(const std::string& a, const std::string& b) {
  return Lowercase(a) == Lowercase(b);
}
}  // namespace

// Empty for a value that is not an object, so describe can pass the result on for every kind of
// value.
std::string Interpreter::className(const Value& v) const {
  return v.kind() == Value::Kind::Object ? host_.className(v.asObject()) : std::string();
}

std::string Interpreter::describe(const Value& v) const {
  return DescribeKind(v, className(v));
}

// Only String, Integer, Double and Boolean have a text form. Nil, objects and arrays end in the
// error, where `what` names the operator or function that asked for text.
std::string Interpreter::text(const Value& v, const std::string& what, Pos pos) const {
  switch (v.kind()) {
    case Value::Kind::String:
      return v.asString();
    case Value::Kind::Integer:
      return std::to_string(v.asInteger());
    case Value::Kind::Double:
      return FormatDouble(v.asDouble());
    case Value::Kind::Boolean:
      return v.asBool() ? "True" : "False";
    default:
      throw ScriptError(pos, what + " takes a String, a number or a Boolean, not " + describe(v));
  }
}

// Gives back v itself when it already fits, a new value when it has to be converted, and throws a
// ScriptError otherwise. `what` is the wording for the place being filled, such as "the parameter
// x of F", and is used only in messages.
Value Interpreter::coerce(const Value& v, const TypeRef& type, const std::string& what, Pos pos) {
  auto mismatch = [&]() -> ScriptError {
    return ScriptError(pos,
                       "type mismatch: " + what + " is " + type.spelled() + ", and this is " + describe(v));
  };
  if (type.isArray) {
    if (v.isNil()) return DefaultValue(type);
    if (v.kind() != Value::Kind::Array) throw mismatch();
    const ArrayData& have = *v.asArray();
    const TypeClass want = ClassifyType(type.name);
    // The same array is handed on, not a copy, and it keeps its own element type. A String array
    // passed as an array of Variant therefore still takes only Strings when an element is assigned
    // later.
    if (SameName(type.name, have.element.name) || want == TypeClass::Variant) return v;
    // An array of another element type (the host's arrays of objects come as
    // Variants) becomes a new array when every element fits.
    if (want != ClassifyType(have.element.name) && ClassifyType(have.element.name) != TypeClass::Variant &&
        ClassifyType(have.element.name) != TypeClass::Object)
      throw mismatch();
    // The copy is filled element by element, and the first one that does not fit throws. Later
    // writes to the converted array do not reach the one it was made from. An Integer array never
    // gets here for a Double type, though each element would fit: it was refused as a whole above.
    auto converted = std::make_shared<ArrayData>();
    converted->element = {type.name, false};
    for (const Value& item : have.items)
      converted->items.push_back(coerce(item, converted->element, "an element of " + what, pos));
    return Value::array(std::move(converted));
  }
  const TypeClass tc = ClassifyType(type.name);
  switch (tc) {
    case TypeClass::Integer:
      if (v.kind() == Value::Kind::Integer) return v;
      if (v.kind() == Value::Kind::Double) {
        const double d = v.asDouble();
        // The cast to int64_t is undefined for NaN, infinities and values beyond its range, so
        // these are refused first. The limit lies just under 2^63, about 9.223e18. 3.9 passes and
        // becomes 3, and -3.9 becomes -3.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
          throw ScriptError(pos, what + ": " + FormatDouble(d) + " does not fit an Integer");
        return Value::integer(static_cast<std::int64_t>(d));  // the fraction is dropped, as the host does
      }
      throw mismatch();
    case TypeClass::Double:
      // An Integer is widened, so 5 becomes 5.0. Text is not parsed: "5" is a mismatch here as it
      // is for Integer.
      if (v.isNumber()) return Value::real(v.asDouble());
      throw mismatch();
    case TypeClass::Boolean:
      if (v.kind() == Value::Kind::Boolean) return v;
      throw mismatch();
    case TypeClass::String:
      if (v.kind() == Value::Kind::String) return v;
      throw mismatch();
    case TypeClass::Variant:
      return v;
    case TypeClass::Object:
      if (v.isNil() || v.kind() == Value::Kind::Object) return v;
      throw mismatch();
    case TypeClass::Class:
      // Nil fits every class. Any other value must be an object that the host says is of the named
      // class.
      if (v.isNil()) return v;
      if (v.kind() == Value::Kind::Object && host_.isA(v.asObject(), type.name)) return v;
      throw mismatch();
  }
  return v;
}

}  // namespace script
