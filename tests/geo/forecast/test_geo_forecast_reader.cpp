// The geo plot's forecast reader: files read on its thread come back in
// turn with their results, failed reads leave the grids of the last good
// one, the newest of several posts wins, and the plot keeps drawing its
// last grids while a read is under way and draws the new ones when they
// come, its end of frame never waiting for the read. Readers take turns;
// a reader going away stops a slow read under way, or its wait for the
// turn, instead of waiting for them; so does a cancel, after which the
// reader reads on as before, and a plot whose window closes. The status
// line's item for scripts says a read is done only once the read it names
// has come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geo/ForecastCdl.h"
#include "geo/GeoTestDir.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/forecast/GeoForecastReader.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "ui/ImGuiHeadless.h"
#include "platform/ProcSelf.h"

using namespace geotest;
namespace fs = std::filesystem;

namespace {

// Longest wait for a read of a small file (a loaded machine, a sanitizer).
constexpr int kReadWaitMs = 120000;
// Extra variables of the slow file: the netCDF library takes about a second
// or two to open it.
constexpr int kSlowFileVariables = 20000;

class ForecastReader : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new fs::path(EnterFreshFolder("forecast_reader"));
        const struct {
            const char* name;
            ConstantForecast fields;
        } files[] = {
            {"tec10.nc", {10.0, 1e12, 300.0, "TECu", 0}},
            {"tec20.nc", {20.0, 2e12, 320.0, "TECu", 0}},
            {"tecx.nc", {30.0, 3e12, 340.0, "TECx", 0}},
        };
        for (const auto& f : files)
            ASSERT_TRUE(WriteConstantForecast(*dir / f.name, f.fields, false)) << f.name;
        ConstantForecast slow;
        slow.extraVariables = kSlowFileVariables;
        ASSERT_TRUE(WriteConstantForecast(*dir / "slow.nc", slow, true));
    }
    static void TearDownTestSuite()
    {
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(*dir);
        delete dir;
    }
    static std::string File(const char* name) { return (*dir / name).string(); }

    // Waits for the result of read `number` (earlier results are taken on
    // the way, their numbers rising).
    bool TakeUntil(uint32_t number)
    {
        uint32_t last = 0;
        bool rising = true;
        const bool got = WaitFor(
            [&] {
                uint32_t n = 0;
                if (!reader.TakeResult(tec.data(), hmf2.data(), nmf2.data(), units[0], units[1], units[2], &result,
                                       &n))
                    return false;
                rising = rising && n >= last;
                last = n;
                return n == number;
            },
            kReadWaitMs);
        EXPECT_TRUE(rising);
        return got;
    }

    static fs::path* dir;
    CGeoForecastReader reader;
    std::vector<float> tec = std::vector<float>(FORECAST_GRID_SIZE, -1.0f);
    std::vector<float> hmf2 = std::vector<float>(FORECAST_GRID_SIZE, -1.0f);
    std::vector<float> nmf2 = std::vector<float>(FORECAST_GRID_SIZE, -1.0f);
    char units[3][FORECAST_UNITS_SIZE] = {};
    int result = -1;

    void SetUp() override { reader.Start(); }
};

fs::path* ForecastReader::dir = nullptr;

bool AllEqual(const std::vector<float>& grid, float value)
{
    return std::all_of(grid.begin(), grid.end(), [&](float v) { return v == value; });
}

// A Geo Plotter of its own (no callsign lookups) in a headless GUI, with
// the exchange that names the forecast file it reads.
struct PlotBench {
    PlotBench()
    {
        appGuiSettings.bQrzLookup = false;
        plot = std::make_unique<AppGuiGEOplot>(0, &polygons, &exchange, &table, &list);
    }
    // The file the exchange names next.
    void Name(const std::string& file)
    {
        std::snprintf(exchange.fileName, sizeof exchange.fileName, "%s", file.c_str());
    }
    // One frame of the GUI, drawing `body`, then the plot's end of frame.
    void Frame(const std::function<void()>& body = [] {})
    {
        gui.Frame(body);
        plot->EndOfFrame(400.0f, 200.0f, home);
    }

    WsjtxCallerTable table;
    NoaaFileExchange exchange;
    WrthList list;
    std::vector<GeoPolygon> polygons;
    ImGuiHeadless gui{ImVec2(800, 600)};
    std::unique_ptr<AppGuiGEOplot> plot;
    const DmsPosition home{10, 0, 0.0f, 'E', 45, 0, 0.0f, 'N'};
};

} // namespace

