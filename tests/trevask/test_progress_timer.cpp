// The progress timer: dots while it runs, and a stop that wakes the
// sleeping thread instead of waiting for its period to end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "trevask/ProgressTimer.h"

namespace {

// A period no test run reaches: a stop that returns before it woke the
// sleeping dot thread (one left to the period's end would hold the test
// beyond its time-out), and no dot is due.
constexpr int kLongPeriodMs = 30 * 60 * 1000;

}  // namespace

TEST(ProgressTimer, StopWakesTheThreadAndTwiceIsHarmless)
{
    testing::internal::CaptureStdout();
    Timer_Start(kLongPeriodMs);
    // Time for the thread to begin its wait (had it not, the stop ends it
    // before it waits: the stop must be as prompt either way).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t0 = std::chrono::steady_clock::now();
    Timer_Stop();
    const auto took = std::chrono::steady_clock::now() - t0;
    Timer_Stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(took, std::chrono::milliseconds(kLongPeriodMs));
    EXPECT_EQ(out, "");   // stopped before the first period ended
}

TEST(ProgressTimer, WritesOneDotPerPeriod)
{
    // Bounds from the time that really passed, so that a busy machine that
    // runs the timer late cannot fail the test: never more dots than whole
    // periods, and some dots in a run of fifteen periods.
    testing::internal::CaptureStdout();
    const auto t0 = std::chrono::steady_clock::now();
    Timer_Start(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Timer_Stop();
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(out.size(), 1u);
    EXPECT_LE(out.size(), static_cast<std::size_t>(elapsed / std::chrono::milliseconds(20)));
    EXPECT_EQ(out.find_first_not_of('.'), std::string::npos);
}

TEST(ProgressTimer, StopWithoutStartAndRestartWriteNothing)
{
    testing::internal::CaptureStdout();
    const auto t0 = std::chrono::steady_clock::now();
    Timer_Stop();
    Timer_Start(kLongPeriodMs);
    Timer_Start(kLongPeriodMs);   // a second start replaces the running timer
    Timer_Stop();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_LT(took, std::chrono::milliseconds(kLongPeriodMs));
}
