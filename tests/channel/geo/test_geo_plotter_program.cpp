// End to end: the program on the emulated board with HF 1's Geo Plotter
// opened by the test aid, a constant-field forecast served by a local HTTP
// server and WSJT-X datagrams sent over UDP. The screenshot shows the map
// 1:1 with the field blended over land and sea, caller markers at their
// locators and the home marker; "Update Freq" retunes HF 1 from LSB on
// 7100 kHz to USB on 14074 kHz.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "channel/ChannelProgramFixture.h"
#include "geo/ForecastServer.h"
#include "channel/GeoPlotterProgramUtil.h"
#include "app/settings/AppSettings.h"
#include "geo/downloads/AppGuiGEOShape.h"
#include "geo/map/GeoDrawRequest.h"
#include "geo/udp/Maidenhead.h"
#include "geo/UdpTestUtil.h"
#include "geo/WsjtxTestEncoder.h"
#include "ui/plot/ColorScale.h"
#include "platform/net/LocalHttpServer.h"
#include "base/DemodCode.h"

namespace {

using namespace channel_test;
using namespace std::chrono_literals;

// A forecast file whose three fields are constant.
std::string ConstantForecast(const fs::path& dir, double tec, double nmf2, double hmf2)
{
    const fs::path cdl = dir / "constant.cdl", nc = dir / "constant.nc";
    std::ofstream f(cdl);
    f << "netcdf constant {\ndimensions:\n lat = 91 ;\n lon = 90 ;\n alt = 1 ;\nvariables:\n"
         " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
         " float alt(alt) ;\n  alt:units = \"km\" ;\n float tec(lat, lon) ;\n  tec:units = \"TECu\" ;\n"
         " float NmF2(lat, lon) ;\n  NmF2:units = \"m-3\" ;\n float HmF2(lat, lon) ;\n  HmF2:units = \"km\" ;\n"
         "data:\n";
    const auto series = [&](const char* name, int n, const std::function<double(int)>& v) {
        f << " " << name << " = ";
        for (int i = 0; i < n; ++i)
            f << v(i) << (i + 1 < n ? ", " : " ;\n");
    };
    series("lat", 91, [](int i) { return -90.0 + 2.0 * i; });
    series("lon", 90, [](int i) { return -180.0 + 4.0 * i; });
    series("alt", 1, [](int) { return 350.0; });
    series("tec", 91 * 90, [&](int) { return tec; });
    series("NmF2", 91 * 90, [&](int) { return nmf2; });
    series("HmF2", 91 * 90, [&](int) { return hmf2; });
    f << "}\n";
    f.close();
    const std::string cmd = "ncgen -o " + nc.string() + " " + cdl.string();
    if (std::system(cmd.c_str()) != 0)
        return "";
    return gui_test::ReadText(nc);
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    bool Load(const fs::path& p)
    {
        int n = 0;
        unsigned char* d = stbi_load(p.c_str(), &w, &h, &n, 4);
        if (d == nullptr)
            return false;
        rgba.assign(d, d + static_cast<size_t>(w) * h * 4);
        stbi_image_free(d);
        return true;
    }
    std::array<int, 3> At(int x, int y) const
    {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

class GeoPlotterProgram : public ChannelProgram {};

}  // namespace

TEST_F(GeoPlotterProgram, MapFieldMarkersAndRetune)
{
    const double tecValue = 37.0;
    const std::string forecast = ConstantForecast(_dir, tecValue, 1e12, 300.0);
    ASSERT_FALSE(forecast.empty());
    LocalHttpServer http;
    ASSERT_NE(http.port(), 0);
    geotest::ServeForecastAroundNow(http, forecast, _dir);
    // HF 1 in LSB on 7100 kHz, "Update Freq" on.
    _status.dDDCFreq[0] = 7100000.0;
    _demod.records[0].nDemodCode = EDEMOD_LSB;
    _demod.records[0].dSubChanOffset = 0.0;
    _block.wsjtxUpdateFreq[0] = 1;
    WriteFiles();
    {
        std::ofstream ini(Path("imgui.ini"), std::ios::app);
        ini << "[Window][Geo Plotter - HF 1]\nPos=180,10\nSize=1150,800\nCollapsed=0\n\n";
    }
    const uint16_t port = TestFreeUdpPort();
    AppGuiSettings s = AppGuiSettingsDefaults();
    AppGuiWsjtxUdp* hf1 = AppGuiWsjtxBlock(&s, 0);
    hf1->nPort = port;
    hf1->bListen = true;
    s.bNoaaDownload = true;
    s.bQrzLookup = false;
    s.homePosition = DmsPosition{10, 0, 0.0f, 'E', 45, 0, 0.0f, 'N'};
    ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, s));

