// Four channel windows side by side in the running program, at the size
// of the multi-window tests (565 x 535) and at 700 and 800 pixels wide:
// each window goes through every demodulation of its mode row by clicks on
// the mode buttons, and in each mode every control of the sub-channel
// panel lies wholly inside the part of the panel that holds it and inside
// the window's visible area (the dump's rectangles, which the parts give
// as they are clipped on screen), and a click at the centre of the noise
// reduction tab and switch, an AGC speed button, a peak/RMS button and
// "Mute" does what it says, seen in the state dump, and the S-meter's scale
// labels lie whole inside the meter, apart. In DAB+ the page
// buttons, "Mute", the volume slider and the information area's readouts
// are checked the same way, and the information area does not scroll
// sideways.
#include "channel/ChannelProgramFixture.h"
#include "channel/PanelItems.h"

#include <map>
#include <string>
#include <vector>

#include "app/settings/AppSettings.h"
#include "base/DemodCode.h"

namespace {

using namespace channel_test;

constexpr double kTol = kBoxTolerance;

bool Inside(const Box& b, const Box& area)
{
    return b.x0 >= area.x0 - kTol && b.y0 >= area.y0 - kTol && b.x1 <= area.x1 + kTol && b.y1 <= area.y1 + kTol;
}

std::string Text(const Box& b)
{
    return "[" + Fixed(b.x0) + ", " + Fixed(b.y0) + ", " + Fixed(b.x1) + ", " + Fixed(b.y1) + "]";
}

// One step of the sweep: the mode button clicked (its code's name), the
// mode code, and for WFM whether the widest IF row and the RDS panel are
// switched on.
struct ModeStep {
    const char* button;
    int code;
    bool rds;
};

const ModeStep kSteps[] = {
    {"AM", 1, false},  {"SAM", 2, false}, {"CW", 3, false},  {"RTTY", 4, false}, {"LSB", 5, false},
    {"USB", 6, false}, {"FM", 7, false},  {"WFM", 8, false}, {"WFM", 8, true},   {"IQ", 10, false},
    {"DAB+", 11, false}, {"AM", 1, false},
};

const char* const kWindows[4] = {"HF 1", "HF 2", "VHF 1", "VHF 2"};

// The HF windows offer every mode but DAB+, the VHF ones every mode but SAM.
bool Offers(int window, int code)
{
    return window < 2 ? code != EDEMOD_DAB : code != EDEMOD_SAM;
}

class SubPanelNarrowProgram : public ChannelProgram, public ::testing::WithParamInterface<int> {
protected:
    // A screen that holds the main window with four windows of 800 x 535
    // in two rows beside the main panel.
    static void SetUpTestSuite()
    {
        if (gui_test::XvfbServer::Available())
            Server() = new gui_test::XvfbServer("1900x1200x24");
    }

    // Settings files: the four channels at 2 MS/s, the main window 1860 x
    // 1100, and imgui.ini placing the windows (width x 535) in two rows.
    void WriteFourWindows(int width)
    {
        _status.srchanidx = 3;
        _status.hf2Enable = 1;
        _status.vhf1Enable = 1;
        _status.vhf2Enable = 1;
        _status.dDDCFreq[0] = 14150000.0;
        _status.dDDCFreq[1] = 7100000.0;
        for (int c = 0; c < 4; ++c) {
            _demod.records[c].nSampleRate = 2000000;
            _demod.records[c].nDemodCode = EDEMOD_AM;
        }
        std::vector<WindowPlace> places;
        for (int k = 0; k < 4; ++k)
            places.emplace_back(kWindows[k], 205 + (k % 2) * (width + 5), 5 + (k / 2) * 540, width, 535);
        WritePlacedFiles(places, 1860, 1100);
    }

    // The mode codes of a window's mode row, from a dump.
    static std::vector<int> Codes(const json_read::Value& d, const char* window)
    {
        std::vector<int> out;
        for (const auto& b : Sub(d, window)["modeButtons"].items)
            if (b["enabled"].Bool())
                out.push_back(static_cast<int>(b["code"].Num()));
        return out;
    }

