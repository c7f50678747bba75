// A VHF window in DAB+ in the running program: the emulated board streams a
// generated multiplex with two DAB+ services; the window's remembered
// service for the channel plays (the WAV of the null audio device holds its
// tone), the dump shows sync, FIBs, labels and the audio mode, and "Use
// DAB+ Mux on VHF1" calibrates from the window's frequency error. The
// screenshot of the List page is kept next to the test program. A start
// with VHF 1 left in DAB+ does not check the analog demodulator with the
// DAB code.
#include "channel/ChannelProgramFixture.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "base/DemodCode.h"

namespace {

using namespace channel_test;

TEST_F(ChannelProgram, DabPlusServicePlaysAndCalibratesTheReceiver)
{
    if (kFrameDivisor != 1)
        GTEST_SKIP() << "the decoder does not keep up with the stream in a sanitizer build";
    const std::string iq = Path("plus.iq32").string();
    // 2.4 s: whole transmission frames (96 ms) and superframes (120 ms), so
    // the looped file stays aligned.
    const std::string gen = std::string(ORVANE_PYTHON) + " " + Src("../dab/dabgen.py") +
                            " --seconds 2.4 --start-offset 0 --snr 25 --freq-offset 300 --seed 9"
                            " --service 5A01:Alpha\\ Plus:10:1:64:0:2 --service 5A02:Beta:1:2:64:0:2"
                            " --dabplus 1:mono48 --dabplus 2:mono32 --i32 " + iq + " > /dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    _status.hf1Enable = 0;
    _status.vhf1Enable = 1;
    _status.srchanidx = 3;
    _status.dDDCFreq[2] = 202928000.0; // 9A
    _demod.records[2].nSampleRate = 2000000;
    _demod.records[2].nDemodCode = EDEMOD_DAB;
    _block.dabService[0][16] = 0x5A01;
    _block.dabVolume[2] = 0.0f;
    WriteFiles({"VHF 1"});
    const std::string wav = Path("dab.wav").string();
    const fs::path shot = fs::path(ORVANE_TEST_BINARY_DIR) / "dab_list_page.png";
    // Once both services are listed and the remembered one's audio decodes,
    // and the WAV device has played 4 s more of it: the Settings window,
    // Clear, the DAB+ Mux button.
    std::ostringstream script;
    script << "1 wait @\"VHF 1/dab/row5A02\"\n"
           << "2 wait @\"VHF 1/dab/Audio on\"\n"
           << "3 dump " << Path("lamp.json").string() << "\n"
           << "4 wait 4\n"
           << "5 dump " << Path("before.json").string() << "\n"
           << "6 click @\"General Settings/Miscellaneous\"\n"
           << "10 click @\"General Settings/Settings\"\n"
           << "14 move 300 400\n"
           << "15 wheel -30\n"
           << "18 click @\"Settings/Clear\"\n"
           << "21 dump " << Path("cleared.json").string() << "\n"
           << "22 click @\"Settings/Use DAB+ Mux on VHF1\"\n"
           << "25 dump " << Path("after.json").string() << "\n"
           << "28 click @\"General Settings/Settings\"\n"; // closed again for the screenshot
    const gui_test::RunResult r = Run(125, script.str(),
                                      {{"ORVANE_USB_EMU_DATA", "iqfile:" + iq},
                                       {"ORVANE_FRAME_RATE", "60"},
                                       {"ORVANE_AUDIO", "wav:" + wav},
                                       {"ORVANE_SCREENSHOT", shot.string()}},
                                      {}, 400);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value before = Dump("before.json");
    const auto& dab = Window(before, "VHF 1")["dab"];
    EXPECT_TRUE(dab["sync"].Bool());
    EXPECT_EQ(dab["fibs"].Num(), 12.0);
    EXPECT_EQ(dab["label"].Str().rfind("Orvane Test Mux", 0), 0u) << dab["label"].Str();
    EXPECT_EQ(dab["currentService"].Num(), static_cast<double>(0x5A01));
    ASSERT_EQ(dab["services"].items.size(), 2u);
    EXPECT_EQ(dab["services"][0]["label"].Str().rfind("Alpha Plus", 0), 0u);
    EXPECT_EQ(dab["services"][1]["label"].Str().rfind("Beta", 0), 0u);
    // The DAB panels are drawn: page buttons, the service rows, the audio
    // controls.
    for (const char* item : {"VHF 1/dab/List", "VHF 1/dab/M-List", "VHF 1/dab/row5A01", "VHF 1/dab/row5A02",
                             "VHF 1/dab/Mute", "VHF 1/dab/Volume"})
        EXPECT_EQ(before["items"][item].items.size(), 4u) << item;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    const auto& audio = dab["audio"];
    EXPECT_TRUE(audio["synced"].Bool());
    EXPECT_EQ(audio["dacRate"].Num(), 1.0);
    EXPECT_EQ(audio["sbr"].Num(), 0.0);
    EXPECT_EQ(audio["channelMode"].Num(), 0.0);
    // Audio units decoded once the "Audio on" lamp was lit, and more over
    // the 4 s the WAV device then played: the decoder's own count, which a
    // superframe that fails (samples lost on a busy machine) does not reset
    // as it does the count since the last failure.
    const double unitsAtLamp = Window(Dump("lamp.json"), "VHF 1")["dab"]["audio"]["audioUnitsGood"].Num();
    EXPECT_GT(unitsAtLamp, 0.0);
    EXPECT_GT(audio["audioUnitsGood"].Num(), unitsAtLamp);
    // The tone of the service (1 kHz), after sync and the first superframes.
    const std::string check =
        std::string(ORVANE_PYTHON) + " " + Src("../dab/dabplus_check.py") + " " + wav + " --skip-ms 3000";
    std::istringstream kv(Python(Src("../dab/dabplus_check.py") + " " + wav + " --skip-ms 3000"));
    std::map<std::string, double> k;
    std::string key;
    double v = 0;
    while (kv >> key >> v)
        k[key] = v;
    EXPECT_GT(k["seconds"], 5.0) << check;
    EXPECT_NEAR(k["ch0_peak_hz"], 1000.0, 3.0) << check;
    EXPECT_NEAR(k["ch1_peak_hz"], 1000.0, 3.0) << check;
    EXPECT_GT(k["ch0_rms"], 100.0) << check;
    // DAB+ Mux: factor (F - E) / F with the window's frequency error.
    const json_read::Value cleared = Dump("cleared.json");
    const json_read::Value after = Dump("after.json");
    EXPECT_EQ(cleared["settingsWindow"]["fCalCleared"].Num(), 1.0);
    const double e = Window(cleared, "VHF 1")["dab"]["freqErrorHz"].Num();
    EXPECT_GT(std::fabs(e), 100.0);
    const double f = 202928000.0;
    EXPECT_NEAR(after["settingsWindow"]["dFreqCalFactor"].Num(), (f - e) / f, 20.0 / f);
    EXPECT_EQ(after["settingsWindow"]["fCalCleared"].Num(), 0.0);
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(ChannelProgram, StartInDabPlusLeavesTheAnalogDemodulatorUnchecked)
{
    _status.hf1Enable = 0;
    _status.vhf1Enable = 1;
    _status.srchanidx = 3;
    _status.dDDCFreq[2] = 202928000.0;
    _demod.records[2].nSampleRate = 2000000;
    _demod.records[2].nDemodCode = EDEMOD_DAB;
    WriteFiles({"VHF 1"});
    const std::string dump = Path("start.json").string();
    const gui_test::RunResult r = Run(60, "2 dump " + dump + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The window is up in DAB+, with its decoder started.
    json_read::Value d;
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(dump), &d));
    EXPECT_TRUE(Window(d, "VHF 1")["dab"].Has("sync"));
    EXPECT_NE(r.out.find("CJvDspDabDecoder::Start()"), std::string::npos) << r.out;
    for (const std::string* text : {&r.out, &r.err}) {
        EXPECT_EQ(text->find("Uncoded demodulation"), std::string::npos) << *text;
        EXPECT_EQ(text->find("EDspAnalogDem"), std::string::npos) << *text;
    }
}

}  // namespace

