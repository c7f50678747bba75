#include "platform/ForkCall.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Beyond the caller's timeout before the copy's own limit ends it: a
// caller's poll held up on a loaded machine still decides first.
constexpr unsigned kOwnLimitGraceSeconds = 5;

ForkCallResult FromStatus(int status)
{
    ForkCallResult r;
    if (WIFSIGNALED(status)) {
        // SIGALRM is the copy's own time limit.
        r.outcome = WTERMSIG(status) == SIGALRM ? ForkCallOutcome::TimedOut : ForkCallOutcome::Crashed;
        r.signal = WTERMSIG(status);
    } else {
        r.outcome = ForkCallOutcome::Finished;
        r.exitCode = WEXITSTATUS(status);
    }
    return r;
}

} // namespace

unsigned ForkCallOwnLimitSeconds(int timeoutMs)
{
    const unsigned whole = timeoutMs > 0 ? (static_cast<unsigned>(timeoutMs) + 999u) / 1000u : 0u;
    return whole + kOwnLimitGraceSeconds;
}

void ForkCallBindCopy(pid_t parent, unsigned limitSeconds)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Set only now: a parent already gone has left the copy to another.
    if (getppid() != parent)
        _exit(kForkCallParentGone);
    std::signal(SIGALRM, SIG_DFL);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    alarm(limitSeconds);
}

ForkCallResult ForkCall(const std::function<int()>& work, int timeoutMs, const std::atomic<bool>* cancel,
                        std::atomic<int>* childPid)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        ForkCallBindCopy(parent, ForkCallOwnLimitSeconds(timeoutMs));
        for (int s : {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT})
            std::signal(s, SIG_DFL);
        int code = 255;
        try {
            code = work() & 0xFF;
        } catch (...) {
            std::signal(SIGABRT, SIG_DFL);
            std::raise(SIGABRT);
        }
        _exit(code);
    }
    if (childPid != nullptr)
        *childPid = static_cast<int>(pid);
    // Once the copy is reaped its id is no longer shown.
    struct Reaped {
        std::atomic<int>* id;
        ~Reaped()
        {
            if (id != nullptr)
                *id = 0;
        }
    } reaped{childPid};
    // Short polls first: the work usually takes milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(200);
    ForkCallOutcome stopped = ForkCallOutcome::TimedOut;
    for (;;) {
        int status = 0;
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid)
            return FromStatus(status);
        if (w < 0 && errno != EINTR)
            return {};
        if (cancel != nullptr && cancel->load()) {
            stopped = ForkCallOutcome::Cancelled;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    // Not reaped yet, so the id is still our child's.
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ForkCallResult r;
    r.outcome = stopped;
    r.signal = SIGKILL;
    return r;
}
