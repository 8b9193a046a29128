// The table behind FSRefs and node identifiers, and the FSRef record itself.
#include "NodeTable.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace carbon {

namespace {

struct Table {
  std::mutex lock;
  std::deque<Node> nodes;
  std::unordered_map<std::string, std::uint32_t> byPath;  // the newest entry of each path
};

Table& Nodes() {
  static Table* table = new Table;  // never freed: references outlive every scope
  return *table;
}

// The bytes of an FSRef. The magic number tells a reference made here from
// zeros or garbage.
struct RefRecord {
  std::uint32_t magic;
  std::uint32_t handle;
  std::uint64_t device;
  std::uint64_t inode;
  std::uint8_t unused[56];
};
static_assert(sizeof(RefRecord) == sizeof(FSRef));
constexpr std::uint32_t kRefMagic = 0x51525846;  // "QRXF"

}  // namespace

std::uint32_t InternNode(const std::string& path, const struct stat& status) {
  Table& table = Nodes();
  std::lock_guard<std::mutex> hold(table.lock);
  auto found = table.byPath.find(path);
  if (found != table.byPath.end()) {
    const Node& node = table.nodes[found->second];
    if (node.device == status.st_dev && node.inode == status.st_ino) return found->second;
  }
  const auto handle = static_cast<std::uint32_t>(table.nodes.size());
  table.nodes.push_back(Node{path, status.st_dev, status.st_ino});
  table.byPath[path] = handle;
  return handle;
}

bool LookUpNode(std::uint32_t handle, Node& node) {
  Table& table = Nodes();
  std::lock_guard<std::mutex> hold(table.lock);
  if (handle >= table.nodes.size()) return false;
  node = table.nodes[handle];
  return true;
}

void MakeRef(std::uint32_t handle, const struct stat& status, FSRef& ref) {
  RefRecord record{};
  record.magic = kRefMagic;
  record.handle = handle;
  record.device = status.st_dev;
  record.inode = status.st_ino;
  std::memcpy(&ref, &record, sizeof record);
}

OSErr ResolveRef(const FSRef* ref, Node& node, struct stat& status, std::uint32_t* handle) {
  if (!ref) return paramErr;
  RefRecord record;
  std::memcpy(&record, ref, sizeof record);
  if (record.magic != kRefMagic || !LookUpNode(record.handle, node) || node.device != record.device ||
      node.inode != record.inode)
    return nsvErr;
  if (stat(node.path.c_str(), &status) != 0 || status.st_dev != node.device || status.st_ino != node.inode)
    return fnfErr;
  if (handle) *handle = record.handle;
  return noErr;
}

}  // namespace carbon
