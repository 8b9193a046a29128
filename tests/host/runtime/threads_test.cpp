// Host threads: one runs at a time; a thread that yields lets the others
// run, and a second host thread makes progress while the first yields
// inside a plugin function.
#include "HostPluginTest.h"

#include <thread>

namespace {

using host::Value;
using host_test::PluginTest;

class ThreadsTest : public PluginTest {};

TEST_F(ThreadsTest, ASecondThreadRunsWhileTheFirstYieldsInAPlugin) {
  int progress = 0;
  bool stop = false;
  host::HostThread worker = host().startThread([&] {
    while (!stop) {
      ++progress;  // no lock: host threads never run at the same time
      host().yield();
    }
  });
  EXPECT_EQ(progress, 0);  // it has not run yet: this thread holds the host
  Value o = NewBase();
  EXPECT_EQ(host().call(o, "spin", {10}).get().asInt64(), 10);
  EXPECT_EQ(progress, 10);  // one turn per yield
  stop = true;
  host().join(worker);
  EXPECT_FALSE(worker.joinable());
}

TEST_F(ThreadsTest, ThreadsTakeTurnsAndJoinLetsThemFinish) {
  std::string order;
  auto body = [&](char name) {
    return [&, name] {
      for (int i = 0; i < 3; ++i) {
        order += name;
        host().yield();
      }
    };
  };
  host::HostThread a = host().startThread(body('a'));
  host::HostThread b = host().startThread(body('b'));
  host().join(a);
  host().join(b);
  EXPECT_EQ(order, "ababab");
}

// A loop's yield keeps the baton for a time slice: one yield of the first
// thread lets a busy loop run many times, where a plain yield hands the
// baton back after one turn.
TEST_F(ThreadsTest, ALoopKeepsTheBatonForItsTimeSlice) {
  int progress = 0;
  bool stop = false;
  host::HostThread loop = host().startThread([&] {
    while (!stop) {
      ++progress;
      host().yieldAtLoopEnd();
    }
  });
  host().yield();
  EXPECT_GT(progress, 1);
  const int afterOne = progress;
  host().yield();
  EXPECT_GT(progress, afterOne + 1);
  stop = true;
  host().join(loop);

  // Alone, a loop's yield returns at once.
  host().yieldAtLoopEnd();
}

TEST_F(ThreadsTest, HostThreadsCallPluginsToo) {
  Value result;
  host::HostThread t = host().startThread([&] {
    Value o = NewBase({4});
    result = host().call(o, "addIntegers", {1, Value::int32(2), Value::int64(3)}).get();
  });
  host().join(t);
  EXPECT_EQ(result.asInt64(), 6);
}

TEST_F(ThreadsTest, EntryPointsRefuseThreadsThatAreNotHostThreads) {
  auto yield = host_test::EntryPoint<void (*)()>("REALYieldToRB");
  auto build = host_test::EntryPoint<host::REALstring (*)(const void*, std::int32_t)>("REALBuildString");
  host::REALstring built = reinterpret_cast<host::REALstring>(1);
  std::thread plain([&] {
    yield();
    built = build("x", 1);
  });
  plain.join();
  EXPECT_EQ(built, nullptr);
  auto faults = host().ledger().faultsSince(start());
  EXPECT_EQ(faults, (std::vector<std::string>{"REALYieldToRB was called off a host thread",
                                              "REALBuildString was called off a host thread"}));
  Rebaseline();
}

}  // namespace
