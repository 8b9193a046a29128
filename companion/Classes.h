// The companion's parts as its entry point sees them: the native exception
// support it adds to NSException, and the host classes it registers.
#pragma once

#include <plugin/HostTypes.h>

#include <CoreFoundation/CFBase.h>

namespace qrxcompanion {

// Registers "NSExceptionQRX", the host exception class native exceptions
// become.
void RegisterExceptionClass();
// Adds GetInstancesDictionaryQRX, PrepareNSExceptionQRX and
// NewNSExceptionQRX: to the class NSException.
void InstallExceptionMethods();

// NSSizeQRX, NSRectQRX, NSPointQRX, NSRangeQRX.
void RegisterGeometryClasses();
// CFObjectQRX and its subclasses, CGImageQRX, CGColorSpaceQRX.
void RegisterCoreFoundationClasses();
// NSColorSpaceQRX, NSColorQRX.
void RegisterColorClasses();

// A new host object of a class with the Core Foundation layout (CFObjectQRX
// and its subclasses, CGImageQRX, CGColorSpaceQRX) holding the object with a
// reference of its own; one reference for the caller. Null for null, or when
// the host has no such class.
REALobject NewCFWrapper(const char* hostClass, CFTypeRef object);

}  // namespace qrxcompanion
