// Host values as native objects: variants by their type code, host arrays
// element by element, and host objects by their class (the family's wrapper
// classes give back the object they hold).
#include "ContainerScope.h"
#include "LookedUpOnce.h"

#include <convert/HostValues.h>
#include <convert/ObjectValues.h>

#include <plugin/Geometry.h>
#include <plugin/Glue.h>
#include <plugin/HostRef.h>
#include <plugin/Strings.h>
#include <plugin/Wrappers.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCalendarDate.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSValue.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// Whether the host offers an entry point; a missing one is asked for again
// at the next use, so one the host offers late is still found.
class Offered {
 public:
  using Lookup = void* (*)(const char*);
  // Being constexpr lets the function-local instances below be constinit, so they are set up at
  // compile time and need no run-time initialisation. Only the pointer to the name is kept, so the
  // text has to outlive the object, as a string literal does.
  explicit constexpr Offered(const char* name, Lookup lookup = &REALLookUpEntryPoint)
      : name_(name), lookup_(lookup) {}
  // The answer is remembered only once it is yes. After that the lookup is skipped, while each
  // earlier call costs another lookup by name.
  bool operator()() {
    if (!found_) found_ = lookup_(name_) != nullptr;
    return found_;
  }

 private:
  const char* name_;
  Lookup lookup_;
  bool found_ = false;
};

// ---- variant values ----

enum VariantCode : std::int32_t {
  kInt32 = 2,
  kInt64 = 3,
  kSingle = 4,
  kDouble = 5,
  kCurrency = 6,
  kDate = 7,
  kString = 8,
  kObject = 9,
  kBoolean = 11,
  kColor = 16,
  kCString = 18,
  kWString = 19,
  kCFStringRef = 20,
  kOSType = 21,
  kPString = 23,
  kText = 37,
  // Added to the code of the element type rather than used alone: an array of kInt32 has the type
  // 4096 + 2 = 4098, and one of kString 4096 + 8 = 4104.
  kArray = 4096,
};

// Gives the code that GetVariantAsNSObject switches on. The value must not be null, which that
// caller checks first.
std::int32_t VariantType(REALvariant value) {
  // The host's VarType when it has one; else the variant's "Type".
  static constinit Offered offered("VarType(value As Variant) As Int32", &REALLoadFrameworkMethod);
  if (offered()) return GetVariantType(value);
  // If the property read leaves this untouched, the type stays 0, which matches no variant code,
  // so the conversion ends in nil.
  std::int32_t type = 0;
  REALGetPropValueInt32(value, "Type", &type);
  return type;
}

// A variant's value through the host's accessor, or, when the host lacks
// it, through the variant's property of that name (0 when the read fails).
template <class T>
T VariantValue(REALvariant value, Offered& offered, T (*accessor)(REALvariant),
               bool (*property)(REALobject, const char*, T*), const char* propertyName) {
  // The accessor may be called only after the host has been found to offer it, so this test has to
  // come first.
  if (offered()) return accessor(value);
  // The result of the property read is ignored on purpose: the value-initialised T is the answer
  // when it fails, meaning 0 for numbers and null for a string.
  T result{};
  property(value, propertyName, &result);
  return result;
}

// Also serves colors and booleans, whose callers read them as a 32-bit number.
std::int32_t VariantInt32(REALvariant value) {
  // Each of these readers has its own static Offered, because the entry points are found one by
  // one: a host may have one and lack another.
  static constinit Offered offered("VariantToInt32");
  return VariantValue(value, offered, &GetVariantInt32, &REALGetPropValueInt32, "Int32Value");
}
std::int64_t VariantInt64(REALvariant value) {
  static constinit Offered offered("VariantToInt64");
  return VariantValue(value, offered, &GetVariantInt64, &REALGetPropValueInt64, "LongValue");
}
float VariantSingle(REALvariant value) {
  static constinit Offered offered("VariantToSingle");
  return VariantValue(value, offered, &GetVariantSingle, &REALGetPropValueSingle, "SingleValue");
}
double VariantDouble(REALvariant value) {
  static constinit Offered offered("VariantToDouble");
  return VariantValue(value, offered, &GetVariantDouble, &REALGetPropValueDouble, "DoubleValue");
}
// A host string with one reference for the caller, or null.
REALstring VariantString(REALvariant value) {
  // Callers adopt the result into a HostStringRef. Keeping it as a bare pointer would leak the
  // reference on either path.
  static constinit Offered offered("VariantToString");
  return VariantValue(value, offered, &GetVariantString, &REALGetPropValueString, "StringValue");
}

