// NSAutoreleasePool: per thread, nested. Releasing (or draining) a pool
// releases every object autoreleased into it, and into any pool nested inside
// it that is still open.
//
// A pool that goes away while an exception unwinds the stack hands its
// objects to the pool below it instead of releasing them, as Objective-C's
// unwinding does; so an autoreleased exception survives until its handler has
// run and the handler's own pool is drained.
#pragma once

#include <Foundation/NSObject.h>

#include <vector>

class NSAutoreleasePool : public NSObject {
  OBJC_CLASS(NSAutoreleasePool, NSObject)
  NSAutoreleasePool* init();
  void drain();
  // Adds an object to the innermost pool of the calling thread. Without a
  // pool the object is logged and leaks, as in Cocoa.
  static void addObject(NSObject* obj);
  // Number of pools open on the calling thread (tests).
  static std::size_t depthForCurrentThread();

 protected:
  NSAutoreleasePool() = default;
  ~NSAutoreleasePool() override;
  void dealloc() override;

 private:
  void popAndEmpty();
  std::vector<NSObject*> objects_;
  NSAutoreleasePool* parent_ = nullptr;
  int uncaughtAtPush_ = 0;
  bool pushed_ = false;
};

namespace platform {

// Called (on the autoreleasing thread) for each object autoreleased with no
// pool in place, after the log line; a host counts it as a fault. Null: none.
using NoPoolObserver = void (*)(const NSObject* object);
void SetAutoreleaseNoPoolObserver(NoPoolObserver observer);

}  // namespace platform

// RAII: one pool for the enclosing scope, released on every path.
class AutoreleasePoolScope {
 public:
  AutoreleasePoolScope() : pool_(NSAutoreleasePool::alloc()->init()) {}
  AutoreleasePoolScope(const AutoreleasePoolScope&) = delete;
  AutoreleasePoolScope& operator=(const AutoreleasePoolScope&) = delete;
  ~AutoreleasePoolScope() {
    if (pool_) pool_->release();
  }

 private:
  NSAutoreleasePool* pool_;
};
