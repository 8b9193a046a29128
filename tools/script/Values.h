// The values a script works with: numbers, booleans and strings held by the
// interpreter itself, host objects held by one counted reference, and the
// script's own arrays (shared, as host arrays are references).
#pragma once

#include "Ast.h"

#include <host/Value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace script {

struct ArrayData;

class Value {
 public:
  enum class Kind { Nil, Boolean, Integer, Double, String, Object, Array };

  Value() = default;
  static Value boolean(bool b);
  static Value integer(std::int64_t i);
  static Value real(double d);
  static Value string(std::string s);
  // A host object; a nil host value gives Nil.
  static Value object(host::Value o);
  static Value array(std::shared_ptr<ArrayData> a);

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::Nil; }
  bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Double; }
  bool asBool() const { return i_ != 0; }
  std::int64_t asInteger() const { return i_; }
  double asDouble() const { return kind_ == Kind::Double ? d_ : static_cast<double>(i_); }
  const std::string& asString() const { return s_; }
  const host::Value& asObject() const { return object_; }
  const std::shared_ptr<ArrayData>& asArray() const { return array_; }

 private:
  Kind kind_ = Kind::Nil;
  std::int64_t i_ = 0;
  double d_ = 0;
  std::string s_;
  host::Value object_;
  std::shared_ptr<ArrayData> array_;
};

struct ArrayData {
  TypeRef element;  // the element type (isArray false)
  std::vector<Value> items;
};

// How a declared type holds values.
enum class TypeClass { Integer, Double, Boolean, String, Variant, Object, Class };
TypeClass ClassifyType(const std::string& name);

// The value a variable of the type starts with.
Value DefaultValue(const TypeRef& type);

// "an Integer", "a String", "a NSImageQRX object", "an array of String", for messages.
std::string DescribeKind(const Value& v, const std::string& className);

}  // namespace script
