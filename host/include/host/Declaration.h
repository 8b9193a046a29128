// Member declarations in the host language, as class tables register them
// and plugins ask for them:
//   "imageWithData(data as memoryblock) as NSImageQRX"
//   "DrawPicture(Image as Picture, x as Integer, sw as Integer = -10000)"
//   "Value(key As Variant, Assigns _value As Variant)"
//   "readableTypes() as string()"      "CopyMask as picture"
// Keywords and type names are case-insensitive; parameter names do not take
// part in matching.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A type as written: "memoryblock", "NSImageQRX", "string()" (an array).
struct TypeName {
  std::string name;
  bool isArray = false;
  std::string spelled() const { return isArray ? name + "()" : name; }
};

// A default value as written after "=".
struct DefaultValue {
  enum class Kind { Nil, Integer, Real, Boolean, String };
  Kind kind = Kind::Nil;
  std::int64_t integer = 0;
  double real = 0;
  bool boolean = false;
  std::string string;
};

struct Parameter {
  std::string name;
  TypeName type;
  bool byRef = false;
  bool assigns = false;
  std::optional<DefaultValue> defaultValue;
};

struct Declaration {
  std::string name;
  std::vector<Parameter> params;
  std::optional<TypeName> result;  // none: a method without a result

  // Parameters that need an argument: those before the first default, not
  // counting an Assigns parameter.
  std::size_t requiredCount() const;
  // Parameters a call passes in its argument list (all but an Assigns one).
  std::size_t listedCount() const;
  bool hasAssigns() const { return !params.empty() && params.back().assigns; }
  // The canonical text: "name(type, type) as type".
  std::string signature() const;
};

// Parses a declaration. On failure gives nothing and, when `error` is not
// null, a message naming the problem and its column.
std::optional<Declaration> ParseDeclaration(std::string_view text, std::string* error = nullptr);

// Two declarations name the same member when the names, the parameter types
// (with ByRef and Assigns) and the result type agree, ignoring case and
// parameter names.
bool SameSignature(const Declaration& a, const Declaration& b);

// Case-insensitive comparison of identifiers (ASCII), as the host language has it.
bool SameIdentifier(std::string_view a, std::string_view b);

}  // namespace host
