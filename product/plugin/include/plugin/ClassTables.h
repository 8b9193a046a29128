// Building the static class tables and class records: one row helper each
// for a property, a method and a constant, and one helper for the record.
// The casts in the rows fold at compile time and the records are constant
// expressions, so no code runs when the library loads.
//
// A class's tables are arrays of rows, in the order the host lists them:
//
//   REALproperty gProperties[] = {
//       QRX_HANDLE,
//       QRX_PROPERTY("cacheMode", "Integer", cacheMode, setCacheMode),
//       QRX_READONLY("height", "Double", height),
//   };
//   MethodRecord gMethods[] = {
//       QRX_METHOD(recache, "recache"),
//   };
//   constinit REALclassDefinition gClass = ClassRecord({
//       .name = "NSImageQRX",
//       .properties = gProperties,
//       .methods = gMethods,
//   });
#pragma once

#include <plugin/HostTypes.h>

#include <span>

#define QRX_PROC(function) reinterpret_cast<REALproc>(&function)
// A getter or setter of all ones: the host serves the property from the word
// at byte offset `param` of the instance data itself.
#define QRX_HOST_SERVED reinterpret_cast<REALproc>(kREALAllOnes)

// Properties: the getter is called (object, param), the setter (object,
// param, value). The param forms pass a field's offset or index to a getter
// shared by several properties; the others pass 0.
#define QRX_PROPERTY_PARAM(name, type, getter, setter, param) \
  { 0, name, type, kREALPropertyFlags, QRX_PROC(getter), QRX_PROC(setter), param }
#define QRX_READONLY_PARAM(name, type, getter, param) \
  { 0, name, type, kREALPropertyFlags, QRX_PROC(getter), nullptr, param }
#define QRX_PROPERTY(name, type, getter, setter) QRX_PROPERTY_PARAM(name, type, getter, setter, 0)
#define QRX_READONLY(name, type, getter) QRX_READONLY_PARAM(name, type, getter, 0)
// "Handle as Integer": the native pointer at word 0 of the instance data,
// read and written by the host itself; the read-only form for wrappers that
// own a reference a raw write would bypass.
#define QRX_HANDLE \
  { 0, "Handle", "Integer", kREALPropertyFlags, QRX_HOST_SERVED, QRX_HOST_SERVED, 0 }
#define QRX_READONLY_HANDLE \
  { 0, "Handle", "Integer", kREALPropertyFlags, QRX_HOST_SERVED, nullptr, 0 }

// Methods, by the function and the declaration host code calls them by. The
// flags form carries member flags other than 4 (marker bits, 0x80); the
// assigning form adds the function behind `method(args) = value`.
#define QRX_METHOD_FLAGS(function, declaration, flags) \
  { QRX_PROC(function), nullptr, declaration, flags }
#define QRX_METHOD(function, declaration) QRX_METHOD_FLAGS(function, declaration, kREALMemberFlags)
#define QRX_METHOD_ASSIGNS(function, setter, declaration) \
  { QRX_PROC(function), QRX_PROC(setter), declaration, kREALMemberFlags }

// Constants, by their declaration: "Name = value".
#define QRX_CONSTANT(declaration) \
  { declaration }

// What varies between class records; a table left out is empty, a hook left
// out is none.
struct ClassParts {
  const char* name;
  const char* superName = nullptr;
  REALword dataSize = 0;  // the native data's bytes; rounded up at registration
  REALconstructor constructor = nullptr;
  REALdestructor destructor = nullptr;
  std::span<REALproperty> properties;
  std::span<MethodRecord> methods;
  std::span<ConstantRecord> constants;
  std::span<REALproperty> sharedProperties;
  std::span<MethodRecord> sharedMethods;
};

// The record the host registers: layout version 13, class flags 4, the data
// offset 0 for the host to fill in, and each table with its count.
constexpr REALclassDefinition ClassRecord(const ClassParts& parts) {
  return REALclassDefinition{
      .version = 13,
      .name = parts.name,
      .superName = parts.superName,
      .dataSize = parts.dataSize,
      .dataOffset = 0,
      .constructor = parts.constructor,
      .destructor = parts.destructor,
      .properties = parts.properties.data(),
      .propertyCount = parts.properties.size(),
      .methods = parts.methods.data(),
      .methodCount = parts.methods.size(),
      .constants = parts.constants.data(),
      .constantCount = parts.constants.size(),
      .classFlags = kREALMemberFlags,
      .sharedProperties = parts.sharedProperties.data(),
      .sharedPropertyCount = parts.sharedProperties.size(),
      .sharedMethods = parts.sharedMethods.data(),
      .sharedMethodCount = parts.sharedMethods.size(),
  };
}
