// A VHF window in DAB+ in the running program: the emulated board streams a
// generated multiplex with two DAB+ services; the window's remembered
// service for the channel plays (the WAV of the null audio device holds its
// tone), the dump shows sync, FIBs, labels and the audio mode, and "Use
// DAB+ Mux on VHF1" calibrates from the window's frequency error. The
// screenshot of the List page is kept next to the test program. A start
// with VHF 1 left in DAB+ does not check the analog demodulator with the
// DAB code.
#include "ChannelProgramFixture.h"

#include <cstdlib>
#include <sstream>

namespace {

using namespace channel_test;

TEST_F(ChannelProgram, DabPlusServicePlaysAndCalibratesTheReceiver)
{
    if (kFrameDivisor != 1)
        GTEST_SKIP() << "the decoder does not keep up with the stream in a sanitizer build";
    const std::string iq = Path("plus.iq32").string();
    // 2.4 s: whole transmission frames (96 ms) and superframes (120 ms), so
    // the looped file stays aligned.
    const std::string gen = std::string(ORVANE_PYTHON) + " " + Src("../../dab/dabgen.py") +
                            " --seconds 2.4 --start-offset 0 --snr 25 --freq-offset 300 --seed 9"
                            " --service 5A01:Alpha\\ Plus:10:1:64:0:2 --service 5A02:Beta:1:2:64:0:2"
                            " --dabplus 1:mono48 --dabplus 2:mono32 --i32 " + iq + " > /dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    m_status.hf1Enable = 0;
    m_status.vhf1Enable = 1;
    m_status.srchanidx = 3;
    m_status.dDDCFreq[2] = 202928000.0; // 9A
    m_demod.records[2].nSampleRate = 2000000;
    m_demod.records[2].nDemodCode = 11;
    m_block.dabService[0][16] = 0x5A01;
    m_block.dabVolume[2] = 0.0f;
    WriteFiles({"VHF 1"});
    const std::string wav = Path("dab.wav").string();
    const fs::path shot = fs::path(ORVANE_TEST_BINARY_DIR) / "dab_list_page.png";
    // After 6 s: the Settings window, Clear, the DAB+ Mux button.
    std::ostringstream script;
    script << "360 dump " << Path("before.json").string() << "\n"
           << "361 click @\"General Settings/Miscellaneous\"\n"
           << "365 click @\"General Settings/Settings\"\n"
           << "369 move 300 400\n"
           << "370 wheel -30\n"
           << "373 click @\"Settings/Clear\"\n"
           << "376 dump " << Path("cleared.json").string() << "\n"
           << "377 click @\"Settings/Use DAB+ Mux on VHF1\"\n"
           << "380 dump " << Path("after.json").string() << "\n"
           << "383 click @\"General Settings/Settings\"\n"; // closed again for the screenshot
    const gui_test::RunResult r = Run(480, script.str(),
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
    const auto& audio = dab["audio"];
    EXPECT_TRUE(audio["synced"].Bool());
    EXPECT_EQ(audio["dacRate"].Num(), 1.0);
    EXPECT_EQ(audio["sbr"].Num(), 0.0);
    EXPECT_EQ(audio["channelMode"].Num(), 0.0);
    EXPECT_GT(audio["audioUnits"].Num(), 0.0);
    // The tone of the service (1 kHz), after sync and the first superframes.
    const std::string check =
        std::string(ORVANE_PYTHON) + " " + Src("../../dab/dabplus_check.py") + " " + wav + " --skip-ms 3000";
    std::istringstream kv(Python(Src("../../dab/dabplus_check.py") + " " + wav + " --skip-ms 3000"));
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
    m_status.hf1Enable = 0;
    m_status.vhf1Enable = 1;
    m_status.srchanidx = 3;
    m_status.dDDCFreq[2] = 202928000.0;
    m_demod.records[2].nSampleRate = 2000000;
    m_demod.records[2].nDemodCode = 11;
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
