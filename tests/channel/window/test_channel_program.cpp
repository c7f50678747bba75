// The channel windows in the running program on the emulated board: the
// settings slot written back by the load rules, tuning by typed frequencies
// (audio tone and the board's NCO word).
#include "channel/ChannelProgramFixture.h"

#include <algorithm>
#include <cstdlib>

#include "base/DemodCode.h"

namespace {

using namespace channel_test;

// ------------------------------------------------------------------ settings

TEST_F(ChannelProgram, SettingsBlockWrittenBackByTheLoadRules)
{
    // The model writes a block with awkward values in every slot and the
    // block every window gives back after reading it.
    const std::string in = Path("block_in.bin").string(), expected = Path("block_expected.bin").string();
    Python(Src("window_settings_model.py") + " " + in + " " + expected + " --valid-rows --owners");
    std::ifstream fin(in, std::ios::binary), fexp(expected, std::ios::binary);
    std::vector<char> a((std::istreambuf_iterator<char>(fin)), {}), b((std::istreambuf_iterator<char>(fexp)), {});
    ASSERT_EQ(a.size(), sizeof(AppGuiChannelSettings));
    ASSERT_EQ(b.size(), sizeof(AppGuiChannelSettings));
    std::memcpy(&_block, a.data(), a.size());
    WriteFiles();
    const gui_test::RunResult r = Run(30, "", {}, {"-f"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string file = gui_test::ReadText(Path("orvane.gst"));
    ASSERT_EQ(file.size(), kAppStatusFileSize);
    const std::string block = file.substr(kAppStatusHeaderSize + sizeof(GuiStatus));
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(block[i]), static_cast<uint8_t>(b[i])) << "offset 0x" << std::hex << i;
}

// Display values from the file are drawn within their controls' ranges
// from the first frame, with their sections closed: a stored 0 dB per
// division is 1 (not a flat line), a reference level of +57 dBm is +20.
TEST_F(ChannelProgram, StoredDisplayValuesOutsideTheControlsAreBroughtIn)
{
    _block.dbPerDiv[0] = 0.0f;
    _block.refLevel[0] = 57.0f;
    _block.heightFraction[0] = 0.0f;
    _block.headerOpen[2][0] = 0;  // "Channel Spectrum" closed
    WriteFiles();
    const gui_test::RunResult r = Run(12, "10 dump " + Path("first.json").string() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("first.json");
    const auto& w = Window(d, "HF 1");
    EXPECT_EQ(w["dbPerDiv"].Num(), 1.0);
    EXPECT_EQ(w["refLevel"].Num(), 20.0);
    EXPECT_EQ(w["levelAxis"][0].Num(), 20.0 - 14.0);
    EXPECT_EQ(w["levelAxis"][1].Num(), 20.0);
    // Half the free height for the spectrum (the default), not its least 70.
    EXPECT_GT(w["plot"][3].Num() - w["plot"][1].Num(), 100.0);
}

// "Y Axis" on at the first-use size: the level labels stay inside the plot
// and apart, the frequency labels keep their values; the "Span/NBW" box
// holds its whole text at full span.
TEST_F(ChannelProgram, SpectrumLabelsFitTheirPlotAndBox)
{
    _block.yAxis[0] = 1;
    _block.headerOpen[2][0] = 1;  // "Channel Spectrum" open
    _status.srchanidx = 3;
    _demod.records[0].nSampleRate = 2000000;
    WriteFiles({});
    std::error_code ec;
    fs::remove(Path("imgui.ini"), ec);
    const gui_test::RunResult r = Run(12, "10 dump " + Path("first.json").string() + "\n", {},
                                      {}, 300);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("first.json");
    const auto& w = Window(d, "HF 1");
    const double y0 = w["plot"][1].Num(), y1 = w["plot"][3].Num();
    const auto& ys = w["yTickLabels"].items;
    ASSERT_GE(ys.size(), 2u);
    for (size_t i = 0; i < ys.size(); ++i) {
        EXPECT_GE(ys[i]["from"].Num(), y0 - 0.5) << ys[i]["text"].Str();
        EXPECT_LE(ys[i]["to"].Num(), y1 + 0.5) << ys[i]["text"].Str();
        if (i > 0) {
            EXPECT_LE(ys[i]["to"].Num(), ys[i - 1]["from"].Num()) << ys[i]["text"].Str() << " on " << ys[i - 1]["text"].Str();
        }
    }
    const auto& xs = w["xTickLabels"].items;
    ASSERT_GE(xs.size(), 3u);
    for (size_t i = 1; i < xs.size(); ++i) {
        EXPECT_NE(xs[i]["text"].Str(), xs[i - 1]["text"].Str());
        // The labels shown keep apart: the axis leaves out those that would
        // crowd their neighbour.
        EXPECT_GT(xs[i]["from"].Num(), xs[i - 1]["to"].Num()) << xs[i]["text"].Str() << " on " << xs[i - 1]["text"].Str();
    }
    const auto& span = d["items"]["HF 1/Span"];
    ASSERT_EQ(span.items.size(), 4u);
    EXPECT_GE(span[2].Num() - span[0].Num(), w["spanLabelWidth"].Num());
    EXPECT_LE(span[2].Num(), w["plot"][0].Num() - 20.0) << "the box and its arrow inside the column";
}

// -------------------------------------------------------------------- tuning

TEST_F(ChannelProgram, TypedFrequenciesTuneOffsetOrCentre)
{
    // HF 1 alone, USB, centre 14.15 MHz; the scene has carriers at 14.2 and
    // 7.1 MHz.
    _demod.records[0].nDemodCode = EDEMOD_USB;
    _demod.records[0].dSubChanOffset = 0.0;
    WriteFiles();
    // 1. 14199 kHz: inside the span, only the offset moves.
    {
        const std::string script = "10 move 600 650\n20 text 14199\n21 key Enter\n" + WaitAfterChange(23);
        const gui_test::RunResult r = Run(30, script,
                                          {{"ORVANE_AUDIO", "wav:" + Path("audio.wav").string()},
                                           {"ORVANE_FRAME_RATE", "60"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json_read::Value d = Dump();
        const auto& w = Window(d, "HF 1");
        EXPECT_EQ(w["ddcHz"].Num(), 14150000.0);
        EXPECT_EQ(w["tunedHz"].Num(), 14199000.0);
        double hz = 0, level = 0, seconds = 0;
        Tone(AudioAfter("change.json", "end.json", 1.0, 2.5), &hz, &level, &seconds);
        EXPECT_GT(seconds, 2.0);
        EXPECT_NEAR(hz, 1000.0, 1.0) << level;
        // The NCO of DDC 0 was written for 14.15 MHz only.
        const std::vector<std::string> nco = NcoWrites(0);
        ASSERT_FALSE(nco.empty());
        for (const std::string& word : nco)
            EXPECT_EQ(word, nco.front());
    }
    // 2. 7099 kHz: outside the span, the centre moves there.
    WriteFiles();
    {
        const std::string script = "10 move 600 650\n20 text 7099\n21 key Enter\n" + WaitAfterChange(23);
        const gui_test::RunResult r = Run(30, script,
                                          {{"ORVANE_AUDIO", "wav:" + Path("audio.wav").string()},
                                           {"ORVANE_FRAME_RATE", "60"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json_read::Value wDump = Dump();
        const auto& w = Window(wDump, "HF 1");
        EXPECT_EQ(w["ddcHz"].Num(), 7099000.0);
        EXPECT_EQ(w["offsetHz"].Num(), 0.0);
        const std::string expectedWord = Python(Src("../app/nco_reference.py") + " 7099000 250000000");
        const std::vector<std::string> nco = NcoWrites(0);
        ASSERT_FALSE(nco.empty());
        EXPECT_EQ(nco.back() + "\n", expectedWord);
        double hz = 0, level = 0, seconds = 0;
        Tone(AudioAfter("change.json", "end.json", 1.0, 2.5), &hz, &level, &seconds);
        EXPECT_GT(seconds, 1.0);
        EXPECT_NEAR(hz, 1000.0, 1.0) << level;
    }
    // 3. 1014200 kHz is above the read-out's nine digits: nothing changes.
    WriteFiles();
    {
        const std::string script = "10 move 600 650\n20 text 1014200\n21 key Enter\n";
        const gui_test::RunResult r = Run(F(60), script);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json_read::Value wDump = Dump();
        const auto& w = Window(wDump, "HF 1");
        EXPECT_EQ(w["ddcHz"].Num(), 14150000.0);
        EXPECT_EQ(w["offsetHz"].Num(), 0.0);
    }
}

// ------------------------------------------------------------------------ DAB

TEST_F(ChannelProgram, StoredDabWindowUsesTheDecoderFromTheFirstFrame)
{
    // VHF 1 stored in DAB+ at 2 MS/s; its logical channel (3) has the
    // decoder as user from the first frame, with Center and Snap on.
    _status.vhf1Enable = 1;
    _status.dDDCFreq[2] = 202928000.0;
    _demod.records[2].nDemodCode = EDEMOD_DAB;
    WriteFiles({"HF 1", "VHF 1"});
    const gui_test::RunResult r = Run(10, "1 dump " + Path("frame1.json").string() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"frame1.json", "state.json"}) {
        const json_read::Value d = Dump(name);
        EXPECT_EQ(d["channelUsers"][3].Str(), "dab") << name;
        EXPECT_EQ(d["channelUsers"][0].Str(), "dsp") << name;
        const auto& w = Window(d, "VHF 1");
        EXPECT_TRUE(w["dabMode"].Bool()) << name;
        EXPECT_TRUE(w["center"].Bool()) << name;
        EXPECT_TRUE(w["snap"].Bool()) << name;
        EXPECT_FALSE(w["tracking"].Bool()) << name;
        EXPECT_EQ(w["levelUnit"].Num(), 3.0) << name;
    }
}

// Paths of the objects in v that hold a key twice (a JSON reader keeps
// only one of the two values).
void DuplicateKeys(const json_read::Value& v, const std::string& path, std::vector<std::string>* out)
{
    for (size_t i = 0; i < v.members.size(); ++i) {
        for (size_t k = 0; k < i; ++k)
            if (v.members[k].first == v.members[i].first)
                out->push_back(path + "/" + v.members[i].first);
        DuplicateKeys(v.members[i].second, path + "/" + v.members[i].first, out);
    }
    for (size_t i = 0; i < v.items.size(); ++i)
        DuplicateKeys(v.items[i], path + "[" + std::to_string(i) + "]", out);
}

TEST_F(ChannelProgram, EveryDumpObjectNamesItsKeysOnce)
{
    // All six windows, VHF 1 in DAB+, HF 1 in WFM: every section of the
    // channels is written.
    _status.hf2Enable = 1;
    _status.hf12Enable = 1;
    _status.vhf1Enable = 1;
    _status.vhf2Enable = 1;
    _status.vhf12Enable = 1;
    _status.dDDCFreq[2] = 202928000.0;
    _demod.records[2].nDemodCode = EDEMOD_DAB;
    _demod.records[0].nDemodCode = EDEMOD_WFM;
    WriteFiles({"HF 1", "HF 2", "HF 1 & 2", "VHF 1", "VHF 2", "VHF 1 & 2"});
    const gui_test::RunResult r = Run(12, "10 dump " + Path("all.json").string() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("all.json");
    ASSERT_EQ(d["channels"].items.size(), 6u);
    std::vector<std::string> dup;
    DuplicateKeys(d, "", &dup);
    for (const std::string& p : dup)
        ADD_FAILURE() << "key written twice: " << p;
    // The window's Tracking and the spectrum menu's Signal Tracking, the
    // passband marks and the sub-channel view's passband edges, apart.
    const auto& w = Window(d, "HF 1");
    EXPECT_TRUE(w.Has("tracking") && w.Has("signalTracking"));
    EXPECT_EQ(w["passband"].items.size(), 4u);
    EXPECT_EQ(w["subPassband"].items.size(), 4u);
}

TEST_F(ChannelProgram, MissingDabDataFileEndsStartUpInOrder)
{
    fs::remove(Path(".syncds.dab"));
    WriteFiles();
    const std::string before = gui_test::ReadText(Path("orvane.gst"));
    const gui_test::RunResult r = Run(10, "");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_GE(r.exitCode, 1) << "killed or crashed";
    EXPECT_NE(r.err.find("Channel windows not built"), std::string::npos) << r.err;
    EXPECT_EQ(gui_test::ReadText(Path("orvane.gst")), before);
}

// ----------------------------------------------------------------- enable

TEST_F(ChannelProgram, HfOneSwitchedOnFromThePanelRestoresItsStoredMode)
{
    // Every channel off; HF 1 stored in USB tuned to 14.199 MHz (the scene's
    // 14.2 MHz carrier gives a 1 kHz line).
    _status.hf1Enable = _status.hf2Enable = _status.vhf1Enable = _status.vhf2Enable = 0;
    _status.hf12Enable = _status.vhf12Enable = 0;
    _demod.records[0].nDemodCode = EDEMOD_USB;
    _demod.records[0].dSubChanOffset = 49000.0;
    WriteFiles();
    const gui_test::RunResult r = Run(20,
                                      "4 click @\"General Settings/ADC Channels Selection\"\n"
                                      "10 click @\"General Settings/HF 1\"\n" +
                                          WaitAfterChange(12),
                                      {{"ORVANE_AUDIO", "wav:" + Path("audio.wav").string()},
                                       {"ORVANE_FRAME_RATE", "60"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump();
    EXPECT_EQ(d["guiStatus"]["hf1Enable"].Num(), 1.0);
    const auto& w = Window(d, "HF 1");
    EXPECT_TRUE(w["enabled"].Bool());
    EXPECT_EQ(w["mode"].Num(), 6.0);
    EXPECT_EQ(w["tunedHz"].Num(), 14199000.0);
    // The sub-spectrum shows the carrier 1 kHz above the tuned frequency.
    ASSERT_GT(w["subPoints"].Num(), 1.0);
    EXPECT_NEAR(w["subPeakKHz"].Num(), 1.0, w["subSpan"].Num() / (w["subPoints"].Num() - 1)) << w["subPeakLevel"].Num();
    double hz = 0, level = 0, seconds = 0;
    Tone(AudioAfter("change.json", "end.json", 1.0, 2.5), &hz, &level, &seconds);
    EXPECT_GT(seconds, 1.0);
    EXPECT_NEAR(hz, 1000.0, 1.0) << level;
}

// -------------------------------------------------------------- front end

TEST_F(ChannelProgram, BiasBlockSentOnceAgainAfterARateChange)
{
    _status.hf1Enable = 0;
    _status.vhf1Enable = 1;
    _block.headerOpen[0][2] = 1;  // "Front End" open in VHF 1
    WriteFiles({"VHF 1"});
    // Bias on, then 1 MS/s confirmed in the warning.
    const std::string script = "4 click @\"General Settings/ADC Channels Selection\"\n" + FS(30) +
                               " click @\"VHF 1/Bias\"\n" + FS(60) +
                               " click @\"General Settings/1\"\n" + std::to_string(F(60) + 6) +
                               " click @Warning!/Yes\n";
    const gui_test::RunResult r = Run(F(200), script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump();
    ASSERT_EQ(d["guiStatus"]["srchanidx"].Num(), 2.0);
    // Blocks with the VHF 1 bias bit: one for the click, then, after the
    // restart's block with the bias cleared, exactly one more.
    const std::vector<std::string> blocks = FrontEndBlocks();
    std::vector<bool> bias;
    for (const std::string& b : blocks)
        bias.push_back((std::stoi(b.substr(0, 2), nullptr, 16) & 0x10) != 0);
    ASSERT_GE(bias.size(), 3u);
    const auto firstOn = std::find(bias.begin(), bias.end(), true);
    ASSERT_NE(firstOn, bias.end());
    const auto clearedAfter = std::find(firstOn, bias.end(), false);
    ASSERT_NE(clearedAfter, bias.end()) << "no block with the bias cleared after the restart";
    // After the stream restart (bias cleared): exactly one block with the
    // bias set; the program's closing block (cleared) may follow it.
    EXPECT_EQ(std::count(clearedAfter, bias.end(), true), 1);
    EXPECT_EQ(std::count(bias.begin(), bias.end(), true), 2);
    EXPECT_EQ(Window(d, "VHF 1")["frontEndSends"].Num(), 2.0);
}

// A lower rate narrows the channel: HF 1 at 2 MS/s tuned 313 kHz off the
// centre, then 0.25 MS/s (half the rate 125 kHz): the sub-channel comes
// back inside the shown span with its passband marks.
TEST_F(ChannelProgram, LoweredRateBringsTheSubChannelInsideTheChannel)
{
    _status.srchanidx = 3;
    _status.dDDCFreq[0] = 10000000.0;
    _demod.records[0].nSampleRate = 2000000;
    _demod.records[0].nDemodCode = EDEMOD_AM;
    _demod.records[0].dSubChanOffset = 313000.0;
    WriteFiles({"HF 1"});
    const std::string script = "4 click @\"General Settings/ADC Channels Selection\"\n" + FS(20) + " dump " +
                               Path("fast.json").string() + "\n" + FS(30) +
                               " click @\"General Settings/0.25\"\n" + std::to_string(F(30) + 6) +
                               " click @Warning!/Yes\n" + FS(90) + " dump " + Path("slow.json").string() + "\n";
    const gui_test::RunResult r = Run(F(96), script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value fast = Dump("fast.json");
    EXPECT_EQ(Window(fast, "HF 1")["offsetHz"].Num(), 313000.0);
    const json_read::Value slow = Dump("slow.json");
    ASSERT_EQ(slow["guiStatus"]["srchanidx"].Num(), 0.0);
    const auto& w = Window(slow, "HF 1");
    EXPECT_EQ(w["rate"].Num(), 250000.0);
    // Inside the shown span and its axis; the passband marks keep their
    // width (0.25 MS/s, 2048 points: a 9 kHz AM passband is about 90 points).
    EXPECT_LE(std::fabs(w["offsetHz"].Num()), 0.8 * 125000.0);
    EXPECT_GE(w["tunedHz"].Num() / 1000.0, w["axisMin"].Num());
    EXPECT_LE(w["tunedHz"].Num() / 1000.0, w["axisMax"].Num());
    EXPECT_GT(w["passband"][2].Num() - w["passband"][0].Num(), 10.0);
    EXPECT_EQ(w["ddcHz"].Num(), 10000000.0);
}

// The pair window's front end at its first-use size: both inputs' controls
// lie whole in their 80-pixel columns, apart, and take clicks; the
// decorrelation buttons fit the column.
TEST_F(ChannelProgram, PairFrontEndControlsShowAndTakeClicks)
{
    _status.hf1Enable = 0;
    _status.hf12Enable = 1;
    _block.headerOpen[0][4] = 1;  // "Front End" open in HF 1 & 2
    WriteFiles({});
    std::error_code ec;
    fs::remove(Path("imgui.ini"), ec);
    const std::string p = "HF 1 & 2/";
    const std::string script = "5 click @\"" + p + "HF1/Att 20\"\n9 click @\"" + p + "HF2/Att 30\"\n13 click @\"" + p +
                               "HF2/Presel\"\n17 click @\"" + p + "Decorrelation\"\n21 dump " +
                               Path("pair.json").string() + "\n";
    const fs::path shot = fs::path(ORVANE_TEST_BINARY_DIR) / "pair_front_end.png";
    const gui_test::RunResult r = Run(24, script, {{"ORVANE_SCREENSHOT", shot.string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("pair.json");
    const auto& g = d["guiStatus"];
    EXPECT_EQ(g["attIdx"][0].Num(), 2.0);
    EXPECT_EQ(g["attIdx"][1].Num(), 3.0);
    EXPECT_EQ(g["hf2PreselOn"].Num(), 1.0 - _status.hf2PreselOn);
    // The frequency digits span the control column.
    const double plotLeft = d["items"][p + "digits"][2].Num();
    ASSERT_GT(plotLeft, 0.0);
    struct Box {
        std::string name;
        double x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    double hf1Right = 0.0, hf2Left = 1e9;
    for (const char* input : {"HF1", "HF2"})
        for (const char* c : {"Att 0", "Att 10", "Att 20", "Att 30", "Presel"}) {
            const std::string name = p + input + "/" + c;
            const auto& v = d["items"][name];
            ASSERT_EQ(v.items.size(), 4u) << name;
            boxes.push_back({name, v[0].Num(), v[1].Num(), v[2].Num(), v[3].Num()});
            if (std::string(input) == "HF1")
                hf1Right = std::max(hf1Right, v[2].Num());
            else
                hf2Left = std::min(hf2Left, v[0].Num());
        }
    for (const char* c : {"None", "Noise", "Signal"}) {
        const auto& v = d["items"][p + c];
        ASSERT_EQ(v.items.size(), 4u) << c;
        boxes.push_back({c, v[0].Num(), v[1].Num(), v[2].Num(), v[3].Num()});
    }
    // The first input's column ends before the second's begins, the second
    // before the spectrum; no two controls overlap.
    EXPECT_LE(hf1Right + 4.0, hf2Left);
    for (const Box& b : boxes)
        EXPECT_LE(b.x1, plotLeft) << b.name;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t k = i + 1; k < boxes.size(); ++k) {
            const double w = std::min(boxes[i].x1, boxes[k].x1) - std::max(boxes[i].x0, boxes[k].x0);
            const double h = std::min(boxes[i].y1, boxes[k].y1) - std::max(boxes[i].y0, boxes[k].y0);
            EXPECT_FALSE(w > 0.5 && h > 0.5) << boxes[i].name << " overlaps " << boxes[k].name;
        }
}

// -------------------------------------------------------------------- WFM

TEST_F(ChannelProgram, WfmIsDeEmphasisedFromTheFirstFrame)
{
    // VHF 1 alone in WFM at 2 MS/s on a pre-emphasised stereo multiplex:
    // left 1 kHz, right 3 kHz at half the level.
    const std::string iq = Path("stereo.iq32").string();
    ASSERT_EQ(std::system((std::string(ORVANE_PYTHON) + " " + Src("wfm_stereo_iq.py") + " " + iq).c_str()), 0);
    _status.hf1Enable = 0;
    _status.vhf1Enable = 1;
    _status.srchanidx = 3;
    _demod.records[2].nSampleRate = 2000000;
    _demod.records[2].nDemodCode = EDEMOD_WFM;
    _demod.records[2].dSubChanOffset = 0.0;
    _block.audioVolume[2] = -20.0f;
    WriteFiles({"VHF 1"});
    const gui_test::RunResult r =
        Run(F(240), "", {{"ORVANE_AUDIO", "wav:" + Path("audio.wav").string()},
                         {"ORVANE_USB_EMU_DATA", "iqfile:" + iq},
                         {"ORVANE_FRAME_RATE", "60"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump();
    EXPECT_EQ(Window(d, "VHF 1")["mode"].Num(), 8.0);
    std::istringstream in(Python(Src("wav_stereo_ratio.py") + " " + Path("audio.wav").string() + " -2.0 1000 3000"));
    double ratio = 0, left = 0, right = 0, seconds = 0;
    in >> ratio >> left >> right >> seconds;
    EXPECT_GT(seconds, 0.5);
    EXPECT_GT(left, -60.0);
    // 50 us de-emphasis undoes the pre-emphasis: R/L is the 6.02 dB of the
    // levels (without it the 3 kHz tone would stand 2.35 dB higher). The
    // last two seconds are measured: the stream starts before the first
    // frame pushes the window's settings.
    EXPECT_NEAR(ratio, -6.02, 0.5) << left << " " << right;
}

TEST_F(ChannelProgram, DabWindowCopiesTheEnsembleAndSelectsTheRememberedService)
{
    // VHF 1 in DAB+ at 2 MS/s on 9A, streaming a generated multiplex (four
    // services 0x5A01-0x5A04); 0x5A03 is remembered for 9A.
    if (kFrameDivisor != 1)
        GTEST_SKIP() << "the decoder does not keep up with the stream in a sanitizer build";
    const std::string iq = Path("mux.iq32").string();
    const std::string gen = std::string(ORVANE_PYTHON) + " " + Src("../dab/dabgen.py") +
                            " --seconds 0.96 --snr 30 --i32 " + iq + " > /dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    _status.hf1Enable = 0;
    _status.vhf1Enable = 1;
    _status.srchanidx = 3;
    _status.dDDCFreq[2] = 202928000.0;
    _demod.records[2].nSampleRate = 2000000;
    _demod.records[2].nDemodCode = EDEMOD_DAB;
    _block.dabService[0][16] = 0x5A03;
    _block.dabVolume[2] = 5.0f;  // applied as 0 dB
    WriteFiles({"VHF 1"});
    const gui_test::RunResult r =
        Run(F(120), "1 wait @\"VHF 1/dab/row5A04\"\n2 wait @\"VHF 1/dab/FIB on\"\n3 wait 2\n",
            {{"ORVANE_USB_EMU_DATA", "iqfile:" + iq}, {"ORVANE_FRAME_RATE", "60"}}, {}, 400);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump();
    const auto& dab = Window(d, "VHF 1")["dab"];
    EXPECT_TRUE(dab["sync"].Bool());
    EXPECT_EQ(dab["fibs"].Num(), 12.0);
    EXPECT_EQ(dab["label"].Str().rfind("Orvane Test Mux", 0), 0u) << dab["label"].Str();
    EXPECT_EQ(dab["currentService"].Num(), static_cast<double>(0x5A03));
    // Rows sorted by service id, each with its sub-channel.
    const auto& services = dab["services"].items;
    ASSERT_EQ(services.size(), 4u);
    const double ids[4] = {0x5A01, 0x5A02, 0x5A03, 0x5A04};
    const char* labels[4] = {"Orvane Alpha", "Orvane News", "Orvane Classic", "Orvane Talk"};
    const double rates[4] = {64, 48, 32, 96};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(services[k]["id"].Num(), ids[k]) << k;
        EXPECT_EQ(services[k]["label"].Str().rfind(labels[k], 0), 0u) << services[k]["label"].Str();
        EXPECT_TRUE(services[k]["hasSubchannel"].Bool()) << k;
        EXPECT_EQ(services[k]["bitRate"].Num(), rates[k]) << k;
    }
    EXPECT_EQ(dab["iqCount"].Num(), 1536.0);
    // The open, focused window plays: not muted, +5 dB applied as 0 dB.
    EXPECT_EQ(dab["appliedMute"].Num(), 0.0);
    EXPECT_EQ(dab["appliedVolumeDb"].Num(), 0.0);
}

}  // namespace