namespace {

using namespace channel_test;

// A multiplex from two transmitters (TII 39/5 and 12/7, 40 samples later and
// 3 dB weaker) and an extra path 60 samples late, 1.92 s (20 whole frames,
// so the looped file keeps the TII frames in step).
class DabGraphsProgram : public ChannelProgram {
protected:
    void WriteMultiplex()
    {
        const std::string iq = Path("mux.iq32").string();
        const std::string gen = std::string(ORVANE_PYTHON) + " " + Src("../dab/dabgen.py") +
                                " --seconds 1.92 --start-offset 0 --snr 25 --seed 4 --tii 39:5 --tii 12:7:40:-3"
                                " --path 60:-6 --i32 " + iq + " > /dev/null";
        ASSERT_EQ(std::system(gen.c_str()), 0);
        _status.hf1Enable = 0;
        _status.vhf1Enable = 1;
        _status.srchanidx = 3;
        _status.dDDCFreq[2] = 202928000.0;  // 9A
        _demod.records[2].nSampleRate = 2000000;
        _demod.records[2].nDemodCode = EDEMOD_DAB;
        WriteFiles({});
        // No imgui.ini: VHF 1 opens at its first-use size (800 x 600).
        std::error_code ec;
        fs::remove(Path("imgui.ini"), ec);
    }
    std::map<std::string, std::string> Env(const std::string& shot)
    {
        return {{"ORVANE_USB_EMU_DATA", "iqfile:" + Path("mux.iq32").string()},
                {"ORVANE_FRAME_RATE", "60"},
                {"ORVANE_SCREENSHOT", (fs::path(ORVANE_TEST_BINARY_DIR) / shot).string()}};
    }
};

// The "DAB+ Graphs" section: each choice gives the spectrum plot and the
// waterfall their own points, axis and content.
TEST_F(DabGraphsProgram, EachGraphChoiceSetsThePlotAxisAndWaterfall)
{
    if (kFrameDivisor != 1)
        GTEST_SKIP() << "the decoder does not keep up with the stream in a sanitizer build";
    WriteMultiplex();
    // Once locked and decoding the FIC, and a second later; then the
    // section's three choices in turn, each given a second, and back to the
    // data symbols.
    std::ostringstream script;
    script << "1 wait @\"VHF 1/dab/FIB on\"\n"
           << "2 wait 1\n"
           << "3 dump " << Path("data.json").string() << "\n"
           << "4 click @\"VHF 1/DAB+ Graphs\"\n"
           << "8 click @\"VHF 1/graph/TII Symbol FFT\"\n"
           << "68 dump " << Path("tii.json").string() << "\n"
           << "69 click @\"VHF 1/graph/CIR\"\n"
           << "129 dump " << Path("cir.json").string() << "\n"
           << "130 click @\"VHF 1/graph/Data Symbols FFT\"\n"
           << "190 dump " << Path("back.json").string() << "\n"
           << "191 click @\"VHF 1/graph/CIR\"\n";
    const gui_test::RunResult r = Run(253, script.str(), Env("dab_graph_cir.png"), {}, 400);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const json_read::Value data = Dump("data.json");
    const auto& d0 = Window(data, "VHF 1");
    ASSERT_TRUE(d0["dab"]["sync"].Bool());
    // The data symbols: 2048 points over the channel, the window's level
    // axis (reference level, 14 divisions), a waterfall as wide.
    EXPECT_EQ(d0["dabGraph"].Num(), 0.0);
    EXPECT_EQ(d0["spectrumN"].Num(), 2048.0);
    EXPECT_EQ(d0["waterfallWidth"].Num(), 2048.0);
    EXPECT_NEAR(d0["axisMin"].Num(), 202928.0 - 800.0, 1.0);
    EXPECT_NEAR(d0["axisMax"].Num(), 202928.0 + 800.0, 1.0);
    const double ref = d0["refLevel"].Num(), div = d0["dbPerDiv"].Num();
    EXPECT_EQ(d0["levelAxis"][0].Num(), ref - 14.0 * div);
    EXPECT_EQ(d0["levelAxis"][1].Num(), ref);
    // The section is drawn only in DAB+ and offers the three choices.
    for (const char* item : {"VHF 1/DAB+ Graphs"})
        EXPECT_EQ(data["items"][item].items.size(), 4u) << item;

    const json_read::Value tii = Dump("tii.json");
    const auto& t = Window(tii, "VHF 1");
    for (const char* item : {"VHF 1/graph/Data Symbols FFT", "VHF 1/graph/TII Symbol FFT", "VHF 1/graph/CIR"})
        EXPECT_EQ(tii["items"][item].items.size(), 4u) << item;
    EXPECT_EQ(t["dabGraph"].Num(), 3.0);
    EXPECT_EQ(t["spectrumN"].Num(), 2048.0);
    EXPECT_EQ(t["waterfallWidth"].Num(), 2048.0);
    EXPECT_NEAR(t["axisMin"].Num(), 202928.0 - 800.0, 1.0);
    EXPECT_NEAR(t["axisMax"].Num(), 202928.0 + 800.0, 1.0);
    EXPECT_EQ(t["levelAxis"][1].Num(), ref);
    // Its content is the null symbol's: the TII combs stand out of a spectrum
    // far below the data symbols' level.
    EXPECT_GT(t["peakLevel"].Num() - t["shownMedian"].Num(), 20.0);
    EXPECT_LT(t["shownMedian"].Num(), d0["shownMedian"].Num() - 10.0);

    // The impulse response: 1502 points from -751 to 750 samples, -40 dB
    // at the bottom and a top at or above its strongest point (the first
    // path, at 0); the waterfall 1502 wide, its newest line the response
    // times 3.75.
    const json_read::Value cir = Dump("cir.json");
    const auto& c = Window(cir, "VHF 1");
    EXPECT_EQ(c["dabGraph"].Num(), 1.0);
    EXPECT_EQ(c["spectrumN"].Num(), 1502.0);
    EXPECT_EQ(c["waterfallWidth"].Num(), 1502.0);
    EXPECT_EQ(c["axisFirst"].Num(), -751.0);
    EXPECT_EQ(c["axisLast"].Num(), 750.0);
    EXPECT_EQ(c["axisMin"].Num(), -751.0);
    EXPECT_EQ(c["axisMax"].Num(), 751.0);
    EXPECT_NEAR(c["peakHz"].Num() / 1000.0, 0.0, 1.5);
    EXPECT_EQ(c["levelAxis"][0].Num(), -40.0);
    EXPECT_GE(c["levelAxis"][1].Num(), c["peakLevel"].Num());
    EXPECT_GE(c["levelAxis"][1].Num(), 0.0);
    EXPECT_EQ(std::fmod(c["levelAxis"][1].Num(), 5.0), 0.0);
    EXPECT_NEAR(c["lineLevelAtPeak"].Num(), 3.75 * c["peakLevel"].Num(), 1e-3 * std::fabs(c["peakLevel"].Num()) + 1e-3);

    // Back to the data symbols: the channel's axis and 2048 points again.
    const json_read::Value back = Dump("back.json");
    const auto& b = Window(back, "VHF 1");
    EXPECT_EQ(b["dabGraph"].Num(), 0.0);
    EXPECT_EQ(b["spectrumN"].Num(), 2048.0);
    EXPECT_EQ(b["waterfallWidth"].Num(), 2048.0);
    EXPECT_NEAR(b["axisMin"].Num(), 202928.0 - 800.0, 1.0);
    EXPECT_EQ(b["levelAxis"][1].Num(), ref);
}

// At the first-use size (800 x 600) and at the narrow sizes of the
// multi-window layouts (565 and 700 x 535) the information area shows every
// value: the labels, the channel line, the value rows (label and value),
// "Mute" and the volume slider lie wholly inside the visible part of their
// boxes, the boxes inside the area and the area inside the window; nothing
// scrolls sideways.
class DabInfoAreaProgram : public DabGraphsProgram, public ::testing::WithParamInterface<int> {};

TEST_P(DabInfoAreaProgram, InformationAreaShowsEveryValue)
{
    if (kFrameDivisor != 1)
        GTEST_SKIP() << "the decoder does not keep up with the stream in a sanitizer build";
    const int width = GetParam();
    WriteMultiplex();
    const double height = width == 800 ? 600.0 : 535.0;
    if (width != 800) {
        std::ofstream ini(Path("imgui.ini"));
        ini << "[Window][###VHF 1]\nPos=205,5\nSize=" << width << ",535\nCollapsed=0\n\n";
    }
    const gui_test::RunResult r =
        Run(20, "1 wait @\"VHF 1/dab/FIB on\"\n2 wait 1\n10 dump " + Path("info.json").string() + "\n",
            Env("dab_info_area_" + std::to_string(width) + ".png"), {}, 400);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("info.json");
    ASSERT_TRUE(Window(d, "VHF 1")["dab"]["sync"].Bool());
    auto rect = [&](const std::string& name) {
        const json_read::Value& v = d["items"]["VHF 1/dab/" + name];
        EXPECT_EQ(v.items.size(), 4u) << name;
        if (v.items.size() != 4)
            return std::vector<double>{};
        return std::vector<double>{v[0].Num(), v[1].Num(), v[2].Num(), v[3].Num()};
    };
    auto text = [](const std::vector<double>& a) {
        std::string s;
        for (double x : a)
            s += " " + Fixed(x);
        return s;
    };
    auto inside = [&](const std::string& item, const std::string& box) {
        const std::vector<double> a = rect(item), b = rect(box);
        if (a.size() != 4 || b.size() != 4)
            return;
        EXPECT_GT(a[2] - a[0], 0.0) << item << " not drawn";
        EXPECT_TRUE(a[0] >= b[0] - 0.5 && a[2] <= b[2] + 0.5 && a[1] >= b[1] - 0.5 && a[3] <= b[3] + 0.5)
            << item << text(a) << " not inside " << box << text(b);
    };
    for (const char* item : {"info/ensemble", "info/service", "info/channel", "info/channelFreq"})
        inside(item, "panel/channel");
    for (const char* item : {"info/SNR", "info/Freq.Error", "info/FIB ok", "Mute", "Volume"})
        inside(item, "panel/audio");
    inside("panel/channel", "panel/info");
    inside("panel/audio", "panel/info");
    // The area does not scroll sideways: its content is no wider than its room.
    const json_read::Value& dab = Window(d, "VHF 1")["dab"];
    EXPECT_GT(dab["infoRoom"].Num(), 0.0);
    EXPECT_LE(dab["infoContent"].Num(), dab["infoRoom"].Num() + 0.5) << "the information area scrolls sideways";
    size_t seen = 0;
    for (const auto& w : d["windows"].items)
        if (w["title"].Str().compare(0, 5, "VHF 1") == 0) {
            ++seen;
            EXPECT_EQ(w["size"][0].Num(), static_cast<double>(width));
            EXPECT_EQ(w["size"][1].Num(), height);
            EXPECT_LE(w["content"][0].Num(), w["room"][0].Num() + 0.5);
            EXPECT_FALSE(w["scrollbars"][0].Bool());
            const std::vector<double> info = rect("panel/info");
            ASSERT_EQ(info.size(), 4u);
            EXPECT_LE(info[2], w["pos"][0].Num() + w["size"][0].Num());
            EXPECT_LE(info[3], w["pos"][1].Num() + w["size"][1].Num());
        }
    EXPECT_EQ(seen, 1u);
}

INSTANTIATE_TEST_SUITE_P(Widths, DabInfoAreaProgram, ::testing::Values(565, 700, 800),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

}  // namespace
