// Composite analog demodulator, signal path: every mode on clean test
// signals at the sub-channel rates of the rate table, audio analysed with
// numpy on the 256-frame blocks a recording child captured - tone frequency
// and level against the chain's own constants, THD+N, USB/LSB sideband
// rejection against the IF filter's freqz, I/Q channel assignment, squelch
// and the saturating 16-bit conversion at the audio output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "AnalogDemodHarness.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSMeter.h"
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"

using namespace demodtest;

namespace {

// Audio rate of a sub-channel rate (interpolated up to 15625 Hz).
double AudioRateOf(float rate)
{
    return rate < 15625.0f ? 15625.0 : (double)rate;
}

// Discriminator output for a deviation: K 2 pi dev / rate with
// K = fraction rate / (pi m), m = max(bw, fraction rate / 5).
double FmLevel(double bw, double fraction, double rate, double dev)
{
    const double m = std::max(bw, fraction * rate / 5.0);
    const double k = fraction * rate / (kPi * m);
    return k * 2 * kPi * dev / rate;
}

// A filter gain the expected level includes, computed by the reference:
// "aaresp" (rate, bw, f) or "deemph" (tau, rate, f).
struct GainRef {
    const char* kind;
    std::vector<double> args;
};

struct ToneCase {
    const char* name;
    int32_t code;
    float rate;
    std::function<std::vector<cf>(double rate, size_t n)> signal;
    double freq;      // expected audio tone, Hz
    double amp;       // expected amplitude, before the gain below
    GainRef gain;     // kind nullptr: none
    double ampTol;    // relative
    double thdnMax;   // < 0: not checked
    std::function<void(CKalvexDspAnalogDemObj&)> setup;
    bool dcSettled = true; // false: the DC removal is still settling
};

// Envelope of an AM carrier levelled by the AGC (peak 0.5): the tone is
// 0.5 m / (1 + m).
constexpr double kAmTone = 0.5 * 0.3 / 1.3;

} // namespace

