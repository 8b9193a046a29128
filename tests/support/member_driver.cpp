// The member driver: members from the host's class records, argument values
// by declared type.
#include "member_driver.h"

#include "PluginTest.h"

#include <host/Pictures.h>

#include <AppKit/NSBitmapImageRep.h>

#include <unistd.h>

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qrxtest {

namespace {

// ASCII case is ignored, so type and member names match however a declaration spells them.
bool Is(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// An Integer that carries a native pointer (a handle, a CGContext, an icon):
// any value but 0 is a crash by design, so it gets 0 (null).
bool CarriesAPointer(const std::string& name) {
  // A word counts anywhere in the name and in any case: "iconHandle" matches, and so does
  // "silicon", through "icon".
  for (const char* word : {"handle", "context", "icon", "ptr"})
    if (strcasestr(name.c_str(), word)) return true;
  return false;
}

// Zero stays first because an exhausted source picks index 0. Adding or moving entries changes
// which value a saved byte selects, so old inputs no longer replay the same calls.
constexpr std::int64_t kIntegers[] = {0,
                                      1,
                                      -1,
                                      7,
                                      255,
                                      65536,
                                      std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min()};
constexpr double kDoubles[] = {0,
                               1,
                               -1,
                               0.5,
                               32,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               1e308,
                               -1e308,
                               1e-300,
                               40000,
                               1e9};

}  // namespace

// Each call moves on by one position, even when the choice is forced or the bytes have run out, so
// the position counts choices made. A byte of 200 with a count of 3 gives 200 % 3 = 2.
std::size_t ByteSource::pick(std::size_t count) {
  if (count <= 1 || at_ >= bytes_.size()) {
    ++at_;
    return 0;
  }
  return bytes_[at_++] % count;
}

std::string Member::describe() const {
  // Indexed by the value of Kind, so the labels must keep the order of that enum; a plain instance
  // method has the empty one.
  const char* kinds[] = {"", "shared ", "get ", "set "};
  const std::string what = method ? method->declarationText : property->name;
  return std::string(kinds[static_cast<int>(kind)]) + cls->name + "." + what;
}

// The result points into the host's class records rather than copying them, so a Member is usable
// only while those records stay in place.
std::vector<Member> PluginMembers(int plugin) {
  std::vector<Member> out;
  for (const host::ClassInfo* cls : host::Host::get().classes()) {
    if (cls->plugin != plugin) continue;
    for (const host::MethodInfo& m : cls->methods)
      out.push_back({cls, Member::Kind::Method, &m, nullptr});
    for (const host::MethodInfo& m : cls->sharedMethods)
      out.push_back({cls, Member::Kind::SharedMethod, &m, nullptr});
    for (const host::PropertyInfo& p : cls->properties) {
      // Each property is listed as a getter, Handle and Ptr ones included; only the setter entry
      // is conditional. A property without a setter function still counts as settable when the
      // host serves it.
      out.push_back({cls, Member::Kind::Getter, nullptr, &p});
      // The Handle is the wrapper's native pointer, and a Ptr is one too.
      const bool settable = p.setter != nullptr || p.servedByHost();
      if (settable && !Is(p.name, "Handle") && !Is(p.type, "Ptr"))
        out.push_back({cls, Member::Kind::Setter, nullptr, &p});
    }
  }
  return out;
}

MemberDriver::MemberDriver(int plugin) : members_(PluginMembers(plugin)), png_(TestImage(4)) {
  // The process id keeps test programs running at the same time from overwriting each other's
  // image. If the file cannot be opened the path is still handed out, and then names whatever is
  // there, or nothing.
  file_ = "/tmp/qrx_member_driver_" + std::to_string(::getpid()) + ".png";
  if (std::FILE* f = std::fopen(file_.c_str(), "wb")) {
    std::fwrite(png_.data(), 1, png_.size(), f);
    std::fclose(f);
  }
}

// Picks nil, an empty wrapper or a real object. The real one can still come out as nil, when a
// host call fails or raises or no representation is of the class, so callers must accept nil.
host::Value MemberDriver::object(const std::string& className, ByteSource& source) {
  host::Host& h = host::Host::get();
  switch (source.pick(3)) {
    case 0:
      return {};
    case 1:
      return host::Value(h.newInstance(className));  // an empty wrapper: no native object
    default:
      break;
  }
  // A wrapper of a real image, or of its first representation.
  const host::CallResult image = h.callShared(
      "NSImageQRX", "imageWithData(data as memoryblock) as NSImageQRX", {host::Value(h.memoryBlock(png_))});
  if (!image.ok() || image.raised()) return {};
  if (Is(className, "NSImageQRX")) return image.value();
  const host::CallResult reps = h.call(image.value(), "representations");
  if (!reps.ok() || reps.raised()) return {};
  // The first representation that is of the class, or derives from it, is used; a class unrelated
  // to image representations ends as nil.
  for (const host::Value& rep : h.elements(reps.value()))
    if (h.isA(rep, className)) return rep;
  return {};
}

host::Value MemberDriver::argument(const host::TypeName& type, const std::string& name, ByteSource& source) {
  host::Host& h = host::Host::get();
  if (type.isArray) return {};
  const std::string& t = type.name;
  // This must come before the Integer branch, which would otherwise hand a pointer parameter a
  // value such as 7.
  if (CarriesAPointer(name)) return host::Value::integer(0);
  if (Is(t, "Integer") || Is(t, "Int32") || Is(t, "Int64") || Is(t, "UInt32") || Is(t, "UInt64") ||
      Is(t, "Int16") || Is(t, "UInt8")) {
    const std::int64_t v = kIntegers[source.pick(std::size(kIntegers))];
    // The cast keeps the low 32 bits, so the largest 64-bit value arrives as -1 and the smallest
    // as 0. The unsigned and shorter types below get the value uncut, as a pointer-sized integer.
    if (Is(t, "Int32")) return host::Value::int32(static_cast<std::int32_t>(v));
    if (Is(t, "Int64")) return host::Value::int64(v);
    return host::Value::integer(static_cast<std::intptr_t>(v));
  }
  if (Is(t, "Double")) return host::Value(kDoubles[source.pick(std::size(kDoubles))]);
  if (Is(t, "Single")) return host::Value(static_cast<float>(kDoubles[source.pick(std::size(kDoubles))]));
  if (Is(t, "Boolean")) return host::Value(source.pick(2) == 1);
  // The multiplication repeats one byte in the three low bytes: a pick of 128 gives 0x808080.
  if (Is(t, "Color")) return host::Value::color(static_cast<std::uint32_t>(source.pick(256) * 0x010101));
  if (Is(t, "String")) {
    // Besides nil, empty and short text, this covers a path and a URL to the real image, bytes
    // that are not valid UTF-8, binary data of unknown encoding, and a length (70000) that does
    // not fit in 16 bits.
    switch (source.pick(8)) {
      case 0:
        return {};
      case 1:
        return host::Value("");
      case 2:
        return host::Value("x");
      case 3:
        return host::Value(file_);
      case 4:
        return host::Value("file://" + file_);
      case 5:
        return host::Value("/nonexistent/\xff\xfe");
      case 6:
        return host::Value::bytes(std::string_view(reinterpret_cast<const char*>(png_.data()), png_.size()),
                                  host::kEncodingUnknown);
      default:
        return host::Value(std::string(70000, 'a'));
    }
  }
  if (Is(t, "MemoryBlock")) {
    // The fourth choice is the first half of the image's bytes, which begins like a PNG but breaks
    // off.
    switch (source.pick(5)) {
      case 0:
        return {};
      case 1:
        return host::Value(h.memoryBlock(std::size_t(0)));
      case 2:
        return host::Value(h.memoryBlock(png_));
      case 3:
        return host::Value(h.memoryBlock(std::span<const std::uint8_t>(png_.data(), png_.size() / 2)));
      default:
        return host::Value(h.memoryBlock(std::size_t(64)));
    }
  }
  if (Is(t, "FolderItem")) {
    // These are an existing image, a missing file, a folder, and a device that reads as empty.
    switch (source.pick(5)) {
      case 0:
        return {};
      case 1:
        return host::Value(h.folderItem(file_));
      case 2:
        return host::Value(h.folderItem("/nonexistent/none.png"));
      case 3:
        return host::Value(h.folderItem("/tmp"));
      default:
        return host::Value(h.folderItem("/dev/null"));
    }
  }
  if (Is(t, "Picture")) {
    switch (source.pick(3)) {
      case 0:
        return {};
      case 1:
        return host::Value(host::NewPicture(8, 6));
      default:
        return host::Value(host::NewAlphaPicture(1, 1));
    }
  }
  if (Is(t, "Variant")) {
    switch (source.pick(4)) {
      case 0:
        return {};
      case 1:
        return host::Value(h.variant(host::Value::integer(-1)));
      case 2:
        return host::Value(h.variant(host::Value("x")));
      default:
        // The object is passed bare rather than inside a variant, and takes a further pick to
        // choose its form.
        return object("NSImageQRX", source);
    }
  }
  // Class names are tried after the built-in types. A type that is neither gets nil and uses no
  // byte.
  if (h.findClass(t)) return object(t, source);
  return {};
}

// The receiver's picks come first, then those of the arguments in declaration order. Replaying an
// input depends on that order.
host::CallResult MemberDriver::call(const Member& member, ByteSource& source) {
  host::Host& h = host::Host::get();
  const bool shared = member.kind == Member::Kind::SharedMethod;
  host::Value receiver;
  if (!shared) {
    receiver = object(member.cls->name, source);
    // Nil is a useful argument but no receiver, so that choice becomes an empty wrapper here.
    if (receiver.isNil()) receiver = host::Value(h.newInstance(member.cls->name));
  }
  if (member.property) {
    if (member.kind == Member::Kind::Getter) return h.get(receiver, member.property->name);
    return h.set(receiver, member.property->name,
                 argument(member.property->typeName, member.property->name, source));
  }
  const host::Declaration& d = member.method->declaration;
  std::vector<host::Value> args;
  host::Value assigned;
  for (const host::Parameter& p : d.params) {
    // The assigned value stays out of the argument list, because assign takes it separately.
    if (p.assigns) {
      assigned = argument(p.type, p.name, source);
      continue;
    }
    // A parameter with a default may be left out, with all after it.
    if (p.defaultValue && source.pick(2) == 0) break;
    args.push_back(argument(p.type, p.name, source));
  }
  const std::string& text = member.method->declarationText;
  // Shared methods are settled first, as they have no receiver. A constructor is likewise called
  // through its class name.
  if (shared) return h.callShared(member.cls->name, text, args);
  if (d.hasAssigns()) return h.assign(receiver, text, args, assigned);
  if (Is(d.name, "Constructor")) return h.construct(member.cls->name, args);
  return h.call(receiver, text, args);
}

host::CallResult MemberDriver::callAny(ByteSource& source) {
  // Without this check, pick(0) would return 0 and index an empty list.
  if (members_.empty()) return host::CallResult::failure("the plugin registered no members");
  return call(members_[source.pick(members_.size())], source);
}

}  // namespace qrxtest
