// Host exceptions: the exception classes, and the exception each host
// thread has pending until the call that raised it returns to the caller.
#pragma once

#include <host/Abi.h>

#include <string_view>

namespace host {

// Records an exception for the calling host thread ("RuntimeRaiseException").
// The host keeps its own reference; a second exception raised before the
// first was reported is dropped.
void RaisePending(REALobject exception);
// An exception of the class (RuntimeException when the class is unknown)
// with its Message set, raised for the calling thread; for host code.
void RaiseHostException(std::string_view className, std::string_view message);
// The pending exception, with the host's reference handed over; null if none.
REALobject TakePendingException();

// Registers the exception classes.
void RegisterExceptionClasses();

}  // namespace host
