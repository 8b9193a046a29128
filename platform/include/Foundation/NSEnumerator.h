// NSEnumerator: walks a collection one object at a time. The enumerators of
// the collections keep their collection alive, and walking a collection that
// changes meanwhile never reads past its end.
#pragma once

#include <Foundation/NSObject.h>

class NSArray;

class NSEnumerator : public NSObject {
  OBJC_CLASS(NSEnumerator, NSObject)
  // The next object, or nil when the walk is over (and from then on).
  virtual NSObject* nextObject();
  // The objects not yet walked, autoreleased; the walk is over afterwards.
  NSArray* allObjects();

 protected:
  NSEnumerator() = default;
};
