// Host types as declarations name them, the C types they travel as, and the
// conversions between C++ values and C arguments and results.
//
// Integer -> intptr_t, Int32 -> int32_t, Int64 -> int64_t, Single -> float,
// Double -> double, Boolean -> uint8_t, Color -> uint32_t, Ptr -> void*,
// String -> host string, Text -> host text, objects, classes, variants and
// arrays -> host object.
#pragma once

#include <host/Declaration.h>
#include <host/Value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <ffi.h>

namespace host {

enum class CType : std::uint8_t {
  Void,
  UInt8,
  SInt8,
  UInt16,
  SInt16,
  UInt32,
  SInt32,
  UInt64,
  SInt64,
  Float,
  Double,
  Pointer
};

enum class Category : std::uint8_t {
  None,  // no value (a method without a result)
  Integer,
  Real,
  Boolean,
  Color,
  Pointer,
  CString,
  String,
  Text,
  Variant,
  Object,
  Array,
};

struct HostType {
  Category category = Category::None;
  CType ctype = CType::Void;
  std::string className;     // Object: the class; empty for any object
  std::int32_t element = 0;  // Array: the element's variant type code
  std::string spelled;       // as declared
};

// Numbers, booleans, colours and pointers: values held in place, without
// references (what the host serves from instance data and passes ByRef).
bool IsScalar(Category category);

// The host type a declaration names. Any name that is not a built-in type is
// a class name, resolved when a value is checked against it.
HostType ResolveType(const TypeName& name);
HostType VoidType();
ffi_type* FfiType(CType type);
std::size_t CSize(CType type);

// Storage for one C argument or result.
union Slot {
  std::uint64_t u64;
  std::int64_t i64;
  float f;
  double d;
  void* p;
  ffi_arg raw;
};

// How well a value fits a parameter: 0 not at all, higher is closer. `why`
// receives the reason for 0.
int Fit(const Value& value, const HostType& type, std::string* why = nullptr);
// Converts a value for a parameter it fits; boxed temporaries (a number
// passed as a Variant) are kept in `temps` until the call is over.
void ToSlot(const Value& value, const HostType& type, Slot& slot, std::vector<Value>& temps);
// Converts a result, taking over the reference a returned string, text or
// object carries.
Value FromResult(const HostType& type, const Slot& slot);
// Reads a value stored in memory (the words the host serves itself),
// sharing references.
Value FromMemory(const HostType& type, const void* memory);
void ToMemory(const Value& value, const HostType& type, void* memory);
// A declared default value as a value of the parameter's type.
Value FromDefault(const DefaultValue& value, const HostType& type);

}  // namespace host
