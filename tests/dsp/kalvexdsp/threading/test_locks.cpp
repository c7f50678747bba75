// Lock objects, the stopwatch and the timed busy flag.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunCommand.h"
#include "dsp/kalvexdsp/threading/WinThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns milliseconds elapsed since t0 as a double. It uses the monotonic steady clock, so
// changes to the system clock cannot move the timing bounds the tests check.
double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Polls every millisecond until another thread sets the flag, as a handshake before the caller
// goes on. There is no limit, so a flag that is never set hangs the test.
void waitUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Generous upper bound for "returns at once" on a loaded machine.
constexpr double kPromptMs = 500.0;

// ---------------------------------------------------------------------------
// CSemaphoreMux: the event lock shared by two threads.

TEST(SemaphoreMux, IsAnEventLockWithTheDefaults)
{
    // Default construction is expected to give an event-type lock with no error, a 200 ms default
    // time-out and an empty name.
    CSemaphoreMux sem;
    EXPECT_EQ(sem.GetType(), ESEM_EVENT);
    EXPECT_TRUE(sem.IsValid());
    EXPECT_EQ(sem.GetError(), 0u);
    EXPECT_EQ(sem.GetTimeout(), 200);
    EXPECT_STREQ(sem.GetName(), "");

    // Created signalled: the first lock is granted at once.
    const auto t0 = Clock::now();
    // The 1000 ms limit is far above kPromptMs. A return under 500 ms therefore proves the lock
    // was granted without waiting out any time-out.
    sem.Lock(1000);
    EXPECT_LT(msSince(t0), kPromptMs);
    EXPECT_EQ(sem.GetError(), 0u);
    sem.Unlock();
    // A second Lock after Unlock is also granted, so Unlock must have put the event back in the
    // signalled state.
    sem.Lock(1000);
    EXPECT_EQ(sem.GetError(), 0u);
    sem.Unlock();
}

// The holder thread keeps the lock until release is set, so the main thread's Lock(150) can only
// end by waiting out its full time-out.
TEST(SemaphoreMux, TimedOutLockReportsTimeoutSetsTheLockFreeAndLeavesItSignalled)
{
    CSemaphoreMux sem;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        sem.Lock(1000);
        held = true;
        waitUntil(release);
        sem.Unlock();
    });
    // Timing starts only once the holder owns the lock. Otherwise the main thread could win the
    // lock and the time-out path would never run.
    waitUntil(held);

    auto t0 = Clock::now();
    sem.Lock(150);
    const double waited = msSince(t0);
    // 5 ms of slack below 150 allows for timer granularity, and the 2000 ms margin above it allows
    // for a loaded machine.
    EXPECT_GE(waited, 145.0);
    EXPECT_LT(waited, 150.0 + 2000.0);
    EXPECT_EQ(sem.GetError(), ERROR_SEM_TIMEOUT);

    // The time-out set the event again: the next lock is granted at once
    // although the other thread has not unlocked.
    t0 = Clock::now();
    // Wait returns the error code directly, zero meaning granted. It is paired with Release as the
    // bare take and give of the event.
    EXPECT_EQ(sem.Wait(1000), 0u);
    EXPECT_LT(msSince(t0), kPromptMs);
    sem.Release();

    // Release must be set before join. Joining first would block forever, because the holder is
    // still waiting for this flag.
    release = true;
    holder.join();
}

// The same thread locking twice is expected to block and then fail after the 100 ms time-out,
// unlike CMuxWin below.
TEST(SemaphoreMux, IsNotReentrantASecondLockWaitsOutTheTimeout)
{
    CSemaphoreMux sem;
    sem.Lock(1000);
    ASSERT_EQ(sem.GetError(), 0u);
    const auto t0 = Clock::now();
    sem.Lock(100);
    EXPECT_GE(msSince(t0), 95.0);
    EXPECT_EQ(sem.GetError(), ERROR_SEM_TIMEOUT);
    sem.Unlock();
    sem.Unlock();
}

