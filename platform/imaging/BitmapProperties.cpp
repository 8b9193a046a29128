// Bitmap properties: the key constants, what the file says for each key
// (frames, loops, gamma, EXIF as Cocoa's dictionary, ...), and what the
// caller stores. Setting the current frame of a GIF selects the frame the
// bitmap shows.
#include <AppKit/NSBitmapImageRep.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSNumber.h>

#include <type_traits>

#include "codecs/exif/Exif.h"
#include "imaging/BitmapImpl.h"

// Each key's text is its own name, and the lookups below compare with isEqual, so a caller's equal
// string works as well as the constant.
NSString* const NSImageCompressionMethod = CFSTR("NSImageCompressionMethod");
NSString* const NSImageCompressionFactor = CFSTR("NSImageCompressionFactor");
NSString* const NSImageDitherTransparency = CFSTR("NSImageDitherTransparency");
NSString* const NSImageRGBColorTable = CFSTR("NSImageRGBColorTable");
NSString* const NSImageInterlaced = CFSTR("NSImageInterlaced");
NSString* const NSImageColorSyncProfileData = CFSTR("NSImageColorSyncProfileData");
NSString* const NSImageFrameCount = CFSTR("NSImageFrameCount");
NSString* const NSImageCurrentFrame = CFSTR("NSImageCurrentFrame");
NSString* const NSImageCurrentFrameDuration = CFSTR("NSImageCurrentFrameDuration");
NSString* const NSImageLoopCount = CFSTR("NSImageLoopCount");
NSString* const NSImageGamma = CFSTR("NSImageGamma");
NSString* const NSImageProgressive = CFSTR("NSImageProgressive");
NSString* const NSImageEXIFData = CFSTR("NSImageEXIFData");
NSString* const NSImageFallbackBackgroundColor = CFSTR("NSImageFallbackBackgroundColor");