NSString* EmptyString() {
  return CFSTR("");
}

// The text of a host string, autoreleased; the empty string for nil or text
// that cannot be read, never nil.
NSString* StringOf(REALstring string) {
  if (!string) return EmptyString();
  NSString* text = AutoreleasedNSString(string);
  return text ? text : EmptyString();
}

// Tries the direct copy of the text first. When that gives nothing, it goes the longer way: the
// text is put in a variant, the variant is read as a host string, and that string is copied. A
// failure at any step gives the empty string, so the result is never nil.
NSString* TextOf(RuntimeText text) {
  if (!text) return EmptyString();
  if (NSString* copy = objc_autorelease(REALCopyTextCFString(text))) return copy;
  HostObjectRef variant = HostObjectRef::adopt(REALNewVariantText(text));
  if (!variant) return EmptyString();
  // VariantString hands over a reference, so it is adopted here and released at the end of the
  // function. The copy made from it is autoreleased separately and outlives it.
  HostStringRef string = HostStringRef::adopt(VariantString(variant.get()));
  if (!string) return EmptyString();
  NSString* copy = objc_autorelease(REALCopyStringCFString(string.get(), 0));
  return copy ? copy : EmptyString();
}

// ---- host arrays ----

// Old hosts publish the element storage here; newer ones keep null.
constexpr std::size_t kArrayStorageOffset = 28;
// Versions up to and including this one are read directly from storage; later ones always go
// through the get routines.
constexpr double kLastVersionWithArrayStorage = 2015.011;

// Null is a normal answer and sends ArrayElement to the get routines.
const unsigned char* ArrayStorage(REALarray array) {
  if (rbversion > kLastVersionWithArrayStorage) return nullptr;
  const unsigned char* storage = nullptr;
  // The offset is 28, which is not a multiple of 8, so the pointer is copied out bytewise instead
  // of being read through a cast pointer that may be misaligned.
  std::memcpy(&storage, reinterpret_cast<const char*>(array) + kArrayStorageOffset, sizeof storage);
  return storage;
}

// One element, read from the published storage when there is one, else
// through the array's get routine. References come with one of their own.
template <class T>
T ArrayElement(REALarray array, const unsigned char* storage, std::int32_t index) {
  T element{};
  if (storage) {
    // The size of T is the stride, so T must match the real element type of the array. Index 3
    // starts at byte 12 for a 32-bit integer and at byte 24 for a double.
    std::memcpy(&element, storage + static_cast<std::size_t>(index) * sizeof(T), sizeof(T));
    if constexpr (std::is_pointer_v<T>) {
      // A null element has nothing to lock, and returning here keeps the lock calls below from
      // receiving null.
      if (!element) return element;
    }
    // Storage only lends its references. Locking adds the one the caller will release through its
    // adopting holder; without it that release would take away the array's own reference.
    if constexpr (std::is_same_v<T, REALstring>) REALLockString(element);
    if constexpr (std::is_same_v<T, REALobject>) REALLockObject(element);
    if constexpr (std::is_same_v<T, RuntimeText>) REALLockText(element);
    return element;
  }
  // Only the line for the actual T is compiled in. An element the routine does not write stays
  // zero or null.
  if constexpr (std::is_same_v<T, std::int32_t>) REALGetArrayValueInt32(array, index, &element);
  if constexpr (std::is_same_v<T, std::int64_t>) REALGetArrayValueInt64(array, index, &element);
  if constexpr (std::is_same_v<T, float>) REALGetArrayValueSingle(array, index, &element);
  if constexpr (std::is_same_v<T, double>) REALGetArrayValueDouble(array, index, &element);
  if constexpr (std::is_same_v<T, std::uint8_t>) REALGetArrayValueUInt8(array, index, &element);
  if constexpr (std::is_same_v<T, REALstring>) REALGetArrayValueString(array, index, &element);
  if constexpr (std::is_same_v<T, REALobject>) REALGetArrayValueObject(array, index, &element);
  if constexpr (std::is_same_v<T, RuntimeText>) REALGetArrayValueText(array, index, &element);
  return element;
}