TEST(SemaphoreMux, NameIsTruncatedToItsField)
{
    CSemaphoreMux sem;
    sem.SetName("PlaybackSettingsSemaphoreWithAVeryLongName");
    // Only the first 31 characters of the longer name are expected to be kept. The expected value
    // is cut with substr from the same literal, so both sides stay in step.
    EXPECT_EQ(std::string(sem.GetName()), std::string("PlaybackSettingsSemaphoreWithAVeryLongName").substr(0, 31));
}

// ---------------------------------------------------------------------------
// Behaviour shared by the lock kinds, as a table.

struct LockKind {
    // Printed by PrintTo and used as the generated test-name suffix, so it must stay a plain
    // identifier fragment.
    const char* name;
    // Builds a fresh lock behind the base pointer. Each parameterised test then owns its own
    // object and exercises only the shared CSemaphoreBase interface.
    std::function<std::unique_ptr<CSemaphoreBase>()> make;
    // The value GetType is expected to return for this kind; CSemaphoreMux and CEvWin both report
    // ESEM_EVENT.
    int32_t type;
    bool hasTimeout; // CCritSec waits without a time-out
};

// Table of the five kinds. Only CritSec has hasTimeout false, which keeps it out of the timed
// suite.
std::vector<LockKind> lockKinds()
{
    return {
        {"Mux", [] { return std::unique_ptr<CSemaphoreBase>(new CSemaphoreMux); }, ESEM_EVENT, true},
        {"Event", [] { return std::unique_ptr<CSemaphoreBase>(new CEvWin); }, ESEM_EVENT, true},
        {"Mutex", [] { return std::unique_ptr<CSemaphoreBase>(new CMuxWin); }, ESEM_MUTEX, true},
        {"CritSec", [] { return std::unique_ptr<CSemaphoreBase>(new CCritSec); }, ESEM_CRITSEC, false},
        {"Simple", [] { return std::unique_ptr<CSemaphoreBase>(new CMuxSimple); }, ESEM_SIMPLE, true},
    };
}

// Lets gtest print a parameter by its name in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const LockKind& kind, std::ostream* os) { *os << kind.name; }

// Keeps the four kinds whose Lock gives up after a time-out, which are every kind except CritSec.
std::vector<LockKind> timedLockKinds()
{
    std::vector<LockKind> out;
    for (const LockKind& k : lockKinds())
        if (k.hasTimeout)
            out.push_back(k);
    return out;
}

// Two fixtures, because gtest instantiates each with its own value list: all five kinds here, only
// the timed four in the second.
class LockKinds : public ::testing::TestWithParam<LockKind> {};
class TimedLockKinds : public ::testing::TestWithParam<LockKind> {};

TEST_P(LockKinds, ConstructionGivesAValidLockOfItsType)
{
    auto sem = GetParam().make();
    EXPECT_TRUE(sem->IsValid());
    EXPECT_EQ(sem->GetType(), GetParam().type);
    EXPECT_EQ(sem->GetError(), 0u);
    EXPECT_EQ(sem->GetTimeout(), 200);
}

TEST_P(LockKinds, ExcludesConcurrentHolders)
{
    auto sem = GetParam().make();
    // Four threads of 200 rounds each should leave counter at 800 if every increment ran under
    // exclusion.
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    long counter = 0; // guarded by the lock only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // A 10 s limit keeps a thread from timing out into the guarded section, which
                // would show up as an overlap instead of a wait.
                sem->Lock(10000);
                // fetch_add returns the count before the add, so any non-zero value means another
                // thread was inside at the same time.
                if (inside.fetch_add(1) != 0)
                    overlaps.fetch_add(1);
                ++counter;
                inside.fetch_sub(1);
                sem->Unlock();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(overlaps.load(), 0);
    // counter is a plain long. Unguarded concurrent increments could lose updates and leave the
    // total below 800.
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
}

