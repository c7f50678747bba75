// This process as /proc shows it: a thread's time on a core agrees with its
// own CPU clock, two threads sharing one core each stand in the run queue
// while the other runs, and a forked child is listed until it is reaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/ProcSelf.h"

namespace {

int64_t ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int64_t WallNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Spins until the calling thread has run `ns` of its own CPU time.
void SpinFor(int64_t ns)
{
    const int64_t end = ThreadCpuNs() + ns;
    while (ThreadCpuNs() < end) {
    }
}

// The first core this process may use.
int FirstAllowedCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            return c;
    return -1;
}

bool PinToCore(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;   // 0: the calling thread
}

constexpr int64_t kSpinNs = 60000000;   // 60 ms of each thread's own time
// The kernel brings a running thread's time on a core up to date at each
// scheduler tick and context switch, so a read of it lags by up to one
// tick: 10 ms on a kernel built with the lowest usual tick rate (100 Hz).
// The thread's CPU clock is always current.
constexpr int64_t kTickNs = 10000000;

}  // namespace

TEST(ProcSelf, TimeOnACoreIsTheThreadsCpuTime)
{
    if (!CurrentThreadSchedTimes().valid)
        GTEST_SKIP() << "the kernel keeps no scheduler times";
    // The CPU clock's spans enclosing both reads and enclosed by them: the
    // time on a core between the reads lies between the two, give or take
    // the lag of each read (up to a tick, the later read's less the
    // earlier's).
    const int64_t outer0 = ThreadCpuNs();
    const ThreadSchedTimes before = CurrentThreadSchedTimes();
    const int64_t inner0 = ThreadCpuNs();
    SpinFor(kSpinNs);
    const int64_t inner1 = ThreadCpuNs();
    const ThreadSchedTimes after = CurrentThreadSchedTimes();
    const int64_t outer1 = ThreadCpuNs();
    ASSERT_TRUE(before.valid);
    ASSERT_TRUE(after.valid);
    const int64_t run = after.runNs - before.runNs;
    EXPECT_GE(run, inner1 - inner0 - kTickNs);
    EXPECT_LE(run, outer1 - outer0 + kTickNs);
    EXPECT_GE(after.queuedNs, before.queuedNs);
}

TEST(ProcSelf, ThreadsSharingOneCoreWaitInTheRunQueue)
{
    const int core = FirstAllowedCore();
    ASSERT_GE(core, 0);
    if (!CurrentThreadSchedTimes().valid)
        GTEST_SKIP() << "the kernel keeps no scheduler times";
    std::atomic<int> pinned{0};
    std::atomic<bool> go{false};
    struct Figures {
        ThreadSchedTimes before, after;
        int64_t wall = 0;
        bool pinned = false;
    } figures[2];
    const auto body = [&](Figures* f) {
        f->pinned = PinToCore(core);
        ++pinned;
        while (!go.load()) {
        }
        // The wall-clock span encloses both reads of the times.
        const int64_t w0 = WallNs();
        f->before = CurrentThreadSchedTimes();
        SpinFor(kSpinNs);
        f->after = CurrentThreadSchedTimes();
        f->wall = WallNs() - w0;
    };
    std::thread a(body, &figures[0]), b(body, &figures[1]);
    while (pinned.load() < 2)
        std::this_thread::yield();
    go = true;
    a.join();
    b.join();
    for (const Figures& f : figures) {
        ASSERT_TRUE(f.pinned);
        const int64_t run = f.after.runNs - f.before.runNs;
        const int64_t queued = f.after.queuedNs - f.before.queuedNs;
        EXPECT_GE(run, kSpinNs - kTickNs);
        // Each stood in the queue while the other ran on the one core...
        EXPECT_GT(queued, 0);
        // ...and ran or waited for a core, nothing else, in the time that passed.
        EXPECT_LE(run + queued, f.wall + kTickNs);
    }
}

TEST(ProcSelf, AForkedChildIsListedUntilReaped)
{
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = 0;
        (void)!read(wake[0], &c, 1);   // until the parent writes or goes
        _exit(0);
    }
    const std::vector<pid_t> running = ChildProcessIds();
    EXPECT_NE(std::find(running.begin(), running.end(), child), running.end());
    ASSERT_EQ(write(wake[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::vector<pid_t> reaped = ChildProcessIds();
    EXPECT_EQ(std::find(reaped.begin(), reaped.end(), child), reaped.end());
    close(wake[0]);
    close(wake[1]);
}
