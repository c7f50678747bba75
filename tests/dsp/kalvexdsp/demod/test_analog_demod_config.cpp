// Composite analog demodulator, configuration: frame counts per block for
// every demodulator rate, the audio-source interface, checks that refuse
// what the chain cannot run (and leave it untouched), mode changes through
// Check / UpdateDemodulation / Update / ResizeDem, uncoded modes, noise
// reduction and notch on the mode's path, block-length limits and children.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "AnalogDemodHarness.h"
#include "dsp/kalvexdsp/demod/KalvexAnalogDemWfmMono.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAgc.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAnLmsCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAnLmsFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAntiAliasFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCwResIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDcRemIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspKaiserInterpFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNrLmsCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNrLmsFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSMeter.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSubNco.h"
#include "dsp/kalvexdsp/demod/KalvexIppQSamDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"

using namespace demodtest;

namespace {

// Expected audio rate for a mode at a channel rate. WFM always plays at 62500 Hz. Every other mode
// plays at the channel rate, but never below 15625 Hz, so slower rates are interpolated up. For
// example, 7812.5 gives 15625, while 31250 gives 31250 unchanged.
double AudioRateOf(int32_t code, float rate)
{
    if (code == EDEMOD_WFM)
        return 62500.0;
    return rate < 15625.0f ? 15625.0 : (double)rate;
}

// What a channel does to change mode, rate or filter: check first, then
// apply (the decimators' pass band follows the row).
bool Reconfigure(DemodHarness& h, int32_t code, float rate, float bw = -1.0f, float off = 0.0f)
{
    // A negative bandwidth means "use the table": IfRow fills bw and off for this code and rate.
    if (bw < 0.0f)
        IfRow(code, rate, bw, off);
    const SubRate r = RateOf(rate);
    // Check only evaluates the request. On refusal, nothing below runs and the running chain keeps
    // its old mode, rate and filter.
    if (!h.dem->Check(code, rate, bw, off))
        return false;
    // The decimators' cut-off is set to the rate's fraction before the demodulator is updated.
    h.dec->SetCutOff(r.fraction);
    // A full mode switch runs only when the code changes, or when the current mode is invalid (for
    // example after an uncoded code). A new rate for the same mode goes through Update alone.
    if (code != h.dem->GetDemodCode() || !h.dem->IsModeValid())
        h.dem->UpdateDemodulation(code);
    h.dem->Update(rate, bw, off, 0);
    // The block length is resized last, to the block length of the rate's table row.
    h.dem->ResizeDem(r.block);
    return true;
}

// Runs f while gtest captures stdout and returns everything printed, so a refusal message can be
// matched. Captures must not be nested, so f must not capture on its own.
std::string Captured(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace

// For each mode and rate, a fresh harness must report the table's block length, buffer length and
// audio rate. Feeding a number of whole input blocks must then yield the computed frame count,
// delivered to the recorder only in calls of 256 frames.
TEST(AnalogDemodConfig, FrameCountsPerBlockFollowTheRateTable)
{
    struct Case {
        int32_t code;
        float rate;
        int32_t blocks;
    };
    std::vector<Case> cases;
    for (const auto& r : NarrowRates())
        cases.push_back({EDEMOD_AM, r.rate, 4});
    cases.push_back({EDEMOD_AM, 7812.5f, 1});   // 896 frames: three output blocks, 128 pending
    // 976.5625 Hz is raised to 15625 Hz, a factor of 16.
    cases.push_back({EDEMOD_IQ, 976.5625f, 3}); // x16
    cases.push_back({EDEMOD_FM, 31250.0f, 4});
    cases.push_back({EDEMOD_WFM, 62500.0f, 3});
    // The WFM block counts are chosen so that the decimated input fills a known number of whole
    // decoder blocks.
    cases.push_back({EDEMOD_WFM, 125000.0f, 6});
    cases.push_back({EDEMOD_WFM, 250000.0f, 9});
    cases.push_back({EDEMOD_WFM, 500000.0f, 17});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(EDemodCodeName(c.code)) + " " + std::to_string(c.rate) + " x" +
                     std::to_string(c.blocks));
        DemodHarness h(c.code, c.rate, true);
        const SubRate r = RateOf(c.rate);
        const double audioRate = AudioRateOf(c.code, c.rate);
        EXPECT_EQ(h.dem->GetBlockLen(), r.block);
        EXPECT_EQ(h.dem->GetInBufferLen(), r.block);
        EXPECT_FLOAT_EQ(h.dem->GetAudioSampleRate(), (float)audioRate);
        EXPECT_EQ(h.dem->GetSamplingRate(), (uint32_t)audioRate);
        // The IF filter's FFT is the block length plus 64. For example, the 1984 block gives 2048
        // in the ResizeDem test.
        EXPECT_EQ(h.dem->GetIfFilter()->GetKernel().GetFftSize(), r.block + 64) << "IF filter follows the block";
        h.Feed(Tone(c.rate, (size_t)c.blocks * r.block, 300, 0.05));
        // Frames per block: block x L (interpolated), block / n (WFM
        // decimated to 62500 Hz), handed out in blocks of 256.
        int64_t frames = 0;
        if (c.code == EDEMOD_WFM) {
            const int32_t n = (int32_t)std::lround(c.rate / 62500.0f);
            // Only whole blocks of decoded samples count. For example, 9 blocks of B at 250000 Hz
            // with n = 4 give 2.25 B decimated samples, which counts as 2 B frames.
            frames = (int64_t)c.blocks * r.block / n / r.block * r.block; // whole decoder blocks only
        } else {
            // L is the interpolation factor. 7812.5 Hz to 15625 Hz gives 2, and an input already
            // at or above 15625 Hz gives 1.
            const int32_t L = (int32_t)std::lround(audioRate / c.rate);
            frames = (int64_t)c.blocks * r.block * L;
        }
        // Output goes out in whole 256-frame calls. Any remainder stays pending and is not
        // counted.
        EXPECT_EQ((int64_t)h.rec->data.size(), frames / 256 * 256);
        EXPECT_EQ((int64_t)h.rec->calls.size(), frames / 256);
        for (int32_t n : h.rec->calls)
            EXPECT_EQ(n, 256);
        // The audio output plays at the rate its source reports.
        ASSERT_TRUE(h.out->IsOpened());
        EXPECT_FLOAT_EQ(h.out->GetPlayer()->GetRate(), (float)audioRate);
        // Two PCM values per frame, matching the two audio channels the source reports.
        EXPECT_EQ(h.out->pcm.size(), h.rec->data.size() * 2);
    }
}

