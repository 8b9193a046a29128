// The global dispatch queues: priorities, jobs on worker threads inside
// pools of their own, concurrency, exceptions and bad arguments.
#include <dispatch/dispatch.h>

#include <Foundation/NSString.h>  // before NSException.h, whose members need it

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSObject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts events and lets a thread wait for a number of them. The wait's
// limit only keeps a broken pool from hanging the test.
class Counter {
 public:
  void add() {
    std::lock_guard<std::mutex> hold(lock_);
    ++count_;
    changed_.notify_all();
  }
  bool waitFor(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return count_ >= count; });
  }
  int count() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
};

Counter* gFreed = nullptr;

// An object that reports its end.
class Probe : public NSObject {
  OBJC_CLASS(Probe, NSObject)
 protected:
  ~Probe() override {
    if (gFreed) gFreed->add();
  }
};

}  // namespace

OBJC_CLASS_IMPL(Probe)

namespace {

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetLogToStandardError(false);
    platform::TakeLoggedMessages();
  }
  void TearDown() override { platform::SetLogToStandardError(true); }

  static bool Logged(const std::string& text) {
    for (const std::string& line : platform::TakeLoggedMessages())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(DispatchTest, TheNewerLibraryIsLinked) {
  EXPECT_NE(&dispatch_get_global_queue, nullptr);
  EXPECT_NE(&dispatch_async_f, nullptr);
  EXPECT_NE(&dispatch_async, nullptr);
}

TEST_F(DispatchTest, OneGlobalQueuePerPriority) {
  const long priorities[] = {DISPATCH_QUEUE_PRIORITY_HIGH, DISPATCH_QUEUE_PRIORITY_DEFAULT,
                             DISPATCH_QUEUE_PRIORITY_LOW, DISPATCH_QUEUE_PRIORITY_BACKGROUND};
  std::set<dispatch_queue_t> queues;
  for (long priority : priorities) {
    SCOPED_TRACE(priority);
    dispatch_queue_t queue = dispatch_get_global_queue(priority, 0);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(dispatch_get_global_queue(priority, 0), queue);
    queues.insert(queue);
  }
  EXPECT_EQ(queues.size(), std::size(priorities));
  const long unknown[] = {1, 3, -1, 100};
  for (long priority : unknown)
    EXPECT_EQ(dispatch_get_global_queue(priority, 0), nullptr) << priority;
  EXPECT_EQ(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 1), nullptr);
}

struct JobRecord {
  Counter* done;
  std::thread::id thread;
  std::size_t poolDepth = 0;
  int runs = 0;
};

void RecordJob(void* context) {
  auto* record = static_cast<JobRecord*>(context);
  record->thread = std::this_thread::get_id();
  record->poolDepth = NSAutoreleasePool::depthForCurrentThread();
  ++record->runs;
  Probe::alloc()->autorelease();  // freed when the job's pool drains
  record->done->add();
}

TEST_F(DispatchTest, JobsRunOnWorkersInsidePoolsThatAreDrained) {
  Counter done, freed;
  gFreed = &freed;
  std::vector<JobRecord> records(64, JobRecord{&done});
  const long priorities[] = {DISPATCH_QUEUE_PRIORITY_DEFAULT, DISPATCH_QUEUE_PRIORITY_HIGH,
                             DISPATCH_QUEUE_PRIORITY_LOW, DISPATCH_QUEUE_PRIORITY_BACKGROUND};
  for (std::size_t i = 0; i < records.size(); ++i)
    dispatch_async_f(dispatch_get_global_queue(priorities[i % 4], 0), &records[i], &RecordJob);
  ASSERT_TRUE(done.waitFor(int(records.size())));
  ASSERT_TRUE(freed.waitFor(int(records.size())));
  EXPECT_EQ(freed.count(), int(records.size()));
  for (const JobRecord& record : records) {
    EXPECT_EQ(record.runs, 1);
    EXPECT_NE(record.thread, std::this_thread::get_id());
    EXPECT_EQ(record.poolDepth, 1u);
  }
  gFreed = nullptr;
}

TEST_F(DispatchTest, AtLeastTwoJobsRunAtOnce) {
  // Each job waits until both have started: this finishes only when two workers run together.
  Counter started, finished;
  std::atomic<int> met{0};
  auto job = [&] {
    started.add();
    if (started.waitFor(2)) ++met;
    finished.add();
  };
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), job);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), job);
  ASSERT_TRUE(finished.waitFor(2));
  EXPECT_EQ(met, 2);
}

// A job that throws ends the process with a line that says what it threw,
// as on the native system: a fault cannot hide on a worker.
TEST(DispatchDeathTest, AJobThatThrowsEndsTheProcessWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto runThrowing = [](bool native) {
    std::mutex lock;
    std::condition_variable never;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [native] {
      if (native) NSException::raise(NSGenericException, "job %d failed", 7);
      throw 42;
    });
    std::unique_lock<std::mutex> hold(lock);
    never.wait_for(hold, std::chrono::seconds(10));
  };
  EXPECT_DEATH(runThrowing(true), "dispatch: a job raised .*job 7 failed.*ending the process");
  EXPECT_DEATH(runThrowing(false), "not an NSException; ending the process");
}

TEST_F(DispatchTest, BadArgumentsAreLoggedAndDropped) {
  int ran = 0;
  dispatch_async_f(nullptr, &ran, [](void* p) { ++*static_cast<int*>(p); });
  EXPECT_TRUE(Logged("invalid queue"));
  dispatch_queue_t bogus = reinterpret_cast<dispatch_queue_t>(&ran);
  dispatch_async_f(bogus, &ran, [](void* p) { ++*static_cast<int*>(p); });
  EXPECT_TRUE(Logged("invalid queue"));
  dispatch_async_f(dispatch_get_global_queue(0, 0), &ran, nullptr);
  EXPECT_TRUE(Logged("without a function"));
  dispatch_async(dispatch_get_global_queue(0, 0), dispatch_block_t());
  EXPECT_TRUE(Logged("empty block"));
  EXPECT_EQ(ran, 0);
}

// Jobs that come one after another run on the worker that was idle last,
// whose memory is still warm, not on each worker in turn.
TEST_F(DispatchTest, JobsOneAfterAnotherRunOnTheWorkerIdleLast) {
  dispatch_queue_t queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
  // Several workers first, all busy at once, then idle.
  Counter started, release;
  const int busy = 4;
  for (int i = 0; i < busy; ++i)
    dispatch_async(queue, [&] {
      started.add();
      release.waitFor(1);
    });
  ASSERT_TRUE(started.waitFor(busy));
  release.add();

  // The threads that ran twelve jobs given one at a time, each after the
  // last worker has had time to go back to waiting.
  auto threadsOfJobsOneAfterAnother = [&queue] {
    std::set<std::thread::id> threads;
    for (int i = 0; i < 12; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Counter done;
      std::thread::id ran;
      dispatch_async(queue, [&] {
        ran = std::this_thread::get_id();
        done.add();
      });
      EXPECT_TRUE(done.waitFor(1));
      threads.insert(ran);
    }
    return threads.size();
  };
  // On a loaded machine a worker can miss its time to go back to waiting;
  // a pool that hands jobs round its workers never shows one thread.
  size_t fewest = threadsOfJobsOneAfterAnother();
  for (int attempt = 1; attempt < 3 && fewest > 1; ++attempt)
    fewest = std::min(fewest, threadsOfJobsOneAfterAnother());
  EXPECT_EQ(fewest, 1u);
}

}  // namespace
