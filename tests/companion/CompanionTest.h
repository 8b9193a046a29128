// The fixture of the companion's tests: a freshly reset host with a fresh
// copy of the companion loaded, as a host loads it before the family's other
// plugins; the ledger is checked around every test.
#pragma once

#include <host/Host.h>
#include <host/testing/HostTest.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace companion_test {

inline std::string CompanionPath() {
  return host::testing::ModulePath("QRXCompanion");
}

class CompanionTest : public host::testing::HostTest {
 protected:
  // Each test gets its own copy, so the companion's globals start anew.
  void LoadCompanion(const host::Config& config = {}) {
    std::string why;
    ASSERT_TRUE(host().reset(config, &why)) << why;
    load_ = host().loadPlugin(CompanionPath(), {.freshCopy = true});
    ASSERT_TRUE(load_.ok) << load_.error;
  }
  // The mark comes before the load, so that host values the companion keeps
  // in its globals are checked with the test's.
  void SetUp() override {
    HostTest::SetUp();
    LoadCompanion();
  }
  const host::LoadResult& load() const { return load_; }

  // An object made as a plugin makes it ("PluginNewInstance": the
  // constructor hooks, no Constructor method).
  host::Value make(const char* className) {
    host::ObjectRef object = host().newInstance(className);
    EXPECT_TRUE(object) << className;
    return host::Value(std::move(object));
  }

 private:
  host::LoadResult load_;
};

// The instance data of a host object, from byte offset 24, read and written
// as the family's plugins do.
inline char* Data(const host::Value& object) {
  return reinterpret_cast<char*>(object.object()) + 24;
}
template <class T>
T ReadAt(const host::Value& object, std::size_t offset) {
  T value;
  std::memcpy(&value, Data(object) + offset, sizeof value);
  return value;
}
template <class T>
void WriteAt(const host::Value& object, std::size_t offset, T value) {
  std::memcpy(Data(object) + offset, &value, sizeof value);
}
// Word n: the pointer-sized slot n.
inline std::uintptr_t WordOf(const host::Value& object, std::size_t n) {
  return ReadAt<std::uintptr_t>(object, n * sizeof(std::uintptr_t));
}
inline void SetWord(const host::Value& object, std::size_t n, std::uintptr_t value) {
  WriteAt(object, n * sizeof(std::uintptr_t), value);
}

}  // namespace companion_test
