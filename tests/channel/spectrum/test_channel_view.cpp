// The spectrum view in the running program on the emulated board: the
// carrier's peak and its waterfall colour at two zooms, click-to-tune, and
// the front-end transfers of the control column.
#include "channel/ChannelProgramFixture.h"

namespace {

using namespace channel_test;

// ------------------------------------------------------------------ spectrum

TEST_F(ChannelProgram, SpectrumPeakAndWaterfallColourAtTwoZooms)
{
    _block.headerOpen[2][0] = 1;  // "Channel Spectrum" open
    WriteFiles();
    // Zoom 1, then three notches down over "Span/NBW (Hz)" (zoom 8).
    const int m = F(110);
    const std::string script = FS(100) + " dump " + Path("zoom1.json").string() + "\n" + std::to_string(m) +
                               " move @\"HF 1/Span\"\n" + std::to_string(m + 2) + " wheel -1\n" +
                               std::to_string(m + 4) + " wheel -1\n" + std::to_string(m + 6) + " wheel -1\n" +
                               FS(200) + " dump " + Path("zoom8.json").string() + "\n";
    const gui_test::RunResult r = Run(F(210), script, {{"ORVANE_FRAME_RATE", "60"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"zoom1.json", "zoom8.json"}) {
        const json_read::Value d = Dump(name);
        const auto& w = Window(d, "HF 1");
        const double bin = 2000000.0 / w["zoom"].Num() / 2048.0;
        EXPECT_NEAR(w["peakHz"].Num(), 14200000.0, bin) << name;
        // The newest waterfall row holds the colour-scale entry of the
        // line's level at the peak (numpy model of the scale).
        const double lvl = w["lineLevelAtPeak"].Num();
        const std::string want =
            Python(Src("colour_entry.py") + " 0 -160 20 " + Fixed(lvl));
        EXPECT_EQ(std::to_string(static_cast<uint32_t>(w["texelAtPeak"].Num())) + "\n", want) << name << " " << lvl;
    }
    const json_read::Value z8 = Dump("zoom8.json");
    EXPECT_EQ(Window(z8, "HF 1")["zoom"].Num(), 8.0);
}

TEST_F(ChannelProgram, ClickOnTheSpectrumTunesThere)
{
    WriteFiles();
    // Where 14.3 MHz lies in the plot of a first run.
    const gui_test::RunResult r0 = Run(F(40), "");
    ASSERT_EQ(r0.exitCode, 0) << r0.err;
    const json_read::Value w0Dump = Dump();
    const auto& w0 = Window(w0Dump, "HF 1");
    const double x0 = w0["plot"][0].Num(), x1 = w0["plot"][2].Num();
    const double y = 0.5 * (w0["plot"][1].Num() + w0["plot"][3].Num());
    const double a0 = w0["axisMin"].Num(), a1 = w0["axisMax"].Num();
    const int x = static_cast<int>(std::lround(x0 + (14300.0 - a0) / (a1 - a0) * (x1 - x0)));
    const gui_test::RunResult r =
        Run(F(60), FS(40) + " click " + std::to_string(x) + " " + std::to_string(static_cast<int>(y)) + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value wDump = Dump();
    const auto& w = Window(wDump, "HF 1");
    const double bin = 2000000.0 / 2048.0;
    EXPECT_NEAR(w["tunedHz"].Num(), 14300000.0, bin);
    EXPECT_EQ(w["ddcHz"].Num(), 14150000.0);
}

// ----------------------------------------------------------------- front end

TEST_F(ChannelProgram, FrontEndTransfersOnlyOnChange)
{
    _status.vhf1Enable = 1;
    _block.headerOpen[0][0] = 1;  // "Front End" open in HF 1
    _block.headerOpen[0][2] = 1;  // and in VHF 1
    WriteFiles({"HF 1", "VHF 1"});
    // Idle: only the transfers of the start-up.
    const gui_test::RunResult r0 = Run(F(300), "");
    ASSERT_EQ(r0.exitCode, 0) << r0.err;
    const std::vector<std::string> idle = FrontEndBlocks();
    ASSERT_FALSE(idle.empty());
    const json_read::Value idleDump = Dump();
    EXPECT_EQ(Window(idleDump, "VHF 1")["frontEndSends"].Num(), 0.0);
    // One attenuator click: exactly one more block, with the new bits.
    const gui_test::RunResult r1 = Run(F(300), FS(100) + " click @\"HF 1/Att 20\"\n");
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    const std::vector<std::string> clicked = FrontEndBlocks();
    ASSERT_EQ(clicked.size(), idle.size() + 1);
    // The extra block is the click's: removing it leaves the idle run's
    // sequence, and it differs from the block sent before it.
    size_t k = 0;
    while (k < idle.size() && clicked[k] == idle[k])
        ++k;
    ASSERT_GT(k, 0u);
    EXPECT_NE(clicked[k], clicked[k - 1]);
    std::vector<std::string> rest = clicked;
    rest.erase(rest.begin() + static_cast<long>(k));
    EXPECT_EQ(rest, idle);
    const json_read::Value clickDump = Dump();
    EXPECT_EQ(clickDump["guiStatus"]["attIdx"][0].Num(), 2.0);
}

TEST_F(ChannelProgram, SpectrumDragMovesTheCentreAfterItsFirstMovement)
{
    // HF 1 tuned to 14.2 MHz (offset +50 kHz), Center off, Tracking on.
    _demod.records[0].dSubChanOffset = 50000.0;
    _block.center[0] = 0;
    _block.tracking[0] = 1;
    WriteFiles();
    const gui_test::RunResult r0 = Run(F(40), "");
    ASSERT_EQ(r0.exitCode, 0) << r0.err;
    const json_read::Value d0 = Dump();
    const auto& w0 = Window(d0, "HF 1");
    ASSERT_EQ(w0["tunedHz"].Num(), 14200000.0);
    const double x0 = w0["plot"][0].Num(), x1 = w0["plot"][2].Num();
    const int y = static_cast<int>(0.5 * (w0["plot"][1].Num() + w0["plot"][3].Num()));
    const double a0 = w0["axisMin"].Num(), a1 = w0["axisMax"].Num();
    // Pressed at 14.05 MHz, away from the passband; 7 pixels start the
    // drag, then 40 and 30 pixels move the spectrum.
    const int x = static_cast<int>(std::lround(x0 + (14050.0 - a0) / (a1 - a0) * (x1 - x0)));
    const int f = F(40);
    std::ostringstream s;
    s << f << " move " << x << " " << y << "\n"
      << f + 2 << " press\n"
      << f + 5 << " move " << x + 7 << " " << y << "\n"
      << f + 8 << " dump " << Path("started.json").string() << "\n"
      << f + 9 << " move " << x + 47 << " " << y << "\n"
      << f + 12 << " move " << x + 77 << " " << y << "\n"
      << f + 15 << " release\n"
      << f + 18 << " dump " << Path("moved.json").string() << "\n";
    const gui_test::RunResult r = Run(f + 20, s.str());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value started = Dump("started.json");
    const auto& ws = Window(started, "HF 1");
    EXPECT_EQ(ws["dragState"].Num(), 2.0);
    EXPECT_EQ(ws["ddcHz"].Num(), 14150000.0);
    EXPECT_EQ(ws["tunedHz"].Num(), 14200000.0);
    // 70 pixels of the data width: points of the shown span, each point
    // worth zoom^-1 x span fraction kHz (independent of the rate).
    const json_read::Value moved = Dump("moved.json");
    const auto& wm = Window(moved, "HF 1");
    const double points = 70.0 / ws["spectrumDataWidth"].Num() * ws["span"].Num();
    const double kHz = points * static_cast<float>(1.0 / ws["zoom"].Num()) * static_cast<float>(ws["spanFraction"].Num());
    EXPECT_NEAR(wm["ddcHz"].Num(), 14150000.0 - kHz * 1000.0, 1.0);
    EXPECT_LT(wm["ddcHz"].Num(), 14150000.0 - 1000.0);
    EXPECT_EQ(wm["dragState"].Num(), 0.0);
    // Tracking kept the tuned frequency: the offset took the difference.
    EXPECT_NEAR(wm["tunedHz"].Num(), 14200000.0, 1e-3);
}

}  // namespace
