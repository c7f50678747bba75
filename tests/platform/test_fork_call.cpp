// Work in a forked copy: its result and shared memory come back; a crash,
// an uncaught exception or a hang ends only the copy and is reported; the
// copy ends with the process that forked it, at once when that one had
// already ended, and on its own time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/ForkCall.h"
#include "platform/ProcSelf.h"

namespace {

struct Shared {
    int value;
    char text[16];
};

// A crash as the copy reports it: the signal, or under AddressSanitizer
// (which reports faults itself) a non-zero exit.
void ExpectCrash(const ForkCallResult& r, int signal)
{
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(r.outcome == ForkCallOutcome::Crashed || (r.outcome == ForkCallOutcome::Finished && r.exitCode != 0));
    (void)signal;
#else
    EXPECT_EQ(r.outcome, ForkCallOutcome::Crashed);
    EXPECT_EQ(r.signal, signal);
#endif
}

// Longest wait for a process that should end: the machine may be loaded.
// A copy that does not end is killed at this point and the test fails.
constexpr auto kEndWait = std::chrono::seconds(60);

// Waits for our child `pid` to end (at most kEndWait) and returns its wait
// status; -1 when it did not end (it is then killed and reaped).
int WaitEnded(pid_t pid, double* seconds = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kEndWait;
    int status = 0;
    for (;;) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid)
            break;
        if (w < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (seconds != nullptr)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status;
}

// Makes this process the one that orphans of its descendants are handed to
// (so that a test can wait for its grandchildren), for one scope.
struct Subreaper {
    Subreaper() { ok = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    bool ok = false;
};

// Forks a copy that binds itself to the caller `caller` names (asked in
// the copy) with a limit of `limit` seconds, then only waits for signals,
// and waits for it to end (WaitEnded): its wait status, -1 when it did not
// end or did not start.
int BoundCopyEnding(pid_t (*caller)(), unsigned limit)
{
    const pid_t copy = fork();
    if (copy < 0) {
        ADD_FAILURE() << "fork failed";
        return -1;
    }
    if (copy == 0) {
        ForkCallBindCopy(caller(), limit);
        for (;;)
            pause();
    }
    return WaitEnded(copy);
}

} // namespace

TEST(ForkCall, ResultAndSharedMemoryComeBack)
{
    SharedBlock<Shared> shared;
    int local = 1;
    const ForkCallResult r = ForkCall([&] {
        shared->value = 42;
        std::snprintf(shared->text, sizeof shared->text, "from the copy");
        local = 2;   // the copy's own memory
        return 7;
    }, 60000);
    EXPECT_EQ(r.outcome, ForkCallOutcome::Finished);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(shared->value, 42);
    EXPECT_STREQ(shared->text, "from the copy");
    EXPECT_EQ(local, 1);
}

TEST(ForkCall, CrashesExceptionsAndHangsEndOnlyTheCopy)
{
    ExpectCrash(ForkCall([] {
        std::raise(SIGSEGV);
        return 0;
    }, 60000), SIGSEGV);
    ExpectCrash(ForkCall([] {
        volatile int n = 1000, zero = 0;
        return n / zero;   // an integer division trap
    }, 60000), SIGFPE);
    ExpectCrash(ForkCall([]() -> int { throw std::runtime_error("thrown in the copy"); }, 60000), SIGABRT);

    SharedBlock<Shared> shared;
    const ForkCallResult r = ForkCall([&] {
        shared->value = getpid();
        for (;;)
            pause();
        return 0;
    }, 300);
    EXPECT_EQ(r.outcome, ForkCallOutcome::TimedOut);
    // Killed and reaped: the id names no process of ours any more.
    ASSERT_GT(shared->value, 0);
    EXPECT_EQ(kill(shared->value, 0), -1);
}

TEST(ForkCall, CancelEndsAHangingCopyLongBeforeItsTimeout)
{
    SharedBlock<Shared> shared;
    std::atomic<bool> cancel{false};
    std::atomic<int> childPid{-1};
    int shownPid = 0;
    bool listed = false;
    // The owner raises the flag once the copy shows it runs, and sees the
    // copy's id meanwhile, as the system lists our children.
    std::thread owner([&] {
        while (__atomic_load_n(&shared->value, __ATOMIC_ACQUIRE) == 0 || childPid.load() <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        shownPid = childPid.load();
        const std::vector<pid_t> children = ChildProcessIds();
        listed = std::find(children.begin(), children.end(), shownPid) != children.end();
        cancel = true;
    });
    const ForkCallResult r = ForkCall([&] {
        __atomic_store_n(&shared->value, getpid(), __ATOMIC_RELEASE);
        for (;;)
            pause();
        return 0;
    }, 600000, &cancel, &childPid);
    owner.join();
    // Ended by the flag, not by the ten-minute timeout.
    EXPECT_EQ(r.outcome, ForkCallOutcome::Cancelled);
    ASSERT_GT(shared->value, 0);
    EXPECT_EQ(kill(shared->value, 0), -1);
    // The id shown while it ran was the copy's; reaped, none is shown.
    EXPECT_EQ(shownPid, shared->value);
    EXPECT_TRUE(listed);
    EXPECT_EQ(childPid.load(), 0);

    // A flag raised before the call: the copy is stopped at the first look.
    const ForkCallResult early = ForkCall([] {
        for (;;)
            pause();
        return 0;
    }, 600000, &cancel);
    EXPECT_EQ(early.outcome, ForkCallOutcome::Cancelled);
}

TEST(ForkCall, TheCopyEndsWithTheProcessThatForkedIt)
{
    // A caller killed while its copy hangs (kill -9 of a program during a
    // read): the copy is killed with it, not left running.
    Subreaper reaper;
    ASSERT_TRUE(reaper.ok);
    SharedBlock<Shared> shared;
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        ForkCall([&] {
            __atomic_store_n(&shared->value, getpid(), __ATOMIC_RELEASE);
            for (;;)
                pause();
            return 0;
        }, 600000);
        _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    while (__atomic_load_n(&shared->value, __ATOMIC_ACQUIRE) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t copy = __atomic_load_n(&shared->value, __ATOMIC_ACQUIRE);
    ASSERT_GT(copy, 0);
    ASSERT_EQ(kill(caller, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(caller, &status, 0), caller);
    // The orphaned copy is ours now; it was killed by the kernel when its
    // parent ended, far from its own limit (ten minutes and more).
    double seconds = 0;
    status = WaitEnded(copy, &seconds);
    ASSERT_NE(status, -1) << "the copy outlived its caller";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    std::printf("copy reaped %.3f s after its caller\n", seconds);
}

TEST(ForkCall, ACopyWhoseCallerHadEndedEndsAtOnce)
{
    // The caller's id taken before the fork is no longer the copy's parent:
    // the copy ends before its work (a process is never its own parent).
    const int status = BoundCopyEnding(getpid, 600);
    ASSERT_NE(status, -1) << "the copy ran on";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kForkCallParentGone);
}

TEST(ForkCall, TheCopyKeepsATimeLimitOfItsOwn)
{
    // A copy whose caller cannot stop it (this test does not) ends on its
    // own limit.
    const int status = BoundCopyEnding(getppid, 1);
    ASSERT_NE(status, -1) << "the copy ran on past its limit";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGALRM);

    // The limit lies beyond the caller's timeout, so that the caller's
    // decides while it runs.
    const struct {
        int timeoutMs;
        unsigned limit;
    } cases[] = {{0, 5}, {300, 6}, {1000, 6}, {10000, 15}, {10001, 16}, {600000, 605}};
    for (const auto& c : cases) {
        EXPECT_EQ(ForkCallOwnLimitSeconds(c.timeoutMs), c.limit) << c.timeoutMs;
        EXPECT_GT(ForkCallOwnLimitSeconds(c.timeoutMs) * 1000.0, c.timeoutMs);
    }
    // A copy ended by its limit is reported as timed out (here the work
    // shortens the limit the copy was given).
    const ForkCallResult r = ForkCall([] {
        alarm(1);
        for (;;)
            pause();
        return 0;
    }, 600000);
    EXPECT_EQ(r.outcome, ForkCallOutcome::TimedOut);
    EXPECT_EQ(r.signal, SIGALRM);
}
