// NSURL: a URL as RFC 3986 writes it, possibly relative to a base URL. The
// same objects are Core Foundation's CFURL (toll-free).
//
// A URL keeps the string it was made from (its relative string) and the
// base it is relative to; components are read from the string resolved
// against the base. Components that Cocoa decodes (path, host,
// lastPathComponent) come back without percent escapes; query and fragment
// keep theirs.
#pragma once

#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

#include <string>
#include <string_view>

class NSURL : public NSObject {
  OBJC_CLASS(NSURL, NSObject)
  // Null (the object released) for nil or an empty string or a string that
  // is not a URL reference: unescaped spaces or characters outside ASCII, a
  // '%' not followed by two hex digits, a bad port, ... A string without a
  // scheme is a relative reference, resolved against `base` when there is one.
  NSURL* initWithString(const NSString* string);
  NSURL* initWithString(const NSString* string, NSURL* base);
  // A file URL for a POSIX path (made absolute against the working directory
  // when relative). Raises NSInvalidArgumentException for nil or an empty
  // path. Without isDirectory the file system says whether it is a folder;
  // folders end in a slash.
  NSURL* initFileURLWithPath(const NSString* path);
  NSURL* initFileURLWithPath(const NSString* path, bool isDirectory);

  // Autoreleased forms.
  static NSURL* URLWithString(const NSString* string);
  static NSURL* URLWithString(const NSString* string, NSURL* base);
  static NSURL* fileURLWithPath(const NSString* path);
  static NSURL* fileURLWithPath(const NSString* path, bool isDirectory);
  // A file URL from the bytes of a path, each byte kept exactly (escaped
  // where needed). Null for a null or empty path.
  static NSURL* fileURLWithFileSystemRepresentation(const char* path, bool isDirectory, NSURL* base);

  // The string as given, and the base (nil for an absolute URL).
  NSString* relativeString() const { return string_.get(); }
  NSURL* baseURL() const { return base_.get(); }
  // The resolved URL; autoreleased, or this URL when it has no base.
  NSURL* absoluteURL() const;
  NSString* absoluteString() const;  // autoreleased

  NSString* scheme() const;             // as written; nil for a relative URL without base
  NSString* resourceSpecifier() const;  // everything after "scheme:"
  NSString* host() const;               // decoded, without IPv6 brackets; nil when there is none
  NSInteger port() const;               // -1 when there is none
  NSString* user() const;               // decoded
  NSString* password() const;           // decoded
  // Decoded, without a trailing slash (except for "/"). nil for a URL whose
  // path is not hierarchical (mailto:...) or does not decode to UTF-8.
  NSString* path() const;
  NSString* query() const;              // still escaped; nil when there is none
  NSString* fragment() const;           // still escaped; nil when there is none
  NSString* lastPathComponent() const;  // decoded; "" when the path is empty
  NSString* pathExtension() const;      // "" when there is none
  bool hasDirectoryPath() const;        // the path ends in a slash
  bool isFileURL() const;               // scheme "file", any case

  // The path's decoded bytes (exactly as the file system stores them) for a
  // file URL; nil for any other URL. Lives as long as the URL.
  const char* fileSystemRepresentation() const;

  // Autoreleased; nil for a URL without a hierarchical path.
  NSURL* URLByAppendingPathComponent(const NSString* component) const;
  NSURL* URLByAppendingPathComponent(const NSString* component, bool isDirectory) const;
  NSURL* URLByDeletingLastPathComponent() const;

  // relativeString, plus " -- " and the base's description when relative.
  NSString* description() const override;
  // Same relative string and equal bases, as Cocoa compares.
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copyWithZone(void* zone) const override;  // immutable: the same object

  // The parsed resolved URL, for the rest of the platform.
  struct Parts {
    std::string scheme;  // without ':'
    bool hasAuthority = false;
    std::string authority;  // still escaped
    std::string path;       // still escaped
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
  };
  const Parts& parts() const { return parts_; }
  // The resolved URL as a string (the same text absoluteString gives).
  const std::string& absoluteText() const { return absolute_; }
  // The decoded path bytes (escapes undone, a trailing slash dropped except
  // for "/"); false when the URL has no hierarchical path.
  bool decodedPath(std::string& out) const;

  // The creating forms behind the calls above, for Core Foundation: each
  // returns a new URL with one reference for the caller, or null.
  // From URL text (checked as initWithString does).
  static NSURL* createWithText(std::string text, NSURL* base);
  // A file URL from path bytes; a relative path is relative to `base`, or to
  // the working directory when base is nil.
  static NSURL* createFileURL(std::string_view pathBytes, bool isDirectory, NSURL* base);
  NSURL* createCopyAppendingPathComponent(const NSString* component, bool isDirectory) const;
  NSURL* createCopyDeletingLastPathComponent() const;

 protected:
  NSURL() = default;

 private:
  bool setUp(std::string text, NSURL* base);
  NSRef<NSString> string_;
  NSRef<NSURL> base_;
  std::string absolute_;
  Parts parts_;
  std::string fileSystemRepresentation_;
  bool hasFileSystemRepresentation_ = false;
};
