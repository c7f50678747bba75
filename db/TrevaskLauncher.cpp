/*
 * Keeps track of the one importer child a launcher may start, by polling only. Start refuses while
 * a run is live. IsRunning notices that a started child has finished and counts that end. Stop and
 * EndCount both go through IsRunning, so no end goes uncounted whichever of them a caller uses.
 */
#include "db/TrevaskLauncher.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

CTrevaskLauncher& CTrevaskLauncher::Shared()
{
    static CTrevaskLauncher launcher;
    return launcher;
}

CTrevaskLauncher::~CTrevaskLauncher()
{
    Stop();
}

bool CTrevaskLauncher::Exists()
{
    struct stat st {};
    return ::stat(kTrevaskExeName, &st) == 0 && S_ISREG(st.st_mode) && ::access(kTrevaskExeName, X_OK) == 0;
}

CTrevaskLauncher::StartResult CTrevaskLauncher::Start()
{
    if (IsRunning()) {
        _error = "trevask already runs";
        return kFailed;
    }
    if (!Exists())
        return kNotFound;
    const std::string exe = std::string("./") + kTrevaskExeName;
    std::vector<std::string> argv;
    ChildProcessOptions options;
    const char* input = std::getenv(kTrevaskStdinEnv);
    // A variable that is set but empty counts as unset, so the importer then opens in xterm as
    // usual.
    if (input != nullptr && input[0] != '\0') {
        argv = {exe, kTrevaskArgument};
        options.stdinPath = input;
        options.outputPath = std::string(input) + ".out";
    } else {
        argv = {"xterm", "-e", exe, kTrevaskArgument};
    }
    if (!_child.Start(argv, options)) {
        _error = _child.Error();
        std::printf("CTrevaskLauncher::Start %s\n", _error.c_str());
        return kFailed;
    }
    _error.clear();
    _running = true;
    return kStarted;
}

bool CTrevaskLauncher::IsRunning()
{
    // _running turns false only here, so each finished run raises _ends exactly once, however many
    // callers poll.
    if (_running && !_child.IsRunning()) {
        _running = false;
        ++_ends;
    }
    return _running;
}

bool CTrevaskLauncher::Stop()
{
    if (!IsRunning())
        return true;
    const bool ended = _child.Terminate();
    // Polls again at once, so an end that Terminate brought about is counted now and not at the
    // next caller's check.
    IsRunning();
    return ended;
}

uint32_t CTrevaskLauncher::EndCount()
{
    IsRunning();
    return _ends;
}
