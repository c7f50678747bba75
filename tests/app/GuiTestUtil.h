// Helpers of the GUI tests: an X server of their own (Xvfb with Mesa's
// software OpenGL), a working folder set up like the program's run folder,
// and running the program in it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/AppJsonRead.h"
#include "platform/net/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gui_test {

namespace fs = std::filesystem;

inline bool ProgramOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::string p(path);
    std::size_t start = 0;
    while (start <= p.size()) {
        const std::size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Suppressions of leaks inside Mesa and GLFW for LeakSanitizer, handed to the
// program through LSAN_OPTIONS.
inline std::string LsanOptions()
{
    return std::string("suppressions=") + ORVANE_SOURCE_DIR + "/tests/app/gui_lsan.supp:print_suppressions=0";
}

// Path of a library loaded into this process whose file name contains
// name, or "" when none is.
inline std::string LoadedLibrary(const char* name)
{
    struct Find {
        const char* name;
        std::string path;
    } find{name, {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* f = static_cast<Find*>(data);
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, f->name) != nullptr) {
                f->path = info->dlpi_name;
                return 1;
            }
            return 0;
        },
        &find);
    return find.path;
}

// Mesa's software OpenGL driver, when found at the usual places.
inline std::string SoftwareGlDriver()
{
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"}) {
        const std::string p = std::string(dir) + "/swrast_dri.so";
        if (::access(p.c_str(), R_OK) == 0)
            return p;
    }
    return {};
}

// Environment of the program in a sanitizer build. The leak check at exit
// must recognise what the OpenGL driver keeps until the process ends; the
// suppressions name the driver's module. The driver is unloaded before the
// check runs, which leaves its frames without names, so it is preloaded
// (behind the sanitizer runtime, which has to come first): a library loaded
// at start-up stays until exit. The default fast unwinder and Mesa's
// llvmpipe renderer then serve. Without the driver file the runs fall back
// to matching the GUI library's renderer call above the driver, which only
// the slow unwinder reaches; that one deadlocks in llvmpipe's JIT (it
// registers unwind tables under the unwinder's lock), so those runs use
// Mesa's much slower softpipe renderer.
inline void AddSanitizerEnvironment(std::map<std::string, std::string>& env)
{
#if defined(__SANITIZE_ADDRESS__)
    const std::string runtime = LoadedLibrary("/libasan.so");
    const std::string driver = SoftwareGlDriver();
    if (!runtime.empty() && !driver.empty()) {
        env["LD_PRELOAD"] = runtime + " " + driver;
        return;
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":fast_unwind_on_malloc=0:malloc_context_size=30";
    env["GALLIUM_DRIVER"] = "softpipe";
#else
    (void)env;
#endif
}

// An Xvfb server on a display number it picks itself (-displayfd), so that
// test programs running in parallel never share one. DISPLAY is set for this
// process and the programs it starts. Usable only when xvfb-run and Xvfb are
// installed. `screen` is the size of its screen, "<width>x<height>x<depth>".
class XvfbServer {
public:
    static bool Available() { return ProgramOnPath("xvfb-run") && ProgramOnPath("Xvfb"); }

    explicit XvfbServer(const std::string& screen = "1600x1000x24")
    {
        if (!Available())
            return;
        // A loaded machine can take many seconds to bring a server up (it
        // compiles its keymap in a child process): the deadline only bounds
        // a server that hangs. A server that ends without a display number
        // (it lost a race for one with a server starting beside it) is
        // started again.
        for (int attempt = 0; attempt < 3 && _display.empty(); ++attempt)
            Start(screen, std::chrono::seconds(120));
    }

    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return !_display.empty(); }
    const std::string& Display() const { return _display; }

private:
    void Start(const std::string& screen, std::chrono::seconds wait)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        _pid = ::fork();
        if (_pid == 0) {
            // The server ends with the test program, even when that one is
            // killed or aborts.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::poll(&pfd, 1, 200) > 0) {
                char buf[32];
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                number.append(buf, static_cast<std::size_t>(n));
                if (number.find('\n') != std::string::npos)
                    break;
            }
        }
        ::close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
            number.pop_back();
        if (number.empty()) {
            Stop();
            return;
        }
        _display = ":" + number;
        ::setenv("DISPLAY", _display.c_str(), 1);
    }

    void Stop()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            int status = 0;
            ::waitpid(_pid, &status, 0);
            _pid = -1;
        }
    }

    pid_t _pid = -1;
    std::string _display;
};

