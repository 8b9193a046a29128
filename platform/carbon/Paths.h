// POSIX path helpers of the File Manager: canonical paths and their parts,
// and the result code for a failed system call.
#pragma once

#include <Carbon/MacTypes.h>

#include <string>
#include <string_view>

#include <sys/stat.h>

namespace carbon {

// The absolute path with symbolic links, "." and ".." resolved, and the
// item's status. An OSErr for a path that does not name an existing item.
OSErr CanonicalPath(const char* path, std::string& canonical, struct stat& status);
// The folder holding an absolute canonical path ("/" for "/").
std::string ParentPath(std::string_view path);
// The last component of an absolute canonical path ("/" for "/").
std::string LastComponent(std::string_view path);
// The path of `name` inside the folder `folder`.
std::string ChildPath(std::string_view folder, std::string_view name);
// The result code for an errno value.
OSErr ErrorFromErrno(int error);
// Copies text (a path or a name) with its terminator; buffersTooSmall when
// it does not fit.
OSStatus CopyCString(const std::string& path, UInt8* buffer, UInt32 size);

}  // namespace carbon
