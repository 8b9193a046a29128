// Host threads: cooperative, as the host's own threads are. One host thread
// runs at a time, holding the baton; yielding hands it to the next thread
// that is ready, in turn.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace host {

// How long a loop of host code runs before its loop-end yield lets the
// others run.
inline constexpr std::chrono::milliseconds kTimeSlice{16};

// Makes the calling thread the first host thread, holding the baton.
void AdoptFirstHostThread();
bool OnHostThread();
std::uint64_t StartHostThread(std::function<void()> body);
// Waits, letting the other host threads run, until the thread has ended.
void JoinHostThread(std::uint64_t id);
void YieldHostThread();
// Yields only when the calling thread has held the baton for a time slice.
void YieldHostThreadAtLoopEnd();

}  // namespace host
