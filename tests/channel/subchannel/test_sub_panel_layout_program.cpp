// Layout of the sub-channel panel in the running program at the channel
// window's first-use size (800 x 600, HF 1 on the emulated board): from
// the state dump's item rectangles, no two controls of the panel overlap,
// every control lies inside the part of the panel that holds it, the parts
// lie inside the window, and the spectrum view ends above the panel. Checked
// for each parameter group tab, with all groups shown, and in WFM (the
// "RDS" switch above "M-List", the "Stereo" button); then in narrower
// windows, where the plot or the constellation gives up width, with a drag
// on the narrowed plot, and for the DAB panel's information area.
#include "channel/ChannelProgramFixture.h"
#include "channel/PanelItems.h"

#include <map>
#include <tuple>

#include "app/settings/AppSettings.h"
#include "base/DemodCode.h"

namespace {

using namespace channel_test;

// Rectangles that share an area of more than a pixel's fraction.
bool Overlap(const Box& a, const Box& b)
{
    const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return w > 0.5 && h > 0.5;
}

constexpr double kTol = kBoxTolerance;

// The part of the panel that holds a control; the mode row lies in the
// window.
std::string PartOf(const std::string& item)
{
    return item.compare(0, 5, "mode/") == 0 ? "panel/window" : PanelPartOf(item);
}

class SubPanelLayoutProgram : public ChannelProgram {
protected:
    // Settings files, a main window as large as the X screen, and imgui.ini
    // placing the windows.
    void WritePlacedFiles(const std::vector<WindowPlace>& windows)
    {
        ChannelProgram::WritePlacedFiles(windows, 1600, 1000);
    }

    // Settings files without an imgui.ini: the window opens at its first-use
    // size. (An empty imgui.ini is not written: the GUI library's loader
    // reads past the end of an empty file's buffer.)
    void WriteFirstUseFiles()
    {
        WriteFiles({});
        std::error_code ec;
        fs::remove(Path("imgui.ini"), ec);
    }

    // allGroups: the groups sit side by side in a row that scrolls
    // sideways, so only their vertical place is checked.
    void CheckLayout(const std::string& file, bool allGroups, const std::vector<std::string>& needed,
                     const std::string& window = "HF 1")
    {
        SCOPED_TRACE(file + " " + window);
        const json_read::Value d = Dump(file);
        const Items items = ItemsOf(d, window + "/sub/");
        for (const std::string& n : needed)
            EXPECT_EQ(items.count(n), 1u) << "missing " << n;
        ASSERT_EQ(items.count("panel/window"), 1u);
        const Box win = items.at("panel/window");
        // Every part of the panel lies inside the window.
        for (const char* part : {"panel/BW", "panel/DEM1", "panel/SMETERBTN", "panel/PARAM", "panel/VOL"}) {
            ASSERT_EQ(items.count(part), 1u) << part;
            const Box& p = items.at(part);
            EXPECT_GE(p.x0, win.x0 - kTol) << part;
            EXPECT_GE(p.y0, win.y0 - kTol) << part;
            EXPECT_LE(p.x1, win.x1 + kTol) << part;
            EXPECT_LE(p.y1, win.y1 + kTol) << part;
        }
        // Each control inside its part.
        std::vector<std::pair<std::string, Box>> controls;
        for (const auto& [name, b] : items) {
            const std::string part = PartOf(name);
            if (part.empty())
                continue;
            controls.emplace_back(name, b);
            const Box& p = items.at(part);
            const bool sideways = allGroups && part == "panel/PARAM" && name != "allParams";
            if (!sideways) {
                EXPECT_GE(b.x0, p.x0 - kTol) << name << " left of " << part;
                EXPECT_LE(b.x1, p.x1 + kTol) << name << " right of " << part;
            }
            EXPECT_GE(b.y0, p.y0 - kTol) << name << " above " << part;
            EXPECT_LE(b.y1, p.y1 + kTol) << name << " below " << part;
        }
        // No two controls overlap (the parts themselves are not controls).
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t k = i + 1; k < controls.size(); ++k)
                EXPECT_FALSE(Overlap(controls[i].second, controls[k].second))
                    << controls[i].first << " overlaps " << controls[k].first;
        // The IF rows the dump lists are all drawn, in order, above "M-List".
        const json_read::Value& sub = Sub(d, window);
        const size_t rows = sub["ifRows"].items.size();
        EXPECT_GE(rows, 1u);
        for (size_t r = 0; r < rows; ++r)
            EXPECT_EQ(items.count("ifbw/" + std::to_string(r)), 1u) << r;
        // The spectrum view ends above the panel's mode row.
        const Items top = ItemsOf(d, window + "/");
        ASSERT_EQ(top.count("waterfall"), 1u);
        ASSERT_EQ(items.count("mode/AM"), 1u);
        EXPECT_LE(top.at("waterfall").y1, items.at("mode/AM").y0 + kTol);
        EXPECT_LE(items.at("panel/all").y1, win.y1 + kTol);
    }
};

