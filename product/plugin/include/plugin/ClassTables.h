// Building the static class tables: one row helper each for a function
// pointer, a property and a method. The casts fold at compile time, so the
// tables are constant-initialised and no code runs when the library loads.
#pragma once

#include <plugin/HostTypes.h>

#include <cstddef>

#define QRX_PROC(function) reinterpret_cast<REALproc>(&function)
#define QRX_PROPERTY(name, type, getter, setter) \
  { 0, name, type, kREALPropertyFlags, QRX_PROC(getter), QRX_PROC(setter), 0 }
#define QRX_READONLY(name, type, getter) \
  { 0, name, type, kREALPropertyFlags, QRX_PROC(getter), nullptr, 0 }
#define QRX_METHOD(function, declaration) \
  { QRX_PROC(function), nullptr, declaration, kREALMemberFlags }

// The length of a table, as the class record's count words take it.
template <class T, std::size_t N>
constexpr REALword TableCount(T (&)[N]) {
  return N;
}