// Converts one element by its type code, which is the array's variant type less kArray. The case
// picks the C++ type for ArrayElement, so a wrong pairing would read with the wrong stride. The
// cases must stay in step with IsArrayElementCode. Nil can come back for a single element, and
// ArrayOf puts NSNull in its place.
NSObject* ArrayElementObject(REALarray array, const unsigned char* storage, std::int32_t element,
                             std::int32_t index) {
  switch (element) {
    case kInt32:
      return NSNumber::numberWithLong(ArrayElement<std::int32_t>(array, storage, index));
    case kInt64:
      return NSNumber::numberWithLongLong(ArrayElement<std::int64_t>(array, storage, index));
    case kSingle:
      return NSNumber::numberWithFloat(ArrayElement<float>(array, storage, index));
    case kDouble:
      return NSNumber::numberWithDouble(ArrayElement<double>(array, storage, index));
    case kBoolean:
      // Any non-zero byte counts as true: 0x01 does, and so does 0xFF, which the cast turns into
      // -1.
      return NSNumber::numberWithBool(
          static_cast<std::int8_t>(ArrayElement<std::uint8_t>(array, storage, index)) != 0);
    case kDate: {
      // The holder keeps the element's reference until the date has been converted, then releases
      // it on return.
      HostObjectRef date = HostObjectRef::adopt(ArrayElement<REALobject>(array, storage, index));
      return NewNSDate(date.get());
    }
    case kObject: {
      HostObjectRef object = HostObjectRef::adopt(ArrayElement<REALobject>(array, storage, index));
      // An element of an object array goes through the whole variant conversion again, so it may
      // itself be a number, a string or a further array.
      return GetVariantAsNSObject(object.get());
    }
    case kString: {
      HostStringRef string = HostStringRef::adopt(ArrayElement<REALstring>(array, storage, index));
      return StringOf(string.get());
    }
    case kText: {
      HostTextRef text = HostTextRef::adopt(ArrayElement<RuntimeText>(array, storage, index));
      return TextOf(text.get());
    }
  }
  return nullptr;
}

// Admits an array before any element is read. A code listed here without a case in
// ArrayElementObject would give an array filled with NSNull; a code left out makes the whole array
// convert to nil, as for currency, 4096 + 6.
bool IsArrayElementCode(std::int32_t element) {
  switch (element) {
    case kInt32:
    case kInt64:
    case kSingle:
    case kDouble:
    case kDate:
    case kString:
    case kObject:
    case kBoolean:
    case kText:
      return true;
  }
  return false;
}

// The result has as many elements as the host array, in the same order, and is autoreleased. It is
// empty, not nil, when the host does not offer the bound routine.
NSMutableArray* ArrayOf(REALarray array, std::int32_t element) {
  NSMutableArray* result = NSMutableArray::array();
  static constinit Offered offered("RuntimeUBound");
  if (!offered()) return result;
  // This is the last index, not the count: 2 means three elements, and -1 means an empty array,
  // for which the loop does not run.
  const std::int32_t upperBound = REALGetArrayUBound(array);
  // An empty array's storage is not looked at.
  const unsigned char* storage = upperBound >= 0 ? ArrayStorage(array) : nullptr;
  for (std::int32_t i = 0; i <= upperBound; ++i) {
    // A native array holds no nil: an element that converts to nothing is
    // kept in its place as NSNull, as dictionaries keep such values.
    NSObject* converted = ArrayElementObject(array, storage, element, i);
    result->addObject(converted ? converted : NSNull::null());
  }
  return result;
}

// ---- host objects ----

// A host class reference asked for once and kept, null included.
using CachedClass = LookedUpOnce<REALclassRef, &REALGetClassRef>;

// Asks the host at every call and keeps nothing, unlike CachedClass, so a class registered later
// is recognised. A class the host does not know counts as no match.
bool IsOfClass(REALobject object, const char* hostName) {
  REALclassRef cls = REALGetClassRef(hostName);
  return cls && REALObjectIsA(object, cls);
}

// The family's geometry values boxed as NSValue; nil when the object is of
// none of their classes.
NSObject* GeometryObject(REALobject object) {
  // The values are copied into the NSValue, so the box does not depend on the host object
  // afterwards.
  if (IsOfClass(object, "NSSizeQRX")) return NSValue::valueWithSize(SizeOfObject(object));
  if (IsOfClass(object, "NSRectQRX")) return NSValue::valueWithRect(RectOfObject(object));
  if (IsOfClass(object, "NSRangeQRX")) {
    const HostRange range = RangeOfObject(object);
    return NSValue::valueWithRange(NSMakeRange(range.location, range.length));
  }
  if (IsOfClass(object, "NSPointQRX")) return NSValue::valueWithPoint(PointOfObject(object));
  return nullptr;
}

