// CFURL: the Core Foundation calls on URLs. A CFURLRef is an NSURL*.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSURL.h>

using CFURLRef = NSURL*;

enum CFURLPathStyle : CFIndex {
  kCFURLPOSIXPathStyle = 0,
  kCFURLHFSPathStyle = 1,     // not offered: the calls answer null
  kCFURLWindowsPathStyle = 2  // not offered: the calls answer null
};

CFTypeID CFURLGetTypeID();

// The creating calls return one reference for the caller, or null.
// Null for a string that is not a URL reference (see NSURL::initWithString).
CFURLRef CFURLCreateWithString(CFAllocatorRef alloc, CFStringRef string, CFURLRef baseURL);
// A file URL for a path (POSIX style only). A relative path is relative to
// the working directory at the time of the call. isDirectory adds the
// trailing slash. Null for a null or empty path or another style.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle style,
                                       Boolean isDirectory);
// The same from the bytes of a path, each byte kept exactly.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const std::uint8_t* buffer,
                                                 CFIndex bufLen, Boolean isDirectory);
CFURLRef CFURLCopyAbsoluteURL(CFURLRef url);
// Null when the URL has no hierarchical path (or it is empty).
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef alloc, CFURLRef url);
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory);

// Not retained.
CFStringRef CFURLGetString(CFURLRef url);
CFURLRef CFURLGetBaseURL(CFURLRef url);

// One reference for the caller, or null.
CFStringRef CFURLCopyScheme(CFURLRef url);
CFStringRef CFURLCopyHostName(CFURLRef url);
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
CFStringRef CFURLCopyPathExtension(CFURLRef url);
// The decoded absolute path, without a trailing slash (except "/").
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);
Boolean CFURLHasDirectoryPath(CFURLRef url);
// The path bytes of a file URL, NUL-terminated. False for another URL or
// when the bytes and their terminator do not fit in maxBufLen.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, std::uint8_t* buffer,
                                         CFIndex maxBufLen);

// File references (the Carbon layer implements these).
struct FSRef;
// True when the file URL names an existing item; fills fsRef.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);
// The file URL of the item; a folder's URL ends in a slash. Null for an
// invalid or stale reference.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef alloc, const FSRef* fsRef);
