// Worker objects: start, the work/idle state machine, the stop sequence,
// failures, and the one-shot callback worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dsp/kalvexdsp/threading/WinThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds elapsed since t0, measured on the steady clock.
double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Generous bound for "at once" on a loaded machine, well below the 2000 ms
// join limit.
constexpr double kPromptMs = 1000.0;

// Polls pred every millisecond and returns false after limitMs. The ASSERT around each call then
// fails instead of hanging.
template <class Pred>
bool waitFor(Pred pred, int limitMs = 5000)
{
    const auto t0 = Clock::now();
    while (!pred()) {
        if (msSince(t0) > limitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What a fake worker saw; owned by the test so it outlives the worker.
struct Probe {
    // Guards only log; the counters and ids are atomics that worker threads write directly.
    std::mutex mutex;
    std::vector<std::string> log;
    // Call counts per hook, raised on whichever thread runs that hook.
    std::atomic<int> onStart{0}, onStop{0}, onRunning{0}, onIdle{0}, initialize{0}, flush{0};
    std::atomic<int> wrongState{0};      // a step saw a state other than its own
    std::atomic<int> wrongThread{0};     // a step ran on an unexpected thread
    // Stays -1 unless OnStop runs.
    std::atomic<int> stateAtStop{-1};
    // Set by Initialize, and checkStep compares each work and idle step's thread with it.
    std::atomic<std::thread::id> workerThread{};
    std::atomic<std::thread::id> startThread{};
    std::atomic<std::thread::id> stopThread{};
    std::atomic<std::thread::id> flushThread{};
    // Steady-clock nanoseconds at the first OnRunning, used to check the first period.
    std::atomic<long long> firstRunningNs{0};

    void add(const char* what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.emplace_back(what);
    }
    // Copies the log under the mutex, so readers see a consistent list while workers may still
    // append.
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
    // The log after the last "dtor" marker.
    std::vector<std::string> afterDtor()
    {
        // Searches backwards for the last "dtor". it.base() then points just past it in forward
        // order, and the result is empty when there is no marker.
        auto all = snapshot();
        auto it = std::find(all.rbegin(), all.rend(), std::string("dtor"));
        if (it == all.rend())
            return {};
        return std::vector<std::string>(it.base(), all.end());
    }
};

// How a hook fails: not at all, with std::runtime_error, or with a thrown int.
enum class Throw { None, Std, Other };

struct Options {
    Throw initialize = Throw::None;
    Throw running = Throw::None; // at call number throwAt
    Throw idle = Throw::None;    // at call number throwAt
    // Compared with each hook's own 1-based call count, so running and idle throw on their own
    // n-th call.
    int throwAt = 1;
    Throw flush = Throw::None;
    int initSleepMs = 0;
    int runningSleepMs = 0;
    bool verbose = false;
};

// Does nothing for Throw::None.
void raise(Throw kind, const char* text)
{
    if (kind == Throw::Std)
        throw std::runtime_error(text);
    if (kind == Throw::Other)
        throw 42;
}

// Nanoseconds since the steady clock's epoch; only differences between two readings mean anything.
long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class FakeWorker : public CWinActiveObject {
public:
    // _verbose is set before AutoStart so early steps already log. Calling AutoStart from the
    // derived constructor means FakeWorker's overrides exist before the worker can call them.
    FakeWorker(Probe& probe, int32_t period, bool autoStart, bool oneShot, Options opt = {})
        : CWinActiveObject(period, autoStart, oneShot), _probe(probe), _opt(opt)
    {
        _verbose = opt.verbose;
        AutoStart();
    }
    ~FakeWorker() override
    {
        // Marks where destruction began, which afterDtor uses to split the log.
        _probe.add("dtor");
        // Stopping the thread here keeps _probe, _opt and the overrides alive for the final OnStop
        // and Flush.
        StopThread();
    }

    void OnStart() override
    {
        _probe.onStart++;
        _probe.startThread = std::this_thread::get_id();
        _probe.add("OnStart");
    }
    void OnStop() override
    {
        _probe.onStop++;
        // Records the state at the moment OnStop runs; the tests expect EACTIVE_STOPPED.
        _probe.stateAtStop = GetState();
        _probe.stopThread = std::this_thread::get_id();
        _probe.add("OnStop");
    }
    void Initialize() override
    {
        _probe.initialize++;
        _probe.workerThread = std::this_thread::get_id();
        _probe.add("Initialize");
        if (_opt.initSleepMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(_opt.initSleepMs));
        raise(_opt.initialize, "init failed");
    }
    void OnRunning() override
    {
        // Pre-increment on the atomic yields the new count, so n starts at 1.
        const int n = ++_probe.onRunning;
        if (n == 1)
            _probe.firstRunningNs = nowNs();
        checkStep(EACTIVE_RUNNING);
        _probe.add("OnRunning");
        if (_opt.runningSleepMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(_opt.runningSleepMs));
        if (n == _opt.throwAt)
            raise(_opt.running, "step failed");
    }
    void OnIdle() override
    {
        const int n = ++_probe.onIdle;
        checkStep(EACTIVE_IDLE);
        _probe.add("OnIdle");
        if (n == _opt.throwAt)
            raise(_opt.idle, "idle failed");
    }
    void Flush() override
    {
        _probe.flush++;
        _probe.flushThread = std::this_thread::get_id();
        _probe.add("Flush");
        raise(_opt.flush, "flush failed");
    }

private:
    // Counts a step that sees a state other than its own, or that runs on a thread other than the
    // one that ran Initialize.
    void checkStep(int expectedState)
    {
        if (GetState() != expectedState)
            _probe.wrongState++;
        if (std::this_thread::get_id() != _probe.workerThread.load())
            _probe.wrongThread++;
    }

    Probe& _probe;
    Options _opt;
};

std::string nameOf(const CWinActiveObject& w) { return std::string(w._name); }

// ---------------------------------------------------------------------------

TEST(WinActiveObject, ConstructionLeavesASuspendedWorker)
{
    Probe probe;
    // Period 100 ms, no auto-start, not one-shot.
    auto* w = new FakeWorker(probe, 100, false, false);
    EXPECT_EQ(w->GetState(), EACTIVE_CREATED);
    EXPECT_FALSE(w->_autoStart);
    EXPECT_FALSE(w->_oneShot);
    EXPECT_FALSE(w->_verbose.load());
    EXPECT_FALSE(w->_running.load());
    EXPECT_EQ(w->_period, 100);
    EXPECT_NE(w->_handle, INVALID_HANDLE_VALUE);
    // The default name is "Thread " followed by the thread id.
    EXPECT_EQ(nameOf(*w), "Thread " + std::to_string(w->_threadId));
    EXPECT_TRUE(std::all_of(std::begin(w->_message), std::end(w->_message), [](char c) { return c == 0; }));

    Probe other;
    FakeWorker w2(other, -5, false, false);
    EXPECT_NE(w2._threadId, w->_threadId);
    // Another worker gets its own thread id; its -5 period is stored as 0.
    EXPECT_EQ(w2._period, 0); // a negative period means no idle phase

    // Nothing ran; destroying a never-started worker does not wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto t0 = Clock::now();
    delete w;
    EXPECT_LT(msSince(t0), kPromptMs);
    EXPECT_EQ(probe.initialize.load(), 0);
    EXPECT_EQ(probe.onStart.load(), 0);
    EXPECT_EQ(probe.onRunning.load(), 0);
    EXPECT_EQ(probe.onStop.load(), 0);
    EXPECT_EQ(probe.flush.load(), 0);
}

TEST(WinActiveObject, StartRunsPeriodicWorkAndIdleStepsThenStopsInOrder)
{
    Probe probe;
    auto* w = new FakeWorker(probe, 20, false, false);
    w->Start();
    EXPECT_NE(w->GetState(), EACTIVE_CREATED);
    EXPECT_EQ(probe.onStart.load(), 1);
    // For an explicit Start, OnStart runs on the caller's thread, while Initialize runs on the
    // worker thread.
    EXPECT_EQ(probe.startThread.load(), std::this_thread::get_id());
    EXPECT_EQ(probe.initialize.load(), 1);
    EXPECT_NE(probe.workerThread.load(), std::this_thread::get_id());

    // Idle rule: between steps the worker reports state 2.
    int idleSeen = 0;
    // 300 samples at 1 ms against a 20 ms period should catch the worker idling at least once.
    for (int i = 0; i < 300; ++i) {
        const int s = w->GetState();
        EXPECT_TRUE(s == EACTIVE_RUNNING || s == EACTIVE_IDLE) << s;
        idleSeen += s == EACTIVE_IDLE;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(idleSeen, 0);
    ASSERT_TRUE(waitFor([&] { return probe.onRunning.load() >= 3; }));

    const auto t0 = Clock::now();
    delete w;
    EXPECT_LT(msSince(t0), kPromptMs);

    EXPECT_EQ(probe.wrongState.load(), 0);
    EXPECT_EQ(probe.wrongThread.load(), 0);
    EXPECT_EQ(probe.onStop.load(), 1);
    EXPECT_EQ(probe.stateAtStop.load(), EACTIVE_STOPPED);
    // OnStop and Flush both run on the thread that deleted the worker.
    EXPECT_EQ(probe.stopThread.load(), std::this_thread::get_id());
    EXPECT_EQ(probe.flush.load(), 1);
    EXPECT_EQ(probe.flushThread.load(), std::this_thread::get_id());

    // OnStart, Initialize, then idle and work steps alternating (each work
    // step one period after an idle sleep), the last one a work step, then
    // OnStop and Flush.
    auto log = probe.snapshot();
    // Drops the marker so only hook names remain.
    log.erase(std::remove(log.begin(), log.end(), std::string("dtor")), log.end());
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0], "OnStart");
    EXPECT_EQ(log[1], "Initialize");
    EXPECT_EQ(log[log.size() - 2], "OnStop");
    EXPECT_EQ(log[log.size() - 1], "Flush");
    // Steps are what lies between Initialize and OnStop. An even count starting with OnIdle
    // alternates and ends on OnRunning.
    const size_t steps = log.size() - 4;
    ASSERT_EQ(steps % 2, 0u);
    for (size_t i = 0; i < steps; ++i)
        EXPECT_EQ(log[2 + i], i % 2 == 0 ? "OnIdle" : "OnRunning") << i;
    EXPECT_EQ(probe.onIdle.load(), probe.onRunning.load());
}

TEST(WinActiveObject, PeriodZeroRunsWorkStepsBackToBackWithoutIdle)
{
    Probe probe;
    Options opt;
    opt.runningSleepMs = 1;
    auto* w = new FakeWorker(probe, 0, false, false, opt);
    w->Start();
    ASSERT_TRUE(waitFor([&] { return probe.onRunning.load() >= 5; }));
    // With period 0 the worker never reports the idle state.
    EXPECT_EQ(w->GetState(), EACTIVE_RUNNING);
    delete w;
    EXPECT_EQ(probe.onIdle.load(), 0);
    EXPECT_EQ(probe.wrongState.load(), 0);
    EXPECT_EQ(probe.onStop.load(), 1);
    EXPECT_EQ(probe.stateAtStop.load(), EACTIVE_STOPPED);
    EXPECT_EQ(probe.flush.load(), 1);
}

TEST(WinActiveObject, StartWaitsUntilTheWorkerLeavesStateZero)
{
    Probe probe;
    Options opt;
    opt.initSleepMs = 150;
    FakeWorker w(probe, 10, false, false, opt);
    const auto t0 = Clock::now();
    w.Start();
    // Start blocks through the 150 ms Initialize until the state leaves EACTIVE_CREATED.
    EXPECT_GE(msSince(t0), 140.0);
    EXPECT_NE(w.GetState(), EACTIVE_CREATED);
    EXPECT_EQ(probe.initialize.load(), 1);
}

TEST(WinActiveObject, StartTwiceDoesNothingTheSecondTime)
{
    Probe probe;
    FakeWorker w(probe, 10, false, false);
    w.Start();
    w.Start();
    // The second Start adds no OnStart and no Initialize.
    EXPECT_EQ(probe.onStart.load(), 1);
    EXPECT_EQ(probe.initialize.load(), 1);
    EXPECT_TRUE(w._running.load());
}

TEST(WinActiveObject, OneShotAutoStartRunsExactlyOnceWithoutStart)
{
    Probe probe;
    auto* w = new FakeWorker(probe, 0, true, true);
    EXPECT_TRUE(w->_autoStart);
    ASSERT_TRUE(waitFor([&] { return w->GetState() == EACTIVE_STOPPED; }));
    EXPECT_EQ(probe.onRunning.load(), 1);
    EXPECT_EQ(probe.initialize.load(), 1);
    EXPECT_EQ(probe.onStart.load(), 1); // on the worker, for auto-start
    // For an auto-start worker, OnStart runs on the worker thread itself.
    EXPECT_EQ(probe.startThread.load(), probe.workerThread.load());
    EXPECT_FALSE(w->_running.load());

    w->Start(); // nothing for an auto-start worker
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(probe.onStart.load(), 1);
    EXPECT_EQ(probe.onRunning.load(), 1);
    EXPECT_EQ(w->GetState(), EACTIVE_STOPPED);

    const auto t0 = Clock::now();
    delete w;
    EXPECT_LT(msSince(t0), kPromptMs);
    // A one-shot worker that stopped by itself gets no OnStop from the destructor, but Flush still
    // runs.
    EXPECT_EQ(probe.onStop.load(), 0); // it had stopped by itself
    EXPECT_EQ(probe.flush.load(), 1);
}

TEST(WinActiveObject, PeriodicAutoStartRunsWithoutStartAndIgnoresIt)
{
    Probe probe;
    auto* w = new FakeWorker(probe, 5, true, false);
    ASSERT_TRUE(waitFor([&] { return probe.onRunning.load() >= 2; }));
    w->Start();
    EXPECT_EQ(probe.onStart.load(), 1);
    delete w;
    EXPECT_EQ(probe.onStop.load(), 1);
    EXPECT_EQ(probe.flush.load(), 1);
    EXPECT_EQ(probe.wrongState.load(), 0);
}

TEST(WinActiveObject, StopDuringIdleSleepRunsThatIdleStepAndOneMoreWorkStep)
{
    // A 400 ms period makes the destructor's stop request land inside the idle sleep.
    constexpr int kPeriod = 400;
    Probe probe;
    auto* w = new FakeWorker(probe, kPeriod, false, false);
    const long long startNs = nowNs();
    w->Start();
    // First work step one period after the start; then the worker sleeps.
    ASSERT_TRUE(waitFor([&] { return probe.onRunning.load() == 1 && w->GetState() == EACTIVE_IDLE; }));
    // The first work step comes at least one period after Start, which means an idle sleep
    // precedes it.
    EXPECT_GE((probe.firstRunningNs.load() - startNs) / 1e6, kPeriod - 10.0);

    delete w; // the stop request arrives during the idle sleep
    // After the marker, the worker finishes its idle step, runs one more work step, then calls
    // OnStop and Flush.
    const std::vector<std::string> expected{"OnIdle", "OnRunning", "OnStop", "Flush"};
    EXPECT_EQ(probe.afterDtor(), expected);
    EXPECT_EQ(probe.onRunning.load(), 2);
    EXPECT_EQ(probe.stateAtStop.load(), EACTIVE_STOPPED);
}

struct StepFailure {
    const char* name;
    Throw running;
    Throw idle;
    int runsExpected;
    int idlesExpected;
};

void PrintTo(const StepFailure& c, std::ostream* os) { *os << c.name; }

class WorkerStepFailure : public ::testing::TestWithParam<StepFailure> {};

TEST_P(WorkerStepFailure, ExceptionStopsTheWorker)
{
    const StepFailure& c = GetParam();
    Probe probe;
    Options opt;
    opt.running = c.running;
    opt.idle = c.idle;
    // The third call of the chosen hook throws. A running failure leaves 3 idle and 3 work steps;
    // an idle failure stops before the third work step, leaving 2.
    opt.throwAt = 3;
    auto* w = new FakeWorker(probe, 5, false, false, opt);
    w->Start();
    ASSERT_TRUE(waitFor([&] { return w->GetState() == EACTIVE_STOPPED; }));
    EXPECT_FALSE(w->_running.load());
    // The 40 ms pause confirms that no step runs after the worker stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(probe.onRunning.load(), c.runsExpected);
    EXPECT_EQ(probe.onIdle.load(), c.idlesExpected);

    const auto t0 = Clock::now();
    delete w;
    EXPECT_LT(msSince(t0), kPromptMs);
    // A worker stopped by an exception gets no OnStop, but its Flush still runs on destruction.
    EXPECT_EQ(probe.onStop.load(), 0); // no stop request was pending
    EXPECT_EQ(probe.flush.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, WorkerStepFailure,
                         ::testing::Values(StepFailure{"RunningStd", Throw::Std, Throw::None, 3, 3},
                                           StepFailure{"RunningOther", Throw::Other, Throw::None, 3, 3},
                                           StepFailure{"IdleStd", Throw::None, Throw::Std, 2, 3},
                                           StepFailure{"IdleOther", Throw::None, Throw::Other, 2, 3}),
                         [](const ::testing::TestParamInfo<StepFailure>& info) { return std::string(info.param.name); });

struct InitFailure {
    const char* name;
    Throw kind;
    bool autoStart;
};

void PrintTo(const InitFailure& c, std::ostream* os) { *os << c.name; }

class WorkerInitFailure : public ::testing::TestWithParam<InitFailure> {};

TEST_P(WorkerInitFailure, DoesNotHangStartOrTheDestructor)
{
    const InitFailure& c = GetParam();
    Probe probe;
    Options opt;
    opt.initialize = c.kind;
    // Verbose output is turned on so the failure messages can be checked in captured stdout.
    opt.verbose = true;

    testing::internal::CaptureStdout();
    auto* w = new FakeWorker(probe, 10, c.autoStart, false, opt);
    const std::string name = nameOf(*w);
    const auto t0 = Clock::now();
    w->Start();
    ASSERT_TRUE(waitFor([&] { return probe.initialize.load() == 1; }));
    EXPECT_LT(msSince(t0), kPromptMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Initialize threw, so the state stays EACTIVE_CREATED, yet Start did not hang.
    EXPECT_EQ(w->GetState(), EACTIVE_CREATED);

    const auto t1 = Clock::now();
    delete w;
    EXPECT_LT(msSince(t1), kPromptMs);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(probe.onRunning.load(), 0);
    EXPECT_EQ(probe.onIdle.load(), 0);
    EXPECT_EQ(probe.flush.load(), 0); // never reached state 3
    // Start's OnStart is paired with an OnStop; an auto-start worker whose
    // Initialize failed never ran OnStart but still gets its OnStop.
    EXPECT_EQ(probe.onStart.load(), c.autoStart ? 0 : 1);
    EXPECT_EQ(probe.onStop.load(), 1);

    EXPECT_NE(out.find(name + " : InitThread()...\n"), std::string::npos) << out;
    if (c.kind == Throw::Std)
        EXPECT_NE(out.find(name + " : InitThread() EXCEPTION init failed"), std::string::npos) << out;
    else
        EXPECT_NE(out.find(name + " InitThread() EXCEPTION"), std::string::npos) << out;
    EXPECT_NE(out.find(name + " Loop() ...\n"), std::string::npos) << out;
    if (c.autoStart)
        EXPECT_NE(out.find(name + " : Auto-Start()\n"), std::string::npos) << out;
    else
        EXPECT_NE(out.find(name + " : Start state\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorkerInitFailure,
                         ::testing::Values(InitFailure{"Std", Throw::Std, false},
                                           InitFailure{"Other", Throw::Other, false},
                                           InitFailure{"StdAutoStart", Throw::Std, true}),
                         [](const ::testing::TestParamInfo<InitFailure>& info) { return std::string(info.param.name); });

TEST(WinActiveObject, FlushExceptionsAreSwallowedAndReported)
{
    for (Throw kind : {Throw::Std, Throw::Other}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Probe probe;
        Options opt;
        opt.flush = kind;
        opt.verbose = true;
        testing::internal::CaptureStdout();
        auto* w = new FakeWorker(probe, 5, false, false, opt);
        const std::string name = nameOf(*w);
        w->Start();
        ASSERT_TRUE(waitFor([&] { return probe.onRunning.load() >= 1; }));
        // Both kinds of Flush exception are caught inside the worker, so delete does not throw.
        EXPECT_NO_THROW(delete w);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(probe.flush.load(), 1);
        EXPECT_NE(out.find(name + " : FlushThread()...\n"), std::string::npos) << out;
        if (kind == Throw::Std)
            EXPECT_NE(out.find(name + " : FlushThread() EXCEPTION flush failed"), std::string::npos) << out;
        else
            EXPECT_NE(out.find(name + " FlushThread() EXCEPTION"), std::string::npos) << out;
    }
}

TEST(WinActiveObject, QuietUnlessVerboseExceptForTheLoopLine)
{
    Probe probe;
    Options opt;
    opt.initialize = Throw::Std;
    opt.flush = Throw::Std;
    testing::internal::CaptureStdout();
    auto* w = new FakeWorker(probe, 5, false, false, opt);
    const std::string name = nameOf(*w);
    w->Start();
    delete w;
    const std::string out = testing::internal::GetCapturedStdout();
    // Without verbose, the Loop line is the only output, even though Initialize and Flush both
    // throw.
    EXPECT_EQ(out, name + " Loop() ...\n");
}

// A worker whose own loop reports the stopped state and then goes on for
// longer than the join limit: the destructor gives up after 2000 ms.
class LingeringWorker : public CWinActiveObject {
public:
    LingeringWorker(std::atomic<bool>& release, std::atomic<bool>& finished)
        : CWinActiveObject(5, false, false), _release(release), _finished(finished)
    {
    }
    ~LingeringWorker() override { StopThread(); }
    void OnStart() override {}
    void OnStop() override {}
    void OnRunning() override {}
    void OnIdle() override {}
    void Initialize() override {}
    // Replaces the whole loop so the thread keeps running after it reports stopped.
    void Loop() override
    {
        // Only locals once the state is 3: the object may be gone when the
        // wait below ends.
        std::atomic<bool>* release = &_release;
        std::atomic<bool>* finished = &_finished;
        // Reporting stopped here lets the destructor proceed to its timed join.
        _state = EACTIVE_STOPPED;
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished->store(true);
    }

private:
    std::atomic<bool>& _release;
    std::atomic<bool>& _finished;
};

TEST(WinActiveObject, DestructorWaitsAtMostTwoSecondsForTheThreadToEnd)
{
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    auto* w = new LingeringWorker(release, finished);
    w->Start();
    ASSERT_TRUE(waitFor([&] { return w->GetState() == EACTIVE_STOPPED; }));
    const auto t0 = Clock::now();
    delete w;
    const double waited = msSince(t0);
    EXPECT_GE(waited, 1990.0);
    EXPECT_LT(waited, 2000.0 + 1500.0);
    // finished is still false, so the destructor returned while the thread was still running.
    EXPECT_FALSE(finished.load());
    // Lets the lingering thread end before release and finished go out of scope.
    release = true;
    ASSERT_TRUE(waitFor([&] { return finished.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the thread leave
}

// ---------------------------------------------------------------------------
// CKalvexExpiring

struct CallbackContext {
    std::atomic<int> calls{0};
    // The arg pointer the callback received, compared with what the test passed in.
    std::atomic<void*> seenArg{nullptr};
    std::atomic<std::thread::id> thread{};
    // Value the callback returns.
    int32_t result = 0;
    int sleepMs = 0;
    bool throws = false;
};

// userData carries the CallbackContext, and arg is the worker's third constructor argument, passed
// through unchanged.
int32_t expiringCallback(void* userData, void* arg)
{
    auto* ctx = static_cast<CallbackContext*>(userData);
    ctx->calls++;
    ctx->seenArg = arg;
    ctx->thread = std::this_thread::get_id();
    if (ctx->sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ctx->sleepMs));
    if (ctx->throws)
        throw std::runtime_error("callback failed");
    return ctx->result;
}

TEST(KalvexExpiring, RunsTheCallbackOnceAndRecordsTheResult)
{
    struct Case {
        int32_t result;
        bool done;
        int32_t status;
    };
    // A result of 0 means done with status 0. Any other result means not done, with that result as
    // the status.
    for (const Case& c : {Case{0, true, 0}, Case{5, false, 5}, Case{-1, false, -1}}) {
        SCOPED_TRACE(c.result);
        CallbackContext ctx;
        ctx.result = c.result;
        int argument = 7;
        CKalvexExpiring worker(&expiringCallback, &ctx, &argument);
        // CKalvexExpiring is configured as a one-shot auto-start worker with period 0.
        EXPECT_EQ(worker._period, 0);
        EXPECT_TRUE(worker._autoStart);
        EXPECT_TRUE(worker._oneShot);
        ASSERT_TRUE(waitFor([&] { return worker.GetState() == EACTIVE_STOPPED; }));
        EXPECT_EQ(ctx.calls.load(), 1);
        EXPECT_EQ(ctx.seenArg.load(), &argument);
        // The callback runs on the worker thread, not on the test thread.
        EXPECT_NE(ctx.thread.load(), std::this_thread::get_id());
        EXPECT_EQ(worker.IsDone(), c.done);
        EXPECT_EQ(worker.GetStatus(), c.status);
        EXPECT_EQ(worker._done.load(), c.done);
    }
}

TEST(KalvexExpiring, WithoutCallbackStopsWithNothingDone)
{
    CKalvexExpiring worker;
    ASSERT_TRUE(waitFor([&] { return worker.GetState() == EACTIVE_STOPPED; }));
    EXPECT_FALSE(worker.IsDone());
    // With no callback, the worker still stops, with status 0 and not done.
    EXPECT_EQ(worker.GetStatus(), 0);
}

TEST(KalvexExpiring, ThrowingCallbackStopsTheWorkerNotDone)
{
    CallbackContext ctx;
    ctx.throws = true;
    CKalvexExpiring worker(&expiringCallback, &ctx, nullptr);
    ASSERT_TRUE(waitFor([&] { return worker.GetState() == EACTIVE_STOPPED; }));
    EXPECT_EQ(ctx.calls.load(), 1);
    EXPECT_FALSE(worker.IsDone());
    // The callback's exception stops the worker, with _running cleared and nothing marked done.
    EXPECT_FALSE(worker._running.load());
}

TEST(KalvexExpiring, DestroyedAtOnceStillRunsItsStepAndWaitsForIt)
{
    CallbackContext ctx;
    ctx.sleepMs = 150;
    const auto t0 = Clock::now();
    {
        // Destroyed right away, yet the destructor lets the 150 ms callback run and waits for it.
        CKalvexExpiring worker(&expiringCallback, &ctx, nullptr);
    }
    EXPECT_GE(msSince(t0), 140.0);
    EXPECT_EQ(ctx.calls.load(), 1);
}

// A derived loader that marks a failure found in its own constructor before
// its thread starts: the callback's success no longer counts as done.
class PresetExpiring : public CKalvexExpiring {
public:
    // Passes false as the fourth argument, then sets bit 0x1 in _status before AutoStart. The bit
    // is therefore already set when the callback runs.
    PresetExpiring(Callback cb, void* userData) : CKalvexExpiring(cb, userData, nullptr, false)
    {
        _status |= 0x1;
        AutoStart();
    }
    ~PresetExpiring() override { StopThread(); }
};

TEST(KalvexExpiring, EarlierFailureBitKeepsDoneFalse)
{
    CallbackContext ctx;
    ctx.result = 0;
    PresetExpiring worker(&expiringCallback, &ctx);
    ASSERT_TRUE(waitFor([&] { return worker.GetState() == EACTIVE_STOPPED; }));
    EXPECT_EQ(ctx.calls.load(), 1);
    EXPECT_FALSE(worker.IsDone());
    // A callback returning 0 leaves the preset bit in place, and the worker is not done.
    EXPECT_EQ(worker.GetStatus(), 0x1);
}

} // namespace
