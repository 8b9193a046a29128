// Fixtures of the host's tests: the ledger check of HostTest, with the test
// plugin loaded afresh (a new copy) under the test's configuration.
#pragma once

#include <host/Host.h>
#include <host/testing/HostTest.h>

#include <gtest/gtest.h>

#include <string>

namespace host_test {

inline std::string TestPluginPath() {
  return host::testing::ModulePath("qrx_host_test_plugin");
}

// An entry point as a plugin gets it, through the resolver.
template <class F>
F EntryPoint(const char* name) {
  return reinterpret_cast<F>(host::Host::resolver()(name));
}

class PluginTest : public host::testing::HostTest {
 protected:
  void SetUp() override { Load(host::Config{}); }
  // Resets the host to `config` and loads a fresh copy of the test plugin.
  void Load(const host::Config& config) {
    // The mark comes first: what the plugin keeps from its load is checked
    // with the test.
    HostTest::SetUp();
    std::string why;
    ASSERT_TRUE(host().reset(config, &why)) << why;
    load_ = host().loadPlugin(TestPluginPath(), {.freshCopy = true});
    ASSERT_TRUE(load_.ok) << load_.error;
  }
  const host::LoadResult& load() const { return load_; }

  // A new TestBase object, as host code's New makes it.
  host::Value NewBase(const std::vector<host::Value>& args = {}) {
    host::CallResult r = host().construct("TestBase", args);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.value();
  }

 private:
  host::LoadResult load_;
};

}  // namespace host_test