// Fills in only the host name, NSPipe giving "NSPipeQRX". The cached class and its flag keep their
// defaults until the first get().
#define QRX_WRAPPER(name) \
  { #name "QRX" }

// The host classes that keep their native object in the first word. The
// six classes of this library are found by the NSImage and NSImageRep rows.
CachedClass gWrapperRows[] = {
    QRX_WRAPPER(NSPathComponentCell),
    QRX_WRAPPER(NSPathCell),
    QRX_WRAPPER(NSPathControl),
    QRX_WRAPPER(NSPipe),
    QRX_WRAPPER(NSTask),
    QRX_WRAPPER(NSFileHandle),
    QRX_WRAPPER(NSClipView),
    QRX_WRAPPER(NSAnimation),
    QRX_WRAPPER(NSCoder),
    QRX_WRAPPER(NSTimeZone),
    QRX_WRAPPER(NSDateComponents),
    QRX_WRAPPER(NSAnimationContext),
    QRX_WRAPPER(NSTimer),
    QRX_WRAPPER(NSBox),
    QRX_WRAPPER(NSComboBox),
    QRX_WRAPPER(NSImageView),
    QRX_WRAPPER(NSPopUpButton),
    QRX_WRAPPER(NSTextField),
    QRX_WRAPPER(NSSearchFieldCell),
    QRX_WRAPPER(NSSecureTextField),
    QRX_WRAPPER(NSSecureTextFieldCell),
    QRX_WRAPPER(NSApplication),
    QRX_WRAPPER(NSSearchField),
    QRX_WRAPPER(NSTabView),
    QRX_WRAPPER(NSTabViewItem),
    QRX_WRAPPER(NSStepper),
    QRX_WRAPPER(NSURLRequest),
    QRX_WRAPPER(NSURLDownload),
    QRX_WRAPPER(NSURLConnection),
    QRX_WRAPPER(NSFontPanel),
    QRX_WRAPPER(NSFontManager),
    QRX_WRAPPER(NSImage),
    QRX_WRAPPER(NSImageRep),
    QRX_WRAPPER(NSAffineTransform),
    QRX_WRAPPER(NSFont),
    QRX_WRAPPER(NSToolbarItem),
    QRX_WRAPPER(NSToolbar),
    QRX_WRAPPER(NSScreen),
    QRX_WRAPPER(NSCharacterSet),
    QRX_WRAPPER(NSTextStorage),
    QRX_WRAPPER(NSColor),
    QRX_WRAPPER(NSAttributedString),
    QRX_WRAPPER(NSAssertionHandler),
    QRX_WRAPPER(NSMenu),
    QRX_WRAPPER(NSFontDescriptor),
    QRX_WRAPPER(NSMenuItem),
    QRX_WRAPPER(NSError),
    QRX_WRAPPER(NSViewController),
    QRX_WRAPPER(NSWindowController),
    QRX_WRAPPER(NSHTTPCookie),
    QRX_WRAPPER(NSHTTPCookieStorage),
    QRX_WRAPPER(NSPasteboard),
    QRX_WRAPPER(NSBundle),
    QRX_WRAPPER(NSEnumerator),
    QRX_WRAPPER(NSDirectoryEnumerator),
    QRX_WRAPPER(NSRunningApplication),
    QRX_WRAPPER(NSURLCache),
    QRX_WRAPPER(NSCell),
    QRX_WRAPPER(NSFileManager),
    QRX_WRAPPER(NSSound),
    QRX_WRAPPER(NSBezierPath),
    QRX_WRAPPER(NSCursor),
    QRX_WRAPPER(NSEvent),
    QRX_WRAPPER(NSIndexSet),
    QRX_WRAPPER(NSCalendar),
    QRX_WRAPPER(NSView),
    QRX_WRAPPER(NSWindow),
    QRX_WRAPPER(NSColorList),
    QRX_WRAPPER(NSColorSpace),
    QRX_WRAPPER(NSTableColumn),
    QRX_WRAPPER(NSUndoManager),
    QRX_WRAPPER(NSScroller),
    QRX_WRAPPER(NSResponder),
    QRX_WRAPPER(NSFileWrapper),
    QRX_WRAPPER(NSTextAttachment),
    QRX_WRAPPER(NSTextFieldCell),
    QRX_WRAPPER(NSText),
    QRX_WRAPPER(NSTableHeaderView),
    QRX_WRAPPER(NSOperation),
    QRX_WRAPPER(NSNotification),
    QRX_WRAPPER(NSNotificationCenter),
    QRX_WRAPPER(NSDistributedNotificationCenter),
    QRX_WRAPPER(QuartzFilter),
    QRX_WRAPPER(QCCompositionRepository),
    QRX_WRAPPER(QCComposition),
    QRX_WRAPPER(NSUserDefaults),
    QRX_WRAPPER(NSDockTile),
    QRX_WRAPPER(NSLocale),
    QRX_WRAPPER(NSAppleEventDescriptor),
    QRX_WRAPPER(NSAppleScript),
    QRX_WRAPPER(NSTableView),
    QRX_WRAPPER(NSLayoutManager),
    QRX_WRAPPER(NSTextContainer),
    QRX_WRAPPER(NSTextView),
    QRX_WRAPPER(NSTextTab),
    QRX_WRAPPER(NSParagraphStyle),
    QRX_WRAPPER(NSDraggingImageComponent),
    QRX_WRAPPER(NSPasteboardItem),
    QRX_WRAPPER(NSRunLoop),
    QRX_WRAPPER(NSMetadataQuery),
    QRX_WRAPPER(NSMetadataItem),
    QRX_WRAPPER(NSPredicate),
    QRX_WRAPPER(NSCompoundPredicate),
    QRX_WRAPPER(NSSortDescriptor),
    QRX_WRAPPER(NSMetadataQueryResultGroup),
    QRX_WRAPPER(NSComparisonPredicate),
    QRX_WRAPPER(NSExpression),
};
// Adding or removing a row means changing this count too, which catches a row dropped by accident.
static_assert(sizeof gWrapperRows / sizeof gWrapperRows[0] == 107);

#undef QRX_WRAPPER

// Classes of plugins that may be loaded at any time, asked for at every
// call: the first word holds their object.
constexpr const char* kLateWrapperClasses[] = {
    "WebUIDelegateQRX",
    "WebResourceLoadDelegateQRX",
    "WebFrameLoadDelegateQRX",
    "WebDownloadDelegateQRX",
    "DRBurnQRX",
    "PDFAnnotationQRX",
    "PDFActionQRX",
};
// Also asked for at every call and read by their first word, but tested only after the geometry
// values and the time rows.
constexpr const char* kLateHandleClasses[] = {
    "WebPolicyDelegateQRX", "CFObjectQRX", "CGColorQRX",   "CGFontQRX",  "CGImageQRX",
    "CGColorSpaceQRX",      "CGPathQRX",   "CGContextQRX", "CGLayerQRX",
};

// Pairs a host time class with the NSValue method that boxes its objects. The method may be
// absent, so it has to be checked before it is sent.
struct TimeRow {
  const char* hostName;
  SEL selector;  // a class method another plugin adds to NSValue
};
constexpr TimeRow kTimeRows[] = {
    {"QTKitTimeQRX", "valueWithQTTimeQRX:"},
    {"QTKitTimeRangeQRX", "valueWithQTTimeRangeQRX:"},
    {"CMTimeMappingQRX", "valueWithCMTimeMappingQRX:"},
    {"CMTimeRangeQRX", "valueWithCMTimeRangeQRX:"},
    {"CMTimeQRX", "valueWithCMTimeQRX:"},
};

NSObject* FirstWord(REALobject object) {
  return WrappedObject(object);
}

}  // namespace