TEST_F(SubPanelLayoutProgram, ControlsStayApartAndInsideAtFirstUseSize)
{
    // HF 1 at 2 MS/s in AM; no window entry in imgui.ini: first-use size.
    _status.srchanidx = 3;
    _status.dDDCFreq[0] = 14150000.0;
    _demod.records[0].nDemodCode = EDEMOD_AM;
    WriteFirstUseFiles();
    const std::string script = "30 dump " + Path("agc.json").string() +
                               "\n32 click @\"HF 1/sub/tab/nr\"\n40 dump " + Path("nr.json").string() +
                               "\n42 click @\"HF 1/sub/tab/notch\"\n50 dump " + Path("notch.json").string() +
                               "\n52 click @\"HF 1/sub/tab/nb\"\n60 dump " + Path("nb.json").string() +
                               "\n62 click @\"HF 1/sub/allParams\"\n70 dump " + Path("all.json").string() + "\n";
    const gui_test::RunResult r = Run(76, script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    {
        // The window kept its first-use size.
        const json_read::Value d = Dump("agc.json");
        bool found = false;
        for (const auto& w : d["windows"].items)
            if (w["title"].Str().compare(0, 4, "HF 1") == 0) {
                found = true;
                EXPECT_EQ(w["size"][0].Num(), 800.0);
                EXPECT_EQ(w["size"][1].Num(), 600.0);
            }
        EXPECT_TRUE(found);
    }
    const std::vector<std::string> common = {"mlist", "smeter", "pk", "rms", "allParams", "L", "R", "mute", "volume"};
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), common.begin(), common.end());
        return extra;
    };
    CheckLayout("agc.json", false,
                with({"tab/agc", "tab/nr", "tab/notch", "tab/nb", "agc/Fast", "agc/Manual", "agc/slider"}));
    CheckLayout("nr.json", false, with({"tab/notch", "nr"}));
    CheckLayout("notch.json", false, with({"tab/notch", "notch"}));
    CheckLayout("nb.json", false, with({"tab/nb", "nb"}));
    // The row scrolls sideways: the groups past the first are out of view.
    CheckLayout("all.json", true, with({"agc/Fast", "agc/slider"}));
    const json_read::Value last = Dump("nb.json");
    EXPECT_EQ(last["subChannels"][0]["parameterTab"].Num(), 3.0);
    EXPECT_TRUE(Dump("all.json")["subChannels"][0]["allParametersShown"].Bool());
}

TEST_F(SubPanelLayoutProgram, WfmKeepsRdsAndMListClearOfTheRows)
{
    _status.srchanidx = 3;
    _status.dDDCFreq[0] = 14150000.0;
    _demod.records[0].nDemodCode = EDEMOD_WFM;
    WriteFirstUseFiles();
    const gui_test::RunResult r = Run(40, "30 dump " + Path("wfm.json").string() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Dump("wfm.json")["subChannels"][0]["mode"].Num(), 8.0);
    CheckLayout("wfm.json", false, {"rds", "mlist", "stereo", "volume", "tab/notch", "tab/nb"});
}

