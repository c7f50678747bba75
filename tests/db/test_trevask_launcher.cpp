// The importer as the program starts and ends it: an unattended import
// through the standard-input test aid, the end seen once by every watching
// window, ending only our own child while another process of the same
// program runs on, and the terminal window standing for the importer.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/GuiTestUtil.h"
#include "db/TrevaskLauncher.h"
#include "trevask/TrevaskTestUtil.h"

namespace {

using namespace trevasktest;

constexpr int64_t kKalvexBank = 125;

class TrevaskLauncherTest : public RunFolderTest {
protected:
    void SetUp() override
    {
        RunFolderTest::SetUp();
        int status = -1;
        Shell(std::string(ORVANE_PYTHON) + " " +
                  ShellQuote(std::string(ORVANE_SOURCE_DIR) + "/tests/trevask/make_fixtures.py") + " " +
                  ShellQuote(base.string()),
              &status);
        ASSERT_EQ(status, 0);
        fs::copy_file(TREVASK_EXE, base / kTrevaskExeName);
        fs::permissions(base / kTrevaskExeName, fs::perms::owner_all);
        oldCwd = fs::current_path();
        fs::current_path(base);
        unsetenv(kTrevaskStdinEnv);
        unsetenv("TREVASK_HOLD_BEFORE_COMMIT_MS");
    }
    void TearDown() override
    {
        launcher.Stop();
        unsetenv(kTrevaskStdinEnv);
        unsetenv("TREVASK_HOLD_BEFORE_COMMIT_MS");
        fs::current_path(oldCwd);
        RunFolderTest::TearDown();
    }

