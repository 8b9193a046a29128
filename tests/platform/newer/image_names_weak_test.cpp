// The sixteen newer image names are null in a process without the
// newer-system library, and there once it is loaded.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <iterator>
#include <string>

#include "StandardNames.h"

namespace {

using servicestest::kStandardNames;

// Compares the table of image names with its expected texts, first as this program sees it and
// then as a module loaded later does. The program's own weak references are bound when it starts,
// so the second test has to ask through the probe's exported function.
TEST(ImageNamesWeakTest, WithoutTheNewerLibraryOnlyTheWeakNamesAreMissing) {
  for (const auto& n : kStandardNames) {
    SCOPED_TRACE(n.constant);
    if (n.weak) {
      EXPECT_EQ(n.address, nullptr);
    } else {
      ASSERT_NE(n.address, nullptr);
      EXPECT_EQ((*n.address)->utf8(), n.text);
    }
  }
}

TEST(ImageNamesWeakTest, AModuleLoadedAfterTheNewerLibrarySeesEveryName) {
  // This comes before the probe, and with RTLD_GLOBAL, so that the probe's weak references find
  // these symbols when they are bound.
  void* newer = dlopen(NEWER_LIBRARY, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  ASSERT_NE(newer, nullptr) << dlerror();
  void* probe = dlopen(PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(probe, nullptr) << dlerror();
  auto name = reinterpret_cast<const char* (*)(std::size_t)>(dlsym(probe, "qrx_probe_image_name"));
  ASSERT_NE(name, nullptr);
  for (std::size_t i = 0; i < std::size(kStandardNames); ++i) {
    SCOPED_TRACE(kStandardNames[i].constant);
    const char* text = name(i);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), kStandardNames[i].text);
  }
  dlclose(probe);
  dlclose(newer);
}

}  // namespace
