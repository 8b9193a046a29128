/*
 * Keeps a stack of pools for each thread, linked through parent_ with tTopPool as its head. init
 * pushes a pool, addObject hands an object to the innermost one, and emptying a pool sends each of
 * its objects a release. The stack is thread-local, so a pool must be popped on the thread that
 * pushed it.
 */
#include <Foundation/NSAutoreleasePool.h>

#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>

#include <atomic>
#include <exception>

OBJC_CLASS_IMPL(NSAutoreleasePool)

namespace {
thread_local NSAutoreleasePool* tTopPool = nullptr;
thread_local std::size_t tDepth = 0;
std::atomic<platform::NoPoolObserver> gNoPoolObserver{nullptr};
}  // namespace

void platform::SetAutoreleaseNoPoolObserver(NoPoolObserver observer) {
  gNoPoolObserver.store(observer);
}

NSAutoreleasePool* NSAutoreleasePool::init() {
  parent_ = tTopPool;
  tTopPool = this;
  ++tDepth;
  pushed_ = true;
  // The baseline for popAndEmpty: a higher count there means that an exception thrown since the
  // push is passing through.
  uncaughtAtPush_ = std::uncaught_exceptions();
  return this;
}

void NSAutoreleasePool::addObject(NSObject* obj) {
  if (!obj) return;
  if (!tTopPool) {
    NSLog(CFSTR("*** __NSAutoreleaseNoPool(): Object %p of class %s autoreleased with no pool in place - "
                "just leaking"),
          static_cast<void*>(obj), obj->getClass()->name());
    if (platform::NoPoolObserver observer = gNoPoolObserver.load()) observer(obj);
    return;
  }
  tTopPool->objects_.push_back(obj);
}

std::size_t NSAutoreleasePool::depthForCurrentThread() {
  return tDepth;
}

void NSAutoreleasePool::drain() {
  release();
}

void NSAutoreleasePool::popAndEmpty() {
  if (!pushed_) return;
  // Pools nested inside this one that are still open go first, and go away.
  while (tTopPool && tTopPool != this) {
    NSAutoreleasePool* inner = tTopPool;
    inner->popAndEmpty();
    inner->NSObject::release();
  }
  const bool unwinding = std::uncaught_exceptions() > uncaughtAtPush_;
  tTopPool = parent_;
  --tDepth;
  pushed_ = false;
  // The exception in flight may itself sit in this pool, as one from exceptionWithName can, so the
  // objects move to the parent and outlive this scope. The outermost pool has no parent and
  // releases them even then.
  if (unwinding && parent_) {
    parent_->objects_.insert(parent_->objects_.end(), objects_.begin(), objects_.end());
    objects_.clear();
    return;
  }
  // Releasing may autorelease more objects into this pool's parent, or even
  // dealloc objects that autorelease into a new pool; take the list first.
  while (!objects_.empty()) {
    std::vector<NSObject*> batch;
    batch.swap(objects_);
    for (NSObject* o : batch)
      o->release();
  }
}

void NSAutoreleasePool::dealloc() {
  popAndEmpty();
  NSObject::dealloc();
}

NSAutoreleasePool::~NSAutoreleasePool() = default;
