// Loading plugins: dlopen (of a fresh copy when asked), then REALPluginMain
// with the resolver. Each way a load can fail has its own message.
#include "calls/Invoke.h"
#include "runtime/FrameworkMethods.h"
#include "runtime/State.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace host {

namespace {

// The copies this process made, removed when it exits (a child process
// made by fork leaves its parent's copies alone).
struct Copies {
  // Taken when TheCopies first runs. A forked child inherits the value while its own getpid()
  // differs, which is what makes RemoveCopies return early there.
  pid_t owner = getpid();
  std::vector<std::filesystem::path> folders;
};

Copies& TheCopies() {
  // Allocated and not deleted, so the list is still intact when the atexit handler walks it,
  // whatever order static destructors run in.
  static auto* copies = new Copies;
  return *copies;
}

void RemoveCopies() {
  Copies& c = TheCopies();
  if (c.owner != getpid()) return;
  std::error_code ignored;
  for (const auto& folder : c.folders)
    std::filesystem::remove_all(folder, ignored);
}

// Copies the file into a new temporary folder; the copy's path, or nothing
// with the reason.
std::optional<std::string> FreshCopy(const std::string& path, std::string& why) {
  static std::once_flag cleanup;
  std::call_once(cleanup, [] { std::atexit(&RemoveCopies); });
  // mkdtemp replaces the six X's in place, so the string has to be writable, and afterwards it
  // holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "qrxhost-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    why = "cannot make a temporary folder for its copy";
    return std::nullopt;
  }
  std::filesystem::path folder(pattern);
  // Recorded before the copy is tried, so the folder is removed at exit even when copy_file fails.
  TheCopies().folders.push_back(folder);
  std::filesystem::path copy = folder / std::filesystem::path(path).filename();
  std::error_code error;
  if (!std::filesystem::copy_file(path, copy, error)) {
    why = "cannot copy it to " + copy.string() + ": " + error.message();
    return std::nullopt;
  }
  return copy.string();
}

// Resolves links and ".." so that two spellings of one file compare equal in loadPlugin's check
// for a file already loaded. On an error the path is used as given.
std::string Canonical(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ignored);
  return p.empty() ? path : p.string();
}

}  // namespace

LoadResult Host::loadPlugin(const std::string& path, const LoadOptions& options) {
  State& s = TheState();
  LoadResult r;
  // Returns the shared result, so whatever was filled in before a late failure (index, path,
  // classes) reaches the caller along with the error.
  auto fail = [&](const std::string& why) {
    r.error = "cannot load the plugin " + path + ": " + why;
    return r;
  };
  if (!onHostThread()) return fail("plugins are loaded on a host thread");
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return fail("no such file");
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");

  std::string opened = Canonical(path);
  if (options.freshCopy) {
    std::string why;
    auto copy = FreshCopy(path, why);
    if (!copy) return fail(why);
    opened = *copy;
  } else {
    for (const PluginLoad& p : s.plugins)
      if (p.loadedPath == opened)
        return fail(
            "this file is loaded already, and a plugin's globals would not start anew; load a fresh copy");
  }

  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call;
  // RTLD_LOCAL keeps one plugin's symbols from satisfying another's.
  void* handle = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    return fail(std::string("dlopen refused it: ") + (error ? error : "unknown error"));
  }
  auto main = reinterpret_cast<REALPluginMainFn>(dlsym(handle, "REALPluginMain"));
  if (!main) {
    dlclose(handle);
    return fail("it exports no REALPluginMain");
  }

  r.plugin = static_cast<int>(s.plugins.size());
  r.loadedPath = opened;
  // The entry must exist before REALPluginMain runs: RegisterClassDefinition appends class names
  // to s.plugins[currentPlugin].
  s.plugins.push_back(PluginLoad{path, opened, handle, std::nullopt, {}});
  s.currentPlugin = r.plugin;
  std::string thrown;
  try {
    main(TheResolver());
  } catch (...) {
    thrown = DescribeCurrentException();
  }
  // Reached after a throw too, because the catch only stores the text. From here on, new classes
  // are no longer credited to this plugin.
  s.currentPlugin = -1;
  const PluginLoad& load = s.plugins.back();
  r.classes = load.classes;
  r.announcedVersion = load.announcedVersion;
  // The entry and the open library stay even now, since classes registered before the throw hold
  // function pointers into it.
  if (!thrown.empty()) return fail("its REALPluginMain let " + thrown + " escape");
  r.ok = true;
  return r;
}

}  // namespace host
