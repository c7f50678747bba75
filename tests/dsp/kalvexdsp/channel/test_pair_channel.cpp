// The synchronous pair channel (CKalvexDspChannelSingle2) in its graph: the
// modes that pass one input against the single channel, manual blending,
// noise calibration with decorrelation, the dynamic maximum output, the
// scale of the input passed on, silent input, and the independence of the
// HF and the VHF pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ChannelGraphTestUtil.h"
#include "dsp/kalvexdsp/RecordingNode.h"
#include "dsp/kalvexdsp/WFmTestChain.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle2.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"

namespace {

using cd = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586476925;
// Full scale 1.0 maps to 2^30, so any value of magnitude below 2 still fits an int32 word; for
// example 0.05 becomes lround(53687091.2) = 53687091.
constexpr double kWord = 1073741824.0; // 2^30

// Two inputs as complex values (full scale 1) for a stretch of samples.
struct Pair {
    // PairWords reads both vectors at the same index, so x2 must be at least as long as x1 over
    // the range asked for; MakePair gives them equal length.
    std::vector<cd> x1, x2;
};

// Interleaved words I1, Q1, I2, Q2 of samples [start, start + n).
std::vector<int32_t> PairWords(const Pair& p, size_t start, size_t n, double scale1 = 1.0, double scale2 = 1.0)
{
    // Four words per sample, at 4i through 4i+3; a 2048-sample packet gives 8192 words.
    std::vector<int32_t> w(4 * n);
    for (size_t i = 0; i < n; ++i) {
        // Each input has its own scale, so a test can set the two inputs to different word levels;
        // lround rounds halves away from zero.
        const cd a = p.x1[start + i] * kWord * scale1, b = p.x2[start + i] * kWord * scale2;
        w[4 * i] = (int32_t)std::lround(a.real());
        w[4 * i + 1] = (int32_t)std::lround(a.imag());
        w[4 * i + 2] = (int32_t)std::lround(b.real());
        w[4 * i + 3] = (int32_t)std::lround(b.imag());
    }
    return w;
}

// Words of one input (as the single channel gets them).
std::vector<int32_t> OneWords(const std::vector<cd>& x, size_t start, size_t n, double scale = 1.0)
{
    // The rounding matches PairWords, so the single channel gets exactly the same integers as the
    // pair's chosen input, which the bit-identical check relies on.
    std::vector<int32_t> w(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const cd a = x[start + i] * kWord * scale;
        w[2 * i] = (int32_t)std::lround(a.real());
        w[2 * i + 1] = (int32_t)std::lround(a.imag());
    }
    return w;
}

// Tone at f (Hz) of amplitude a and phase th on each input, plus complex
// Gaussian noise of rms s1, s2 (independent unless `common`).
Pair MakePair(size_t n, double fs, double f, double a1, double th1, double a2, double th2, double s1, double s2,
              uint32_t seed, bool common = false)
{
    // The fixed seed makes every run draw the same noise, so thresholds and printed figures
    // repeat.
    std::mt19937 rng(seed);
    // A variance of 0.5 per component gives complex noise of unit mean power, so s1 and s2 are the
    // rms values; s = 0.01 gives a noise power of 1e-4.
    std::normal_distribution<double> g(0.0, std::sqrt(0.5));
    Pair p;
    p.x1.resize(n);
    p.x2.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // The phase comes from the absolute sample index, so the tone stays continuous across
        // packet boundaries.
        const double ph = kTwoPi * f * (double)i / fs;
        const cd n1(g(rng), g(rng));
        // With `common` set, input 2 reuses input 1's noise draw, so the noise on both inputs is
        // fully correlated and only the tone differs.
        const cd n2 = common ? n1 : cd(g(rng), g(rng));
        p.x1[i] = std::polar(a1, ph + th1) + s1 * n1;
        p.x2[i] = std::polar(a2, ph + th2) + s2 * n2;
    }
    return p;
}

// Mean of |y|^2 over [from, to); needs to > from.
double Power(const std::vector<std::complex<float>>& y, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += std::norm(std::complex<double>(y[i]));
    return s / (double)(to - from);
}

// Least-squares tone SNR (dB) of y against exp(j 2 pi f t) from sample start.
template <class T>
double ToneSnrDb(const std::vector<T>& y, size_t from, size_t to, double f, double fs, size_t start)
{
    // Correlating with the conjugate tone gives the least-squares complex amplitude as the mean of
    // y times exp(-j w t); the time index is start + (i - from), so `start` is the absolute sample
    // number of y[from] and the phase lines up with MakePair's tone.
    cd num(0.0, 0.0);
    for (size_t i = from; i < to; ++i)
        num += cd(y[i]) * std::polar(1.0, -kTwoPi * f * (double)(start + i - from) / fs);
    const double n = (double)(to - from);
    const cd amp = num / n;
    // The residual after the fitted tone is removed counts as noise, so the result is fitted tone
    // power over residual power per sample.
    double noise = 0.0;
    for (size_t i = from; i < to; ++i)
        noise += std::norm(cd(y[i]) - amp * std::polar(1.0, kTwoPi * f * (double)(start + i - from) / fs));
    return 10.0 * std::log10(std::norm(amp) / (noise / n));
}

