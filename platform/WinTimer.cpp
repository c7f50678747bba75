/*
 * Implements Win32 waitable timers over a Linux timerfd: each timer owns a non-blocking
 * descriptor, and a read from it returns the expirations counted since the previous read.
 * SetWaitableTimer arms the descriptor, and WaitForSingleObject polls it and consumes the
 * expirations it finds. A manual-reset timer records a consumed expiration in signalled, so later
 * waits also pass. The per-timer mutex keeps draining and the signalled flag consistent across
 * concurrent calls.
 */
#include "platform/WinTimer.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <new>

class WinWaitableTimer {
public:
    WinWaitableTimer(int fd, bool manual) : fd(fd), manual(manual) {}
    // The descriptor is closed here, so CloseHandle's delete also releases the kernel timer.
    ~WinWaitableTimer() { ::close(fd); }

    const int fd;
    const bool manual;
    std::mutex m;
    bool signalled = false;  // manual-reset: signalled since the last set
};

namespace {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta100ns = 116444736000000000LL;

timespec toTimespec(int64_t ns)
{
    timespec t;
    // ns is never negative here, so tv_nsec stays within 0..999,999,999; for example,
    // 1,500,000,000 gives 1 s and 500,000,000 ns.
    t.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    t.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return t;
}

// Takes the expirations counted so far; true when there was at least one.
bool drain(WinWaitableTimer* t)
{
    uint64_t n = 0;
    // Because the descriptor is non-blocking, a read with no expiration fails instead of blocking
    // and gives false. The read also resets the count, so several missed periods come back as one
    // signal.
    const ssize_t r = ::read(t->fd, &n, sizeof n);
    return r == static_cast<ssize_t>(sizeof n) && n > 0;
}

} // namespace

HTIMER CreateWaitableTimerW(void* attributes, BOOL manualReset, const wchar_t* name)
{
    if (attributes != nullptr || name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // TFD_NONBLOCK is what keeps drain from blocking, and the monotonic clock keeps wall-clock
    // changes from moving an armed timer.
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        SetLastError(static_cast<DWORD>(errno));
        return nullptr;
    }
    HTIMER t = new (std::nothrow) WinWaitableTimer(fd, manualReset != FALSE);
    if (t == nullptr) {
        ::close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return t;
}

BOOL SetWaitableTimer(HTIMER timer, const LARGE_INTEGER* dueTime, LONG periodMs, void* completionRoutine,
                      void* /*completionArg*/, BOOL /*resume*/)
{
    if (timer == nullptr || dueTime == nullptr || periodMs < 0 || completionRoutine != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t delayNs;
    if (dueTime->QuadPart < 0) {
        // A relative time is negated and its 100 ns units converted to ns, with the product capped
        // to stay within int64; for example, -10,000,000 (1 s) becomes 1,000,000,000 ns.
        delayNs = -dueTime->QuadPart;
        delayNs = delayNs > INT64_MAX / 100 ? INT64_MAX / 100 * 100 : delayNs * 100;
    } else {
        // Absolute: the distance from now on the wall clock, then kept on
        // the monotonic clock.
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        const int64_t now100 = static_cast<int64_t>(now.tv_sec) * 10000000LL + now.tv_nsec / 100 + kEpochDelta100ns;
        const int64_t d = dueTime->QuadPart - now100;
        // The distance is taken once, so later wall-clock changes do not move the timer; a moment
        // already past gives 0 and then 1 ns.
        delayNs = d > 0 ? d * 100 : 0;
    }
    // An all-zero value would disarm the timer: "at once" is 1 ns.
    if (delayNs <= 0)
        delayNs = 1;
    itimerspec when{};
    when.it_value = toTimespec(delayNs);
    // The period is converted from ms to ns, so 250 gives 250,000,000 ns; a period of 0 leaves
    // it_interval zero, which makes a one-shot timer.
    when.it_interval = toTimespec(static_cast<int64_t>(periodMs) * 1000000LL);
    std::lock_guard lock(timer->m);
    // Expirations from the previous arming are dropped and the signal is cleared under the lock,
    // so a concurrent wait cannot consume them in between.
    drain(timer);
    timer->signalled = false;
    if (::timerfd_settime(timer->fd, 0, &when, nullptr) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CancelWaitableTimer(HTIMER timer)
{
    if (timer == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    itimerspec off{};
    std::lock_guard lock(timer->m);
    ::timerfd_settime(timer->fd, 0, &off, nullptr);
    // An expiration that arrived before the cancel stays visible on a manual-reset timer and is
    // dropped on an auto-reset one.
    if (drain(timer) && timer->manual)
        timer->signalled = true;  // it came before the cancel
    return TRUE;
}

DWORD WaitForSingleObject(HTIMER timer, DWORD milliseconds)
{
    if (timer == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        {
            std::lock_guard lock(timer->m);
            // Expirations already counted are taken before any blocking, so a timer that has
            // already fired returns at once.
            if (drain(timer)) {
                if (timer->manual)
                    timer->signalled = true;
                return WAIT_OBJECT_0;
            }
            if (timer->manual && timer->signalled)
                return WAIT_OBJECT_0;
        }
        int waitMs = -1;
        if (milliseconds != INFINITE) {
            timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            // Milliseconds spent since the wait began; for example, 1.2 s spent of a 5000 ms
            // time-out leaves a 3800 ms poll.
            const int64_t spent =
                (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
            if (spent >= static_cast<int64_t>(milliseconds))
                return WAIT_TIMEOUT;
            waitMs = static_cast<int>(static_cast<int64_t>(milliseconds) - spent);
        }
        pollfd p{timer->fd, POLLIN, 0};
        const int r = ::poll(&p, 1, waitMs);
        // EINTR is not a failure; the loop recomputes the remaining time and polls again.
        if (r < 0 && errno != EINTR) {
            SetLastError(static_cast<DWORD>(errno));
            return WAIT_FAILED;
        }
        // On a poll time-out, one last drain catches an expiration that arrived at the deadline. A
        // ready descriptor instead loops back to drain under the lock; if another waiter consumed
        // the expiration first, the wait simply continues.
        if (r == 0 && milliseconds != INFINITE) {
            std::lock_guard lock(timer->m);
            if (drain(timer)) {
                if (timer->manual)
                    timer->signalled = true;
                return WAIT_OBJECT_0;
            }
            return WAIT_TIMEOUT;
        }
    }
}

BOOL CloseHandle(HTIMER timer)
{
    if (timer == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete timer;
    return TRUE;
}