TEST(AnalogDemodConfig, DecimatorsFeedTheDemodulatorInChunks)
{
    // Channel 250 kHz, sub-channel 62500 Hz: each 2048-sample block gives
    // 512 decimated samples in chunks of 64; two demodulator blocks of 1984
    // come out of eight channel blocks.
    CKalvexDspDecimators dec(nullptr, 0, 250000.0, 62500.0, 0.8f, 2048, 2048, 256, 1, 64);
    // USB demodulator on the 62500 Hz sub-channel: block 1984, IF bandwidth 2400 Hz, offset 1200
    // Hz. It is attached as child 0 of the decimators.
    CKalvexDspAnalogDemObj dem("HF1", &dec, 0, 62500.0f, EDEMOD_USB, 1984, 0, 2400.0f, 1200.0f);
    RecordingNode rec(&dem, 0, "rec", 256, 256);
    // The first child attached becomes the decimators' demodulator child.
    EXPECT_EQ(dec.GetDemodChildIdx(), 0);
    std::vector<cf> x = Tone(250000.0, 8 * 2048, 1000, 0.05);
    // The complex samples are passed as interleaved float pairs, 2048 at a time, just as a channel
    // would deliver them.
    for (size_t i = 0; i < x.size(); i += 2048)
        dec.Output(reinterpret_cast<float*>(x.data() + i), 2048);
    // Two blocks, 3968 frames, come out, but only 3840 of them fill whole 256-frame calls.
    EXPECT_EQ(rec.data.size(), 3968u / 256 * 256);
    double peak = 0;
    // Only the second half is searched for the peak, so filter and AGC start-up cannot cause or
    // hide the result.
    for (size_t i = rec.data.size() / 2; i < rec.data.size(); ++i)
        peak = std::max(peak, (double)std::abs(rec.data[i].real()));
    EXPECT_GT(peak, 0.01);
}

TEST(AnalogDemodConfig, AudioSourceInterface)
{
    DemodHarness h(EDEMOD_USB, 7812.5f);
    // The interface is reached through its base-class reference, as an audio output would see it.
    CKalvexAudioOutDspSource& src = *h.dem;
    EXPECT_EQ(src.GetAudioChannels(), 2);
    EXPECT_EQ(src.GetAudioBits(), 32);
    EXPECT_FLOAT_EQ(src.GetAudioBufferSec(), 0.5f);
    EXPECT_TRUE(src.IsAudioSource());
    EXPECT_FALSE(src.GetReservedFlagA());
    EXPECT_FALSE(src.GetReservedFlagB());
    src.SetReservedFlagA(true);
    EXPECT_TRUE(src.GetReservedFlagA());
    EXPECT_FALSE(src.GetReservedFlagB());
    src.SetReservedFlagB(true);
    EXPECT_TRUE(src.GetReservedFlagB());
    // USB at 7812.5 Hz is interpolated, so the source reports 15625 Hz rather than its input rate.
    EXPECT_EQ(src.GetSamplingRate(), 15625u);

    // An unusable rate leaves a silent node that reports no audio rate.
    std::unique_ptr<CKalvexDspAnalogDemObj> bad;
    // A rate of 0 makes the AM check fail during construction. The object is still built, prints
    // the refusal, and is left with an invalid mode.
    const std::string text =
        Captured([&] { bad = std::make_unique<CKalvexDspAnalogDemObj>("HF2", nullptr, 1, 0.0f, EDEMOD_AM, 448, 0,
                                                                      5000.0f, 0.0f); });
    EXPECT_NE(text.find("HF2::EDspAnalogDem[1] CheckAM() ERROR -> "), std::string::npos) << text;
    EXPECT_FALSE(bad->IsModeValid());
    // With no valid rate, GetSamplingRate prints an exception line and returns 0 rather than
    // throwing out of the call.
    const std::string rateText = Captured([&] { EXPECT_EQ(bad->GetSamplingRate(), 0u); });
    EXPECT_NE(rateText.find("HF2::EDspAnalogDem[1] EXCEPTION -> GetSamplingRate(): value must be != 0\n"),
              std::string::npos)
        << rateText;
    // The recorder uses channel index 1, the same index as the failed demodulator.
    RecordingNode rec(bad.get(), 1, "rec", 256, 256);
    std::vector<cf> x = Tone(7812.5, 448 * 2, 100, 0.1);
    // 896 input samples are fed in 64-sample pieces. Three whole 256-frame calls, 768 frames, come
    // out, all zero.
    for (size_t i = 0; i < x.size(); i += 64)
        bad->Output(reinterpret_cast<float*>(x.data() + i), 64);
    ASSERT_EQ(rec.data.size(), 768u) << "silence keeps the pace of the blocks";
    for (const auto& s : rec.data)
        ASSERT_EQ(s, cf(0.0f, 0.0f));
}

