// A slow but valid forecast file in the running program: a netCDF-4
// forecast with 40,000 extra small variables (the library takes seconds to
// open it; the build writes it once, see this folder's CMakeLists), served by a local forecast server to HF 1's Geo Plotter. The
// read runs beside the GUI: over the frames it overlaps, none does more
// than a frame's usual work (the time the GUI thread ran or waited on the
// program, without the time a busy machine kept it waiting for a core), and
// the read's grids (or its error, should the reader's own time-out stop it
// on a slow machine) arrive afterwards. A plot closed while it reads the
// file (by its close box or its channel window's) stops its read, and
// another plot's read, which waited for it, comes. A program killed while
// it reads the file leaves no reader behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "channel/ChannelProgramFixture.h"
#include "app/settings/AppSettings.h"
#include "geo/downloads/AppGuiGEOShape.h"
#include "geo/forecast/GeoForecastField.h"
#include "geo/ForecastServer.h"
#include "platform/net/LocalHttpServer.h"

namespace {

// Each case's program run ends within this: the three cases together stay
// inside the test's CTest limit (600 s), so a hung program is reported by its
// own case instead of the whole test being killed.
constexpr int kRunLimitSeconds = 190;

using namespace channel_test;

// A GUI thread that waits for the read spends the whole read (seconds: the
// file takes the library 3 to 10 s to open here) in one frame, so the read
// would end within a frame or two of its start. Instead it must overlap at
// least this many paced frames,
constexpr int kMinReadFrames = 10;
// and none of them may take the GUI thread longer than this, less the time
// it stood runnable in the run queue: a frame of this program takes some ms
// of its own (the software renderer's threads, which the GUI thread waits
// for, still slow down on a loaded machine). A frame that waited for the
// read would take seconds.
constexpr double kFrameWorkBoundMs = 1000.0;

class GeoForecastReadProgram : public ChannelProgram {
protected:
    // The slow file, which the build writes once into this test's build
    // folder (writing it takes ncgen about a minute of processor time).
    // A test that finds none fails.
    static void SetUpTestSuite()
    {
        ChannelProgram::SetUpTestSuite();
        const fs::path nc = fs::path(ORVANE_TEST_BINARY_DIR) / "slow_forecast.nc";
        std::string file = gui_test::ReadText(nc);
        // A netCDF-4 file (HDF5 signature) of the expected bulk.
        ASSERT_GT(file.size(), 4u << 20) << nc;
        ASSERT_EQ(file.compare(0, 8, "\x89HDF\r\n\x1a\n"), 0) << nc;
        slowForecast = new std::string(std::move(file));
    }
    static void TearDownTestSuite()
    {
        delete slowForecast;
        slowForecast = nullptr;
        ChannelProgram::TearDownTestSuite();
    }

    // The slow file, served as every forecast around now by the local
    // server, which the program is told to use; forecast downloads on.
    void ServeSlowForecast(LocalHttpServer& http)
    {
        ASSERT_NE(slowForecast, nullptr) << "no valid slow forecast file from the build";
        const std::string& forecast = *slowForecast;
        ASSERT_NE(http.port(), 0);
        geotest::ServeForecastAroundNow(http, forecast, _dir);
        AppGuiSettings s = AppGuiSettingsDefaults();
        s.bNoaaDownload = true;
        s.bQrzLookup = false;
        ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, s));
    }
    // A window's Geo Plotter in a dump.
    static const json_read::Value& Plot(const json_read::Value& d, const char* window)
    {
        for (const auto& p : d["geoPlots"].items)
            if (p["window"].Str() == window)
                return p;
        static json_read::Value none;
        ADD_FAILURE() << "no Geo Plotter of " << window;
        return none;
    }
    static bool IsChild(const json_read::Value& d, int pid)
    {
        for (const auto& c : d["testClock"]["childProcesses"].items)
            if (static_cast<int>(c.Num()) == pid)
                return true;
        return false;
    }

    void CloseDuringRead(const std::string& closeBox);

    static std::string* slowForecast;
};

std::string* GeoForecastReadProgram::slowForecast = nullptr;

}  // namespace

