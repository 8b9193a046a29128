// What the document renderers share for work done in a child process, so
// that a document that runs forever or eats memory costs a child that is
// killed, not the host: a time limit per run, and the wait that enforces it.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace imaging::documents {

enum class ChildEnd { exitedZero, failed, timedOut };

// Waits for `pid` until `limit` has passed since the call; past that kills
// it (SIGKILL) and reaps it. Either way the child is gone on return.
ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds limit);

// In a child just forked: dies with the thread that forked it (the host
// dying included). False when that thread is already gone. Async-signal-
// safe.
bool dieWithParent(pid_t parent);

}  // namespace imaging::documents