// Each case asks an AM harness at 31250 Hz whether a different mode, rate and IF filter could run.
// The answer must match the expected verdict, and a refusal must print the expected text.
TEST(AnalogDemodConfig, ChecksRefuseWhatTheChainCannotRun)
{
    struct Case {
        const char* what;
        int32_t code;
        float rate;
        float bw, off;
        std::function<void(CKalvexDspAnalogDemObj&)> setup;
        bool pass;
        const char* text; // expected in the printed refusal
    } cases[] = {
        {"uncoded 0", 0, 31250, 9000, 0, nullptr, false, "HF1::EDspAnalogDem[0] Check() ERROR: Uncoded demodulation\n"},
        {"DAB+ is not analog", EDEMOD_DAB, 31250, 9000, 0, nullptr, false,
         "HF1::EDspAnalogDem[0] Check() ERROR: Uncoded demodulation\n"},
        {"AM bandwidth above the rate", EDEMOD_AM, 31250, 40000, 0, nullptr, false,
         "HF1::EDspAnalogDem[0] CheckAM() ERROR -> EDspCplxFir[0] CheckFir() -> CKalvexIppFir::CheckFir() ERROR "
         "freqBw must be < 31250.0\n"},
        {"USB offset beyond half the rate", EDEMOD_USB, 7812.5f, 2400, 5000, nullptr, false,
         "CheckUSB() ERROR -> EDspCplxFir[0] CheckFir() -> CKalvexIppFir::CheckFir() ERROR abs(freqOffset) must be "
         "<= 7812.5/2\n"},
        {"LSB zero bandwidth", EDEMOD_LSB, 15625, 0, 0, nullptr, false,
         "CheckLSB() ERROR -> EDspCplxFir[0] CheckFir() -> CKalvexIppFir::CheckFir() ERROR freqBw must be > 0\n"},
        {"FM bandwidth above the rate", EDEMOD_FM, 15625, 40000, 0, nullptr, false, "CheckFM() ERROR -> "},
        {"SAM", EDEMOD_SAM, 1953.125f, 1500, 0, nullptr, true, ""},
        {"DSB", EDEMOD_DSB, 3906.25f, 2400, 0, nullptr, true, ""},
        {"IQ", EDEMOD_IQ, 62500, 4800, 0, nullptr, true, ""},
        {"WFM below 62500 Hz", EDEMOD_WFM, 31250, 25000, 0, nullptr, false,
         "HF1::EDspAnalogDem[0] CheckWFM() ERROR -> "},
        {"WFM 62500", EDEMOD_WFM, 62500, 40000, 0, nullptr, true, ""},
        {"WFM 500000", EDEMOD_WFM, 500000, 300000, 0, nullptr, true, ""},
        {"CW pitch beyond the audio rate", EDEMOD_CW, 7812.5f, 2000, 0,
         [](CKalvexDspAnalogDemObj& d) { d.SetCwPitch(20000.0f, 0); }, false,
         "HF1::EDspAnalogDem[0] CheckCW() ERROR -> EDspCwNco[0] -> CKalvexIppSubNco::Check() ERROR: abs(freqNco) "
         "must be < sampleRate\n"},
        {"CW resonator refuses its pitch", EDEMOD_CW, 7812.5f, 2000, 0,
         [](CKalvexDspAnalogDemObj& d) {
             // The resonator is switched on so that its own check runs. A 5000 Hz pitch passes the
             // NCO check but exceeds half of 7812.5 Hz, which the resonator refuses.
             d.GetCwResonator()->SetEnable(true);
             d.SetCwPitch(5000.0f, 0);
         },
         false, "CheckCW() ERROR -> EDspCwResIIR[0] Check() ERROR abs(bfoFreq) must be <= 7812.5/2\n"},
        {"RTTY shift beyond the audio rate", EDEMOD_RTTY, 3906.25f, 1000, 0,
         [](CKalvexDspAnalogDemObj& d) { d.SetRttyFreq(16000.0f, 1); }, false,
         "CheckRTTY() ERROR -> EDspRttyNco[0] -> CKalvexIppSubNco::Check() ERROR: abs(freqNco) must be < "
         "sampleRate\n"},
        {"rate the interpolator cannot reach 15625 Hz from", EDEMOD_AM, 5000, 2000, 0, nullptr, false,
         "HF1::EDspAnalogDem[0] CheckLSB() ERROR ->EDspInterpCplxFir[0] CheckFir() ERROR samplerate must be "
         "submultiple of 15625.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh harness per case keeps one case's pitch or resonator setup out of the next case.
        DemodHarness h(EDEMOD_AM, 31250.0f);
        if (c.setup)
            c.setup(*h.dem);
        bool ok = false;
        // Check reports refusals only by printing. The captured text is empty when the check
        // passes.
        const std::string text = Captured([&] { ok = h.dem->Check(c.code, c.rate, c.bw, c.off); });
        EXPECT_EQ(ok, c.pass);
        if (c.pass) {
            EXPECT_EQ(text, "");
        } else {
            // Matching a substring allows the printed chain to carry more text around the expected
            // part.
            EXPECT_NE(text.find(c.text), std::string::npos) << text;
        }
    }
}

// CheckInterp and CheckAudioAntiAlias are the checks the mode check runs:
// each gives the verdict and the printed refusal that Check gives for the
// same rate.
TEST(AnalogDemodConfig, InterpolatorAndAudioFilterChecksAreTheModeChecks)
{
    struct Case {
        const char* what;
        int32_t code;       // the demodulator's code
        float rate;         // the rate asked about
        bool audioFilter;   // CheckAudioAntiAlias, else CheckInterp
        bool pass;
        const char* text;   // in the printed refusal
    } cases[] = {
        {"AM interpolates 7812.5 Hz", EDEMOD_AM, 7812.5f, false, true, ""},
        {"AM needs no interpolator at 31250 Hz", EDEMOD_AM, 31250, false, true, ""},
        {"AM cannot interpolate 5000 Hz", EDEMOD_AM, 5000, false, false,
         "HF1::EDspAnalogDem[0] CheckLSB() ERROR ->EDspInterpCplxFir[0] CheckFir() ERROR samplerate must be "
         "submultiple of 15625.0\n"},
        {"USB cannot interpolate 5000 Hz either", EDEMOD_USB, 5000, false, false, "CheckLSB() ERROR ->"},
        {"FM filters 31250 Hz", EDEMOD_FM, 31250, true, true, ""},
        {"FM runs no audio filter below 15625 Hz", EDEMOD_FM, 7812.5f, true, true, ""},
        {"FM's audio filter cannot divide 100 kHz down to 62500 Hz", EDEMOD_FM, 100000, true, false,
         "HF1::EDspAnalogDem[0] CheckFM() ERROR ->"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The harness runs the case's code at 31250 Hz, whatever rate is being asked about.
        DemodHarness h(c.code, 31250.0f);
        bool named = false;
        const std::string namedText = Captured(
            [&] { named = c.audioFilter ? h.dem->CheckAudioAntiAlias(c.rate) : h.dem->CheckInterp(c.rate); });
        EXPECT_EQ(named, c.pass);
        if (c.pass) {
            EXPECT_EQ(namedText, "");
        } else {
            EXPECT_NE(namedText.find(c.text), std::string::npos) << namedText;
        }
        // The mode check at that rate, with an IF filter the rate accepts,
        // reaches the same check.
        bool mode = false;
        // A 1000 Hz bandwidth at offset 0 is within every listed rate, so the IF check passes.
        // Only the interpolator or audio filter can refuse, and the printed text must match
        // exactly.
        const std::string modeText = Captured([&] { mode = h.dem->Check(c.code, c.rate, 1000.0f, 0.0f); });
        EXPECT_EQ(mode, c.pass);
        EXPECT_EQ(modeText, namedText);
    }
}

// Every IF row in the tables, for each of these eight codes at every narrow rate, must pass Check
// on the running AM chain.
TEST(AnalogDemodConfig, EveryFilterRowOfTheTablesPasses)
{
    DemodHarness h(EDEMOD_AM, 31250.0f);
    for (int32_t code : {EDEMOD_AM, EDEMOD_SAM, EDEMOD_RTTY, EDEMOD_LSB, EDEMOD_USB, EDEMOD_FM, EDEMOD_DSB,
                         EDEMOD_IQ}) {
        for (const auto& r : NarrowRates()) {
            float bw = 0, off = 0;
            IfRow(code, r.rate, bw, off);
            // The decimator cut-off follows the row's rate before the check, as Reconfigure does.
            h.dec->SetCutOff(r.fraction);
            EXPECT_TRUE(h.dem->Check(code, r.rate, bw, off)) << EDemodCodeName(code) << " " << r.rate;
        }
    }
    // CW rows are checked only at these four lower rates.
    for (float rate : {7812.5f, 3906.25f, 1953.125f, 976.5625f}) {
        float bw = 0, off = 0;
        IfRow(EDEMOD_CW, rate, bw, off);
        EXPECT_TRUE(h.dem->Check(EDEMOD_CW, rate, bw, off)) << rate;
    }
}

TEST(AnalogDemodConfig, RefusedChecksLeaveTheRunningChainAlone)
{
    DemodHarness h(EDEMOD_AM, 7812.5f);
    auto state = [&] {
        // Enable flags of seven nodes. The chain counts as untouched if all seven stay the same.
        return std::vector<bool>{h.dem->GetInterp()->GetEnable(),   h.dem->GetAudioAntiAlias()->GetEnable(),
                                 h.dem->GetCwNco()->GetEnable(),    h.dem->GetRttyNco()->GetEnable(),
                                 h.dem->GetIfFilter()->GetEnable(), h.dem->GetAgc()->GetEnable(),
                                 h.dem->GetDcRem()->GetEnable()};
    };
    const auto before = state();
    // 7812.5 Hz is below 15625 Hz, so the interpolator starts enabled.
    ASSERT_TRUE(before[0]) << "AM at 7812.5 Hz interpolates";
    const float rateBefore = h.dem->GetAudioSampleRate();
    // Stdout is captured only to swallow the refusals the checks print.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(h.dem->Check(EDEMOD_AM, 62500.0f, 90000.0f, 0.0f));
    // A 30000 Hz pitch makes the next CW check fail. It is set back to 440 Hz so that the CW check
    // below can pass.
    h.dem->SetCwPitch(30000.0f, 0);
    EXPECT_FALSE(h.dem->Check(EDEMOD_CW, 7812.5f, 2000.0f, 0.0f));
    h.dem->SetCwPitch(440.0f, 0);
    EXPECT_FALSE(h.dem->Check(EDEMOD_FM, 31250.0f, 50000.0f, 0.0f));
    EXPECT_FALSE(h.dem->Check(EDEMOD_WFM, 31250.0f, 25000.0f, 0.0f));
    // Accepted settings are only evaluated too.
    EXPECT_TRUE(h.dem->Check(EDEMOD_FM, 31250.0f, 15000.0f, 0.0f));
    EXPECT_TRUE(h.dem->Check(EDEMOD_CW, 7812.5f, 2000.0f, 0.0f));
    EXPECT_TRUE(h.dem->Check(EDEMOD_AM, 62500.0f, 25000.0f, 0.0f));
    testing::internal::GetCapturedStdout();
    // After four refusals and three passes, the flags, audio rate, code and rate are all exactly
    // as before.
    EXPECT_EQ(state(), before);
    EXPECT_EQ(h.dem->GetAudioSampleRate(), rateBefore);
    EXPECT_EQ(h.dem->GetDemodCode(), EDEMOD_AM);
    EXPECT_FLOAT_EQ(h.dem->GetRate(), 7812.5f);
}

TEST(AnalogDemodConfig, ModeChangesThroughCheckAndUpdate)
{
    struct Step {
        int32_t code;
        float rate;
        bool accepted;
        double toneIn;  // IF frequency of the test tone
        double toneOut; // expected audio frequency
        bool antiAlias; // FM's audio filter in use
    } steps[] = {
        {EDEMOD_USB, 7812.5f, true, 1500, 1500, false},  {EDEMOD_FM, 7812.5f, true, 0, 0, false},
        {EDEMOD_FM, 15625.0f, true, 0, 0, true},         {EDEMOD_FM, 31250.0f, true, 0, 0, true},
        {EDEMOD_CW, 976.5625f, true, 60, 380, false},    {EDEMOD_WFM, 31250.0f, false, 60, 380, false},
        {EDEMOD_LSB, 3906.25f, true, -700, 700, false},  {EDEMOD_AM, 62500.0f, true, 0, 0, false},
        {EDEMOD_SAM, 1953.125f, true, 0, 0, false},      {EDEMOD_IQ, 15625.0f, true, 2000, 2000, false},
    };
    // The chain starts as AM at 31250 Hz, and each step asks Reconfigure for the table row of its
    // mode and rate.
    DemodHarness h(EDEMOD_AM, 31250.0f);
    RefArrays req;
    std::vector<size_t> analysed;
    // Expected current state. A refused step keeps the previous mode and rate, so WFM at 31250 Hz
    // is judged against the CW chain at 976.5625 Hz still running.
    float rate = 31250.0f;
    int32_t code = EDEMOD_AM;
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE(std::string(EDemodCodeName(s.code)) + " " + std::to_string(s.rate));
        testing::internal::CaptureStdout();
        const bool ok = Reconfigure(h, s.code, s.rate);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, s.accepted);
        if (ok) {
            rate = s.rate;
            code = s.code;
        }
        EXPECT_EQ(h.dem->GetDemodCode(), code);
        EXPECT_FLOAT_EQ(h.dem->GetRate(), rate);
        EXPECT_EQ(h.dem->GetBlockLen(), RateOf(rate).block);
        // The interpolator is enabled exactly when the running rate is below 15625 Hz.
        EXPECT_EQ(h.dem->GetInterp()->GetEnable(), rate < 15625.0f);
        EXPECT_FLOAT_EQ(h.dem->GetAudioSampleRate(), (float)AudioRateOf(code, rate));
        if (code == EDEMOD_FM) {
            // FM runs its audio filter at 15625 Hz and 31250 Hz, but not at 7812.5 Hz.
            EXPECT_EQ(h.dem->GetAudioAntiAlias()->GetEnable(), s.antiAlias);
        }
        // Steps whose expected tone is 0 check configuration only. The refused WFM step has a
        // tone, so the still-running CW chain is measured again.
        if (!s.toneOut)
            continue;
        h.rec->data.clear();
        h.rec->calls.clear();
        // About one second of input, cut down to a multiple of 64. For example, 7812.5 Hz gives
        // 7812 and then 7808 samples.
        const size_t n = (size_t)(1.0 * rate) / 64 * 64;
        h.Feed(Tone(rate, n, s.toneIn, 0.05));
        const double audioRate = AudioRateOf(code, rate);
        const std::string k = "s" + std::to_string(i);
        // The recorded audio of each step is added to one shared request under its own key, and
        // all steps are analysed in a single reference run.
        AddAudio(req, k, h);
        req[k + "_tone"] = {audioRate, 0.5 * audioRate};
        analysed.push_back(i);
    }
    const RefArrays r = RunDemodReference(req);
    for (size_t i : analysed) {
        SCOPED_TRACE(std::string(EDemodCodeName(steps[i].code)) + " " + std::to_string(steps[i].rate));
        const std::string k = "s" + std::to_string(i);
        // The left channel must carry the expected tone within 0.5 Hz, at amplitude 0.5 ± 0.02. CW
        // shifts 60 Hz to 380 Hz, and LSB mirrors -700 Hz to 700 Hz.
        EXPECT_NEAR(RefValue(r, k + "_left_freq"), steps[i].toneOut, 0.5);
        EXPECT_NEAR(RefValue(r, k + "_left_amp"), 0.5, 0.02);
    }
}