// A forecast server for the programs under test: every path answers 404,
// which the program takes for a forecast not published yet. One per test
// process, on a free port of 127.0.0.1.
inline int LocalForecastServerPort()
{
    static LocalHttpServer server;
    return server.port();
}

// Base of the fixtures that run the program: one virtual X server for the
// tests of a suite, none when Xvfb is not installed (SetUp then skips).
class XvfbTestSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (XvfbServer::Available())
            Server() = new XvfbServer();
    }
    static void TearDownTestSuite()
    {
        delete Server();
        Server() = nullptr;
    }
    static XvfbServer*& Server()
    {
        static XvfbServer* server = nullptr;
        return server;
    }
};

// A folder laid out like the program's run folder: fonts, pictures and
// built-in styles linked from the build's run folder, the database files and
// the board's test images copied (the program writes the database).
inline bool PrepareRunFolder(const fs::path& dest, bool withFonts = true)
{
    const fs::path run = ORVANE_RUN_DIR;
    std::error_code ec;
    for (const char* name : {"pictures", "font"}) {
        if (std::string(name) == "font" && !withFonts)
            continue;
        fs::create_directory_symlink(run / name, dest / name, ec);
        if (ec)
            return false;
    }
    for (const auto& entry : fs::directory_iterator(run, ec)) {
        const fs::path p = entry.path();
        const std::string ext = p.extension().string();
        if (ext == ".gui" || ext == ".img" || ext == ".bin" || ext == ".dab") {
            fs::copy_file(p, dest / p.filename(), fs::copy_options::overwrite_existing, ec);
            if (ec)
                return false;
        }
    }
    // Geo files: the world map, and service addresses that send the
    // start-up forecast download to a local server answering that no
    // forecast is published, so that no test reaches the internet.
    fs::create_directories(dest / "GeoFiles", ec);
    fs::copy_file(run / "GeoFiles" / "mappe.csv", dest / "GeoFiles" / "mappe.csv",
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
        return false;
    {
        std::FILE* conf = std::fopen((dest / "GeoFiles" / "services.conf").c_str(), "wb");
        if (conf == nullptr)
            return false;
        std::fprintf(conf, "forecast_url = http://127.0.0.1:%d\n", LocalForecastServerPort());
        std::fclose(conf);
    }
    fs::copy(run / "db", dest / "db", fs::copy_options::recursive, ec);
    // A database left by an earlier run of the build is not part of the
    // fresh folder.
    fs::remove(dest / "db" / "dborvane.db", ec);
    return !fs::exists(dest / "db" / "dborvane.db");
}

struct RunResult {
    int exitCode = -1;      // exit status, or -1 when killed or not started
    bool timedOut = false;
    std::string out;        // standard output
    std::string err;        // standard error
    // The final dump's script steps that could not act (SkippedSteps),
    // empty when there were none or no final dump was found.
    std::string skippedSteps;
};

// The script's lines that could not act, as a dump lists them
// ("script.skipped"), one a line: "line N, frame F: <text>: <reason>"
// (frame 0: refused when the script was read); empty when there were none.
// A test asserts it is empty: a click on an item not drawn or a wait that
// gave up leaves the run doing something other than the test meant.
inline std::string SkippedSteps(const json_read::Value& dump)
{
    std::string text;
    for (const json_read::Value& s : dump["script"]["skipped"].items)
        text += "line " + std::to_string(static_cast<int>(s["line"].Num())) + ", frame " +
                std::to_string(static_cast<int>(s["frame"].Num())) + ": " + s["text"].Str() + ": " +
                s["reason"].Str() + "\n";
    return text;
}

inline std::string ReadText(const fs::path& p)
{
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr)
        return {};
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// In a child process before it runs the program: makes `folder` read-only
// for it and its children, with a read-only bind mount of the folder in a
// mount namespace of their own (entered through a user namespace when the
// process may not mount), so that a write fails as on a read-only disk, for
// root too. The mount keeps the locked flags of the mount it copies. False
// when the system allows neither way.
inline bool MountFolderReadOnly(const fs::path& folder)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
            return ok;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return false;
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0)
        return false;
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    const struct {
        unsigned long st, ms;
    } kept[] = {{ST_NOSUID, MS_NOSUID}, {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
                {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto& k : kept)
        if ((vfs.f_flag & k.st) != 0)
            flags |= k.ms;
    return ::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) == 0;
}

