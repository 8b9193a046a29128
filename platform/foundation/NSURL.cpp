// NSURL: URL objects made from URL text or from file paths. The grammar and
// resolution live in NSURLSyntax.cpp; this file holds the object, the file
// path forms and the components Cocoa offers.
#include <Foundation/NSURL.h>

#include "NSURLSyntax.h"

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSException.h>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using urlsyntax::Reference;

// Adds these methods to the runtime class by selector name, so that a message sent by name reaches
// the C++ member given beside it.
static void SetUpNSURL(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDURL);
  cls->addInstanceMethod("absoluteString", objc_imp<&NSURL::absoluteString>());
  cls->addInstanceMethod("isFileURL", objc_imp<&NSURL::isFileURL>());
  cls->addInstanceMethod("path", objc_imp<&NSURL::path>());
}
OBJC_CLASS_IMPL_SETUP(NSURL, &SetUpNSURL)

namespace {

// The caller owns the result and has to adopt or release it; setUp adopts it.
NSString* NewString(const std::string& utf8) {
  return NSString::alloc()->initWithUTF8String(utf8.c_str());
}

// Autoreleased text, or nil when it is not UTF-8.
NSString* StringOrNil(const std::string& utf8) {
  // Decoded text can hold arbitrary bytes ("%FF" becomes the single byte 0xFF), so the accessors
  // that end here can return nil for a URL that parsed well.
  return NSString::fromUTF8(utf8);
}

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  // When the directory can't be had, "/" stands in, so that relative file paths still have a base.
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that doesn't
// exist, or can't be examined, counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A new URL for parts made by this file (already valid).
NSURL* CreateFromParts(Reference parts) {
  // With neither scheme nor authority in front, a path such as "a:b" would be read back as scheme
  // "a", so its colon is escaped first.
  if (parts.scheme.empty() && !parts.hasAuthority) urlsyntax::ProtectFirstSegment(parts.path);
  // Goes through text and parses it again, so the new URL has the same derived fields as any
  // other. It has no base, since the parts passed in are already resolved.
  return NSURL::createWithText(urlsyntax::Compose(parts), nullptr);
}

// The decoded last component of a decoded path ("/" for "/").
std::string LastComponentOf(const std::string& path) {
  if (path.empty() || path == "/") return path;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool NSURL::setUp(std::string text, NSURL* base) {
  Reference ref;
  if (!urlsyntax::Parse(text, ref)) return false;
  // A URL with a scheme of its own is absolute: the base plays no part.
  if (base && ref.scheme.empty()) {
    // The base is kept even though its parts are merged here, because description and isEqual
    // still need it.
    base_ = NSRef<NSURL>::retain(base);
    parts_ = urlsyntax::Resolve(base->parts_, ref);
  } else {
    parts_ = std::move(ref);
  }
  absolute_ = urlsyntax::Compose(parts_);
  // Worked out now, so that URLs shared between threads are never written to.
  std::string path;
  // isFileURL and decodedPath read parts_, so this has to come after parts_ is set. A path with a
  // decoded NUL ("%00") gets no representation, since a C string would end early and name another
  // file.
  hasFileSystemRepresentation_ =
      isFileURL() && decodedPath(path) && !path.empty() && path.find('\0') == std::string::npos;
  if (hasFileSystemRepresentation_) fileSystemRepresentation_ = std::move(path);
  // Holds the text as given, not the resolved form; equality and hash are built on it.
  string_ = NSRef<NSString>::adopt(NewString(text));
  return string_ != nullptr;
}

// Returns an owned URL, or null after releasing the half-made object. The class methods that hand
// it out autorelease it.
NSURL* NSURL::createWithText(std::string text, NSURL* base) {
  NSURL* url = alloc();
  if (!url->setUp(std::move(text), base)) {
    url->release();
    return nullptr;
  }
  return url;
}

NSURL* NSURL::createFileURL(std::string_view pathBytes, bool isDirectory, NSURL* base) {
  // Cuts at the first NUL, as a C string would; without one, find gives npos and the path stays
  // whole.
  pathBytes = pathBytes.substr(0, pathBytes.find('\0'));
  if (pathBytes.empty()) return nullptr;
  std::string path = urlsyntax::EscapePath(pathBytes);
  if (isDirectory && path.back() != '/') path.push_back('/');
  // The empty authority keeps a path that itself starts with "//" from being read as a host. An
  // absolute path ignores the base.
  if (path.front() == '/') return createWithText("file://" + path, nullptr);
  // Relative: kept relative, on the given base or the working directory.
  urlsyntax::ProtectFirstSegment(path);
  NSRef<NSURL> folder = NSRef<NSURL>::retain(base);
  // The recursion ends after one step, because the working directory starts with '/' and takes the
  // branch above.
  if (!folder) folder = NSRef<NSURL>::adopt(createFileURL(WorkingDirectory(), true, nullptr));
  return createWithText(std::move(path), folder.get());
}

NSURL* NSURL::initWithString(const NSString* string) {
  return initWithString(string, nullptr);
}

NSURL* NSURL::initWithString(const NSString* string, NSURL* base) {
  // A failed init gives up the receiver and returns null, so the caller must use the returned
  // pointer and not the one it called on.
  if (!string || !setUp(string->utf8(), base)) {
    release();
    return nullptr;
  }
  return this;
}

NSURL* NSURL::initFileURLWithPath(const NSString* path) {
  if (path && path->length()) {
    std::string bytes = path->fileSystemRepresentation();
    // Made absolute just for the look at the disk; the URL itself is built from the path as the
    // caller gave it.
    if (!bytes.empty() && bytes.front() != '/') bytes = WorkingDirectory() + "/" + bytes;
    return initFileURLWithPath(path, IsFolder(bytes));
  }
  // A nil or empty path goes on to the two-argument form, which raises the exception.
  return initFileURLWithPath(path, false);
}

NSURL* NSURL::initFileURLWithPath(const NSString* path, bool isDirectory) {
  if (!path || !path->length()) {
    // Released before the raise, since control doesn't come back here afterwards.
    release();
    NSException::raise(NSInvalidArgumentException, "-[NSURL initFileURLWithPath:]: %s string parameter",
                       path ? "empty" : "nil");
  }
  // Escaping and the choice of base are left to createFileURL. Its temporary URL then lends its
  // text and base to this object, and setUp retains the base for itself.
  NSRef<NSURL> made =
      NSRef<NSURL>::adopt(createFileURL(path->fileSystemRepresentation(), isDirectory, nullptr));
  if (!made) {
    release();
    return nullptr;
  }
  if (!setUp(made->string_->utf8(), made->base_.get())) {
    release();
    return nullptr;
  }
  return this;
}

NSURL* NSURL::URLWithString(const NSString* string) {
  return objc_autorelease(alloc()->initWithString(string));
}

NSURL* NSURL::URLWithString(const NSString* string, NSURL* base) {
  return objc_autorelease(alloc()->initWithString(string, base));
}

NSURL* NSURL::fileURLWithPath(const NSString* path) {
  return objc_autorelease(alloc()->initFileURLWithPath(path));
}

NSURL* NSURL::fileURLWithPath(const NSString* path, bool isDirectory) {
  return objc_autorelease(alloc()->initFileURLWithPath(path, isDirectory));
}

NSURL* NSURL::fileURLWithFileSystemRepresentation(const char* path, bool isDirectory, NSURL* base) {
  return objc_autorelease(path ? createFileURL(path, isDirectory, base) : nullptr);
}

NSURL* NSURL::absoluteURL() const {
  // Without a base the URL is already absolute text or has nothing to resolve against, so it
  // returns itself.
  if (!base_) return const_cast<NSURL*>(this);
  return objc_autorelease(createWithText(absolute_, nullptr));
}

NSString* NSURL::absoluteString() const {
  return StringOrNil(absolute_);
}

NSString* NSURL::scheme() const {
  return parts_.scheme.empty() ? nullptr : StringOrNil(parts_.scheme);
}

NSString* NSURL::resourceSpecifier() const {
  // parts_ are the resolved parts, so this case means that neither the text nor a base supplied a
  // scheme.
  if (parts_.scheme.empty()) return string_.get();
  return StringOrNil(absolute_.substr(parts_.scheme.size() + 1));
}

NSString* NSURL::host() const {
  if (!parts_.hasAuthority) return nullptr;
  const std::string host = urlsyntax::Unescape(urlsyntax::SplitAuthority(parts_.authority).host);
  return host.empty() ? nullptr : StringOrNil(host);
}

NSInteger NSURL::port() const {
  if (!parts_.hasAuthority) return -1;
  const urlsyntax::Authority authority = urlsyntax::SplitAuthority(parts_.authority);
  // -1 stands for no port, and "host:" with nothing after the colon counts as none. Nine digits
  // fit a 32-bit long, so atol can't overflow; Parse has already refused anything but digits.
  if (!authority.hasPort || authority.port.empty() || authority.port.size() > 9) return -1;
  return std::atol(authority.port.c_str());
}

NSString* NSURL::user() const {
  const urlsyntax::Authority authority = urlsyntax::SplitAuthority(parts_.authority);
  if (!parts_.hasAuthority || !authority.hasUserInfo) return nullptr;
  // Split first and decoded afterwards, so an escaped colon stays in the name: "a%3Ab:c" gives
  // user "a:b" and password "c". Without a colon the whole user info is the name.
  return StringOrNil(urlsyntax::Unescape(authority.userInfo.substr(0, authority.userInfo.find(':'))));
}

NSString* NSURL::password() const {
  const urlsyntax::Authority authority = urlsyntax::SplitAuthority(parts_.authority);
  const size_t colon = authority.userInfo.find(':');
  if (!parts_.hasAuthority || !authority.hasUserInfo || colon == std::string::npos) return nullptr;
  return StringOrNil(urlsyntax::Unescape(authority.userInfo.substr(colon + 1)));
}

// Returns false for opaque URLs such as "mailto:x", which have no path in this sense. One trailing
// slash is dropped ("/tmp/" gives "/tmp") but the root stays "/". An empty path still returns
// true, with empty text.
bool NSURL::decodedPath(std::string& out) const {
  if (urlsyntax::IsOpaque(parts_)) return false;
  out = urlsyntax::Unescape(parts_.path);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return true;
}

NSString* NSURL::path() const {
  std::string path;
  return decodedPath(path) ? StringOrNil(path) : nullptr;
}

NSString* NSURL::query() const {
  return parts_.hasQuery ? StringOrNil(parts_.query) : nullptr;
}

NSString* NSURL::fragment() const {
  return parts_.hasFragment ? StringOrNil(parts_.fragment) : nullptr;
}

NSString* NSURL::lastPathComponent() const {
  std::string path;
  // Unlike path, this answers an empty string instead of nil when there is no path or the text
  // isn't UTF-8.
  if (!decodedPath(path)) return NSString::string();
  NSString* last = StringOrNil(LastComponentOf(path));
  return last ? last : NSString::string();
}

NSString* NSURL::pathExtension() const {
  std::string path;
  if (!decodedPath(path)) return NSString::string();
  const std::string last = LastComponentOf(path);
  const size_t dot = last.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".profile" has none, while "x.tar.gz" has
  // "gz".
  if (dot == std::string::npos || dot == 0 || last == "/") return NSString::string();
  NSString* extension = StringOrNil(last.substr(dot + 1));
  return extension ? extension : NSString::string();
}

// Judges by the text alone, without a look at the disk.
bool NSURL::hasDirectoryPath() const {
  return !parts_.path.empty() && parts_.path.back() == '/';
}

bool NSURL::isFileURL() const {
  // Schemes ignore case, and setting bit 0x20 folds an ASCII capital to its small letter. The size
  // test comes first, so the four indexes exist.
  const std::string& s = parts_.scheme;
  return s.size() == 4 && (s[0] | 0x20) == 'f' && (s[1] | 0x20) == 'i' && (s[2] | 0x20) == 'l' &&
         (s[3] | 0x20) == 'e';
}

// The pointer belongs to this URL and lives no longer than it does.
const char* NSURL::fileSystemRepresentation() const {
  return hasFileSystemRepresentation_ ? fileSystemRepresentation_.c_str() : nullptr;
}

NSURL* NSURL::createCopyAppendingPathComponent(const NSString* component, bool isDirectory) const {
  if (!component || urlsyntax::IsOpaque(parts_)) return nullptr;
  Reference parts = parts_;
  // An empty path with no authority gets no slash, which would turn a relative path into an
  // absolute one.
  if ((parts.hasAuthority || !parts.path.empty()) && (parts.path.empty() || parts.path.back() != '/'))
    parts.path.push_back('/');
  parts.path += urlsyntax::EscapePath(component->utf8());
  if (isDirectory && parts.path.back() != '/') parts.path.push_back('/');
  return CreateFromParts(std::move(parts));
}

// Drops query and fragment and keeps the slash before the removed component: "/a/b" and "/a/b/"
// both give "/a/", and a lone "a" gives "./".
NSURL* NSURL::createCopyDeletingLastPathComponent() const {
  if (urlsyntax::IsOpaque(parts_) || parts_.path.empty()) return nullptr;
  Reference parts = parts_;
  parts.hasQuery = parts.hasFragment = false;
  parts.query.clear();
  parts.fragment.clear();
  std::string path = parts.path;
  if (path == "/") {
    path = "/../";  // the parent of the root, which is the root again
  } else {
    if (path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cutting off ".." would lead down instead of up, so another step up is added: ".." becomes
    // "../../".
    if (last == "." || last == "..")
      path += "/../";
    else
      path = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  }
  parts.path = std::move(path);
  return CreateFromParts(std::move(parts));
}

NSURL* NSURL::URLByAppendingPathComponent(const NSString* component) const {
  bool isDirectory = false;
  if (isFileURL() && component) {
    std::string folder;
    // For file URLs the disk decides on the trailing slash; for others the component is taken as
    // no folder.
    if (decodedPath(folder)) isDirectory = IsFolder(folder + "/" + component->fileSystemRepresentation());
  }
  return URLByAppendingPathComponent(component, isDirectory);
}

NSURL* NSURL::URLByAppendingPathComponent(const NSString* component, bool isDirectory) const {
  return objc_autorelease(createCopyAppendingPathComponent(component, isDirectory));
}

NSURL* NSURL::URLByDeletingLastPathComponent() const {
  return objc_autorelease(createCopyDeletingLastPathComponent());
}

NSString* NSURL::description() const {
  if (!base_) return string_.get();
  return NSString::stringWithFormat("%@ -- %@", string_.get(), base_->description());
}

bool NSURL::isEqual(const NSObject* other) const {
  if (other == this) return true;
  const NSURL* url = objc_cast<NSURL>(other);
  if (!url || !string_->isEqualToString(url->string_.get())) return false;
  if (!base_ || !url->base_) return !base_ && !url->base_;
  return base_->isEqual(url->base_.get());
}

NSUInteger NSURL::hash() const {
  // Equal URLs have equal strings, so their hashes agree. The same text on different bases shares
  // a hash, and isEqual tells them apart.
  return string_->hash();
}

NSObject* NSURL::copyWithZone(void*) const {
  // Nothing changes a URL once it is set up, so a copy can be the same object with one more
  // reference.
  return const_cast<NSURL*>(this)->retain();
}