TEST(AnalogDemodConfig, UncodedModeLeavesEverythingOffAndSilent)
{
    // Zero, DAB, a negative code and an out-of-range code are all treated as uncoded.
    for (int32_t code : {0, (int)EDEMOD_DAB, -3, 12}) {
        SCOPED_TRACE(code);
        DemodHarness h(EDEMOD_USB, 15625.0f);
        // Noise reduction is switched on first, so the test can show the uncoded mode turning it
        // off.
        h.dem->EnableNoiseReduction(true);
        const std::string text = Captured([&] { h.dem->UpdateDemodulation(code); });
        EXPECT_EQ(text, "HF1::EDspAnalogDem[0] UpdateDemodulation() ERROR: Uncoded demodulation\n");
        EXPECT_FALSE(h.dem->IsModeValid());
        EXPECT_FALSE(h.dem->GetIfFilter()->GetEnable());
        EXPECT_FALSE(h.dem->GetSMeter()->GetEnable());
        EXPECT_FALSE(h.dem->GetAgc()->GetEnable());
        EXPECT_FALSE(h.dem->GetNrLms()->GetEnable());
        EXPECT_FALSE(h.dem->GetInterp()->GetEnable());
        // Even a 0.5 amplitude tone must produce only zeros: 1792 samples give seven calls of 256
        // silent frames.
        h.Feed(Tone(15625.0, 448 * 4, 1000, 0.5));
        ASSERT_EQ(h.rec->data.size(), 448u * 4 / 256 * 256);
        for (const auto& s : h.rec->data)
            ASSERT_EQ(s, cf(0.0f, 0.0f));
        // Update refuses the uncoded mode as well; a valid mode brings the
        // audio back.
        const std::string upd = Captured([&] { h.dem->Update(15625.0f, 2400.0f, 1200.0f, 0); });
        EXPECT_NE(upd.find("Update() ERROR: Uncoded demodulation"), std::string::npos) << upd;
        testing::internal::CaptureStdout();
        // The mode is invalid, so Reconfigure goes through UpdateDemodulation and restores a
        // working USB chain.
        ASSERT_TRUE(Reconfigure(h, EDEMOD_USB, 15625.0f));
        testing::internal::GetCapturedStdout();
        h.rec->data.clear();
        h.Feed(Tone(15625.0, 448 * 8, 1000, 0.05));
        double peak = 0;
        for (const auto& s : h.rec->data)
            peak = std::max(peak, (double)std::abs(s.real()));
        EXPECT_GT(peak, 0.1);
    }
}

