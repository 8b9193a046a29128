// NSPasteboard: named pasteboards holding one value per declared type (data,
// a string or a property list such as the file-name list), with the change
// count that tells readers the contents were replaced. Safe to use from any
// thread.
#pragma once

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// The type names, immortal constant strings.
extern NSString* const NSPasteboardTypeString;  // "public.utf8-plain-text"
extern NSString* const NSPasteboardTypePDF;     // "com.adobe.pdf"
extern NSString* const NSPasteboardTypeTIFF;    // "public.tiff"
extern NSString* const NSPasteboardTypePNG;     // "public.png"
extern NSString* const NSStringPboardType;      // "NSStringPboardType"
extern NSString* const NSTIFFPboardType;        // "NeXT TIFF v4.0 pasteboard type"
extern NSString* const NSPDFPboardType;         // "Apple PDF pasteboard type"
extern NSString* const NSPICTPboardType;        // "Apple PICT pasteboard type"
extern NSString* const NSPostScriptPboardType;  // "NeXT Encapsulated PostScript v1.2 pasteboard type"
extern NSString* const NSFilenamesPboardType;   // "NSFilenamesPboardType": an NSArray of paths
extern NSString* const NSURLPboardType;         // "Apple URL pasteboard type"

// The standard pasteboard names.
extern NSString* const NSGeneralPboard;  // "Apple CFPasteboard general"
extern NSString* const NSDragPboard;     // "Apple CFPasteboard drag"
extern NSString* const NSFindPboard;     // "Apple CFPasteboard find"

class NSPasteboard : public NSObject {
  OBJC_CLASS(NSPasteboard, NSObject)
  // One per name for the life of the process (never freed, as Cocoa's).
  static NSPasteboard* generalPasteboard();
  static NSPasteboard* pasteboardWithName(NSString* name);  // nil for nil

  NSString* name() const { return name_.get(); }

  // Both empty the pasteboard and answer the new change count.
  NSInteger clearContents();
  NSInteger declareTypes(NSArray* newTypes, id owner);
  // Adds types to those declared; the change count stays.
  NSInteger addTypes(NSArray* newTypes, id owner);

  // A type not yet declared is declared by writing it. False for a nil
  // type or value.
  bool setData(NSData* data, NSString* type);
  bool setString(NSString* string, NSString* type);
  bool setPropertyList(id plist, NSString* type);

  // Autoreleased; nil for a type that holds nothing of that kind. A
  // string is readable as its UTF-8 bytes and UTF-8 data as a string.
  NSData* dataForType(NSString* type) const;
  NSString* stringForType(NSString* type) const;
  id propertyListForType(NSString* type) const;

  // The declared types in declaration order, autoreleased.
  NSArray* types() const;
  // The first of `wanted` that the pasteboard holds, or nil.
  NSString* availableTypeFromArray(NSArray* wanted) const;
  NSInteger changeCount() const;

 protected:
  NSPasteboard() = default;
  ~NSPasteboard() override = default;

 private:
  struct Entry {
    NSRef<NSString> type;
    NSRef<NSObject> value;  // null while declared but not written
  };
  bool store(NSString* type, NSObject* value);
  NSObject* valueFor(NSString* type) const;  // retained for the caller
  mutable std::mutex mutex_;
  NSRef<NSString> name_;
  std::vector<Entry> entries_;
  NSInteger changeCount_ = 0;
};
