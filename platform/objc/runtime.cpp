// Class objects, the registry of classes by name, and method tables.
#include <objc/runtime.h>

#include <Foundation/NSException.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

struct objc_class::Impl {
  // Mutable because lookups lock it through a const Impl.
  mutable std::shared_mutex mutex;
  // Keyed by the selector's text, not its address, so equal names from different libraries meet in
  // one entry.
  std::unordered_map<std::string, IMP> instanceMethods;
  std::unordered_map<std::string, IMP> classMethods;
};

namespace {

struct ClassRegistry {
  std::shared_mutex mutex;
  std::unordered_map<std::string, Class> byName;
};

// Constructed on first use so that class objects of any library can register
// while it loads, whatever the order of static initialisation.
ClassRegistry& Registry() {
  // Never deleted, so lookups made while the process exits still find it.
  static ClassRegistry* registry = new ClassRegistry();
  return *registry;
}

IMP LookupOwn(const objc_class* c, const std::string& key, bool classSide) {
  const objc_class::Impl* impl = c->impl();
  std::shared_lock lock(impl->mutex);
  const auto& table = classSide ? impl->classMethods : impl->instanceMethods;
  auto it = table.find(key);
  return it == table.end() ? nullptr : it->second;
}

IMP FindIn(const objc_class* cls, SEL sel, bool classSide) {
  if (!sel) return nullptr;
  const std::string key(sel);
  // The class's own table comes before its ancestors', which is how a subclass overrides a method.
  // Each table is locked only for its own lookup.
  for (const objc_class* c = cls; c; c = c->superclass())
    if (IMP imp = LookupOwn(c, key, classSide)) return imp;
  return nullptr;
}

}  // namespace

objc_class::objc_class(const char* name, Class superclass, Setup setup)
    : name_(name ? name : ""), super_(superclass), impl_(new Impl()) {
  {
    auto& reg = Registry();
    std::unique_lock lock(reg.mutex);
    // emplace keeps the first class registered under a name; a later one with the same name is not
    // found by lookup.
    reg.byName.emplace(name_, this);
  }
  // Runs after the registry lock is released, since a setup that creates another class object
  // would need that lock again. name_, super_ and impl_ are ready by now.
  if (setup) setup(this);
}

bool objc_class::isSubclassOfClass(const objc_class* other) const {
  for (const objc_class* c = this; c; c = c->super_)
    if (c == other) return true;
  return false;
}

const objc_class* objc_class::compiledAncestor() const {
  const objc_class* c = this;
  // With two run-time classes stacked on NSObject, both give NSObject. object_setClass compares
  // this result with the object's compiled class.
  while (c && c->runtimeCreated_)
    c = c->super_;
  return c;
}

void objc_class::addInstanceMethod(SEL sel, IMP imp) {
  // Null methods are kept out of the table, so a null from LookupOwn means that the class has no
  // entry. Adding a selector again replaces its method.
  if (!sel || !imp) return;
  std::unique_lock lock(impl_->mutex);
  impl_->instanceMethods[sel] = imp;
}

void objc_class::addClassMethod(SEL sel, IMP imp) {
  if (!sel || !imp) return;
  std::unique_lock lock(impl_->mutex);
  impl_->classMethods[sel] = imp;
}

IMP objc_class::instanceMethod(SEL sel) const {
  return FindIn(this, sel, false);
}
IMP objc_class::classMethod(SEL sel) const {
  return FindIn(this, sel, true);
}

NSString* objc_class::description() const {
  return NSString::stringWithUTF8String(name());
}

Class objc_lookUpClass(const char* name) {
  if (!name) return nullptr;
  auto& reg = Registry();
  std::shared_lock lock(reg.mutex);
  auto it = reg.byName.find(name);
  return it == reg.byName.end() ? nullptr : it->second;
}

Class NSClassFromString(NSString* name) {
  return name ? objc_lookUpClass(name->UTF8String()) : nullptr;
}

NSString* NSStringFromClass(Class cls) {
  return cls ? NSString::stringWithUTF8String(cls->name()) : nullptr;
}

Class objc_allocateClassPair(Class superclass, const char* name) {
  // A superclass is required and the name must be unused; otherwise the result is null.
  if (!superclass || !name || !*name || objc_lookUpClass(name)) return nullptr;
  Class cls = new objc_class(name, superclass);  // lives for the process, as every class does
  // The constructor leaves the class looking compiled. Without this mark compiledAncestor would
  // stop here, and object_setClass would refuse the class.
  cls->runtimeCreated_ = true;
  return cls;
}

void objc_unrecognizedSelector(const void* receiver, SEL sel, bool isClass) {
  // isClass decides how the untyped receiver is cast, so it must tell truly whether that is a
  // class or an instance.
  const char* clsName = isClass ? static_cast<const objc_class*>(receiver)->name()
                                : static_cast<const NSObject*>(receiver)->getClass()->name();
  // For an instance the text starts like "-[NSObject copyWithZone:]"; for a class it starts with
  // "+".
  NSException::raise(NSInvalidArgumentException, "%c[%s %s]: unrecognized selector sent to %s %p",
                     isClass ? '+' : '-', clsName, sel ? sel : "(null)", isClass ? "class" : "instance",
                     receiver);
}
