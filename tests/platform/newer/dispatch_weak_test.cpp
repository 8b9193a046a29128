// Weak references to dispatch: null in a process without the newer-system
// library, the real functions in a module loaded after that library was
// loaded with RTLD_GLOBAL.
#include <dispatch/dispatch.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(DispatchWeakTest, WithoutTheNewerLibraryTheReferencesAreNull) {
  // Addresses taken explicitly: a reference to a function is never null to the compiler.
  EXPECT_EQ(&dispatch_get_global_queue, nullptr);
  EXPECT_EQ(&dispatch_async_f, nullptr);
  EXPECT_EQ(&dispatch_async, nullptr);
}

TEST(DispatchWeakTest, AModuleLoadedAfterTheNewerLibrarySeesItsFunctions) {
  void* newer = dlopen(NEWER_LIBRARY, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  ASSERT_NE(newer, nullptr) << dlerror();
  // The probe stays mapped as well: a worker may still be returning from the
  // probe's job after the job has said it ran.
  void* probe = dlopen(PROBE_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(probe, nullptr) << dlerror();
  auto sees = reinterpret_cast<bool (*)()>(dlsym(probe, "qrx_probe_sees_dispatch"));
  auto runs = reinterpret_cast<bool (*)()>(dlsym(probe, "qrx_probe_runs_job"));
  ASSERT_NE(sees, nullptr);
  ASSERT_NE(runs, nullptr);
  EXPECT_TRUE(sees());
  EXPECT_TRUE(runs());
  // The module's references are the library's own functions.
  EXPECT_NE(dlsym(newer, "dispatch_async_f"), nullptr);
  // Both stay loaded: the library's worker threads run until the process ends.
  dlclose(probe);
  dlclose(newer);
}

}  // namespace