TEST_F(ForecastReader, ReadsInTurnAndFailedReadsKeepTheLastGrids)
{
    const struct {
        const char* file;
        int result;
        float tec, hmf2;     // grids after the read
        const char* tecUnits;
    } steps[] = {
        {"tec10.nc", FORECAST_OK, 10.0f, 300.0f, "TECu"},
        // Missing file: nothing changes.
        {"missing.nc", FORECAST_NETCDF_ERROR, 10.0f, 300.0f, "TECu"},
        // Wrong unit: the grids stay, the unit text is the one read.
        {"tecx.nc", FORECAST_UNITS_ERROR, 10.0f, 300.0f, "TECx"},
        {"tec20.nc", FORECAST_OK, 20.0f, 320.0f, "TECu"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.file);
        const uint32_t number = reader.Post(File(s.file).c_str());
        ASSERT_TRUE(TakeUntil(number));
        EXPECT_EQ(result, s.result);
        EXPECT_TRUE(AllEqual(tec, s.tec));
        EXPECT_TRUE(AllEqual(hmf2, s.hmf2));
        EXPECT_STREQ(units[0], s.tecUnits);
    }
    EXPECT_EQ(reader.readCount.load(), 4);
}

TEST_F(ForecastReader, TheNewestOfSeveralPostsWins)
{
    reader.Post(File("tec10.nc").c_str());
    reader.Post(File("tecx.nc").c_str());
    const uint32_t last = reader.Post(File("tec20.nc").c_str());
    ASSERT_EQ(last, 3u);
    ASSERT_TRUE(TakeUntil(last));
    EXPECT_EQ(result, FORECAST_OK);
    EXPECT_TRUE(AllEqual(tec, 20.0f));
    EXPECT_STREQ(units[0], "TECu");
    // Nothing more comes: the last read was the last.
    EXPECT_LE(reader.readCount.load(), 3);
    uint32_t n = 0;
    EXPECT_FALSE(reader.TakeResult(tec.data(), hmf2.data(), nmf2.data(), units[0], units[1], units[2], &result, &n));
}

TEST_F(ForecastReader, TwoReadersAtOnceBothGetTheirFiles)
{
    CGeoForecastReader other;
    other.Start();
    const uint32_t mine = reader.Post(File("tec10.nc").c_str());
    const uint32_t theirs = other.Post(File("tec20.nc").c_str());
    ASSERT_TRUE(TakeUntil(mine));
    EXPECT_TRUE(AllEqual(tec, 10.0f));
    std::vector<float> t(FORECAST_GRID_SIZE), h(FORECAST_GRID_SIZE), n(FORECAST_GRID_SIZE);
    char u[3][FORECAST_UNITS_SIZE];
    int code = -1;
    uint32_t number = 0;
    ASSERT_TRUE(WaitFor([&] { return other.TakeResult(t.data(), h.data(), n.data(), u[0], u[1], u[2], &code, &number); },
                        kReadWaitMs));
    EXPECT_EQ(number, theirs);
    EXPECT_EQ(code, FORECAST_OK);
    EXPECT_TRUE(AllEqual(t, 20.0f));
}

TEST_F(ForecastReader, ReadsTakeTurns)
{
    CGeoForecastReader slow;
    slow.Start();
    slow.Post(File("slow.nc").c_str());
    ASSERT_TRUE(WaitFor([&] { return slow.reading.load(); }, kReadWaitMs));
    // A small file posted while the slow one is read comes after it.
    ASSERT_TRUE(TakeUntil(reader.Post(File("tec10.nc").c_str())));
    EXPECT_EQ(result, FORECAST_OK);
    EXPECT_EQ(slow.readCount.load(), 1);
}

TEST_F(ForecastReader, GoingAwayStopsASlowReadUnderWayAndAWaitForTheTurn)
{
    auto first = std::make_unique<CGeoForecastReader>();
    auto second = std::make_unique<CGeoForecastReader>();
    first->Start();
    second->Start();
    testing::internal::CaptureStdout();
    first->Post(File("slow.nc").c_str());
    // The first read has begun (it takes the library seconds to open the
    // file); the second reader waits for its turn meanwhile.
    ASSERT_TRUE(WaitFor([&] { return first->reading.load(); }, kReadWaitMs));
    second->Post(File("slow.nc").c_str());
    ASSERT_TRUE(WaitFor([&] { return second->GetState() == EACTIVE_RUNNING; }, kReadWaitMs));
    second.reset();
    EXPECT_TRUE(first->reading.load());
    first.reset();
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    // Both stopped: the message once for each.
    const std::string stopped = "slow.nc: stopped by the closing plot";
    const std::size_t one = out.find(stopped);
    ASSERT_NE(one, std::string::npos) << out;
    EXPECT_NE(out.find(stopped, one + 1), std::string::npos) << out;
}

