// Broadcast station list: reading list files (edge rows), the sort callback,
// and the worker against a local server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iterator>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/panels/AppSortCompare.h"
#include "geo/downloads/AppGuiUrlDownload.h"
#include "geo/downloads/AppGuiWRTH.h"
#include "geo/GeoServices.h"
#include "geo/GeoTestDir.h"
#include "platform/net/LocalHttpServer.h"

using namespace geotest;
namespace fs = std::filesystem;

namespace {

const char* kHeader = "kHz;Time;x;Station;Language;x;Location;kW;x;Days;x;x;x;x;x;Lat;Lon\n";

int32_t ReadText(const std::string& text, std::vector<WrthRecord>& rows)
{
    const fs::path p = fs::temp_directory_path() / ("orvane_wrth_" + std::to_string(getpid()) + ".csv");
    WriteFile(p, text);
    const int32_t r = ReadWrthList(p.c_str(), rows);
    fs::remove(p);
    return r;
}

} // namespace

TEST(StationList, Rows)
{
    std::vector<WrthRecord> rows;
    EXPECT_EQ(ReadText(kHeader, rows), 0);
    EXPECT_TRUE(rows.empty());

    const std::string text = std::string(kHeader) +
                             "6070;0000-2400;a;Radio One;English;b;Sitkunai;100;c;daily;;;;;;54.9;23.8\n"   // 1
                             "9420.5;1300-1400;;Voice;Greek;;Avlis;250;;M.W.F..;;;;;\n"                    // 2: 16 columns
                             "7250;2200-2330;;Two;French;;Site;50;;12345;;;;;;;2.5\n"                       // 3: empty latitude
                             "short;row;only\n"                                                           // 4: skipped
                             "5000;0900;;Bad span;;;;10;;1234567\r\n"                                      // 5: short time span
                             "\n"
                             "nan;0100-0200;;NaN row;;;;1;;daily;;;;;;1;2\n";                               // 7
    ASSERT_EQ(ReadText(text, rows), 0);
    ASSERT_EQ(rows.size(), 5u);
    const WrthRecord& a = rows[0];
    EXPECT_EQ(a.id, 1);
    EXPECT_FLOAT_EQ(a.frequency, 6070.0f);
    EXPECT_EQ(a.startHour, 0);
    EXPECT_EQ(a.startMinute, 0);
    EXPECT_EQ(a.endHour, 24);
    EXPECT_EQ(a.endMinute, 0);
    EXPECT_EQ(a.program, "Radio One");
    EXPECT_EQ(a.language, "English");
    EXPECT_EQ(a.location, "Sitkunai");
    EXPECT_FLOAT_EQ(a.power, 100.0f);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(a.dayFlags[k], 1);
    EXPECT_FLOAT_EQ(a.latitude, 54.9f);
    EXPECT_FLOAT_EQ(a.longitude, 23.8f);

    const WrthRecord& b = rows[1];
    EXPECT_EQ(b.id, 2);
    EXPECT_EQ(b.startHour, 13);
    EXPECT_EQ(b.endMinute, 0);
    const uint8_t mwf[7] = {1, 0, 1, 0, 1, 0, 0};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(b.dayFlags[k], mwf[k]) << k;
    EXPECT_FLOAT_EQ(b.latitude, -361.0f);
    EXPECT_FLOAT_EQ(b.longitude, -361.0f);

    const WrthRecord& c = rows[2];
    EXPECT_EQ(c.endHour, 23);
    EXPECT_EQ(c.endMinute, 30);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(c.dayFlags[k], 0);   // five characters: no day
    EXPECT_FLOAT_EQ(c.latitude, -361.0f);
    EXPECT_FLOAT_EQ(c.longitude, 2.5f);

    const WrthRecord& d = rows[3];
    EXPECT_EQ(d.id, 5);
    EXPECT_EQ(d.startHour + d.startMinute + d.endHour + d.endMinute, 0);
    EXPECT_EQ(d.days, "1234567");
    EXPECT_EQ(rows[4].id, 7);
    EXPECT_TRUE(std::isnan(rows[4].frequency));
}

