// Background callsign lookups in the running program (Xvfb, emulated board,
// WSJT-X datagrams over UDP) against canned replies of a local callsign
// service, and the undocked lookup window showing them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "channel/ChannelProgramFixture.h"
#include "channel/GeoPlotterProgramUtil.h"
#include "app/settings/AppSettings.h"
#include "geo/udp/Maidenhead.h"
#include "geo/UdpTestUtil.h"
#include "geo/WsjtxTestEncoder.h"
#include "platform/net/LocalHttpServer.h"

namespace {

using namespace channel_test;

// HF 1 listens for WSJT-X on a free port with callsign lookups on, against
// a local callsign service, at the first-start main window size.
class GeoPlotterLookups : public ChannelProgram {
protected:
    void TearDown() override
    {
        if (_program.joinable())
            _program.join();
        ChannelProgram::TearDown();
    }

    // The callsign service at `qrz`, the forecast at the tests' local server.
    void ServicesAt(const LocalHttpServer& qrz)
    {
        std::ofstream conf(Path("GeoFiles/services.conf"));
        conf << "forecast_url = http://127.0.0.1:" << gui_test::LocalForecastServerPort() << "\n"
             << "callsign_url = http://127.0.0.1:" << qrz.port() << "\n";
    }

    // Saves the settings (tooltips as `tooltips` says); returns the
    // listener's port.
    uint16_t SaveListeningSettings(bool tooltips = true)
    {
        const uint16_t port = TestFreeUdpPort();
        AppGuiSettings s = AppGuiSettingsDefaults();
        AppGuiWsjtxUdp* hf1 = AppGuiWsjtxBlock(&s, 0);
        hf1->nPort = port;
        hf1->bListen = true;
        s.bQrzLookup = true;
        std::strcpy(s.szQrzUser, "listener");
        std::strcpy(s.szQrzPassword, "secret");
        s.nWindowWidth = 1360;
        s.nWindowHeight = 820;
        s.bShowTooltips = tooltips;
        EXPECT_TRUE(AppGuiSaveSettingsFile(_dir, s));
        return port;
    }

    // Runs the program on a thread with the Geo Plotter of HF 1 open, waits
    // until HF 1's listener reports and sends it WSJT-X's status, so that
    // the decodes sent next are taken.
    ::testing::AssertionResult StartListening(int frames, std::string script, uint16_t port)
    {
        _ended = false;
        _program = std::thread([this, frames, script = std::move(script)] {
            _result = Run(frames, script, {{"ORVANE_OPEN_GEO", "0"}, {"ORVANE_NET_PROBE", "up"}});
            _ended = true;
        });
        if (!WaitForListener(Path("state.json"), _ended)) {
            _program.join();
            return ::testing::AssertionFailure() << "HF 1's WSJT-X listener never reported (exit "
                                                 << _result.exitCode << "): " << _result.err;
        }
        if (!_wsjtx.SendTo(port, EncodeStatus(TestStatus{}).bytes))
            return ::testing::AssertionFailure() << "the status datagram was not sent";
        return ::testing::AssertionSuccess();
    }

    // Waits for the program to end.
    const gui_test::RunResult& Ended()
    {
        _program.join();
        return _result;
    }
    // Runs the program listening, sends it one decode of `message` stamped
    // with the present time and waits for it to end by itself, with no
    // failure and every item its script named drawn.
    void RunWithOneDecode(int frames, std::string script, uint16_t port, const std::string& message)
    {
        ASSERT_TRUE(StartListening(frames, std::move(script), port));
        ASSERT_TRUE(SendDecodeNow(port, message)) << "the decode was not sent";
        const gui_test::RunResult& result = Ended();
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err.find("not drawn"), std::string::npos) << result.err;
    }