namespace {

// The branch is picked at compile time for each type the variant can hold; whatever is not an
// integer, a real or a text is treated as a vector of numbers.
NSObject* exifValue(const codecs::ExifValue& value) {
  return std::visit(
      [](const auto& v) -> NSObject* {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          return NSNumber::numberWithLongLong(v);
        } else if constexpr (std::is_same_v<T, double>) {
          return NSNumber::numberWithDouble(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          // EXIF texts are ASCII; anything else is taken as Latin-1.
          NSString* text = NSString::fromUTF8(v);
          // The C string ends at the first NUL, so a text taken this way loses what follows one.
          return text ? text : NSString::stringWithCString(v.c_str(), NSISOLatin1StringEncoding);
        } else {
          NSMutableArray* list = NSMutableArray::arrayWithCapacity(v.size());
          for (const auto& item : v) {
            if constexpr (std::is_same_v<typename T::value_type, int64_t>)
              list->addObject(NSNumber::numberWithLongLong(item));
            else
              list->addObject(NSNumber::numberWithDouble(item));
          }
          return list;
        }
      },
      value);
}

// The EXIF directory as Cocoa's NSImageEXIFData dictionary gives it.
NSDictionary* exifDictionary(codecs::ByteView block) {
  // An empty or unreadable block gives nil, but a block that parses with no EXIF entries gives an
  // empty dictionary.
  codecs::ExifTree tree;
  if (block.empty() || codecs::parseExif(block, tree) != codecs::Result::ok) return nullptr;
  NSMutableDictionary* dict = NSMutableDictionary::dictionaryWithCapacity(tree.exif.size());
  for (const auto& [name, value] : tree.exif)
    if (NSObject* v = exifValue(value); v) dict->setObject(v, NSString::fromUTF8(name));
  return dict;
}

// The EXIF block the bitmap knows without decoding: from the header, or
// from the decoded pixels.
codecs::ByteView exifBlock(NSBitmapImageRep::Impl& impl) {
  // Goes from cheap to costly: the bytes already held, then the range the header names in the
  // encoded data, and a decode only when neither serves. The result is a view into the bitmap's
  // own storage, so it must be used while the mutex is held and before the source or the EXIF
  // bytes change.
  if (!impl.exif.empty()) return impl.exif;
  if (impl.source && impl.source->header.exifLength) {
    const codecs::ByteView all = impl.source->bytes();
    const codecs::HeaderInfo& h = impl.source->header;
    if (h.exifOffset + h.exifLength <= all.size()) return all.subspan(h.exifOffset, h.exifLength);
  }
  if (impl.source && impl.ensurePixels()) return impl.exif;
  return {};
}

// Formats whose bitmap shows one of several frames (GIF, HEIF collections,
// animated WebP).
bool hasFrames(const NSBitmapImageRep::Impl& impl) {
  const codecs::FormatInfo* row = impl.source ? codecs::find(impl.source->format) : nullptr;
  return row && row->frames;
}

// The inverse of exifValue: numbers of a floating type become reals, other
// numbers integers, texts texts, arrays of numbers vectors.
bool isReal(NSNumber* n) {
  // The type is an Objective-C encoding, where 'f' and 'd' are float and double and '{' opens a
  // structure. An integer encoding such as 'q' is not real.
  const char* type = n->objCType();
  return type && (type[0] == 'f' || type[0] == 'd' || type[0] == '{');
}

// The output is assigned only on success. An empty array, or one with an element that is not a
// number, is refused as a whole.
bool treeValue(NSObject* object, codecs::ExifValue& out) {
  if (NSString* text = objc_cast<NSString>(object)) {
    out = text->utf8();
    return true;
  }
  if (NSNumber* number = objc_cast<NSNumber>(object)) {
    if (isReal(number))
      out = number->doubleValue();
    else
      out = int64_t(number->longLongValue());
    return true;
  }
  NSArray* list = objc_cast<NSArray>(object);
  if (!list || !list->count()) return false;
  // A vector holds one type, so a single real makes the whole list real: 1 and 2.5 become 1.0 and
  // 2.5. That needs a full pass before the first value is converted.
  bool real = false;
  for (NSUInteger i = 0; i < list->count(); ++i) {
    NSNumber* n = objc_cast<NSNumber>(list->objectAtIndex(i));
    if (!n) return false;
    real = real || isReal(n);
  }
  std::vector<int64_t> integers;
  std::vector<double> reals;
  for (NSUInteger i = 0; i < list->count(); ++i) {
    // The plain cast relies on the first loop having checked each element.
    NSNumber* n = static_cast<NSNumber*>(list->objectAtIndex(i));
    if (real)
      reals.push_back(n->doubleValue());
    else
      integers.push_back(n->longLongValue());
  }
  if (real)
    out = std::move(reals);
  else
    out = std::move(integers);
  return true;
}

}  // namespace