TEST(AnalogDemodConfig, NoiseReductionAndNotchFollowTheModePath)
{
    enum Which { NR, AN };
    struct Case {
        int32_t code;
        bool quadSam;
        Which which;
        const char* enabled; // node that must be on; nullptr: refused
        const char* refusal;
    } cases[] = {
        {EDEMOD_AM, false, NR, "EDspNrLmsFir", nullptr},
        {EDEMOD_CW, false, NR, "EDspNrLmsFirIQ", nullptr},
        {EDEMOD_RTTY, false, NR, "EDspNrLmsFirIQ", nullptr},
        {EDEMOD_IQ, false, NR, "EDspNrLmsFirIQ", nullptr},
        {EDEMOD_SAM, true, NR, "EDspNrLmsFirIQ", nullptr},
        {EDEMOD_SAM, false, NR, "EDspNrLmsFir", nullptr},
        {EDEMOD_USB, false, NR, "EDspNrLmsFir", nullptr},
        {EDEMOD_FM, false, NR, "EDspNrLmsFir", nullptr},
        {EDEMOD_WFM, false, NR, nullptr,
         "HF1::EDspAnalogDem[0] EnableNoiseReduction() ERROR: demodulation must be different from WFM\n"},
        {EDEMOD_AM, false, AN, "EDspNrAnFir", nullptr},
        {EDEMOD_CW, false, AN, "EDspNrAnFirIQ", nullptr},
        {EDEMOD_LSB, false, AN, "EDspNrAnFir", nullptr},
        {EDEMOD_FM, false, AN, nullptr,
         "HF1::EDspAnalogDem[0] EnableAutoNotch() ERROR: demodulation must be different from WFM or FM\n"},
        {EDEMOD_WFM, false, AN, nullptr,
         "HF1::EDspAnalogDem[0] EnableAutoNotch() ERROR: demodulation must be different from WFM or FM\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(EDemodCodeName(c.code)) + (c.quadSam ? " quadrature" : "") +
                     (c.which == NR ? " NR" : " AN"));
        // WFM runs at 250000 Hz and CW at 7812.5 Hz. Every other mode runs at 31250 Hz, a rate
        // that passes its checks.
        DemodHarness h(c.code, c.code == EDEMOD_WFM ? 250000.0f : c.code == EDEMOD_CW ? 7812.5f : 31250.0f);
        // For SAM, the quadrature choice decides whether the IQ noise reduction node or the real
        // one is used.
        h.dem->SetQuadratureSam(c.quadSam);
        const std::string text = Captured([&] {
            if (c.which == NR)
                h.dem->EnableNoiseReduction(true);
            else
                h.dem->EnableAutoNotch(true);
        });
        // The four LMS nodes. Only the node named by the case may be enabled, and a refusal leaves
        // all four off.
        const std::vector<CKalvexDspObj*> nodes = {h.dem->GetNrLms(), h.dem->GetNrLmsIQ(), h.dem->GetAnLms(),
                                                   h.dem->GetAnLmsIQ()};
        for (CKalvexDspObj* node : nodes) {
            const bool wanted = c.enabled && std::string(node->GetName()) == c.enabled;
            EXPECT_EQ(node->GetEnable(), wanted) << node->GetName();
        }
        if (c.refusal) {
            EXPECT_EQ(text, c.refusal);
        } else {
            EXPECT_EQ(text, "");
            // The parameters go to the node in use: A = 0 gives leak 0.9.
            if (c.which == NR)
                h.dem->SetNrParams(0.0f, 100.0f);
            else
                h.dem->SetAnParams(0.0f, 100.0f);
            for (CKalvexDspObj* node : nodes) {
                // All four nodes are LMS FIRs, so their leak and step can be read back.
                auto* lms = dynamic_cast<CKalvexDspLmsFir*>(node);
                ASSERT_NE(lms, nullptr);
                if (node->GetEnable()) {
                    EXPECT_NEAR(lms->GetLeak(), 0.9f, 1e-6f);
                    EXPECT_NEAR(lms->GetStep(), c.which == NR ? 0.001f : 0.01f, 1e-7f);
                }
            }
        }
        // A mode change switches them off again.
        testing::internal::CaptureStdout();
        // The switch is to any other mode: USB when the case is AM, AM otherwise.
        h.dem->UpdateDemodulation(c.code == EDEMOD_AM ? EDEMOD_USB : EDEMOD_AM);
        testing::internal::GetCapturedStdout();
        for (CKalvexDspObj* node : nodes)
            EXPECT_FALSE(node->GetEnable()) << node->GetName();
    }
}

