// Native objects as host values: the fixed decision order from the plain
// Foundation values through the wrapper class rows, the geometry values and
// Core Foundation objects to the walk along the class chain.
#include "ContainerScope.h"
#include "LookedUpOnce.h"

#include <convert/HostValues.h>
#include <convert/ObjectValues.h>

#include <plugin/Geometry.h>
#include <plugin/Glue.h>
#include <plugin/HostRef.h>
#include <plugin/Strings.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSColor.h>
#include <AppKit/NSColorSpace.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSImageRep.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFSet.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFTimeZone.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSValue.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// ---- host values written directly ----

REALobject StringVariant(NSString* text) {
  HostStringRef string = HostStringRef::adopt(CFString2RBString(text));
  return REALNewVariantString(string.get());
}

// ---- numbers ----

// Longs are 64-bit here: a value beyond 32 bits keeps all its bits in a
// 64-bit variant instead of being cut.
REALobject SignedVariant(long long value) {
  if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
    return REALNewVariantInteger(static_cast<std::int32_t>(value));
  return REALNewVariantInt64(value);
}
REALobject UnsignedVariant(unsigned long long value) {
  if (value <= std::numeric_limits<std::uint32_t>::max())
    return REALNewVariantUInt32(static_cast<std::uint32_t>(value));
  return REALNewVariantUInt64(value);
}

REALobject NumberVariant(const NSNumber* number) {
  const char* type = number->objCType();
  const auto is = [type](const char* encoding) { return std::strcmp(type, encoding) == 0; };
  if (is("c")) return REALNewVariantBoolean(number->boolValue() ? 1 : 0);
  if (is("C")) return REALNewVariantInteger(number->unsignedCharValue());
  if (is("s")) return REALNewVariantInteger(number->shortValue());
  if (is("S")) return REALNewVariantInteger(number->unsignedShortValue());
  if (is("i")) return REALNewVariantInteger(number->intValue());
  if (is("I")) return REALNewVariantUInt32(number->unsignedIntValue());
  if (is("l")) return SignedVariant(number->longValue());
  if (is("L")) return UnsignedVariant(number->unsignedLongValue());
  if (is("q")) return REALNewVariantInt64(number->longLongValue());
  if (is("Q")) return REALNewVariantUInt64(number->unsignedLongLongValue());
  if (is("f")) return REALNewVariantSingle(number->floatValue());
  return REALNewVariantDouble(number->doubleValue());
}

// ---- arrays and sets ----

// A host object array of the converted elements, nil ones included.
REALobject ObjectArray(const NSArray* elements) {
  // Held until handed on: converting an element may raise a native
  // exception, which must not leave the array and its elements behind.
  HostObjectRef array =
      HostObjectRef::adopt(reinterpret_cast<REALobject>(REALCreateArray(kREALArrayTypeObject, -1)));
  if (!array) return nullptr;
  std::int32_t index = 0;
  NSEnumerator* walk = elements->objectEnumerator();
  while (NSObject* element = walk->nextObject()) {
    HostObjectRef converted = HostObjectRef::adopt(NewVariantFromNSObject(element));
    REALInsertArrayValueObject(reinterpret_cast<REALarray>(array.get()), index++, converted.get());
  }
  return array.release();
}

// ---- the wrapper class rows ----

enum class RowKind : std::uint8_t {
  Plain,         // the standard wrapping under the row's host class
  Image,         // NewNSImageQRX
  Color,         // NewNSColorQRX
  ColorSpace,    // NewNSColorSpaceQRX
  MostSpecific,  // the host class of the most specific class along the chain
  View,          // the QuickTime view hook first, then as MostSpecific
};

struct ClassRow {
  const char* nativeName;
  const char* hostName;
  RowKind kind;
};