    // Every control of the window's panel wholly inside the visible part
    // that holds it and inside the window's visible inner area.
    void CheckVisible(const json_read::Value& d, const std::string& window, int code)
    {
        SCOPED_TRACE(window);
        const Items items = ItemsOf(d, window + "/sub/");
        ASSERT_EQ(items.count("panel/window"), 1u);
        const Box win = items.at("panel/window");
        // The window's inner area lies inside the window as the dump lists it.
        for (const auto& w : d["windows"].items)
            if (w["title"].Str() == window) {
                EXPECT_EQ(w["size"][0].Num(), static_cast<double>(GetParam()));
                EXPECT_EQ(w["size"][1].Num(), 535.0);
                const Box outer{w["pos"][0].Num(), w["pos"][1].Num(), w["pos"][0].Num() + w["size"][0].Num(),
                                w["pos"][1].Num() + w["size"][1].Num()};
                EXPECT_TRUE(Inside(win, outer)) << Text(win) << " outside " << Text(outer);
                // Nothing needs more width than the window has room for
                // (the windows have no horizontal scroll bar).
                EXPECT_LE(w["content"][0].Num(), w["room"][0].Num() + kTol);
                EXPECT_FALSE(w["scrollbars"][0].Bool());
            }
        if (code == EDEMOD_DAB) {
            const Items dab = ItemsOf(d, window + "/dab/");
            size_t checked = 0;
            for (const auto& [name, b] : dab) {
                const bool page = name == "List" || name == "FFT" || name == "TII" || name == "CIR" ||
                                  name == "Stats" || name == "IQ" || name == "M-List";
                // The readouts of the information area: the labels and the
                // channel line in the channel box, the value rows (label and
                // value) in the audio box.
                const bool channel = name == "info/ensemble" || name == "info/service" || name == "info/channel" ||
                                     name == "info/channelFreq";
                const bool audio = name == "Mute" || name == "Volume" || name == "info/SNR" ||
                                   name == "info/Freq.Error" || name == "info/FIB ok";
                const char* part = page ? "panel/pages" : channel ? "panel/channel" : audio ? "panel/audio" : "";
                if (*part == '\0')
                    continue;
                ++checked;
                ASSERT_EQ(dab.count(part), 1u) << part;
                EXPECT_TRUE(Inside(b, dab.at(part))) << name << " " << Text(b) << " outside " << part << " "
                                                     << Text(dab.at(part));
                EXPECT_TRUE(Inside(b, win)) << name << " " << Text(b) << " outside the window " << Text(win);
            }
            EXPECT_EQ(checked, 16u);
            for (const char* box : {"panel/channel", "panel/audio"}) {
                if (dab.count(box) == 1 && dab.count("panel/info") == 1) {
                    EXPECT_TRUE(Inside(dab.at(box), dab.at("panel/info")))
                        << box << " " << Text(dab.at(box)) << " outside " << Text(dab.at("panel/info"));
                }
            }
            // The information area does not scroll sideways.
            const json_read::Value& info = Window(d, window.c_str())["dab"];
            EXPECT_GT(info["infoRoom"].Num(), 0.0);
            EXPECT_LE(info["infoContent"].Num(), info["infoRoom"].Num() + kTol);
            return;
        }
        size_t checked = 0;
        for (const auto& [name, b] : items) {
            if (name.compare(0, 6, "panel/") == 0)
                continue;
            ++checked;
            const std::string part = PanelPartOf(name);
            if (!part.empty()) {
                ASSERT_EQ(items.count(part), 1u) << part;
                EXPECT_TRUE(Inside(b, items.at(part)))
                    << name << " " << Text(b) << " outside " << part << " " << Text(items.at(part));
            }
            EXPECT_TRUE(Inside(b, win)) << name << " " << Text(b) << " outside the window " << Text(win);
        }
        // The controls every analog mode shows.
        for (const char* name : {"mlist", "pk", "rms", "allParams", "tab/agc", "tab/nr", "tab/notch", "tab/nb", "L",
                                 "R", "mute", "volume", "smeter"})
            EXPECT_EQ(items.count(name), 1u) << "missing " << name;
        EXPECT_GE(checked, 15u);
        if (items.count("smeter") == 1)
            CheckSMeterLabels(Sub(d, window.c_str()), items.at("smeter"));
    }