// A pair channel with a tap on the demodulator and a recorder on the input
// converter (the combined stream, as floats divided by the scale in use).
struct PairRig {
    // The pair gets a pointer to this copy, so the copy must outlive the pair; the retuning test
    // shows the pair writes the new offset here and not into the caller's record.
    AppDemodRecord record;
    std::unique_ptr<CKalvexDspChannelSingle2> pair;
    std::unique_ptr<CKalvexDspAudioTap> tap;
    std::unique_ptr<RecordingNode> rec;
    // left gets both audio channels interleaved, two floats per frame, as the tap lambda inserts 2
    // * n values per call.
    std::vector<float> left, right;

    PairRig(int32_t index, const AppDemodRecord& r) : record(r)
    {
        pair = std::make_unique<CKalvexDspChannelSingle2>(index, &record, nullptr, nullptr);
        CKalvexDspDataConverter* conv = pair->GetConverter();
        // The recorder hangs off the converter, so it sees the combined stream before
        // demodulation; data holds one complex value per input sample.
        rec = std::make_unique<RecordingNode>(conv, index, "PairRecorder", conv->GetOutBufferLen(),
                                              conv->GetOutBufferLen());
        // Without sub-channel 0 no tap is made and left stays empty.
        if (pair->GetSubChannel(0))
            tap = std::make_unique<CKalvexDspAudioTap>(pair->GetSubChannel(0)->GetDemodulator(), index,
                                                       [this](const float* f, int32_t n) {
                                                           left.insert(left.end(), f, f + 2 * n);
                                                       });
    }
    // The explicit order releases the tap and the recorder, both built on nodes the pair owns,
    // before the pair itself.
    ~PairRig()
    {
        tap.reset();
        rec.reset();
        pair.reset();
    }

    void Feed(std::vector<int32_t>& w, uint32_t n, uint32_t inputs = 2)
    {
        // ProcessInputData runs under the pair's lock; inputs defaults to 2, and the packet test
        // shows other counts are dropped.
        pair->Lock();
        pair->ProcessInputData(w.data(), n, inputs);
        pair->Unlock();
    }
    // Feeds the whole signal in packets.
    void Run(const Pair& p, uint32_t packet, double scale1 = 1.0, double scale2 = 1.0)
    {
        // A trailing remainder shorter than one packet is never fed; for example 8192 samples with
        // packet 4096 give exactly two calls.
        for (size_t s = 0; s + packet <= p.x1.size(); s += packet) {
            auto w = PairWords(p, s, packet, scale1, scale2);
            Feed(w, packet);
        }
    }
};

class PairChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kNullAudio);
        // Runs before each test so FIR set table state from an earlier test does not carry over.
        FirSetTableRestoreDefaults();
    }
};

// --- one input passed on: bit-identical to the single channel ---

struct PassCase {
    int32_t pairIndex; // 0 HF, 2 VHF
    // The test treats modes 1 and 5 as passing input 2 and modes 0 and 4 as passing input 1.
    int32_t mode;      // 0, 1, 4, 5 (no calibration)
    int32_t rateIdx;
    int32_t code;
};

class PairPassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PairPassTest, OutputIsBitIdenticalToTheSingleChannelOfThatInput)
{
    ASSERT_TRUE(kNullAudio);
    const PassCase c = GetParam();
    // rateIdx 0 to 3 gives 250 kHz to 2 MHz, and the packet grows with it, so each packet always
    // spans 8.192 ms (2048 / 250000).
    const int32_t fs = 250000 << c.rateIdx;
    const uint32_t packet = 2048u << c.rateIdx;
    TestSource src(c.rateIdx);
    // Different scales on the two data-source channels let the final checks tell which input's
    // scale the converter took.
    const float scale0 = 1.0f, scale1 = 0.37f;
    src.scales[c.pairIndex].store(scale0);
    src.scales[c.pairIndex + 1].store(scale1);
    const bool second = c.mode == 1 || c.mode == 5;
    // For example the VHF pair (index 2) in mode 1 is compared against single channel 3.
    const int32_t singleIndex = c.pairIndex + (second ? 1 : 0);
    // The tone sits 400 Hz above the tuned shift; at rate 0 that is 17500 Hz shift and a 17900 Hz
    // tone.
    const double shift = 0.07 * fs;

    // The highest rate uses 12 packets instead of 40: 16384 samples each, 196608 in all.
    const size_t total = (size_t)packet * (c.rateIdx == 3 ? 12 : 40);
    // The inputs differ in amplitude (0.05 against 0.02), phase and noise, so passing the wrong
    // input could not give identical output.
    const Pair p = MakePair(total, fs, shift + 400.0, 0.05, 0.0, 0.02, 1.3, 0.01, 0.004, 3);