TEST(StationList, PowerAndPositionOutsideTheirRangesAreNone)
{
    struct Case {
        const char* power;
        const char* lat;
        const char* lon;
        float powerRead, latRead, lonRead;
    };
    const Case cases[] = {
        {"2500", "-90", "180", 2500.0f, -90.0f, 180.0f},
        {"0.25", "0", "-180", 0.25f, 0.0f, -180.0f},
        {"1e10", "54.9", "23.8", 0.0f, 54.9f, 23.8f},
        {"nan", "nan", "nan", 0.0f, -361.0f, -361.0f},
        {"inf", "inf", "-inf", 0.0f, -361.0f, -361.0f},
        {"-infinity", "90.5", "180.5", 0.0f, -361.0f, -361.0f},
        {"-5", "1e300", "-1e300", 0.0f, -361.0f, -361.0f},
        {"2147483648", "-99999", "99999", 0.0f, -361.0f, -361.0f},
    };
    std::string text = kHeader;
    for (const Case& c : cases)
        text += std::string("6070;0000-2400;;Station;English;;Site;") + c.power + ";;daily;;;;;;" + c.lat + ";" + c.lon +
                "\n";
    std::vector<WrthRecord> rows;
    ASSERT_EQ(ReadText(text, rows), 0);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.power) + " " + c.lat + " " + c.lon);
        EXPECT_FLOAT_EQ(rows[i].power, c.powerRead);
        EXPECT_FLOAT_EQ(rows[i].latitude, c.latRead);
        EXPECT_FLOAT_EQ(rows[i].longitude, c.lonRead);
    }
}

TEST(StationList, HtmlPageAndMissingFileKeepTheRows)
{
    std::vector<WrthRecord> rows(3);
    EXPECT_EQ(ReadText("<!DOCTYPE html>\n<html><body>\n<p>Access denied</p>\n</body></html>\n", rows),
              WRTH_DATA_NOT_VALID);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(ReadWrthList("/nonexistent-orvane/list.csv", rows), WRTH_FILE_MISSING);
    EXPECT_EQ(rows.size(), 3u);
}

TEST(StationList, SortOrder)
{
    std::vector<WrthRecord> rows(6);
    const float freqs[6] = {5000, std::numeric_limits<float>::quiet_NaN(), 7000, 5000, 6000,
                            std::numeric_limits<float>::quiet_NaN()};
    const int hours[6] = {3, 1, 3, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        rows[static_cast<size_t>(i)].id = 6 - i;
        rows[static_cast<size_t>(i)].frequency = freqs[i];
        rows[static_cast<size_t>(i)].startHour = hours[i];
    }
    ImGuiTableColumnSortSpecs col;
    ImGuiTableSortSpecs specs;
    specs.Specs = &col;
    specs.SpecsCount = 1;
    AppGuiSortSpecs = &specs;
    auto ids = [&] {
        // Rows hold strings: sorted with std::sort, not by byte copies.
        std::sort(rows.begin(), rows.end(),
                  [](const WrthRecord& x, const WrthRecord& y) { return CompareWrthRecords(&x, &y) < 0; });
        std::vector<int> out;
        for (const auto& r : rows)
            out.push_back(r.id);
        return out;
    };
    // Start hour descending; equal hours by id ascending.
    col.ColumnIndex = 1;
    col.SortDirection = ImGuiSortDirection_Descending;
    EXPECT_EQ(ids(), (std::vector<int>{1, 4, 6, 3, 2, 5}));
    // Frequency, NaN last in both directions.
    col.ColumnIndex = 0;
    col.SortDirection = ImGuiSortDirection_Ascending;
    EXPECT_EQ(ids(), (std::vector<int>{3, 6, 2, 4, 1, 5}));
    col.SortDirection = ImGuiSortDirection_Descending;
    EXPECT_EQ(ids(), (std::vector<int>{4, 2, 3, 6, 1, 5}));
    AppGuiSortSpecs = nullptr;
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// A local TCP port where nothing listens (bound, then released).
int ClosedTcpPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class StationListWorker : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnterFreshFolder("station_list"); }
    void SetUp() override
    {
        setenv("ORVANE_NET_PROBE", "up", 1);
        GeoServiceConfig cfg;
        cfg.stationListUrl = "http://127.0.0.1:" + std::to_string(server.port());
        GeoServicesSet(cfg);
        worker.Start();
    }

    // Posts (frame by frame, as the shell does) and collects one result.
    int16_t RunOnce(uint8_t enable, const char* user, const char* password)
    {
        bool changed = true;
        int16_t flags = 0;
        EXPECT_TRUE(WaitFor([&] {
            worker.SetParams(changed, enable, user, password);
            return worker.GetTable(&g_wrthList, &flags) == 1;
        }));
        EXPECT_FALSE(changed);
        return flags;
    }

    LocalHttpServer server;
    CAppGuiWRTH worker;
};

