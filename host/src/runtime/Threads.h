// Host threads: cooperative, as the host's own threads are. One host thread
// runs at a time, holding the baton; yielding hands it to the next thread
// that is ready, in turn.
#pragma once

#include <cstdint>
#include <functional>

namespace host {

// Makes the calling thread the first host thread, holding the baton.
void AdoptFirstHostThread();
bool OnHostThread();
std::uint64_t StartHostThread(std::function<void()> body);
// Waits, letting the other host threads run, until the thread has ended.
void JoinHostThread(std::uint64_t id);
void YieldHostThread();

}  // namespace host