    AppDemodRecord r = MakeRecord(fs, c.code, 1, shift);
    PairRig rig(c.pairIndex, r);
    rig.pair->SetBlendMode(c.mode);
    rig.pair->UpdateSubchFrequencyShift(0, shift);
    TappedChannel single(singleIndex, r);
    single.channel->UpdateSubchFrequencyShift(0, shift);
    // The single channel gets the words of its input as the pair does.
    for (size_t s = 0; s + packet <= total; s += packet) {
        auto w = PairWords(p, s, packet);
        rig.Feed(w, packet);
        auto one = OneWords(second ? p.x2 : p.x1, s, packet);
        single.Feed(one, packet);
    }
    ASSERT_GT(single.left.size(), 1000u);
    // The rig's left holds both channels interleaved, while the single channel splits them into
    // left and right, hence twice the size.
    ASSERT_EQ(rig.left.size(), 2 * single.left.size());
    for (size_t i = 0; i < single.left.size(); ++i) {
        ASSERT_EQ(rig.left[2 * i], single.left[i]) << "frame " << i;
        ASSERT_EQ(rig.left[2 * i + 1], single.right[i]) << "frame " << i;
    }
    // Besides the audio, the S-meter, spectrum, scale channel and converter scale must all follow
    // the chosen input.
    EXPECT_EQ(rig.pair->GetSubChannelSMeter(0), single.channel->GetSubChannelSMeter(0));
    std::vector<float> a(4096), b(4096);
    rig.pair->GetChannelSpectrum(a.data(), 2048);
    single.channel->GetChannelSpectrum(b.data(), 2048);
    EXPECT_EQ(a, b);
    EXPECT_EQ(rig.pair->GetScaleChannel(), singleIndex);
    EXPECT_EQ(rig.pair->GetConverter()->GetScale(), second ? scale1 : scale0);
    // The data source's scales are only read.
    EXPECT_EQ(src.scales[c.pairIndex].load(), scale0);
    EXPECT_EQ(src.scales[c.pairIndex + 1].load(), scale1);
}

// The nine cases cover both pairs, all four pass modes, all four rates and the AM, USB, FM, CW and
// WFM codes.
INSTANTIATE_TEST_SUITE_P(Modes, PairPassTest,
                         ::testing::Values(PassCase{0, 0, 0, EDEMOD_AM}, PassCase{0, 1, 0, EDEMOD_AM},
                                           PassCase{0, 4, 1, EDEMOD_USB}, PassCase{0, 5, 1, EDEMOD_USB},
                                           PassCase{2, 0, 2, EDEMOD_FM}, PassCase{2, 1, 3, EDEMOD_AM},
                                           PassCase{2, 1, 0, EDEMOD_CW}, PassCase{0, 1, 0, EDEMOD_WFM},
                                           PassCase{2, 0, 1, EDEMOD_WFM}),
                         [](const ::testing::TestParamInfo<PassCase>& i) {
                             // Builds names such as HF_mode4_rate1_ followed by EDemodCodeName of
                             // the code, so every case has its own name.
                             return std::string(i.param.pairIndex == 0 ? "HF" : "VHF") + "_mode" +
                                    std::to_string(i.param.mode) + "_rate" + std::to_string(i.param.rateIdx) + "_" +
                                    EDemodCodeName(i.param.code);
                         });

// --- wide-band FM: the pair's sub-channel has the stereo decoder too ---

TEST_F(PairChannelTest, WideBandFmStereoAndRdsThroughThePair)
{
    constexpr double fs = 250000.0;
    TestSource src(0);
    // The generated signal carries audio on the left only, with the PI and PS values that are
    // checked after the run.
    const std::vector<float> iq =
        GenerateFm("--rate 250000 --seconds 1.5 --audio left --audio-dev 60000 --pilot-dev 6750 --rds-dev 2000 "
                   "--groups 0A,2A --pi 1B2C --ps \"PAIR FM \" --snr 40 --seed 21");
    const size_t n = iq.size() / 2;
    ASSERT_GE(n, (size_t)(1.5 * fs));
    Pair p;
    p.x1.resize(n);
    p.x2.assign(n, cd(0.0, 0.0));
    for (size_t i = 0; i < n; ++i)
        p.x1[i] = 0.5 * cd(iq[2 * i], iq[2 * i + 1]);

    AppDemodRecord r = MakeRecord(250000, EDEMOD_WFM, 0);
    // Uses the VHF pair, whose stereo container is expected to report id 2.
    PairRig rig(2, r);
    CKalvexDspSubChannel* sub = rig.pair->GetSubChannel(0);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->GetWFmStereo(), nullptr);
    EXPECT_EQ(sub->GetDemodulator()->GetWFmStereo(), sub->GetWFmStereo()->GetContainer());
    EXPECT_TRUE(sub->GetWFmStereo()->GetContainer()->GetEnable());
    EXPECT_EQ(sub->GetWFmStereo()->GetContainer()->GetId(), 2);
    // The pair must pass input 1 to the sub-channel, which owns the stereo decoder and RDS.
    rig.pair->SetBlendMode(EPAIR_INPUT1);
    rig.Run(p, 2048);

    EXPECT_EQ(rig.pair->GetSubChannelWfmStatus(0), 1);
    uint16_t pi = 0;
    // The buffers leave one byte for the terminator beyond 8 PS and 64 RT characters; their
    // capacities are passed by pointer.
    char ps[9] = {}, rt[65] = {};
    int32_t psCap = 9, rtCap = 65;
    rig.pair->GetSubChannelWfmRdsStationInfo(0, &pi, ps, &psCap, rt, &rtCap);
    EXPECT_EQ(pi, 0x1B2C);
    EXPECT_STREQ(ps, "PAIR FM ");
    // Left only: the right channel stays well below the left one.
    ASSERT_GT(rig.left.size(), 2u * 31250u);
    std::vector<double> l, rr;
    for (size_t i = rig.left.size() / 2 - 31250; i < rig.left.size() / 2; ++i) {
        l.push_back(rig.left[2 * i]);
        rr.push_back(rig.left[2 * i + 1]);
    }
    // The 1 kHz left tone must stand at least 20 dB above what leaks into the right channel.
    EXPECT_GE(20.0 * std::log10(ToneAmplitude(l, 1000.0, 62500.0) / ToneAmplitude(rr, 1000.0, 62500.0)), 20.0);
}

