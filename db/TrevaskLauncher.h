// The schedule importer `trevask` as the program starts and ends it: one
// launcher for the whole program, shared by the Memories Managers of the six
// channel windows.
//
// `trevask` runs in a terminal window of its own ("xterm -e ./trevask
// --Orvane", no shell involved); xterm lives as long as its child, so the
// xterm process stands for the importer. Only the process we started is
// ever ended, by its process id.
//
// Test aid: with ORVANE_TREVASK_STDIN=<file> the importer is started
// without a terminal, its standard input read from <file> and its output
// written to <file>.out, so that an import runs unattended.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "platform/ChildProcess.h"

// The importer's file name in the working directory, and the argument that
// tells it who started it.
inline constexpr const char* kTrevaskExeName = "trevask";
inline constexpr const char* kTrevaskArgument = "--Orvane";
inline constexpr const char* kTrevaskStdinEnv = "ORVANE_TREVASK_STDIN";

class CTrevaskLauncher {
public:
    enum StartResult { kStarted = 0, kNotFound = 1, kFailed = 2 };

    // The program's one launcher.
    static CTrevaskLauncher& Shared();

    CTrevaskLauncher() = default;
    // Ends a child that still runs.
    ~CTrevaskLauncher();
    CTrevaskLauncher(const CTrevaskLauncher&) = delete;
    CTrevaskLauncher& operator=(const CTrevaskLauncher&) = delete;

    // Whether "trevask" in the working directory is a regular file we may run.
    static bool Exists();

    // Starts the importer (in xterm, or as the test aid says). kNotFound when
    // the executable is missing; kFailed (reason printed and kept in
    // LastError) when it could not be started or one of ours still runs.
    StartResult Start();

    // Whether our importer runs (checked without blocking).
    bool IsRunning();

    // Ends our importer, never another process; true when none runs after.
    bool Stop();

    // How many of our runs have been seen ending (checks first): a window that
    // remembers the count learns of every end, also one it did not watch.
    uint32_t EndCount();

    pid_t Pid() const { return _child.Pid(); }
    const std::string& LastError() const { return _error; }

private:
    ChildProcess _child;
    bool _running = false;
    uint32_t _ends = 0;
    std::string _error;
};

// One window's watch of the launcher: Poll returns true once for every end
// of a run the window has not seen yet (the window then reloads its banks
// and rows, which the import may have changed).
struct TrevaskWatch {
    uint32_t seenEnds = 0;
    bool running = false;  // the launcher's state at the last poll

    bool Poll(CTrevaskLauncher& launcher)
    {
        running = launcher.IsRunning();
        const uint32_t ends = launcher.EndCount();
        const bool ended = ends != seenEnds;
        seenEnds = ends;
        return ended;
    }
};
