// A short demonstration of the platform layer: objects, pools, exceptions
// and the log.
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>

#include <cstdio>

int main() {
  AutoreleasePoolScope pool;
  NSString* greeting = NSString::stringWithFormat("%s, %@ %d", "platform layer", CFSTR("demo"), 1);
  NSLog(CFSTR("%@"), greeting);
  try {
    NSException::raise(NSInvalidArgumentException, "demonstration of %@", CFSTR("NSException"));
  } catch (NSException* e) {
    NSLog(CFSTR("caught %@: %@"), e->name(), e->reason());
  }
  std::printf("ok\n");
  return 0;
}
