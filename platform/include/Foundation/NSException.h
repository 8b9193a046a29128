// NSException: thrown as a C++ `NSException*`. Anything else thrown passes
// through the native handlers unchanged.
#pragma once

#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

class NSDictionary;

using NSExceptionName = NSString*;

class NSException : public NSObject {
  OBJC_CLASS(NSException, NSObject)
  // Autoreleased; name and reason are copied, userInfo retained.
  static NSException* exceptionWithName(NSString* name, NSString* reason, NSDictionary* userInfo);
  NSException* initWithName(NSString* name, NSString* reason, NSDictionary* userInfo);
  // Creates an exception with a printf-style reason (with %@) and raises it.
  [[noreturn]] static void raise(NSString* name, const char* format, ...);

  NSString* name() const { return name_.get(); }
  NSString* reason() const { return reason_.get(); }
  NSDictionary* userInfo() const;

  // Throws this exception as `NSException*`. The thread keeps a reference to
  // the exception it raised last, so it outlives any pool drained while the
  // stack unwinds.
  [[noreturn]] void raise();

  NSString* description() const override;

 protected:
  NSException() = default;

 private:
  NSRef<NSString> name_;
  NSRef<NSString> reason_;
  NSRef<NSObject> userInfo_;  // an NSDictionary
};

// The standard names.
extern NSString* const NSGenericException;
extern NSString* const NSRangeException;
extern NSString* const NSInvalidArgumentException;
extern NSString* const NSInternalInconsistencyException;
extern NSString* const NSMallocException;
