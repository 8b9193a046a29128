// Mount points and the process-wide table of volumes.
#include "Volumes.h"

#include "Paths.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace carbon {

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string Unescape(const std::string& field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Needs three octal digits after the backslash; anything else is copied as it stands. For
    // example, "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      out.push_back(
          static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

// The mount points, read again only when the kernel reports a change: an
// open /proc/self/mountinfo polls with POLLPRI after a mount or unmount.
class MountPoints {
 public:
  // Opens the file on first use and keeps the descriptor, because the kernel reports changes
  // against an open file. If it cannot be opened the answer is false, and the next call tries
  // again.
  bool contains(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ < 0) fd_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    pollfd changed{fd_, POLLPRI, 0};
    // The zero timeout makes poll a check that never waits. The first call loads without asking,
    // as there is no earlier list to be out of date.
    if (!loaded_ || (poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR)))) reload();
    return points_.count(path) != 0;
  }

 private:
  void reload() {
    std::string text;
    char buffer[8192];
    ssize_t n;
    // The descriptor stays open between loads, so without the rewind a second load would start
    // where the last one ended.
    lseek(fd_, 0, SEEK_SET);
    while ((n = read(fd_, buffer, sizeof buffer)) > 0)
      text.append(buffer, size_t(n));
    points_.clear();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      // "id parent major:minor root mountpoint options ..."
      std::istringstream fields(line);
      std::string id, parent, device, root, mountPoint;
      // The mount point is the fifth field. Splitting at whitespace works because spaces inside a
      // path are still escaped here, so Unescape must come after the split.
      if (fields >> id >> parent >> device >> root >> mountPoint) points_.insert(Unescape(mountPoint));
    }
    loaded_ = true;
  }

  std::mutex lock_;
  int fd_ = -1;
  bool loaded_ = false;
  std::set<std::string> points_;
};

bool IsMountPoint(const std::string& path) {
  static MountPoints* points = new MountPoints;  // lives for the process
  return points->contains(path);
}

struct VolumeTable {
  std::mutex lock;
  // A root's index determines its reference number, so entries are only appended; removing or
  // reordering them would change numbers already handed out.
  std::vector<std::string> roots;
};

VolumeTable& Table() {
  static VolumeTable* table = new VolumeTable;  // lives for the process, as volume numbers must
  return *table;
}

constexpr int kFirstRefNum = -100;

}  // namespace

bool IsVolumeRoot(const std::string& path, const struct stat& status) {
  if (path == "/") return true;
  // A single file can be a mount point too, but only folders count as volume roots.
  if (!S_ISDIR(status.st_mode)) return false;
  struct stat parent;
  if (stat(ParentPath(path).c_str(), &parent) == 0 && parent.st_dev != status.st_dev) return true;
  // Catches mounts the device test cannot see, such as a bind mount of a folder from the same file
  // system.
  return IsMountPoint(path);
}

// Climbs one folder at a time until a volume root is met. A path whose stat fails is passed over
// in favour of its parent, and the loop ends at "/" at the latest.
std::string VolumeRootOf(const std::string& path) {
  std::string current = path;
  for (;;) {
    struct stat status;
    if (current == "/" || (stat(current.c_str(), &status) == 0 && IsVolumeRoot(current, status)))
      return current;
    current = ParentPath(current);
  }
}

FSVolumeRefNum VolumeRefNumForRoot(const std::string& root) {
  VolumeTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  auto found = std::find(table.roots.begin(), table.roots.end(), root);
  if (found == table.roots.end()) found = table.roots.insert(table.roots.end(), root);
  // Numbers count downwards: index 0 gives -100 and index 2 gives -102.
  return static_cast<FSVolumeRefNum>(kFirstRefNum - (found - table.roots.begin()));
}

bool VolumeRootForRefNum(FSVolumeRefNum vRefNum, std::string& root) {
  VolumeTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  // Reverses the numbering above: -102 gives index 2, while -99 gives -1 and is refused.
  const int index = kFirstRefNum - vRefNum;
  if (index < 0 || index >= static_cast<int>(table.roots.size())) return false;
  root = table.roots[index];
  return true;
}

}  // namespace carbon