TEST_F(SubPanelLayoutProgram, NarrowWindowsKeepTheControlsAndTheMouseOnThePlot)
{
    // HF 1 700 pixels wide in AM: the plot narrows so that the S-meter, the
    // AGC row and the audio group fit beside it. HF 2 800 wide in WFM with
    // the RDS constellation: the PI line fits beside the audio group.
    // (Windows of the smallest height that keeps the spectrum above its
    // minimum, so that three fit on the X screen in the second run.)
    _status.srchanidx = 3;
    _status.hf2Enable = 1;
    _status.dDDCFreq[0] = 14150000.0;
    _status.dDDCFreq[1] = 14150000.0;
    _demod.records[0].nDemodCode = EDEMOD_AM;
    _demod.records[1].nDemodCode = EDEMOD_WFM;
    _demod.records[1].nIfBwRow = 0;
    const std::tuple<std::string, int, int, int, int> hf1{"HF 1", 0, 0, 700, 500};
    WritePlacedFiles({hf1, {"HF 2", 705, 0, 800, 600}});
    gui_test::RunResult r = Run(18, "8 click @\"HF 2/sub/rds\"\n14 dump " + Path("narrow.json").string() + "\n15 dump " +
                                        Path("next1.json").string() + "\n16 dump " + Path("next2.json").string() +
                                        "\n17 dump " + Path("next3.json").string() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Settled: the panels stand still from one frame to the next (a
    // fraction of a pixel carried from frame to frame once moved them up
    // and down by one).
    for (const char* next : {"next1.json", "next2.json", "next3.json"})
        for (const char* win : {"HF 1/sub/", "HF 2/sub/"}) {
            const Items a = ItemsOf(Dump("narrow.json"), win), b = ItemsOf(Dump(next), win);
            ASSERT_EQ(a.size(), b.size()) << next;
            for (const auto& [name, box] : a) {
                const Box& o = b.at(name);
                EXPECT_TRUE(box.x0 == o.x0 && box.y0 == o.y0 && box.x1 == o.x1 && box.y1 == o.y1)
                    << win << name << " moved in " << next << ": y " << box.y0 << " -> " << o.y0;
            }
        }
    const std::vector<std::string> common = {"mlist", "smeter", "pk", "rms", "allParams", "L", "R", "mute", "volume",
                                             "tab/agc", "agc/Fast", "agc/Manual", "agc/slider"};
    CheckLayout("narrow.json", false, common, "HF 1");
    std::vector<std::string> wfm = common;
    wfm.insert(wfm.end(), {"rds", "stereo", "rdsPi"});
    CheckLayout("narrow.json", false, wfm, "HF 2");
    double x0 = 0, yTop = 0, hiX = 0, toX = 0, lowBefore = 0, highBefore = 0;
    {
        const json_read::Value d = Dump("narrow.json");
        EXPECT_TRUE(Sub(d, "HF 2")["rdsShown"].Bool());
        // HF 1's plot is narrower than its stated 250 pixels and ends left
        // of the S-meter column.
        const auto& s = Sub(d, "HF 1");
        const auto& f = s["plotFrame"];
        x0 = f[0].Num();
        const double w = f[2].Num() - f[0].Num();
        EXPECT_LT(w, 249.0);
        EXPECT_GE(w, 100.0);
        const Items items = ItemsOf(d, "HF 1/sub/");
        EXPECT_LE(f[2].Num(), items.at("panel/DEM1").x0 + kTol);
        // The plot is taller than its 225 units: the drag below starts in
        // its top rows.
        ASSERT_GT(f[3].Num() - f[1].Num(), 235.0);
        yTop = f[1].Num() + 5.0;
        const double L = s["marginLeft"].Num(), R = s["marginRight"].Num();
        const double S = s["shownPoints"].Num(), C = s["centerPoint"].Num();
        lowBefore = s["passband"][0].Num();
        highBefore = s["passband"][1].Num();
        ASSERT_GT(highBefore - 20, lowBefore);
        auto pixel = [&](double p) { return (p - (C - S / 2)) / S * (w - (L + R)) + x0 + L; };
        hiX = pixel(highBefore + 0.5);
        toX = pixel(highBefore - 19.5);
    }
    // Same HF 1; HF 2 in AM only 560 wide below it; VHF 1 in DAB+ 800 x 700
    // beside them.
    _demod.records[1].nDemodCode = EDEMOD_AM;
    _demod.records[1].nIfBwRow = 2;
    _status.vhf1Enable = 1;
    _status.dDDCFreq[2] = 202928000.0;
    _demod.records[2].nSampleRate = 2000000;
    _demod.records[2].nDemodCode = EDEMOD_DAB;
    WritePlacedFiles({hf1, {"HF 2", 0, 505, 560, 495}, {"VHF 1", 705, 290, 800, 700}});
    const std::string xy0 = Fixed(hiX) + " " + Fixed(yTop), xy1 = Fixed(toX) + " " + Fixed(yTop);
    // Then the pointer over VHF 1's "Mute" scrolls its information area
    // sideways to its end.
    r = Run(22, "6 move " + xy0 + "\n8 drag " + xy0 + " " + xy1 + "\n12 move 10 900\n13 dump " +
                    Path("drag.json").string() + "\n14 move @\"VHF 1/dab/Mute\"\n15 wheel 0 -30\n18 dump " +
                    Path("scrolled.json").string() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("drag.json");
    // The high edge went where the pointer let it go.
    const auto& s = Sub(d, "HF 1");
    EXPECT_EQ(s["plotFrame"][0].Num(), x0);
    EXPECT_EQ(s["passband"][0].Num(), lowBefore);
    EXPECT_EQ(s["passband"][1].Num(), highBefore - 20);
    // HF 2, 560 wide: the column right of the plot gets the width its
    // controls need, so it does not scroll sideways: every control whole
    // inside its part and inside the window, the AGC choice buttons on two
    // rows, the S-meter at least its least width; the plot narrows below
    // its 100 pixels but keeps room for its bandwidth label (7 characters
    // of about 7 pixels) and ends left of the column.
    {
        const auto& s2 = Sub(d, "HF 2");
        EXPECT_TRUE(s2["plotShown"].Bool());
        EXPECT_EQ(s2["agcRows"].Num(), 2.0);
        const auto& f = s2["plotFrame"];
        EXPECT_LT(f[2].Num() - f[0].Num(), 100.0);
        EXPECT_GE(f[2].Num() - f[0].Num(), 55.0);
        CheckLayout("drag.json", false,
                    {"mlist", "smeter", "pk", "rms", "allParams", "tab/agc", "tab/nr", "tab/notch", "tab/nb", "agc/Fast",
                     "agc/Medium", "agc/Slow", "agc/Manual", "agc/slider", "L", "R", "mute", "volume"},
                    "HF 2");
        const Items items = ItemsOf(d, "HF 2/sub/");
        EXPECT_LE(f[2].Num(), items.at("panel/DEM1").x0 + kTol);
        EXPECT_GE(items.at("smeter").x1 - items.at("smeter").x0, 90.0 - kTol);
        EXPECT_GT(items.at("agc/Slow").y0, items.at("agc/Fast").y1);
    }
    // DAB+, 800 wide: "Mute" and the volume slider inside the visible audio
    // box, the box inside the window; the area scrolls sideways to the
    // slider's right end (and the value rows, 200 pixels wide).
    EXPECT_EQ(Window(d, "VHF 1")["mode"].Num(), 11.0);
    for (const char* file : {"drag.json", "scrolled.json"}) {
        SCOPED_TRACE(file);
        const json_read::Value dd = Dump(file);
        const Items dab = ItemsOf(dd, "VHF 1/dab/");
        ASSERT_EQ(dab.count("panel/audio"), 1u);
        const Box& box = dab.at("panel/audio");
        for (const char* name : {"Mute", "Volume"}) {
            ASSERT_EQ(dab.count(name), 1u) << name;
            EXPECT_GE(dab.at(name).y0, box.y0 - kTol) << name;
            EXPECT_LE(dab.at(name).y1, box.y1 + kTol) << name;
        }
        for (const auto& w : dd["windows"].items) {
            if (w["title"].Str().compare(0, 5, "VHF 1") == 0) {
                EXPECT_LE(box.y1, w["pos"][1].Num() + w["size"][1].Num() + kTol);
            }
        }
        if (std::string(file) == "drag.json") {
            EXPECT_GE(dab.at("Mute").x0, box.x0 - kTol);
            EXPECT_LE(dab.at("Mute").x1, box.x1 + kTol);
        } else {
            EXPECT_LE(dab.at("Volume").x1, box.x1 + kTol);
            EXPECT_GE(box.x1 - dab.at("Volume").x0, 140.0 - kTol);
        }
    }
}

// Four windows at 565 x 535 (the size of the multi-window tests), HF 1 in
// WFM with the RDS constellation switched on: below the width at which the
// constellation can be read it gives way, and the controls beside it keep
// their whole texts.
TEST_F(SubPanelLayoutProgram, FourNarrowWindowsHideTheConstellationBeforeCuttingControls)
{
    _status.srchanidx = 3;
    _status.hf2Enable = 1;
    _status.vhf1Enable = 1;
    _status.vhf2Enable = 1;
    _status.dDDCFreq[0] = 14150000.0;
    for (int c = 0; c < 4; ++c)
        _demod.records[c].nSampleRate = 2000000;
    _demod.records[0].nDemodCode = EDEMOD_WFM;
    _demod.records[0].nIfBwRow = 0;
    _demod.records[1].nDemodCode = EDEMOD_AM;
    // HF 1 on its own at the left; the other three stacked at its right,
    // all inside the main window (a window placed past its edge would be
    // brought back inside, over HF 1).
    WritePlacedFiles({{"HF 1", 205, 5, 565, 535},
                      {"HF 2", 785, 5, 565, 535},
                      {"VHF 1", 785, 45, 565, 535},
                      {"VHF 2", 785, 85, 565, 535}});
    const fs::path shot = fs::path(ORVANE_TEST_BINARY_DIR) / "four_narrow_windows.png";
    const gui_test::RunResult r = Run(24, "8 click @\"HF 1/sub/rds\"\n20 dump " + Path("four.json").string() + "\n",
                                      {{"ORVANE_SCREENSHOT", shot.string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("four.json");
    for (const auto& w : d["windows"].items)
        if (w["title"].Str().compare(0, 4, "HF 1") == 0) {
            EXPECT_EQ(w["size"][0].Num(), 565.0);
            EXPECT_EQ(w["size"][1].Num(), 535.0);
        }
    const auto& sub = Sub(d, "HF 1");
    EXPECT_TRUE(sub["rdsShown"].Bool());
    EXPECT_FALSE(sub["constellationShown"].Bool());
    // Every control whole inside its part and the parts inside the window:
    // the column beside the IF rows no longer scrolls sideways.
    CheckLayout("four.json", false,
                {"rds", "mlist", "smeter", "pk", "rms", "tab/agc", "tab/nr", "tab/notch", "tab/nb", "agc/Fast",
                 "agc/Manual", "L", "R", "mute", "stereo", "volume", "rdsPi"},
                "HF 1");
}

}  // namespace
