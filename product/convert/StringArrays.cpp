// Host string arrays filled from native arrays of strings.
#include <convert/HostValues.h>

#include <plugin/HostRef.h>
#include <plugin/Strings.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSString.h>

void FillStringArray(REALarray array, NSArray* strings) {
  if (!array || !strings) return;
  NSEnumerator* elements = strings->objectEnumerator();
  std::int32_t index = 0;
  while (NSObject* element = objc_send(elements, &NSEnumerator::nextObject)) {
    // An element that is not a string takes its place as an empty string.
    HostStringRef str = HostStringRef::adopt(CFString2RBString(objc_cast<NSString>(element)));
    REALInsertArrayValueString(array, index, str.get());
    ++index;
  }
}
