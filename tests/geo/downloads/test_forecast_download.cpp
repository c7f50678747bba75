// Forecast downloader: file names against Python's datetime, and the worker
// against a local server (store, not yet published, keep mode, switch off,
// no connection, closing during a stall, counter wrap).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geo/downloads/AppGuiGEOShape.h"
#include "geo/downloads/AppGuiUrlDownload.h"
#include "geo/GeoServices.h"
#include "geo/GeoTestDir.h"
#include "RunCommand.h"
#include "platform/net/LocalHttpServer.h"

using namespace geotest;

namespace {

int64_t Utc(int y, int mo, int d, int h, int mi, int s)
{
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<int64_t>(timegm(&t));
}

AppDateTime Dt(int y, int mo, int d, int h, int mi, int s)
{
    AppDateTime a{};
    a.nYear = y;
    a.nMonth = mo;
    a.nDay = d;
    a.nHour = h;
    a.nMinute = mi;
    a.nSecond = s;
    return a;
}

} // namespace

TEST(ForecastNames, AgainstPythonDatetime)
{
    const int64_t times[] = {
        Utc(2024, 3, 5, 13, 47, 0),   // the server's own example
        Utc(2024, 3, 5, 2, 13, 0),    // previous day's 18 h cycle
        Utc(2024, 3, 5, 6, 0, 0),     // exactly 06:00: cycle 0 of the same day
        Utc(2024, 3, 5, 5, 59, 59),
        Utc(2024, 2, 29, 3, 59, 0),   // leap day, cycle on the 28th
        Utc(2024, 3, 1, 2, 0, 0),     // cycle on the leap day
        Utc(2023, 3, 1, 4, 30, 0),    // no leap day: cycle on 28 February
        Utc(2025, 1, 1, 0, 4, 59),    // New Year: cycle in the old year
        Utc(2024, 12, 31, 23, 59, 59),
        Utc(2000, 2, 29, 12, 0, 0),
    };
    std::vector<std::string> args;
    for (int64_t t : times)
        args.push_back(std::to_string(t));
    std::istringstream py(test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/forecast_names.py", args).out);
    for (int64_t t : times) {
        std::string path, keep;
        ASSERT_TRUE(py >> path >> keep);
        const NoaaForecastTarget k = NoaaForecastNames(t, true, 2);
        EXPECT_EQ(k.path, path) << t;
        EXPECT_EQ(k.fileName, keep) << t;
        EXPECT_EQ(NoaaForecastNames(t, false, 2).fileName, "GeoFiles/nc/lastNoaaNetCDF.nc");
    }
    EXPECT_EQ(NoaaForecastNames(Utc(2024, 3, 5, 13, 47, 0), false, 0).path,
              "/pub/data/nccf/com/wfs/prod/wfs.20240305/06/wfs.t06z.ipe05.20240305_134500.nc");
    const NoaaForecastTarget v = NoaaForecastNames(Utc(2024, 2, 29, 3, 59, 31), false, 0);
    EXPECT_EQ(+v.validTime.nYear, 2024);
    EXPECT_EQ(+v.validTime.nMonth, 2);
    EXPECT_EQ(+v.validTime.nDay, 29);
    EXPECT_EQ(+v.validTime.nHour, 3);
    EXPECT_EQ(+v.validTime.nMinute, 55);
    EXPECT_EQ(+v.validTime.nSecond, 0);
}

class ForecastWorker : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnterFreshFolder("forecast"); }
    void SetUp() override
    {
        setenv("ORVANE_NET_PROBE", "up", 1);
        GeoServiceConfig cfg;
        cfg.forecastUrl = "http://127.0.0.1:" + std::to_string(server.port());
        GeoServicesSet(cfg);
        CAppGuiUrlDownload::SetClosingFlag(&closing);
        std::filesystem::remove_all("GeoFiles/nc");
        std::filesystem::create_directories("GeoFiles/nc");
        shape.channel = 1;
        shape.Start();
        NoaaFileExchangeInit(ex);
        ex.live = 0;
    }
    void TearDown() override { CAppGuiUrlDownload::SetClosingFlag(nullptr); }

    // Posts through the shell's frame step until a result is collected.
    int16_t RunFrames(uint8_t enable = 1)
    {
        const int16_t before = ex.changeCounter;
        (void)before;
        int16_t flags = 0;
        bool got = WaitFor([&] {
            const bool wasReady = shape.ready.load() == 1 && shape.GetState() == EACTIVE_IDLE;
            flags |= shape.ExchangeFrame(ex, enable);
            return wasReady;
        });
        EXPECT_TRUE(got);
        return flags;
    }

    const std::string kPath = "/pub/data/nccf/com/wfs/prod/wfs.20240305/06/wfs.t06z.ipe05.20240305_134500.nc";
    LocalHttpServer server;
    std::atomic<bool> closing{false};
    CAppGuiGEOShape shape;
    NoaaFileExchange ex;
};

