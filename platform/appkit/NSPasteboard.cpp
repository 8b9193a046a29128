// NSPasteboard: process-wide named pasteboards, each a list of declared
// types with the value written for each.
#include <AppKit/NSPasteboard.h>

#include <memory>
#include <unordered_map>

// Keeps named pasteboards for the whole process, each an ordered list of types with at most one
// value per type. A writer normally declares its types, which empties the board and raises the
// change count, and then stores values under them; readers look a type up and get data or text,
// converted between the two when needed. Lookups compare type names by content. Each board guards
// its entries and count with its own mutex, and one further mutex guards the table of boards.
NSString* const NSPasteboardTypeString = CFSTR("public.utf8-plain-text");
NSString* const NSPasteboardTypePDF = CFSTR("com.adobe.pdf");
NSString* const NSPasteboardTypeTIFF = CFSTR("public.tiff");
NSString* const NSPasteboardTypePNG = CFSTR("public.png");
NSString* const NSStringPboardType = CFSTR("NSStringPboardType");
NSString* const NSTIFFPboardType = CFSTR("NeXT TIFF v4.0 pasteboard type");
NSString* const NSPDFPboardType = CFSTR("Apple PDF pasteboard type");
NSString* const NSPICTPboardType = CFSTR("Apple PICT pasteboard type");
NSString* const NSPostScriptPboardType = CFSTR("NeXT Encapsulated PostScript v1.2 pasteboard type");
NSString* const NSFilenamesPboardType = CFSTR("NSFilenamesPboardType");
NSString* const NSURLPboardType = CFSTR("Apple URL pasteboard type");
NSString* const NSGeneralPboard = CFSTR("Apple CFPasteboard general");
NSString* const NSDragPboard = CFSTR("Apple CFPasteboard drag");
NSString* const NSFindPboard = CFSTR("Apple CFPasteboard find");