TEST(AnalogDemodSignal, ModesGiveTheExpectedToneFrequencyLevelAndDistortion)
{
    const std::vector<ToneCase> cases = {
        {"AM 31250", EDEMOD_AM, 31250.0f, [](double r, size_t n) { return Am(r, n, 0, 0.3, 1000, 0.1); }, 1000,
         kAmTone, {}, 0.03, 0.01, nullptr},
        {"AM 62500", EDEMOD_AM, 62500.0f, [](double r, size_t n) { return Am(r, n, 0, 0.3, 1000, 0.1); }, 1000,
         kAmTone, {}, 0.03, 0.01, nullptr},
        {"AM 7812.5 interpolated", EDEMOD_AM, 7812.5f,
         [](double r, size_t n) { return Am(r, n, 0, 0.3, 1000, 0.1); }, 1000, kAmTone, {}, 0.03, 0.01, nullptr},
        {"AM 976.5625 interpolated x16", EDEMOD_AM, 976.5625f,
         [](double r, size_t n) { return Am(r, n, 0, 0.3, 100, 0.1); }, 100, kAmTone, {}, 0.05, -1, nullptr, false},
        {"SAM 31250 carrier +10 Hz", EDEMOD_SAM, 31250.0f,
         [](double r, size_t n) { return Am(r, n, 10, 0.3, 1000, 0.1); }, 1000, 2 * kAmTone, {}, 0.03, 0.01,
         nullptr},
        {"SAM 7812.5 carrier +10 Hz", EDEMOD_SAM, 7812.5f,
         [](double r, size_t n) { return Am(r, n, 10, 0.3, 1000, 0.1); }, 1000, 2 * kAmTone, {}, 0.03, 0.01,
         nullptr},
        {"USB 31250", EDEMOD_USB, 31250.0f, [](double r, size_t n) { return Tone(r, n, 1000, 0.05); }, 1000, 0.5,
         {}, 0.02, 0.01, nullptr},
        {"LSB 31250", EDEMOD_LSB, 31250.0f, [](double r, size_t n) { return Tone(r, n, -1000, 0.05); }, 1000, 0.5,
         {}, 0.02, 0.01, nullptr},
        {"USB 7812.5 interpolated", EDEMOD_USB, 7812.5f, [](double r, size_t n) { return Tone(r, n, 1500, 0.05); },
         1500, 0.5, {}, 0.02, 0.01, nullptr},
        {"LSB 3906.25 interpolated x4", EDEMOD_LSB, 3906.25f,
         [](double r, size_t n) { return Tone(r, n, -500, 0.05); }, 500, 0.5, {}, 0.02, 0.01, nullptr},
        // DSB is the envelope without DC removal: the AM tone on a DC of
        // 0.5 / 1.3.
        {"DSB 15625", EDEMOD_DSB, 15625.0f, [](double r, size_t n) { return Am(r, n, 0, 0.3, 1000, 0.1); }, 1000,
         kAmTone, {}, 0.03, -1, nullptr},
        {"CW 7812.5 at the pitch", EDEMOD_CW, 7812.5f, [](double r, size_t n) { return Tone(r, n, 0, 0.05); }, 440,
         0.5, {}, 0.02, 0.01, nullptr},
        {"CW 7812.5 carrier +100 Hz", EDEMOD_CW, 7812.5f, [](double r, size_t n) { return Tone(r, n, 100, 0.05); },
         340, 0.5, {}, 0.02, 0.01, nullptr},
        {"CW 7812.5 carrier +100 Hz other sideband", EDEMOD_CW, 7812.5f,
         [](double r, size_t n) { return Tone(r, n, 100, 0.05); }, 540, 0.5, {}, 0.02, 0.01,
         [](CKalvexDspAnalogDemObj& d) { d.SetCwPitch(440.0f, 1); }},
        {"CW 976.5625 pitch 700", EDEMOD_CW, 976.5625f, [](double r, size_t n) { return Tone(r, n, 50, 0.05); },
         650, 0.5, {}, 0.02, -1, [](CKalvexDspAnalogDemObj& d) { d.SetCwPitch(700.0f, 0); }},
        {"RTTY 7812.5 mark", EDEMOD_RTTY, 7812.5f, [](double r, size_t n) { return Tone(r, n, 85, 0.05); }, 1785,
         0.5, {}, 0.02, 0.01, nullptr},
        {"RTTY 7812.5 space", EDEMOD_RTTY, 7812.5f, [](double r, size_t n) { return Tone(r, n, -85, 0.05); }, 1615,
         0.5, {}, 0.02, 0.01, nullptr},
        {"RTTY 3906.25 reversed", EDEMOD_RTTY, 3906.25f, [](double r, size_t n) { return Tone(r, n, 85, 0.05); },
         1615, 0.5, {}, 0.02, 0.01, [](CKalvexDspAnalogDemObj& d) { d.SetRttyFreq(1700.0f, 1); }},
        {"FM 31250 2 kHz deviation", EDEMOD_FM, 31250.0f,
         [](double r, size_t n) { return Fm(r, n, 0, 2000, 1000, 0.05); }, 1000, FmLevel(15000, 0.8, 31250, 2000),
         {"aaresp", {31250, 8000, 1000}}, 0.02, 0.01, nullptr},
        {"FM 15625 2 kHz deviation", EDEMOD_FM, 15625.0f,
         [](double r, size_t n) { return Fm(r, n, 0, 2000, 1000, 0.05); }, 1000, FmLevel(12000, 0.768, 15625, 2000),
         {"aaresp", {15625, 8000, 1000}}, 0.02, 0.01, nullptr},
        {"FM 7812.5 interpolated", EDEMOD_FM, 7812.5f,
         [](double r, size_t n) { return Fm(r, n, 0, 1000, 500, 0.05); }, 500, FmLevel(6000, 0.768, 7812.5, 1000),
         {}, 0.03, 0.01, nullptr},
        {"WFM 250000 mono 75 kHz deviation", EDEMOD_WFM, 250000.0f,
         [](double r, size_t n) { return Fm(r, n, 0, 75000, 1000, 0.2); }, 1000, FmLevel(150000, 0.8, 250000, 75000),
         {"deemph", {50e-6, 62500, 1000}}, 0.03, 0.01, nullptr},
        {"WFM 62500 mono", EDEMOD_WFM, 62500.0f, [](double r, size_t n) { return Fm(r, n, 0, 15000, 1000, 0.2); },
         1000, FmLevel(40000, 0.8, 62500, 15000), {"deemph", {50e-6, 62500, 1000}}, 0.03, 0.01, nullptr},
    };
    RefArrays req;
    std::vector<double> audioRates(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string k = "c" + std::to_string(i);
        DemodHarness h(c.code, c.rate);
        if (c.setup)
            c.setup(*h.dem);
        const double audioRate = c.code == EDEMOD_WFM ? 62500.0 : AudioRateOf(c.rate);
        audioRates[i] = audioRate;
        ASSERT_FLOAT_EQ(h.dem->GetAudioSampleRate(), (float)audioRate);
        // 1.6 s of signal; the first second of audio settles the AGC, the
        // carrier loop and the filters (the DC removal's time constant is
        // 1000 samples).
        const size_t n = (size_t)(1.6 * c.rate) / 64 * 64;
        h.Feed(c.signal(c.rate, n));
        ASSERT_GT(h.rec->data.size(), (size_t)(1.4 * audioRate));
        for (int32_t calls : h.rec->calls)
            ASSERT_EQ(calls, 256);
        if (c.code == EDEMOD_SAM) {
            EXPECT_TRUE(h.dem->GetSamDem()->IsLocked()) << "the carrier loop holds the +10 Hz carrier";
        }
        AddAudio(req, k, h);
        req[k + "_tone"] = {audioRate, 1.0 * audioRate};
        if (c.gain.kind)
            req[k + "_" + c.gain.kind] = c.gain.args;
    }
    const RefArrays r = RunDemodReference(req);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string k = "c" + std::to_string(i);
        const double amp = c.amp * (c.gain.kind ? RefValue(r, k + "_gain") : 1.0);
        const double freq = RefValue(r, k + "_left_freq"), level = RefValue(r, k + "_left_amp");
        EXPECT_NEAR(freq, c.freq, 0.5);
        EXPECT_NEAR(level, amp, c.ampTol * amp);
        if (c.thdnMax > 0) {
            EXPECT_LT(RefValue(r, k + "_left_thdn"), c.thdnMax);
        }
        // Both channels carry the same audio in these modes.
        EXPECT_NEAR(RefValue(r, k + "_right_amp"), level, 1e-6);
        EXPECT_NEAR(RefValue(r, k + "_right_freq"), freq, 1e-3);
        const double dc = RefValue(r, k + "_left_dc");
        if (c.code == EDEMOD_DSB) {
            EXPECT_NEAR(dc, 0.5 / 1.3, 0.03 * 0.5 / 1.3) << "DSB keeps the envelope's DC";
        } else if (c.code != EDEMOD_CW && c.code != EDEMOD_RTTY && c.dcSettled) {
            EXPECT_LT(std::fabs(dc), 0.02 * amp + 1e-4);
        }
    }
}