// --- word conversions ---

TEST_F(PairChannelTest, WordConversionsMatchThePrimitiveLayer)
{
    // Values chosen around the rounding ties, the float grid above 2^24 and
    // the saturation limits, then random ones.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.5f / 1073741824.0f, 3.5f / 1073741824.0f,
                                 -2.5f / 1073741824.0f, 0.4999999f / 1073741824.0f, 1.9999999f, 2.0f, -2.0f,
                                 -2.0000002f, 1.9999998f, 0.0078125f, 1e-12f, -1e-12f, 16777217.0f / 1073741824.0f,
                                 8388608.5f / 1073741824.0f, 8388609.5f / 1073741824.0f, NAN, INFINITY, -INFINITY};
    // The random values span 40 octaves of scale, so large words and values near the rounding step
    // are both compared.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-2.2f, 2.2f);
    for (int i = 0; i < 5000; ++i)
        values.push_back(u(rng) * std::pow(2.0f, -(float)(i % 40)));
    // KalvexPairToWords takes complex values, so the float count must be even; n is the number of
    // complex values.
    if (values.size() % 2)
        values.push_back(0.25f);
    const int32_t n = (int32_t)values.size() / 2;
    std::vector<int32_t> mine(values.size()), ipp(values.size());
    KalvexPairToWords(reinterpret_cast<const Ipp32fc*>(values.data()), mine.data(), n);
    // The reference converts with scale factor -30, multiplying by 2^30 and rounding to nearest.
    ASSERT_EQ(ippsConvert_32f32s_Sfs(values.data(), ipp.data(), 2 * n, ippRndNear, -30), ippStsNoErr);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(mine[i], ipp[i]) << "value " << values[i];

    // Words back to two inputs.
    std::vector<int32_t> words = {0, 1, -1, INT32_MAX, INT32_MIN, 16777217, -16777217, 1073741824};
    std::uniform_int_distribution<int32_t> wi(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 4000; ++i)
        words.push_back(wi(rng));
    // 8 fixed words plus 4000 random ones give 4008, exactly 1002 groups of four.
    const int32_t m = (int32_t)words.size() / 4;
    std::vector<Ipp32fc> a((size_t)m), b((size_t)m);
    KalvexPairSplitWords(words.data(), a.data(), b.data(), m);
    std::vector<float> ref(words.size());
    // Scale factor 30 divides each word by 2^30, the inverse of the forward conversion.
    ASSERT_EQ(ippsConvert_32s32f_Sfs(words.data(), ref.data(), 4 * m, 30), ippStsNoErr);
    for (int32_t i = 0; i < m; ++i) {
        // Input 1 takes words 0 and 1 of each group of four, input 2 takes words 2 and 3.
        ASSERT_EQ(a[(size_t)i].re, ref[4 * (size_t)i]);
        ASSERT_EQ(a[(size_t)i].im, ref[4 * (size_t)i + 1]);
        ASSERT_EQ(b[(size_t)i].re, ref[4 * (size_t)i + 2]);
        ASSERT_EQ(b[(size_t)i].im, ref[4 * (size_t)i + 3]);
    }
}

// --- manual blending ---