namespace imaging {

// Entries whose key is not a string or whose value has no EXIF form are skipped, and the rest are
// still written. The result is false only when no entry remains or serializing yields nothing.
bool exifBlockFromDictionary(NSDictionary* dictionary, codecs::Bytes& out) {
  NSArray* keys = objc_send(dictionary, &NSDictionary::allKeys);
  codecs::ExifTree tree;
  for (NSUInteger i = 0; i < objc_send(keys, &NSArray::count); ++i) {
    NSString* key = objc_cast<NSString>(keys->objectAtIndex(i));
    codecs::ExifValue value;
    if (key && treeValue(dictionary->objectForKey(key), value))
      tree.exif.emplace(key->utf8(), std::move(value));
  }
  out.clear();
  return !tree.exif.empty() && codecs::serializeExif(tree, out) == codecs::Result::ok && !out.empty();
}

// The mutex must be held by the caller, since this may decode. EXIF is asked for first because the
// header can often answer it without a decode.
NSObject* fileProperty(NSBitmapImageRep::Impl& impl, NSString* key) {
  if (key->isEqual(NSImageEXIFData)) return exifDictionary(exifBlock(impl));
  // The metadata is read only after the pixels are ensured. A bitmap with no encoded source has no
  // file properties from here on.
  if (!impl.source || !impl.ensurePixels()) return nullptr;
  const codecs::Metadata& meta = impl.meta;
  const codecs::Format format = impl.source->format;
  if (hasFrames(impl)) {
    if (key->isEqual(NSImageFrameCount)) return NSNumber::numberWithInt(int(meta.frameCount));
    if (key->isEqual(NSImageCurrentFrame)) return NSNumber::numberWithInt(int(impl.source->frame));
    // Only animations loop; a collection of stills has no loop count.
    if (key->isEqual(NSImageLoopCount) && !meta.frameDurations.empty())
      return NSNumber::numberWithInt(int(meta.loopCount));
    // The bounds check gives nil for a frame that has no duration recorded.
    if (key->isEqual(NSImageCurrentFrameDuration) && impl.source->frame < meta.frameDurations.size())
      return NSNumber::numberWithFloat(float(meta.frameDurations[impl.source->frame]));
  }
  if (format == codecs::Format::png) {
    if (key->isEqual(NSImageGamma) && meta.gamma > 0) return NSNumber::numberWithFloat(float(meta.gamma));
    if (key->isEqual(NSImageInterlaced)) return NSNumber::numberWithBool(meta.interlaced);
  }
  if (format == codecs::Format::jpeg && key->isEqual(NSImageProgressive))
    return NSNumber::numberWithBool(meta.progressive);
  if (format == codecs::Format::tiff && key->isEqual(NSImageCompressionMethod) && meta.tiffCompression)
    return NSNumber::numberWithInt(meta.tiffCompression);
  // Applies to every format, and the profile is copied so that the result does not depend on the
  // bitmap.
  if (key->isEqual(NSImageColorSyncProfileData) && !impl.icc.empty())
    return NSData::dataWithBytes(impl.icc.data(), impl.icc.size());
  return nullptr;
}

}  // namespace imaging

// A value the caller stored wins over the one from the file. The lock covers the lookup and any
// decode it sets off.
NSObject* NSBitmapImageRep::valueForProperty(NSString* key) {
  if (!key) return nullptr;
  std::lock_guard lock(impl_->mutex);
  // The frame shown is the bitmap's own state, not a stored value.
  if (!key->isEqual(NSImageCurrentFrame))
    if (NSObject* stored = objc_send(impl_->properties.get(), &NSDictionary::objectForKey, key))
      return stored;
  return imaging::fileProperty(*impl_, key);
}

// Selecting a frame changes what the bitmap shows and stores nothing; other settings go into the
// dictionary.
void NSBitmapImageRep::setProperty(NSString* key, NSObject* value) {
  if (!key) return;
  std::lock_guard lock(impl_->mutex);
  Impl& impl = *impl_;
  if (key->isEqual(NSImageCurrentFrame) && hasFrames(impl)) {
    NSNumber* n = objc_cast<NSNumber>(value);
    // Decoding first makes the frame count available for the range check.
    if (!n || !impl.ensurePixels()) return;
    // Kept at 64 bits until checked, so that a huge number cannot wrap into a valid frame. With 5
    // frames, 0 to 4 are accepted; a number outside the range, or the current frame, leaves the
    // pixels as they are.
    const long long frame = n->longLongValue();
    if (frame < 0 || frame >= (long long)impl.meta.frameCount || uint32_t(frame) == impl.source->frame)
      return;
    // Another frame: decoded from the data when next needed.
    impl.pixelsWillChange();
    // The caches were dropped just before, while the old pixels were still in place. Clearing
    // hasPixels makes the next ensurePixels decode this frame, and resetting the buffer gives up
    // only this share of it, so an image that shares the old pixels keeps them. New pixels have
    // not been handed out, hence the cleared flag.
    impl.source->frame = uint32_t(frame);
    impl.hasPixels = false;
    impl.buffer.reset();
    impl.pixelsExposed = false;
    return;
  }
  if (!impl.properties)
    impl.properties = NSRef<NSMutableDictionary>::adopt(NSMutableDictionary::alloc()->initWithCapacity(4));
  // A nil value removes the stored one, after which valueForProperty answers from the file again.
  if (value)
    impl.properties->setObject(value, key);
  else
    impl.properties->removeObjectForKey(key);
}
