// The threaded (...MT) calls through the host, as host code makes them: what
// the worker hand-over costs over the direct form (with work that ends at
// once, and with an allocation-heavy encode), and how much progress another
// host thread keeps while a long MT call runs.
//
//   bench_threads [--system=newer|older] [benchmark options]
//
// A newer system (the default) runs the work on the dispatch queue; an older
// one on a POSIX thread per call.
#include <host/Host.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A 24-bit BMP of w x h with a pattern in every channel.
std::vector<std::uint8_t> Bmp(std::uint32_t w, std::uint32_t h) {
  const std::uint32_t rowBytes = (w * 3 + 3) & ~3u, size = 54 + rowBytes * h;
  std::vector<std::uint8_t> b(size);
  auto put32 = [&b](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, size), put32(10, 54), put32(14, 40), put32(18, w), put32(22, h);
  b[26] = 1, b[28] = 24;
  put32(34, rowBytes * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &b[54 + size_t(y) * rowBytes + size_t(x) * 3];
      p[0] = std::uint8_t(x * 3 + y), p[1] = std::uint8_t(y * 5), p[2] = std::uint8_t((x ^ y) * 7);
    }
  return b;
}

// The whole process's minor page faults and CPU seconds so far, every
// thread's included: a job whose memory goes back to the kernel between
// calls faults it in again on the next, and the CPU time shows that work
// even when other processes share the CPUs and the wall time moves.
struct Usage {
  long faults = 0;
  double cpuSeconds = 0;
};

Usage ProcessUsage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return {usage.ru_minflt, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Reports the page faults and the process's CPU milliseconds per iteration
// of the loop `run` makes.
template <class Run>
void CountingFaults(benchmark::State& state, const Run& run) {
  const Usage before = ProcessUsage();
  run();
  const Usage after = ProcessUsage();
  state.counters["faults"] =
      benchmark::Counter(double(after.faults - before.faults), benchmark::Counter::kAvgIterations);
  state.counters["cpu_ms"] =
      benchmark::Counter((after.cpuSeconds - before.cpuSeconds) * 1000, benchmark::Counter::kAvgIterations);
}

host::Value Image(std::uint32_t w, std::uint32_t h) {
  host::Host& host = host::Host::get();
  const std::vector<std::uint8_t> bytes = Bmp(w, h);
  host::Value data = host.memoryBlock(bytes);
  return host.callShared("NSImageQRX", "imageWithData(data as memoryblock) as NSImageQRX", {data}).get();
}

// Work that ends at once: no data gives no image.
void BM_EmptyLoad(benchmark::State& state, bool threaded) {
  host::Host& h = host::Host::get();
  host::Value empty = h.memoryBlock(std::size_t(0));
  const char* member = threaded ? "imageWithDataMT(data as memoryblock) as NSImageQRX"
                                : "imageWithData(data as memoryblock) as NSImageQRX";
  for (auto _ : state)
    benchmark::DoNotOptimize(h.callShared("NSImageQRX", member, {empty}).ok());
}

// Encodes that allocate their working set anew on every call.
void BM_Jpeg(benchmark::State& state, bool threaded) {
  host::Host& h = host::Host::get();
  host::Value image = Image(1024, 768);
  const char* member = threaded ? "JPEGRepresentationWithCompressionFactorMT(factor as double) as Memoryblock"
                                : "JPEGRepresentationWithCompressionFactor(factor as double) as Memoryblock";
  CountingFaults(state, [&] {
    for (auto _ : state)
      benchmark::DoNotOptimize(h.call(image, member, {0.8}).ok());
  });
}

void BM_Png(benchmark::State& state, bool threaded) {
  host::Host& h = host::Host::get();
  host::Value image = Image(2048, 1536);
  const char* member = threaded ? "PNGRepresentationMT as Memoryblock" : "PNGRepresentation as Memoryblock";
  CountingFaults(state, [&] {
    for (auto _ : state)
      benchmark::DoNotOptimize(h.call(image, member).ok());
  });
}

// Another host thread counts through a loop (some arithmetic, then a yield
// at the loop's end, as host code's loops do) while this one makes a long
// MT call; its rate is compared with its rate alone over the same time.
void BM_OtherThreadProgress(benchmark::State& state) {
  host::Host& h = host::Host::get();
  host::Value image = Image(3600, 2400);
  const char* member =
      "TIFFRepresentationUsingCompressionMT(comp as integer, factor as double) as Memoryblock";
  double ratio = 0, callMs = 0;
  for (auto _ : state) {
    std::uint64_t count = 0;
    bool stop = false;
    volatile double sink = 0;
    auto body = [&] {
      while (!stop) {
        for (int i = 0; i < 2000; ++i)
          sink = sink + i * 0.5;
        ++count;
        h.yieldAtLoopEnd();
      }
    };
    // Alone: this thread sleeps in join's yields only when the other runs.
    const Clock::time_point aloneStart = Clock::now();
    host::HostThread alone = h.startThread(body);
    while (Clock::now() - aloneStart < std::chrono::milliseconds(300))
      h.yield();
    stop = true;
    h.join(alone);
    const double aloneRate = double(count) / std::chrono::duration<double>(Clock::now() - aloneStart).count();

    count = 0, stop = false;
    host::HostThread other = h.startThread(body);
    h.yield();
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(h.call(image, member, {5, 0.0}).ok());  // LZW
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::uint64_t during = count;
    stop = true;
    h.join(other);
    ratio = double(during) / seconds / aloneRate;
    callMs = seconds * 1000;
  }
  state.counters["progress_kept_%"] = ratio * 100;
  state.counters["mt_call_ms"] = callMs;
}

std::string LibraryDir() {
  return QRX_LIB_DIR;
}

bool Load(const std::string& file) {
  const host::LoadResult r = host::Host::get().loadPlugin(LibraryDir() + "/" + file);
  if (!r.ok) std::fprintf(stderr, "bench_threads: cannot load %s: %s\n", file.c_str(), r.error.c_str());
  return r.ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool newer = true;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--system=older") == 0)
      newer = false;
    else if (std::strcmp(argv[i], "--system=newer") != 0)
      args.push_back(argv[i]);
  }
  if (newer && !dlopen((LibraryDir() + "/libplatform_newer.so").c_str(), RTLD_NOW | RTLD_GLOBAL)) {
    std::fprintf(stderr, "bench_threads: %s\n", dlerror());
    return 1;
  }
  if (!Load("QRXCompanion.so") || !Load("NSImageQRX.so")) return 1;
  // Wall time decides the iteration counts: an MT call's own thread only
  // waits, so its CPU time says nothing of the call.
  benchmark::RegisterBenchmark("EmptyLoad/direct", BM_EmptyLoad, false)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("EmptyLoad/MT", BM_EmptyLoad, true)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("JPEG1024x768/direct", BM_Jpeg, false)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("JPEG1024x768/MT", BM_Jpeg, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("PNG2048x1536/direct", BM_Png, false)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("PNG2048x1536/MT", BM_Png, true)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("OtherThreadProgress", BM_OtherThreadProgress)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  std::printf("system: %s\n", newer ? "newer (dispatch)" : "older (POSIX threads)");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
