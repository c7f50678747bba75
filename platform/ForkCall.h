// Runs a task in a forked copy of the process, so that a library
// that crashes or hangs on hostile input takes down only the copy. Results
// come back through memory shared with the copy (SharedBlock).
//
// The copy runs only the calling thread: the work must not wait for other
// threads, print through stdio or start threads. It ends with _exit (no
// atexit handlers, no stdio flush) after the work returns.
//
// The copy never outlives its caller: it is killed when the thread that
// forked it ends (which, waiting in ForkCall, ends only with its process,
// however the process ends), and it keeps a time limit of its own, for a
// caller that can no longer stop it (see ForkCallBindCopy).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <new>
#include <sys/mman.h>
#include <sys/types.h>

enum class ForkCallOutcome {
    Finished,    // the work returned; exitCode is its value (0..255)
    Crashed,     // a signal ended the copy (signal)
    TimedOut,    // still running after the timeout: killed (or ended by its own limit)
    Cancelled,   // still running when the caller's cancel flag was raised: killed
    NotStarted,  // fork failed
};

struct ForkCallResult {
    ForkCallOutcome outcome = ForkCallOutcome::NotStarted;
    int exitCode = -1;
    int signal = 0;
};

// Runs work() in the copy and waits for it, at most timeoutMs; a copy still
// running then is killed (SIGKILL to its own process id) and reaped. The
// signals of faults (SEGV, FPE, BUS, ILL, ABRT) take their default action in
// the copy. A `cancel` flag raised by another thread while the copy runs ends
// the wait the same way (the copy is killed and reaped) within about 20 ms,
// so that an owner going away need not wait for the timeout. `childPid`,
// when given, holds the copy's process id from the fork until the copy is
// reaped, 0 otherwise (for the state shown to tests).
ForkCallResult ForkCall(const std::function<int()>& work, int timeoutMs,
                        const std::atomic<bool>* cancel = nullptr, std::atomic<int>* childPid = nullptr);

// The copy's own time limit for a caller's timeout: the timeout in whole
// seconds, rounded up, plus a grace period, so that while the caller runs
// its own timeout decides (and reports TimedOut); the limit ends a copy
// whose caller cannot (stopped, or its kill missed). A copy ended by it is
// reported as TimedOut too.
unsigned ForkCallOwnLimitSeconds(int timeoutMs);
// Exit status of a copy whose caller had already ended when it started.
constexpr int kForkCallParentGone = 254;

// Run first in a new copy (ForkCall does): binds it to `parent`, the
// caller's process id taken before the fork. The kernel kills the copy
// (SIGKILL) when the forking thread ends; a parent that ended before that
// was set up is caught by comparing the copy's parent with `parent` (the
// copy then ends at once with kForkCallParentGone). Then SIGALRM is armed
// (default action, unblocked) to end the copy after limitSeconds.
void ForkCallBindCopy(pid_t parent, unsigned limitSeconds);

// One T in anonymous shared memory: what the copy writes there, the caller
// reads after ForkCall. T must be trivially copyable.
template <typename T>
class SharedBlock {
public:
    SharedBlock()
    {
        void* p = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        _value = new (p) T{};
    }
    ~SharedBlock() { munmap(_value, sizeof(T)); }
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    T* operator->() { return _value; }
    T& operator*() { return *_value; }

private:
    T* _value = nullptr;
};