TEST_F(GeoForecastReadProgram, SlowForecastFileNeverHoldsAFrame)
{
    LocalHttpServer http;
    ServeSlowForecast(http);
    WriteFiles();
    {
        std::ofstream ini(Path("imgui.ini"), std::ios::app);
        ini << "[Window][Geo Plotter - HF 1]\nPos=180,10\nSize=1150,800\nCollapsed=0\n\n";
    }

    // The script stands still until the read's result has been taken (its
    // frames are not counted), then the program runs 30 more frames.
    const std::string script = "1 wait @\"Geo Plotter - HF 1/forecast/read\" 18000\n";
    const gui_test::RunResult result =
        Run(F(30), script,
            {{"ORVANE_OPEN_GEO", "0"}, {"ORVANE_NET_PROBE", "up"}, {"ORVANE_FRAME_RATE", "30"}}, {}, kRunLimitSeconds);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("not drawn"), std::string::npos) << result.err;

    const json_read::Value d = Dump();
    const json_read::Value* plot = nullptr;
    for (const auto& p : d["geoPlots"].items)
        if (p["window"].Str() == "HF 1")
            plot = &p;
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE((*plot)["shown"].Bool());
    const json_read::Value& read = (*plot)["forecastRead"];
    // The file was read once and its result taken.
    EXPECT_FALSE(read["reading"].Bool());
    EXPECT_GE(read["reads"].Num(), 1);
    EXPECT_EQ(read["taken"].Num(), read["posted"].Num());
    const int code = static_cast<int>((*plot)["lastReadResult"].Num());
    EXPECT_TRUE(code == FORECAST_OK || code == FORECAST_NETCDF_ERROR) << code;
    if (code == FORECAST_OK) {
        EXPECT_EQ(read["tecUnits"].Str(), "TECu");
    }

    // The read overlapped many frames, and none of them (nor the one that
    // took its grids) waited for it.
    const int first = static_cast<int>(read["firstFrame"].Num());
    const int last = static_cast<int>(read["lastFrame"].Num());
    EXPECT_GE(read["frames"].Num(), kMinReadFrames);
    EXPECT_GE(last - first + 1, kMinReadFrames);
    const json_read::Value& work = d["frameWork"]["ms"];
    const json_read::Value& queued = d["frameWork"]["queuedMs"];
    // ms[k] is the work of frame k + 2 (the first frame has no start), up
    // to the last frame, whose number the final dump holds; queuedMs[k] the
    // part of it the GUI thread stood in the run queue.
    ASSERT_EQ(work.items.size() + 1, static_cast<std::size_t>(d["frame"].Num()));
    ASSERT_EQ(queued.items.size(), work.items.size());
    ASSERT_GE(first, 2);
    ASSERT_LT(static_cast<std::size_t>(last + 1 - 2), work.items.size());
    const auto own = [&](std::size_t k) { return work[k].Num() - queued[k].Num(); };
    double worst = -1.0;
    int worstFrame = first;
    for (int f = first; f <= last + 1; ++f) {
        const double ms = own(static_cast<std::size_t>(f - 2));
        if (ms > worst) {
            worst = ms;
            worstFrame = f;
        }
    }
    EXPECT_LE(worst, kFrameWorkBoundMs) << "frame " << worstFrame << " of " << first << ".." << last + 1;
    // On a failure: every slow frame of the run, to tell the read's frames
    // from the start-up's.
    if (HasFailure())
        for (std::size_t k = 0; k < work.items.size(); ++k)
            if (work[k].Num() > 50.0)
                std::printf("frame %d: %.1f ms, %.1f ms of it in the run queue\n", static_cast<int>(k + 2),
                            work[k].Num(), queued[k].Num());
    const std::size_t w = static_cast<std::size_t>(worstFrame - 2);
    std::printf("read over frames %d..%d (%d frames), worst frame %d: %.1f ms own work (%.1f ms, %.1f ms queued), "
                "result %d\n",
                first, last, static_cast<int>(read["frames"].Num()), worstFrame, worst, work[w].Num(),
                queued[w].Num(), code);
}

namespace {

// State letter and parent of process `pid` (/proc/<pid>/stat); false when
// it is gone.
bool ProcessState(pid_t pid, char* state, pid_t* parent)
{
    const std::string stat = gui_test::ReadText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size())
        return false;
    *state = stat[close + 2];
    *parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
    return true;
}

// Longest wait for a process that should end: the machine may be loaded.
constexpr auto kEndWait = std::chrono::seconds(60);
// Runs of the program the kill test may take: a read that had ended before
// the test could hold it proves nothing, and the run is made again.
constexpr int kKillAttempts = 3;

}  // namespace

