// NSString and NSMutableString: storage, UTF-8, constant strings, formatting.
// Conversions to and from other encodings live in NSStringEncoding.cpp.
#include <Foundation/NSString.h>

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>

#include <mutex>
#include <string>
#include <unordered_map>

// Registers the CF type ID and the few selectors that can be found by name.
static void SetUpNSString(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDString);
  cls->addInstanceMethod("length", objc_imp<&NSString::length>());
  cls->addInstanceMethod("UTF8String", objc_imp<&NSString::UTF8String>());
  cls->addInstanceMethod("characterAtIndex:", objc_imp<&NSString::characterAtIndex>());
  cls->addInstanceMethod("isEqualToString:", objc_imp<&NSString::isEqualToString>());
}
OBJC_CLASS_IMPL_SETUP(NSString, &SetUpNSString)
OBJC_CLASS_IMPL(NSMutableString)

namespace platform {

// Strict decoder: one malformed sequence fails the whole input. On failure out still holds what
// was decoded before it, so callers clear it or discard the string.
bool DecodeUTF8(std::string_view in, std::u16string& out) {
  out.clear();
  // UTF-16 never needs more units than UTF-8 has bytes, so this one reservation is enough.
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF, so
    // neither range is accepted.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte is at i + extra and must lie inside the input.
    if (i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are ill-formed.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    // Values above U+FFFF become a surrogate pair. U+1F600 leaves 0xF600, whose upper bits 0x3D
    // give D83D and whose lower ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return true;
}

// Never fails: surrogates without a partner become U+FFFD, so the output is well-formed UTF-8,
// though such text does not survive a round trip.
std::string EncodeUTF8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    // Joins a high and a low surrogate and skips the second unit: D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace platform

// Null or malformed input releases the object and returns null, so callers must use the result and
// not the pointer they allocated.
NSString* NSString::initWithUTF8String(const char* s) {
  if (!s || !platform::DecodeUTF8(s, text_)) {
    release();
    return nullptr;
  }
  return this;
}

NSString* NSString::initWithCharacters(const unichar* chars, NSUInteger length) {
  // A null pointer or zero length leaves the string empty. The units are taken as they are,
  // unpaired surrogates included.
  if (chars && length) text_.assign(chars, length);
  return this;
}

NSString* NSString::initWithString(const NSString* other) {
  if (!other) {
    release();
    NSException::raise(NSInvalidArgumentException, "-[NSString initWithString:]: nil argument");
  }
  text_ = other->text_;
  return this;
}

NSString* NSString::initWithFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSString* s = initWithFormatArguments(format, args);
  va_end(args);
  return s;
}

NSString* NSString::initWithFormatArguments(const char* format, va_list args) {
  if (!format) {
    release();
    NSException::raise(NSInvalidArgumentException, "-[NSString initWithFormat:]: nil argument");
  }
  // Formatted output that is not UTF-8 (a %s of Latin-1 bytes) keeps what decodes.
  const std::string utf8 = platform::FormatWithObjects(format, args);
  if (!platform::DecodeUTF8(utf8, text_)) {
    // The entire output is redone with one unit per byte: a lone E9 becomes U+00E9, but a valid C3
    // A9 elsewhere in the same output also turns into two characters.
    text_.clear();
    for (unsigned char c : utf8)
      text_.push_back(c);
  }
  return this;
}

NSString* NSString::string() {
  return alloc()->init()->autorelease();
}

// On failure the initializer has already released the object, so null is passed on without an
// autorelease.
NSString* NSString::stringWithUTF8String(const char* s) {
  NSString* r = alloc()->initWithUTF8String(s);
  return r ? r->autorelease() : nullptr;
}

NSString* NSString::stringWithCharacters(const unichar* chars, NSUInteger length) {
  return alloc()->initWithCharacters(chars, length)->autorelease();
}

NSString* NSString::stringWithString(const NSString* other) {
  return alloc()->initWithString(other)->autorelease();
}

NSString* NSString::stringWithFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSString* s = alloc()->initWithFormatArguments(format, args);
  va_end(args);
  return s->autorelease();
}

// Takes the units without checking them, so slices that cut a surrogate pair are allowed.
NSString* NSString::fromUTF16(std::u16string text) {
  NSString* s = alloc();
  s->text_ = std::move(text);
  return s->autorelease();
}

// Unlike the C string form, this takes a length, so embedded NUL characters are kept.
NSString* NSString::fromUTF8(std::string_view text) {
  NSString* s = alloc();
  if (!platform::DecodeUTF8(text, s->text_)) {
    s->release();
    return nullptr;
  }
  return s->autorelease();
}

unichar NSString::characterAtIndex(NSUInteger index) const {
  if (index >= text_.size())
    NSException::raise(NSRangeException, "-[NSString characterAtIndex:]: Range or index out of bounds");
  return text_[index];
}

