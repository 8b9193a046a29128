// Canonical paths and their parts.
#include "Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace carbon {

// Splits and joins paths as plain text, and asks the file system only in CanonicalPath, whose
// failures pass through ErrorFromErrno to become Carbon result codes. ParentPath and LastComponent
// expect the form CanonicalPath produces, without a trailing slash.
OSErr ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return fnfErr;
    case ENOTDIR:
      return dirNFErr;
    case EACCES:
    case EPERM:
      return permErr;
    case ENAMETOOLONG:
      return bdNamErr;
    default:
      return ioErr;
  }
}

OSErr CanonicalPath(const char* path, std::string& canonical, struct stat& status) {
  if (!path || !*path) return paramErr;
  char* resolved = realpath(path, nullptr);
  if (!resolved) return ErrorFromErrno(errno);
  canonical = resolved;
  // realpath allocated this buffer with malloc, so it is freed here once its text is copied.
  std::free(resolved);
  if (stat(canonical.c_str(), &status) != 0) return ErrorFromErrno(errno);
  return noErr;
}

std::string ParentPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  // For "/usr" the only slash is at 0, and cutting there would leave an empty string instead of
  // "/".
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string LastComponent(std::string_view path) {
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ChildPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // The root already ends in a slash, so "/" and "usr" give "/usr", not "//usr".
  if (path.empty() || path.back() != '/') path.push_back('/');
  path += name;
  return path;
}

OSStatus CopyCString(const std::string& path, UInt8* buffer, UInt32 size) {
  if (!buffer) return paramErr;
  // The terminator counts: a path of 10 bytes needs a buffer of 11. Nothing is written when it
  // does not fit.
  if (path.size() + 1 > size) return buffersTooSmall;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return noErr;
}

}  // namespace carbon