TEST_P(LockKinds, TimeoutOfZeroOrLessWaitsWithoutLimitUntilReleased)
{
    // Both zero and a negative value are expected to mean a wait with no limit.
    for (int32_t timeout : {0, -1}) {
        SCOPED_TRACE(timeout);
        auto sem = GetParam().make();
        sem->Lock(1000);
        ASSERT_EQ(sem->GetError(), 0u);
        std::atomic<bool> returned{false};
        // Starts at 999, a value a successful GetError does not give, so reading 0 later proves
        // the waiter stored its own result.
        std::atomic<DWORD> error{999};
        std::thread waiter([&] {
            sem->Lock(timeout);
            error = sem->GetError();
            returned = true;
            sem->Unlock();
        });
        // Beyond the 200 ms default time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // The waiter is still blocked after 250 ms, so the wait did not end at the 200 ms default.
        EXPECT_FALSE(returned.load());
        // Unlocking from the main thread ends the waiter's unlimited wait, and only then can join
        // return.
        sem->Unlock();
        waiter.join();
        EXPECT_TRUE(returned.load());
        EXPECT_EQ(error.load(), 0u);
    }
}

TEST_P(TimedLockKinds, LockHeldByAnotherThreadTimesOut)
{
    auto sem = GetParam().make();
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        sem->Lock(1000);
        held = true;
        waitUntil(release);
        sem->Unlock();
    });
    waitUntil(held);
    const auto t0 = Clock::now();
    // Wait is called directly so that its return code and the stored GetError can both be checked
    // against ERROR_SEM_TIMEOUT.
    const DWORD result = sem->Wait(120);
    EXPECT_GE(msSince(t0), 115.0);
    EXPECT_EQ(result, ERROR_SEM_TIMEOUT);
    EXPECT_EQ(sem->GetError(), ERROR_SEM_TIMEOUT);
    release = true;
    holder.join();
}

// The lambda names each instance after LockKind::name, so the kind shows in the test name, for
// example ending in /Mux.
INSTANTIATE_TEST_SUITE_P(Kinds, LockKinds, ::testing::ValuesIn(lockKinds()),
                         [](const ::testing::TestParamInfo<LockKind>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Kinds, TimedLockKinds, ::testing::ValuesIn(timedLockKinds()),
                         [](const ::testing::TestParamInfo<LockKind>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Kind-specific behaviour.

TEST(MuxWin, IsReentrantForItsOwner)
{
    // The owner locks twice without blocking and must unlock twice to balance.
    CMuxWin mux;
    const auto t0 = Clock::now();
    mux.Lock(500);
    mux.Lock(500);
    EXPECT_LT(msSince(t0), kPromptMs);
    EXPECT_EQ(mux.GetError(), 0u);
    mux.Unlock();
    mux.Unlock();
    // Free again for another thread.
    std::atomic<DWORD> other{999};
    // Another thread's Wait returning 0 shows that the two Unlocks fully released the mutex.
    std::thread t([&] {
        other = mux.Wait(500);
        mux.Release();
    });
    t.join();
    EXPECT_EQ(other.load(), 0u);
}

TEST(CritSec, WaitDoesNothingAndLockIsReentrant)
{
    CCritSec cs;
    // Wait returns 0 at once without taking the section.
    EXPECT_EQ(cs.Wait(1), 0u);
    cs.Lock(1);
    // The time-out argument does not stop re-entry: the owner's second Lock returns, leaving the
    // section held twice.
    cs.Lock(1);
    std::atomic<bool> entered{false};
    std::thread t([&] {
        cs.Lock(1);
        entered = true;
        cs.Unlock();
    });
    // 150 ms gives the other thread time to reach its Lock and block there.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(entered.load());
    cs.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()); // still held once
    // The second Unlock drops the last hold. join then returns only after the other thread has
    // entered and left.
    cs.Unlock();
    t.join();
    EXPECT_TRUE(entered.load());
}

TEST(EvWin, ResetModes)
{
    // Runs the same sequence for an auto-reset event (false) and a manual-reset event (true).
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual);
        CEvWin ev(manual);
        EXPECT_EQ(ev.IsManualReset(), manual);
        ev.Lock(100);
        EXPECT_EQ(ev.GetError(), 0u);
        // Held: a second lock waits out the time-out and then sets it free.
        ev.Lock(60);
        EXPECT_EQ(ev.GetError(), ERROR_SEM_TIMEOUT);
        // Wait succeeds at once, confirming that the timed-out Lock left the event signalled in
        // both reset modes.
        EXPECT_EQ(ev.Wait(10), 0u);
    }
    // A manual-reset event stays signalled through a bare Wait.
    CEvWin manual(true);
    // Two bare Waits in a row both succeed, so waiting does not clear a manual-reset event.
    EXPECT_EQ(manual.Wait(10), 0u);
    EXPECT_EQ(manual.Wait(10), 0u);
    // Take clears the event, so the next 10 ms Wait times out. Release then signals it again.
    manual.Take();
    EXPECT_EQ(manual.Wait(10), ERROR_SEM_TIMEOUT);
    manual.Release();
    EXPECT_EQ(manual.Wait(10), 0u);
}