    // Sends a decode of this message stamped with the present UTC time.
    bool SendDecodeNow(uint16_t port, const std::string& message)
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        TestDecode d;
        d.message = message;
        d.hour = utc.tm_hour;
        d.minute = utc.tm_min;
        d.second = utc.tm_sec;
        return _wsjtx.SendTo(port, EncodeDecode(d).bytes);
    }

    TestUdpSocket _wsjtx;

private:
    std::thread _program;
    gui_test::RunResult _result;
    std::atomic<bool> _ended{false};
};

}  // namespace

// Background callsign lookups in the running program against canned
// replies of a local callsign service: a caller without a locator takes the
// reply's grid and position, a differing locator is marked " !", an unknown
// callsign " ?".
TEST_F(GeoPlotterLookups, LookupsMarkAndCompleteLocators)
{
    LocalHttpServer qrz;
    ASSERT_NE(qrz.port(), 0);
    const auto found = [](const std::string& call, const char* grid, const char* lon, const char* lat) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<QRZDatabase version=\"1.31\">\n<Callsign>\n<call>" + call +
               "</call>\n<grid>" + grid + "</grid>\n<country>Somewhere</country>\n<name>Op %s %d</name>\n<lon>" + lon +
               "</lon>\n<lat>" + lat + "</lat>\n</Callsign>\n<Session>\n<Key>key42</Key>\n</Session>\n</QRZDatabase>\n";
    };
    qrz.Handler("/xml/1.31/", [](const LocalHttpServer::Request&) {
        return LocalHttpServer::Response{200, "<QRZDatabase><Session><Key>key42</Key></Session></QRZDatabase>"};
    });
    qrz.Handler("/xml/current/", [&](const LocalHttpServer::Request& r) {
        const std::string call = r.target.substr(r.target.find("callsign=") + 9);
        if (call == "ZZ9ZZZ")
            return LocalHttpServer::Response{
                200, "<QRZDatabase><Session><Error>Not found: ZZ9ZZZ</Error><Key>key42</Key></Session></QRZDatabase>"};
        if (call == "G4ABC")
            return LocalHttpServer::Response{200, found(call, "IO91wm", "-0.5", "51.5")};
        if (call == "W9XYZ")
            return LocalHttpServer::Response{200, found(call, "FN31pr", "-72.7", "41.7")};
        return LocalHttpServer::Response{200, found(call, "JO62qm", "13.4", "52.5")};
    });
    ServicesAt(qrz);
    WriteFiles();
    const uint16_t port = SaveListeningSettings();

    ASSERT_TRUE(StartListening(F(240), EarlyDumps(Path("state.json"), 30), port));
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // A WSPR spot without a locator, two decodes.
    TestWspr spot;
    spot.callsign = std::string("G4ABC");
    spot.grid = std::string("");
    spot.hour = utc.tm_hour;
    spot.minute = utc.tm_min;
    spot.second = utc.tm_sec;
    ASSERT_TRUE(_wsjtx.SendTo(port, EncodeWspr(spot).bytes));
    for (const char* message : {"CQ W9XYZ EN52", "CQ ZZ9ZZZ JO62"}) {
        TestDecode d;
        d.message = message;
        d.hour = utc.tm_hour;
        d.minute = utc.tm_min;
        d.second = utc.tm_sec;
        ASSERT_TRUE(_wsjtx.SendTo(port, EncodeDecode(d).bytes));
    }
    const gui_test::RunResult& result = Ended();
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json_read::Value d = Dump();
    const json_read::Value& callers = d["geo"]["channels"][0]["callers"];
    ASSERT_EQ(callers.items.size(), 3u);
    std::map<std::string, const json_read::Value*> byCall;
    for (const auto& c : callers.items)
        byCall[c["caller"].Str()] = &c;
    ASSERT_TRUE(byCall.count("G4ABC") && byCall.count("W9XYZ") && byCall.count("ZZ9ZZZ"));
    // The service's grid (upper case, as the lookup keeps it) and its square's position.
    EXPECT_EQ((*byCall["G4ABC"])["locator"].Str(), "IO91WM");
    EXPECT_NEAR((*byCall["G4ABC"])["longitude"].Num(), LocatorToLongitude("IO91WM"), 1e-3);
    EXPECT_NEAR((*byCall["G4ABC"])["latitude"].Num(), LocatorToLatitude("IO91WM"), 1e-3);
    EXPECT_EQ((*byCall["W9XYZ"])["locator"].Str(), "EN52 !");
    EXPECT_EQ((*byCall["ZZ9ZZZ"])["locator"].Str(), "JO62 ?");
}