TEST(AnalogDemodConfig, AutoNotchOnTheAudioPathRemovesASteadyTone)
{
    // USB with a steady carrier: the notch adapts and the tone fades; the
    // audio stays finite all along.
    DemodHarness h(EDEMOD_USB, 15625.0f);
    h.dem->EnableAutoNotch(true);
    // Two seconds of input cut to a multiple of 64, which is 31232 samples of an 800 Hz carrier.
    h.Feed(Tone(15625.0, 15625 * 2 / 64 * 64, 800, 0.05));
    const auto left = h.Left();
    // Enough output is needed for the early and late windows below not to overlap.
    ASSERT_GT(left.size(), 20000u);
    auto rms = [&](size_t a, size_t b) {
        double s = 0;
        for (size_t i = a; i < b; ++i) {
            EXPECT_TRUE(std::isfinite(left[i]));
            s += left[i] * left[i];
        }
        return std::sqrt(s / (double)(b - a));
    };
    // The first 2000 samples come before the notch has adapted, and the last 4000 after. The late
    // RMS must drop below a tenth of the early one.
    const double early = rms(0, 2000), late = rms(left.size() - 4000, left.size());
    EXPECT_GT(early, 0.05);
    EXPECT_LT(late, 0.1 * early);
}

TEST(AnalogDemodConfig, ResizeDemKeepsBlocksWithinTheBuffer)
{
    DemodHarness h(EDEMOD_FM, 31250.0f);
    // FM at 31250 Hz starts with a block of 960, while its buffer holds up to 1984.
    ASSERT_EQ(h.dem->GetBlockLen(), 960);
    // A length above the buffer maximum is refused with a printed line, and the block stays at
    // 960.
    const std::string text = Captured([&] { h.dem->ResizeDem(2000); });
    EXPECT_EQ(text, "HF1::EDspAnalogDem[0] ResizeDem(): ERRORE _maxBufferLen == 1984 len = 2000\n");
    EXPECT_EQ(h.dem->GetBlockLen(), 960);
    // A zero length is refused the same way.
    const std::string zero = Captured([&] { h.dem->ResizeDem(0); });
    EXPECT_NE(zero.find("ResizeDem(): ERRORE"), std::string::npos);
    EXPECT_EQ(h.dem->GetBlockLen(), 960);
    testing::internal::CaptureStdout();
    // A length equal to the buffer maximum is accepted.
    h.dem->ResizeDem(1984);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.dem->GetBlockLen(), 1984);
    EXPECT_EQ(h.dem->GetInBufferLen(), 1984);
    // Both filters resize their FFT to 1984 + 64 = 2048.
    EXPECT_EQ(h.dem->GetIfFilter()->GetKernel().GetFftSize(), 2048);
    EXPECT_EQ(h.dem->GetAudioAntiAlias()->GetKernel().GetFftSize(), 2048) << "the audio filter follows the block";
    h.Feed(Fm(31250.0, 1984 * 3, 0, 2000, 1000, 0.05));
    // Three blocks of 1984 give 5952 frames, of which 5888 fill whole 256-frame calls.
    EXPECT_EQ(h.rec->data.size(), 1984u * 3 / 256 * 256);
}

