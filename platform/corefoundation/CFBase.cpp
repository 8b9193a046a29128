// The polymorphic Core Foundation calls, and the table of type identifiers
// behind "_cfTypeID".
#include <CoreFoundation/CFBase.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <climits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

struct TypeIDTable {
  std::shared_mutex mutex;
  std::unordered_map<const objc_class*, CFTypeID> byClass;
};

TypeIDTable& Table() {
  static TypeIDTable* table = new TypeIDTable();  // lives for the process, as the classes do
  return *table;
}

// The identifier of the nearest class of the chain that registered one.
CFTypeID TypeIDOfClass(const objc_class* cls) {
  TypeIDTable& t = Table();
  std::shared_lock lock(t.mutex);
  for (const objc_class* c = cls; c; c = c->superclass()) {
    auto it = t.byClass.find(c);
    if (it != t.byClass.end()) return it->second;
  }
  return kQRXTypeIDNone;
}

CFTypeID CFTypeIDMethod(void* self, SEL) {
  return TypeIDOfClass(static_cast<NSObject*>(self)->getClass());
}

// Core Foundation crashes on a null object; raising keeps the process alive
// and says which call was given it.
NSObject* Checked(CFTypeRef cf, const char* call) {
  if (!cf) NSException::raise(NSInvalidArgumentException, "*** %s() called with NULL", call);
  return CFBridgingObject(cf);
}

}  // namespace

void QRXRegisterCFTypeID(Class cls, CFTypeID typeID) {
  if (!cls) return;
  {
    TypeIDTable& t = Table();
    std::unique_lock lock(t.mutex);
    t.byClass[cls] = typeID;
  }
  cls->addInstanceMethod("_cfTypeID", reinterpret_cast<IMP>(&CFTypeIDMethod));
}

CFTypeRef CFRetain(CFTypeRef cf) {
  Checked(cf, "CFRetain")->retain();
  return cf;
}

void CFRelease(CFTypeRef cf) {
  Checked(cf, "CFRelease")->release();
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  const NSUInteger n = Checked(cf, "CFGetRetainCount")->retainCount();
  return n > static_cast<NSUInteger>(LONG_MAX) ? LONG_MAX : static_cast<CFIndex>(n);
}

CFTypeRef CFAutorelease(CFTypeRef cf) {
  Checked(cf, "CFAutorelease")->autorelease();
  return cf;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  NSObject* x = Checked(a, "CFEqual");
  NSObject* y = Checked(b, "CFEqual");
  return x == y || x->isEqual(y);
}

CFHashCode CFHash(CFTypeRef cf) {
  return Checked(cf, "CFHash")->hash();
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
  NSObject* o = Checked(cf, "CFGetTypeID");
  if (!o->respondsToSelector("_cfTypeID")) return kQRXTypeIDNone;
  return objc_msgSend<CFTypeID>(o, "_cfTypeID");
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
  if (!cf) return nullptr;
  return objc_retain(CFBridgingObject(cf)->description());
}

CFTypeID CFBagGetTypeID() {
  return kQRXTypeIDBag;
}
CFTypeID CFCharacterSetGetTypeID() {
  return kQRXTypeIDCharacterSet;
}
CFTypeID CFUUIDGetTypeID() {
  return kQRXTypeIDUUID;
}
CFTypeID CFBundleGetTypeID() {
  return kQRXTypeIDBundle;
}
CFTypeID CFAttributedStringGetTypeID() {
  return kQRXTypeIDAttributedString;
}
CFTypeID CFErrorGetTypeID() {
  return kQRXTypeIDError;
}
