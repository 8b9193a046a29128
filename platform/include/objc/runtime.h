// The object runtime: class objects with names and superclasses, lookup by
// name, and method tables that other components can extend at run time
// (categories), so that "does this class answer this selector" is a real
// question and such a method can be called.
//
// Built-in selectors are registered in the same tables by the classes that
// implement them, so respondsToSelector: answers for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

class NSObject;
class NSString;
struct objc_class;

using Class = objc_class*;
using id = NSObject*;
using SEL = const char*;  // the selector's name; compared by content
using IMP = void (*)();   // an erased method; cast to its real signature to call
using BOOL = bool;
constexpr BOOL YES = true;
constexpr BOOL NO = false;

// A method's real signature is R (*)(void* self, SEL cmd, Args...), where
// self is the receiving object for instance methods and the Class for class
// methods.
struct objc_class {
  using Setup = void (*)(Class);

  objc_class(const char* name, Class superclass, Setup setup = nullptr);
  objc_class(const objc_class&) = delete;
  objc_class& operator=(const objc_class&) = delete;

  const char* name() const { return name_.c_str(); }
  Class superclass() const { return super_; }
  // True when this class is `other` or inherits from it.
  bool isSubclassOfClass(const objc_class* other) const;

  void addInstanceMethod(SEL sel, IMP imp);
  void addClassMethod(SEL sel, IMP imp);
  // The implementation found along the class chain, or null.
  IMP instanceMethod(SEL sel) const;
  IMP classMethod(SEL sel) const;
  bool instancesRespondToSelector(SEL sel) const { return instanceMethod(sel) != nullptr; }
  // Does the class object itself answer `sel` (a class method)?
  bool respondsToSelector(SEL sel) const { return classMethod(sel) != nullptr; }

  NSString* description() const;
  // True for classes made by objc_allocateClassPair rather than compiled in.
  bool isRuntimeCreated() const { return runtimeCreated_; }
  // The nearest compiled-in class of the chain (the class itself if compiled in).
  const objc_class* compiledAncestor() const;

  struct Impl;
  const Impl* impl() const { return impl_; }

 private:
  std::string name_;
  Class super_;
  Impl* impl_;
  bool runtimeCreated_ = false;
  friend Class objc_allocateClassPair(
      Class superclass,
      const char* name);  // the method tables; never freed (class objects live for the process)
};

// Looks a class up by its name; null when no such class exists.
Class objc_lookUpClass(const char* name);
Class NSClassFromString(NSString* name);
NSString* NSStringFromClass(Class cls);
// A class created at run time (a private subclass), registered by name.
// Returns null when the name is taken or either argument is null.
Class objc_allocateClassPair(Class superclass, const char* name);

inline bool class_addMethod(Class cls, SEL sel, IMP imp) {
  if (!cls || !sel || !imp) return false;
  cls->addInstanceMethod(sel, imp);
  return true;
}
inline bool class_addClassMethod(Class cls, SEL sel, IMP imp) {
  if (!cls || !sel || !imp) return false;
  cls->addClassMethod(sel, imp);
  return true;
}

// Raises NSInvalidArgumentException "unrecognized selector sent to ...".
[[noreturn]] void objc_unrecognizedSelector(const void* receiver, SEL sel, bool isClass);

// Sends a message through the method tables. A nil receiver answers R{}, as in
// Cocoa; an unknown selector raises NSInvalidArgumentException.
template <class R = void, class... A>
R objc_msgSend(id self, SEL sel, A... args);
template <class R = void, class... A>
R objc_msgSendClass(Class cls, SEL sel, A... args) {
  if (!cls) {
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R{};
  }
  IMP imp = cls->classMethod(sel);
  if (!imp) objc_unrecognizedSelector(cls, sel, true);
  return reinterpret_cast<R (*)(void*, SEL, A...)>(imp)(cls, sel, args...);
}

// Makes an IMP from a C++ member function, so that built-in selectors can be
// entered in the method tables: objc_imp<&NSString::length>().
namespace objc_detail {
template <auto M, class T>
struct Thunk;
template <auto M, class C, class R, class... A>
struct Thunk<M, R (C::*)(A...)> {
  static R call(void* self, SEL, A... a) { return (static_cast<C*>(static_cast<NSObject*>(self))->*M)(a...); }
};
template <auto M, class C, class R, class... A>
struct Thunk<M, R (C::*)(A...) const> {
  static R call(void* self, SEL, A... a) {
    return (static_cast<const C*>(static_cast<NSObject*>(self))->*M)(a...);
  }
};
}  // namespace objc_detail

template <auto M>
IMP objc_imp() {
  return reinterpret_cast<IMP>(&objc_detail::Thunk<M, decltype(M)>::call);
}

// Calls a member on a receiver that may be nil; nil answers R{} (0, null,
// false, a zero struct), as Cocoa does. The one place where nil receivers are
// tested.
template <class T, class U, class R, class... P, class... A>
R objc_send(T* receiver, R (U::*m)(P...), A&&... args) {
  if (!receiver) {
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R{};
  }
  return (receiver->*m)(static_cast<A&&>(args)...);
}
template <class T, class U, class R, class... P, class... A>
R objc_send(const T* receiver, R (U::*m)(P...) const, A&&... args) {
  if (!receiver) {
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R{};
  }
  return (receiver->*m)(static_cast<A&&>(args)...);
}

// Declares the boilerplate of a runtime class inside its C++ class body:
// its class object, typed alloc/retain/autorelease. Use after the opening
// brace; leaves the access at public.
#define OBJC_CLASS(Name, Super)       \
 public:                              \
  using super = Super;                \
  static Class classObject();         \
  Class staticClass() const override; \
  static Name* alloc() {              \
    return new Name();                \
  }                                   \
  Name* retain() {                    \
    NSObject::retain();               \
    return this;                      \
  }                                   \
  Name* autorelease() {               \
    NSObject::autorelease();          \
    return this;                      \
  }                                   \
                                      \
 public:

// Defines the class object in one source file. The optional setup function
// enters built-in selectors into the class's method table. The class is
// registered by name when the library loads, so lookup by name finds it.
#define OBJC_CLASS_IMPL_NAMED(Name, RuntimeName, SetupFn)                    \
  Class Name::classObject() {                                                \
    static objc_class cls(RuntimeName, Name::super::classObject(), SetupFn); \
    return &cls;                                                             \
  }                                                                          \
  Class Name::staticClass() const {                                          \
    return classObject();                                                    \
  }                                                                          \
  [[maybe_unused]] static const Class objc_registered_##Name = Name::classObject();

#define OBJC_CLASS_IMPL(Name) OBJC_CLASS_IMPL_NAMED(Name, #Name, nullptr)
#define OBJC_CLASS_IMPL_SETUP(Name, SetupFn) OBJC_CLASS_IMPL_NAMED(Name, #Name, SetupFn)
