// High-resolution millisecond stopwatch over the performance counter, and the
// timed busy flag: a one-byte "in use" mark with a bounded wait for it.
#pragma once

#include <cstdint>

#include "platform/WinBase.h"

// Stopwatch interface. The fields are public: callers run ElapsedMs() and
// read _elapsedMs afterwards.
class CTimeStampBase {
public:
    CTimeStampBase();
    virtual ~CTimeStampBase() = default;

    // Zeroes the running flag, the elapsed time, the frequency, both counts
    // and the counts per millisecond.
    virtual void Reset() = 0;
    // Starts timing; does nothing when already running (the start count is
    // kept).
    virtual void Start() = 0;
    // When running, stores the time since Start in _elapsedMs; does nothing
    // when not running. Returns _elapsedMs.
    virtual double ElapsedMs() = 0;
    // ElapsedMs, then not running.
    virtual void Stop() = 0;

    char _name[32];
    int32_t _nKind = 1;       // stopwatch kind, always 1
    int32_t _running = 0;     // 1 while timing
    double _elapsedMs = 0.0;  // result of the last ElapsedMs while running
    int64_t _frequency = 0;   // counts per second
    int64_t _startCount = 0;
    int64_t _currentCount = 0;
    double _countsPerMs = 0.0;
};

class CWinLargeTs : public CTimeStampBase {
public:
    CWinLargeTs() = default;

    void Reset() override;
    void Start() override;
    double ElapsedMs() override;
    void Stop() override;
};

// The busy mark of a record shared by several threads (it heads the WSJT-X
// caller tables), packed because it is embedded in packed records: 41 bytes.
#pragma pack(push, 1)
// The timer fields are kept for the record layout and zeroed on release; a
// wait times itself with counter values of its own, so that concurrent
// waiters never share (or race on) them.
struct TimedBusyFlag {
    uint8_t busy;              // 1 while one thread works on the guarded data
    int32_t pollMs;            // sleep between two looks while waiting; <= 0 yields
    int32_t waitStarted;       // timer started
    int64_t counterFrequency;  // counts per second
    int64_t waitStart;         // start count
    int64_t waitNow;           // current count
    double countsPerMs;        // counterFrequency x 0.001
};
#pragma pack(pop)
static_assert(sizeof(TimedBusyFlag) == 41, "TimedBusyFlag is a packed 41-byte record");

// Waits until the flag is free and takes it (busy = 1) in the same atomic
// step, so that two waiters can never both get it. Between looks it sleeps
// pollMs. Returns:
//   0                    the flag was free (at once or after waiting) and is
//                        now held by the caller; release it with
//                        ReleaseTimedBusyFlag (busy is never written
//                        directly: other threads read it meanwhile);
//   ERROR_BAD_ARGUMENTS  (160) for a null pointer;
//   ERROR_SEM_TIMEOUT    (121) when it stayed busy for more than 1000 ms
//                        from this call's first look, or when the
//                        performance counter could not be read (the
//                        thread's last error then holds the reason).
// On any non-zero result the flag is not taken.
int WaitWithTimeout(TimedBusyFlag* flag);

// Frees a flag taken by WaitWithTimeout: zeroes the timer fields, then
// clears busy (release order, so the next holder sees the guarded data).
void ReleaseTimedBusyFlag(TimedBusyFlag* flag);

// Reads the busy byte as another thread last wrote it.
bool IsTimedBusyFlagSet(const TimedBusyFlag* flag);