namespace {

// Ties selector names to the C++ members so that messages sent by name reach them; a new member is
// unknown to such senders until it is added here. Class methods have no instance to bind, so they
// are lambdas taking the receiver and selector, and the unary plus turns each into a plain
// function pointer for the cast.
void SetUpNSPasteboard(Class cls) {
  using P = NSPasteboard;
  cls->addInstanceMethod("name", objc_imp<&P::name>());
  cls->addInstanceMethod("clearContents", objc_imp<&P::clearContents>());
  cls->addInstanceMethod("declareTypes:owner:", objc_imp<&P::declareTypes>());
  cls->addInstanceMethod("addTypes:owner:", objc_imp<&P::addTypes>());
  cls->addInstanceMethod("setData:forType:", objc_imp<&P::setData>());
  cls->addInstanceMethod("setString:forType:", objc_imp<&P::setString>());
  cls->addInstanceMethod("setPropertyList:forType:", objc_imp<&P::setPropertyList>());
  cls->addInstanceMethod("dataForType:", objc_imp<&P::dataForType>());
  cls->addInstanceMethod("stringForType:", objc_imp<&P::stringForType>());
  cls->addInstanceMethod("propertyListForType:", objc_imp<&P::propertyListForType>());
  cls->addInstanceMethod("types", objc_imp<&P::types>());
  cls->addInstanceMethod("availableTypeFromArray:", objc_imp<&P::availableTypeFromArray>());
  cls->addInstanceMethod("changeCount", objc_imp<&P::changeCount>());
  cls->addClassMethod("generalPasteboard",
                      reinterpret_cast<IMP>(+[](void*, SEL) { return NSPasteboard::generalPasteboard(); }));
  cls->addClassMethod("pasteboardWithName:", reinterpret_cast<IMP>(+[](void*, SEL, NSString* name) {
                        return NSPasteboard::pasteboardWithName(name);
                      }));
}

// The pointer test answers quickly for the shared constants and also makes two nils equal; one nil
// against a string is different.
bool sameType(NSString* a, NSString* b) {
  return a == b || (a && b && a->isEqualToString(b));
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSPasteboard, SetUpNSPasteboard)

NSPasteboard* NSPasteboard::pasteboardWithName(NSString* name) {
  if (!name) return nullptr;
  // Pasteboards live as long as the process; the table is never torn down
  // so that no exit-time destructor races a late user.
  static std::mutex* mutex = new std::mutex;
  // The key is the name's UTF-8 text, so two different string objects with the same characters
  // lead to the same board.
  static auto* boards = new std::unordered_map<std::string, NSPasteboard*>;
  std::lock_guard lock(*mutex);
  // A first lookup inserts a null pointer, and the reference lets the code below fill that slot in
  // place. The lock is held throughout, so two threads asking for a new name get one board.
  NSPasteboard*& board = (*boards)[name->utf8()];
  if (!board) {
    board = NSPasteboard::alloc();
    // A copy, so that a mutable string changed later by the caller cannot rename the board.
    board->name_ = NSRef<NSString>::adopt(static_cast<NSString*>(name->copy()));
  }
  return board;
}

NSPasteboard* NSPasteboard::generalPasteboard() {
  return pasteboardWithName(NSGeneralPboard);
}

NSInteger NSPasteboard::clearContents() {
  // Declared before the lock, so it is destroyed after the lock is released: the old values are
  // freed outside the mutex, and their clean-up cannot block or re-enter the board.
  std::vector<Entry> old;
  std::lock_guard lock(mutex_);
  old.swap(entries_);
  // The count rises here and nowhere else, so a reader notices a new owner, while added types and
  // stored values leave it alone.
  return ++changeCount_;
}

NSInteger NSPasteboard::declareTypes(NSArray* newTypes, id) {
  // This takes and releases the lock itself, as addTypes does, so it must not be called with the
  // lock held. The returned number is the count after the clearing.
  clearContents();
  return addTypes(newTypes, nullptr);
}

// Adds empty entries at the end, so declaration order is kept. Items that are not strings and
// types already present are skipped, and an existing entry keeps its value.
NSInteger NSPasteboard::addTypes(NSArray* newTypes, id) {
  std::lock_guard lock(mutex_);
  for (NSUInteger i = 0, n = objc_send(newTypes, &NSArray::count); i < n; ++i) {
    auto* type = objc_cast<NSString>(newTypes->objectAtIndex(i));
    if (!type) continue;
    bool known = false;
    for (const Entry& e : entries_)
      known = known || sameType(e.type.get(), type);
    if (!known) entries_.push_back({NSRef<NSString>::adopt(static_cast<NSString*>(type->copy())), {}});
  }
  return changeCount_;
}

bool NSPasteboard::store(NSString* type, NSObject* value) {
  if (!type || !value) return false;
  // The value is copied before the lock is taken, so the copying does not hold up other threads,
  // and later changes to the caller's object do not reach the board.
  NSRef<NSObject> held = NSRef<NSObject>::adopt(value->copy());
  std::lock_guard lock(mutex_);
  for (Entry& e : entries_)
    if (sameType(e.type.get(), type)) {
      // After the swap, held owns the previous value, which is released once the lock has gone.
      std::swap(e.value, held);
      return true;
    }
  // A type that was not declared is added rather than refused, so setting a value works without
  // declareTypes.
  entries_.push_back({NSRef<NSString>::adopt(static_cast<NSString*>(type->copy())), std::move(held)});
  return true;
}

bool NSPasteboard::setData(NSData* data, NSString* type) {
  return store(type, data);
}
bool NSPasteboard::setString(NSString* string, NSString* type) {
  return store(type, string);
}
bool NSPasteboard::setPropertyList(id plist, NSString* type) {
  return store(type, plist);
}

// Returns a retained object that the caller must adopt or autorelease. The retain happens under
// the lock, because another thread could clear the board right after it is released. Nil stands
// both for an unknown type and for a declared type without a value.
NSObject* NSPasteboard::valueFor(NSString* type) const {
  if (!type) return nullptr;
  std::lock_guard lock(mutex_);
  for (const Entry& e : entries_)
    if (sameType(e.type.get(), type)) return e.value ? objc_retain(e.value.get()) : nullptr;
  return nullptr;
}

NSData* NSPasteboard::dataForType(NSString* type) const {
  NSRef<NSObject> value = NSRef<NSObject>::adopt(valueFor(type));
  // The local reference drops its hold on return, so the result gets a retain and autorelease of
  // its own.
  if (auto* data = objc_cast<NSData>(value.get())) return objc_autorelease(objc_retain(data));
  // Text is handed out as its UTF-8 bytes without a terminating zero; a property list of another
  // class gives nil.
  if (auto* string = objc_cast<NSString>(value.get())) {
    const std::string bytes = string->utf8();
    return NSData::dataWithBytes(bytes.data(), bytes.size());
  }
  return nullptr;
}

NSString* NSPasteboard::stringForType(NSString* type) const {
  NSRef<NSObject> value = NSRef<NSObject>::adopt(valueFor(type));
  if (auto* string = objc_cast<NSString>(value.get())) return objc_autorelease(objc_retain(string));
  // Stored bytes are read as UTF-8 over their stated length, so they need no terminating zero.
  if (auto* data = objc_cast<NSData>(value.get()))
    return NSString::fromUTF8(std::string_view(static_cast<const char*>(data->bytes()), data->length()));
  return nullptr;
}

id NSPasteboard::propertyListForType(NSString* type) const {
  NSObject* value = valueFor(type);
  // The retain from valueFor is passed to the autorelease pool. The value comes back in whatever
  // class it was stored, without conversion.
  return value ? objc_autorelease(value) : nullptr;
}

// Includes types that were declared but have no value yet, so a listed type may still yield nil
// when read.
NSArray* NSPasteboard::types() const {
  NSMutableArray* list = NSMutableArray::array();
  std::lock_guard lock(mutex_);
  for (const Entry& e : entries_)
    list->addObject(e.type.get());
  return list;
}

NSString* NSPasteboard::availableTypeFromArray(NSArray* wanted) const {
  for (NSUInteger i = 0, n = objc_send(wanted, &NSArray::count); i < n; ++i) {
    auto* type = objc_cast<NSString>(wanted->objectAtIndex(i));
    // The order of the wanted array decides, not that of the board. A type counts only if it has a
    // value: with PNG declared but empty and TIFF filled, asking for PNG then TIFF returns TIFF.
    NSRef<NSObject> value = NSRef<NSObject>::adopt(valueFor(type));
    if (value) return type;
  }
  return nullptr;
}

NSInteger NSPasteboard::changeCount() const {
  std::lock_guard lock(mutex_);
  return changeCount_;
}
