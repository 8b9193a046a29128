// The host runtime stand-in, as C++ code (tests, tools, benchmarks) drives it.
//
// One process-wide host: configure it, load plugins (each a shared object
// exporting REALPluginMain), then create host values and call the members of
// registered classes by name or by declaration, as host code would:
//
//   host::Host& h = host::Host::get();
//   h.reset({.version = 2013.04});
//   host::LoadResult plugin = h.loadPlugin(path, {.freshCopy = true});
//   host::CallResult image = h.callShared("NSImageQRX", "imageWithData", {h.memoryBlock(bytes)});
//   host::CallResult valid = h.get(image.value(), "isValid");
//
// Plugins reach the host only through the resolver; they never link this
// library. Everything here runs on host threads (the thread that first used
// the host, and those started with startThread), one at a time.
#pragma once

#include <host/Abi.h>
#include <host/Classes.h>
#include <host/Ledger.h>
#include <host/Value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

enum class AppKind {
  Desktop,  // the host class "Application" exists
  Console,  // "ConsoleApplication"
  Web,      // "WebApplication"
};

// What the host does when a memory block or string larger than
// Config::allocationLimit is asked for.
enum class AllocationFailure {
  ReturnNull,     // the creating call gives null
  ThrowBadAlloc,  // the creating call throws std::bad_alloc, as the real host does
};

// The host as a plugin will find it. A plugin reads most of this once, when
// it is loaded, so a new configuration needs a fresh load (reset, then
// loadPlugin with freshCopy, or a child process: testing::RunInChildProcess).
struct Config {
  // What "REALGetRBVersion" reports; none: the entry point is withheld.
  std::optional<double> version = 2013.04;
  // Entry points the resolver does not offer.
  std::set<std::string> withheld;
  // Entry points the resolver offers only after it was asked once: the first
  // lookup gives null, later ones the address.
  std::set<std::string> late;
  AppKind app = AppKind::Desktop;
  // Whether the host's event loop keeps an autorelease pool around each
  // outermost call, as a desktop application's does; unset: only desktop
  // applications have one (console and web ones do not).
  std::optional<bool> loopPool;
  // Desktop pictures' pixel formats, as Core Graphics alpha infos: opaque
  // pictures ("newPicture") 1 to 6, pictures with an alpha channel (New
  // Picture(width, height)) 1 or 2.
  std::uint32_t desktopPictureFormat = 6;  // no alpha, skipped byte first
  std::uint32_t alphaPictureFormat = 2;    // premultiplied, alpha first
  // Largest memory block or string, in bytes; 0: no limit but the system's.
  std::size_t allocationLimit = 0;
  AllocationFailure allocationFailure = AllocationFailure::ReturnNull;
};

struct LoadOptions {
  // Copy the file to a fresh temporary path first, so that the plugin's
  // globals start anew even if the same file was loaded before.
  bool freshCopy = false;
};

struct LoadResult {
  bool ok = false;
  std::string error;                             // why the load failed
  std::string loadedPath;                        // the path given to dlopen (the copy, with freshCopy)
  int plugin = -1;                               // index of this load
  std::vector<std::string> classes;              // registered during REALPluginMain, in order
  std::optional<std::int32_t> announcedVersion;  // what "RegisterPluginVersion" was told
};

// A host exception that reached the caller.
struct RaisedException {
  std::string className;
  std::string message;  // its "Message"
  std::int64_t errorNumber = 0;
  ObjectRef object;
};

// The outcome of one call into a registered class.
class CallResult {
 public:
  // The member was found and called (it may still have raised).
  bool ok() const { return error_.empty(); }
  // Why the call could not be made: no such member, a wrong declaration, an
  // argument of the wrong type, a C++ exception escaping the plugin.
  const std::string& error() const { return error_; }
  // What the function returned; nil for none and after an error. When an
  // exception was raised, this is the plugin's neutral result.
  const Value& value() const { return value_; }
  bool raised() const { return exception_.has_value(); }
  const RaisedException* exception() const { return exception_ ? &*exception_ : nullptr; }
  // The value; throws host::Error with the reason when the call failed or raised.
  const Value& get() const;
  // "raised NilObjectException: Data is empty", "ok: Integer 5", for messages.
  std::string describe() const;
  // The values of the ByRef parameters after the call, in order.
  const std::vector<Value>& byRefValues() const { return byRef_; }

  static CallResult failure(std::string error);
  static CallResult success(Value value, std::optional<RaisedException> exception);
  void setByRefValues(std::vector<Value> values) { byRef_ = std::move(values); }

 private:
  std::string error_;
  Value value_;
  std::optional<RaisedException> exception_;
  std::vector<Value> byRef_;
};

class HostThread {
 public:
  HostThread() = default;
  bool joinable() const { return id_ != 0; }

 private:
  friend class Host;
  explicit HostThread(std::uint64_t id) : id_(id) {}
  std::uint64_t id_ = 0;
};

struct DateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  friend bool operator==(const DateFields&, const DateFields&) = default;
};

class Host {
 public:
  static Host& get();

  // Drops the classes plugins registered, forgets the lookups and applies a
  // new configuration. Fails (false, with the reason) while objects of
  // plugin classes are alive. Loaded plugins stay in memory, unreached.
  bool reset(const Config& config = {}, std::string* why = nullptr);
  const Config& config() const;

