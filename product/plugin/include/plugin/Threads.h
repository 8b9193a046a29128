// Worker threads for the threaded (MT) methods: the work runs on a worker
// while the calling host thread yields to the host about once a millisecond.
#pragma once

using WorkFunction = void (*)(void* data);

// Runs work(data) on a worker (a dispatch queue where the system has one,
// else a POSIX thread with a 2 MiB stack) and returns once it has finished.
// Host entry points are called only from the calling thread. When no worker
// can be started, returns at once without running the work.
void RunThreaded(void* data, WorkFunction work);

// Names the calling thread, cut to what the system keeps (15 bytes on
// Linux). The system's naming call is looked up once per process; without it
// the thread stays unnamed.
void NameCurrentThread(const char* name);
