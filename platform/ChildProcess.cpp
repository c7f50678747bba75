/*
 * Starts one child with posix_spawn or posix_spawnp, opening any redirection files in the parent
 * first. It then polls the child with waitpid and ends it with SIGTERM, followed by SIGKILL if
 * needed. _running is the shared state: Start sets it, Reap clears it once waitpid reports the
 * end, and IsRunning and Terminate both go through Reap. Because of this, the pid is only
 * signalled while the child is still unreaped.
 */
#include "platform/ChildProcess.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Releases the spawn attribute and file-action objects on every path.
struct SpawnSetup {
    // Each ok flag records whether its init succeeded, so the destructor destroys only what was
    // initialised. A failed init makes Start report ENOMEM.
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    bool attrOk = false;
    bool actionsOk = false;
    SpawnSetup()
    {
        attrOk = posix_spawnattr_init(&attr) == 0;
        actionsOk = posix_spawn_file_actions_init(&actions) == 0;
    }
    ~SpawnSetup()
    {
        if (actionsOk)
            posix_spawn_file_actions_destroy(&actions);
        if (attrOk)
            posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& argv, const ChildProcessOptions& options)
{
    _error.clear();
    // IsRunning reaps a child that has already ended, so a finished earlier child does not block a
    // new start.
    if (IsRunning()) {
        _error = "a child process is still running";
        return false;
    }
    if (argv.empty() || argv[0].empty()) {
        _error = "no program given";
        return false;
    }
    // Open the redirections here, so that a missing file is reported as such
    // rather than as a child that failed to start.
    int inFd = -1, outFd = -1;
    if (!options.stdinPath.empty()) {
        std::string refusal;
        inFd = OpenChildInput(options.stdinPath.c_str(), &refusal);
        if (inFd < 0) {
            _error = "cannot open " + refusal;
            return false;
        }
    }
    if (!options.outputPath.empty()) {
        // O_CLOEXEC keeps the parent's descriptor out of any other exec. The child gets its own
        // copy through the dup2 actions.
        outFd = ::open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outFd < 0) {
            _error = "cannot open " + options.outputPath + ": " + std::strerror(errno);
            if (inFd >= 0)
                ::close(inFd);
            return false;
        }
    }

    SpawnSetup s;
    // rc carries the first failure, and every later step runs only while rc is 0. The descriptors
    // are closed below on every path.
    int rc = (s.attrOk && s.actionsOk) ? 0 : ENOMEM;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&s.attr, &all);
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(&s.attr, &none);
    // Process group 0 makes the child the leader of a new group whose id is its own pid.
    if (rc == 0)
        rc = posix_spawnattr_setpgroup(&s.attr, 0);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    // dup2 clears the close-on-exec flag of the new descriptor.
    if (rc == 0 && inFd >= 0)
        rc = posix_spawn_file_actions_adddup2(&s.actions, inFd, 0);
    if (rc == 0 && outFd >= 0)
        rc = posix_spawn_file_actions_adddup2(&s.actions, outFd, 1);
    if (rc == 0 && outFd >= 0)
        rc = posix_spawn_file_actions_adddup2(&s.actions, outFd, 2);
    // In the child, every descriptor from 3 upward is closed after the dup2 actions have run.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    if (rc == 0) {
        const bool search = argv[0].find('/') == std::string::npos;
        rc = search ? posix_spawnp(&pid, args[0], &s.actions, &s.attr, args.data(), environ)
                    : posix_spawn(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    }
    // The parent's copies are closed whether or not the spawn worked, since only the child needs
    // them.
    if (inFd >= 0)
        ::close(inFd);
    if (outFd >= 0)
        ::close(outFd);
    // The spawn calls return the error number itself rather than setting errno.
    if (rc != 0) {
        _error = "cannot run " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    _pid = pid;
    _running = true;
    _exitStatus = -1000;
    return true;
}

bool ChildProcess::Reap(bool block)
{
    if (!_running)
        return true;
    int st = 0;
    pid_t got;
    do {
        // Calls interrupted by a signal are retried. With WNOHANG, a result of 0 means the child
        // is still running.
        got = ::waitpid(_pid, &st, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return false;
    if (got < 0) {
        // ECHILD: someone else reaped it (or it is not ours): it is gone.
        _exitStatus = -1000;
    } else if (WIFEXITED(st)) {
        _exitStatus = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        // For example, a child ended by SIGKILL (9) gives -9.
        _exitStatus = -WTERMSIG(st);
    } else {
        return false;  // stopped or continued: still there
    }
    _running = false;
    return true;
}

bool ChildProcess::IsRunning()
{
    return _running && !Reap(false);
}

bool ChildProcess::Terminate(int graceMs)
{
    if (!IsRunning())
        return true;
    auto waitEnd = [this](int ms) {
        // Polls every 2 ms. With graceMs 1000 that is 501 polls and then one final Reap, roughly
        // one second.
        for (int waited = 0; waited <= ms; waited += 2) {
            if (Reap(false))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return Reap(false);
    };
    // The child is not reaped yet, so its id is still ours.
    ::kill(_pid, SIGTERM);
    if (waitEnd(graceMs))
        return true;
    ::kill(_pid, SIGKILL);
    return waitEnd(graceMs);
}
