// Dispatch queues, as a newer system offers them: the global concurrent
// queues over one pool of worker threads.
//
// Every function here is a weak reference. Code that does not link the
// newer-system library (libplatform_newer.so) sees null for each of them
// unless the process has loaded that library with RTLD_GLOBAL first; test
// the address before calling:
//
//   if (dispatch_async_f) dispatch_async_f(dispatch_get_global_queue(0, 0), ctx, fn);
//
// A program that links the library must keep it with -Wl,--no-as-needed:
// weak references alone do not make the linker record it as needed.
#pragma once

#include <functional>

#if defined(QRX_DISPATCH_DEFINING)
#define QRX_DISPATCH_WEAK
#else
#define QRX_DISPATCH_WEAK __attribute__((weak))
#endif

struct dispatch_queue_s;
using dispatch_queue_t = dispatch_queue_s*;
using dispatch_function_t = void (*)(void* context);
// A block: any callable without arguments.
using dispatch_block_t = std::function<void()>;

// Priorities of the global queues.
inline constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
inline constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

extern "C" {

// The global concurrent queue of a priority; null for any other priority or
// for flags other than 0. The queues live for the whole process.
QRX_DISPATCH_WEAK dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);

// Runs function(context) on a worker thread, soon, and returns at once.
// Each job runs inside an autorelease pool of its own, drained when the job
// returns. Jobs of higher priority queues start first; jobs of one queue
// start in order. An exception that leaves a job is logged and dropped. A
// null queue or function is logged and the job is dropped.
QRX_DISPATCH_WEAK void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t function);

// The same with a block.
QRX_DISPATCH_WEAK void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);

}  // extern "C"