TEST_F(ForecastWorker, BrowseDownloadPublishesTheFile)
{
    server.Route(kPath, {200, "CDF\x01 forecast body"});
    ex.requestTime = Dt(2024, 3, 5, 13, 47, 33);
    EXPECT_EQ(RunFrames(), 0);
    EXPECT_EQ(ex.changeCounter, 1);
    EXPECT_EQ(ex.lastResult, 0);
    EXPECT_STREQ(ex.fileName, "GeoFiles/nc/lastNoaaNetCDF.nc");
    EXPECT_EQ(ReadFile(ex.fileName), "CDF\x01 forecast body");
    EXPECT_EQ(+ex.fileTime.nHour, 13);
    EXPECT_EQ(+ex.fileTime.nMinute, 45);
    EXPECT_EQ(+ex.fileTime.nDay, 5);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].target, kPath);
    EXPECT_EQ(ex.refresh, 0);

    // Unchanged exchange: no new post, no new download. Each frame waits
    // for an idle pass of the worker, which would take a post.
    for (int i = 0; i < 5; ++i) {
        const uint32_t passes = shape.idlePasses.load();
        EXPECT_EQ(shape.ExchangeFrame(ex, 1), 0);
        ASSERT_TRUE(WaitFor([&] { return shape.idlePasses.load() >= passes + 2; }));
    }
    EXPECT_EQ(shape.jobsRun.load(), 1u);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ForecastWorker, NotYetPublishedKeepsTheLastForecastQuietly)
{
    server.Route(kPath, {200, "good forecast"});
    ex.requestTime = Dt(2024, 3, 5, 13, 47, 0);
    RunFrames();
    ASSERT_EQ(ex.changeCounter, 1);
    // The next forecast is not on the server: 404.
    ex.requestTime = Dt(2024, 3, 5, 13, 52, 0);
    EXPECT_EQ(RunFrames(), 0);   // nothing for the warning popup
    EXPECT_EQ(ex.lastResult & 0x2, 0x2);   // the status line's "not available"
    EXPECT_EQ(ex.changeCounter, 1);
    EXPECT_STREQ(ex.fileName, "GeoFiles/nc/lastNoaaNetCDF.nc");
    EXPECT_EQ(ReadFile(ex.fileName), "good forecast");
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(ForecastWorker, AFileLongerThanItsCapIsRefusedAndNotKept)
{
    // A forecast file of exactly the cap is stored; one byte more is
    // refused as a failed download (the last file and its counter stay) and
    // nothing of it is kept.
    LocalHttpServer::Response full{200, ""};
    full.shared = std::make_shared<const std::string>(static_cast<size_t>(URL_DL_MAX_FORECAST), 'f');
    server.Route(kPath, full);
    ex.requestTime = Dt(2024, 3, 5, 13, 47, 0);
    EXPECT_EQ(RunFrames(), 0);
    ASSERT_EQ(ex.changeCounter, 1);
    EXPECT_EQ(std::filesystem::file_size(ex.fileName), static_cast<uintmax_t>(URL_DL_MAX_FORECAST));
    const std::vector<std::string> before = FolderFiles(NOAA_FOLDER);

    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "no length");
        LocalHttpServer::Response over{200, ""};
        over.shared = std::make_shared<const std::string>(static_cast<size_t>(URL_DL_MAX_FORECAST) + 1, 'o');
        over.withoutLength = !announced;
        server.Route(kPath, over);
        ex.refresh = 1;
        testing::internal::CaptureStdout();
        const int16_t flags = RunFrames();
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(flags, URL_DL_FAILED);
        EXPECT_EQ(ex.lastResult, URL_DL_FAILED);
        EXPECT_EQ(ex.changeCounter, 1);
        EXPECT_NE(said.find("HttpDownloadToFile: transfer failed: body too long\n"), std::string::npos) << said;
        EXPECT_EQ(FolderFiles(NOAA_FOLDER), before);
        EXPECT_EQ(std::filesystem::file_size(ex.fileName), static_cast<uintmax_t>(URL_DL_MAX_FORECAST));
    }
}

TEST_F(ForecastWorker, KeepModeReusesAnExistingFile)
{
    server.Route(kPath, {200, "kept"});
    ex.keepAllFiles = 1;
    ex.requestTime = Dt(2024, 3, 5, 13, 47, 0);
    RunFrames();
    EXPECT_STREQ(ex.fileName, "GeoFiles/nc/wfs.t06z.ipe05.20240305_134500_1.nc");
    EXPECT_EQ(ex.changeCounter, 1);
    EXPECT_EQ(server.requestCount(), 1u);
    ex.refresh = 1;   // same time again
    RunFrames();
    EXPECT_EQ(ex.changeCounter, 2);
    EXPECT_EQ(ex.lastResult, 0);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(ReadFile(ex.fileName), "kept");
}