TEST(MuxSimple, TakeWaitAndRelease)
{
    CMuxSimple sem;
    EXPECT_FALSE(sem.IsBusy());
    // Wait on a free flag returns 0 at once.
    EXPECT_EQ(sem.Wait(100), 0u);
    sem.Take();
    EXPECT_TRUE(sem.IsBusy());
    const auto t0 = Clock::now();
    // Once the flag is taken, Wait fails after its full 150 ms and leaves the flag busy. A
    // timed-out Lock instead clears it, as a later test shows.
    EXPECT_EQ(sem.Wait(150), ERROR_SEM_TIMEOUT);
    EXPECT_GE(msSince(t0), 145.0);
    EXPECT_TRUE(sem.IsBusy());
    sem.Release();
    EXPECT_FALSE(sem.IsBusy());
    EXPECT_EQ(sem.Wait(100), 0u);
}

TEST(MuxSimple, LockPollsUntilAnotherThreadReleases)
{
    CMuxSimple sem;
    // The main thread takes the flag itself and the releaser clears it after 100 ms, so Lock must
    // notice the change by polling.
    sem.Take();
    const auto t0 = Clock::now();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sem.Release();
    });
    sem.Lock(3000);
    const double waited = msSince(t0);
    releaser.join();
    EXPECT_GE(waited, 95.0);
    // The bound stays below the 3000 ms time-out, which shows the Lock ended on the release and
    // not by timing out.
    EXPECT_LT(waited, 2500.0);
    EXPECT_EQ(sem.GetError(), 0u);
    // A successful Lock sets the flag again as this thread's hold.
    EXPECT_TRUE(sem.IsBusy()); // now held by this thread
    sem.Unlock();
    EXPECT_FALSE(sem.IsBusy());
}

TEST(MuxSimple, TimedOutLockSetsTheFlagFree)
{
    CMuxSimple sem;
    sem.Take();
    const auto t0 = Clock::now();
    sem.Lock(100);
    EXPECT_GE(msSince(t0), 95.0);
    EXPECT_EQ(sem.GetError(), ERROR_SEM_TIMEOUT);
    // Unlike Wait, a Lock that times out leaves the flag free.
    EXPECT_FALSE(sem.IsBusy());
}

TEST(MuxSimple, DestructorWaitsTheDefaultTimeoutForABusyFlag)
{
    // Heap allocation lets the test time the destructor on its own.
    auto* sem = new CMuxSimple;
    sem->Take();
    const auto t0 = Clock::now();
    delete sem;
    const double waited = msSince(t0);
    // At least 195 ms shows the destructor waited out the 200 ms default for the busy flag. The
    // idle flag below is deleted at once.
    EXPECT_GE(waited, 195.0);
    EXPECT_LT(waited, 2000.0);

    auto* idle = new CMuxSimple;
    const auto t1 = Clock::now();
    delete idle;
    EXPECT_LT(msSince(t1), kPromptMs);
}

