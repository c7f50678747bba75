// The sub-channel panel in the running program on the emulated board: the
// mode row against the recorded audio, the DAB+ button and the decoder
// switch, dragging the passband's high edge (filter, audio bandwidth and the
// other window's passband), and the squelch placed on the S-meter.
//
// Audio measured after a click is the stretch of the recording from 1 s
// after the click took effect (the latency the audio path may add to a
// change) to the end of a wait on the audio's own time. Both ends come from
// the dumps' audio time: the first from a dump two frames after the click
// (by then the window has handed the setting to the channel, however long
// a frame takes), the last from a dump after the wait; never from a number
// of frames (a machine draws more or fewer frames in the same audio time)
// nor from the recording's end (it goes on while the program shuts down).
// Where the audio path could not keep up (a slow machine, a sanitizer
// build), the stretch holds gaps of silence; tones and spectra are measured
// over the sound between them (wav_runs.py), and at least a second of it.
#include "channel/ChannelProgramFixture.h"
#include "base/DemodCode.h"

namespace {

using namespace channel_test;

class SubPanelProgram : public ChannelProgram {
protected:
    // HF 1 alone at 2 MS/s, centre 14.15 MHz, tuned 1 kHz below the 14.2 MHz
    // carrier, AM, AGC manual.
    void HfSetUp()
    {
        _status.srchanidx = 3;
        _status.dDDCFreq[0] = 14150000.0;
        _demod.records[0].nDemodCode = EDEMOD_AM;
        _demod.records[0].dSubChanOffset = 49000.0;
        _block.agcMode[0] = 0;
        _block.agcManualGain[0] = 50;
        _block.audioVolume[0] = 0.0f;
    }
    std::map<std::string, std::string> WavEnv() const
    {
        return {{"ORVANE_AUDIO", "wav:" + Path("audio.wav").string()}, {"ORVANE_FRAME_RATE", "60"}};
    }
    std::vector<double> Audio(const std::string& args)
    {
        std::istringstream in(Python(Src("sub_audio.py") + " " + args));
        std::vector<double> v;
        double x = 0;
        while (in >> x)
            v.push_back(x);
        return v;
    }
    static const json_read::Value* ModeButton(const json_read::Value& sub, int code)
    {
        for (const auto& b : sub["modeButtons"].items)
            if (static_cast<int>(b["code"].Num()) == code)
                return &b;
        return nullptr;
    }
    static std::string Item(const char* window, const std::string& what)
    {
        return "@\"" + std::string(window) + "/sub/" + what + "\"";
    }
    static std::string Xy(double x, double y)
    {
        return Fixed(x) + " " + Fixed(y);
    }
};

// ---------------------------------------------------------------- mode row

TEST_F(SubPanelProgram, UsbGivesTheLineLsbDoesNotCwTogglesReversed)
{
    HfSetUp();
    WriteFiles();
    // NR and notch switched on from their tabs, then USB.
    std::string script = "20 click " + Item("HF 1", "tab/nr") + "\n22 click " + Item("HF 1", "nr") + "\n24 click " +
                         Item("HF 1", "tab/notch") + "\n26 click " + Item("HF 1", "notch") + "\n28 dump " +
                         Path("before.json").string() + "\n30 click " + Item("HF 1", "mode/USB") + "\n32 dump " +
                         Path("click.json").string() + "\n33 wait 3.0\n34 dump " + Path("end.json").string() + "\n";
    gui_test::RunResult r = Run(36, script, WavEnv());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    {
        const json_read::Value before = Dump("before.json");
        EXPECT_TRUE(Sub(before, "HF 1")["nrOn"].Bool());
        EXPECT_TRUE(Sub(before, "HF 1")["notchOn"].Bool());
        const json_read::Value d = Dump();
        const auto& s = Sub(d, "HF 1");
        EXPECT_EQ(s["mode"].Num(), 6.0);
        EXPECT_FALSE(s["nrOn"].Bool());
        EXPECT_FALSE(s["notchOn"].Bool());
        // HF windows offer no DAB+.
        EXPECT_EQ(ModeButton(s, 11), nullptr);
        const std::string after = AudioAfter("click.json", "end.json", 1.0, 1.5);
        const std::vector<double> line = Audio("line " + Path("audio.wav").string() + " " + after + " 1000");
        ASSERT_EQ(line.size(), 3u);
        EXPECT_GE(line[0], 40.0) << "line at " << line[1];
        EXPECT_GE(line[2], 1.0) << "seconds of sound between the gaps";
        double hz = 0, level = 0, seconds = 0;
        Tone(after, &hz, &level, &seconds);
        EXPECT_NEAR(hz, 1000.0, 1.0) << level;
        EXPECT_GE(seconds, 1.0);
    }
    // LSB: the carrier lies above the tuned frequency, outside the band.
    WriteFiles();
    script = "30 click " + Item("HF 1", "mode/LSB") + "\n32 dump " + Path("click.json").string() +
             "\n33 wait 3.0\n34 dump " + Path("end.json").string() + "\n";
    r = Run(36, script, WavEnv());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    {
        const json_read::Value d = Dump();
        EXPECT_EQ(Sub(d, "HF 1")["mode"].Num(), 5.0);
        const std::string after = AudioAfter("click.json", "end.json", 1.0, 1.5);
        const std::vector<double> line = Audio("line " + Path("audio.wav").string() + " " + after + " 1000");
        ASSERT_EQ(line.size(), 3u);
        EXPECT_LT(line[0], 6.0);
        EXPECT_GE(line[2], 1.0) << "seconds of sound between the gaps";
    }
    // CW clicked twice reads "CWr"; a third time "CW" again.
    WriteFiles();
    script = "20 click " + Item("HF 1", "mode/CW") + "\n24 click " + Item("HF 1", "mode/CW") + "\n26 dump " +
             Path("cwr.json").string() + "\n30 click " + Item("HF 1", "mode/CW") + "\n";
    r = Run(40, script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    {
        const json_read::Value d = Dump("cwr.json");
        const json_read::Value* cw = ModeButton(Sub(d, "HF 1"), 3);
        ASSERT_NE(cw, nullptr);
        EXPECT_EQ((*cw)["label"].Str(), "CWr");
        EXPECT_TRUE(Sub(d, "HF 1")["cwReversed"].Bool());
        const json_read::Value e = Dump();
        EXPECT_EQ((*ModeButton(Sub(e, "HF 1"), 3))["label"].Str(), "CW");
    }
}

TEST_F(SubPanelProgram, DabButtonOfferedOnlyOnSingleVhfWindowsAtTwoMegasamples)
{
    // The pair window and its single windows are never on together.
    _status.hf1Enable = 0;
    _status.dDDCFreq[2] = 202928000.0;
    _demod.records[2].nDemodCode = EDEMOD_WFM;
    struct Run_ {
        const char* window;
        int rateIdx;
        bool enabled;
    };
    for (const Run_& c : {Run_{"VHF 1", 2, false}, Run_{"VHF 1 & 2", 3, false}}) {
        _status.vhf1Enable = std::string(c.window) == "VHF 1";
        _status.vhf12Enable = !_status.vhf1Enable;
        _status.srchanidx = c.rateIdx;
        WriteFiles({c.window});
        const gui_test::RunResult r = Run(20, "");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json_read::Value d = Dump();
        const json_read::Value* dab = ModeButton(Sub(d, c.window), 11);
        ASSERT_NE(dab, nullptr) << c.window;
        EXPECT_EQ((*dab)["enabled"].Bool(), c.enabled) << c.window;
    }
    // VHF 1 at 2 MS/s: DAB+ makes the decoder logical channel 3's user, WFM
    // gives it back.
    _status.vhf1Enable = 1;
    _status.vhf12Enable = 0;
    _status.srchanidx = 3;
    WriteFiles({"VHF 1"});
    const std::string script = "20 click " + Item("VHF 1", "mode/DAB+") + "\n30 dump " + Path("dab.json").string() +
                               "\n40 click " + Item("VHF 1", "mode/WFM") + "\n";
    const gui_test::RunResult r = Run(60, script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("dab.json");
    EXPECT_TRUE((*ModeButton(Sub(d, "VHF 1"), 11))["enabled"].Bool());
    EXPECT_EQ(Sub(d, "VHF 1")["mode"].Num(), 11.0);
    EXPECT_EQ(d["channelUsers"][3].Str(), "dab");
    const json_read::Value e = Dump();
    EXPECT_EQ(Sub(e, "VHF 1")["mode"].Num(), 8.0);
    EXPECT_EQ(e["channelUsers"][3].Str(), "dsp");
}

// ------------------------------------------------------------------ filter

TEST_F(SubPanelProgram, DraggingTheHighEdgeSetsTheFilter)
{
    // HF 1 in USB away from the carriers (the scene's noise only, raised
    // well above the WAV's quantisation), HF 2 on the same rate, mode and row
    // at the lowest volume, on top of HF 1's right part with its plot still
    // on the screen.
    HfSetUp();
    _block.agcManualGain[0] = 85;
    _status.hf2Enable = 1;
    _status.dDDCFreq[1] = 14150000.0;
    _demod.records[0].nDemodCode = EDEMOD_USB;
    _demod.records[0].dSubChanOffset = 20000.0;
    _demod.records[1].nDemodCode = EDEMOD_USB;
    _block.audioVolume[1] = -50.0f;
    WriteFiles({"HF 1", "HF 2"});
    // HF 2 beside HF 1, both inside a main window as large as the screen
    // (a window placed past the main window's edge would be brought back
    // inside, over HF 1's plot).
    auto placeWindows = [&] {
        WritePlacedFiles({{"HF 2", 900, 5, 690, 600}, {"HF 1", 205, 5, 1000, 600}}, 1600, 1000);
    };
    placeWindows();
    // The geometry of the plot and the passband.
    gui_test::RunResult r = Run(20, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    double x0 = 0, y = 0, hiX = 0, toX = 0, lowBefore = 0, highBefore = 0;
    {
        const json_read::Value d = Dump();
        const auto& s = Sub(d, "HF 1");
        const auto& f = s["plotFrame"];
        x0 = f[0].Num();
        const double w = f[2].Num() - f[0].Num();
        y = (f[1].Num() + f[3].Num()) * 0.5;
        const double L = s["marginLeft"].Num(), R = s["marginRight"].Num();
        const double S = s["shownPoints"].Num(), C = s["centerPoint"].Num();
        lowBefore = s["passband"][0].Num();
        highBefore = s["passband"][1].Num();
        ASSERT_GT(highBefore, lowBefore);
        ASSERT_GT(highBefore - 20, lowBefore);
        auto pixel = [&](double p) { return (p - (C - S / 2)) / S * (w - (L + R)) + x0 + L; };
        hiX = pixel(highBefore + 0.5);
        toX = pixel(highBefore - 19.5);
    }
    WriteFiles({"HF 1", "HF 2"});
    placeWindows();
    const std::string script = "20 move " + Xy(hiX, y) + "\n22 drag " + Xy(hiX, y) + " " + Xy(toX, y) +
                               "\n27 dump " + Path("drag.json").string() + "\n30 move 100 700\n31 wait 3.5\n32 dump " +
                               Path("end.json").string() + "\n";
    r = Run(34, script, WavEnv());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump();
    const auto& s = Sub(d, "HF 1");
    const double low = s["passband"][0].Num(), high = s["passband"][1].Num();
    EXPECT_EQ(low, lowBefore);
    EXPECT_EQ(high, highBefore - 20);
    const auto& axis = s["axis"];
    const double bw = (axis[static_cast<size_t>(high)].Num() - axis[static_cast<size_t>(low)].Num()) * 1000.0;
    EXPECT_NEAR(s["filterBandwidthHz"].Num(), bw, 0.01);
    // The audio's -6 dB bandwidth on the noise.
    const std::vector<double> band =
        Audio("band " + Path("audio.wav").string() + " " + AudioAfter("drag.json", "end.json", 1.0, 2.0));
    ASSERT_EQ(band.size(), 3u);
    EXPECT_NEAR(band[0], bw, 0.05 * bw) << "audio band " << band[1] << " ... " << band[2] << " Hz";
    // HF 2 draws the new passband (from the shared filter row, so its edges
    // may round to the next point).
    const auto& s2 = Sub(d, "HF 2");
    EXPECT_NEAR(s2["passband"][0].Num(), low, 1.0);
    EXPECT_NEAR(s2["passband"][1].Num(), high, 1.0);
    EXPECT_LT(s2["passband"][1].Num(), highBefore - 10);
    EXPECT_EQ(s2["filterBandwidthHz"].Num(), s["filterBandwidthHz"].Num());
}

// ----------------------------------------------------------------- squelch

TEST_F(SubPanelProgram, SquelchPlacedOnTheMeterSilencesAndRightClickRemoves)
{
    // USB on the 1 kHz tone.
    HfSetUp();
    _demod.records[0].nDemodCode = EDEMOD_USB;
    WriteFiles();
    // The meter read after 2 s of audio.
    gui_test::RunResult r = Run(20, "10 wait 2.0\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    double left = 0, right = 0, barY = 0, reading = 0;
    {
        const json_read::Value d = Dump();
        const auto& s = Sub(d, "HF 1");
        left = s["smeterBar"][0].Num();
        right = s["smeterBar"][2].Num();
        barY = (s["smeterBar"][1].Num() + s["smeterBar"][3].Num()) * 0.5;
        reading = s["smeter"].Num();
        EXPECT_EQ(s["smeterShift"].Num(), 0.0);
        ASSERT_GT(right - left, 100.0);
        ASSERT_GT(reading, -120.0);
    }
    auto levelAt = [&](double x, double shift) { return shift - (right - x) * 127.0 / (right - left); };
    // 10 dB above the carrier's reading, on a whole pixel.
    const double x = std::floor(right - (0.0 - (reading + 10.0)) * (right - left) / 127.0);
    ASSERT_GT(x, left);
    WriteFiles();
    r = Run(26,
            "20 click " + Xy(x, barY) + "\n22 dump " + Path("click.json").string() + "\n23 wait 2.5\n24 dump " +
                Path("end.json").string() + "\n",
            WavEnv());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    {
        const json_read::Value d = Dump();
        const auto& s = Sub(d, "HF 1");
        EXPECT_TRUE(s["squelchOn"].Bool());
        EXPECT_NEAR(s["squelchLevel"].Num(), levelAt(x, 0.0), 0.5);
        const std::vector<double> rms =
            Audio("rms " + Path("audio.wav").string() + " " + AudioAfter("click.json", "end.json", 1.0, 1.2));
        ASSERT_EQ(rms.size(), 2u);
        EXPECT_LT(rms[0], -90.0) << "reading " << reading << " dBm, squelch " << s["squelchLevel"].Num()
                                 << " dBm, meter at the end " << s["smeter"].Num() << " dBm";
    }
    // Placed, then removed by a right click: the tone is back.
    WriteFiles();
    r = Run(36,
            "20 click " + Xy(x, barY) + "\n30 click " + Xy(x, barY) + " right\n32 dump " +
                Path("click.json").string() + "\n33 wait 3.5\n34 dump " + Path("end.json").string() + "\n",
            WavEnv());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    {
        const json_read::Value d = Dump();
        EXPECT_FALSE(Sub(d, "HF 1")["squelchOn"].Bool());
        double hz = 0, level = 0, seconds = 0;
        Tone(AudioAfter("click.json", "end.json", 1.0, 2.0), &hz, &level, &seconds);
        EXPECT_NEAR(hz, 1000.0, 1.0) << level;
        EXPECT_GE(seconds, 1.0);
    }
}

TEST_F(SubPanelProgram, VhfMeterReadsTwentyDecibelsLower)
{
    _status.hf1Enable = 0;
    _status.vhf1Enable = 1;
    _status.dDDCFreq[2] = 98400000.0;
    _demod.records[2].nDemodCode = EDEMOD_FM;
    WriteFiles({"VHF 1"});
    gui_test::RunResult r = Run(20, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    double left = 0, right = 0, barY = 0;
    {
        const json_read::Value d = Dump();
        const auto& s = Sub(d, "VHF 1");
        EXPECT_EQ(s["smeterShift"].Num(), -20.0);
        left = s["smeterBar"][0].Num();
        right = s["smeterBar"][2].Num();
        barY = (s["smeterBar"][1].Num() + s["smeterBar"][3].Num()) * 0.5;
    }
    const double x = std::floor(left + 0.3 * (right - left));
    WriteFiles({"VHF 1"});
    r = Run(30, "20 click " + Xy(x, barY) + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump();
    const auto& s = Sub(d, "VHF 1");
    EXPECT_TRUE(s["squelchOn"].Bool());
    EXPECT_NEAR(s["squelchLevel"].Num(), -20.0 - (right - x) * 127.0 / (right - left), 0.5);
}

}  // namespace
