// What the companion's host-called functions share: the param their
// properties receive, the guard they run under, and access to the fields of
// instance data. Their tables are built with plugin/ClassTables.h.
//
// The family's small host classes keep their values at fixed places of the
// instance data (byte offset 24 of every host object), which the other
// plugins of the family read and write directly; a property's `param` is the
// byte offset of its field inside the instance data.
#pragma once

#include <plugin/Guard.h>
#include <plugin/HostTypes.h>

#include <cxxabi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>

namespace qrxcompanion {

// What getters and setters receive after the object: the property's param
// word, as the host passes it.
using PropertyParam = std::intptr_t;

// Raises a host exception and swallows whatever goes wrong on the way, for
// code that is already handling a failure.
void RaiseQuietly(const char* className, const char* message);

// The frame's guard (an NSException becomes a host exception), widened so
// that no C++ exception at all reaches the host: running out of memory
// becomes OutOfMemoryException, anything else RuntimeException. Gives the
// neutral result R{} after an exception.
template <class F>
std::invoke_result_t<F&> Shielded(unsigned steps, F&& body) {
  using R = std::invoke_result_t<F&>;
  try {
    return Guarded(steps, body);
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread must finish unwinding
  } catch (const std::bad_alloc&) {
    RaiseQuietly("OutOfMemoryException", "Out of memory.");
  } catch (const std::exception& e) {
    RaiseQuietly("RuntimeException", e.what());
  } catch (...) {
    RaiseQuietly("RuntimeException", "An unknown native exception was raised.");
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

// A field of type T at `offset` bytes into the instance data; memcpy keeps
// the access well defined whatever the host's alignment.
template <class T>
T LoadField(REALobject obj, std::size_t offset) {
  T value;
  std::memcpy(&value, InstanceData(obj) + offset, sizeof value);
  return value;
}
template <class T>
void StoreField(REALobject obj, std::size_t offset, T value) {
  std::memcpy(InstanceData(obj) + offset, &value, sizeof value);
}

}  // namespace qrxcompanion
