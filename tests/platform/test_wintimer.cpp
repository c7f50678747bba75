// Waitable timers over timerfd: due times (relative, absolute, at once),
// periodic signals, auto-reset and manual-reset behaviour, cancel, time-outs
// and bad arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/WinTimer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

LARGE_INTEGER relative(int64_t ms)
{
    LARGE_INTEGER d;
    d.QuadPart = -ms * 10000;
    return d;
}

// Now plus ms as 100 ns units since 1601.
LARGE_INTEGER absoluteIn(int64_t ms)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    LARGE_INTEGER d;
    d.QuadPart = static_cast<int64_t>(now.tv_sec) * 10000000LL + now.tv_nsec / 100 + 116444736000000000LL +
                 ms * 10000;
    return d;
}

struct TimerGuard {
    HTIMER t;
    ~TimerGuard()
    {
        if (t != nullptr)
            CloseHandle(t);
    }
};

TEST(WinTimer, DueTimesFireNoEarlierThanAsked)
{
    enum Kind { Relative, Absolute, Zero };
    struct Case {
        const char* what;
        Kind kind;
        int64_t ms;
        double minMs, maxMs;
    } cases[] = {
        {"relative 60 ms", Relative, 60, 59.0, 400.0},
        {"relative 1 ms", Relative, 1, 0.9, 300.0},
        {"zero: at once", Zero, 0, 0.0, 50.0},
        {"absolute in the past", Absolute, -5000, 0.0, 50.0},
        {"absolute in 80 ms", Absolute, 80, 75.0, 400.0},
    };
    for (const Case& c : cases) {
        TimerGuard g{CreateWaitableTimerW(nullptr, FALSE, nullptr)};
        ASSERT_NE(g.t, nullptr);
        const auto t0 = Clock::now();
        LARGE_INTEGER due{.QuadPart = 0};
        if (c.kind == Relative)
            due = relative(c.ms);
        else if (c.kind == Absolute)
            due = absoluteIn(c.ms);
        ASSERT_TRUE(SetWaitableTimer(g.t, &due, 0, nullptr, nullptr, FALSE)) << c.what;
        EXPECT_EQ(WaitForSingleObject(g.t, 2000), WAIT_OBJECT_0) << c.what;
        const double ms = msSince(t0);
        EXPECT_GE(ms, c.minMs) << c.what;
        EXPECT_LE(ms, c.maxMs) << c.what;
        // One-shot and auto-reset: nothing more comes.
        EXPECT_EQ(WaitForSingleObject(g.t, 30), WAIT_TIMEOUT) << c.what;
    }
}

TEST(WinTimer, PeriodicTwoMillisecondTimerKeepsItsRate)
{
    TimerGuard g{CreateWaitableTimerW(nullptr, FALSE, nullptr)};
    ASSERT_NE(g.t, nullptr);
    LARGE_INTEGER due{.QuadPart = 0};
    ASSERT_TRUE(SetWaitableTimer(g.t, &due, 2, nullptr, nullptr, FALSE));
    const auto t0 = Clock::now();
    int signals = 0;
    while (msSince(t0) < 300.0) {
        ASSERT_EQ(WaitForSingleObject(g.t, 1000), WAIT_OBJECT_0);
        ++signals;
    }
    // 150 periods; a loaded machine coalesces some, never adds any.
    EXPECT_GE(signals, 60);
    EXPECT_LE(signals, 152);
}

TEST(WinTimer, MissedPeriodsCountAsOneSignal)
{
    TimerGuard g{CreateWaitableTimerW(nullptr, FALSE, nullptr)};
    ASSERT_NE(g.t, nullptr);
    LARGE_INTEGER due = relative(10);
    ASSERT_TRUE(SetWaitableTimer(g.t, &due, 10, nullptr, nullptr, FALSE));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const auto t0 = Clock::now();
    int signals = 0;
    while (msSince(t0) < 50.0) {
        ASSERT_EQ(WaitForSingleObject(g.t, 1000), WAIT_OBJECT_0);
        ++signals;
    }
    // One for the eleven missed periods, then about five more.
    EXPECT_GE(signals, 2);
    EXPECT_LE(signals, 8);
}

TEST(WinTimer, ManualResetStaysSignalledUntilSetAgain)
{
    TimerGuard g{CreateWaitableTimerW(nullptr, TRUE, nullptr)};
    ASSERT_NE(g.t, nullptr);
    LARGE_INTEGER due = relative(5);
    ASSERT_TRUE(SetWaitableTimer(g.t, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(g.t, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(g.t, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(g.t, 10), WAIT_OBJECT_0);
    due = relative(200);
    ASSERT_TRUE(SetWaitableTimer(g.t, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(g.t, 20), WAIT_TIMEOUT);
}

TEST(WinTimer, CancelStopsTheTimer)
{
    TimerGuard g{CreateWaitableTimerW(nullptr, FALSE, nullptr)};
    ASSERT_NE(g.t, nullptr);
    LARGE_INTEGER due = relative(40);
    ASSERT_TRUE(SetWaitableTimer(g.t, &due, 5, nullptr, nullptr, FALSE));
    ASSERT_TRUE(CancelWaitableTimer(g.t));
    const auto t0 = Clock::now();
    EXPECT_EQ(WaitForSingleObject(g.t, 100), WAIT_TIMEOUT);
    EXPECT_GE(msSince(t0), 99.0);
}

TEST(WinTimer, BadArgumentsAreRefused)
{
    int dummy = 0;
    EXPECT_EQ(CreateWaitableTimerW(&dummy, FALSE, nullptr), nullptr);
    EXPECT_EQ(CreateWaitableTimerW(nullptr, FALSE, L"name"), nullptr);
    HTIMER none = nullptr;
    LARGE_INTEGER due{.QuadPart = 0};
    EXPECT_FALSE(SetWaitableTimer(none, &due, 2, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(none, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(none));
    TimerGuard g{CreateWaitableTimerW(nullptr, FALSE, nullptr)};
    ASSERT_NE(g.t, nullptr);
    EXPECT_FALSE(SetWaitableTimer(g.t, nullptr, 2, nullptr, nullptr, FALSE));
    EXPECT_FALSE(SetWaitableTimer(g.t, &due, -1, nullptr, nullptr, FALSE));
    EXPECT_FALSE(SetWaitableTimer(g.t, &due, 2, &dummy, nullptr, FALSE));
    // Never set: a wait times out.
    EXPECT_EQ(WaitForSingleObject(g.t, 5), WAIT_TIMEOUT);
}

} // namespace