TEST(AnalogDemodConfig, ChildrenAndTheSubSpectrumChild)
{
    DemodHarness h(EDEMOD_USB, 31250.0f);
    // A sub-spectrum of the same channel becomes the sub-spectrum child and
    // never gets the audio.
    RecordingNode sub(h.dem.get(), 0, "EDspSubSpectrum", 256, 256);
    // Same name but channel index 3, so this node is handled as an ordinary audio child.
    RecordingNode otherChannel(h.dem.get(), 3, "EDspSubSpectrum", 256, 256);
    EXPECT_EQ(h.dem->GetSubSpectrumChildIdx(), 1);
    h.Feed(Tone(31250.0, 960 * 2, 1000, 0.05));
    EXPECT_FALSE(h.rec->data.empty());
    EXPECT_TRUE(sub.data.empty());
    // The node on the other channel gets exactly the frames the harness recorder gets.
    EXPECT_EQ(otherChannel.data.size(), h.rec->data.size());

    std::vector<std::unique_ptr<RecordingNode>> more;
    // Children are added until the count reaches the maximum.
    while (h.dem->GetChildCount() < EDSPOBJ_MAXCHILDS)
        more.push_back(std::make_unique<RecordingNode>(h.dem.get(), 0, "x", 256, 256));
    RecordingNode extra(nullptr, 0, "extra", 256, 256);
    try {
        // One child past the maximum is refused with std::invalid_argument, and the count does not
        // grow.
        h.dem->AddChild(&extra, true);
        FAIL() << "a 21st child must be refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "EDspAnalogDem[0] AddChild() ERROR: _nChilds==EDSPOBJ_MAXCHILDS");
    }
    EXPECT_EQ(h.dem->GetChildCount(), EDSPOBJ_MAXCHILDS);
}

