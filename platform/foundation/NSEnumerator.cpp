/*
 * Base enumerator: allObjects() calls nextObject() until it gives null, which uses up whatever was
 * left. The base nextObject() gives null at once, so its array is empty.
 */
#include <Foundation/NSEnumerator.h>

#include <Foundation/NSArray.h>

static void SetUpNSEnumerator(Class cls) {
  cls->addInstanceMethod("nextObject", objc_imp<&NSEnumerator::nextObject>());
  cls->addInstanceMethod("allObjects", objc_imp<&NSEnumerator::allObjects>());
}
OBJC_CLASS_IMPL_SETUP(NSEnumerator, &SetUpNSEnumerator)

NSObject* NSEnumerator::nextObject() {
  return nullptr;
}

NSArray* NSEnumerator::allObjects() {
  NSMutableArray* rest = NSMutableArray::array();
  while (NSObject* o = nextObject())
    rest->addObject(o);
  return rest;
}
