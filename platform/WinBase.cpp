/*
 * Emulates a few Win32 calls on POSIX: a thread-local last-error code, Sleep over nanosleep, and a
 * nanosecond monotonic counter.
 */
#include "platform/WinBase.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace {
thread_local DWORD tlsLastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return tlsLastError; }

void SetLastError(DWORD code) { tlsLastError = code; }

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // 1500 ms splits into 1 s and 500000000 ns.
    timespec req{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec rem{};
    // A signal resumes the sleep with the time still left.
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (frequency == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (count == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds times 1e9 plus nanoseconds, matching the frequency of 1e9.
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return TRUE;
}