TEST(AnalogDemodSignal, SidebandRejectionMatchesTheIfFilterResponse)
{
    struct Case {
        int32_t code;
        float rate;
        double wanted;  // IF frequency of the wanted tone
        double image;   // IF frequency of the tone on the other side
    } cases[] = {
        {EDEMOD_USB, 31250.0f, 1000, -700},  {EDEMOD_USB, 31250.0f, 1200, -1500}, {EDEMOD_LSB, 31250.0f, -1000, 700},
        {EDEMOD_USB, 62500.0f, 1000, -700},  {EDEMOD_USB, 15625.0f, 1000, -500},  {EDEMOD_LSB, 15625.0f, -900, 300},
        {EDEMOD_LSB, 7812.5f, -1000, 300},
    };
    const size_t nCases = sizeof(cases) / sizeof(cases[0]);
    RefArrays req;
    for (size_t i = 0; i < nCases; ++i) {
        const auto& c = cases[i];
        float bw = 0, off = 0;
        IfRow(c.code, c.rate, bw, off);
        req["c" + std::to_string(i) + "_ifresp"] = {c.rate, bw, off, c.wanted, c.image};
    }
    const RefArrays resp = RunDemodReference(req);
    req.clear();
    std::vector<double> predicted(nCases), aw(nCases, 0.02), ai(nCases);
    for (size_t i = 0; i < nCases; ++i) {
        const auto& c = cases[i];
        const std::string k = "c" + std::to_string(i);
        predicted[i] = RefValue(resp, k + "_db", 0) - RefValue(resp, k + "_db", 1);
        ASSERT_GT(predicted[i], 3.0);
        // The image tone is made stronger by about the rejection, so that
        // both come out at comparable levels.
        ai[i] = std::min(0.6, aw[i] * std::pow(10.0, predicted[i] / 20.0));
        DemodHarness h(c.code, c.rate);
        const size_t n = (size_t)(1.0 * c.rate) / 64 * 64;
        h.Feed(Sum(Tone(c.rate, n, c.wanted, aw[i]), Tone(c.rate, n, c.image, ai[i], 0.7)));
        const double audioRate = AudioRateOf(c.rate);
        req[k + "_left"] = h.Left();
        req[k + "_fit"] = {audioRate, 0.4 * audioRate, std::fabs(c.wanted), std::fabs(c.image)};
    }
    const RefArrays fit = RunDemodReference(req);
    for (size_t i = 0; i < nCases; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(EDemodCodeName(c.code)) + " " + std::to_string(c.rate) + " image " +
                     std::to_string(c.image));
        const std::string k = "c" + std::to_string(i);
        const double wanted = RefValue(fit, k + "_left_amp", 0), image = RefValue(fit, k + "_left_amp", 1);
        const double measured = 20 * std::log10((wanted / aw[i]) / (image / ai[i]));
        EXPECT_NEAR(measured, predicted[i], 0.5);
    }
}