#define QRX_ROW(name) \
  { #name, #name "QRX", RowKind::Plain }
#define QRX_ROW_AS(name, kind) \
  { #name, #name "QRX", RowKind::kind }

// Tried strictly in this order: an object of two listed classes takes the
// earlier row (a secure text field is a text field first).
constexpr ClassRow kClassRows[] = {
    QRX_ROW(NSPathComponentCell),
    QRX_ROW(NSPathCell),
    QRX_ROW(NSPathControl),
    QRX_ROW(NSPipe),
    QRX_ROW(NSTask),
    QRX_ROW(NSFileHandle),
    QRX_ROW(NSClipView),
    QRX_ROW(NSAnimation),
    QRX_ROW(NSCoder),
    QRX_ROW(NSTimeZone),
    QRX_ROW(NSDateComponents),
    QRX_ROW(NSAnimationContext),
    QRX_ROW(NSTimer),
    QRX_ROW(NSBox),
    QRX_ROW(NSComboBox),
    QRX_ROW(NSImageView),
    QRX_ROW(NSPopUpButton),
    QRX_ROW(NSTextField),
    QRX_ROW(NSSearchFieldCell),
    QRX_ROW(NSSecureTextField),
    QRX_ROW(NSSecureTextFieldCell),
    QRX_ROW(NSApplication),
    QRX_ROW(NSSearchField),
    QRX_ROW(NSTabView),
    QRX_ROW(NSTabViewItem),
    QRX_ROW(NSStepper),
    QRX_ROW(NSURLRequest),
    QRX_ROW(NSURLDownload),
    QRX_ROW(NSURLConnection),
    QRX_ROW(NSFontPanel),
    QRX_ROW(NSFontManager),
    QRX_ROW_AS(NSImage, Image),
    QRX_ROW_AS(NSImageRep, MostSpecific),
    QRX_ROW(NSAffineTransform),
    QRX_ROW(NSFont),
    QRX_ROW(NSToolbarItem),
    QRX_ROW(NSToolbar),
    QRX_ROW(NSScreen),
    QRX_ROW(NSCharacterSet),
    QRX_ROW(NSTextStorage),
    QRX_ROW_AS(NSColor, Color),
    QRX_ROW_AS(NSAttributedString, MostSpecific),
    QRX_ROW(NSAssertionHandler),
    QRX_ROW(NSMenu),
    QRX_ROW(NSFontDescriptor),
    QRX_ROW(NSMenuItem),
    QRX_ROW(NSError),
    QRX_ROW(NSViewController),
    QRX_ROW(NSWindowController),
    QRX_ROW(NSHTTPCookie),
    QRX_ROW(NSHTTPCookieStorage),
    QRX_ROW(NSPasteboard),
    QRX_ROW(NSBundle),
    QRX_ROW(NSEnumerator),
    QRX_ROW(NSDirectoryEnumerator),
    QRX_ROW(NSRunningApplication),
    QRX_ROW(NSURLCache),
    QRX_ROW_AS(NSCell, MostSpecific),
    QRX_ROW(NSFileManager),
    QRX_ROW(NSSound),
    QRX_ROW(NSBezierPath),
    QRX_ROW(NSCursor),
    QRX_ROW(NSEvent),
    QRX_ROW_AS(NSIndexSet, MostSpecific),
    QRX_ROW(NSCalendar),
    QRX_ROW_AS(NSView, View),
    QRX_ROW_AS(NSWindow, MostSpecific),
    QRX_ROW(NSColorList),
    QRX_ROW_AS(NSColorSpace, ColorSpace),
    QRX_ROW(NSTableColumn),
    QRX_ROW(NSUndoManager),
    QRX_ROW(NSScroller),
    QRX_ROW_AS(NSResponder, MostSpecific),
    QRX_ROW_AS(NSTextFieldCell, MostSpecific),
    QRX_ROW_AS(NSText, MostSpecific),
    QRX_ROW(NSTableHeaderView),
    QRX_ROW(NSOperation),
    QRX_ROW(NSNotification),
    QRX_ROW_AS(NSNotificationCenter, MostSpecific),
    QRX_ROW(NSDistributedNotificationCenter),
    QRX_ROW(NSUserDefaults),
    QRX_ROW(NSDockTile),
    QRX_ROW(NSLocale),
    QRX_ROW(NSAppleEventDescriptor),
    QRX_ROW(NSAppleScript),
    QRX_ROW(NSTableView),
    QRX_ROW(NSLayoutManager),
    QRX_ROW(NSTextContainer),
    QRX_ROW_AS(NSTextView, MostSpecific),
    QRX_ROW(NSTextTab),
    QRX_ROW(NSParagraphStyle),
    QRX_ROW(NSPasteboardItem),
    QRX_ROW(NSRunLoop),
    QRX_ROW(NSMetadataQuery),
    QRX_ROW(NSMetadataItem),
    QRX_ROW(NSPredicate),
    QRX_ROW(NSCompoundPredicate),
    QRX_ROW(NSSortDescriptor),
    QRX_ROW(NSMetadataQueryResultGroup),
    QRX_ROW(NSComparisonPredicate),
    QRX_ROW(NSFileWrapper),
    QRX_ROW(NSTextAttachment),
    QRX_ROW(NSExpression),
};
constexpr std::size_t kClassRowCount = sizeof kClassRows / sizeof kClassRows[0];
static_assert(kClassRowCount == 103);

#undef QRX_ROW
#undef QRX_ROW_AS

// The rows ordered by class name, for finding a class's row by its name.
constexpr std::array<std::uint8_t, kClassRowCount> kRowsByName = [] {
  std::array<std::uint8_t, kClassRowCount> order{};
  for (std::size_t i = 0; i < kClassRowCount; ++i)
    order[i] = static_cast<std::uint8_t>(i);
  std::sort(order.begin(), order.end(), [](std::uint8_t a, std::uint8_t b) {
    return std::string_view(kClassRows[a].nativeName) < std::string_view(kClassRows[b].nativeName);
  });
  return order;
}();

// The row of the class of that name; kClassRowCount for none.
std::size_t RowOfName(std::string_view name) {
  const auto* found = std::lower_bound(kRowsByName.begin(), kRowsByName.end(), name,
                                       [](std::uint8_t row, std::string_view wanted) {
                                         return std::string_view(kClassRows[row].nativeName) < wanted;
                                       });
  if (found == kRowsByName.end() || kClassRows[*found].nativeName != name) return kClassRowCount;
  return *found;
}

// The earliest row whose class the object is of (isKindOfClass: of that
// class), found along the object's class chain: class names are unique, and
// most of the rows' classes belong to frameworks this system does not have,
// so they are never looked up. Null when no row applies.
const ClassRow* FirstRow(const NSObject* object, Class& rowClass) {
  std::size_t first = kClassRowCount;
  for (Class cls = object->getClass(); cls; cls = cls->superclass()) {
    const std::size_t row = RowOfName(cls->name());
    if (row < first) {
      first = row;
      rowClass = cls;
    }
  }
  return first < kClassRowCount ? &kClassRows[first] : nullptr;
}

REALobject WrapByRow(NSObject* object, const ClassRow& row, Class cls) {
  switch (row.kind) {
    case RowKind::Plain:
      return WrapRegistered(object, row.hostName);
    case RowKind::Image:
      return NewNSImageQRX(static_cast<NSImage*>(object));
    case RowKind::Color:
      return NewNSColorQRX(static_cast<NSColor*>(object));
    case RowKind::ColorSpace:
      return NewNSColorSpaceQRX(static_cast<NSColorSpace*>(object));
    case RowKind::View: {
      Class value = NSValue::classObject();
      if (value->respondsToSelector("NewQTKitNSViewQRX:"))
        if (REALobject view = objc_msgSendClass<REALobject>(value, "NewQTKitNSViewQRX:", object)) return view;
      return NewNSObjectQRX(object, cls);
    }
    case RowKind::MostSpecific:
      return NewNSObjectQRX(object, cls);
  }
  return nullptr;
}

// ---- classes that exist only on some systems ----

// A native class and the host class its objects are wrapped in.
struct LateClass {
  LookedUpOnce<Class, &objc_lookUpClass> native;
  const char* hostName;
};

// ---- boxed structures ----

// The answer of a method that another component adds to NSValue; nil when
// no component added it.
REALobject CategoryValue(NSValue* value, SEL selector) {
  if (!value->respondsToSelector(selector)) return nullptr;
  return objc_msgSend<REALobject>(value, selector);
}

REALobject StructureValue(NSValue* value) {
  const char* type = value->objCType();
  const auto is = [type](const char* encoding) { return std::strcmp(type, encoding) == 0; };
  if (is(kQRXRectEncoding)) return NewRectObject(value->rectValue());
  if (is(kQRXSizeEncoding)) return NewSizeObject(value->sizeValue());
  if (is(kQRXRangeEncoding)) {
    const NSRange range = value->rangeValue();
    return NewRangeObject(
        HostRange{static_cast<std::uint32_t>(range.location), static_cast<std::uint32_t>(range.length)});
  }
  if (is(kQRXPointEncoding)) return NewPointObject(value->pointValue());
  if (is("{?=qll}")) return CategoryValue(value, "QTTimeValueQRX");
  if (is("{?={?=qll}{?=qll}}")) return CategoryValue(value, "QTTimeRangeValueQRX");
  if (is("{?=qiIq}")) return CategoryValue(value, "CMTimeValueQRX");
  if (is("{?={?=qiIq}{?=qiIq}}")) return CategoryValue(value, "CMTimeRangeValueQRX");
  if (is("{?={?={?=qiIq}{?=qiIq}}{?={?=qiIq}{?=qiIq}}}"))
    return CategoryValue(value, "CMTimeMappingValueQRX");
  return nullptr;
}

// ---- Core Foundation objects ----

struct CFTypeRow {
  CFTypeID (*typeID)();
  CFTypeID fixedID;  // for the Core Text types, which have no objects here
  const char* hostName;
};

const CFTypeRow kCFTypeRows[] = {
    {&CFURLGetTypeID, 0, "CFURLQRX"},
    {&CFDictionaryGetTypeID, 0, "CFDictionaryQRX"},
    {&CFStringGetTypeID, 0, "CFStringQRX"},
    {&CFNumberGetTypeID, 0, "CFNumberQRX"},
    {&CFArrayGetTypeID, 0, "CFArrayQRX"},
    {&CFBooleanGetTypeID, 0, "CFBooleanQRX"},
    {&CFDataGetTypeID, 0, "CFBinaryDataQRX"},
    {&CFCharacterSetGetTypeID, 0, "CFCharacterSetQRX"},
    {&CFBundleGetTypeID, 0, "CFBundleQRX"},
    {&CFSetGetTypeID, 0, "CFSetQRX"},
    {&CFBagGetTypeID, 0, "CFBagQRX"},
    {&CFUUIDGetTypeID, 0, "CFUUIDQRX"},
    {&CFTimeZoneGetTypeID, 0, "CFTimeZoneQRX"},
    {&CFDateGetTypeID, 0, "CFDateQRX"},
    {&CFAttributedStringGetTypeID, 0, "CFAttributedStringQRX"},
    {&CFErrorGetTypeID, 0, "CFErrorQRX"},
    {nullptr, kQRXTypeIDCTFont, "CTFontQRX"},
    {nullptr, kQRXTypeIDCTFontCollection, "CTFontCollectionQRX"},
    {nullptr, kQRXTypeIDCTFrame, "CTFrameQRX"},
    {nullptr, kQRXTypeIDCTFramesetter, "CTFramesetterQRX"},
    {nullptr, kQRXTypeIDCTGlyphInfo, "CTGlyphInfoQRX"},
    {nullptr, kQRXTypeIDCTLine, "CTLineQRX"},
    {nullptr, kQRXTypeIDCTParagraphStyle, "CTParagraphStyleQRX"},
    {nullptr, kQRXTypeIDCTRun, "CTRunQRX"},
    {nullptr, kQRXTypeIDCTTypesetter, "CTTypesetterQRX"},
    {nullptr, kQRXTypeIDCTRunDelegate, "CTRunDelegateQRX"},
};
constexpr char kCFObjectHostClass[] = "CFObjectQRX";

const char* CFHostClass(CFTypeID type) {
  for (const CFTypeRow& row : kCFTypeRows)
    if ((row.typeID ? row.typeID() : row.fixedID) == type) return row.hostName;
  return kCFObjectHostClass;
}

enum class CFOutcome { Converted, NotCF };

// The Core Foundation wrapper of the object; NotCF sends the conversion on
// to the class-name walk.
CFOutcome CFWrapper(NSObject* object, REALobject& result) {
  result = nullptr;
  try {
    const auto announced = objc_msgSend<CFTypeID>(object, "_cfTypeID");
    if (static_cast<std::int32_t>(announced) <= 0) return CFOutcome::NotCF;
    HostObjectRef wrapper = HostObjectRef::adopt(REALnewInstance(CFHostClass(CFGetTypeID(object))));
    if (!wrapper) wrapper = HostObjectRef::adopt(REALnewInstance(kCFObjectHostClass));
    // Only a class of the Core Foundation layout carries the marker.
    if (!wrapper || !HasCFWrapperLayout(wrapper.get())) return CFOutcome::Converted;
    HoldInCFWrapper(wrapper.get(), object);
    result = wrapper.release();
    return CFOutcome::Converted;
  } catch (NSException*) {
    return CFOutcome::NotCF;
  }
}

}  // namespace

REALobject NewVariantFromNSObject(NSObject* object) {
  if (!object) return nullptr;
  if (object == NSNull::null()) return nullptr;
  if (REALobject registered = RegisteredWrapper(object)) {
    REALLockObject(registered);
    return registered;
  }
  if (auto* url = objc_cast<NSURL>(object)) {
    if (REALfolderItem item = NSURLRBFile(url)) return item;
    return StringVariant(url->absoluteString());
  }
  if (auto* string = objc_cast<NSString>(object)) return StringVariant(string);
  if (auto* data = objc_cast<NSData>(object)) return NSDataRB(data);
  if (auto* array = objc_cast<NSArray>(object)) {
    ContainerScope scope(array);
    return scope.entered() ? ObjectArray(array) : nullptr;
  }
  if (auto* set = objc_cast<NSSet>(object)) {
    ContainerScope scope(set);
    return scope.entered() ? ObjectArray(set->allObjects()) : nullptr;
  }
  if (object == kCFBooleanFalse) return REALNewVariantBoolean(0);
  if (object == kCFBooleanTrue) return REALNewVariantBoolean(1);
  if (auto* number = objc_cast<NSNumber>(object)) return NumberVariant(number);
  if (auto* date = objc_cast<NSDate>(object)) return NSDateRB(date);
  if (auto* dictionary = objc_cast<NSDictionary>(object)) return NSDictionaryRB(dictionary);

  Class rowClass = nullptr;
  if (const ClassRow* row = FirstRow(object, rowClass)) return WrapByRow(object, *row, rowClass);

  static LateClass lateClasses[] = {
      {{"NSDraggingImageComponent"}, "NSDraggingImageComponentQRX"},
      {{"QuartzFilter"}, "QuartzFilterQRX"},
      {{"QCComposition"}, "QCCompositionQRX"},
      {{"QCCompositionRepository"}, "QCCompositionRepositoryQRX"},
  };
  for (LateClass& late : lateClasses) {
    Class cls = late.native.get();
    if (cls && object->isKindOfClass(cls)) return WrapRegistered(object, late.hostName);
  }

  // Host objects that travelled through native code come back as they went.
  if (Class wrapperClass = objc_lookUpClass("QRXREALobjectWrapper"))
    if (object->isKindOfClass(wrapperClass)) return objc_msgSend<REALobject>(object, "unwrap");

  if (auto* value = objc_cast<NSValue>(object)) return StructureValue(value);

  if (object->respondsToSelector("_cfTypeID")) {
    REALobject wrapper = nullptr;
    if (CFWrapper(object, wrapper) == CFOutcome::Converted) return wrapper;
  }

  // The host class of the most specific class along the chain; every class
  // descends from NSObject, so nothing more is required of the object.
  return NewNSObjectQRX(object, NSObject::classObject());
}
