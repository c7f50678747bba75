// Child processes of the program: started from an argument vector without a
// shell, watched without blocking, and ended by the process id we started.
//
// The object owns one child at a time. The id is only signalled while the
// child has not been reaped (a zombie keeps its id), so an id that the system
// may already have given to another process is never signalled.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ChildProcessOptions {
    // Standard input read from this file (empty: inherited).
    std::string stdinPath;
    // Standard output and standard error written to this file, created or
    // truncated (empty: inherited).
    std::string outputPath;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is left to run; it is reaped no more.
    ~ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] with the arguments argv[1..]. A name without '/' is
    // looked up in PATH, one with '/' is taken as is (relative to the working
    // directory). The child gets the default signal dispositions, an empty
    // signal mask, a process group of its own, and no file descriptor of
    // ours beyond 0, 1 and 2. False with a reason in Error() when a child is
    // still running, argv is empty, a redirection file does not open or the
    // program cannot be run.
    bool Start(const std::vector<std::string>& argv, const ChildProcessOptions& options = {});

    // Whether the child runs; reaps it when it has ended (never blocks).
    bool IsRunning();

    // Ends the child: SIGTERM, then SIGKILL when it has not ended after
    // graceMs; waits up to graceMs more for it to be reaped. True when the
    // child has ended (or none was running).
    bool Terminate(int graceMs = 1000);

    // Process id of the running (or last) child, 0 before the first start.
    pid_t Pid() const { return _pid; }
    // Exit code of the last child that ended, or -signal when a signal ended
    // it; -1000 while none has ended.
    int ExitStatus() const { return _exitStatus; }
    const std::string& Error() const { return _error; }

private:
    bool Reap(bool block);

    pid_t _pid = 0;
    bool _running = false;
    int _exitStatus = -1000;
    std::string _error;
};