void NSString::getCharacters(unichar* buffer, NSRange range) const {
  // Subtracting from the size avoids the overflow that location + length could have. An empty
  // range at the very end is valid.
  if (range.location > text_.size() || range.length > text_.size() - range.location)
    NSException::raise(NSRangeException, "-[NSString getCharacters:range:]: Range or index out of bounds");
  if (buffer) text_.copy(buffer, range.length, range.location);
}

NSString::~NSString() {
  dropUTF8Cache();
}

// Must follow any change to text_ once a cache may exist, or the C string getters would return old
// text. Pointers those getters returned earlier become invalid here.
void NSString::dropUTF8Cache() {
  delete utf8Cache_.exchange(nullptr, std::memory_order_acq_rel);
  delete fileNameCache_.exchange(nullptr, std::memory_order_acq_rel);
}

namespace {

// The length of the valid UTF-8 sequence at `p` (at most `left` bytes) and
// its code point; 0 when the bytes there are not one.
size_t utf8Sequence(const unsigned char* p, size_t left, char32_t& cp) {
  const unsigned char lead = p[0];
  // The high bits of the lead byte give the length: 110 means 2, 1110 means 3 and 11110 means 4. A
  // stray continuation byte gives 0.
  size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (n == 0 || n > left) return 0;
  // The shifted mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  cp = n == 1 ? lead : lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  // The smallest code point each length may encode, indexed by length. C0 80 decodes to 0, which
  // is below 0x80, and so is refused as overlong.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Undecodable bytes are stored as lone low surrogates from DC80 to DCFF. Valid UTF-8 cannot
// produce these, so they can be told apart from real text.
constexpr char16_t kKeptByte = 0xDC00;  // + a byte of 0x80 to 0xFF

}  // namespace

// Does not fail on malformed bytes: each one is kept as a marker unit, FF as DCFF for example, and
// decoding resumes at the next byte. fileSystemRepresentation() turns the markers back, so a file
// name keeps its exact bytes.
NSString* NSString::stringWithFileSystemRepresentation(const char* bytes, NSUInteger length) {
  if (!bytes) return nullptr;
  NSString* made = alloc()->init();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length;) {
    char32_t cp = 0;
    // ASCII skips the sequence check; the comma expression sets cp and yields a length of 1.
    const size_t n = p[i] >= 0x80 ? utf8Sequence(p + i, length - i, cp) : (cp = p[i], 1);
    if (n == 0) {
      made->text_ += char16_t(kKeptByte + p[i]);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      made->text_ += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      made->text_ += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      made->text_ += char16_t(cp);
    }
    i += n;
  }
  return objc_autorelease(made);
}

// The result is built once and cached. The pointer belongs to the string and stays valid until the
// text changes or the string is destroyed.
const char* NSString::fileSystemRepresentation() const {
  std::string* cached = fileNameCache_.load(std::memory_order_acquire);
  if (!cached) {
    auto* made = new std::string;
    for (size_t i = 0; i < text_.size(); ++i) {
      const char16_t u = text_[i];
      // Real pairs are tested first, so that the low half of one is not mistaken for a kept byte.
      if (u >= 0xD800 && u < 0xDC00 && i + 1 < text_.size() && text_[i + 1] >= 0xDC00 &&
          text_[i + 1] < 0xE000) {
        appendUTF8(*made, 0x10000 + (char32_t(u - 0xD800) << 10) + (text_[i + 1] - 0xDC00));
        ++i;
      } else if (u >= kKeptByte + 0x80 && u <= kKeptByte + 0xFF) {
        *made += char(u - kKeptByte);  // a byte kept as it was
      } else {
        appendUTF8(*made, u);
      }
    }
    // When another thread has published first, the failed exchange loads its pointer into cached,
    // and the copy made here is dropped.
    if (fileNameCache_.compare_exchange_strong(cached, made, std::memory_order_acq_rel))
      cached = made;
    else
      delete made;
  }
  return cached->c_str();
}

// Cached like fileSystemRepresentation(), with the same lifetime for the pointer, but unpaired
// surrogates come out as U+FFFD.
const char* NSString::UTF8String() const {
  std::string* cached = utf8Cache_.load(std::memory_order_acquire);
  if (!cached) {
    auto* made = new std::string(platform::EncodeUTF8(text_));
    // Another thread may have published its copy first: use that one.
    if (utf8Cache_.compare_exchange_strong(cached, made, std::memory_order_acq_rel))
      cached = made;
    else
      delete made;
  }
  return cached->c_str();
}

// Encodes anew on each call and touches no cache, so the result outlives the string and keeps
// embedded NULs.
std::string NSString::utf8() const {
  return platform::EncodeUTF8(text_);
}

bool NSString::isEqualToString(const NSString* other) const {
  return other && other->text_ == text_;
}

// An empty prefix gives false, unlike starts_with() alone; hasSuffix() follows the same rule.
bool NSString::hasPrefix(const NSString* prefix) const {
  return prefix && !prefix->text_.empty() && text_.starts_with(prefix->text_);
}

