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
  REALYieldToRB();  // the fake host offers it from the second lookup on
  fake::Reset();
  Job job;
  job.caller = std::this_thread::get_id();
  RunThreaded(&job, &RecordWorker);
  EXPECT_EQ(job.runs, 1);
  EXPECT_NE(job.worker, job.caller);
  EXPECT_EQ(job.stack, 0x200000u);
  // Linux keeps 15 bytes of a name.
  EXPECT_EQ(job.name, "NSImageCompress");
  // Before the first test of done and after the last.
  EXPECT_GE(fake::Calls("REALYieldToRB"), 2);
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

TEST_F(ThreadsTest, TwoWorkersNamingThemselvesAtOnce) {
  Job a, b;
  std::thread first([&] { RunThreaded(&a, &RecordWorker); });
  std::thread second([&] { RunThreaded(&b, &RecordWorker); });
  first.join();
  second.join();
  EXPECT_EQ(a.name, "NSImageCompress");
  EXPECT_EQ(b.name, "NSImageCompress");
}

}  // namespace
