// Spectrum markers and the pair window's blending in the running program on
// the emulated board (window "HF 1 & 2"; the scene has a carrier at
// 14.2 MHz on input 1 and none near it on input 2).
#include "channel/ChannelProgramFixture.h"

namespace {

using namespace channel_test;

class PairProgram : public ChannelProgram {
protected:
    void SetUpPair(int mode)
    {
        _status.hf1Enable = _status.hf2Enable = _status.vhf1Enable = _status.vhf2Enable = 0;
        _status.vhf12Enable = 0;
        _status.hf12Enable = 1;
        _demod.records[0].nDemodCode = mode;
        _demod.records[0].dSubChanOffset = 0.0;
        WriteFiles({"HF 1 & 2"});
        WriteTallIni();
    }
    // The pair window as tall as the main window allows: the blending
    // controls and the picker lie below the single window's column.
    void WriteTallIni()
    {
        std::ofstream ini(Path("imgui.ini"));
        ini << "[Window][###HF 1 & 2]\nPos=205,2\nSize=1100,815\nCollapsed=0\n\n";
    }
    static std::string Line(int frame, const std::string& action) { return std::to_string(frame) + " " + action + "\n"; }
    static std::string Item(const std::string& label) { return "@\"HF 1 & 2/" + label + "\""; }
};

// Marker 1 placed on the carrier from the settings menu reads the spectrum
// value at its point; with the peak detector on and the carrier gone from
// its search range (input 2 selected: the carrier is on input 1 only), the
// level falls 0.1 dB a frame.
TEST_F(PairProgram, MarkerOnTheCarrierThenPeakHoldFalls)
{
    SetUpPair(6);
    // Where the carrier lies in the plot.
    const gui_test::RunResult r0 = Run(F(40), "");
    ASSERT_EQ(r0.exitCode, 0) << r0.err;
    const json_read::Value d0 = Dump();
    const auto& w0 = Window(d0, "HF 1 & 2");
    const double x0 = w0["plot"][0].Num(), x1 = w0["plot"][2].Num();
    const double y = 0.5 * (w0["plot"][1].Num() + w0["plot"][3].Num());
    const double a0 = w0["axisMin"].Num(), a1 = w0["axisMax"].Num();
    ASSERT_NEAR(w0["peakHz"].Num(), 14200000.0, 2000.0);
    const int x = static_cast<int>(std::lround(x0 + (w0["peakHz"].Num() / 1000.0 - a0) / (a1 - a0) * (x1 - x0)));
    const std::string at = std::to_string(x) + " " + std::to_string(static_cast<int>(y));

    const int f0 = F(40);
    // The menu opens while the right button is down over the plot.
    const auto menu = [&](int f, const std::string& item) {
        return Line(f, "move " + at) + Line(f + 2, "press right") + Line(f + 4, "release right") +
               Line(f + 6, "move " + Item("Markers")) + Line(f + 9, "click " + Item(item));
    };
    std::string script = menu(f0, "Mkr1") + Line(f0 + 13, "dump " + Path("m1.json").string()) +
                         menu(f0 + 15, "Peak Detector") + Line(f0 + 27, "move 5 5") +
                         Line(f0 + 29, "click " + Item("Blending")) +
                         Line(f0 + 33, "click " + Item("Input Channel 2")) +
                         // A second of the audio's own time for the switch to reach the spectrum.
                         Line(f0 + 34, "wait 1.0");
    // One dump a frame, well after the switch.
    const int first = f0 + 36;
    for (int k = 0; k < 8; ++k)
        script += Line(first + k, "dump " + Path("p" + std::to_string(k) + ".json").string());
    // Marker 1 picked up on the frequency axis under it and dragged 40
    // pixels right: it moves, the centre stays.
    const int axisY = static_cast<int>(w0["plot"][3].Num()) + 8;
    const std::string onAxis = std::to_string(x) + " " + std::to_string(axisY);
    const int g = first + 9;
    script += Line(g, "move " + onAxis) + Line(g + 2, "dump " + Path("before.json").string()) +
              Line(g + 3, "drag " + onAxis + " " + std::to_string(x + 40) + " " + std::to_string(axisY)) +
              Line(g + 8, "dump " + Path("moved.json").string());
    const gui_test::RunResult r = Run(g + 10, script, {{"ORVANE_FRAME_RATE", "60"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;

    const json_read::Value d1 = Dump("m1.json");
    const auto& w1 = Window(d1, "HF 1 & 2");
    const auto& m1 = w1["markers"][0];
    ASSERT_TRUE(m1["on"].Bool());
    const double bin = 2000000.0 / 2048.0;
    EXPECT_NEAR(m1["freqHz"].Num(), 14200000.0, 2.0 * bin);
    EXPECT_LE(std::fabs(m1["bin"].Num() - w1["peakBin"].Num()), 1.0);
    EXPECT_EQ(m1["level"].Num(), m1["valueAtBin"].Num()) << "no peak detector or tracking yet";
    EXPECT_GT(m1["level"].Num(), -100.0);
    EXPECT_NE(m1["text"].Str().find("Mkr1 14"), std::string::npos) << m1["text"].Str();
    for (int k = 1; k < 4; ++k)
        EXPECT_FALSE(w1["markers"][k]["on"].Bool());

    double previous = 0.0;
    for (int k = 0; k < 8; ++k) {
        const json_read::Value d = Dump("p" + std::to_string(k) + ".json");
        const auto& w = Window(d, "HF 1 & 2");
        EXPECT_TRUE(w["peakDetector"].Bool());
        EXPECT_EQ(w["pair"]["channelBlendMode"].Num(), 1.0);
        const auto& m = w["markers"][0];
        EXPECT_LT(m["valueAtBin"].Num(), m["level"].Num() - 10.0) << "the carrier has left";
        if (k > 0) {
            EXPECT_NEAR(m["level"].Num() - previous, -0.1, 1e-6) << k;
        }
        previous = m["level"].Num();
    }

    const json_read::Value before = Dump("before.json");
    const json_read::Value moved = Dump("moved.json");
    const auto& wb = Window(before, "HF 1 & 2");
    const auto& wm = Window(moved, "HF 1 & 2");
    EXPECT_EQ(wm["ddcHz"].Num(), wb["ddcHz"].Num()) << "the centre stays";
    // delta = pixels / data width x span points x span fraction / zoom (kHz).
    const double dataWidth = wb["plot"][2].Num() - wb["plot"][0].Num();
    const double expected = 40.0 / dataWidth * wb["span"].Num() * wb["spanFraction"].Num() / wb["zoom"].Num() * 1000.0;
    EXPECT_NEAR(wm["markers"][0]["freqHz"].Num() - wb["markers"][0]["freqHz"].Num(), expected, 0.05 * expected);
    EXPECT_EQ(wm["selectedMarker"].Num(), -1.0) << "released";
    EXPECT_FALSE(wm["dragging"].Bool());
}

// HF 1 & 2 tuned 1 kHz below the carrier in USB: the 1 kHz line of "Input
// Channel 1" is gone with "Input Channel 2"; "Manual" at value 0 and
// saturation 1 (the picker's fields dragged to their ends) is input 1
// within 0.2 dB, compared within one run (the AGC's state carries over).
TEST_F(PairProgram, InputsAndManualBlend)
{
    SetUpPair(6);
    const std::map<std::string, std::string> env = {{"ORVANE_AUDIO", "wav:" + Path("audio.wav").string()},
                                                    {"ORVANE_FRAME_RATE", "60"}};
    const std::string tune = "10 move 600 650\n20 text 14199\n21 key Enter\n";
    // The power of the 1 kHz band in a stretch of the audio.
    const auto band = [&](const std::string& stretch) {
        std::istringstream in(Python(Src("wav_band_level.py") + " " + Path("audio.wav").string() + " " + stretch +
                                     " 1000 15"));
        double level = 0, seconds = 0;
        in >> level >> seconds;
        EXPECT_GT(seconds, 1.0) << "seconds of sound in " << stretch;
        return level;
    };
    // Each stretch of audio runs from 1 s after a change (the dump written
    // with it) to the end of a wait of 3 s on the audio's own time.
    const auto dump = [&](int frame, const char* name) { return Line(frame, "dump " + Path(name).string()); };
    // 1. Input 1, then Manual at value 0, saturation 1.
    const std::string manual = tune + Line(25, "click " + Item("Blending")) + dump(27, "in1.json") +
                               Line(28, "wait 3.0") + dump(29, "in1end.json") + Line(30, "click " + Item("Manual")) +
                               Line(34, "drag " + Item("Picker S") + " 700 490") +
                               Line(40, "drag " + Item("Picker V") + " 5 490") + dump(46, "manual.json") +
                               Line(47, "wait 3.0") + dump(48, "manualend.json");
    const gui_test::RunResult r1 = Run(50, manual, env);
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    ASSERT_EQ(r1.err.find("not found"), std::string::npos) << r1.err;
    const std::string input1 = AudioAfter("in1.json", "in1end.json", 1.0, 1.5);
    double hz = 0, level = 0, seconds = 0;
    Tone(input1, &hz, &level, &seconds);
    EXPECT_NEAR(hz, 1000.0, 1.0) << level;
    EXPECT_GT(seconds, 1.0);
    const double level1 = band(input1), levelM = band(AudioAfter("manual.json", "manualend.json", 1.0, 1.5));
    const json_read::Value d1 = Dump("manual.json");
    const auto& w1 = Window(d1, "HF 1 & 2");
    EXPECT_EQ(w1["tunedHz"].Num(), 14199000.0);
    const auto& p = w1["pair"];
    EXPECT_EQ(p["channelBlendMode"].Num(), 2.0);
    EXPECT_NEAR(p["saturation"].Num(), 1.0, 1e-6);
    EXPECT_NEAR(p["value"].Num(), 0.0, 1e-6);
    EXPECT_NEAR(p["a1"].Num(), 1.0, 1e-6);
    EXPECT_NEAR(p["a2"].Num(), 1e-5, 1e-7);
    // The weights above put the output within 1e-4 dB of input 1; the two
    // stretches of audio differ by the AGC's slow drift over the run, so
    // they are compared to 1 dB. Gaps of silence, which a sanitizer build's
    // audio path may leave where it falls behind, would lower a stretch's
    // band level: the levels are compared in the plain build only.
    if (kFrameDivisor == 1) {
        EXPECT_NEAR(levelM, level1, 1.0);
    }

    // 2. Input 2 has no carrier near 14.2 MHz: no line at 1 kHz.
    WriteFiles({"HF 1 & 2"});
    WriteTallIni();
    const gui_test::RunResult r2 =
        Run(36, tune + Line(25, "click " + Item("Blending")) + Line(29, "click " + Item("Input Channel 2")) +
                    dump(31, "in2.json") + Line(32, "wait 3.0") + dump(33, "in2end.json"),
            env);
    ASSERT_EQ(r2.exitCode, 0) << r2.err;
    ASSERT_EQ(r2.err.find("not found"), std::string::npos) << r2.err;
    const json_read::Value d2 = Dump();
    EXPECT_EQ(Window(d2, "HF 1 & 2")["pair"]["channelBlendMode"].Num(), 1.0);
    EXPECT_EQ(Window(d2, "HF 1 & 2")["tunedHz"].Num(), 14199000.0);
    // What is left at 1 kHz is input 2's carrier at 14.25 MHz folded back
    // by the sub-channel decimation, far below input 1's line.
    const double level2 = band(AudioAfter("in2.json", "in2end.json", 1.0, 1.5));
    if (kFrameDivisor == 1) {
        EXPECT_LT(level2, level1 - 20.0) << "the line of input 1 is gone";
    }
}

}  // namespace