bool NSString::hasSuffix(const NSString* suffix) const {
  return suffix && !suffix->text_.empty() && text_.ends_with(suffix->text_);
}

NSString* NSString::stringByAppendingString(const NSString* other) const {
  if (!other)
    NSException::raise(NSInvalidArgumentException, "-[NSString stringByAppendingString:]: nil argument");
  return fromUTF16(text_ + other->text_);
}

NSString* NSString::substringWithRange(NSRange range) const {
  if (range.location > text_.size() || range.length > text_.size() - range.location)
    NSException::raise(NSRangeException, "-[NSString substringWithRange:]: Range or index out of bounds");
  return fromUTF16(text_.substr(range.location, range.length));
}

NSString* NSString::description() const {
  return const_cast<NSString*>(this);
}

// Compares code units without normalization, so composed and decomposed forms of a letter differ.
// hash() covers the same units and so agrees with it.
bool NSString::isEqual(const NSObject* other) const {
  if (other == this) return true;
  const NSString* s = objc_cast<NSString>(other);
  return s && s->text_ == text_;
}

NSUInteger NSString::hash() const {
  return std::hash<std::u16string>{}(text_);
}

NSObject* NSString::copyWithZone(void*) const {
  // An immutable string is its own copy.
  return const_cast<NSString*>(this)->retain();
}

// The caller owns the result, which is not autoreleased.
NSObject* NSString::mutableCopyWithZone(void*) const {
  NSMutableString* m = NSMutableString::alloc();
  m->text_ = text_;
  return m;
}

NSMutableString* NSMutableString::string() {
  return alloc()->autorelease();
}

NSMutableString* NSMutableString::stringWithCapacity(NSUInteger capacity) {
  NSMutableString* m = alloc();
  m->text_.reserve(capacity);
  return m->autorelease();
}

// A mutable string must not return itself as its copy, since later edits would show through; the
// text goes into a new immutable string.
NSObject* NSMutableString::copyWithZone(void*) const {
  NSString* s = NSString::alloc();
  s->text_ = text_;
  return s;
}

// The edits below all end here, so the new text and the dropping of the caches stay together.
// Taking the text by value lets it come from this same string.
void NSMutableString::setUTF16(std::u16string text) {
  text_ = std::move(text);
  dropUTF8Cache();
}

void NSMutableString::appendString(const NSString* other) {
  if (!other)
    NSException::raise(NSInvalidArgumentException, "-[NSMutableString appendString:]: nil argument");
  // The joined text is built before the old one is replaced, so appending a string to itself
  // works.
  setUTF16(text_ + other->text_);
}

// Formatting finishes before the text changes, so this string may be among its own arguments. The
// temporary is owned here and released at the end.
void NSMutableString::appendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSString* s = NSString::alloc()->initWithFormatArguments(format, args);
  va_end(args);
  setUTF16(text_ + s->text_);
  s->release();
}

// A null argument empties the string instead of raising.
void NSMutableString::setString(const NSString* other) {
  setUTF16(other ? other->text_ : std::u16string());
}

// A null replacement deletes the range, which deleteCharactersInRange() relies on, and a range of
// length 0 inserts, which insertString() relies on.
void NSMutableString::replaceCharactersInRange(NSRange range, const NSString* with) {
  if (range.location > text_.size() || range.length > text_.size() - range.location)
    NSException::raise(
        NSRangeException,
        "-[NSMutableString replaceCharactersInRange:withString:]: Range or index out of bounds");
  std::u16string t = text_;
  t.replace(range.location, range.length, with ? with->text_ : std::u16string());
  setUTF16(std::move(t));
}

void NSMutableString::deleteCharactersInRange(NSRange range) {
  replaceCharactersInRange(range, nullptr);
}

// An index equal to the length appends; a larger one raises in the range check.
void NSMutableString::insertString(const NSString* other, NSUInteger index) {
  replaceCharactersInRange(NSMakeRange(index, 0), other);
}

// Equal bytes give the same object on each call, so constants with the same text share one
// pointer.
NSString* __CFStringMakeConstantString(const char* utf8) {
  // The mutex and table are allocated and never freed, so they remain usable while static objects
  // are being destroyed.
  static std::mutex* mutex = new std::mutex();
  static auto* table = new std::unordered_map<std::string, NSString*>();
  if (!utf8) return nullptr;
  std::lock_guard lock(*mutex);
  auto it = table->find(utf8);
  if (it != table->end()) return it->second;
  NSString* s = NSString::alloc();
  if (!platform::DecodeUTF8(utf8, s->text_)) {
    // Constant strings are written by us; anything not UTF-8 is taken byte by byte.
    s->text_.clear();
    for (const char* p = utf8; *p; ++p)
      s->text_.push_back(static_cast<unsigned char>(*p));
  }
  // The table holds plain pointers and hands them out indefinitely, so the string must never be
  // freed.
  s->makeImmortal();
  table->emplace(utf8, s);
  return s;
}
