/*
 * Implements a millisecond stopwatch on the Windows performance counter, plus the timed busy flag.
 * The stopwatch measures only after Start, and Stop freezes the last reading in _elapsedMs.
 * WaitWithTimeout takes the flag with an atomic compare-and-swap, polling until the flag is free
 * or 1000 ms pass. ReleaseTimedBusyFlag gives it back with a release store.
 */
#include "dsp/kalvexdsp/threading/LargeTs.h"

#include <cstring>

CTimeStampBase::CTimeStampBase()
{
    std::memset(_name, 0, sizeof(_name));
    // The zero fill, together with copying at most 31 bytes, keeps the name terminated.
    std::strncpy(_name, "WinLargeTsObj", sizeof(_name) - 1);
}

void CWinLargeTs::Reset()
{
    _running = 0;
    _elapsedMs = 0.0;
    _frequency = 0;
    _startCount = 0;
    _currentCount = 0;
    _countsPerMs = 0.0;
}

void CWinLargeTs::Start()
{
    if (_running != 0)
        return;
    LARGE_INTEGER freq{};
    LARGE_INTEGER now{};
    const BOOL okFreq = QueryPerformanceFrequency(&freq);
    _frequency = freq.QuadPart;
    // For example, a counter of 10,000,000 counts per second gives 10,000 counts per millisecond.
    _countsPerMs = static_cast<double>(_frequency) * 0.001;
    const BOOL okCount = QueryPerformanceCounter(&now);
    _startCount = now.QuadPart;
    _currentCount = _startCount;
    // A zero frequency would make every elapsed time a division by zero.
    _running = (okFreq && okCount && _countsPerMs > 0.0) ? 1 : 0;
}

double CWinLargeTs::ElapsedMs()
{
    if (_running == 0)
        return _elapsedMs;
    LARGE_INTEGER now{};
    if (QueryPerformanceCounter(&now)) {
        _currentCount = now.QuadPart;
        // Example: 25,000 counts since Start at 10,000 per ms give 2.5 ms. A failed counter read
        // keeps the previous value.
        _elapsedMs = static_cast<double>(_currentCount - _startCount) / _countsPerMs;
    }
    return _elapsedMs;
}

void CWinLargeTs::Stop()
{
    // A final reading comes first, so _elapsedMs holds the time up to Stop.
    ElapsedMs();
    _running = 0;
}

// ---------------------------------------------------------------------------
// Timed busy flag. The busy byte is shared by threads that each take and
// release it, so every access goes through the atomic builtins (the record is
// packed; a byte needs no alignment).

namespace {
constexpr double kBusyWaitLimitMs = 1000.0;
}

int WaitWithTimeout(TimedBusyFlag* flag)
{
    if (flag == nullptr)
        return static_cast<int>(ERROR_BAD_ARGUMENTS);

    bool firstPass = true;
    int64_t start = 0;
    double countsPerMs = 0.0;
    for (;;) {
        uint8_t expected = 0;
        if (__atomic_compare_exchange_n(&flag->busy, &expected, static_cast<uint8_t>(1), false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED))
            return 0;

        const int32_t pollMs = flag->pollMs; // configuration, not written while in use
        // A poll of zero or less becomes Sleep(0), which only yields the rest of the time slice.
        Sleep(pollMs > 0 ? static_cast<DWORD>(pollMs) : 0);

        LARGE_INTEGER now{};
        // Timing begins after the first sleep, so the total wait can exceed 1000 ms by that sleep
        // plus the last one.
        if (firstPass) {
            LARGE_INTEGER freq{};
            if (!QueryPerformanceFrequency(&freq) || !QueryPerformanceCounter(&now) || freq.QuadPart <= 0)
                return static_cast<int>(ERROR_SEM_TIMEOUT);
            countsPerMs = static_cast<double>(freq.QuadPart) * 0.001;
            start = now.QuadPart;
            firstPass = false;
        } else {
            if (!QueryPerformanceCounter(&now))
                return static_cast<int>(ERROR_SEM_TIMEOUT);
            if (static_cast<double>(now.QuadPart - start) / countsPerMs > kBusyWaitLimitMs)
                return static_cast<int>(ERROR_SEM_TIMEOUT);
        }
    }
}

void ReleaseTimedBusyFlag(TimedBusyFlag* flag)
{
    if (flag == nullptr)
        return;
    // These fields are written while the flag is still held; the release store below publishes
    // them together with the guarded data.
    flag->waitStarted = 0;
    flag->counterFrequency = 0;
    flag->waitStart = 0;
    flag->waitNow = 0;
    flag->countsPerMs = 0.0;
    __atomic_store_n(&flag->busy, static_cast<uint8_t>(0), __ATOMIC_RELEASE);
}

bool IsTimedBusyFlagSet(const TimedBusyFlag* flag)
{
    return flag != nullptr && __atomic_load_n(&flag->busy, __ATOMIC_ACQUIRE) != 0;
}
