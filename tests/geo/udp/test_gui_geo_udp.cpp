// End to end: the program on the emulated board, HF 1 listening for WSJT-X
// on one port and forwarding to a socket of the test, HF 2 listening with
// forwarding left at 0.0.0.0, and the forecast server replaced by a local
// HTTP server of the test. The test plays WSJT-X (a status and 20 decodes,
// three of them repeats) and checks the forwarded datagrams, the state dump
// and the forecast file the program downloaded at start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "geo/ForecastServer.h"
#include "geo/UdpTestUtil.h"
#include "geo/WsjtxTestEncoder.h"
#include "app/GuiTestUtil.h"
#include "base/AppJsonRead.h"
#include "app/settings_test_util.h"

#include "app/settings/AppSettings.h"
#include "geo/downloads/AppGuiGEOShape.h"
#include "platform/net/LocalHttpServer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

gui_test::XvfbServer* gServer = nullptr;

class GeoUdpEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (gui_test::XvfbServer::Available())
            gServer = new gui_test::XvfbServer();
    }
    void TearDown() override
    {
        delete gServer;
        gServer = nullptr;
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GeoUdpEnvironment);

// Square centre of a four-character locator as the locator system defines
// it: the square's south-west corner plus the completion "LL55LL" of the
// finer pairs.
void LocatorCentre(const char* g, double* lon, double* lat)
{
    *lon = (g[0] - 'A') * 20.0 + (g[2] - '0') * 2.0 - 180.0 + 11.0 / 12 + 5.0 / 120 + 11.0 / 2880;
    *lat = (g[1] - 'A') * 10.0 + (g[3] - '0') - 90.0 + 11.0 / 24 + 5.0 / 240 + 11.0 / 5760;
}

bool ReadDump(const fs::path& p, json_read::Value* v)
{
    const std::string text = gui_test::ReadText(p);
    return !text.empty() && json_read::Parse(text, v);
}

struct Heard {
    const char* called;
    const char* caller;
    const char* grid;
};

// 17 stations; the first three are heard twice.
const Heard kStations[] = {
    {"CQ", "K1ABC", "FN42"},   {"CQ DX", "W9XYZ", "EN52"}, {"DL1XYZ", "G4ABC", "IO91"}, {"CQ", "JA1AAA", "PM95"},
    {"CQ", "VK2BBB", "QF56"},  {"CQ", "ZS6CCC", "KG33"},  {"CQ", "PY2DDD", "GG66"},   {"CQ", "LU1EEE", "GF05"},
    {"CQ", "UA3FFF", "KO85"},  {"CQ", "EA1GGG", "IN53"},  {"CQ", "OH2HHH", "KP20"},   {"CQ", "KH6III", "BL11"},
    {"CQ", "VE7JJJ", "CN89"},  {"CQ", "ZL1KKK", "RF72"},  {"CQ", "5Z4LLL", "KI88"},   {"CQ", "TF3MMM", "HP94"},
    {"CQ", "HS0NNN", "OK03"},
};

