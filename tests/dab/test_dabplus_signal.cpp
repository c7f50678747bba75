// DAB+ audio through the whole decoder: a generated signal (dabgen.py with
// two DAB+ services of AAC fixtures) run through the orvane_dab harness,
// which taps the PCM where the audio output takes it; the WAV is checked
// with numpy. Also the time from a service change to the first audio.
#include <gtest/gtest.h>

#include <string>

#include "DabGenUtil.h"
#include "DabRunDir.h"

namespace {

using dabtest::KeyValues;

class DabPlusSignal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        _dir = new dabtest::ScratchDir();
        _ok = dabtest::Generate("--seconds 5 --snr 15 --seed 21 --service 5A01:Alpha:10:1:64:0:2 "
                                "--service 5A02:Beta:1:2:64:0:2 --dabplus 1:mono48 --dabplus 2:mono32 --i32 " +
                                _dir->file("s.iq32") + " --json " + _dir->file("s.json") + " > /dev/null");
    }
    static void TearDownTestSuite()
    {
        delete _dir;
        _dir = nullptr;
    }
    static KeyValues Harness(const std::string& options)
    {
        return KeyValues(dabtest::RunCapture("ORVANE_AUDIO=null " + std::string(ORVANE_DAB_HARNESS) + " --dir " +
                                             ORVANE_RUN_DIR + " " + options + " " + _dir->file("s.iq32") +
                                             " 2>/dev/null"));
    }
    static dabtest::ScratchDir* _dir;
    static bool _ok;
};

dabtest::ScratchDir* DabPlusSignal::_dir = nullptr;
bool DabPlusSignal::_ok = false;

TEST_F(DabPlusSignal, SelectedServicePlaysItsTone)
{
    if (std::string(ORVANE_DAB_HARNESS).empty())
        GTEST_SKIP() << "orvane_dab harness not built";
    ASSERT_TRUE(_ok);
    const std::string wav = _dir->file("alpha.wav");
    const KeyValues h = Harness("--service 5A01 --pcm-out " + wav);
    EXPECT_EQ(h.integer("audio_synced"), 1);
    EXPECT_EQ(h.integer("audio_dac_rate"), 1);
    EXPECT_EQ(h.integer("aus_crc_error"), 0);
    EXPECT_EQ(h.integer("pcm_rate"), 48000);
    EXPECT_GE(h.integer("superframes"), 20);
    // Six frames per superframe, one of them (the first) silent.
    EXPECT_EQ(h.integer("audio_frames"), 6 * h.integer("superframes"));
    EXPECT_LE(h.integer("silent_frames"), 1);
    EXPECT_GT(h.num("first_audio_s"), 0.0);
    RecordProperty("first_audio_s", h.str("first_audio_s"));
    const KeyValues k(dabtest::RunCapture(dabtest::Python("dabplus_check.py", wav)));
    EXPECT_NEAR(k.num("ch0_peak_hz"), 1000.0, 2.0);
    EXPECT_NEAR(k.num("ch1_peak_hz"), 1000.0, 2.0);
    EXPECT_LT(k.num("longest_silence_ms"), 1.0);
}

TEST_F(DabPlusSignal, ServiceChangeReachesTheOtherServicesAudio)
{
    if (std::string(ORVANE_DAB_HARNESS).empty())
        GTEST_SKIP() << "orvane_dab harness not built";
    ASSERT_TRUE(_ok);
    const std::string wav = _dir->file("switch.wav");
    const KeyValues h = Harness("--service 5A01 --switch 5A02@2.0 --pcm-out " + wav);
    EXPECT_EQ(h.integer("audio_synced"), 1);
    EXPECT_EQ(h.integer("audio_dac_rate"), 0);
    EXPECT_EQ(h.integer("pcm_rate"), 32000);
    EXPECT_EQ(h.integer("superframe_syncs"), 2);
    // De-interleaving (15 CIFs), waiting for a superframe start (up to five
    // logical frames), one superframe and the first AU that primes the
    // decoder: under a second.
    const double t = h.num("first_audio_s");
    EXPECT_GT(t, 0.36);
    EXPECT_LT(t, 1.0);
    RecordProperty("switch_first_audio_s", h.str("first_audio_s"));
    const KeyValues k(dabtest::RunCapture(dabtest::Python("dabplus_check.py", _dir->file("switch.1.wav"))));
    EXPECT_EQ(k.integer("rate"), 32000);
    EXPECT_NEAR(k.num("ch0_peak_hz"), 1000.0, 3.0);
}

} // namespace