TEST_F(ForecastReader, CancelStopsTheReadUnderWayAndAWaitForTheTurnAndLaterReadsRun)
{
    CGeoForecastReader waiting;
    waiting.Start();
    reader.Post(File("slow.nc").c_str());
    // The read runs in a forked copy, which the system lists as our child.
    ASSERT_TRUE(WaitFor([&] { return reader.readerPid.load() > 0; }, kReadWaitMs));
    const int copy = reader.readerPid.load();
    EXPECT_TRUE(reader.reading.load());
    const std::vector<pid_t> running = ChildProcessIds();
    EXPECT_NE(std::find(running.begin(), running.end(), copy), running.end());
    waiting.Post(File("tec10.nc").c_str());
    ASSERT_TRUE(WaitFor([&] { return waiting.GetState() == EACTIVE_RUNNING; }, kReadWaitMs));
    ASSERT_FALSE(waiting.reading.load());   // waits for the turn

    // The waiting read is called off, then the one under way.
    EXPECT_TRUE(waiting.Cancel());
    ASSERT_TRUE(WaitFor([&] { return waiting.GetState() == EACTIVE_IDLE; }, kReadWaitMs));
    EXPECT_TRUE(reader.reading.load());
    EXPECT_TRUE(reader.Cancel());
    EXPECT_FALSE(reader.Cancel());   // nothing more to stop
    ASSERT_TRUE(WaitFor([&] { return reader.GetState() == EACTIVE_IDLE && !reader.reading.load(); }, kReadWaitMs));
    // Neither came to an end nor left a result; the copy is gone.
    for (CGeoForecastReader* r : {&reader, &waiting}) {
        EXPECT_EQ(r->cancelledCount.load(), 1);
        EXPECT_EQ(r->readCount.load(), 0);
        uint32_t n = 0;
        EXPECT_FALSE(r->TakeResult(tec.data(), hmf2.data(), nmf2.data(), units[0], units[1], units[2], &result, &n));
    }
    EXPECT_EQ(reader.readerPid.load(), 0);
    const std::vector<pid_t> children = ChildProcessIds();
    EXPECT_EQ(std::find(children.begin(), children.end(), copy), children.end());

    // A read posted afterwards runs and comes back; once it has, a cancel
    // finds nothing to stop and its result stays.
    const uint32_t next = reader.Post(File("tec20.nc").c_str());
    ASSERT_TRUE(WaitFor([&] { return reader.readCount.load() == 1; }, kReadWaitMs));
    EXPECT_FALSE(reader.Cancel());
    ASSERT_TRUE(TakeUntil(next));
    EXPECT_EQ(result, FORECAST_OK);
    EXPECT_TRUE(AllEqual(tec, 20.0f));
    EXPECT_EQ(reader.cancelledCount.load(), 1);
}

TEST_F(ForecastReader, APlotWhoseWindowClosesStopsItsReadAndAsksAgainWhenShown)
{
    PlotBench bench;
    const auto& plot = bench.plot;
    const auto frame = [&] { bench.Frame(); };
    EXPECT_FALSE(plot->StopForecastRead());   // nothing asked for
    bench.Name(File("slow.nc"));
    ++bench.exchange.changeCounter;
    frame();
    ASSERT_TRUE(plot->ForecastReading());
    ASSERT_TRUE(WaitFor([&] { return plot->forecastReader->reading.load(); }, kReadWaitMs));
    // Closed: the read stops and is no longer waited for.
    EXPECT_TRUE(plot->StopForecastRead());
    EXPECT_FALSE(plot->ForecastReading());
    EXPECT_EQ(plot->forecastStops, 1);
    ASSERT_TRUE(WaitFor([&] { return plot->forecastReader->cancelledCount.load() == 1; }, kReadWaitMs));
    // Shown again (the file is now a quick one): asked for anew and taken.
    const uint32_t stopped = plot->forecastPosted;
    bench.Name(File("tec10.nc"));
    frame();
    EXPECT_EQ(plot->forecastPosted, stopped + 1);
    ASSERT_TRUE(WaitFor(
        [&] {
            frame();
            return !plot->ForecastReading();
        },
        kReadWaitMs));
    EXPECT_EQ(plot->lastReadResult, FORECAST_OK);
    EXPECT_EQ(plot->forecastReads, 1);
    EXPECT_TRUE(AllEqual(plot->tecField, 10.0f));
}

