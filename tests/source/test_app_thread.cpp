// The data source's worker thread and its stop handshake.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "source/AppThread.h"

namespace {

// Counts passes of untilStopped, so a test can tell that the worker really loops and, after a stop
// or destruction, that it has stopped looping.
std::atomic<int> loops{0};

// Worker body that loops until a stop is requested and then calls EndThread itself, which is the
// worker's half of the stop handshake.
void untilStopped(CAppThread* t)
{
    while (!t->StopRequested()) {
        loops.fetch_add(1);
        Sleep(1);
    }
    t->EndThread();
}

// Worker body that stores a result of -2 and ends at once, without waiting for any stop request.
void failsAtOnce(CAppThread* t)
{
    t->_nResult.store(-2);
    t->EndThread();
}

TEST(AppThread, StopHandshakeEndsARunningThread)
{
    CAppThread t;
    loops.store(0);
    ASSERT_EQ(t.Start(&untilStopped), 0);
    EXPECT_TRUE(t.IsRunning());
    // Waits for three passes so that Stop meets a worker that is inside its loop, not one still
    // starting up.
    while (loops.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.StopRequested());
    EXPECT_TRUE(t.HasEnded());
    // Stopping again does nothing; a new start runs again.
    t.Stop();
    ASSERT_EQ(t.Start(&untilStopped), 0);
    EXPECT_FALSE(t.HasEnded());
    t.Stop();
}

TEST(AppThread, ThreadEndingOnItsOwnWaitsForStopAndKeepsItsResult)
{
    CAppThread t;
    ASSERT_EQ(t.Start(&failsAtOnce), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!t.HasEnded() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(t.HasEnded());
    EXPECT_TRUE(t.IsRunning()) << "stays until someone asks it to stop";
    EXPECT_EQ(t.Result(), -2);
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.Result(), -2);
}

TEST(AppThread, StartRefusesWhatCannotRun)
{
    CAppThread t;
    EXPECT_EQ(t.Start(nullptr), -1);
    EXPECT_FALSE(t.IsRunning()) << "a later stop must not wait for ever";
    t.Stop();
    ASSERT_EQ(t.Start(&untilStopped), 0);
    EXPECT_EQ(t.Start(&untilStopped), -1) << "already running";
    t.Stop();
}

TEST(AppThread, DestructorStopsARunningThread)
{
    loops.store(0);
    {
        CAppThread t;
        ASSERT_EQ(t.Start(&untilStopped), 0);
    }
    // Once the destructor has returned, the counter must hold still for 20 ms; a worker left alive
    // by destruction would keep raising it.
    const int after = loops.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(loops.load(), after);
}

}  // namespace