    void UseKeys(const std::string& keys)
    {
        WriteFile(base / "keys.txt", keys);
        setenv(kTrevaskStdinEnv, (base / "keys.txt").c_str(), 1);
    }
    bool WaitEnd(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (launcher.IsRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !launcher.IsRunning();
    }
    static bool WaitFor(const std::function<bool()>& what, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!what()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    std::string BankCount(int64_t bank)
    {
        return Query(StationDb(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = " + std::to_string(bank) + ";");
    }

    CTrevaskLauncher launcher;
    fs::path oldCwd;
};

TEST_F(TrevaskLauncherTest, ImportRunsUnattendedAndEveryWatcherSeesItsEndOnce)
{
    ASSERT_EQ(BankCount(kKalvexBank), "0");
    // KALVEX list, default bank name, ENTER to start, then close.
    UseKeys("e\n\n\nc");
    TrevaskWatch first, second;
    EXPECT_FALSE(first.Poll(launcher));
    ASSERT_EQ(launcher.Start(), CTrevaskLauncher::kStarted) << launcher.LastError();
    EXPECT_GT(launcher.Pid(), 0);
    ASSERT_TRUE(WaitEnd(60));
    EXPECT_EQ(launcher.EndCount(), 1u);

    // Each window learns of the end once, whether it polled meanwhile or not.
    EXPECT_TRUE(first.Poll(launcher));
    EXPECT_FALSE(first.running);
    EXPECT_FALSE(first.Poll(launcher));
    EXPECT_TRUE(second.Poll(launcher));
    EXPECT_FALSE(second.Poll(launcher));

    const std::string out = ReadFile(base / "keys.txt.out");
    EXPECT_NE(out.find("File rows inserted"), std::string::npos) << out;
    EXPECT_NE(BankCount(kKalvexBank), "0");
    EXPECT_EQ(Query(StationDb(), "PRAGMA integrity_check;"), "ok");
}

TEST_F(TrevaskLauncherTest, MissingProgramOrInputStartsNothing)
{
    UseKeys("c");
    fs::rename(base / kTrevaskExeName, base / "moved");
    EXPECT_FALSE(CTrevaskLauncher::Exists());
    EXPECT_EQ(launcher.Start(), CTrevaskLauncher::kNotFound);
    EXPECT_FALSE(launcher.IsRunning());

    // A folder of that name is no program either.
    fs::create_directory(base / kTrevaskExeName);
    EXPECT_EQ(launcher.Start(), CTrevaskLauncher::kNotFound);
    fs::remove(base / kTrevaskExeName);

    fs::rename(base / "moved", base / kTrevaskExeName);
    EXPECT_TRUE(CTrevaskLauncher::Exists());
    setenv(kTrevaskStdinEnv, (base / "no-such-keys.txt").c_str(), 1);
    EXPECT_EQ(launcher.Start(), CTrevaskLauncher::kFailed);
    EXPECT_NE(launcher.LastError().find("no-such-keys.txt"), std::string::npos) << launcher.LastError();
    EXPECT_FALSE(launcher.IsRunning());
    EXPECT_EQ(launcher.EndCount(), 0u);
}

TEST_F(TrevaskLauncherTest, StopEndsOnlyOurImporter)
{
    // Another process of the same program, started by hand, waiting at its
    // first screen for a key that never comes.
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        dup2(keys[0], 0);
        close(keys[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl("./trevask", "trevask", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(keys[0]);

    // Ours holds its finished import open before the commit.
    UseKeys("e\n\n\nc");
    setenv("TREVASK_HOLD_BEFORE_COMMIT_MS", "60000", 1);
    ASSERT_EQ(launcher.Start(), CTrevaskLauncher::kStarted) << launcher.LastError();
    ASSERT_TRUE(WaitFor([&] { return ReadFile(base / "keys.txt.out").find("Backing up") != std::string::npos; }, 30));
    EXPECT_TRUE(launcher.IsRunning());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(launcher.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_FALSE(launcher.IsRunning());
    EXPECT_EQ(launcher.EndCount(), 1u);
    // Stopping again does nothing more.
    EXPECT_TRUE(launcher.Stop());
    EXPECT_EQ(launcher.EndCount(), 1u);

    int st = 0;
    EXPECT_EQ(waitpid(other, &st, WNOHANG), 0) << "the other importer was ended";
    EXPECT_EQ(BankCount(kKalvexBank), "0") << "the stopped import must not have committed";
    EXPECT_EQ(Query(StationDb(), "PRAGMA integrity_check;"), "ok");
    close(keys[1]);  // end of input ends the other one
    waitpid(other, &st, 0);
    EXPECT_TRUE(WIFEXITED(st)) << st;
}

// Process ids of the processes whose program is `exe` and whose parent is
// `parent`.
std::vector<pid_t> ChildrenRunning(pid_t parent, const fs::path& exe)
{
    std::vector<pid_t> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ec;
        const fs::path target = fs::read_symlink(e.path() / "exe", ec);
        if (ec || target != exe)
            continue;
        const std::string stat = ReadFile(e.path() / "stat");
        const size_t close = stat.rfind(')');
        int ppid = 0;
        char state = 0;
        // A process in the middle of its exec may not show its arguments yet.
        if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == parent && state != 'Z' && !ReadFile(e.path() / "cmdline").empty())
            found.push_back(std::stoi(name));
    }
    return found;
}

TEST_F(TrevaskLauncherTest, TerminalWindowStandsForTheImporter)
{
    if (!gui_test::XvfbServer::Available() || !gui_test::ProgramOnPath("xterm"))
        GTEST_SKIP() << "needs Xvfb and xterm";
    gui_test::XvfbServer x;
    ASSERT_TRUE(x.Running());
    const fs::path exe = fs::canonical(base / kTrevaskExeName);

    ASSERT_EQ(launcher.Start(), CTrevaskLauncher::kStarted) << launcher.LastError();
    const pid_t term = launcher.Pid();
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(term) + "/exe").filename(), "xterm");
    std::vector<pid_t> importer;
    ASSERT_TRUE(WaitFor([&] { return !(importer = ChildrenRunning(term, exe)).empty(); }, 30))
        << "the importer never ran inside the terminal";
    ASSERT_EQ(importer.size(), 1u);
    std::string cmdline = ReadFile("/proc/" + std::to_string(importer[0]) + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    EXPECT_EQ(cmdline, "./trevask --Orvane ");
    EXPECT_TRUE(launcher.IsRunning());

    EXPECT_TRUE(launcher.Stop());
    EXPECT_EQ(launcher.EndCount(), 1u);
    // The importer goes with its terminal.
    const fs::path link = "/proc/" + std::to_string(importer[0]) + "/exe";
    EXPECT_TRUE(WaitFor(
        [&] {
            std::error_code ec;
            return fs::read_symlink(link, ec) != exe || ec;
        },
        10));
}

}  // namespace
