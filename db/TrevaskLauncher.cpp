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
        m_error = "trevask already runs";
        return kFailed;
    }
    if (!Exists())
        return kNotFound;
    const std::string exe = std::string("./") + kTrevaskExeName;
    std::vector<std::string> argv;
    ChildProcessOptions options;
    const char* input = std::getenv(kTrevaskStdinEnv);
    if (input != nullptr && input[0] != '\0') {
        argv = {exe, kTrevaskArgument};
        options.stdinPath = input;
        options.outputPath = std::string(input) + ".out";
    } else {
        argv = {"xterm", "-e", exe, kTrevaskArgument};
    }
    if (!m_child.Start(argv, options)) {
        m_error = m_child.Error();
        std::printf("CTrevaskLauncher::Start %s\n", m_error.c_str());
        return kFailed;
    }
    m_error.clear();
    m_running = true;
    return kStarted;
}

bool CTrevaskLauncher::IsRunning()
{
    if (m_running && !m_child.IsRunning()) {
        m_running = false;
        ++m_ends;
    }
    return m_running;
}

bool CTrevaskLauncher::Stop()
{
    if (!IsRunning())
        return true;
    const bool ended = m_child.Terminate();
    IsRunning();
    return ended;
}

uint32_t CTrevaskLauncher::EndCount()
{
    IsRunning();
    return m_ends;
}
