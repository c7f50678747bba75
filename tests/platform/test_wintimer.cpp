// Waitable timers over timerfd: due times (relative, absolute, at once),
// periodic signals, auto-reset and manual-reset behaviour, cancel, time-outs
// and bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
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

// How long past a due time a sleep lasts before the timer must be found
// signalled: the kernel fires the timer at its due time whether or not this
// thread runs, and a sleep ends no earlier than asked; the margin only covers
// the timer's rounding and slack (tens of microseconds).
constexpr std::chrono::microseconds kFiredMargin{500};

struct TimerGuard {
    HTIMER t;
    ~TimerGuard()
    {
        if (t != nullptr)
            CloseHandle(t);
    }
};

// A due time is kept both ways: a wait for the timer ends no earlier than
// the due time, and once the due time has passed (a sleep past it, however
// late this thread then runs) the timer is signalled.
TEST(WinTimer, DueTimesFireNoEarlierThanAskedAndByTheirTime)
{
    enum Kind { Relative, Absolute, Zero };
    struct Case {
        const char* what;
        Kind kind;
        int64_t ms;
        double minMs;
    } cases[] = {
        {"relative 60 ms", Relative, 60, 59.0},
        {"relative 1 ms", Relative, 1, 0.9},
        {"zero: at once", Zero, 0, 0.0},
        {"absolute in the past", Absolute, -5000, 0.0},
        {"absolute in 80 ms", Absolute, 80, 75.0},
    };
    const auto dueOf = [](const Case& c) {
        LARGE_INTEGER due{.QuadPart = 0};
        if (c.kind == Relative)
            due = relative(c.ms);
        else if (c.kind == Absolute)
            due = absoluteIn(c.ms);
        return due;
    };
    for (const Case& c : cases) {
        TimerGuard g{CreateWaitableTimerW(nullptr, FALSE, nullptr)};
        ASSERT_NE(g.t, nullptr);
        const auto t0 = Clock::now();
        LARGE_INTEGER due = dueOf(c);
        ASSERT_TRUE(SetWaitableTimer(g.t, &due, 0, nullptr, nullptr, FALSE)) << c.what;
        EXPECT_EQ(WaitForSingleObject(g.t, 2000), WAIT_OBJECT_0) << c.what;
        EXPECT_GE(msSince(t0), c.minMs) << c.what;
        // One-shot and auto-reset: nothing more comes.
        EXPECT_EQ(WaitForSingleObject(g.t, 30), WAIT_TIMEOUT) << c.what;

        due = dueOf(c);
        ASSERT_TRUE(SetWaitableTimer(g.t, &due, 0, nullptr, nullptr, FALSE)) << c.what;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(c.ms, 0)) + kFiredMargin);
        EXPECT_EQ(WaitForSingleObject(g.t, 0), WAIT_OBJECT_0) << c.what << ": signalled once its due time passed";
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
    // Never faster than its period: every wait but the last began within
    // the 150 periods (a loaded machine coalesces some, never adds any).
    EXPECT_LE(signals, 152);
    // Never slower: whenever more than a period has passed since the last
    // signal was taken, the next one is there.
    for (int k = 0; k < 20; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2) + kFiredMargin);
        EXPECT_EQ(WaitForSingleObject(g.t, 0), WAIT_OBJECT_0) << "after sleep " << k;
    }
}

TEST(WinTimer, MissedPeriodsCountAsOneSignal)
{
    TimerGuard g{CreateWaitableTimerW(nullptr, FALSE, nullptr)};
    ASSERT_NE(g.t, nullptr);
    LARGE_INTEGER due = relative(10);
    ASSERT_TRUE(SetWaitableTimer(g.t, &due, 10, nullptr, nullptr, FALSE));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    // Eleven periods and more went by unwaited: they are one signal, taken
    // at once. Each of the three waits after it waits for the end of a
    // period, the first of them one that ends after t0: the four end at
    // least two whole periods after t0.
    const auto t0 = Clock::now();
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(WaitForSingleObject(g.t, 1000), WAIT_OBJECT_0) << k;
    EXPECT_GE(msSince(t0), 20.0);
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
    // Set again (due long after the test): no longer signalled.
    due = relative(600000);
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