// The undocked lookup window at the first-start layout (main window
// 1360 x 820, no window-layout file): a click on a caller row of HF 1's Geo
// Plotter opens "QRZ Lookup - HF 1" beside the "General Settings" column,
// inside the main window, at a size where both forms of the found caller
// and called station show whole; a click in the column leaves it in view.
TEST_F(GeoPlotterLookups, UndockedLookupWindowOpensBesideTheColumnWithItsFormsWhole)
{
    constexpr double kColumnWidth = 200.0, kMainWidth = 1360.0, kMainHeight = 820.0;
    LocalHttpServer qrz;
    ASSERT_NE(qrz.port(), 0);
    qrz.Handler("/xml/1.31/", [](const LocalHttpServer::Request&) {
        return LocalHttpServer::Response{200, "<QRZDatabase><Session><Key>key42</Key></Session></QRZDatabase>"};
    });
    qrz.Handler("/xml/current/", [](const LocalHttpServer::Request& r) {
        const std::string call = r.target.substr(r.target.find("callsign=") + 9);
        const std::string body =
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<QRZDatabase version=\"1.31\">\n<Callsign>\n<call>" + call +
            "</call>\n<xref>" + call + "/P</xref>\n<fname>Alexandra Maria</fname>\n<name>Worthington-Smythe</name>\n"
            "<addr1>1234 Long Meadow Lane, Apartment 56</addr1>\n<addr2>Little Wittering upon Thames</addr2>\n"
            "<country>United Kingdom of Great Britain</country>\n<grid>IO91wm</grid>\n<lon>-0.5</lon>\n"
            "<lat>51.5</lat>\n</Callsign>\n<Session>\n<Key>key42</Key>\n</Session>\n</QRZDatabase>\n";
        return LocalHttpServer::Response{200, body};
    });
    ServicesAt(qrz);
    _block.geoUndockQrz[0] = 1;
    WriteFiles();
    fs::remove(Path("imgui.ini"));
    const uint16_t port = SaveListeningSettings();

    const std::string row = "Geo Plotter - HF 1/caller/W9XYZ";
    const std::string script = "2 wait @\"" + row + "\"\n"
                               "4 click @\"" + row + "\"\n"
                               "6 wait @\"QRZ Lookup - HF 1/Caller/NAME\"\n"
                               "7 wait @\"QRZ Lookup - HF 1/Called/NAME\"\n"
                               "10 dump " + Path("found.json").string() + "\n"
                               "12 click 100 760\n"
                               "16 dump " + Path("clicked.json").string() + "\n";
    ASSERT_NO_FATAL_FAILURE(RunWithOneDecode(20, script, port, "G4ABC W9XYZ EN52"));

    json_read::Value found, clicked;
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("found.json")), &found));
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("clicked.json")), &clicked));
    const auto window = [](const json_read::Value& v, const std::string& prefix) {
        std::vector<const json_read::Value*> all;
        for (const auto& w : v["windows"].items)
            if (w["name"].Str().rfind(prefix, 0) == 0)
                all.push_back(&w);
        return all;
    };
    const std::vector<const json_read::Value*> lookup = window(found, "QRZ Lookup - HF 1");
    ASSERT_FALSE(lookup.empty()) << "the lookup window did not open";
    const json_read::Value& w = *lookup[0];
    const double x = w["pos"][0].Num(), y = w["pos"][1].Num();
    EXPECT_GE(x, kColumnWidth) << "over the column";
    EXPECT_GE(y, 0.0);
    EXPECT_LE(x + w["size"][0].Num(), kMainWidth);
    EXPECT_LE(y + w["size"][1].Num(), kMainHeight);
    EXPECT_LE(w["content"][0].Num(), w["room"][0].Num()) << "lines cut at the right edge";
    EXPECT_LE(w["content"][1].Num(), w["room"][1].Num()) << "lines below the bottom edge";
    // Each form shows every line of its result whole.
    const json_read::Value& items = found["items"];
    for (const char* form : {"Caller", "Called"}) {
        const std::string prefix = std::string("QRZ Lookup - HF 1/") + form;
        const json_read::Value& box = items[prefix];
        ASSERT_EQ(box.items.size(), 4u) << prefix;
        for (const char* line : {"NAME", "call", "xref", "name", "fname", "addr1", "addr2", "country", "grid", "Lat",
                                 "Lon"}) {
            SCOPED_TRACE(prefix + "/" + line);
            const json_read::Value& r = items[prefix + "/" + line];
            ASSERT_EQ(r.items.size(), 4u) << "not drawn";
            EXPECT_GE(r[0].Num(), box[0].Num());
            EXPECT_GE(r[1].Num(), box[1].Num());
            EXPECT_LE(r[2].Num(), box[2].Num()) << "cut at the right edge";
            EXPECT_LE(r[3].Num(), box[3].Num()) << "below the bottom edge";
        }
    }
    const std::vector<const json_read::Value*> after = window(clicked, "QRZ Lookup - HF 1");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ((*after[0])["pos"][0].Num(), x);
    EXPECT_EQ((*after[0])["pos"][1].Num(), y);
    EXPECT_EQ((*window(clicked, "General Settings")[0])["focused"].Bool(), true) << "the click missed the column";
}