    // The S-meter's scale labels lie whole inside the meter and, scale by
    // scale, apart from each other (labels with less than 3 pixels between
    // them read as one: "S123"); each scale shows "S" or its lowest dBm
    // value and at least two more.
    static void CheckSMeterLabels(const json_read::Value& sub, const Box& meter)
    {
        std::map<std::string, std::vector<const json_read::Value*>> scales;
        for (const auto& l : sub["smeterLabels"].items)
            scales[l["scale"].Str()].push_back(&l);
        ASSERT_EQ(scales.size(), 2u) << "the S-unit and dBm scales";
        const int lowest = -120 + static_cast<int>(sub["smeterShift"].Num());
        for (const auto& [scale, labels] : scales) {
            SCOPED_TRACE("S-meter scale " + scale);
            EXPECT_GE(labels.size(), 3u);
            EXPECT_EQ((*labels.front())["text"].Str(), scale == "S" ? "S" : std::to_string(lowest));
            for (size_t i = 0; i < labels.size(); ++i) {
                const json_read::Value& l = *labels[i];
                EXPECT_GE(l["from"].Num(), meter.x0 - kTol) << l["text"].Str() << " " << Text(meter);
                EXPECT_LE(l["to"].Num(), meter.x1 + kTol) << l["text"].Str() << " " << Text(meter);
                if (i > 0) {
                    EXPECT_GE(l["from"].Num(), (*labels[i - 1])["to"].Num() + 3.0)
                        << l["text"].Str() << " runs into " << (*labels[i - 1])["text"].Str();
                }
            }
        }
    }
};

TEST_P(SubPanelNarrowProgram, EveryModeShowsAndTakesEveryButton)
{
    const int width = GetParam();
    WriteFourWindows(width);
    // The script: per step, each window that offers the mode clicks it
    // (and in the RDS step the widest IF row and "RDS"); a dump; then in
    // the analog modes the NR tab, "NR", a dump, the AGC tab, an AGC speed
    // (Slow and Fast by turns), "RMS" or "PK" by turns and "Mute"; a dump.
    // Clicks go to the centre of the item as drawn in the frame before.
    std::string script;
    int f = 10;
    auto click = [&](const std::string& window, const std::string& item) {
        script += std::to_string(f) + " click @\"" + window + "/" + item + "\"\n";
        f += 3;
    };
    // The script stands still until an item that a change brings is drawn.
    auto waitFor = [&](const std::string& window, const std::string& item) {
        script += std::to_string(f) + " wait @\"" + window + "/" + item + "\"\n";
        f += 1;
    };
    auto dump = [&](const std::string& name) {
        f += 2;
        script += std::to_string(f) + " dump " + Path(name).string() + "\n";
        f += 2;
    };
    int step = 0;
    for (const ModeStep& s : kSteps) {
        for (int k = 0; k < 4; ++k) {
            if (!Offers(k, s.code))
                continue;
            const char* w = kWindows[k];
            waitFor(w, std::string("sub/mode/") + s.button);
            click(w, std::string("sub/mode/") + s.button);
            if (s.rds) {
                waitFor(w, "sub/ifbw/0");
                click(w, "sub/ifbw/0");
                waitFor(w, "sub/rds");
                click(w, "sub/rds");
            }
        }
        dump("mode" + std::to_string(step) + ".json");
        if (s.code != EDEMOD_DAB) {
            for (int k = 0; k < 4; ++k) {
                if (!Offers(k, s.code))
                    continue;
                click(kWindows[k], "sub/tab/nr");
                click(kWindows[k], "sub/nr");
            }
            dump("nr" + std::to_string(step) + ".json");
            for (int k = 0; k < 4; ++k) {
                if (!Offers(k, s.code))
                    continue;
                const char* w = kWindows[k];
                click(w, "sub/tab/agc");
                click(w, step % 2 == 0 ? "sub/agc/Slow" : "sub/agc/Fast");
                click(w, step % 2 == 0 ? "sub/rms" : "sub/pk");
                click(w, "sub/mute");
            }
        } else {
            for (const char* w : {"VHF 1", "VHF 2"}) {
                waitFor(w, "dab/FFT");
                click(w, "dab/FFT");
                click(w, "dab/Mute");
            }
        }
        dump("acts" + std::to_string(step) + ".json");
        ++step;
    }
    const fs::path shot = fs::path(ORVANE_TEST_BINARY_DIR) / ("narrow_windows_" + std::to_string(width) + ".png");
    const gui_test::RunResult r = Run(f + 2, script, {{"ORVANE_SCREENSHOT", shot.string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    step = 0;
    for (const ModeStep& s : kSteps) {
        SCOPED_TRACE(std::string("mode ") + s.button + (s.rds ? " with RDS" : "") + ", width " +
                     std::to_string(width));
        const std::string n = std::to_string(step);
        const json_read::Value mode = Dump("mode" + n + ".json");
        const json_read::Value acts = Dump("acts" + n + ".json");
        for (int k = 0; k < 4; ++k) {
            const char* w = kWindows[k];
            const std::vector<int> codes = Codes(mode, w);
            EXPECT_EQ(std::find(codes.begin(), codes.end(), s.code) != codes.end(), Offers(k, s.code)) << w;
            if (!Offers(k, s.code))
                continue;
            const auto& before = Sub(mode, w);
            ASSERT_EQ(before["mode"].Num(), s.code) << w;
            EXPECT_EQ(before["rdsShown"].Bool(), s.rds) << w;
            CheckVisible(mode, w, s.code);
            CheckVisible(acts, w, s.code);
            const auto& after = Sub(acts, w);
            if (s.code == EDEMOD_DAB) {
                EXPECT_EQ(after["dabPage"].Num(), 1.0) << w;
                EXPECT_NE(after["mute"].Bool(), before["mute"].Bool()) << w;
                continue;
            }
            const json_read::Value nr = Dump("nr" + n + ".json");
            CheckVisible(nr, w, s.code);
            // NR is off after every change of mode; WFM has no noise
            // reduction, FM and WFM no AGC.
            EXPECT_FALSE(before["nrOn"].Bool()) << w;
            EXPECT_EQ(Sub(nr, w)["parameterTab"].Num(), 1.0) << w;
            EXPECT_EQ(Sub(nr, w)["nrOn"].Bool(), s.code != EDEMOD_WFM) << w;
            EXPECT_EQ(after["parameterTab"].Num(), 0.0) << w;
            const double agc = (s.code == EDEMOD_FM || s.code == EDEMOD_WFM) ? before["agcMode"].Num() : (step % 2 == 0 ? 1.0 : 3.0);
            EXPECT_EQ(after["agcMode"].Num(), agc) << w;
            EXPECT_EQ(after["smeterMode"].Num(), step % 2 == 0 ? 1.0 : 0.0) << w;
            EXPECT_NE(after["mute"].Bool(), before["mute"].Bool()) << w;
        }
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, SubPanelNarrowProgram, ::testing::Values(565, 700, 800),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

}  // namespace
