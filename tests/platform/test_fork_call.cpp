// Work in a forked copy: its result and shared memory come back; a crash,
// an uncaught exception or a hang ends only the copy and is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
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