TEST(GeoUdpProgram, ForwardsEveryDatagramAndKeepsTheCallers)
{
    if (gServer == nullptr)
        GTEST_SKIP() << "xvfb-run / Xvfb not installed";
    ASSERT_TRUE(gServer->Running());
    settings_test::TempDir dir;
    ASSERT_TRUE(gui_test::PrepareRunFolder(dir.path()));

    // The forecast server: the file valid now (and around now, should a
    // five-minute step fall into the run).
    LocalHttpServer http;
    ASSERT_NE(http.port(), 0);
    std::string forecast(12345, '\0');
    for (std::size_t i = 0; i < forecast.size(); ++i)
        forecast[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    ASSERT_TRUE(fs::exists(dir.path() / "GeoFiles" / "mappe.csv"));
    geotest::ServeForecastAroundNow(http, forecast, dir.path());

    TestUdpSocket target;   // the program the datagrams are forwarded to
    const uint16_t hf1Port = TestFreeUdpPort();
    uint16_t hf2Port = TestFreeUdpPort();
    while (hf2Port == hf1Port)
        hf2Port = TestFreeUdpPort();
    AppGuiSettings s = AppGuiSettingsDefaults();
    AppGuiWsjtxUdp* hf1 = AppGuiWsjtxBlock(&s, 0);
    hf1->nPort = hf1Port;
    hf1->bListen = true;
    hf1->bForward = true;
    hf1->nForwardPort = target.Port();
    std::strcpy(hf1->szForwardAddr, "127.0.0.1");
    AppGuiWsjtxUdp* hf2 = AppGuiWsjtxBlock(&s, 1);
    hf2->nPort = hf2Port;
    hf2->nForwardPort = hf2Port;
    hf2->bListen = true;
    hf2->bForward = true;   // left at 0.0.0.0
    ASSERT_TRUE(AppGuiSaveSettingsFile(dir.path(), s));

    const fs::path state = dir.path() / "state.json";
    std::map<std::string, std::string> env = {
        {"ORVANE_EXIT_AFTER_FRAMES", "240"},
        {"ORVANE_AUDIO", "null"},
        {"ORVANE_USB", "emulator"},
        {"ORVANE_STATE_JSON", state.string()},
        {"LSAN_OPTIONS", std::string("suppressions=") + ORVANE_SOURCE_DIR + "/tests/app/gui_lsan.supp:print_suppressions=0"},
    };
    gui_test::AddSanitizerEnvironment(env);
    gui_test::RunResult result;
    std::thread program([&] { result = gui_test::RunProgram(dir.path(), {}, env, 120); });

    // Wait until the first dump shows both listeners running.
    bool listening = false;
    for (int i = 0; i < 6000 && !listening; ++i) {
        json_read::Value v;
        if (ReadDump(state, &v) && (static_cast<int>(v["geo"]["UdpStateBits"].Num()) & 3) == 3)
            listening = true;
        else
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(listening);

    // WSJT-X: a status, then 20 decodes.
    std::vector<WsjtxTestEncoder> sent;
    TestStatus st;
    st.dialFrequency = 14074000;
    sent.push_back(EncodeStatus(st));
    for (int i = 0; i < 20; ++i) {
        const Heard& h = kStations[i < 17 ? i : i - 17];
        TestDecode d;
        d.message = std::string(h.called) + " " + h.caller + " " + h.grid;
        d.hour = 12;
        d.minute = i < 17 ? 0 : 1;
        d.second = (i % 4) * 15;
        d.snr = -20 + i;
        sent.push_back(EncodeDecode(d));
    }
    TestUdpSocket wsjtx;
    for (const auto& e : sent)
        ASSERT_TRUE(wsjtx.SendTo(hf1Port, e.bytes));
    // HF 2 hears one station; with forwarding refused it never comes back.
    ASSERT_TRUE(wsjtx.SendTo(hf2Port, sent[0].bytes));
    ASSERT_TRUE(wsjtx.SendTo(hf2Port, sent[1].bytes));

    for (std::size_t i = 0; i < sent.size(); ++i) {
        std::vector<uint8_t> got;
        ASSERT_TRUE(target.Receive(&got, 5000)) << "datagram " << i;
        EXPECT_EQ(got, sent[i].bytes) << "datagram " << i;
    }
    std::vector<uint8_t> extra;
    EXPECT_FALSE(target.Receive(&extra, 200));

    program.join();
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("UDP CH1 client. Listening to port " + std::to_string(hf1Port) + "\n"),
              std::string::npos);
    // HF 2's refused forwarder is reported once in the whole run, not in
    // every frame.
    const auto count = [&](const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = result.out.find(line); at != std::string::npos; at = result.out.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Error in UDP CH2 start\n"), 1u) << result.out;
    EXPECT_EQ(count("UDP forwarding of channel 2 refused"), 1u);
    EXPECT_EQ(count("UDP fwd client CH1. Forwarding to 127.0.0.1 port " + std::to_string(target.Port()) + "\n"), 1u);

    json_read::Value v;
    ASSERT_TRUE(ReadDump(state, &v));
    ASSERT_TRUE(v["final"].Bool());
    const json_read::Value& geo = v["geo"];
    EXPECT_EQ(geo["UdpStateBits"].Num(), 0x13);   // both listeners, HF 1's forwarder
    EXPECT_EQ(geo["GeoErrorFlags"].Num(), 0);
    const json_read::Value& ch0 = geo["channels"][0];
    EXPECT_EQ(ch0["dialFrequency"].Num(), 14074000);
    EXPECT_EQ(ch0["forwardedBytes"].Num(), [&] {
        double n = 0;
        for (const auto& e : sent)
            n += e.Length();
        return n;
    }());
    ASSERT_EQ(ch0["callerCount"].Num(), 17);
    const json_read::Value& callers = ch0["callers"];
    ASSERT_EQ(callers.items.size(), 17u);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(kStations[i].caller);
        const json_read::Value& c = callers[static_cast<std::size_t>(i)];
        EXPECT_EQ(c["id"].Num(), i + 1);
        EXPECT_EQ(c["type"].Num(), 2);
        EXPECT_EQ(c["caller"].Str(), kStations[i].caller);
        EXPECT_EQ(c["called"].Str(), kStations[i].called);
        EXPECT_EQ(c["locator"].Str(), kStations[i].grid);
        EXPECT_EQ(c["count"].Num(), i < 3 ? 2 : 1);
        EXPECT_EQ(c["dialFrequency"].Num(), 14074000);
        char first[16], last[16];
        std::snprintf(first, sizeof first, "12:00:%02d", (i % 4) * 15);
        std::snprintf(last, sizeof last, "12:%02d:%02d", i < 3 ? 1 : 0, ((i < 3 ? i + 17 : i) % 4) * 15);
        EXPECT_EQ(c["firstCall"].Str(), first);
        EXPECT_EQ(c["lastCall"].Str(), last);
        double lon, lat;
        LocatorCentre(kStations[i].grid, &lon, &lat);
        EXPECT_NEAR(c["longitude"].Num(), lon, 1e-4);
        EXPECT_NEAR(c["latitude"].Num(), lat, 1e-4);
    }
    // The forecast of the start-up, byte for byte.
    EXPECT_EQ(gui_test::ReadText(dir.path() / "GeoFiles" / "nc" / "lastNoaaNetCDF.nc"), forecast);
    const json_read::Value& fc = v["geoFiles"]["forecast"][0];
    EXPECT_EQ(fc["fileName"].Str(), "GeoFiles/nc/lastNoaaNetCDF.nc");
    EXPECT_GE(fc["changeCounter"].Num(), 1);
    EXPECT_EQ(fc["lastResult"].Num(), 0);
    EXPECT_FALSE(http.requests().empty());

    const json_read::Value& ch1 = geo["channels"][1];
    EXPECT_FALSE(ch1["forwarding"].Bool());
    EXPECT_EQ(ch1["forwardedBytes"].Num(), 0);
    ASSERT_EQ(ch1["callerCount"].Num(), 1);
    EXPECT_EQ(ch1["callers"][0]["count"].Num(), 1);
}

}  // namespace
