// File references of file URLs: CFURLGetFSRef and CFURLCreateFromFSRef.
#include <Carbon/Files.h>
#include <CoreFoundation/CFURL.h>

#include "NodeTable.h"

// Converts between file URLs and file references by way of the path. Going back, the reference is
// resolved first, and the URL is marked as a directory according to what is found there.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
  const char* path = objc_send(url, &NSURL::fileSystemRepresentation);
  if (!path || !fsRef) return false;
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(path), fsRef, nullptr) == noErr;
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* fsRef) {
  carbon::Node node;
  struct stat status;
  if (carbon::ResolveRef(fsRef, node, status) != noErr) return nullptr;
  return NSURL::createFileURL(node.path, S_ISDIR(status.st_mode), nullptr);
}
