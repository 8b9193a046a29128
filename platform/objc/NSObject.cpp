/*
 * Gives objects their reference count, class identity and default answers to the basic selectors.
 * release on the last reference calls dealloc, which deletes the object, while autorelease leaves
 * that release to the thread's innermost pool. Immortal objects skip all counting. Questions about
 * an object's class go through getClass, so a class set with object_setClass changes their answers
 * too.
 */
#include <Foundation/NSObject.h>

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <climits>

namespace {

// The selectors every object answers.
void SetUpNSObject(Class cls) {
  cls->addInstanceMethod("retain", objc_imp<&NSObject::retain>());
  cls->addInstanceMethod("release", objc_imp<&NSObject::release>());
  cls->addInstanceMethod("autorelease", objc_imp<&NSObject::autorelease>());
  cls->addInstanceMethod("retainCount", objc_imp<&NSObject::retainCount>());
  cls->addInstanceMethod("class", objc_imp<&NSObject::getClass>());
  cls->addInstanceMethod("superclass", objc_imp<&NSObject::superclass>());
  cls->addInstanceMethod("description", objc_imp<&NSObject::description>());
  cls->addInstanceMethod("isKindOfClass:", objc_imp<&NSObject::isKindOfClass>());
  cls->addInstanceMethod("isMemberOfClass:", objc_imp<&NSObject::isMemberOfClass>());
  cls->addInstanceMethod("respondsToSelector:", objc_imp<&NSObject::respondsToSelector>());
  cls->addInstanceMethod("isEqual:", objc_imp<&NSObject::isEqual>());
  cls->addInstanceMethod("hash", objc_imp<&NSObject::hash>());
  cls->addInstanceMethod("copy", objc_imp<&NSObject::copy>());
  cls->addInstanceMethod("mutableCopy", objc_imp<&NSObject::mutableCopy>());
}

}  // namespace

Class NSObject::classObject() {
  // The null superclass makes this the root, where walks up the class chain end.
  static objc_class cls("NSObject", nullptr, &SetUpNSObject);
  return &cls;
}
// Creates the class object while the library loads, so that it can be found by name before any
// code has used it.
[[maybe_unused]] static const Class objc_registered_NSObject = NSObject::classObject();

Class NSObject::staticClass() const {
  return classObject();
}

NSObject* NSObject::retain() {
  if (!immortal_) retainCount_.fetch_add(1, std::memory_order_relaxed);
  return this;
}

void NSObject::release() {
  if (immortal_) return;
  // fetch_sub returns the count before the change, so 1 means that this was the last reference.
  // The acquire and release ordering makes writes by other former owners visible before dealloc
  // runs.
  if (retainCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) dealloc();
}

NSObject* NSObject::autorelease() {
  if (!immortal_) NSAutoreleasePool::addObject(this);
  return this;
}

NSUInteger NSObject::retainCount() const {
  return immortal_ ? NSUIntegerMax : static_cast<NSUInteger>(retainCount_.load(std::memory_order_relaxed));
}

void NSObject::dealloc() {
  // The object is gone after this, so an override does its own cleanup first and calls this last.
  delete this;
}

Class NSObject::getClass() const {
  return isaOverride_ ? isaOverride_ : staticClass();
}

Class NSObject::superclass() const {
  return getClass()->superclass();
}

bool NSObject::isKindOfClass(Class cls) const {
  return cls && getClass()->isSubclassOfClass(cls);
}

bool NSObject::isMemberOfClass(Class cls) const {
  return cls && getClass() == cls;
}

bool NSObject::respondsToSelector(SEL sel) const {
  return getClass()->instancesRespondToSelector(sel);
}

NSString* NSObject::description() const {
  return NSString::stringWithFormat("<%s: %p>", getClass()->name(), static_cast<const void*>(this));
}

NSObject* NSObject::copyWithZone(void*) const {
  // Raises instead of returning; a class that supports copying overrides this.
  objc_unrecognizedSelector(this, "copyWithZone:", false);
}

NSObject* NSObject::mutableCopyWithZone(void*) const {
  objc_unrecognizedSelector(this, "mutableCopyWithZone:", false);
}

void object_setClass(NSObject* obj, Class cls) {
  // Only run-time subclasses of the object's own C++ class keep the object's
  // layout what its class says it is.
  if (!obj || !cls || cls->compiledAncestor() != obj->staticClass()) return;
  // Setting the object's own compiled class clears the override, and getClass falls back to
  // staticClass.
  obj->isaOverride_ = cls == obj->staticClass() ? nullptr : cls;
}