TEST(AnalogDemodSignal, IqModeGivesIOnTheLeftAndQOnTheRight)
{
    struct Case {
        float rate;
        double f;
    };
    std::vector<Case> cases;
    RefArrays req;
    for (float rate : {31250.0f, 7812.5f, 1953.125f}) {
        for (double f : {300.0, -300.0}) {
            const std::string k = "c" + std::to_string(cases.size());
            cases.push_back({rate, f});
            DemodHarness h(EDEMOD_IQ, rate);
            const size_t n = (size_t)(1.0 * rate) / 64 * 64;
            h.Feed(Tone(rate, n, f, 0.05));
            const double audioRate = AudioRateOf(rate);
            AddAudio(req, k, h);
            req[k + "_fit"] = {audioRate, 0.4 * audioRate, std::fabs(f)};
        }
    }
    const RefArrays fit = RunDemodReference(req);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].rate) + " Hz, tone " + std::to_string(cases[i].f));
        const std::string k = "c" + std::to_string(i);
        // A tone at +f is exp(+j 2 pi f t) in left + j right: left is I,
        // right is Q; at -f the other way round.
        const double pos = RefValue(fit, k + "_z_pos"), neg = RefValue(fit, k + "_z_neg");
        const double wanted = cases[i].f > 0 ? pos : neg, other = cases[i].f > 0 ? neg : pos;
        EXPECT_NEAR(wanted, 0.5, 0.01);
        EXPECT_LT(other, 1e-3 * wanted);
        EXPECT_NEAR(RefValue(fit, k + "_left_amp"), 0.5, 0.01);
        EXPECT_NEAR(RefValue(fit, k + "_right_amp"), 0.5, 0.01);
    }
}

