// NSObject: the root class. Reference counted with an atomic count; an object
// is freed by its C++ destructor when the last reference is released, so
// subclasses release what they hold in their destructors (RAII members).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <objc/runtime.h>
#include <support/Ref.h>

using NSInteger = std::intptr_t;
using NSUInteger = std::uintptr_t;
constexpr NSInteger NSIntegerMax = INTPTR_MAX;
constexpr NSUInteger NSUIntegerMax = UINTPTR_MAX;
constexpr NSInteger NSNotFound = NSIntegerMax;

class NSObject {
 public:
  static Class classObject();
  static NSObject* alloc() { return new NSObject(); }
  NSObject* init() { return this; }
  // alloc + init, as +new.
  static NSObject* new_() { return alloc()->init(); }

  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;

  NSObject* retain();
  void release();
  NSObject* autorelease();
  NSUInteger retainCount() const;

  // The class the object answers to: its C++ class, or the class given by
  // object_setClass.
  Class getClass() const;
  Class superclass() const;
  bool isKindOfClass(Class cls) const;
  bool isMemberOfClass(Class cls) const;
  bool respondsToSelector(SEL sel) const;

  virtual NSString* description() const;  // autoreleased
  virtual bool isEqual(const NSObject* other) const { return other == this; }
  virtual NSUInteger hash() const { return reinterpret_cast<NSUInteger>(this) >> 4; }

  // Classes that can be copied override copyWithZone; copy of any other
  // class raises NSInvalidArgumentException, as Cocoa does.
  NSObject* copy() const { return copyWithZone(nullptr); }
  NSObject* mutableCopy() const { return mutableCopyWithZone(nullptr); }
  virtual NSObject* copyWithZone(void* zone) const;
  virtual NSObject* mutableCopyWithZone(void* zone) const;

  // Immortal objects (constant strings, shared singletons) ignore retain and
  // release.
  void makeImmortal() { immortal_ = true; }
  bool isImmortal() const { return immortal_; }

  virtual Class staticClass() const;

 protected:
  NSObject() = default;
  virtual ~NSObject() = default;
  // Runs when the last reference goes; frees the object.
  virtual void dealloc();

 private:
  friend void object_setClass(NSObject* obj, Class cls);
  std::atomic<std::int32_t> retainCount_{1};
  bool immortal_ = false;
  Class isaOverride_ = nullptr;
};

// Gives the object another class: a class made at run time whose nearest
// compiled-in ancestor is the object's own class (or that class itself).
// Ignored otherwise.
void object_setClass(NSObject* obj, Class cls);
inline Class object_getClass(const NSObject* obj) {
  return obj ? obj->getClass() : nullptr;
}

// Message send through the method tables (see objc/runtime.h).
template <class R, class... A>
R objc_msgSend(id self, SEL sel, A... args) {
  if (!self) {
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R{};
  }
  IMP imp = self->getClass()->instanceMethod(sel);
  if (!imp) objc_unrecognizedSelector(self, sel, false);
  return reinterpret_cast<R (*)(void*, SEL, A...)>(imp)(self, sel, args...);
}

// Ownership of native objects: NSRef<T>::adopt(p) takes over the reference a
// creating call returned (alloc/init, copy, ...Create...), NSRef<T>::retain(p)
// shares one.
struct NSObjectRefTraits {
  static void retain(NSObject* o) { o->retain(); }
  static void release(NSObject* o) { o->release(); }
};
template <class T>
using NSRef = support::Ref<T, NSObjectRefTraits>;

// Typed helpers for code that holds a base-class pointer.
template <class T>
T* objc_retain(T* o) {
  if (o) o->NSObject::retain();
  return o;
}
template <class T>
T* objc_autorelease(T* o) {
  if (o) o->NSObject::autorelease();
  return o;
}
inline void objc_release(const NSObject* o) {
  if (o) const_cast<NSObject*>(o)->release();
}

// A checked downcast: the object if it is of class T (isKindOfClass), else null.
template <class T>
T* objc_cast(const NSObject* o) {
  if (o && o->isKindOfClass(T::classObject())) return static_cast<T*>(const_cast<NSObject*>(o));
  return nullptr;
}
