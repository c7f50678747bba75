// The channel window as a new user meets it, in the running program on the
// emulated board: the main window at its first-start size (1360 x 820), no
// imgui.ini (every window at its first-use place and size), a couple of
// control-column sections opened. The wheel over the controls it drives acts
// on them and leaves the window's scroll position; typing into other
// windows' fields leaves the tuning; the zoom rectangle keeps its span while
// "Channel Spectrum" is open; memory rows react to clicks on any cell; the
// noise blanker's "NB" shows the toggle colour while on.
#include "channel/ChannelProgramFixture.h"
#include "channel/MemoriesProgramUtil.h"
#include "../../app/PngPicture.h"
#include "app/style/AppGuiBuiltinStyles.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "base/DemodCode.h"

namespace {

using namespace channel_test;

// The picker's hue field shows the hue as 0 ... 255.
constexpr double kHue128 = 128.0 / 255.0;

// Script lines, one action per frame step, with waits for the items an
// action needs.
class Script {
public:
    // The action `line` (without frame) `gap` script frames after the last.
    Script& Do(const std::string& line, int gap = 4)
    {
        _frame += gap;
        _text << _frame << " " << line << "\n";
        return *this;
    }
    // Stands still until the item is drawn, then goes on one frame later.
    Script& Wait(const std::string& item) { return Do("wait @\"" + item + "\"", 1); }
    Script& Click(const std::string& item, const char* button = "left")
    {
        return Do("click @\"" + item + "\" " + button);
    }
    Script& Move(const std::string& item) { return Do("move @\"" + item + "\""); }
    // The pointer to a position "x y" in window pixels.
    Script& MoveTo(const std::string& xy) { return Do("move " + xy); }
    Script& Dump(const fs::path& file) { return Do("dump " + file.string(), 2); }
    int Frame() const { return _frame; }
    std::string Text() const { return _text.str(); }

private:
    int _frame = 0;
    std::ostringstream _text;
};

class FirstUseProgram : public ChannelProgram {
protected:
    // The settings files of a fresh start, and no imgui.ini.
    void WriteFirstStart()
    {
        fs::remove(Path("imgui.ini"));
        ASSERT_TRUE(AppGuiSaveStatusFile(_dir, _status, &_block));
        ASSERT_TRUE(AppGuiSaveDemodFile(_dir, _demod));
        ASSERT_FALSE(fs::exists(Path("imgui.ini")));
    }
    // The default database with three memories in the bank of HF 1's first
    // button; their IDs.
    std::vector<int> AddMemories()
    {
        _block.memFilterMode[0] = 0;  // every memory of the bank listed
        WriteFirstStart();
        const fs::path db = _dir / "db" / "dborvane.db";
        fs::remove(db);
        fs::copy_file(_dir / "db" / "default" / ".dborvane.db", db);
        EXPECT_EQ(Cli(db, "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name, idModo, TARGET) VALUES "
                          "(1, 6070000, 'First Row', 5, 'Europe'), (1, 9420000, 'Second Row', 5, 'Asia'), "
                          "(1, 11735000, 'Third Row', 5, 'Africa');"),
                  "");
        std::vector<int> ids;
        std::istringstream in(Cli(db, "SELECT ID FROM tbl_Memorie WHERE idBanco = 1 ORDER BY FreqHz;"));
        for (int id = 0; in >> id;)
            ids.push_back(id);
        EXPECT_EQ(ids.size(), 3u);
        return ids;
    }
    gui_test::RunResult RunScript(const Script& s, std::map<std::string, std::string> extra = {})
    {
        extra.emplace("ORVANE_FRAME_RATE", "60");
        return Run(s.Frame() + 4, s.Text(), extra);
    }
    // A drawn window by its title, or by the identifier after "###".
    static const json_read::Value& MainWindow(const json_read::Value& d, const std::string& title)
    {
        for (const auto& w : d["windows"].items) {
            const std::string& n = w["name"].Str();
            if (w["title"].Str() == title || (n.size() > title.size() + 3 &&
                                              n.compare(n.size() - title.size() - 3, std::string::npos,
                                                        "###" + title) == 0))
                return w;
        }
        static json_read::Value none;
        ADD_FAILURE() << "no window " << title;
        return none;
    }
    // The channel window's vertical scroll position.
    static double ScrollY(const json_read::Value& d, const char* window)
    {
        return MainWindow(d, window)["scroll"][1].Num();
    }
};

// Two sections of HF 1's control column opened at its first-use size: the
// column is then taller than the window, which can scroll.
Script OpenTwoSections()
{
    Script s;
    s.Wait("HF 1/Channel Spectrum").Click("HF 1/Channel Spectrum").Wait("HF 1/Waterfall").Click("HF 1/Waterfall");
    s.Wait("HF 1/dB/div");
    return s;
}

// -------------------------------------------------------------- the wheel

TEST_F(FirstUseProgram, WheelActsOnEachControlAndLeavesTheWindowWhereItIs)
{
    WriteFirstStart();
    Script s = OpenTwoSections();
    // Each control: the pointer rests on it, one notch, a dump.
    const char* const controls[] = {"HF 1/waterfall", "HF 1/digit5", "HF 1/Span", "HF 1/Ref(dBm)", "HF 1/dB/div"};
    s.Dump(Path("d0.json"));
    for (int k = 0; k < 5; ++k) {
        s.Move(controls[k]).Do(k == 2 ? "wheel -1" : "wheel 1", 3);
        s.Dump(Path("d" + std::to_string(k + 1) + ".json"));
    }
    const gui_test::RunResult r = RunScript(s);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::vector<json_read::Value> d(6);
    for (int i = 0; i <= 5; ++i)
        d[i] = Dump("d" + std::to_string(i) + ".json");
    // The window is at its first-use size and could scroll.
    const auto& before = Window(d[0], "HF 1");
    EXPECT_EQ(MainWindow(d[0], "HF 1")["size"][0].Num(), 800.0);
    EXPECT_EQ(ScrollY(d[0], "HF 1"), 0.0);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ScrollY(d[i], "HF 1"), 0.0) << "after the wheel over " << controls[i - 1];
    const auto ch = [&](int i) -> const json_read::Value& { return Window(d[i], "HF 1"); };
    // Waterfall: one step up.
    EXPECT_EQ(ch(1)["tunedHz"].Num() - before["tunedHz"].Num(), before["stepHz"].Num());
    // Digit 5 (the kHz digit): 1 kHz up.
    EXPECT_EQ(ch(2)["tunedHz"].Num() - ch(1)["tunedHz"].Num(), 1000.0);
    // Span box, one notch down: the next narrower entry.
    EXPECT_NE(ch(3)["zoom"].Num() * 10 + ch(3)["spanFraction"].Num(),
              ch(2)["zoom"].Num() * 10 + ch(2)["spanFraction"].Num());
    EXPECT_LT(ch(3)["axisMax"].Num() - ch(3)["axisMin"].Num(), ch(2)["axisMax"].Num() - ch(2)["axisMin"].Num());
    // Reference level: 10 dB up; dB/div: the next larger value.
    EXPECT_EQ(ch(4)["refLevel"].Num() - ch(3)["refLevel"].Num(), 10.0);
    EXPECT_GT(ch(5)["dbPerDiv"].Num(), ch(4)["dbPerDiv"].Num());
    // Nothing else moved.
    EXPECT_EQ(ch(5)["tunedHz"].Num(), ch(2)["tunedHz"].Num());
    EXPECT_EQ(ch(5)["zoom"].Num(), ch(3)["zoom"].Num());
}