TEST_F(StationListWorker, DownloadsWithTheAccountAndDeletesTheFile)
{
    server.Route("/talwyn/getdata.php", {200, std::string(kHeader) + "6070;0000-2400;;A;;;;1;;daily\n"});
    EXPECT_EQ(RunOnce(1, "listener", "s3cret"), 0);
    ASSERT_EQ(g_wrthList.records.size(), 1u);
    EXPECT_EQ(g_wrthList.records[0].program, "A");
    EXPECT_EQ(g_wrthList.resultCode, 0);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto req = server.requests()[0];
    EXPECT_EQ(req.target, "/talwyn/getdata.php?token=kwbt5zqhm7xcv2ndrfjy8lgaswe3ptou");
    EXPECT_EQ(req.headers.at("authorization"), "Basic bGlzdGVuZXI6czNjcmV0");   // "listener:s3cret"
    EXPECT_FALSE(fs::exists(WRTH_FILE));

    // A second list replaces the first.
    server.Route("/talwyn/getdata.php", {200, std::string(kHeader) + "1;0100-0200;;B;;;;1;;daily\n2;0100-0200;;C;;;;1;;daily\n"});
    RunOnce(1, "listener", "other");
    ASSERT_EQ(g_wrthList.records.size(), 2u);
    EXPECT_EQ(g_wrthList.records[0].program, "B");

    // Refused account: the previous rows again, with the failure code.
    server.Route("/talwyn/getdata.php", {401, "<html>Unauthorized</html>"});
    EXPECT_EQ(RunOnce(1, "listener", "wrong"), URL_DL_FAILED);
    EXPECT_EQ(g_wrthList.records.size(), 2u);
    EXPECT_EQ(g_wrthList.resultCode, URL_DL_FAILED);

    // An HTML page with status 200: not valid, rows kept.
    server.Route("/talwyn/getdata.php", {200, "<html>\n<body>login</body>\n</html>\n"});
    EXPECT_EQ(RunOnce(1, "listener", "page"), WRTH_DATA_NOT_VALID);
    EXPECT_EQ(g_wrthList.records.size(), 2u);
    EXPECT_FALSE(fs::exists(WRTH_FILE));
}

TEST_F(StationListWorker, AListLongerThanItsCapIsRefusedAndNotKept)
{
    // A list of exactly the cap is read (one station, then a line of no
    // station); one byte more is refused as a failed download, its rows
    // are not taken and nothing of it stays on disk, whether the server
    // says the length or not.
    const auto list = [](int64_t length) {
        std::string body = std::string(kHeader) + "6070;0000-2400;;Big;;;;1;;daily\n";
        body.append(static_cast<size_t>(length) - body.size() - 1, 'x');
        return std::make_shared<const std::string>(body + "\n");
    };
    server.Route("/talwyn/getdata.php", {200, std::string(kHeader) + "1;0100-0200;;Small;;;;1;;daily\n"});
    ASSERT_EQ(RunOnce(1, "listener", "first"), 0);
    const std::vector<std::string> before = FolderFiles("GeoFiles");
    int n = 0;
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "no length");
        LocalHttpServer::Response full{200, ""};
        full.shared = list(URL_DL_MAX_STATION_LIST);
        full.withoutLength = !announced;
        server.Route("/talwyn/getdata.php", full);
        ASSERT_EQ(RunOnce(1, "listener", ("full" + std::to_string(++n)).c_str()), 0);
        ASSERT_EQ(g_wrthList.records.size(), 1u);
        EXPECT_EQ(g_wrthList.records[0].program, "Big");

        LocalHttpServer::Response over{200, ""};
        over.shared = list(URL_DL_MAX_STATION_LIST + 1);
        over.withoutLength = !announced;
        server.Route("/talwyn/getdata.php", over);
        testing::internal::CaptureStdout();
        const int16_t flags = RunOnce(1, "listener", ("over" + std::to_string(n)).c_str());
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(flags, URL_DL_FAILED);
        EXPECT_EQ(g_wrthList.resultCode, URL_DL_FAILED);
        ASSERT_EQ(g_wrthList.records.size(), 1u);   // the rows of the last list read
        EXPECT_NE(said.find("HttpDownloadToFile: transfer failed: body too long\n"), std::string::npos) << said;
        EXPECT_EQ(FolderFiles("GeoFiles"), before);
    }
}