// ---------------------------------------------------------------------------
// Stopwatch.

TEST(WinLargeTs, StartsResetAndNamed)
{
    // The fields are public and checked directly: kind 1, the default name, not running and every
    // count zero.
    CWinLargeTs ts;
    EXPECT_STREQ(ts._name, "WinLargeTsObj");
    EXPECT_EQ(ts._nKind, 1);
    EXPECT_EQ(ts._running, 0);
    EXPECT_EQ(ts._elapsedMs, 0.0);
    EXPECT_EQ(ts._frequency, 0);
    EXPECT_EQ(ts._startCount, 0);
    EXPECT_EQ(ts._currentCount, 0);
    EXPECT_EQ(ts._countsPerMs, 0.0);
}

TEST(WinLargeTs, ElapsedOnANeverStartedStopwatchLeavesTheValue)
{
    CWinLargeTs ts;
    // The value is set by hand to show that ElapsedMs and Stop leave _elapsedMs unchanged while
    // _running is 0.
    ts._elapsedMs = 42.5;
    EXPECT_EQ(ts.ElapsedMs(), 42.5);
    EXPECT_EQ(ts._elapsedMs, 42.5);
    EXPECT_EQ(ts._currentCount, 0);
    ts.Stop();
    EXPECT_EQ(ts._elapsedMs, 42.5);
    EXPECT_EQ(ts._running, 0);
}

TEST(WinLargeTs, MeasuresWhileRunningAndFreezesOnStop)
{
    // The expected frequency is read from the same performance counter that the stopwatch's
    // _frequency is compared with.
    LARGE_INTEGER freq{};
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));

    CWinLargeTs ts;
    // outer is read before Start and inner after it, so the stopwatch's true interval lies between
    // the two steady-clock readings.
    const auto outer = Clock::now();
    ts.Start();
    const auto inner = Clock::now();
    EXPECT_EQ(ts._running, 1);
    EXPECT_EQ(ts._frequency, freq.QuadPart);
    // Counts per millisecond are the frequency times 0.001; for example, a 10 MHz counter gives
    // 10000.
    EXPECT_DOUBLE_EQ(ts._countsPerMs, static_cast<double>(freq.QuadPart) * 0.001);
    EXPECT_EQ(ts._currentCount, ts._startCount);
    const int64_t start = ts._startCount;

    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const double innerMs = msSince(inner);
    const double measured = ts.ElapsedMs();
    const double outerMs = msSince(outer);
    EXPECT_EQ(measured, ts._elapsedMs);
    // 1 ms of slack on each side covers the gap between steady_clock and the performance counter.
    EXPECT_GE(measured, innerMs - 1.0);
    EXPECT_LE(measured, outerMs + 1.0);
    // Elapsed is (current - start) / countsPerMs; for example, 600000 counts at 10000 per ms gives
    // 60 ms.
    EXPECT_DOUBLE_EQ(ts._elapsedMs, static_cast<double>(ts._currentCount - ts._startCount) / ts._countsPerMs);

    // Start on a running stopwatch keeps its start count.
    ts.Start();
    EXPECT_EQ(ts._startCount, start);
    EXPECT_GE(ts.ElapsedMs(), measured);

    ts.Stop();
    EXPECT_EQ(ts._running, 0);
    const double frozen = ts._elapsedMs;
    EXPECT_GE(frozen, measured);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After Stop, ElapsedMs returns exactly the frozen value even 20 ms later.
    EXPECT_EQ(ts.ElapsedMs(), frozen);

    // A new Start after Stop begins a new interval.
    ts.Start();
    // The new start count is later than the first one, so the measured time restarts near zero and
    // falls below the frozen value.
    EXPECT_GT(ts._startCount, start);
    EXPECT_LT(ts.ElapsedMs(), frozen);

    // Reset zeroes every counter and the running flag, but keeps the name.
    ts.Reset();
    EXPECT_EQ(ts._running, 0);
    EXPECT_EQ(ts._elapsedMs, 0.0);
    EXPECT_EQ(ts._frequency, 0);
    EXPECT_EQ(ts._startCount, 0);
    EXPECT_EQ(ts._currentCount, 0);
    EXPECT_EQ(ts._countsPerMs, 0.0);
    EXPECT_STREQ(ts._name, "WinLargeTsObj");
}