// The DAB+ volume of a VHF window at its first-use size: the wheel sets it,
// reversed with "Invert Mouse Wheel", and the window does not scroll.
TEST_F(FirstUseProgram, WheelSetsTheDabVolumeTheInvertedWay)
{
    _status.hf1Enable = 0;
    _status.vhf1Enable = 1;
    _status.dDDCFreq[2] = 202928000.0;
    _demod.records[2].nDemodCode = EDEMOD_DAB;
    WriteFirstStart();
    Script s;
    // "Invert Mouse Wheel" on in the Settings window, which is then closed.
    s.Wait("General Settings/Miscellaneous").Click("General Settings/Miscellaneous");
    s.Wait("General Settings/Settings").Click("General Settings/Settings").Wait("Settings/mousewheel");
    s.Click("Settings/mousewheel").Click("General Settings/Settings");
    s.Wait("VHF 1/dab/Volume").Move("VHF 1/dab/Volume").Dump(Path("before.json"));
    s.Do("wheel -1", 3).Dump(Path("after.json"));
    const gui_test::RunResult r = RunScript(s);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value before = Dump("before.json"), after = Dump("after.json");
    EXPECT_TRUE(after["settingsWindow"]["bInvertMouseWheel"].Bool());
    EXPECT_EQ(Window(before, "VHF 1")["dabVolumeDb"].Num(), -50.0);
    EXPECT_EQ(Window(after, "VHF 1")["dabVolumeDb"].Num(), -49.0) << "a notch down, reversed: 1 dB up";
    EXPECT_EQ(ScrollY(after, "VHF 1"), ScrollY(before, "VHF 1"));
}