    const fs::path shot = Path("shot.png");
    gui_test::RunResult result;
    std::atomic<bool> ended{false};
    std::thread program([&] {
        result = Run(F(200), EarlyDumps(Path("state.json"), 30),
                     {{"ORVANE_OPEN_GEO", "0"}, {"ORVANE_SCREENSHOT", shot.string()}});
        ended = true;
    });
    // WSJT-X once the listener runs: the dial frequency and two callers.
    if (!WaitForListener(Path("state.json"), ended)) {
        program.join();
        FAIL() << "HF 1's WSJT-X listener never reported (exit " << result.exitCode << "): " << result.err;
    }
    TestUdpSocket wsjtx;
    TestStatus st;
    st.dialFrequency = 14074000;
    ASSERT_TRUE(wsjtx.SendTo(port, EncodeStatus(st).bytes));
    for (const char* message : {"CQ K1ABC FN42", "CQ JA1AAA PM95"}) {
        TestDecode d;
        d.message = message;
        ASSERT_TRUE(wsjtx.SendTo(port, EncodeDecode(d).bytes));
    }
    program.join();
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const json_read::Value d = Dump();
    const json_read::Value* plot = nullptr;
    for (const auto& p : d["geoPlots"].items)
        if (p["window"].Str() == "HF 1")
            plot = &p;
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE((*plot)["shown"].Bool());
    EXPECT_EQ((*plot)["lastReadResult"].Num(), 0);
    const int W = static_cast<int>((*plot)["shownSize"][0].Num());
    const int H = static_cast<int>((*plot)["shownSize"][1].Num());
    const int ox = static_cast<int>((*plot)["imageOrigin"][0].Num()) + 1;   // inside the border
    const int oy = static_cast<int>((*plot)["imageOrigin"][1].Num()) + 1;
    ASSERT_GT(W, 300);
    EXPECT_EQ(W, 2 * H);

    // Retune of HF 1 by the WSJT-X dial frequency.
    const auto& hf1w = Window(d, "HF 1");
    EXPECT_EQ(hf1w["tunedHz"].Num(), 14074000.0);
    EXPECT_EQ(hf1w["mode"].Num(), 6.0);

    Picture pic;
    ASSERT_TRUE(pic.Load(shot));
    // Screen pixel of a texture pixel (texture row 0 is the south edge).
    const auto screen = [&](float lon, float lat, int* x, int* y) {
        const int tx = static_cast<int>((lon + 180.0f) / 360.0f * W);
        const int ty = static_cast<int>((lat + 90.0f) / 180.0f * H);
        *x = ox + tx;
        *y = oy + (H - 1 - ty);
    };
    // The field colour: entry of 37 on the 0..100 "Blue to Red" scale.
    const float keys[5][4] = {{0, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {255, 0, 0, 255},
                              {128, 0, 0, 255}};
    const int idx = static_cast<int>(tecValue * 255.0 / 100.0);
    const float pos = idx / 255.0f * 4.0f;
    const int k = static_cast<int>(pos);
    const float fr = pos - k;
    int field[3];
    for (int c = 0; c < 3; ++c)
        field[c] = static_cast<int>((1.0f - fr) * keys[k][c] + fr * keys[k + 1][c]);
    const std::array<int, 3> sea = {(3 * field[0]) / 4, (3 * field[1]) / 4, (3 * field[2]) / 4};
    const std::array<int, 3> land = {(3 * field[0] + 180) / 4, (3 * field[1] + 180) / 4, (3 * field[2] + 180) / 4};
    const struct {
        float lon, lat;
        bool land;
    } points[] = {{-30, 0, false}, {-150, -20, false}, {70, -30, false}, {-160, 30, false},
                  {-60, -5, true}, {-100, 40, true},   {100, 60, true},  {135, -25, true}};
    for (const auto& p : points) {
        int x = 0, y = 0;
        screen(p.lon, p.lat, &x, &y);
        if (!p.land) {
            EXPECT_EQ(pic.At(x, y), sea) << p.lon << "," << p.lat;
            continue;
        }
        // Land: country borders (the map pen) may cross a pixel; most of
        // the 3 x 3 pixels around the point are plain land.
        int plain = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                plain += pic.At(x + dx, y + dy) == land ? 1 : 0;
        EXPECT_GE(plain, 5) << p.lon << "," << p.lat << " " << pic.At(x, y)[0] << "," << pic.At(x, y)[1] << ","
                            << pic.At(x, y)[2];
    }
    // Callers (255, 153, 51) at their locators, home (224, 224, 224).
    for (const char* grid : {"FN42", "PM95"}) {
        int x = 0, y = 0;
        screen(static_cast<float>(LocatorToLongitude(grid)), static_cast<float>(LocatorToLatitude(grid)), &x, &y);
        EXPECT_EQ(pic.At(x, y), (std::array<int, 3>{255, 153, 51})) << grid;
    }
    int hx = 0, hy = 0;
    screen(10.0f, 45.0f, &hx, &hy);
    EXPECT_EQ(pic.At(hx, hy), (std::array<int, 3>{224, 224, 224}));
}