TEST(AnalogDemodSignal, SquelchSilencesEveryModeButWfmBelowItsThreshold)
{
    // The S-meter follows the peaks (fast attack, slow release): a carrier
    // of 0.01 reads -40 dB, with 30 % AM its peaks 1.3 x 0.01.
    const float amLevel = 20.0f * std::log10(0.013f);
    struct Case {
        int32_t code;
        float rate;
        float thresholdDb;
        bool silent;
    } cases[] = {
        {EDEMOD_AM, 31250.0f, -30, true},   {EDEMOD_AM, 31250.0f, -50, false},  {EDEMOD_USB, 7812.5f, -30, true},
        {EDEMOD_USB, 7812.5f, -50, false},  {EDEMOD_FM, 31250.0f, -30, true},   {EDEMOD_FM, 31250.0f, -50, false},
        {EDEMOD_IQ, 15625.0f, -30, true},   {EDEMOD_CW, 3906.25f, -30, true},   {EDEMOD_CW, 3906.25f, -50, false},
        {EDEMOD_SAM, 31250.0f, -35, true},  {EDEMOD_WFM, 250000.0f, -30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(EDemodCodeName(c.code)) + " threshold " + std::to_string(c.thresholdDb));
        DemodHarness h(c.code, c.rate);
        h.dem->GetSMeter()->SetSquelch(true, c.thresholdDb);
        const size_t n = (size_t)(1.0 * c.rate) / 64 * 64;
        // Carrier of amplitude 0.01 (-40 dB), modulated where the mode needs it.
        std::vector<cf> x = c.code == EDEMOD_AM || c.code == EDEMOD_SAM ? Am(c.rate, n, 0, 0.3, 1000, 0.01 / 1.0)
                            : c.code == EDEMOD_FM || c.code == EDEMOD_WFM ? Fm(c.rate, n, 0, 2000, 1000, 0.01)
                                                                            : Tone(c.rate, n, 300, 0.01);
        h.Feed(x);
        const bool am = c.code == EDEMOD_AM || c.code == EDEMOD_SAM;
        EXPECT_NEAR(h.dem->GetSMeterLevel(), am ? amLevel : -40.0f, 0.5f);
        const auto left = h.Left(), right = h.Right();
        ASSERT_GT(left.size(), 4096u);
        double peak = 0;
        for (size_t i = left.size() / 2; i < left.size(); ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        if (c.silent) {
            EXPECT_EQ(peak, 0.0);
        } else {
            EXPECT_GT(peak, 0.01);
        }
    }
}

// FM skips the AGC: on noise (a narrow IF, so the discriminator gain is at
// its largest) the clipped discriminator output runs at full scale and the
// audio low-pass adds it up beyond. The 16-bit conversion of the audio
// output saturates those samples instead of wrapping them.
TEST(AnalogDemodSignal, AudioBeyondFullScaleSaturatesInTheOutputConversion)
{
    struct Case {
        int32_t code;
        float rate;
        float bw;
    } cases[] = {{EDEMOD_FM, 15625.0f, 2500.0f}, {EDEMOD_FM, 31250.0f, 5000.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(EDemodCodeName(c.code));
        DemodHarness h(c.code, c.rate, true, c.bw, 0.0f);
        const size_t n = (size_t)(1.0 * c.rate) / 64 * 64;
        h.Feed(Noise(n, 0.3, 7));
        ASSERT_TRUE(h.out->IsOpened()) << "the output plays on the null device";
        ASSERT_EQ(h.out->pcm.size(), h.out->floats.size());
        ASSERT_GT(h.out->floats.size(), 0u);
        size_t beyond = 0;
        for (size_t i = 0; i < h.out->floats.size(); ++i) {
            const double x = h.out->floats[i];
            ASSERT_TRUE(std::isfinite(x));
            const double v = std::trunc(x * 32767.0 + 0.5);
            const int expect = (int)std::clamp(v, -32768.0, 32767.0);
            if (std::fabs(x) > 1.0)
                ++beyond;
            ASSERT_EQ(h.out->pcm[i], expect) << "sample " << i << " value " << x;
        }
        EXPECT_GT(beyond, 0u) << "the case must reach beyond full scale";
    }
}