TEST_F(PairChannelTest, ManualBlendHandsOnTheWeightedSum)
{
    // A source scale of 0.5 is why the expected output below is divided by 0.5: the recorder sees
    // the combined stream divided by the scale.
    TestSource src(0, 0.5f);
    const Pair p = MakePair(2048 * 4, 250000, 3000, 0.1, 0.0, 0.05, 0.6, 0.01, 0.01, 5);
    struct Case {
        float a1, a2, phi;
    } cases[] = {{0.707f, 0.707f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, {0.2f, 0.9f, -2.5f}};
    for (const auto& k : cases) {
        AppDemodRecord r = MakeRecord(250000, EDEMOD_AM, 1);
        PairRig rig(0, r);
        rig.pair->SetBlendMode(EPAIR_MANUAL);
        rig.pair->SetBlendCoefficients(k.a1, k.a2, k.phi);
        rig.Run(p, 2048);
        // Four packets of 2048 give 8192 recorded values, one per input sample.
        ASSERT_EQ(rig.rec->data.size(), p.x1.size());
        const cd c2 = std::polar((double)k.a2, (double)k.phi);
        double maxErr = 0.0;
        for (size_t i = 0; i < p.x1.size(); ++i) {
            // Expected output is (a1 x1 + a2 exp(j phi) x2) / 0.5; case {1, 0, 0} expects 2 x1.
            const cd expect = ((double)k.a1 * p.x1[i] + c2 * p.x2[i]) / 0.5;
            maxErr = std::max(maxErr, std::abs(cd(rig.rec->data[i]) - expect));
        }
        // The tolerance covers the 2^30 word rounding and float output.
        EXPECT_LT(maxErr, 1e-6) << k.a1 << " " << k.a2 << " " << k.phi;
    }
}

// --- calibration and decorrelation ---

TEST_F(PairChannelTest, CorrelatedInputsGiveRhoOneAndADecorrelatedMinimum60DbDown)
{
    TestSource src(0);
    const uint32_t n = 2048;
    const double fs = 250000, shift = 20000;
    struct Case {
        const char* name;
        cd gain; // input 2 = gain x input 1
    } cases[] = {{"identical", {1.0, 0.0}}, {"scaled and turned", std::polar(0.5, 0.8)}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Input 2's tone and noise are zero here and are overwritten by gain times input 1, so the
        // inputs are fully correlated; 530 blocks cover the 513 calibration blocks and the 16 used
        // afterwards.
        Pair p = MakePair(n * 530, fs, shift + 300, 0.05, 0.0, 0.0, 0.0, 0.02, 0.0, 7);
        for (size_t i = 0; i < p.x1.size(); ++i)
            p.x2[i] = k.gain * p.x1[i];
        AppDemodRecord r = MakeRecord(250000, EDEMOD_AM, 1, shift);
        PairRig rig(0, r);
        rig.pair->UpdateSubchFrequencyShift(0, shift);
        // 1000 Hz over 250 kHz gives 0.004.
        rig.pair->SetCorrelationBTc(1000.0f / 250000.0f);
        rig.pair->Preprocess(EPAIR_PRE_SIGNAL);
        ASSERT_TRUE(rig.pair->IsCalibrating());
        // 512 blocks are summed; the 513th computes the matrix.
        for (uint32_t b = 0; b < 513; ++b) {
            EXPECT_TRUE(rig.pair->IsCalibrating()) << b;
            auto w = PairWords(p, (size_t)b * n, n);
            rig.Feed(w, n);
        }
        EXPECT_FALSE(rig.pair->IsCalibrating());
        ASSERT_TRUE(rig.pair->IsDecorrelationValid());
        EXPECT_GE(rig.pair->GetRho(), 0.999f);

        // Blocks after calibration start at 513 * 2048 = 1050624.
        const size_t start = 513 * (size_t)n;
        rig.pair->SetBlendMode(EPAIR_DECORR_MIN);
        rig.rec->data.clear();
        for (uint32_t b = 0; b < 8; ++b) {
            auto w = PairWords(p, start + (size_t)b * n, n);
            rig.Feed(w, n);
        }
        double pin = 0.0;
        for (size_t i = start; i < start + 8 * (size_t)n; ++i)
            pin += std::norm(p.x1[i]) + std::norm(p.x2[i]);
        // Mean power per input per sample, so the minimum is compared against one input's level.
        pin /= 2.0 * 8 * n;
        const double pmin = Power(rig.rec->data, 0, rig.rec->data.size());
        if (pmin > 0.0)
            std::printf("%s: rho %.6f, decorrelated minimum %.1f dB below the inputs\n", k.name, rig.pair->GetRho(),
                        -10.0 * std::log10(pmin / pin));
        else
            std::printf("%s: rho %.6f, decorrelated minimum exactly zero\n", k.name, rig.pair->GetRho());
        // The 1e-300 keeps the logarithm finite when the minimum output is exactly zero.
        EXPECT_LT(10.0 * std::log10(pmin / pin + 1e-300), -60.0);

        rig.pair->SetBlendMode(EPAIR_DECORR_MAX);
        rig.rec->data.clear();
        for (uint32_t b = 8; b < 16; ++b) {
            auto w = PairWords(p, start + (size_t)b * n, n);
            rig.Feed(w, n);
        }
        // The maximum carries the power of both inputs.
        double both = 0.0;
        for (size_t i = start + 8 * (size_t)n; i < start + 16 * (size_t)n; ++i)
            both += std::norm(p.x1[i]) + std::norm(p.x2[i]);
        // Divided by 8n rather than 16n: the maximum must carry the summed power of both inputs,
        // within 0.05 dB.
        both /= 8.0 * n;
        EXPECT_NEAR(10.0 * std::log10(Power(rig.rec->data, 0, rig.rec->data.size()) / both), 0.0, 0.05);

        // "None" switches the decorrelation off again.
        rig.pair->Preprocess(EPAIR_PRE_NONE);
        EXPECT_FALSE(rig.pair->IsDecorrelationValid());
        EXPECT_EQ(rig.pair->GetRho(), 0.0f);
    }
}

TEST_F(PairChannelTest, NoiseCalibrationEqualisesInputsOfDifferentGains)
{
    TestSource src(0);
    const uint32_t n = 2048;
    const double fs = 250000;
    struct Case {
        double s1, s2;
    } cases[] = {{0.02, 0.002}, {0.001, 0.008}, {0.01, 0.006}};
    for (const auto& k : cases) {
        // A zero tone amplitude leaves noise only, at different levels on the two inputs.
        const Pair p = MakePair((size_t)n * 530, fs, 0.0, 0.0, 0.0, 0.0, 0.0, k.s1, k.s2, 13);
        AppDemodRecord r = MakeRecord(250000, EDEMOD_AM, 1, 12000);
        PairRig rig(2, r);
        rig.pair->UpdateSubchFrequencyShift(0, 12000);
        // 5000 Hz over 250 kHz gives 0.02.
        rig.pair->SetCorrelationBTc(5000.0f / 250000.0f);
        rig.pair->Preprocess(EPAIR_PRE_NOISE);
        for (uint32_t b = 0; b < 513; ++b) {
            auto w = PairWords(p, (size_t)b * n, n);
            rig.Feed(w, n);
        }
        ASSERT_TRUE(rig.pair->IsDecorrelationValid());
        const size_t start = 513 * (size_t)n;
        double pw[2];
        for (int m = 0; m < 2; ++m) {
            // pw[0] is measured with EPAIR_DECORR_MAX and pw[1] with EPAIR_DECORR_MIN, each over
            // the same eight blocks after calibration.
            rig.pair->SetBlendMode(m == 0 ? EPAIR_DECORR_MAX : EPAIR_DECORR_MIN);
            rig.rec->data.clear();
            for (uint32_t b = 0; b < 8; ++b) {
                auto w = PairWords(p, start + (size_t)b * n, n);
                rig.Feed(w, n);
            }
            pw[m] = Power(rig.rec->data, 0, rig.rec->data.size());
        }
        // The inputs are 20 dB, -18.1 dB and 4.4 dB apart for the three cases; after noise
        // calibration both outputs must be within 0.5 dB of each other.
        const double before = 20.0 * std::log10(k.s1 / k.s2);
        const double after = 10.0 * std::log10(pw[0] / pw[1]);
        std::printf("noise calibration: inputs %.1f dB apart, outputs %.2f dB apart\n", before, after);
        EXPECT_LT(std::fabs(after), 0.5);
    }
}

// --- dynamic maximum output ---

TEST_F(PairChannelTest, DynamicMaximumOutputGainsOverOneInput)
{
    TestSource src(0);
    const uint32_t n = 2048;
    const double fs = 250000, shift = -31000;
    const size_t blocks = 1200;
    const double amp = 0.01, snrDb = 10.0;
    // sigma = 0.01 * 10^-0.5 = 0.00316, which gives each input a 10 dB tone SNR.
    const double sigma = amp * std::pow(10.0, -snrDb / 20.0);
    // The tone sits exactly on the tuned shift, with different phases on the two inputs and
    // independent noise of equal level.
    const Pair p = MakePair((size_t)n * blocks, fs, shift, amp, 0.3, amp, -2.2, sigma, sigma, 29);
    AppDemodRecord r = MakeRecord(250000, EDEMOD_AM, 1, shift);
    PairRig rig(0, r);
    rig.pair->UpdateSubchFrequencyShift(0, shift);
    rig.pair->SetBlendMode(EPAIR_AUTOMAX);
    for (size_t b = 0; b < blocks; ++b) {
        // Recording restarts 200 blocks before the end, so the first 1000 blocks let the combiner
        // settle.
        if (b == blocks - 200)
            rig.rec->data.clear();
        auto w = PairWords(p, b * n, n);
        rig.Feed(w, n);
    }
    ASSERT_EQ(rig.rec->data.size(), 200u * n);
    double gain = 0.0;
    for (size_t b = 0; b < 200; ++b) {
        const size_t at = (blocks - 200 + b) * n;
        // Output block b starts at absolute sample `at`, so the output fit keeps the same tone
        // phase reference as the input fit.
        const double out = ToneSnrDb(rig.rec->data, b * n, (b + 1) * n, shift, fs, at);
        const double in = ToneSnrDb(p.x1, at, at + n, shift, fs, at);
        gain += out - in;
    }
    gain /= 200.0;
    std::printf("dynamic maximum output on two inputs of %.0f dB SNR: %.2f dB SNR gain over one input\n", snrDb, gain);
    // Combining two equal-SNR inputs with independent noise can gain up to about 3 dB; at least
    // 2.5 dB is required.
    EXPECT_GE(gain, 2.5);
    for (float v : rig.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(PairChannelTest, SilentInputNeverProducesNaN)
{
    TestSource src(0);
    const uint32_t n = 2048;
    AppDemodRecord r = MakeRecord(250000, EDEMOD_AM, 1, 5000);
    // Covers the automatic, both decorrelated and the manual blend modes.
    for (int32_t mode : {EPAIR_AUTOMAX, EPAIR_DECORR_MAX, EPAIR_DECORR_MIN, EPAIR_MANUAL}) {
        PairRig rig(0, r);
        rig.pair->UpdateSubchFrequencyShift(0, 5000);
        rig.pair->SetBlendMode(mode);
        // EPAIR_DECORR_MIN calibrates on the signal; the other modes calibrate on noise.
        rig.pair->Preprocess(mode == EPAIR_DECORR_MIN ? EPAIR_PRE_SIGNAL : EPAIR_PRE_NOISE);
        std::vector<int32_t> zeros(4 * (size_t)n, 0);
        // 530 zero blocks are more than the 513 a calibration takes, so it must have ended.
        for (int b = 0; b < 530; ++b)
            rig.Feed(zeros, n);
        EXPECT_FALSE(rig.pair->IsCalibrating());
        EXPECT_FALSE(rig.pair->IsDecorrelationValid()); // nothing to calibrate on
        for (const auto& v : rig.rec->data)
            ASSERT_EQ(v, std::complex<float>(0.0f, 0.0f));
        // Signal after silence, and silence again right after a retune
        // (histories cleared): finite all the way.
        const Pair p = MakePair((size_t)n * 60, 250000, 5000, 0.05, 0.0, 0.05, 1.0, 0.01, 0.01, 2);
        rig.Run(p, n);
        // Retuning clears the histories, so the zero blocks that follow test silence on a freshly
        // cleared state.
        rig.pair->UpdateSubchFrequencyShift(0, 6000);
        for (int b = 0; b < 20; ++b)
            rig.Feed(zeros, n);
        rig.Run(p, n);
        for (const auto& v : rig.rec->data)
            ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
        for (float v : rig.left)
            ASSERT_TRUE(std::isfinite(v));
        // The combiner's phase and amplitude estimates must also stay finite after silence.
        const CKalvexIppPairCombiner& c = rig.pair->GetCombiner();
        EXPECT_TRUE(std::isfinite(c.GetPhase1()) && std::isfinite(c.GetAmp1()) && std::isfinite(c.GetAmp2()));
    }
}

TEST_F(PairChannelTest, TheHfAndTheVhfPairKeepTheirOwnLoops)
{
    TestSource src(0);
    const uint32_t n = 2048;
    AppDemodRecord r = MakeRecord(250000, EDEMOD_AM, 1, 8000);
    PairRig hf(0, r), vhf(2, r);
    for (auto* rig : {&hf, &vhf}) {
        rig->pair->UpdateSubchFrequencyShift(0, 8000);
        rig->pair->SetBlendMode(EPAIR_AUTOMAX);
    }
    // Signal a makes input 1 stronger (0.05 against 0.03) and signal b input 2 (0.02 against
    // 0.05), with different phase offsets, so shared state would show up in the checks.
    const Pair a = MakePair((size_t)n * 150, 250000, 8000, 0.05, 0.0, 0.03, 2.0, 0.005, 0.005, 4);
    const Pair b = MakePair((size_t)n * 150, 250000, 8000, 0.02, 0.0, 0.05, -1.0, 0.005, 0.005, 5);
    hf.Run(a, n);
    // Read before the VHF pair gets any data: a loop shared with the HF pair would have moved it.
    const float vPhase = vhf.pair->GetCombiner().GetPhase1();
    EXPECT_EQ(vPhase, 0.0f); // the VHF pair has not run
    vhf.Run(b, n);
    const CKalvexIppPairCombiner& h = hf.pair->GetCombiner();
    const CKalvexIppPairCombiner& v = vhf.pair->GetCombiner();
    EXPECT_GT(h.GetAmp1(), h.GetAmp2()); // HF: input 1 stronger
    EXPECT_LT(v.GetAmp1(), v.GetAmp2()); // VHF: input 2 stronger
    EXPECT_NE(h.GetPhase1() - h.GetPhase2(), v.GetPhase1() - v.GetPhase2());
}

// --- controls ---

TEST_F(PairChannelTest, RetuningSetsTheMeasurementStepAndClearsTheHistory)
{
    struct Case {
        int32_t rateIdx;
        double shift;
    } cases[] = {{0, 10000}, {0, -25000}, {2, 100000}, {3, 0}};
    for (const auto& k : cases) {
        TestSource src(k.rateIdx);
        AppDemodRecord r = MakeRecord(250000 << k.rateIdx, EDEMOD_AM, 1);
        PairRig rig(0, r);
        const uint32_t n = 2048u << k.rateIdx;
        const Pair p = MakePair((size_t)n * 3, 250000 << k.rateIdx, 1000, 0.05, 0.0, 0.05, 0.5, 0.01, 0.01, 1);
        rig.pair->SetBlendMode(EPAIR_AUTOMAX);
        rig.Run(p, n);
        // Three packets have been fed, and the history index stands at 3.
        EXPECT_EQ(rig.pair->GetCombiner().GetHistoryIndex(), 3);
        // The pair prints a trace line on retuning, which is captured from stdout.
        testing::internal::CaptureStdout();
        rig.pair->UpdateSubchFrequencyShift(0, k.shift);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("CKalvexDspChannelSingle2::UpdateSubchFrequencyShift(0, "), std::string::npos) << out;
        // Step is -shift / fs * 2 pi radians per sample; shift 10000 at 250 kHz gives -0.2513.
        const double step = -k.shift / (250000 << k.rateIdx) * kTwoPi;
        EXPECT_NEAR(rig.pair->GetCombiner().GetOscillatorStep(), step, 1e-6);
        EXPECT_EQ(rig.pair->GetCombiner().GetHistoryIndex(), 0);
        EXPECT_EQ(+r.dSubChanOffset, 0.0); // the rig keeps its own copy of the record
        EXPECT_EQ(+rig.record.dSubChanOffset, k.shift);
        if (k.shift != 0.0) {
            EXPECT_NE(out.find("CKalvexDspChannelSingle2::SetCorrelationDwTc("), std::string::npos) << out;
        }
    }
}

TEST_F(PairChannelTest, WindowFollowsTheBlockLengthAndTheBandwidth)
{
    // Rate index 1 gives 500 kHz.
    TestSource src(1);
    AppDemodRecord r = MakeRecord(500000, EDEMOD_AM, 1);
    PairRig rig(0, r);
    // 2048 before any input; after 4096-sample packets both the pair and the combiner report 4096.
    EXPECT_EQ(rig.pair->GetWindowLen(), 2048);
    const Pair p = MakePair(4096 * 2, 500000, 1000, 0.05, 0.0, 0.05, 0.5, 0.01, 0.01, 1);
    rig.Run(p, 4096);
    EXPECT_EQ(rig.pair->GetWindowLen(), 4096);
    EXPECT_EQ(rig.pair->GetCombiner().GetWindowLen(), 4096);
    // One window sample is kept to show that changing the bandwidth reshapes the window.
    const float before = rig.pair->GetCombiner().GetWindow()[1000];
    rig.pair->SetCorrelationBTc(20000.0f / 500000.0f);
    // 20000 Hz over 500 kHz gives 0.04.
    EXPECT_FLOAT_EQ(rig.pair->GetCorrelationBTc(), 0.04f);
    EXPECT_NE(rig.pair->GetCombiner().GetWindow()[1000], before);
    rig.pair->SetCorrelationBTc(NAN); // refused
    EXPECT_FLOAT_EQ(rig.pair->GetCorrelationBTc(), 0.04f);
}

TEST_F(PairChannelTest, OnlyTwoInputPacketsAreTaken)
{
    TestSource src(0);
    AppDemodRecord r = MakeRecord(250000, EDEMOD_AM, 1);
    PairRig rig(0, r);
    // 2048 samples of two inputs, every word 1000.
    std::vector<int32_t> w(4 * 2048, 1000);
    // Packets of one or three inputs, and an empty two-input packet, must not reach the recorder.
    rig.Feed(w, 2048, 1);
    rig.Feed(w, 2048, 3);
    rig.Feed(w, 0, 2);
    EXPECT_TRUE(rig.rec->calls.empty());
    rig.Feed(w, 2048, 2);
    EXPECT_EQ(rig.rec->calls.size(), 1u);
    EXPECT_TRUE(rig.pair->IsSingleChannel()); // nothing branches on it
}

TEST_F(PairChannelTest, NoneDuringACalibrationLeavesTheDecorrelationOff)
{
    TestSource src(0);
    const uint32_t n = 2048;
    AppDemodRecord r = MakeRecord(250000, EDEMOD_AM, 1, 3000);
    PairRig rig(0, r);
    rig.pair->UpdateSubchFrequencyShift(0, 3000);
    const Pair p = MakePair((size_t)n * 700, 250000, 3000, 0.05, 0.0, 0.05, 0.5, 0.01, 0.01, 9);
    rig.pair->SetBlendMode(EPAIR_DECORR_MAX);
    rig.pair->Preprocess(EPAIR_PRE_SIGNAL);
    // 100 blocks are far fewer than the 513 a calibration needs, so it is still running when
    // preprocessing is switched off.
    for (uint32_t b = 0; b < 100; ++b) {
        auto w = PairWords(p, (size_t)b * n, n);
        rig.Feed(w, n);
    }
    rig.pair->Preprocess(EPAIR_PRE_NONE);
    rig.rec->data.clear();
    // 600 more blocks run past the point where the calibration would have ended.
    for (uint32_t b = 100; b < 700; ++b) {
        auto w = PairWords(p, (size_t)b * n, n);
        rig.Feed(w, n);
    }
    EXPECT_FALSE(rig.pair->IsCalibrating());
    EXPECT_FALSE(rig.pair->IsDecorrelationValid());
    // Mode 4 without a matrix passes input 1 unchanged.
    for (size_t i = 0; i < rig.rec->data.size(); i += 977)
        ASSERT_NEAR(std::abs(cd(rig.rec->data[i]) - p.x1[100 * (size_t)n + i]), 0.0, 1e-8) << i;
}

TEST_F(PairChannelTest, PreprocessStartsAndClearsTheCalibration)
{
    TestSource src(0);
    AppDemodRecord r = MakeRecord(250000, EDEMOD_AM, 1);
    PairRig rig(0, r);
    struct Step {
        int32_t kind;
        bool calibrating, whitening;
    } steps[] = {{1, true, true}, {2, true, false}, {0, false, false}, {7, false, false}, {1, true, true}};
    for (const auto& s : steps) {
        testing::internal::CaptureStdout();
        // The trace line carries the value held before the call, so it is read first.
        const int32_t prev = rig.pair->GetPreprocess();
        rig.pair->Preprocess(s.kind);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("CKalvexDspChannelSingle2::Preprocess(" + std::to_string(prev) + ")\n"),
                  std::string::npos);
        // Every call clears the calibration, but only the calibrating kinds start a new one.
        EXPECT_NE(out.find("CKalvexDspChannelSingle2::NoiseCalClr()\n"), std::string::npos);
        EXPECT_EQ(out.find("CKalvexDspChannelSingle2::NoiseCalStart()\n") != std::string::npos, s.calibrating);
        EXPECT_EQ(rig.pair->IsCalibrating(), s.calibrating);
        EXPECT_EQ(rig.pair->GetPreprocess(), s.kind);
        if (s.calibrating) {
            EXPECT_EQ(rig.pair->GetCombiner().GetWhitening(), s.whitening);
        }
        // No kind leaves a valid matrix right after the call.
        EXPECT_FALSE(rig.pair->IsDecorrelationValid());
    }
}

} // namespace