// ---------------------------------------------------------------------------
// Timed busy flag.

std::map<std::string, long> referenceLayout()
{
    // Runs a Python script from the test source directory and parses its whitespace-separated key
    // and value pairs. A failed or silent script leaves the map empty.
    std::map<std::string, long> out;
    const test_aids::CommandResult r =
        test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/timed_busy_flag_layout.py");
    std::istringstream in(r.out);
    std::string key;
    long value = 0;
    // Reads pairs until extraction fails, and a repeated key overwrites the earlier value.
    while (in >> key >> value)
        out[key] = value;
    return out;
}

TEST(TimedBusyFlag, LayoutMatchesThePackedReference)
{
    const auto ref = referenceLayout();
    // Eight entries are expected, the size plus seven field offsets. Any other count means the
    // script output is not usable.
    ASSERT_EQ(ref.size(), 8u) << "reference script did not run";
    // sizeof and offsetof are compared with the script's layout, so any change in padding or field
    // order fails here.
    EXPECT_EQ(static_cast<long>(sizeof(TimedBusyFlag)), ref.at("size"));
    EXPECT_EQ(static_cast<long>(offsetof(TimedBusyFlag, busy)), ref.at("busy"));
    EXPECT_EQ(static_cast<long>(offsetof(TimedBusyFlag, pollMs)), ref.at("pollMs"));
    EXPECT_EQ(static_cast<long>(offsetof(TimedBusyFlag, waitStarted)), ref.at("waitStarted"));
    EXPECT_EQ(static_cast<long>(offsetof(TimedBusyFlag, counterFrequency)), ref.at("counterFrequency"));
    EXPECT_EQ(static_cast<long>(offsetof(TimedBusyFlag, waitStart)), ref.at("waitStart"));
    EXPECT_EQ(static_cast<long>(offsetof(TimedBusyFlag, waitNow)), ref.at("waitNow"));
    EXPECT_EQ(static_cast<long>(offsetof(TimedBusyFlag, countsPerMs)), ref.at("countsPerMs"));
}

TEST(TimedBusyFlag, NullFlagIsABadArgumentAtOnce)
{
    const auto t0 = Clock::now();
    // A null flag returns 160 without waiting.
    EXPECT_EQ(WaitWithTimeout(nullptr), 160);
    EXPECT_LT(msSince(t0), kPromptMs);
    // A null flag reads as not set, and releasing a null flag is expected to do nothing.
    EXPECT_FALSE(IsTimedBusyFlagSet(nullptr));
    ReleaseTimedBusyFlag(nullptr); // no effect, no crash
}

