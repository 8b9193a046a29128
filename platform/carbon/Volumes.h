// Volumes: the mounted file systems, each known by its root folder and a
// volume reference number that stays the same for the life of the process.
#pragma once

#include <Carbon/Files.h>

#include <string>

#include <sys/stat.h>

namespace carbon {

// True when the folder at the canonical path is the root of a volume: "/",
// a mount point of /proc/self/mountinfo, or a folder on another device than
// its parent.
bool IsVolumeRoot(const std::string& path, const struct stat& status);
// The root of the volume holding the canonical path.
std::string VolumeRootOf(const std::string& path);
// The reference number of the volume whose root is `root` (-100, -101, ...
// in the order the process meets them).
FSVolumeRefNum VolumeRefNumForRoot(const std::string& root);
// The root of a volume by its reference number; false for an unknown one.
bool VolumeRootForRefNum(FSVolumeRefNum vRefNum, std::string& root);

}  // namespace carbon
