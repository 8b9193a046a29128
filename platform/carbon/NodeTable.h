// The process-wide table of the files and folders this process has made
// references to. Entries are never removed, so a handle (and every FSRef and
// node identifier made from it) names its path for the life of the process.
#pragma once

#include <Carbon/Files.h>

#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace carbon {

struct Node {
  std::string path;  // absolute, canonical
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The handle of the item at the canonical path with that status, entered
// when new. A path whose item has been replaced gets a new handle.
std::uint32_t InternNode(const std::string& path, const struct stat& status);
bool LookUpNode(std::uint32_t handle, Node& node);

// Node identifiers: handles shifted past the well-known ones.
inline constexpr std::uint32_t kFirstNodeID = 16;
inline std::uint32_t NodeIDForHandle(std::uint32_t handle) {
  return handle + kFirstNodeID;
}
inline bool HandleForNodeID(std::uint32_t nodeID, std::uint32_t& handle) {
  if (nodeID < kFirstNodeID) return false;
  handle = nodeID - kFirstNodeID;
  return true;
}

// Fills an FSRef for a table entry.
void MakeRef(std::uint32_t handle, const struct stat& status, FSRef& ref);
// The entry an FSRef names, checked against the file system now: paramErr
// for null, nsvErr for bytes that are no reference of this process, fnfErr
// when the item at that path is gone or another one. `status` receives the
// item's current status.
OSErr ResolveRef(const FSRef* ref, Node& node, struct stat& status, std::uint32_t* handle = nullptr);

}  // namespace carbon