  // Loads a plugin: dlopen, then REALPluginMain with the resolver. Each way a
  // load can fail has its own message.
  LoadResult loadPlugin(const std::string& path, const LoadOptions& options = {});
  // The resolver handed to plugins (the configuration applies to it).
  static REALResolver resolver();
  // The names the resolver was asked for since the last reset, in order
  // (the most recent ten thousand at least).
  std::vector<std::string> lookups() const;

  // Classes, host and plugin ones, by name (case-insensitive) and in
  // registration order.
  const ClassInfo* findClass(std::string_view name) const;
  std::vector<const ClassInfo*> classes() const;
  // Why registrations (of classes or members) were refused.
  std::vector<std::string> registrationErrors() const;

  // Creating host values; each carries one reference for the caller.
  StringRef string(std::string_view utf8);
  StringRef string(std::string_view bytes, Encoding encoding);
  TextRef text(std::string_view utf8);
  ObjectRef memoryBlock(std::span<const std::uint8_t> bytes);
  ObjectRef memoryBlock(std::size_t size);  // zero-filled
  ObjectRef folderItem(const std::string& path);
  ObjectRef date(const DateFields& fields);
  ObjectRef dictionary(const std::vector<std::pair<Value, Value>>& entries = {});
  // A variant holding the value (an object is its own variant); with a type
  // code, a variant of that code (kTypeCurrency, kTypeColor, kTypeCString, ...).
  ObjectRef variant(const Value& value);
  ObjectRef variant(const Value& value, VariantType type);
  // A one-dimensional array of an element type (a variant type code such as
  // kTypeInt32, kTypeString, kTypeObject) holding the values.
  ObjectRef array(VariantType elementType, const std::vector<Value>& values);
  // A new instance as "PluginNewInstance" gives it: constructor hooks run, no
  // Constructor method. Null for an unknown class.
  ObjectRef newInstance(std::string_view className);
  // An exception object with its Message and ErrorNumber set.
  ObjectRef exception(std::string_view className, std::string_view message, std::int64_t errorNumber = 0);
  // As host code's New: the constructor hooks, then the Constructor method
  // that the arguments choose (when the class has any).
  CallResult construct(std::string_view className, const std::vector<Value>& args = {});
  // The same with the Constructor chosen by its whole declaration
  // ("Constructor(data as memoryblock)"), as a compiler that knows the
  // arguments' declared types chooses it.
  CallResult construct(std::string_view className, std::string_view constructor,
                       const std::vector<Value>& args);

  // Calls. `member` is a name (the arguments choose among overloads) or a
  // whole declaration (exactly that member).
  CallResult call(const Value& object, std::string_view member, const std::vector<Value>& args = {});
  CallResult callShared(std::string_view className, std::string_view member,
                        const std::vector<Value>& args = {});
  // A global method of the host's framework ("VarType", "LenB").
  CallResult callGlobal(std::string_view member, const std::vector<Value>& args = {});
  // member(args) = value: a method with an Assigns parameter, or one with a
  // setter function.
  CallResult assign(const Value& object, std::string_view member, const std::vector<Value>& args,
                    const Value& value);
  CallResult get(const Value& object, std::string_view property);
  CallResult set(const Value& object, std::string_view property, const Value& value);
  CallResult getShared(std::string_view className, std::string_view property);
  // Runs C++ code as one call: a host exception raised on the way (by the
  // entry points it calls, as a plugin function would) is reported with its
  // result.
  CallResult run(const std::function<Value()>& body);
  CallResult setShared(std::string_view className, std::string_view property, const Value& value);

  // Reading host values.
  std::string className(const Value& object) const;  // empty for nil
  bool isA(const Value& object, std::string_view className) const;
  VariantType varType(const Value& value) const;
  std::vector<std::uint8_t> bytes(const Value& memoryBlockOrString) const;
  // The same bytes where they are, without a copy: valid while the value
  // lives and is not changed.
  std::span<const std::uint8_t> view(const Value& memoryBlockOrString) const;
  Encoding encoding(const Value& string) const;
  std::string path(const Value& folderItem) const;
  std::optional<DateFields> dateFields(const Value& date) const;
  std::vector<std::pair<Value, Value>> entries(const Value& dictionary) const;
  std::vector<Value> elements(const Value& array) const;
  VariantType arrayElementType(const Value& array) const;
  // The value a variant holds, as a plain value (a Date or other object: itself).
  Value unbox(const Value& variant) const;

  // Host threads: one runs at a time; REALYieldToRB and yield() let the
  // others run. join waits (letting the others run) until the thread ends.
  HostThread startThread(std::function<void()> body);
  void join(HostThread& thread);
  void yield();
  // The yield at the end of a loop of host code: it lets the others run only
  // once this thread has had the baton for a time slice (16 ms), so a
  // busy loop keeps most of the time while another thread waits in a plugin.
  void yieldAtLoopEnd();
  bool onHostThread() const;

  Ledger& ledger();

  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

 private:
  Host();
  ~Host() = delete;  // lives for the process: plugins keep pointers into it
};

}  // namespace host