// The caller table's tooltips against the Show Tooltips setting, through
// the pointer: the notes on the locator marks are help and show only with
// the setting on; the count of callers in a selected caller's square is
// shown nowhere else and shows either way.
TEST_F(GeoPlotterLookups, LocatorNotesFollowShowTooltipsButTheLinkCount)
{
    LocalHttpServer qrz;
    ASSERT_NE(qrz.port(), 0);
    qrz.Handler("/xml/1.31/", [](const LocalHttpServer::Request&) {
        return LocalHttpServer::Response{200, "<QRZDatabase><Session><Key>key42</Key></Session></QRZDatabase>"};
    });
    qrz.Handler("/xml/current/", [](const LocalHttpServer::Request&) {
        return LocalHttpServer::Response{
            200, "<QRZDatabase><Session><Error>Not found</Error><Key>key42</Key></Session></QRZDatabase>"};
    });
    ServicesAt(qrz);
    for (const bool on : {true, false}) {
        WriteFiles();
        const uint16_t port = SaveListeningSettings(on);
        const std::string prefix = "Geo Plotter - HF 1/";
        const std::string script = "2 wait @\"" + prefix + "caller/W9XYZ\"\n"
                                   "4 move @\"" + prefix + "locator/W9XYZ\"\n"
                                   "5 dump " + Path("locator.json").string() + "\n"
                                   "8 click @\"" + prefix + "callsign/W9XYZ\"\n"
                                   "12 move @\"" + prefix + "callsign/W9XYZ\"\n"
                                   "13 dump " + Path("callsign.json").string() + "\n";
        fs::remove(Path("state.json"));
        ASSERT_NO_FATAL_FAILURE(RunWithOneDecode(16, script, port, "CQ W9XYZ EN52"));
        json_read::Value locator, callsign;
        ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("locator.json")), &locator));
        ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("callsign.json")), &callsign));
        EXPECT_EQ(locator["tooltips"].items.size(), on ? 1u : 0u) << "locator notes, Show Tooltips " << on;
        EXPECT_EQ(callsign["tooltips"].items.size(), 1u) << "link count, Show Tooltips " << on;
    }
}
