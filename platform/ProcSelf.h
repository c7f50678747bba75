// What the kernel's /proc tells about this process: a thread's scheduler
// times (the time it ran on a core, and the time it stood runnable in the
// run queue with no core free to run it), and the process's children.
//
// The run-queue time is what a busy machine adds to a thread's wall-clock
// time beyond its own work and waits: a measure of the program's own time
// subtracts it, so that it holds however loaded the machine is.
#pragma once

#include <cstdint>
#include <sys/types.h>
#include <vector>

struct ThreadSchedTimes {
    int64_t runNs = 0;     // on a core
    int64_t queuedNs = 0;  // runnable, waiting for a core
    bool valid = false;    // false: the kernel keeps no such times
};

// The calling thread's id, as /proc names its task.
pid_t CurrentThreadId();

// Times of the thread `tid` of this process (/proc/self/task/<tid>/schedstat:
// nanoseconds on a core, nanoseconds waiting in a run queue, time slices).
ThreadSchedTimes ReadThreadSchedTimes(pid_t tid);

// The same for the calling thread.
ThreadSchedTimes CurrentThreadSchedTimes();

// Ids of this process's child processes that have not been reaped (a zombie
// counts until its parent waits for it), in no particular order.
std::vector<pid_t> ChildProcessIds();