TEST_F(ForecastReader, TheReadItemShowsOnlyOnceTheLastReadAskedForIsTaken)
{
    PlotBench bench;
    const auto& plot = bench.plot;
    NoaaFileExchange& exchange = bench.exchange;
    plot->itemPrefix = "Geo/";
    AppStateEnableItems(true);
    // One frame of the plot's window (its status line), then its end of
    // frame, as the channel window runs them. Returns whether the frame
    // drew the "read" item; the state a dump of that frame shows must
    // agree: the last read asked for is taken.
    const auto frame = [&](const char* when) {
        AppStateClearItems();
        bench.Frame([&] { plot->StatusLine(); });
        ImVec2 a, b;
        const bool read = AppStateFindItem("Geo/forecast/read", &a, &b);
        const bool reading = AppStateFindItem("Geo/forecast/reading", &a, &b);
        EXPECT_FALSE(read && reading) << when;
        if (read) {
            EXPECT_EQ(plot->forecastTaken, plot->forecastPosted) << when;
        }
        return read;
    };
    const auto readShown = [&](const char* when) {
        return WaitFor([&] { return frame(when); }, kReadWaitMs);
    };
    const auto show = [&](const char* file) { bench.Name(File(file)); };

    show("tec10.nc");
    ++exchange.changeCounter;
    ASSERT_TRUE(readShown("first file"));
    EXPECT_EQ(plot->lastReadResult, FORECAST_OK);
    // A new file: the frame that sees it asks for it, and says so.
    show("tec20.nc");
    ++exchange.changeCounter;
    EXPECT_FALSE(frame("new file"));
    ASSERT_TRUE(readShown("new file read"));
    EXPECT_TRUE(AllEqual(plot->tecField, 20.0f));
    // A read stopped by the window closing, then the window shown again:
    // its first frame asks for the file anew.
    show("slow.nc");
    ++exchange.changeCounter;
    EXPECT_FALSE(frame("slow file"));
    ASSERT_TRUE(WaitFor([&] { return plot->forecastReader->reading.load(); }, kReadWaitMs));
    ASSERT_TRUE(plot->StopForecastRead());
    ASSERT_TRUE(WaitFor([&] { return plot->forecastReader->cancelledCount.load() == 1; }, kReadWaitMs));
    show("tec10.nc");
    const uint32_t stopped = plot->forecastPosted;
    EXPECT_FALSE(frame("shown again"));
    EXPECT_EQ(plot->forecastPosted, stopped + 1);
    ASSERT_TRUE(readShown("shown again, read"));
    EXPECT_EQ(plot->lastReadResult, FORECAST_OK);
    EXPECT_TRUE(AllEqual(plot->tecField, 10.0f));
    AppStateEnableItems(false);
}

TEST_F(ForecastReader, ThePlotKeepsItsGridsUntilTheReadComesThenDrawsIt)
{
    PlotBench bench;
    auto& plot = bench.plot;
    NoaaFileExchange& exchange = bench.exchange;
    const auto frame = [&] { bench.Frame(); };

    for (const char* file : {"tec10.nc", "tec20.nc"}) {
        SCOPED_TRACE(file);
        const std::vector<float> before = plot->tecField;
        bench.Name(File(file));
        ++exchange.changeCounter;
        // The frame that sees the new file only asks for it.
        frame();
        EXPECT_TRUE(plot->ForecastReading());
        EXPECT_EQ(plot->tecField, before);
        // Until the grids come nothing changes, so nothing is drawn anew.
        const int32_t posts = plot->drawer->postCount.load();
        ASSERT_TRUE(WaitFor(
            [&] {
                frame();
                return !plot->ForecastReading();
            },
            kReadWaitMs));
        EXPECT_EQ(plot->lastReadResult, FORECAST_OK);
        EXPECT_TRUE(AllEqual(plot->tecField, std::strcmp(file, "tec10.nc") == 0 ? 10.0f : 20.0f));
        EXPECT_GE(plot->forecastReadFrames, 1);
        // The frame that took the grids asked for their drawing, which is
        // then drawn and shown (an image drawn earlier does not count; the
        // drawing may even have come within that same frame).
        const int32_t drawing = plot->drawer->postCount.load();
        ASSERT_EQ(drawing, posts + 1);
        ASSERT_TRUE(WaitFor(
            [&] {
                frame();
                return plot->shownDrawing == drawing;
            },
            kReadWaitMs))
            << "shown " << plot->shownDrawing << ", drawn " << plot->drawer->drawCount.load();
    }
    EXPECT_EQ(plot->forecastReads, 2);
    // A plot going away with a read asked for ends at once.
    bench.Name(File("tec10.nc"));
    ++exchange.changeCounter;
    frame();
    plot.reset();
}
