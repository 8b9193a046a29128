/*
 * Makes the interpreter's tagged values, picks the starting value of a declared type and names a
 * value's kind for messages. Each factory starts from a Nil value and sets the kind with the one
 * field that belongs to it, so a reader must check kind() before using an accessor. DefaultValue
 * relies on ClassifyType for everything but arrays.
 */
#include "Values.h"

#include "Diagnostics.h"

#include <set>

namespace script {

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Boolean;
  // Stored as 1 or 0 in the integer field, which is where asBool() looks.
  v.i_ = b;
  return v;
}
Value Value::integer(std::int64_t i) {
  Value v;
  v.kind_ = Kind::Integer;
  v.i_ = i;
  return v;
}
Value Value::real(double d) {
  Value v;
  v.kind_ = Kind::Double;
  v.d_ = d;
  return v;
}
Value Value::string(std::string s) {
  Value v;
  v.kind_ = Kind::String;
  v.s_ = std::move(s);
  return v;
}
Value Value::object(host::Value o) {
  Value v;
  // Keeps a value of kind Object from ever being made around a nil host value, so testing for Nil
  // is enough.
  if (o.isNil()) return v;
  v.kind_ = Kind::Object;
  v.object_ = std::move(o);
  return v;
}
Value Value::array(std::shared_ptr<ArrayData> a) {
  Value v;
  v.kind_ = Kind::Array;
  // Copies of the value share this one array. The pointer must not be null, since DescribeKind
  // follows it unchecked.
  v.array_ = std::move(a);
  return v;
}

// Ignores case. A name it does not know is taken for a class, not refused.
TypeClass ClassifyType(const std::string& name) {
  static const std::set<std::string> integers = {"integer", "int8",   "int16",  "int32", "int64", "uint8",
                                                 "uint16",  "uint32", "uint64", "byte",  "color", "ptr"};
  static const std::set<std::string> reals = {"double", "single", "currency"};
  const std::string n = Lowercase(name);
  if (integers.count(n)) return TypeClass::Integer;
  if (reals.count(n)) return TypeClass::Double;
  if (n == "boolean") return TypeClass::Boolean;
  if (n == "string" || n == "text") return TypeClass::String;
  if (n == "variant" || n == "auto") return TypeClass::Variant;
  if (n == "object") return TypeClass::Object;
  return TypeClass::Class;
}

Value DefaultValue(const TypeRef& type) {
  if (type.isArray) {
    auto a = std::make_shared<ArrayData>();
    // The element type drops the array mark: an array of String has String elements.
    a->element = {type.name, false};
    return Value::array(std::move(a));
  }
  switch (ClassifyType(type.name)) {
    case TypeClass::Integer:
      return Value::integer(0);
    case TypeClass::Double:
      return Value::real(0);
    case TypeClass::Boolean:
      return Value::boolean(false);
    case TypeClass::String:
      return Value::string({});
    // Variant, Object and class types start as Nil.
    default:
      return {};
  }
}

std::string DescribeKind(const Value& v, const std::string& className) {
  switch (v.kind()) {
    case Value::Kind::Nil:
      return "Nil";
    case Value::Kind::Boolean:
      return "a Boolean";
    case Value::Kind::Integer:
      return "an Integer";
    case Value::Kind::Double:
      return "a Double";
    case Value::Kind::String:
      return "a String";
    case Value::Kind::Object:
      // The only kind that uses className.
      return "a " + className + " object";
    case Value::Kind::Array:
      return "an array of " + v.asArray()->element.name;
  }
  return "a value";
}

}  // namespace script