// Dispatches on the variant's type code: plain values are boxed directly, objects go on to
// GetObjectAsNSObject, and arrays are converted element by element. Null and type codes not
// handled here give nil. ArrayElementObject calls back into this function for object elements, so
// it must stay re-entrant.
NSObject* GetVariantAsNSObject(REALvariant value) {
  if (!value) return nullptr;
  const std::int32_t type = VariantType(value);
  switch (type) {
    // A color is passed on as its 32-bit number, not as an NSColor.
    case kInt32:
    case kColor:
      return NSNumber::numberWithLong(VariantInt32(value));
    case kInt64:
      return NSNumber::numberWithLongLong(VariantInt64(value));
    case kSingle:
      return NSNumber::numberWithFloat(VariantSingle(value));
    case kDouble:
    // Currency is boxed as a double as well, so its fixed-point type is not preserved.
    case kCurrency:
      return NSNumber::numberWithDouble(VariantDouble(value));
    case kBoolean:
      // Only the low byte decides: 0x00000001 is true, while 0x00000100 has a zero low byte and is
      // false.
      return NSNumber::numberWithBool(static_cast<std::int8_t>(VariantInt32(value) & 0xFF) != 0);
    case kString:
    case kCString:
    case kWString:
    case kCFStringRef:
    case kOSType:
    case kPString:
    case kText: {
      // All the text kinds are read through the same string accessor. StringOf turns a failed read
      // into the empty string, so these types never convert to nil.
      HostStringRef string = HostStringRef::adopt(VariantString(value));
      return StringOf(string.get());
    }
    case kDate: {
      REALobject date = nullptr;
      // The date object is taken out of the variant first, since NewNSDate works on the date
      // itself. The reference received is adopted below and released after the conversion.
      if (!REALGetPropValueObject(value, "DateValue", &date)) return nullptr;
      HostObjectRef held = HostObjectRef::adopt(date);
      return NewNSDate(held.get());
    }
    case kObject:
      // For this type the variant pointer is used as the object itself, without unpacking.
      return GetObjectAsNSObject(value);
  }
  // Subtracting kArray leaves the element code: 4104 - 4096 = 8, an array of strings. The bare
  // value 4096 has no element code and falls through to nil.
  if (type > kArray && IsArrayElementCode(type - kArray)) {
    // The scope has to stay open until ArrayOf is done, because converting the elements can lead
    // back here for nested arrays. If it cannot be entered, the array converts to nil.
    ContainerScope scope(value);
    return scope.entered() ? ArrayOf(reinterpret_cast<REALarray>(value), type - kArray) : nullptr;
  }
  return nullptr;
}