TEST_F(StationListWorker, NoAnswerIsNoConnectionAndAMissingAddressIsAWrongOne)
{
    server.Route("/talwyn/getdata.php", {200, std::string(kHeader) + "6070;0000-2400;;A;;;;1;;daily\n"});
    ASSERT_EQ(RunOnce(1, "listener", "s3cret"), 0);
    // A port where nothing listens, a name that never resolves (RFC 6761):
    // the network's fault, reported as no connection; an answer that says
    // the address is wrong stays a wrong address. The rows stay.
    const std::string nothing = "http://127.0.0.1:" + std::to_string(ClosedTcpPort());
    struct Case {
        std::string url;
        int16_t flags;
    };
    const Case cases[] = {
        {nothing, URL_DL_NO_INTERNET},
        {"http://orvane-station-list.invalid", URL_DL_NO_INTERNET},
        {"http://127.0.0.1:" + std::to_string(server.port()) + "/elsewhere", URL_DL_FAILED},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        GeoServiceConfig cfg;
        cfg.stationListUrl = c.url;
        GeoServicesSet(cfg);
        EXPECT_EQ(RunOnce(1, "listener", ("p" + std::to_string(++n)).c_str()), c.flags);
        EXPECT_EQ(g_wrthList.resultCode, c.flags);
        EXPECT_EQ(g_wrthList.records.size(), 1u);
    }
}

TEST_F(StationListWorker, NoServiceConfiguredMakesNoRequest)
{
    GeoServicesSet(GeoServiceConfig{});
    EXPECT_EQ(RunOnce(1, "u", "p"), URL_DL_NO_INTERNET);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(StationListWorker, ChangedFlagStaysSetWhileAPostIsDropped)
{
    server.Route("/talwyn/getdata.php", {200, kHeader});
    ASSERT_TRUE(WaitFor([&] { return worker.GetState() == EACTIVE_IDLE; }));
    bool changed = true;
    worker.SetParams(changed, 1, "first", "p");   // accepted: a request waits
    EXPECT_FALSE(changed);
    changed = true;
    worker.SetParams(changed, 1, "second", "p");  // dropped while the request waits
    if (worker.request.load() == 1) {
        EXPECT_TRUE(changed);
    }
    // Later frames post it.
    ASSERT_TRUE(WaitFor([&] {
        worker.SetParams(changed, 1, "second", "p");
        return !changed;
    }));
    ASSERT_TRUE(WaitFor([&] { return server.requestCount() == 2; }));
    EXPECT_EQ(server.requests()[1].headers.at("authorization"), "Basic c2Vjb25kOnA=");   // "second:p"
    // Switched off: the request is used up, nothing runs.
    ASSERT_TRUE(WaitFor([&] { return worker.GetState() == EACTIVE_IDLE && worker.request.load() == 0; }));
    changed = true;
    ASSERT_TRUE(WaitFor([&] {
        worker.SetParams(changed, 0, "second", "p");
        return !changed;
    }));
    // The worker takes the switched-off block: idle again with nothing
    // waiting. A job it started would have made its request before it went
    // idle again.
    ASSERT_TRUE(WaitFor([&] {
        return worker.request.load() == 0 && worker.pending.load() == 0 && worker.GetState() == EACTIVE_IDLE;
    }));
    EXPECT_EQ(worker.workEnable, 0);
    EXPECT_EQ(server.requestCount(), 2u);
}
