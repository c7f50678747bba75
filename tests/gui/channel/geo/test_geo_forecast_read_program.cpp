// A slow but valid forecast file in the running program: a netCDF-4
// forecast with 40,000 extra small variables (the library takes seconds to
// open it), served by a local forecast server to HF 1's Geo Plotter. The
// read runs beside the GUI: over the frames it overlaps, none does more
// than a frame's usual work, and the read's grids (or its error, should the
// reader's own time-out stop it on a slow machine) arrive afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "gui/channel/ChannelProgramFixture.h"
#include "app/settings/AppSettings.h"
#include "geo/downloads/AppGuiGEOShape.h"
#include "geo/ForecastCdl.h"
#include "geo/forecast/GeoForecastField.h"
#include "platform/net/LocalHttpServer.h"

namespace {

using namespace channel_test;

// A GUI thread that waits for the read spends the whole read (seconds: the
// file takes the library 3 to 10 s to open here) in one frame, so the read
// would end within a frame or two of its start. Instead it must overlap at
// least this many paced frames,
constexpr int kMinReadFrames = 10;
// and none of them may do more work than this: a frame of this program takes
// some ms, up to about 0.2 s beside a busy loop per core and 0.5 s on a
// machine whose cores are shared twice over (the read itself keeps a core
// busy and takes most of a gigabyte while it opens the file).
constexpr double kFrameWorkBoundMs = 1000.0;

class GeoForecastReadProgram : public ChannelProgram {};

}  // namespace

TEST_F(GeoForecastReadProgram, SlowForecastFileNeverHoldsAFrame)
{
    geotest::ConstantForecast fields;
    fields.tec = 37.0;
    fields.extraVariables = 40000;
    const fs::path nc = Path("slow.nc");
    ASSERT_TRUE(geotest::WriteConstantForecast(nc, fields, true));
    const std::string forecast = gui_test::ReadText(nc);
    ASSERT_GT(forecast.size(), 4u << 20);

    LocalHttpServer http;
    ASSERT_NE(http.port(), 0);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (int64_t t = now - 600; t <= now + 900; t += 300)
        http.Route(NoaaForecastNames(t, false, 0).path, LocalHttpServer::Response(200, forecast));
    {
        std::ofstream conf(Path("GeoFiles/services.conf"));
        conf << "forecast_url = http://127.0.0.1:" << http.port() << "\n";
    }
    WriteFiles();
    {
        std::ofstream ini(Path("imgui.ini"), std::ios::app);
        ini << "[Window][Geo Plotter - HF 1]\nPos=180,10\nSize=1150,800\nCollapsed=0\n\n";
    }
    AppGuiSettings s = AppGuiSettingsDefaults();
    s.bNoaaDownload = true;
    s.bQrzLookup = false;
    ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, s));

    // The script stands still until the read's result has been taken (its
    // frames are not counted), then the program runs 30 more frames.
    const std::string script = "1 wait @\"Geo Plotter - HF 1/forecast/read\" 18000\n";
    const gui_test::RunResult result =
        Run(F(30), script,
            {{"ORVANE_OPEN_GEO", "0"}, {"ORVANE_NET_PROBE", "up"}, {"ORVANE_FRAME_RATE", "30"}}, {}, 900);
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
    if (code == FORECAST_OK)
        EXPECT_EQ(read["tecUnits"].Str(), "TECu");

    // The read overlapped many frames, and none of them (nor the one that
    // took its grids) waited for it.
    const int first = static_cast<int>(read["firstFrame"].Num());
    const int last = static_cast<int>(read["lastFrame"].Num());
    EXPECT_GE(read["frames"].Num(), kMinReadFrames);
    EXPECT_GE(last - first + 1, kMinReadFrames);
    const json_read::Value& work = d["frameWork"]["ms"];
    // ms[k] is the work of frame k + 2 (the first frame has no start), up
    // to the last frame, whose number the final dump holds.
    ASSERT_EQ(work.items.size() + 1, static_cast<std::size_t>(d["frame"].Num()));
    ASSERT_GE(first, 2);
    ASSERT_LT(static_cast<std::size_t>(last + 1 - 2), work.items.size());
    double worst = 0.0;
    int worstFrame = 0;
    for (int f = first; f <= last + 1; ++f) {
        const double ms = work[static_cast<std::size_t>(f - 2)].Num();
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
                std::printf("frame %d: %.1f ms\n", static_cast<int>(k + 2), work[k].Num());
    std::printf("read over frames %d..%d (%d frames), worst frame work %.1f ms (frame %d), result %d\n", first,
                last, static_cast<int>(read["frames"].Num()), worst, worstFrame, code);
}
