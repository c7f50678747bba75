// The Geo Plotter window's stored position against the stored main-window
// size, in the running program (Xvfb, emulated board): imgui.ini written by
// the test places the plotter, the settings file holds the main window's
// stored size, and the state dump gives where the plotter opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "channel/ChannelProgramFixture.h"
#include "app/settings/AppSettings.h"

namespace {

using namespace channel_test;

class GeoPlotterPosition : public ChannelProgram {};

}  // namespace

// The plotter's stored position against the stored main-window size: the
// main window opens at its built-in 1360 x 820 (position not remembered), so
// a plotter left of x 1360 and above y 820 is on screen and the GUI library
// leaves it where imgui.ini puts it; only a stored size smaller than that
// makes the left or top edge lie outside it, and the plotter then opens at
// (100, 100); so it does when the stored place lies beyond the main window
// itself.
TEST_F(GeoPlotterPosition, StoredPositionOutsideTheMainWindowFallsBack)
{
    const struct {
        int mainWidth, mainHeight;
        int x, y;
        float wantX, wantY;
    } cases[] = {
        // Right of the main window itself: the fallback place, not the
        // place at the main window's edge the library or the program would
        // pull it to.
        {1360, 820, 1500, 200, 100, 100},
        {700, 820, 800, 60, 100, 100},    // left edge right of the stored width
        {1360, 500, 150, 560, 100, 100},  // top edge below the stored height
        {1360, 820, 800, 60, 800, 60},    // inside: kept
    };
    // A sanitizer build opens the program once, for the first case: the
    // others take the same code path.
    const std::size_t runs = kFrameDivisor > 1 ? 1 : std::size(cases);
    for (std::size_t k = 0; k < runs; ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(std::to_string(c.mainWidth) + "x" + std::to_string(c.mainHeight) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
        WriteFiles();
        {
            std::ofstream ini(Path("imgui.ini"), std::ios::app);
            ini << "[Window][Geo Plotter - HF 1]\nPos=" << c.x << "," << c.y << "\nSize=520,460\nCollapsed=0\n\n";
        }
        AppGuiSettings s = AppGuiSettingsDefaults();
        s.bRememberWindow = false;
        s.nWindowWidth = c.mainWidth;
        s.nWindowHeight = c.mainHeight;
        ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, s));
        std::remove(Path("state.json").c_str());
        const gui_test::RunResult result = Run(F(60), "", {{"ORVANE_OPEN_GEO", "0"}});
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const json_read::Value d = Dump();
        const json_read::Value* plotter = nullptr;
        for (const auto& w : d["windows"].items)
            if (w["name"].Str() == "Geo Plotter - HF 1")
                plotter = &w;
        ASSERT_NE(plotter, nullptr);
        EXPECT_EQ((*plotter)["pos"][0].Num(), c.wantX);
        EXPECT_EQ((*plotter)["pos"][1].Num(), c.wantY);
    }
}
