// Worker threads (this program does not load the newer-system library, so
// the POSIX worker runs) and thread names.
#include "FrameTest.h"

#include <plugin/Threads.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using ThreadsTest = FrameTest;

struct Job {
  std::thread::id caller;
  std::thread::id worker;
  std::size_t stack = 0;
  std::string name;
  int runs = 0;
};

void RecordWorker(void* data) {
  auto* job = static_cast<Job*>(data);
  job->worker = std::this_thread::get_id();
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &job->stack);
    pthread_attr_destroy(&attributes);
  }
  NameCurrentThread("NSImageCompression");
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  job->name = name;
  ++job->runs;
}

TEST_F(ThreadsTest, WorkRunsOnceOnANamedPosixWorkerWithATwoMegabyteStack) {
  YieldCounter counter;
  Job job;
  job.caller = std::this_thread::get_id();
  RunThreaded(&job, &RecordWorker);
  EXPECT_EQ(job.runs, 1);
  EXPECT_NE(job.worker, job.caller);
  EXPECT_EQ(job.stack, 0x200000u);
  // Linux keeps 15 bytes of a name.
  EXPECT_EQ(job.name, "NSImageCompress");
  // Before the first test of done and after the last.
  EXPECT_GE(counter.turns(), 2);
}

TEST_F(ThreadsTest, ThrowingWorkStillEndsTheWait) {
  int runs = 0;
  RunThreaded(&runs, [](void* data) {
    ++*static_cast<int*>(data);
    throw 42;
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(platform::TakeLoggedMessages().size(), 1u);
}

// Two host threads wait at once, each yielding to the other while its worker
// runs, so that both workers name themselves at the same time.
TEST_F(ThreadsTest, TwoWorkersNamingThemselvesAtOnce) {
  Job a, b;
  host::HostThread first = host().startThread([&] { RunThreaded(&a, &RecordWorker); });
  host::HostThread second = host().startThread([&] { RunThreaded(&b, &RecordWorker); });
  host().join(first);
  host().join(second);
  EXPECT_EQ(a.name, "NSImageCompress");
  EXPECT_EQ(b.name, "NSImageCompress");
}

}  // namespace