// Where a run keeps what the test reads besides the program's own files.
struct RunPlace {
    fs::path outputFolder;   // stdout.txt and stderr.txt; empty: the run folder
    bool readOnly = false;   // the run folder cannot be written (MountFolderReadOnly)
    // The script means to leave steps undone (a test of the script aid
    // itself): WaitProgram does not fail the test for them.
    bool skippedStepsExpected = false;
};

// Exit status of a run whose folder could not be made read-only.
inline constexpr int kRunNotReadOnly = 125;

// Starts the program in folder with extra environment variables (an empty
// value removes the variable) and its arguments, its output going to
// stdout.txt and stderr.txt of the place's output folder. Returns its
// process id (a child of the caller), -1 when it could not be started.
inline pid_t StartProgram(const fs::path& folder, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const RunPlace& place = {})
{
    const fs::path output = place.outputFolder.empty() ? folder : place.outputFolder;
    const fs::path outFile = output / "stdout.txt";
    const fs::path errFile = output / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (place.readOnly && !MountFolderReadOnly(folder))
            ::_exit(kRunNotReadOnly);
        // After the mount: the working directory is the read-only one.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        // A crash leaves a core file in the folder (where the system writes
        // cores to the working directory), for WaitProgram to show.
        struct rlimit core {};
        if (::getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = core.rlim_max;
            ::setrlimit(RLIMIT_CORE, &core);
        }
        const int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0)
            ::_exit(126);
        ::dup2(o, 1);
        ::dup2(e, 2);
        for (const auto& [k, v] : env) {
            if (v.empty())
                ::unsetenv(k.c_str());
            else
                ::setenv(k.c_str(), v.c_str(), 1);
        }
        const std::string exe = std::string(ORVANE_RUN_DIR) + "/orvane";
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// The debugger's stacks of every thread of target (its arguments: "-p <pid>",
// or the program and a core file), written through out.
inline std::string DebuggerStacks(const std::string& target, const fs::path& out, int limitSeconds)
{
    const std::string cmd = "timeout " + std::to_string(limitSeconds) + " /usr/bin/gdb -nx -batch " + target +
                            " -ex 'thread apply all bt' > '" + out.string() + "' 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return "(the debugger failed)\n" + ReadText(out);
    return ReadText(out);
}

// Every thread's stack of a running program, through the debugger when the
// machine has one: what a test that gave up on a hung program shows.
inline std::string ThreadStacks(pid_t pid, const fs::path& folder)
{
    if (::access("/usr/bin/gdb", X_OK) != 0)
        return "(no debugger to show the program's threads)\n";
    return DebuggerStacks("-p " + std::to_string(pid), folder / "stacks.txt", 120);
}

// The stacks of a program that ended on a signal, from the core file the
// system left in its working folder (then removed: cores are large), when
// there is one and the machine has a debugger.
inline std::string CoreStacks(pid_t pid, const fs::path& folder)
{
    fs::path core;
    for (const fs::path& p : {folder / ("core." + std::to_string(pid)), folder / "core"})
        if (fs::exists(p))
            core = p;
    if (core.empty())
        return "(no core file in " + folder.string() + ")\n";
    std::string text = "(no debugger to read " + core.string() + ")\n";
    if (::access("/usr/bin/gdb", X_OK) == 0)
        text = DebuggerStacks("'" + std::string(ORVANE_RUN_DIR) + "/orvane' '" + core.string() + "'",
                              folder / "core-stacks.txt", 300);
    std::error_code ec;
    fs::remove(core, ec);
    return text;
}