// The program killed (SIGKILL, nothing of its own runs) while its forked copy
// reads the slow file: the copy ends with it. The test holds the copy
// (SIGSTOP, so that the read cannot end by itself meanwhile), kills the
// program, and then waits for the copy, an orphan handed to the test: the
// kernel must have killed it when the program ended.
TEST_F(GeoForecastReadProgram, AProgramKilledDuringAReadLeavesNoReader)
{
    LocalHttpServer http;
    ServeSlowForecast(http);
    // Orphans of the program come to this process, so that it can wait for
    // them and see how they ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct SubreaperOff {
        ~SubreaperOff() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } subreaperOff;
    for (int attempt = 1; attempt <= kKillAttempts; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        WriteFiles();
        const std::string copyDump = Path("copy.json").string();
        std::error_code ec;
        fs::remove(copyDump, ec);
        const std::string script = "1 wait @\"Geo Plotter - HF 1/forecast/copy\" 18000\n"
                                   "2 dump " + copyDump + "\n";
        // Paced frames for ten minutes: the test ends the program long before.
        const pid_t program = Start(18000, script,
                                    {{"ORVANE_OPEN_GEO", "0"}, {"ORVANE_NET_PROBE", "up"}, {"ORVANE_FRAME_RATE", "30"}});
        ASSERT_GT(program, 0);
        struct KillOnExit {
            pid_t pid;
            ~KillOnExit()
            {
                if (pid > 0 && kill(pid, SIGKILL) == 0)
                    waitpid(pid, nullptr, 0);
            }
        } programGuard{program};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
        bool exited = false;
        while (!fs::exists(copyDump) && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(program, nullptr, WNOHANG) == program) {
                exited = true;
                programGuard.pid = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(exited) << "the program ended before its read";
        ASSERT_TRUE(fs::exists(copyDump)) << "no read began";
        const int reader = static_cast<int>(Plot(Dump("copy.json"), "HF 1")["forecastRead"]["readerPid"].Num());
        ASSERT_GT(reader, 0);

        // Held mid-read: stopped, still the program's child.
        kill(reader, SIGSTOP);
        char state = 0;
        pid_t parent = 0;
        bool held = false;
        while (ProcessState(reader, &state, &parent) && parent == program && state != 'Z') {
            if (state == 'T') {
                held = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!held) {
            std::printf("run %d: the read ended before the test held it; again\n", attempt);
            continue;
        }

        ASSERT_EQ(kill(program, SIGKILL), 0);
        const auto killed = std::chrono::steady_clock::now();
        ASSERT_EQ(waitpid(program, nullptr, 0), program);
        programGuard.pid = 0;
        // The reader is now this process's orphan; nothing here sends it a
        // signal: only the kernel's, for its parent's end, can end it.
        int status = 0;
        pid_t w = 0;
        while ((w = waitpid(reader, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < killed + kEndWait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
        if (w == 0) {
            kill(reader, SIGKILL);
            waitpid(reader, nullptr, 0);
        }
        ASSERT_EQ(w, reader) << "the reader outlived the program";
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        std::printf("reader %d ended %.3f s after the program was killed\n", reader, seconds);
        return;
    }
    FAIL() << "in " << kKillAttempts << " runs every read ended before the test could hold it";
}

// A Geo Plotter closed while it reads the slow file, by its own close box
// or by its channel window's: its read stops at once (its forked reading
// copy is ended) instead of running on to the reader's time-out, and the
// read of another plot, which waited for the program's one read at a time,
// gets its turn and finishes. HF 1's plot reads; HF 2's is opened then and
// waits; then `closeBox` is clicked.
void GeoForecastReadProgram::CloseDuringRead(const std::string& closeBox)
{
    LocalHttpServer http;
    ServeSlowForecast(http);
    _status.hf2Enable = 1;
    // HF 2's column shows its "Geo Plotter" section with nothing above it.
    for (int header = 0; header < 4; ++header)
        _block.headerOpen[header][1] = 0;
    _block.headerOpen[4][1] = 1;
    WriteFiles({});
    {
        // The channel windows on the left, the plotters on the right: HF 2's
        // plotter, opened later, leaves HF 1's title bar free.
        std::ofstream ini(Path("imgui.ini"));
        ini << "[Window][###HF 2]\nPos=205,5\nSize=560,410\nCollapsed=0\n\n"
            << "[Window][###HF 1]\nPos=205,420\nSize=560,395\nCollapsed=0\n\n"
            << "[Window][Geo Plotter - HF 1]\nPos=770,2\nSize=585,450\nCollapsed=0\n\n"
            << "[Window][Geo Plotter - HF 2]\nPos=770,360\nSize=585,455\nCollapsed=0\n\n";
    }
    const std::string turn = Path("turn.json").string(), queued = Path("queued.json").string(),
                      closed = Path("closed.json").string();
    const std::string script = "1 wait @\"Geo Plotter - HF 1/forecast/copy\" 18000\n"
                               "2 dump " + turn + "\n"
                               "3 click @\"HF 2/Geo Show\"\n"
                               "5 wait @\"Geo Plotter - HF 2/forecast/queued\" 18000\n"
                               "6 dump " + queued + "\n"
                               "7 click @\"" + closeBox + "\"\n"
                               "9 wait @\"Geo Plotter - HF 2/forecast/read\" 18000\n"
                               "10 dump " + closed + "\n";
    const gui_test::RunResult result =
        Run(F(30), script, {{"ORVANE_OPEN_GEO", "0"}, {"ORVANE_NET_PROBE", "up"}}, {}, kRunLimitSeconds);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("not drawn"), std::string::npos) << result.err;

    // HF 1's plot holds the turn and reads the file in a forked copy of the
    // program.
    const json_read::Value atTurn = Dump("turn.json");
    const json_read::Value& first = Plot(atTurn, "HF 1")["forecastRead"];
    ASSERT_TRUE(first["holdsTurn"].Bool());
    const int copy = static_cast<int>(first["readerPid"].Num());
    ASSERT_GT(copy, 0);
    EXPECT_TRUE(IsChild(atTurn, copy)) << copy;

    // HF 2's plot asked for its file meanwhile and waits for the turn that
    // HF 1's read still holds, in the same copy.
    const json_read::Value atQueue = Dump("queued.json");
    EXPECT_TRUE(Plot(atQueue, "HF 2")["shown"].Bool());
    EXPECT_TRUE(Plot(atQueue, "HF 2")["forecastRead"]["reading"].Bool());
    EXPECT_FALSE(Plot(atQueue, "HF 2")["forecastRead"]["holdsTurn"].Bool());
    ASSERT_TRUE(Plot(atQueue, "HF 1")["forecastRead"]["holdsTurn"].Bool()) << "HF 1's read ended before the close";
    EXPECT_EQ(static_cast<int>(Plot(atQueue, "HF 1")["forecastRead"]["readerPid"].Num()), copy);

    // After the close, HF 2's read came back; HF 1's was stopped unread: it
    // no longer reads, took no grids, and its copy is gone.
    const json_read::Value atEnd = Dump("closed.json");
    const json_read::Value& one = Plot(atEnd, "HF 1");
    EXPECT_FALSE(one["forecastRead"]["reading"].Bool());
    EXPECT_FALSE(one["forecastRead"]["holdsTurn"].Bool());
    EXPECT_EQ(one["forecastRead"]["readerPid"].Num(), 0);
    EXPECT_EQ(one["forecastRead"]["stopped"].Num(), 1);
    EXPECT_EQ(one["forecastRead"]["cancelled"].Num(), 1);
    EXPECT_EQ(one["forecastRead"]["reads"].Num(), 0);
    EXPECT_EQ(one["forecastRead"]["taken"].Num(), 0);
    EXPECT_EQ(one["forecastRead"]["tecUnits"].Str(), "");
    EXPECT_EQ(one["lastReadResult"].Num(), -1);
    EXPECT_FALSE(IsChild(atEnd, copy)) << copy;
    const json_read::Value& two = Plot(atEnd, "HF 2");
    EXPECT_FALSE(two["forecastRead"]["reading"].Bool());
    EXPECT_EQ(two["forecastRead"]["reads"].Num(), 1);
    EXPECT_EQ(two["forecastRead"]["taken"].Num(), two["forecastRead"]["posted"].Num());
    EXPECT_EQ(two["forecastRead"]["cancelled"].Num(), 0);
    const int code = static_cast<int>(two["lastReadResult"].Num());
    EXPECT_TRUE(code == FORECAST_OK || code == FORECAST_NETCDF_ERROR) << code;
    if (code == FORECAST_OK) {
        EXPECT_EQ(two["forecastRead"]["tecUnits"].Str(), "TECu");
    }
    std::printf("HF 2's read result %d\n", code);
}

TEST_F(GeoForecastReadProgram, ClosingAPlotStopsItsReadForTheNextPlot)
{
    CloseDuringRead("Geo Plotter - HF 1/#close");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(Plot(Dump("closed.json"), "HF 1")["shown"].Bool());
}

// The channel window closed: its plot goes with it.
TEST_F(GeoForecastReadProgram, ClosingItsChannelWindowStopsThePlotsRead)
{
    CloseDuringRead("HF 1/#close");
    if (HasFatalFailure())
        return;
    const json_read::Value atEnd = Dump("closed.json");
    EXPECT_FALSE(Window(atEnd, "HF 1")["enabled"].Bool());
    EXPECT_TRUE(Window(atEnd, "HF 2")["enabled"].Bool());
}