// The sliders of the column's "Channel Spectrum" and "Waterfall" sections
// (averaging, noise blanker), the window scrolled part of the way down so
// that a wheel turned either way would scroll it: each notch steps the
// slider by one, the window stays where it is; with "Invert Mouse Wheel" on
// a notch down steps up.
TEST_F(FirstUseProgram, WheelStepsTheSlidersAndLeavesTheWindowWhereItIs)
{
    WriteFirstStart();
    Script s = OpenTwoSections();
    // The noise blanker on, so that its slider takes input; the window
    // scrolled by the wheel over the "Waterfall" header, which takes none.
    s.Click("HF 1/Channel Spectrum/NB").Move("HF 1/Waterfall").Do("wheel -1", 3);
    const char* const sliders[] = {"HF 1/Channel Spectrum/AVG", "HF 1/Channel Spectrum/Noise Blanker",
                                   "HF 1/Waterfall/AVG"};
    s.Dump(Path("start.json"));
    for (int k = 0; k < 3; ++k) {
        s.Move(sliders[k]).Do("wheel 1", 3).Dump(Path("up" + std::to_string(k) + ".json"));
        s.Do("wheel 1", 3).Dump(Path("up2" + std::to_string(k) + ".json"));
        s.Do("wheel -1", 3).Dump(Path("down" + std::to_string(k) + ".json"));
    }
    // "Invert Mouse Wheel" on in the Settings window, which is then closed.
    s.Click("General Settings/Miscellaneous").Wait("General Settings/Settings");
    s.Click("General Settings/Settings").Wait("Settings/mousewheel");
    s.Click("Settings/mousewheel").Click("General Settings/Settings");
    s.Move(sliders[0]).Dump(Path("inverted0.json")).Do("wheel -1", 3).Dump(Path("inverted.json"));
    const gui_test::RunResult r = RunScript(s, {{"ORVANE_SCREENSHOT", Path("sliders.png").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

    const json_read::Value start = Dump("start.json");
    const double scroll = ScrollY(start, "HF 1");
    EXPECT_GT(scroll, 0.0) << "the window did not scroll";
    EXPECT_LT(scroll, MainWindow(start, "HF 1")["scrollMax"][1].Num()) << "scrolled to the end";
    EXPECT_TRUE(Window(start, "HF 1")["channelNbOn"].Bool());
    const char* const keys[] = {"channelAveraging", "noiseBlankerLevel", "waterfallAveraging"};
    const auto value = [&](const json_read::Value& d, int k) { return Window(d, "HF 1")[keys[k]].Num(); };
    json_read::Value before = start;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(sliders[k]);
        const json_read::Value up = Dump("up" + std::to_string(k) + ".json");
        const json_read::Value up2 = Dump("up2" + std::to_string(k) + ".json");
        const json_read::Value down = Dump("down" + std::to_string(k) + ".json");
        EXPECT_EQ(value(up, k), value(before, k) + 1.0);
        EXPECT_EQ(value(up2, k), value(before, k) + 2.0);
        EXPECT_EQ(value(down, k), value(before, k) + 1.0);
        for (const json_read::Value* d : {&up, &up2, &down})
            EXPECT_EQ(ScrollY(*d, "HF 1"), scroll);
        // The other sliders stay.
        for (int o = 0; o < 3; ++o) {
            if (o != k) {
                EXPECT_EQ(value(down, o), value(before, o)) << keys[o];
            }
        }
        before = down;
    }
    const json_read::Value inverted0 = Dump("inverted0.json"), inverted = Dump("inverted.json");
    EXPECT_TRUE(inverted["settingsWindow"]["bInvertMouseWheel"].Bool());
    EXPECT_EQ(value(inverted, 0), value(inverted0, 0) + 1.0) << "a notch down, reversed: one up";
    EXPECT_EQ(ScrollY(inverted, "HF 1"), ScrollY(inverted0, "HF 1"));
    std::error_code ec;
    fs::copy_file(Path("sliders.png"), fs::path(ORVANE_TEST_BINARY_DIR) / "first_use_sliders.png",
                  fs::copy_options::overwrite_existing, ec);
}

// HF 1 scrolled by one notch, the pointer on an empty spot that a control
// moves under when the window scrolls back: one notch up scrolls the window
// back and leaves the control alone (the library scrolls the window before
// the control is laid out under the pointer); the next notch, the pointer
// now resting on the control, steps the control and leaves the window where
// it is. For the frequency digits and a value box. A first run finds the
// spots: where each control lies with the window at the top.
TEST_F(FirstUseProgram, OneNotchScrollsTheWindowOrStepsTheControlUnderThePointer)
{
    struct Control {
        const char* item;
        const char* value;  // its value in the window's section of the dump
        double step;        // what one notch up adds
    };
    const Control controls[] = {{"HF 1/digit5", "tunedHz", 1000.0}, {"HF 1/Ref(dBm)", "refLevel", 10.0}};
    WriteFirstStart();
    Script probe = OpenTwoSections();
    probe.Dump(Path("top.json")).Move("HF 1/Waterfall").Do("wheel -1", 3).Dump(Path("scrolled.json"));
    gui_test::RunResult r = RunScript(probe);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value top = Dump("top.json"), scrolled = Dump("scrolled.json");
    ASSERT_EQ(ScrollY(top, "HF 1"), 0.0);
    const double notch = ScrollY(scrolled, "HF 1");
    ASSERT_GT(notch, 0.0) << "the window did not scroll";
    // The spots: the centres of the controls at the top; in the scrolled
    // window no control that takes the wheel lies there.
    const char* const wheelItems[] = {"HF 1/digits", "HF 1/waterfall", "HF 1/Span", "HF 1/Height", "HF 1/Ref(dBm)",
                                      "HF 1/dB/div", "HF 1/Max(dBm)", "HF 1/Min(dBm)", "HF 1/Channel Spectrum/AVG",
                                      "HF 1/Channel Spectrum/Noise Blanker", "HF 1/Waterfall/AVG"};
    std::vector<std::string> spots;
    for (const Control& c : controls) {
        const auto& at = top["items"][c.item];
        ASSERT_EQ(at.items.size(), 4u) << c.item;
        const double x = (at[0].Num() + at[2].Num()) / 2, y = (at[1].Num() + at[3].Num()) / 2;
        for (const char* w : wheelItems) {
            const auto& b = scrolled["items"][w];
            if (b.items.size() == 4u) {
                EXPECT_FALSE(x >= b[0].Num() && x < b[2].Num() && y >= b[1].Num() && y < b[3].Num())
                    << c.item << "'s spot lies on " << w << " in the scrolled window";
            }
        }
        spots.push_back(std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
    }

    // A first start again: the files the probe's exit wrote are gone.
    fs::remove(Path("orvanesettings.gst"));
    WriteFirstStart();
    Script s = OpenTwoSections();
    for (std::size_t k = 0; k < std::size(controls); ++k) {
        const std::string n = std::to_string(k);
        s.Move("HF 1/Waterfall").Do("wheel -1", 3).MoveTo(spots[k]).Dump(Path("before" + n + ".json"));
        s.Do("wheel 1", 3).Dump(Path("notch" + n + ".json"));
        s.Do("wheel -1", 3).Dump(Path("next" + n + ".json"));
    }
    r = RunScript(s, {{"ORVANE_SCREENSHOT", Path("notch.png").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    for (std::size_t k = 0; k < std::size(controls); ++k) {
        const Control& c = controls[k];
        SCOPED_TRACE(c.item);
        const std::string n = std::to_string(k);
        const json_read::Value before = Dump("before" + n + ".json"), notch1 = Dump("notch" + n + ".json"),
                               next = Dump("next" + n + ".json");
        const auto value = [&](const json_read::Value& d) { return Window(d, "HF 1")[c.value].Num(); };
        EXPECT_EQ(ScrollY(before, "HF 1"), notch);
        // The notch up: the window back at the top, the control as it was.
        EXPECT_EQ(ScrollY(notch1, "HF 1"), 0.0);
        EXPECT_EQ(value(notch1), value(before)) << "the notch that scrolled the window also stepped the control";
        // The control is now under the pointer: a notch down steps it.
        EXPECT_EQ(ScrollY(next, "HF 1"), 0.0) << "the notch over the control scrolled the window";
        EXPECT_EQ(value(next), value(notch1) - c.step);
    }
    std::error_code ec;
    fs::copy_file(Path("notch.png"), fs::path(ORVANE_TEST_BINARY_DIR) / "first_use_one_notch.png",
                  fs::copy_options::overwrite_existing, ec);
}

// ------------------------------------------------------------ DAB+ switch

// VHF 1 at its first-start frequency and mode (98.2 MHz), switched to DAB+ by
// its mode button: the switch tunes once to the nearest Band III channel,
// 5A (174.928 MHz, ETSI EN 300 401), as a Snap tune would. The read-out,
// the spectrum's axis and the information area's channel (all from the
// tuned frequency) and the board's down-converter then name one frequency.
TEST_F(FirstUseProgram, SwitchToDabPlusTunesTheNearestChannel)
{
    constexpr double k5A = 174928000.0;
    _status.hf1Enable = 0;
    _status.vhf1Enable = 1;
    ASSERT_EQ(_status.dDDCFreq[2], 98200000.0);
    ASSERT_EQ(_status.srchanidx, 3);  // 2 MS/s, which DAB+ needs
    WriteFirstStart();
    Script s;
    s.Wait("VHF 1/sub/mode/DAB+").Dump(Path("before.json"));
    s.Click("VHF 1/sub/mode/DAB+").Wait("VHF 1/dab/info/channelFreq").Dump(Path("after.json"));
    const gui_test::RunResult r = RunScript(s, {{"ORVANE_SCREENSHOT", Path("dab.png").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    const json_read::Value before = Dump("before.json"), after = Dump("after.json");
    const auto& b = Window(before, "VHF 1");
    const auto& a = Window(after, "VHF 1");
    EXPECT_NE(b["mode"].Num(), 11.0);
    EXPECT_EQ(b["tunedHz"].Num(), 98200000.0);
    EXPECT_EQ(a["mode"].Num(), 11.0);
    EXPECT_TRUE(a["center"].Bool());
    EXPECT_TRUE(a["snap"].Bool());
    EXPECT_FALSE(a["tracking"].Bool());
    EXPECT_EQ(a["ddcHz"].Num(), k5A);
    EXPECT_EQ(a["offsetHz"].Num(), 0.0);
    EXPECT_EQ(a["tunedHz"].Num(), k5A);
    EXPECT_EQ(after["guiStatus"]["dDDCFreq"][2].Num(), k5A);
    // The spectrum's axis (kHz) is centred on the channel.
    EXPECT_NEAR((a["axisMin"].Num() + a["axisMax"].Num()) / 2.0, k5A / 1000.0, 1.0);
    // The board's down-converter of VHF 1 was last set for the channel
    // (the word of tests/app/nco_reference.py at the 250 MHz clock of the
    // band the channel lies in).
    const std::vector<std::string> nco = NcoWrites(2);
    ASSERT_FALSE(nco.empty());
    EXPECT_EQ(nco.back() + "\n", Python(Src("../app/nco_reference.py") + " 174928000 250000000"));
    std::error_code ec;
    fs::copy_file(Path("dab.png"), fs::path(ORVANE_TEST_BINARY_DIR) / "first_use_dab_switch.png",
                  fs::copy_options::overwrite_existing, ec);
}

// The same switch while a recording is written: the centre may not move, so
// the tune to 5A is held. Until the recording ends the board, the read-out
// and the information area stay on 98.2 MHz and no channel is named; "Stop
// Rec" lets the tune through, and all of them then name 5A.
TEST_F(FirstUseProgram, SwitchToDabPlusDuringARecordingTunesWhenItEnds)
{
    constexpr double k5A = 174928000.0, kFm = 98200000.0;
    _status.hf1Enable = 0;
    _status.vhf1Enable = 1;
    ASSERT_EQ(_status.dDDCFreq[2], kFm);
    WriteFirstStart();
    AppGuiSettings settings = AppGuiSettingsDefaults();
    settings.bPanelRecPlayOpen = true;
    settings.bRecChooseFile = false;  // "Start Rec" writes under an automatic name
    settings.nLowDiskLimitGB = 0;     // whatever the test machine's disk holds
    std::snprintf(settings.szRecFileLabel, sizeof settings.szRecFileLabel, "%s", "dab hold");
    ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, settings));
    Script s;
    s.Wait("General Settings/Start Rec").Click("General Settings/Start Rec").Wait("General Settings/Stop Rec");
    s.Wait("VHF 1/sub/mode/DAB+").Click("VHF 1/sub/mode/DAB+").Wait("VHF 1/dab/info/channelFreq");
    s.Dump(Path("held.json"));
    s.Click("General Settings/Stop Rec").Wait("General Settings/Start Rec").Wait("VHF 1/dab/info/channel/5A");
    s.Dump(Path("tuned.json"));
    const gui_test::RunResult r = RunScript(s);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

    const json_read::Value held = Dump("held.json"), tuned = Dump("tuned.json");
    const auto& h = Window(held, "VHF 1");
    ASSERT_TRUE(held["receiver"]["recording"].Bool());
    EXPECT_EQ(h["mode"].Num(), EDEMOD_DAB);
    EXPECT_TRUE(h["dabTunePending"].Bool());
    EXPECT_EQ(h["ddcHz"].Num(), kFm);
    EXPECT_EQ(h["tunedHz"].Num(), kFm);  // what the read-out shows
    EXPECT_EQ(held["guiStatus"]["dDDCFreq"][2].Num(), kFm);
    // The information area names no channel.
    EXPECT_EQ(h["dabChannelLine"].Str().rfind("CH:- - - (", 0), 0u) << h["dabChannelLine"].Str();
    for (const auto& item : held["items"].members)
        EXPECT_EQ(item.first.rfind("VHF 1/dab/info/channel/", 0), std::string::npos) << item.first;

    const auto& t = Window(tuned, "VHF 1");
    EXPECT_FALSE(tuned["receiver"]["recording"].Bool());
    EXPECT_FALSE(t["dabTunePending"].Bool());
    EXPECT_EQ(t["ddcHz"].Num(), k5A);
    EXPECT_EQ(t["tunedHz"].Num(), k5A);
    EXPECT_EQ(tuned["guiStatus"]["dDDCFreq"][2].Num(), k5A);
    EXPECT_EQ(t["dabChannelLine"].Str().rfind("CH:5A (", 0), 0u) << t["dabChannelLine"].Str();
    // The board's down-converter of VHF 1 was last set for the channel.
    const std::vector<std::string> nco = NcoWrites(2);
    ASSERT_FALSE(nco.empty());
    EXPECT_EQ(nco.back() + "\n", Python(Src("../app/nco_reference.py") + " 174928000 250000000"));
}

// "NB" of the column's "Channel Spectrum" section, switched on by a click,
// the pointer then moved off it: the button shows the toggle colour of the
// start-up style, as the column's other toggle buttons do while on.
TEST_F(FirstUseProgram, NoiseBlankerButtonShowsTheToggleColourWhileOn)
{
    WriteFirstStart();
    Script s;
    s.Wait("HF 1/Channel Spectrum").Click("HF 1/Channel Spectrum").Wait("HF 1/Channel Spectrum/NB");
    s.Click("HF 1/Channel Spectrum/NB").Do("move 700 790").Dump(Path("on.json"));
    const gui_test::RunResult r = RunScript(s, {{"ORVANE_SCREENSHOT", Path("nb.png").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

    const json_read::Value on = Dump("on.json");
    ASSERT_TRUE(Window(on, "HF 1")["channelNbOn"].Bool());
    ASSERT_EQ(on["styles"]["name"].Str(), "Default");
    const json_read::Value& rect = on["items"]["HF 1/Channel Spectrum/NB"];
    ASSERT_EQ(rect.items.size(), 4u);
    gui_test::Picture pic;
    ASSERT_TRUE(pic.Read(Path("nb.png")));
    ImGuiStyle gui;
    AppGuiStyleExt ext{};
    ImPlotStyle plot;
    AppGuiSetDefaultStyle(&gui, &ext, &plot);
    const ImVec4 want = ext.Colors[AppGuiCol_CustomButton - AppGuiCol_AppBackground];
    // A point inside the button beside its label, clear of the rounded corners.
    const int x = static_cast<int>(rect[0].Num()) + 4;
    const int y = static_cast<int>((rect[1].Num() + rect[3].Num()) / 2);
    const uint32_t got = pic.At(x, y);
    const int channels[3] = {int(got >> 16 & 0xFF), int(got >> 8 & 0xFF), int(got & 0xFF)};
    const float wanted[3] = {want.x, want.y, want.z};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(channels[c], wanted[c] * 255.0f, 2.0) << "channel " << c << " of 0x" << std::hex << got;
}

// ------------------------------------------------------ the frequency block

// HF 1's "Frequency" block at the first-start size (1360 x 820) and in a
// 1000 x 620 main window: "Frequency" is a framed header across the whole
// column, drawn in the colour of the column's other headers, and a click on
// it leaves the block open (the read-out, the step buttons and "Mem" still
// drawn, where they were); "kHz" ends at the column's right edge, on the row
// of the buttons, in the program's small font (Consolas 13 px).
TEST_F(FirstUseProgram, FrequencyHeaderStaysOpenAndKhzEndsTheColumnInTheSmallFont)
{
    struct MainSize {
        int width, height;
    };
    for (const MainSize size : {MainSize{1360, 820}, MainSize{1000, 620}}) {
        const std::string tag = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(tag);
        WriteFirstStart();
        AppGuiSettings settings = AppGuiSettingsDefaults();
        settings.nWindowWidth = size.width;
        settings.nWindowHeight = size.height;
        ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, settings));
        Script s;
        // "Front End" opened, as a framed header to compare with; the pointer
        // then off both headers, so that neither shows its hovered colour.
        s.Wait("HF 1/Front End").Click("HF 1/Front End").Wait("HF 1/Frequency");
        s.Click("General Settings/ADC Channels Selection").Dump(Path("before.json"));
        s.Click("HF 1/Frequency").Dump(Path("clicked.json"));
        s.Click("HF 1/Frequency").Do("move " + std::to_string(size.width - 20) + " " + std::to_string(size.height - 20));
        s.Dump(Path("after.json"));
        const gui_test::RunResult r = RunScript(s, {{"ORVANE_SCREENSHOT", Path("column.png").string()}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

        const json_read::Value before = Dump("before.json"), clicked = Dump("clicked.json"),
                               after = Dump("after.json");
        EXPECT_FALSE(MainWindow(before, "HF 1")["focused"].Bool());
        // The click reached the window: it took the focus.
        EXPECT_TRUE(MainWindow(clicked, "HF 1")["focused"].Bool());
        const auto rect = [](const json_read::Value& d, const std::string& item) {
            const json_read::Value& v = d["items"][item];
            EXPECT_EQ(v.items.size(), 4u) << item << " not drawn";
            std::array<double, 4> out{};
            for (size_t i = 0; i < 4 && i < v.items.size(); ++i)
                out[i] = v[i].Num();
            return out;
        };
        const auto header = rect(before, "HF 1/Frequency"), digits = rect(before, "HF 1/digits");
        const auto frontEnd = rect(before, "HF 1/Front End");
        // Framed: across the whole column as "Front End" is, as tall as it,
        // above the read-out.
        EXPECT_EQ(header[0], frontEnd[0]);
        EXPECT_EQ(header[2], frontEnd[2]);
        EXPECT_LE(header[0], digits[0]);
        EXPECT_GE(header[2], digits[2]);
        EXPECT_EQ(header[3] - header[1], frontEnd[3] - frontEnd[1]);
        EXPECT_LE(header[3], digits[1]);
        // Clicked twice: the block stays, every control where it was.
        for (const json_read::Value* d : {&clicked, &after})
            for (const char* item : {"HF 1/Frequency", "HF 1/digits", "HF 1/Down", "HF 1/Up", "HF 1/Mem", "HF 1/kHz"})
                EXPECT_EQ(rect(*d, item), rect(before, item)) << item;
        // "kHz": at the column's right edge, on the row of "Mem", after it.
        const auto khz = rect(before, "HF 1/kHz"), mem = rect(before, "HF 1/Mem");
        EXPECT_NEAR(khz[2], digits[2], 0.5);
        EXPECT_GT(khz[0], mem[2]);
        EXPECT_GE(khz[1], mem[1]);
        EXPECT_LE(khz[3], mem[3]);
        EXPECT_EQ(Window(before, "HF 1")["unitLabelFont"].Str(), "consola.ttf, 13px");

        // The header's face in the picture: the colour of "Front End" at the
        // same distance from the right edge, not the window's background.
        gui_test::Picture pic;
        ASSERT_TRUE(pic.Read(Path("column.png")));
        const auto h = rect(after, "HF 1/Frequency"), fe = rect(after, "HF 1/Front End");
        const int x = static_cast<int>(h[2]) - 4;
        const uint32_t face = pic.At(x, static_cast<int>((h[1] + h[3]) / 2));
        EXPECT_EQ(face, pic.At(x, static_cast<int>((fe[1] + fe[3]) / 2)));
        EXPECT_NE(face, pic.At(x, static_cast<int>(h[1]) - 2)) << "no frame: the background";
        std::error_code ec;
        fs::copy_file(Path("column.png"), fs::path(ORVANE_TEST_BINARY_DIR) / ("first_use_column_" + tag + ".png"),
                      fs::copy_options::overwrite_existing, ec);
    }
}

// ------------------------------------------------- the channel's windows

// HF 1's Memories Manager ("Mem") and Geo Plotter ("Show") open beside the
// "General Settings" column and inside the main window (1360 x 820), apart
// from each other, at sizes where their lines show whole; a click in the
// column then leaves them in view.
TEST_F(FirstUseProgram, OwnWindowsOpenBesideTheColumnAtSizesThatShowThem)
{
    constexpr double kColumnWidth = 200.0, kMainWidth = 1360.0, kMainHeight = 820.0;
    WriteFirstStart();
    Script s;
    s.Wait("HF 1/Mem").Click("HF 1/Mem").Wait("Memories Manager - HF 1/Name");
    s.Wait("HF 1/Geo Plotter").Click("HF 1/Geo Plotter").Wait("HF 1/Geo Show").Click("HF 1/Geo Show");
    s.Wait("Geo Plotter - HF 1/Map").Dump(Path("opened.json"));
    // A click on the column's empty part below its panels.
    s.Do("click 100 760").Dump(Path("clicked.json"));
    const gui_test::RunResult r = RunScript(s, {{"ORVANE_SCREENSHOT", Path("windows.png").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

    const json_read::Value opened = Dump("opened.json"), clicked = Dump("clicked.json");
    std::vector<std::pair<double, double>> corners;
    for (const char* name : {"Memories Manager - HF 1", "Geo Plotter - HF 1"}) {
        SCOPED_TRACE(name);
        const json_read::Value& w = MainWindow(opened, name);
        const double x = w["pos"][0].Num(), y = w["pos"][1].Num();
        const double width = w["size"][0].Num(), height = w["size"][1].Num();
        EXPECT_GE(x, kColumnWidth) << "over the column";
        EXPECT_GE(y, 0.0);
        EXPECT_LE(x + width, kMainWidth);
        EXPECT_LE(y + height, kMainHeight);
        EXPECT_LE(w["content"][0].Num(), w["room"][0].Num()) << "lines cut at the right edge";
        EXPECT_LE(w["content"][1].Num(), w["room"][1].Num()) << "lines below the bottom edge";
        corners.emplace_back(x, y);
        // Still there, where it was, after the click in the column.
        const json_read::Value& after = MainWindow(clicked, name);
        EXPECT_EQ(after["pos"][0].Num(), x);
        EXPECT_EQ(after["pos"][1].Num(), y);
    }
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_NE(corners[0], corners[1]) << "one on top of the other";
    EXPECT_EQ(MainWindow(clicked, "General Settings")["focused"].Bool(), true) << "the click missed the column";
    std::error_code ec;
    fs::copy_file(Path("windows.png"), fs::path(ORVANE_TEST_BINARY_DIR) / "first_use_windows.png",
                  fs::copy_options::overwrite_existing, ec);
}

// ------------------------------------------------------ the zoom rectangle

TEST_F(FirstUseProgram, ZoomRectangleKeepsItsSpanWithChannelSpectrumOpen)
{
    WriteFirstStart();
    Script s = OpenTwoSections();
    s.Wait("HF 1/spectrum").Dump(Path("before.json"));
    const gui_test::RunResult first = RunScript(s);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const json_read::Value before = Dump("before.json");
    const auto& plot = Window(before, "HF 1")["plot"];
    ASSERT_EQ(plot.items.size(), 4u);
    const double x0 = plot[0].Num(), x1 = plot[2].Num(), y = 0.5 * (plot[1].Num() + plot[3].Num());
    // Shift held over a drag across 80 % of the plot: the span narrows to
    // the rectangle (0.8 of the shown 0.8 of the points).
    const auto at = [&](double f) { return std::to_string(static_cast<int>(x0 + f * (x1 - x0))) + " " +
                                           std::to_string(static_cast<int>(y)); };
    WriteFirstStart();
    s.Move("HF 1/spectrum").Do("keydown Shift", 2).Do("drag " + at(0.1) + " " + at(0.9), 1).Do("keyup Shift", 4);
    s.Dump(Path("zoomed.json")).Do("move @\"HF 1/Span\"", 10).Dump(Path("later.json"));
    const gui_test::RunResult r = RunScript(s);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const double startFraction = Window(before, "HF 1")["spanFraction"].Num();
    for (const char* name : {"zoomed.json", "later.json"}) {
        const json_read::Value d = Dump(name);
        const auto& w = Window(d, "HF 1");
        EXPECT_NEAR(w["spanFraction"].Num(), 0.8 * startFraction, 0.01) << name;
        EXPECT_NEAR(w["span"].Num(), 2048.0 * 0.8 * startFraction, 20.0) << name;
    }
    EXPECT_EQ(r.out.find("zoom changed"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("span changed"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------- typing

// Typing into the fields of other windows: the Memories Manager's "Name"
// and latitude (while the manager is open the read-out takes no typing),
// then, the manager closed, a Settings field and the pair window's picker.
// The tuned frequencies stay and no typed digits wait for a later Enter.
TEST_F(FirstUseProgram, TypingIntoOtherWindowsFieldsLeavesTheTuning)
{
    AddMemories();
    Script s;
    // Settings: HF 1's channel name, then the window closed again.
    s.Wait("General Settings/Miscellaneous").Click("General Settings/Miscellaneous");
    s.Wait("General Settings/Settings").Click("General Settings/Settings").Wait("Settings/0");
    s.Click("Settings/0").Do("key ctrl+A").Do("text 7100").Do("key Enter").Click("General Settings/Settings");
    s.Dump(Path("settings.json"));
    // Digits typed into HF 1 (pointer on its spectrum), then the Memories
    // Manager opened: the digits are dropped.
    const std::string mm = "Memories Manager - HF 1/";
    s.Move("HF 1/spectrum").Do("text 1234").Click("HF 1/Mem").Wait(mm + "Name").Dump(Path("pending.json"));
    // The manager's "Name" and latitude.
    s.Click(mm + "Name").Do("text 9500").Do("key Enter").Click(mm + "LatDeg").Do("text 45").Do("key Enter");
    s.Dump(Path("manager.json")).Do("key Enter", 4).Dump(Path("enter.json"));
    // HF 1 & 2 switched on (HF 1 makes way), Manual blending, 128 typed
    // into the picker's hue field.
    s.Click("General Settings/ADC Channels Selection").Wait("General Settings/HF 1 & 2 (synchronous)");
    s.Click("General Settings/HF 1 & 2 (synchronous)").Wait("HF 1 & 2/Blending").Click("HF 1 & 2/Blending");
    s.Wait("HF 1 & 2/Manual").Click("HF 1 & 2/Manual").Wait("HF 1 & 2/Picker H").Dump(Path("pairShown.json"));
    s.Do("doubleclick @\"HF 1 & 2/Picker H\"").Do("key ctrl+A", 6).Do("text 128").Do("key Enter");
    s.Dump(Path("pair.json")).Do("key Enter", 4).Dump(Path("end.json"));
    const gui_test::RunResult r = RunScript(s);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const json_read::Value settings = Dump("settings.json");
    const double hf1 = Window(settings, "HF 1")["tunedHz"].Num();
    // What was typed reached the fields.
    EXPECT_EQ(settings["settingsWindow"]["channelNames"][0].Str(), "7100");
    const json_read::Value manager = Dump("manager.json");
    EXPECT_EQ(Memories(manager, "HF 1")["formName"].Str(), "9500");
    EXPECT_EQ(Memories(manager, "HF 1")["formLatDeg"].Str(), "45");
    const json_read::Value pairShown = Dump("pairShown.json"), pairDump = Dump("pair.json");
    EXPECT_NEAR(Window(pairDump, "HF 1 & 2")["pair"]["hue"].Num(), kHue128, 0.002);
    // Nothing retuned, nothing waits for an Enter.
    for (const char* name : {"settings.json", "pending.json", "manager.json", "enter.json"}) {
        const json_read::Value d = Dump(name);
        EXPECT_EQ(Window(d, "HF 1")["tunedHz"].Num(), hf1) << name;
        EXPECT_FALSE(Window(d, "HF 1")["typing"].Bool()) << name;
        EXPECT_EQ(Window(d, "HF 1")["typedText"].Str(), "") << name;
    }
    const double pair = Window(pairShown, "HF 1 & 2")["tunedHz"].Num();
    for (const char* name : {"pair.json", "end.json"}) {
        const json_read::Value d = Dump(name);
        EXPECT_EQ(Window(d, "HF 1 & 2")["tunedHz"].Num(), pair) << name;
        EXPECT_FALSE(Window(d, "HF 1 & 2")["typing"].Bool()) << name;
    }
}

// ----------------------------------------------------------- memory rows

// A click on a row's "Name" cell tunes to it and selects it, in the
// Memories Manager at its first-use width and in the window's memory list;
// a right click there opens the row's menu.
TEST_F(FirstUseProgram, MemoryRowsReactOnTheirNameCell)
{
    const std::vector<int> ids = AddMemories();
    ASSERT_EQ(ids.size(), 3u);
    const std::string mm = "Memories Manager - HF 1/mem/";
    const auto cell = [](const std::string& table, int id, const char* column) {
        return table + std::to_string(id) + "/" + column;
    };
    Script s;
    s.Wait("HF 1/Mem").Click("HF 1/Mem").Wait(cell(mm, ids[1], "Name"));
    s.Click(cell(mm, ids[1], "Name")).Dump(Path("manager.json"));
    // The manager closed; the window's memory list.
    s.Click("Memories Manager - HF 1/#close").Wait("HF 1/sub/mlist").Click("HF 1/sub/mlist").Wait(cell("HF 1/mem/", ids[2], "Name"));
    s.Click(cell("HF 1/mem/", ids[2], "Name")).Dump(Path("list.json"));
    s.Click(cell("HF 1/mem/", ids[0], "Name"), "right").Wait("HF 1/mem/menu/Open Memory Manager");
    s.Click("HF 1/mem/menu/Open Memory Manager").Dump(Path("menu.json"));
    const gui_test::RunResult r = RunScript(s);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const json_read::Value a = Dump("manager.json");
    EXPECT_EQ(Memories(a, "HF 1")["selectedId"].Num(), ids[1]);
    EXPECT_EQ(Window(a, "HF 1")["tunedHz"].Num(), 9420000.0);
    const json_read::Value b = Dump("list.json");
    EXPECT_EQ(Memories(b, "HF 1")["selectedId"].Num(), ids[2]);
    EXPECT_EQ(Window(b, "HF 1")["tunedHz"].Num(), 11735000.0);
    const json_read::Value c = Dump("menu.json");
    EXPECT_TRUE(Memories(c, "HF 1")["managerOpen"].Bool());
    EXPECT_EQ(Window(c, "HF 1")["tunedHz"].Num(), 11735000.0) << "the right click does not tune";
}

// ------------------------------------------------------------ the session

// A first session: HF 1 as it first opens, two sections opened; the wheel
// over each control it drives; typing into the Memories Manager's "Name"
// and latitude, a row of its table clicked by its "Name" cell; a Settings
// field; HF 1 & 2 switched on and a hue typed into its picker. After each
// step the dump shows the step's effect and nothing else changed; the last
// frame is kept as a picture.
TEST_F(FirstUseProgram, FirstSessionDoesWhatEachActionSays)
{
    const std::vector<int> ids = AddMemories();
    ASSERT_EQ(ids.size(), 3u);
    Script s = OpenTwoSections();
    int n = 0;
    std::vector<std::string> steps;
    const auto dump = [&](const std::string& step) {
        steps.push_back(step);
        s.Dump(Path("s" + std::to_string(n++) + ".json"));
    };
    dump("start");
    for (const char* c : {"HF 1/waterfall", "HF 1/digit5", "HF 1/Span", "HF 1/Ref(dBm)", "HF 1/dB/div"}) {
        s.Move(c).Do(std::string("wheel ") + (std::string(c) == "HF 1/Span" ? "-1" : "1"), 3);
        dump(c);
    }
    s.Click("General Settings/Miscellaneous").Wait("General Settings/Settings");
    s.Click("General Settings/Settings").Wait("Settings/0").Click("Settings/0").Do("key ctrl+A").Do("text 7100");
    s.Do("key Enter").Click("General Settings/Settings");
    dump("settings");
    const std::string mm = "Memories Manager - HF 1/";
    s.Click("HF 1/Mem").Wait(mm + "Name").Click(mm + "Name").Do("text 9500").Do("key Enter");
    s.Click(mm + "LatDeg").Do("text 45").Do("key Enter");
    dump("manager fields");
    s.Wait(mm + "mem/" + std::to_string(ids[1]) + "/Name").Click(mm + "mem/" + std::to_string(ids[1]) + "/Name");
    dump("row");
    s.Click("General Settings/ADC Channels Selection").Wait("General Settings/HF 1 & 2 (synchronous)");
    s.Click("General Settings/HF 1 & 2 (synchronous)").Wait("HF 1 & 2/Blending").Click("HF 1 & 2/Blending");
    s.Wait("HF 1 & 2/Manual").Click("HF 1 & 2/Manual").Wait("HF 1 & 2/Picker H");
    dump("pair shown");
    s.Do("doubleclick @\"HF 1 & 2/Picker H\"").Do("key ctrl+A", 6).Do("text 128").Do("key Enter");
    dump("picker");
    const gui_test::RunResult r = RunScript(s, {{"ORVANE_SCREENSHOT", Path("session.png").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::vector<json_read::Value> d;
    for (int i = 0; i < n; ++i)
        d.push_back(Dump("s" + std::to_string(i) + ".json"));
    // The fields of HF 1 each step may change, and the step that changes it.
    struct Field {
        const char* key;
        std::vector<std::string> changedBy;
    };
    const Field fields[] = {
        {"tunedHz", {"HF 1/waterfall", "HF 1/digit5", "row"}},
        {"zoom", {"HF 1/Span"}},
        {"refLevel", {"HF 1/Ref(dBm)"}},
        {"dbPerDiv", {"HF 1/dB/div"}},
        {"waterfallMin", {}},
        {"waterfallMax", {}},
        {"mode", {"row"}},  // the memory's mode
    };
    // HF 1 until HF 1 & 2 takes its place.
    for (int i = 1; i < n && steps[i] != "pair shown"; ++i) {
        const auto& was = Window(d[i - 1], "HF 1");
        const auto& now = Window(d[i], "HF 1");
        for (const Field& f : fields) {
            const bool expected =
                std::find(f.changedBy.begin(), f.changedBy.end(), steps[i]) != f.changedBy.end();
            if (expected)
                EXPECT_NE(now[f.key].Num(), was[f.key].Num()) << f.key << " at " << steps[i];
            else
                EXPECT_EQ(now[f.key].Num(), was[f.key].Num()) << f.key << " at " << steps[i];
        }
        EXPECT_EQ(ScrollY(d[i], "HF 1"), 0.0) << steps[i];
        EXPECT_FALSE(now["typing"].Bool()) << steps[i];
    }
    const auto at = [&](const char* step) -> const json_read::Value& {
        for (int i = 0; i < n; ++i)
            if (steps[i] == step)
                return d[i];
        ADD_FAILURE() << step;
        return d[0];
    };
    EXPECT_EQ(Memories(at("manager fields"), "HF 1")["formName"].Str(), "9500");
    EXPECT_EQ(Memories(at("manager fields"), "HF 1")["formLatDeg"].Str(), "45");
    EXPECT_EQ(Memories(at("row"), "HF 1")["selectedId"].Num(), ids[1]);
    EXPECT_EQ(Window(at("row"), "HF 1")["tunedHz"].Num(), 9420000.0);
    EXPECT_EQ(at("settings")["settingsWindow"]["channelNames"][0].Str(), "7100");
    const auto& pair = Window(at("picker"), "HF 1 & 2");
    EXPECT_NEAR(pair["pair"]["hue"].Num(), kHue128, 0.002);
    EXPECT_EQ(pair["tunedHz"].Num(), Window(at("pair shown"), "HF 1 & 2")["tunedHz"].Num());
    EXPECT_FALSE(pair["typing"].Bool());
    // The picture is kept beside the test program for a look.
    ASSERT_TRUE(fs::exists(Path("session.png")));
    std::error_code ec;
    fs::copy_file(Path("session.png"), fs::path(ORVANE_TEST_BINARY_DIR) / "first_use_session.png",
                  fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
}

}  // namespace