// Waits for the program StartProgram started (pid) to end; kills it after
// timeout (generous: a sanitizer build draws the channel windows with Mesa's
// slow software renderer). Its output is read from the place's folder. The
// error text of a program that was stopped or that ended on a signal ends
// with its threads' stacks.
inline RunResult WaitProgram(pid_t pid, const fs::path& folder, int timeoutSeconds = 90, const RunPlace& place = {})
{
    RunResult r;
    if (pid < 0)
        return r;
    const fs::path output = place.outputFolder.empty() ? folder : place.outputFolder;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runs draw with Mesa's slower softpipe renderer while other
    // test programs share the machine: the same frames take several times
    // longer.
    timeoutSeconds *= 4;
#endif
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    std::string stacks;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            stacks = ThreadStacks(pid, output);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!r.timedOut && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    r.out = ReadText(output / "stdout.txt");
    r.err = ReadText(output / "stderr.txt");
    if (!r.timedOut && WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        r.err += "\n[the program ended on signal " + std::to_string(sig) + " (" + ::strsignal(sig) + ")]\n" +
                 CoreStacks(pid, folder);
    }
    if (r.timedOut)
        r.err += "\n[the program was stopped after " + std::to_string(timeoutSeconds) +
                 " s; its threads then:]\n" + stacks;
    // Every script step must have acted: the final dump at its usual place
    // (ProgramEnvironment's, or beside the output) lists those that did not.
    for (const fs::path& dumpPath : {output / "state.json", folder / "state.json"}) {
        json_read::Value dump;
        if (!json_read::Parse(ReadText(dumpPath), &dump) || !dump["final"].Bool())
            continue;
        r.skippedSteps = SkippedSteps(dump);
        break;
    }
    if (!place.skippedStepsExpected && !r.skippedSteps.empty())
        ADD_FAILURE() << "script steps that could not act:\n" << r.skippedSteps;
    return r;
}

// StartProgram and WaitProgram in one.
inline RunResult RunProgram(const fs::path& folder, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env, int timeoutSeconds = 90,
                            const RunPlace& place = {})
{
    return WaitProgram(StartProgram(folder, args, env, place), folder, timeoutSeconds, place);
}

// Writes the script a run follows (ORVANE_SCRIPT); false when it cannot.
inline bool WriteScript(const fs::path& path, const std::string& script)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    const bool written = std::fputs(script.c_str(), f) >= 0;
    return std::fclose(f) == 0 && written;
}

// The environment of a run whose files stand in `folder`: the program ends
// after `frames` frames, plays no audio, meets the emulated board (none
// when emulator is false), follows folder/script.txt and writes its final
// dump to folder/state.json, with the sanitizers' settings. `extra` adds
// entries (a trace, screenshots) or replaces standard ones.
inline std::map<std::string, std::string> ProgramEnvironment(const fs::path& folder, int frames, bool emulator = true,
                                                             const std::map<std::string, std::string>& extra = {})
{
    std::map<std::string, std::string> env = {
        {"ORVANE_EXIT_AFTER_FRAMES", std::to_string(frames)},
        {"ORVANE_AUDIO", "null"},
        {"ORVANE_USB", emulator ? "emulator" : ""},
        {"ORVANE_STATE_JSON", (folder / "state.json").string()},
        {"ORVANE_SCRIPT", (folder / "script.txt").string()},
        {"LSAN_OPTIONS", LsanOptions()},
    };
    for (const auto& [k, v] : extra)
        env[k] = v;
    AddSanitizerEnvironment(env);
    return env;
}

}  // namespace gui_test