TEST(TimedBusyFlag, ClearFlagIsTakenAtOnceAndReleaseZeroesTheTimer)
{
    // Value-initialised, so every field starts at zero and the flag is clear.
    TimedBusyFlag flag{};
    flag.pollMs = 1;
    const auto t0 = Clock::now();
    // A return of 0 means the flag was taken, after which it reads busy.
    EXPECT_EQ(WaitWithTimeout(&flag), 0);
    EXPECT_LT(msSince(t0), kPromptMs);
    EXPECT_TRUE(IsTimedBusyFlagSet(&flag));
    EXPECT_EQ(int(flag.busy), 1);

    // Non-zero timer fields let the checks below prove that Release zeroes each of them while
    // leaving pollMs alone.
    flag.waitStarted = 1;
    flag.counterFrequency = 7;
    flag.waitStart = 8;
    flag.waitNow = 9;
    flag.countsPerMs = 10.0;
    ReleaseTimedBusyFlag(&flag);
    EXPECT_EQ(int(flag.busy), 0);
    EXPECT_EQ(int32_t(flag.waitStarted), 0);
    EXPECT_EQ(int64_t(flag.counterFrequency), 0);
    EXPECT_EQ(int64_t(flag.waitStart), 0);
    EXPECT_EQ(int64_t(flag.waitNow), 0);
    EXPECT_EQ(double(flag.countsPerMs), 0.0);
    EXPECT_EQ(int32_t(flag.pollMs), 1);
}

TEST(TimedBusyFlag, FlagThatStaysBusyTimesOutJustAfterOneSecond)
{
    TimedBusyFlag flag{};
    // Busy with no thread to release it, so the wait can only end by its time-out.
    flag.busy = 1;
    flag.pollMs = 2;
    // Leftovers of an earlier timed-out wait must not shorten this one.
    flag.waitStarted = 1;
    flag.counterFrequency = 1000;
    flag.waitStart = 1;
    flag.countsPerMs = 1.0;
    const auto t0 = Clock::now();
    // Returns 121 after at least 1000 ms. The preset stale timer fields did not shorten the wait.
    EXPECT_EQ(WaitWithTimeout(&flag), 121);
    const double waited = msSince(t0);
    EXPECT_GE(waited, 1000.0);
    EXPECT_LT(waited, 1000.0 + 1500.0);
    // A timed-out wait leaves the flag busy and untouched.
    EXPECT_TRUE(IsTimedBusyFlagSet(&flag)); // still the other holder's
}

TEST(TimedBusyFlag, WaitEndsWhenAnotherThreadReleases)
{
    // Zero, one and a negative poll interval must all still end the wait once the flag is cleared.
    for (int32_t pollMs : {0, 1, -5}) {
        SCOPED_TRACE(pollMs);
        TimedBusyFlag flag{};
        flag.pollMs = pollMs;
        // The main thread takes the flag first, so the second WaitWithTimeout has to wait.
        ASSERT_EQ(WaitWithTimeout(&flag), 0);
        const auto t0 = Clock::now();
        // A different thread clears a flag the main thread took, so Release does not check who
        // holds the flag.
        std::thread holder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ReleaseTimedBusyFlag(&flag);
        });
        const int result = WaitWithTimeout(&flag);
        const double waited = msSince(t0);
        holder.join();
        EXPECT_EQ(result, 0);
        // At least 140 ms shows the wait really blocked, and under 1000 ms shows it ended on the
        // release rather than the one-second time-out.
        EXPECT_GE(waited, 140.0);
        EXPECT_LT(waited, 1000.0);
        EXPECT_TRUE(IsTimedBusyFlagSet(&flag));
        ReleaseTimedBusyFlag(&flag);
    }
}

TEST(TimedBusyFlag, ExcludesConcurrentHolders)
{
    TimedBusyFlag flag{};
    // A poll interval of zero keeps the four threads contending as tightly as possible.
    flag.pollMs = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> timeouts{0};
    long counter = 0; // guarded by the flag only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // A timed-out wait is counted and the round skipped. None are expected, since
                // every hold is brief.
                if (WaitWithTimeout(&flag) != 0) {
                    timeouts.fetch_add(1);
                    continue;
                }
                if (inside.fetch_add(1) != 0)
                    overlaps.fetch_add(1);
                ++counter;
                inside.fetch_sub(1);
                ReleaseTimedBusyFlag(&flag);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(timeouts.load(), 0);
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
    // After every hold has been released, the flag ends clear.
    EXPECT_FALSE(IsTimedBusyFlagSet(&flag));
}

} // namespace