TEST_F(ForecastWorker, SwitchOffPublishesNothing)
{
    server.Route(kPath, {200, "x"});
    ex.requestTime = Dt(2024, 3, 5, 13, 47, 0);
    shape.ExchangeFrame(ex, 0);
    // The worker has taken the switched-off request and ended its job.
    ASSERT_TRUE(WaitFor([&] { return shape.jobsRun.load() == 1 && shape.GetState() == EACTIVE_IDLE; }));
    EXPECT_EQ(shape.ExchangeFrame(ex, 0), 0);
    EXPECT_EQ(shape.ready.load(), 0);
    EXPECT_EQ(ex.changeCounter, 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ForecastWorker, NoConnectionMakesNoRequest)
{
    setenv("ORVANE_NET_PROBE", "down", 1);
    server.Route(kPath, {200, "x"});
    ex.requestTime = Dt(2024, 3, 5, 13, 47, 0);
    EXPECT_EQ(RunFrames(), 0x100);
    EXPECT_EQ(ex.lastResult, 0x100);
    EXPECT_EQ(ex.changeCounter, 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ForecastWorker, ServerErrorAndCounterWrap)
{
    server.Route(kPath, {200, "x"});
    shape.changeCounter = 0x7FFF;
    ex.requestTime = Dt(2024, 3, 5, 13, 47, 0);
    RunFrames();
    EXPECT_EQ(ex.changeCounter, 1);
    // A server that does not answer, or whose name does not resolve, is
    // no connection (not a wrong address): shown as that warning.
    for (const char* url : {"http://127.0.0.1:1", "http://orvane-forecast.invalid"}) {
        SCOPED_TRACE(url);
        GeoServiceConfig cfg;
        cfg.forecastUrl = url;
        GeoServicesSet(cfg);
        ex.refresh = 1;
        EXPECT_EQ(RunFrames(), 0x100);
        EXPECT_EQ(ex.lastResult, 0x100);
        EXPECT_EQ(ex.changeCounter, 1);
    }
}

TEST_F(ForecastWorker, ClosingEndsAStalledDownload)
{
    LocalHttpServer::Response stall{200, std::string(100000, 's')};
    stall.stallAfter = 500;
    server.Route(kPath, stall);
    ex.requestTime = Dt(2024, 3, 5, 13, 47, 0);
    shape.ExchangeFrame(ex, 1);
    ASSERT_TRUE(WaitFor([&] { return server.requestCount() == 1; }));
    // Stalled: the bytes the server sends before it stalls are on disk.
    ASSERT_TRUE(WaitFor([&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(NOAA_FOLDER, ec))
            if (e.is_regular_file(ec) && e.file_size(ec) == 500)
                return true;
        return false;
    }));
    const auto raised = std::chrono::steady_clock::now();
    closing = true;
    ASSERT_TRUE(WaitFor([&] { return shape.ready.load() == 1 && shape.GetState() == EACTIVE_IDLE; }));
    EXPECT_LT(std::chrono::steady_clock::now() - raised, std::chrono::milliseconds(1500));
    shape.ExchangeFrame(ex, 1);
    EXPECT_EQ(ex.lastResult, -1);
    EXPECT_EQ(ex.changeCounter, 0);
    EXPECT_FALSE(std::filesystem::exists("GeoFiles/nc/lastNoaaNetCDF.nc"));
}

TEST_F(ForecastWorker, LiveModeRepeatsAfterFiveMinutes)
{
    ex.live = 1;
    shape.ExchangeFrame(ex, 1);
    ASSERT_TRUE(WaitFor([&] { return server.requestCount() == 1; }));
    const std::string first = server.requests()[0].target;
    EXPECT_EQ(first.rfind("/pub/data/nccf/com/wfs/prod/wfs.", 0), 0u) << first;
    // Not yet five minutes: two idle passes after the job, each of which
    // would have started the next one, leave it at one request.
    ASSERT_TRUE(WaitFor([&] { return shape.jobsRun.load() == 1; }));
    const uint32_t passes = shape.idlePasses.load();
    ASSERT_TRUE(WaitFor([&] { return shape.idlePasses.load() >= passes + 2; }));
    EXPECT_EQ(shape.jobsRun.load(), 1u);
    EXPECT_EQ(server.requestCount(), 1u);
    // Five minutes after the last run the worker runs by itself.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    shape.lastRunNs = now.QuadPart - int64_t{5} * 60 * 1000000000 - 1;
    ASSERT_TRUE(WaitFor([&] { return server.requestCount() == 2 && shape.jobsRun.load() == 2; }));
    // ... and only once.
    const uint32_t after = shape.idlePasses.load();
    ASSERT_TRUE(WaitFor([&] { return shape.idlePasses.load() >= after + 2; }));
    EXPECT_EQ(shape.jobsRun.load(), 2u);
    EXPECT_EQ(server.requestCount(), 2u);
}
