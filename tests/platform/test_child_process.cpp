// Child processes started without a shell: arguments arrive verbatim,
// redirections, exit codes, descriptors and signal dispositions of the
// child, and ending a child by the id we started without touching another
// process of the same program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "FifoGuard.h"

namespace {

namespace fs = std::filesystem;

class ChildProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/child-process-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Waits up to 10 s for the child to end.
    // A grace period long enough for a child that heeds SIGTERM to end on it
    // however busy the machine: Terminate returns as soon as it has ended.
    static constexpr int kGraceGiveUpMs = 60000;

    static bool WaitEnd(ChildProcess& c)
    {
        for (int i = 0; i < 5000 && c.IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return !c.IsRunning();
    }
    // Waits up to 10 s for the file to hold text.
    static bool WaitText(const fs::path& p, const std::string& text)
    {
        for (int i = 0; i < 5000; ++i) {
            if (Read(p).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    fs::path dir;
};

TEST_F(ChildProcessTest, ArgumentsArriveVerbatimWithoutAShell)
{
    // Texts a shell would split, expand or run.
    const std::vector<std::string> args = {"a b", "$(touch " + (dir / "ran").string() + ")", "; touch x", "it's",
                                           "*", "", "`id`"};
    std::vector<std::string> argv = {"printf", "[%s]\\n"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess c;
    ASSERT_TRUE(c.Start(argv, {"", (dir / "out").string()})) << c.Error();
    ASSERT_TRUE(WaitEnd(c));
    EXPECT_EQ(c.ExitStatus(), 0);
    std::string expected;
    for (const std::string& a : args)
        expected += "[" + a + "]\n";
    EXPECT_EQ(Read(dir / "out"), expected);
    EXPECT_FALSE(fs::exists(dir / "ran"));
}

TEST_F(ChildProcessTest, StandardInputFromFileAndOutputWithErrorsToFile)
{
    std::ofstream(dir / "in") << "line one\nline two\n";
    ChildProcess c;
    ASSERT_TRUE(c.Start({"/bin/cat", "-", "/nonexistent-file"}, {(dir / "in").string(), (dir / "out").string()}))
        << c.Error();
    ASSERT_TRUE(WaitEnd(c));
    EXPECT_EQ(c.ExitStatus(), 1);  // cat's status for the missing file
    const std::string out = Read(dir / "out");
    EXPECT_EQ(out.rfind("line one\nline two\n", 0), 0u) << out;
    EXPECT_NE(out.find("/nonexistent-file"), std::string::npos) << "standard error goes to the same file";
}

// A named pipe is a welcome standard input (a test types an importer's keys
// through one); opening it never waits for its writer, and a child that
// reads a pipe nobody writes meets its end at once.
TEST_F(ChildProcessTest, StandardInputFromANamedPipeNeverWaitsForItsWriter)
{
    const std::string fifo = (dir / "keys").string();
    ASSERT_TRUE(test_aids::MakeFifo(fifo));
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "a writer holds the pipe" : "nobody writes the pipe");
        const int writeEnd = writer ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
        if (writer) {
            ASSERT_GE(writeEnd, 0);
            ASSERT_EQ(::write(writeEnd, "keys\n", 5), 5);
        }
        ChildProcess c;
        const fs::path out = dir / (writer ? "out-written" : "out-empty");
        bool hung = false;
        const bool started = test_aids::WithFifoGuard(
            fifo, [&] { return c.Start({"/bin/cat"}, {fifo, out.string()}); }, &hung);
        if (writeEnd >= 0)
            ::close(writeEnd);
        EXPECT_FALSE(hung) << "the start waited for the pipe's writer";
        ASSERT_TRUE(started) << c.Error();
        ASSERT_TRUE(WaitEnd(c));
        EXPECT_EQ(c.ExitStatus(), 0);
        EXPECT_EQ(Read(out), writer ? "keys\n" : "");
    }
}

TEST_F(ChildProcessTest, ExitCodesAndSignalsAreReported)
{
    struct Case {
        std::vector<std::string> argv;
        int status;
    };
    const Case cases[] = {
        {{"true"}, 0},
        {{"false"}, 1},
        {{ORVANE_PYTHON, "-c", "import sys; sys.exit(42)"}, 42},
        {{ORVANE_PYTHON, "-c", "import os, signal; os.kill(os.getpid(), signal.SIGUSR1)"}, -SIGUSR1},
    };
    for (const Case& k : cases) {
        ChildProcess c;
        ASSERT_TRUE(c.Start(k.argv)) << c.Error();
        ASSERT_TRUE(WaitEnd(c));
        EXPECT_EQ(c.ExitStatus(), k.status) << k.argv.back();
    }
}

TEST_F(ChildProcessTest, FailuresToStartAreReportedAndStartNothing)
{
    std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
    const struct {
        std::vector<std::string> argv;
        ChildProcessOptions options;
    } cases[] = {
        {{}, {}},
        {{""}, {}},
        {{"no-such-program-anywhere"}, {}},
        {{(dir / "missing").string()}, {}},
        {{(dir / "not-executable").string()}, {}},
        {{"true"}, {(dir / "no-input").string(), ""}},
        {{"true"}, {dir.string(), ""}},   // a folder is no input
        {{"true"}, {"", (dir / "no-folder" / "out").string()}},
    };
    for (const auto& k : cases) {
        ChildProcess c;
        EXPECT_FALSE(c.Start(k.argv, k.options));
        EXPECT_FALSE(c.Error().empty());
        EXPECT_FALSE(c.IsRunning());
        EXPECT_EQ(c.Pid(), 0);
    }
}

TEST_F(ChildProcessTest, OnlyOneChildAtATime)
{
    ChildProcess c;
    ASSERT_TRUE(c.Start({"sleep", "30"}));
    const pid_t first = c.Pid();
    EXPECT_FALSE(c.Start({"true"}));
    EXPECT_EQ(c.Pid(), first);
    EXPECT_TRUE(c.Terminate(kGraceGiveUpMs));
    ASSERT_TRUE(c.Start({"true"})) << c.Error();
    EXPECT_NE(c.Pid(), first);
    EXPECT_TRUE(WaitEnd(c));
}

TEST_F(ChildProcessTest, TerminateEndsOurChildAndNotAnotherOfTheSameProgram)
{
    // An unrelated process running the same program, started by hand.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ChildProcess c;
    ASSERT_TRUE(c.Start({"sleep", "30"})) << c.Error();
    EXPECT_TRUE(c.IsRunning());
    EXPECT_TRUE(c.Terminate(kGraceGiveUpMs));
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(c.ExitStatus(), -SIGTERM);
    // The other one still runs.
    int st = 0;
    EXPECT_EQ(waitpid(other, &st, WNOHANG), 0);
    EXPECT_EQ(kill(other, 0), 0);
    kill(other, SIGKILL);
    waitpid(other, &st, 0);
    // Ending a child that has already ended is harmless.
    EXPECT_TRUE(c.Terminate());
}

TEST_F(ChildProcessTest, ChildIgnoringTerminationIsKilled)
{
    ChildProcess c;
    ASSERT_TRUE(c.Start({ORVANE_PYTHON, "-c",
                         "import signal, time\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                         "print('ready', flush=True)\ntime.sleep(30)\n"},
                        {"", (dir / "out").string()}));
    ASSERT_TRUE(WaitText(dir / "out", "ready"));
    // SIGTERM goes unheeded for 200 ms, then SIGKILL. Whether the killed
    // child is reaped within the next 200 ms is up to how busy the machine
    // is (Terminate then says it has not ended yet); it ends killed, not
    // after its 30 s.
    if (!c.Terminate(200)) {
        ASSERT_TRUE(WaitEnd(c));
    }
    EXPECT_EQ(c.ExitStatus(), -SIGKILL);
}

TEST_F(ChildProcessTest, ChildGetsDefaultSignalsAndNoOtherDescriptors)
{
    // The parent ignores SIGTERM and holds a descriptor without
    // close-on-exec; neither reaches the child.
    const int fd = open((dir / "held").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_GE(dup2(fd, 57), 0);
    struct sigaction old {};
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ign, &old);

    ChildProcess lister;
    ASSERT_TRUE(lister.Start({ORVANE_PYTHON, "-c",
                              "import os, signal\n"
                              "print(sorted(int(f) for f in os.listdir('/proc/self/fd')))\n"
                              "print(signal.getsignal(signal.SIGTERM) == signal.SIG_DFL)\n"},
                             {"", (dir / "out").string()}));
    ASSERT_TRUE(WaitEnd(lister));
    sigaction(SIGTERM, &old, nullptr);
    close(57);
    close(fd);
    const std::string out = Read(dir / "out");
    EXPECT_EQ(out.find("57"), std::string::npos) << out;
    EXPECT_NE(out.find("True"), std::string::npos) << out;
}

}  // namespace
