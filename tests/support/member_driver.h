// Calls the members a plugin registered through the host, as host code would,
// with argument values chosen from their declarations: nil, empty, huge, NaN,
// negative, and real images. The threaded-call stress test, the no-pool test
// and the members fuzzer share it; a byte source picks the values, so a
// fuzzer's input replays exactly.
#pragma once

#include <host/Host.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrxtest {

// Choices read from bytes; once they run out, every choice is 0 (the first,
// plainest value).
class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> bytes = {}) : bytes_(bytes) {}
  // A number below `count` (count > 0).
  std::size_t pick(std::size_t count);
  bool done() const { return at_ >= bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// One member of a registered class, as host code reaches it.
struct Member {
  enum class Kind { Method, SharedMethod, Getter, Setter };
  const host::ClassInfo* cls = nullptr;
  Kind kind = Kind::Method;
  const host::MethodInfo* method = nullptr;      // methods
  const host::PropertyInfo* property = nullptr;  // properties
  // "NSImageQRX.imageWithData(data as memoryblock) as NSImageQRX", for messages.
  std::string describe() const;
};

// The members of the classes the plugin load registered, in registration
// order. Integers that carry a native pointer (handles, contexts) are given
// 0, and the Handle property is never set: any other pointer is a crash by
// design.
std::vector<Member> PluginMembers(int plugin);

class MemberDriver {
 public:
  // `plugin`: the index of a load whose classes to drive.
  explicit MemberDriver(int plugin);
  const std::vector<Member>& members() const { return members_; }
  // Calls the member with arguments (and, for instance members, a receiver)
  // picked from `source`. The host reports exceptions in the result; a
  // failure to call (a C++ exception escaping) is the result's error.
  host::CallResult call(const Member& member, ByteSource& source);
  // Picks a member and calls it.
  host::CallResult callAny(ByteSource& source);

 private:
  host::Value argument(const host::TypeName& type, const std::string& name, ByteSource& source);
  host::Value object(const std::string& className, ByteSource& source);

  std::vector<Member> members_;
  std::vector<std::uint8_t> png_;
  std::string file_;
};

}  // namespace qrxtest