// Tries the kinds of object in a fixed order and stops at the first match: memory block, folder
// item, dictionary, known wrappers, geometry, time values, late handle classes, and finally a
// generic native wrapper around the host object. The specific conversions must come before that
// last step, which checks no host class and would accept anything.
NSObject* GetObjectAsNSObject(REALobject object) {
  if (!object) return nullptr;
  // These two use KeptOnceFound, so a null answer is asked for again at the next object instead of
  // switching the conversion off for good.
  static KeptOnceFound<REALclassRef, &REALGetClassRef> memoryBlock{"MemoryBlock"};
  static KeptOnceFound<REALclassRef, &REALGetClassRef> dictionary{"Dictionary"};
  if (memoryBlock.get() && REALObjectIsA(object, memoryBlock.get())) return NewNSData(object);
  // A folder item is recognised by having this method, not by its class name. The signature text
  // is what the host matches, so it must not be reworded.
  if (REALLoadObjectMethod(object, "TrueItem(Index as integer) as Folderitem")) return NewNSURLfile(object);
  if (dictionary.get() && REALObjectIsA(object, dictionary.get())) return NewNSDictionary(object);

  // Each matching row gives the same first word, so the row order does not affect the result, only
  // how soon a match is found. Each class is looked up at most once.
  for (CachedClass& row : gWrapperRows)
    if (REALclassRef cls = row.get(); cls && REALObjectIsA(object, cls)) return FirstWord(object);

  for (const char* name : kLateWrapperClasses)
    if (IsOfClass(object, name)) return FirstWord(object);
  // Null here means that no geometry class matched, so the search goes on.
  if (NSObject* geometry = GeometryObject(object)) return geometry;
  for (const TimeRow& row : kTimeRows) {
    if (!IsOfClass(object, row.hostName)) continue;
    Class value = NSValue::classObject();
    // Once the host class matches, the search ends either way: without the boxing method the
    // result is nil, and the generic wrapper below is not tried.
    if (!value->respondsToSelector(row.selector)) return nullptr;
    return objc_msgSendClass<NSObject*>(value, row.selector, object);
  }
  for (const char* name : kLateHandleClasses)
    if (IsOfClass(object, name)) return FirstWord(object);

  // The class is looked up by name at each call, so it may be registered at any time. Objects
  // wrapped here are recognised by NewVariantFromNSObject, which sends "unwrap" to get the host
  // object back.
  Class wrapperClass = objc_lookUpClass("QRXREALobjectWrapper");
  if (!wrapperClass || !wrapperClass->respondsToSelector("wrap:")) return nullptr;
  return objc_msgSendClass<NSObject*>(wrapperClass, "wrap:", object);
}