TEST(AnalogDemodConfig, RateDependentMembersFollowEveryRateChange)
{
    // A mode change at an unchanged rate re-rates nothing, so the members
    // must already be at the rate whatever mode was running when it changed.
    DemodHarness h(EDEMOD_FM, 31250.0f);
    testing::internal::CaptureStdout();
    // FM to FM at 7812.5 Hz goes through Update alone, and SAM at the same rate through
    // UpdateDemodulation alone. The SAM, AGC, S-meter and resonator rates must therefore be set at
    // the first step.
    ASSERT_TRUE(Reconfigure(h, EDEMOD_FM, 7812.5f));
    ASSERT_TRUE(Reconfigure(h, EDEMOD_SAM, 7812.5f));
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(h.dem->GetSamDem()->GetSampleRate(), 7812.5f);
    EXPECT_FLOAT_EQ(h.dem->GetQSamDem()->GetSampleRate(), 7812.5f);
    EXPECT_FLOAT_EQ(h.dem->GetAgc()->GetKernel()->GetSampleRate(), 7812.5f);
    // 10 ms at 7812.5 Hz is 78.125 samples, taken as 79, and the delay line is twice that.
    EXPECT_EQ(h.dem->GetAgc()->GetKernel()->GetDelayLen(), 2 * 79) << "10 ms look-ahead at 7812.5 Hz";
    EXPECT_FLOAT_EQ(h.dem->GetSMeter()->GetKernel().GetSampleRate(), 7812.5f);
    EXPECT_FLOAT_EQ(h.dem->GetCwResonator()->GetKernel().GetSampleRate(), 7812.5f);

    // WFM at 250 kHz, AM at 62500 Hz, then WFM at 62500 Hz: the decoder
    // must not keep decimating by 4.
    DemodHarness w(EDEMOD_WFM, 250000.0f);
    testing::internal::CaptureStdout();
    // AM at 62500 Hz comes between the two WFM modes, so WFM returns at the new rate through a
    // mode change.
    ASSERT_TRUE(Reconfigure(w, EDEMOD_AM, 62500.0f));
    ASSERT_TRUE(Reconfigure(w, EDEMOD_WFM, 62500.0f));
    testing::internal::GetCapturedStdout();
    // At 62500 Hz the decoder must not decimate at all.
    EXPECT_EQ(w.dem->GetWfmMono()->GetDecimation(), 1);
    w.rec->data.clear();
    w.Feed(Fm(62500.0, 1984 * 2, 0, 15000, 1000, 0.2));
    // Two blocks of 1984 give 3968 frames, of which 3840 fill whole 256-frame calls.
    EXPECT_EQ(w.rec->data.size(), 1984u * 2 / 256 * 256);
}
