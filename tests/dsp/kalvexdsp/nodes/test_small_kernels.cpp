// Small kernels and their nodes against scipy.signal.lfilter / numpy:
// first-order IIRs, the one-sample IIR, DC removal, CW resonator, noise
// blanker and the sub-channel oscillator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/nodes/KalvexDspCwResIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDcRemIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNoiseBlanker.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSubNco.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxIir1.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealIir1.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealIir1One.h"
#include "dsp/kalvexdsp/KalvexReference.h"

namespace {

std::vector<float> Uniform(size_t n, unsigned seed, float lo = -1.0f, float hi = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// Splits [0, total) into random pieces of 1..maxLen and calls f(pos, len).
void InRandomPieces(size_t total, int maxLen, unsigned seed, const std::function<void(size_t, int)>& f)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(1, maxLen);
    for (size_t pos = 0; pos < total;) {
        const int n = (int)std::min<size_t>((size_t)len(rng), total - pos);
        f(pos, n);
        pos += n;
    }
}

double Peak(const std::vector<double>& v)
{
    double p = 1e-30;
    for (double x : v)
        p = std::max(p, std::fabs(x));
    return p;
}

void ExpectNear(const std::vector<float>& got, const std::vector<double>& ref, double tol, const char* what)
{
    ASSERT_EQ(got.size(), ref.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], ref[i], tol) << what << " index " << i;
}

std::string Str(double v)
{
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

std::string Printed(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace

// ---------------------------------------------------------------- first-order IIRs

struct LowPassCase {
    float tau, rate;
};

class FirstOrderIir : public testing::TestWithParam<LowPassCase> {};

// Every parameter row runs the real twin on x and the complex twin on the interleaved xc, and
// checks both against the reference outputs "y" and "yc" as well as its pole "c".
TEST_P(FirstOrderIir, RealAndComplexTwinsMatchLfilterAcrossBlocks)
{
    const LowPassCase c = GetParam();
    const size_t n = 6000;
    std::vector<float> x = Uniform(n, 1), xc = Uniform(2 * n, 2);
    // Str passes the float tau and rate at full double precision, so the reference computes its
    // coefficient from exactly the values the kernels received.
    RefArrays ref = RunReference("small_kernels_reference.py",
                                 {{"x", ToDouble(x.data(), n)}, {"xc", ToDouble(xc.data(), 2 * n)}},
                                 "lowpass " + Str(c.tau) + " " + Str(c.rate));
    // Both constructors take the sample rate first and the time constant second. The expected pole
    // is exp(-1/(tau*rate)); for the first row that is exp(-1/3.125).
    CKalvexIppRealIir1 real(c.rate, c.tau);
    CKalvexIppCplxIir1 cplx(c.rate, c.tau);
    EXPECT_NEAR(real.GetPole(), ref["c"][0], 1e-12);
    EXPECT_NEAR(cplx.GetPole(), ref["c"][0], 1e-12);
    // Filter leaves the input unchanged until SetEnabled(1) (see the disabled test below), so both
    // twins are enabled before any comparison.
    real.SetEnabled(1);
    cplx.SetEnabled(1);
    std::vector<float> y(n), yc(2 * n);
    // Random block lengths of 1..700 make each call start from the state left by the previous one.
    // The joined output must equal a single continuous lfilter run.
    InRandomPieces(n, 700, 3, [&](size_t pos, int len) { real.Filter(x.data() + pos, y.data() + pos, len); });
    // The complex twin filters in place, so yc starts as a copy of xc. Each float pair is one
    // Ipp32fc, which is why pos and len count complex samples.
    yc = xc;
    InRandomPieces(n, 700, 4, [&](size_t pos, int len) {
        cplx.Filter(reinterpret_cast<Ipp32fc*>(yc.data()) + pos, len); // in place
    });
    ExpectNear(y, ref["y"], 2e-6, "real");
    ExpectNear(yc, ref["yc"], 2e-6, "complex");
}

// The products tau*rate are 3.125, 2.34375, 48 and 12.5, so the poles run from about 0.65 up to
// about 0.98.
INSTANTIATE_TEST_SUITE_P(Table, FirstOrderIir,
                         testing::Values(LowPassCase{50e-6f, 62500.0f}, LowPassCase{75e-6f, 31250.0f},
                                         LowPassCase{1e-3f, 48000.0f}, LowPassCase{50e-6f, 250000.0f}));

TEST(FirstOrderIir, StepResponseAt50usAnd62500Hz)
{
    CKalvexIppRealIir1 f(62500.0f, 50e-6f);
    const double c = std::exp(-1.0 / ((double)50e-6f * 62500.0)); // exp(-0.32) for the float tau
    EXPECT_NEAR(f.GetPole(), 0.7261490370736908, 1e-8);
    EXPECT_NEAR(f.GetPole(), c, 1e-12);
    // Only taps 1 and 3 are checked here, as 1-c and -c; taps 0 and 2 are left unchecked.
    EXPECT_NEAR(f.GetTaps()[1], 1.0 - c, 1e-7);
    EXPECT_NEAR(f.GetTaps()[3], -c, 1e-7);
    f.SetEnabled(1);
    std::vector<float> step(40, 1.0f), y(40);
    // A unit step through y[n] = (1-c)x[n] + c*y[n-1] from a zero state gives 1-c^n. For n=1 that
    // is 1-0.72615 = 0.27385, and the output rises towards 1.
    f.Filter(step.data(), y.data(), 40);
    for (int n = 1; n <= 40; ++n)
        EXPECT_NEAR(y[n - 1], 1.0 - std::pow(c, n), 1e-6) << n;
}

TEST(FirstOrderIir, DisabledOrZeroTimeConstantPassesTheInputUnchanged)
{
    std::vector<float> x = Uniform(64, 9), y(64, 0.0f);
    // A time constant of 0 yields taps 1 and 0, checked below, and the filter starts disabled.
    CKalvexIppRealIir1 r(48000.0f, 0.0f);
    EXPECT_EQ(r.GetTaps()[0], 1.0f);
    EXPECT_EQ(r.GetTaps()[1], 0.0f);
    r.Filter(x.data(), y.data(), 64); // disabled: copy
    EXPECT_EQ(y, x);
    std::vector<float> z = x;
    r.Filter(z.data(), 64); // disabled in place: untouched
    EXPECT_EQ(z, x);
    r.SetEnabled(1); // enabled with tau 0: still the input, not silence
    r.Filter(x.data(), y.data(), 64);
    EXPECT_EQ(y, x);

    // The complex twin is never enabled, so the out-of-place call copies 64 complex samples (128
    // floats) straight through.
    CKalvexIppCplxIir1 c(48000.0f, 50e-6f);
    std::vector<float> xc = Uniform(128, 10), yc(128, 0.0f);
    c.Filter(reinterpret_cast<const Ipp32fc*>(xc.data()), reinterpret_cast<Ipp32fc*>(yc.data()), 64);
    EXPECT_EQ(yc, xc);
}

// A sample rate of zero or less makes both constructors throw, with the class name in the message.
// On a live object, CheckSampleRate returns false and SetSampleRate throws invalid_argument, and
// the stored rate and pole stay as they were.
TEST(FirstOrderIir, InvalidRatesAreRefused)
{
    try {
        CKalvexIppCplxIir1 c(0.0f, 50e-6f);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CKalvexIppCplxIir1::CheckSampleRate() ERROR samplrate must be > 0.0\n");
    }
    try {
        CKalvexIppRealIir1 r(-5.0f, 50e-6f);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CKalvexIppRealIir1::CheckSampleRate() ERROR samplrate must be > 0.0\n");
    }
    CKalvexIppRealIir1 r(62500.0f, 50e-6f);
    EXPECT_FALSE(r.CheckSampleRate(0.0f));
    EXPECT_THROW(r.SetSampleRate(-1.0f), std::invalid_argument);
    EXPECT_EQ(r.GetSampleRate(), 62500.0f);
    EXPECT_NEAR(r.GetPole(), std::exp(-1.0 / ((double)50e-6f * 62500.0)), 1e-12);
}

TEST(FirstOrderIir, ChangingRateOrTauRecomputesAndResets)
{
    CKalvexIppCplxIir1 f(62500.0f, 50e-6f);
    f.SetEnabled(1);
    std::vector<float> x(64, 1.0f), y(64);
    // Filtering 32 complex ones leaves a nonzero state. SetTau and SetSampleRate must then both
    // clear it and recompute the pole.
    f.Filter(reinterpret_cast<const Ipp32fc*>(x.data()), reinterpret_cast<Ipp32fc*>(y.data()), 32);
    EXPECT_NE(f.GetState().re, 0.0f);
    f.SetTau(75e-6f);
    EXPECT_EQ(f.GetState().re, 0.0f);
    // The tolerance is looser here because the expected pole uses the double 75e-6, while the
    // kernel holds the float.
    EXPECT_NEAR(f.GetPole(), std::exp(-1.0 / (75e-6 * 62500.0)), 1e-6);
    f.Filter(reinterpret_cast<const Ipp32fc*>(x.data()), reinterpret_cast<Ipp32fc*>(y.data()), 32);
    f.SetSampleRate(31250.0f);
    EXPECT_EQ(f.GetState().im, 0.0f);
    EXPECT_NEAR(f.GetPole(), std::exp(-1.0 / ((double)75e-6f * 31250.0)), 1e-9);
}

// ---------------------------------------------------------------- one-sample IIR

TEST(RealIir1One, ProportionalIntegralLoopFilterMatchesLfilterAndResets)
{
    // The reference reads "iir 0.0625,-0.05 1,-1" as b = [0.0625, -0.05] and a = [1, -1]. The
    // denominator 1 - z^-1 integrates, so this is a proportional-integral loop filter. Its delay
    // line starts at 2*pi*19000, which the reference receives as zi.
    const float taps[4] = {0.0625f, -0.05f, 1.0f, -1.0f};
    const float start = 2.0f * 3.14159265f * 19000.0f;
    CKalvexIppRealIir1One f(taps, start);
    std::vector<float> x = Uniform(500, 21, -0.5f, 0.5f), y(500);
    const std::vector<double> zi{start};
    RefArrays ref = RunReference("small_kernels_reference.py", {{"x", ToDouble(x.data(), 500)}, {"zi", zi}},
                                 "iir 0.0625,-0.05 1,-1");
    for (int i = 0; i < 500; ++i)
        y[i] = f.FilterOne(x[i]);
    // The outputs stay near 1.19e5, where a float step is about 0.008, so an absolute tolerance of
    // 0.02 allows for float rounding.
    ExpectNear(y, ref["y"], 0.02, "loop filter");
    // Reset restores the delay line to the starting value rather than zero. The first output after
    // it therefore matches the reference's first output again.
    f.Reset();
    EXPECT_EQ(f.GetCurrentDly(), start);
    EXPECT_NEAR(f.FilterOne(x[0]), ref["y"][0], 1e-6 * std::fabs(ref["y"][0]));
}

TEST(RealIir1One, ZeroA0IsRefused)
{
    // The third tap (a0) is zero, and the constructor must throw. rfind(prefix, 0) == 0 checks
    // only that the message begins with the class and method name.
    const float taps[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    try {
        CKalvexIppRealIir1One f(taps);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("CKalvexIppRealIir1One::CKalvexIppRealIir1One() ERROR -> ", 0), 0u)
            << e.what();
    }
}

// ---------------------------------------------------------------- DC removal

class DcRemoval : public testing::TestWithParam<int> {};

TEST_P(DcRemoval, MatchesLfilterFromItsStartingDelayLine)
{
    // The parameter is the number of floats per sample: 1 for the real node and 2 for the IQ node.
    // The same value scales buffer sizes and offsets.
    const int type = GetParam();
    const size_t n = 8000;
    // Inputs in [-0.2, 1) have a mean near 0.4, which gives the filter a DC offset to remove.
    std::vector<float> x = Uniform(n * type, 30 + type, -0.2f, 1.0f); // DC offset included
    const bool real = type == 1;
    RefArrays in{{real ? "x" : "xc", ToDouble(x.data(), x.size())}};
    // The reference starts its delay line at 1e-12 per component, to match the node's starting
    // state as the test name states.
    if (real)
        in["zi"] = {1e-12};
    else
        in["zic"] = {1e-12, 1e-12};
    // b = [1, -1] puts a zero at DC, and a = [1, -0.999] puts the pole just inside the unit
    // circle.
    RefArrays ref = RunReference("small_kernels_reference.py", in, "iir 1,-1 1,-0.999");
    CKalvexDspDcRemIIR node(nullptr, 0, real ? EDspDscRemPost : EDspDscRemPostIQ, true, 1984, type);
    std::vector<float> y = x;
    // Pieces are at most 1984 samples, the block size given to the node. pos * type turns a sample
    // index into a float offset.
    InRandomPieces(n, 1984, 31, [&](size_t pos, int len) { node.Output(y.data() + pos * type, len); });
    ExpectNear(y, ref[real ? "y" : "yc"], 2e-5, "dc removal");
    // A reset restarts from the same delay line.
    node.Reset(false);
    // Only the first 1984 samples are re-run. After Reset(false) they must reproduce the start of
    // the reference output.
    std::vector<float> z(x.begin(), x.begin() + 1984 * type);
    node.Output(z.data(), 1984);
    for (int i = 0; i < 1984 * type; ++i)
        ASSERT_NEAR(z[i], ref[real ? "y" : "yc"][i], 2e-5);
}

INSTANTIATE_TEST_SUITE_P(RealAndComplex, DcRemoval, testing::Values(1, 2));

TEST(DcRemoval, ConstantInputDecaysToZero)
{
    // The node works in place, so x is refilled with 0.75 before each of the 20 blocks of 1000.
    // The final sample is the 20000th output of a constant input.
    CKalvexDspDcRemIIR node(nullptr, 0, EDspDscRemPost, true, 1000, 1);
    std::vector<float> x(1000, 0.75f);
    float last = 1.0f;
    for (int k = 0; k < 20; ++k) {
        x.assign(1000, 0.75f);
        node.Output(x.data(), 1000);
        last = x.back();
    }
    // 0.75 * 0.999^20000 = 1.5e-9
    EXPECT_LT(std::fabs(last), 1e-6f);
    EXPECT_NEAR(x.back(), 0.75 * std::pow(0.999, 20000), 1e-6);
}

// ---------------------------------------------------------------- CW resonator

struct CwCase {
    // q is the resonance index checked below as 0..100. pitch is in Hz and may be negative, and
    // its magnitude is limited to half of rate.
    int q;
    float pitch, rate;
};

class CwResonator : public testing::TestWithParam<CwCase> {};

TEST_P(CwResonator, MatchesLfilterWithTheFormulaTaps)
{
    const CwCase c = GetParam();
    const size_t n = 6000;
    std::vector<float> x = Uniform(2 * n, 40 + c.q);
    RefArrays ref = RunReference("small_kernels_reference.py", {{"xc", ToDouble(x.data(), x.size())}},
                                 "cwres " + std::to_string(c.q) + " " + Str(c.pitch) + " " + Str(c.rate));
    // The constructor takes the rate, then the resonance index, then the pitch. Blocks of up to
    // 1984 samples are fed in random pieces, so the resonator state must carry across calls.
    CKalvexDspCwResIIR node(nullptr, 0, true, 1984, c.rate, c.q, c.pitch);
    std::vector<float> y = x;
    InRandomPieces(n, 1984, 41, [&](size_t pos, int len) { node.Output(y.data() + 2 * pos, len); });
    // Taps 0, 4 and 5 of the complex tap array are compared, by real part only, with the
    // reference's three formula taps.
    const Ipp32fc* taps = node.GetKernel().GetTaps();
    EXPECT_NEAR(taps[0].re, ref["taps"][0], 1e-6);
    EXPECT_NEAR(taps[4].re, ref["taps"][1], 1e-6);
    EXPECT_NEAR(taps[5].re, ref["taps"][2], 1e-6);
    // The tolerance scales with the peak output, because the resonator's gain makes the output
    // amplitude depend on q and pitch.
    ExpectNear(y, ref["yc"], 2e-3 * Peak(ref["yc"]), "resonator");
}

INSTANTIATE_TEST_SUITE_P(Table, CwResonator,
                         testing::Values(CwCase{0, 440.0f, 15625.0f}, CwCase{100, 800.0f, 31250.0f},
                                         CwCase{50, -600.0f, 62500.0f}, CwCase{20, 1000.0f, 12000.0f}));

// Ten blocks of 1984 samples let the resonator settle. ph keeps running across blocks so the tone
// stays continuous, and the magnitude of the last sample must equal the reference gain at the
// pitch.
TEST(CwResonator, ToneAtThePitchPassesWithTheResponseAtThePitch)
{
    const float rate = 15625.0f, pitch = 700.0f;
    RefArrays ref = RunReference("small_kernels_reference.py", {}, "cwres 30 700 15625");
    EXPECT_NEAR(ref["gain"][0], 1.0, 0.02); // the peak is normalised close to 1
    CKalvexDspCwResIIR node(nullptr, 0, true, 1984, rate, 30, pitch);
    std::vector<float> x(2 * 1984);
    double ph = 0.0;
    float amp = 0.0f;
    for (int k = 0; k < 10; ++k) {
        for (int i = 0; i < 1984; ++i, ph += 2.0 * M_PI * pitch / rate) {
            x[2 * i] = (float)std::cos(ph);
            x[2 * i + 1] = (float)std::sin(ph);
        }
        node.Output(x.data(), 1984);
        amp = std::hypot(x[2 * 1983], x[2 * 1983 + 1]);
    }
    EXPECT_NEAR(amp, ref["gain"][0], 1e-3);
}

TEST(CwResonator, RadiusRunsFrom098To0999)
{
    EXPECT_FLOAT_EQ(CKalvexIppCwResIIR::RadiusOf(0), 0.98f);
    EXPECT_FLOAT_EQ(CKalvexIppCwResIIR::RadiusOf(100), 0.999f);
    // Built without q or pitch, the kernel uses index 0 and 440 Hz. Its F0 is pitch/rate =
    // 440/62500 = 0.00704.
    CKalvexDspCwResIIR node(nullptr, 0, true, 1984, 62500.0f);
    EXPECT_EQ(node.GetKernel().GetQIdx(), 0);
    EXPECT_EQ(node.GetKernel().GetPitch(), 440.0f);
    EXPECT_FLOAT_EQ(node.GetKernel().GetF0(), 440.0f / 62500.0f);
}

struct CwBad {
    int q;
    float pitch, rate;
    const char* text;
};

class CwResonatorRefused : public testing::TestWithParam<CwBad> {};

TEST_P(CwResonatorRefused, CheckFailsWithItsTextAndSettersChangeNothing)
{
    const CwBad& c = GetParam();
    // The node starts with q 10 and pitch 500 at 62500 Hz. Check must return false and set the
    // message for each bad row. Only rows at that rate also try SetResonator, which takes no rate,
    // and the kernel must keep q 10 and pitch 500.
    CKalvexDspCwResIIR node(nullptr, 0, true, 1984, 62500.0f, 10, 500.0f);
    EXPECT_FALSE(node.Check(c.q, c.pitch, c.rate));
    EXPECT_STREQ(node.GetMessage(), c.text);
    if (c.rate == 62500.0f) {
        EXPECT_FALSE(node.SetResonator(c.q, c.pitch));
        EXPECT_EQ(node.GetKernel().GetQIdx(), 10);
        EXPECT_EQ(node.GetKernel().GetPitch(), 500.0f);
    }
}

// The rows test the edges: q of 101 and -1 lie outside 0..100, a pitch of ±31251 is just over
// 62500/2 = 31250, and a rate of 0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CwResonatorRefused,
    testing::Values(CwBad{101, 440.0f, 62500.0f, "EDspCwResIIR[0] Check() ERROR resonantQidx must be >= 0  & <= 100\n"},
                    CwBad{-1, 440.0f, 62500.0f, "EDspCwResIIR[0] Check() ERROR resonantQidx must be >= 0  & <= 100\n"},
                    CwBad{50, 31251.0f, 62500.0f, "EDspCwResIIR[0] Check() ERROR abs(bfoFreq) must be <= 62500.0/2\n"},
                    CwBad{50, -31251.0f, 62500.0f,
                          "EDspCwResIIR[0] Check() ERROR abs(bfoFreq) must be <= 62500.0/2\n"},
                    CwBad{50, 0.0f, 0.0f, "EDspCwResIIR[0] Check() ERROR sampleRate must be > 0\n"}));

TEST(CwResonator, SettersRebuildTheKernel)
{
    CKalvexDspCwResIIR node(nullptr, 0, true, 1984, 15625.0f);
    std::vector<float> x(2 * 64, 0.1f);
    // Processing one block first makes SetResonator rebuild a kernel that has already run. Index
    // 100 gives radius 0.999, and the new rate gives F0 = 440/31250 = 0.01408.
    node.Output(x.data(), 64);
    const float a1 = node.GetKernel().GetTaps()[4].re;
    EXPECT_TRUE(node.SetResonator(100, 440.0f));
    EXPECT_FLOAT_EQ(node.GetKernel().GetRadius(), 0.999f);
    EXPECT_NE(node.GetKernel().GetTaps()[4].re, a1);
    EXPECT_TRUE(node.SetSampleRate(31250.0f));
    EXPECT_FLOAT_EQ(node.GetKernel().GetF0(), 440.0f / 31250.0f);
    EXPECT_TRUE(node.GetKernel().IsInitialized());
}

// ---------------------------------------------------------------- noise blanker

struct KCase {
    // Maps a sample rate to the averaging coefficient that the blanker must pick for it.
    float rate, k;
};

class NoiseBlankerK : public testing::TestWithParam<KCase> {};

TEST_P(NoiseBlankerK, AveragingCoefficientByRate)
{
    CKalvexIppNoiseBlanker nb(10.0f, GetParam().rate);
    // EXPECT_EQ compares floats exactly, so K must be the table constant itself and not a computed
    // value.
    EXPECT_EQ(nb.GetK(), GetParam().k);
}

// Below 1000 Hz K is 0.01, at 1000 and 1500 Hz it is 0.005, at 3000 Hz 0.0025, from 62500 to 99999
// Hz 0.00125, and at 250000 Hz and above 0.00001. The band edges between these rows are not pinned
// down.
INSTANTIATE_TEST_SUITE_P(Table, NoiseBlankerK,
                         testing::Values(KCase{999.0f, 0.01f}, KCase{1000.0f, 0.005f}, KCase{1500.0f, 0.005f},
                                         KCase{3000.0f, 0.0025f}, KCase{62500.0f, 0.00125f},
                                         KCase{99999.0f, 0.00125f}, KCase{250000.0f, 0.00001f},
                                         KCase{2000000.0f, 0.00001f}));

TEST(NoiseBlanker, ImpulseTrainMatchesTheReferenceLoop)
{
    const size_t n = 20000;
    // Noise of amplitude 0.1 carries a 4-3j impulse (power 25) every 397 samples from index 3000
    // on. "nb 0.00125 10" gives the reference the K for 62500 Hz and the threshold 10.
    std::vector<float> x = Uniform(2 * n, 50, -0.1f, 0.1f);
    std::vector<size_t> impulses;
    for (size_t i = 3000; i < n; i += 397) {
        x[2 * i] = 4.0f;
        x[2 * i + 1] = -3.0f;
        impulses.push_back(i);
    }
    RefArrays ref = RunReference("small_kernels_reference.py", {{"xc", ToDouble(x.data(), x.size())}},
                                 "nb 0.00125 10");
    CKalvexDspNoiseBlanker node(nullptr, 0, true, 2048, 62500.0f, 10.0f, false);
    std::vector<float> y = x;
    InRandomPieces(n, 2048, 51, [&](size_t pos, int len) { node.Output(y.data() + 2 * pos, len); });
    // A tolerance of 0 demands bit-identical output, regardless of how the samples are split into
    // blocks.
    ExpectNear(y, ref["yc"], 0.0, "blanker");
    for (size_t i : impulses) {
        EXPECT_EQ(y[2 * i], 0.0f) << i;
        EXPECT_EQ(y[2 * i + 1], 0.0f) << i;
    }
    // Between the impulses, after the average has settled, the signal passes.
    size_t passed = 0;
    for (size_t i = 5000; i < n; ++i)
        passed += (y[2 * i] == x[2 * i]) ? 1 : 0;
    // Past sample 5000, more than 95% of samples must come through unchanged; blanked samples are
    // set to zero.
    EXPECT_GT(passed, (n - 5000) * 95 / 100);
}

TEST(NoiseBlanker, AfterResetTheFirstSamplesAreBlanked)
{
    CKalvexIppNoiseBlanker nb(10.0f, 62500.0f);
    std::vector<float> x(2 * 8, 0.5f), y(2 * 8);
    // The average starts at 0, so any nonzero power exceeds threshold times average, and all eight
    // samples are zeroed. The average still rises.
    nb.Blank(x.data(), y.data(), 8);
    for (float v : y)
        EXPECT_EQ(v, 0.0f);
    EXPECT_GT(nb.GetAverage(), 0.0f);
    nb.Reset();
    EXPECT_EQ(nb.GetAverage(), 0.0f);
    EXPECT_EQ(nb.GetPrevPower(), 0.0f);
}

TEST(NoiseBlanker, PowerEqualToTheLimitPasses)
{
    // The first sample has power 400 against an average of 0 and is blanked, which lifts the
    // average to 0.0025*400 = 1. The second has power 4, and the test is strictly greater than
    // 4*1, so it passes.
    CKalvexIppNoiseBlanker nb(4.0f, 3000.0f); // k = 0.0025
    ASSERT_EQ(0.0025f * 400.0f, 1.0f);         // the average after one sample of power 400
    std::vector<float> x = {20.0f, 0.0f, 2.0f, 0.0f}, y(4);
    nb.Blank(x.data(), y.data(), 2);
    EXPECT_EQ(y[0], 0.0f);  // average 0: blanked
    EXPECT_EQ(y[2], 2.0f);  // power 4 == 1 x 4: passes
    nb.Reset();
    std::vector<float> x2 = {20.0f, 0.0f, 2.0f, 0.001f};
    nb.Blank(x2.data(), y.data(), 2);
    EXPECT_EQ(y[2], 0.0f); // just above: blanked
}

TEST(NoiseBlanker, SettingsAndRefusedStride)
{
    CKalvexIppNoiseBlanker nb;
    // The threshold is given in dB and stored as a power ratio: 10 dB gives 10 and 20 dB gives
    // 100.
    nb.SetThresholdDb(10.0f);
    EXPECT_FLOAT_EQ(nb.GetThreshold(), 10.0f);
    nb.SetThresholdDb(20.0f);
    EXPECT_FLOAT_EQ(nb.GetThreshold(), 100.0f);
    try {
        // The third argument is the stride in floats per sample. Only 1 and 2 are accepted.
        CKalvexIppNoiseBlanker bad(10.0f, 1000.0f, 3);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "CKalvexIppNoiseBlanker() ERROR: stride must be 1 (real) or 2 (complex)");
    }
    // At stride 1 and 500 Hz, K is 0.01. Sample 3 (power 9) meets an average of 0 and is blanked,
    // after which the average is 0.09. Sample 1 then exceeds 1*0.09 and is blanked too.
    CKalvexIppNoiseBlanker real(1.0f, 500.0f, 1);
    std::vector<float> r = {3.0f, 1.0f, 0.0f}, out(3);
    real.Blank(r.data(), out.data(), 3);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f); // 1 > 0.01 * 9 x 1
    EXPECT_EQ(out[2], 0.0f);
}

TEST(NoiseBlanker, ChannelNodeIsBuiltDisabledAndPassesThrough)
{
    // The second argument is 1 and the fourth is false. At 250000 Hz K is 0.00001, and the
    // threshold is the default 10.
    CKalvexDspNoiseBlanker node(nullptr, 1, false, 2048, 250000.0f);
    EXPECT_STREQ(node.GetName(), "EDspNoiseBlankerCh");
    EXPECT_TRUE(node.GetPropagateOutput());
    EXPECT_EQ(node.GetKernel().GetThreshold(), 10.0f);
    EXPECT_EQ(node.GetKernel().GetK(), 0.00001f);
}

// ---------------------------------------------------------------- sub-channel oscillator

struct ToneFreqCase {
    float freq, rate, tone;
};

class SubNcoToneFrequency : public testing::TestWithParam<ToneFreqCase> {};

// The constructor takes frequency, rate and tone-buffer length. SetFrequency must place the
// normalised tone frequency in [0, 1).
TEST_P(SubNcoToneFrequency, NormalisedFrequency)
{
    const ToneFreqCase c = GetParam();
    CKalvexIppSubNco nco(0.0f, 1000.0f, 16);
    ASSERT_TRUE(nco.SetFrequency(c.freq, c.rate));
    EXPECT_FLOAT_EQ(nco.GetToneFrequency(), c.tone);
    EXPECT_GE(nco.GetToneFrequency(), 0.0f);
    EXPECT_LT(nco.GetToneFrequency(), 1.0f);
}

// +1000/62500 = 0.016 maps to 1 - 0.016 = 0.984, and -1000 maps to 0.016, so the sign is flipped
// and wrapped. 57000/250000 = 0.228 gives 0.772. 1e-4 Hz gives 0 rather than a value at 1.
INSTANTIATE_TEST_SUITE_P(Table, SubNcoToneFrequency,
                         testing::Values(ToneFreqCase{1000.0f, 62500.0f, 0.984f},
                                         ToneFreqCase{-1000.0f, 62500.0f, 0.016f}, ToneFreqCase{0.0f, 62500.0f, 0.0f},
                                         ToneFreqCase{57000.0f, 250000.0f, 0.772f},
                                         ToneFreqCase{1e-4f, 62500.0f, 0.0f}));

TEST(SubNco, CheckAtTheRateLimit)
{
    CKalvexDspSubNco node(nullptr, 0, EDspCwNco, true, 0.0f, 62500.0f, 1984);
    // Check requires |freq| to be strictly less than the rate, so ±62500 fail and ±62499 pass. The
    // node's message wraps the kernel's text with its own name and index plus " -> ".
    EXPECT_FALSE(node.Check(62500.0f));
    EXPECT_STREQ(node.GetKernel().GetMessage(), "CKalvexIppSubNco::Check() ERROR: abs(freqNco) must be < sampleRate\n");
    EXPECT_STREQ(node.GetMessage(),
                 "EDspCwNco[0] -> CKalvexIppSubNco::Check() ERROR: abs(freqNco) must be < sampleRate\n\n");
    EXPECT_TRUE(node.Check(62499.0f));
    EXPECT_TRUE(node.Check(-62499.0f));
    EXPECT_FALSE(node.Check(-62500.0f));
    EXPECT_TRUE(node.Check(0.0f)); // the stored one
    // Refused SetFrequency calls, whether for frequency or for rate, leave the kernel at 0 Hz and
    // 62500 Hz.
    EXPECT_FALSE(node.SetFrequency(70000.0f, 62500.0f));
    EXPECT_FALSE(node.SetFrequency(100.0f, 0.0f));
    EXPECT_EQ(node.GetKernel().GetFrequency(), 0.0f);
    EXPECT_EQ(node.GetKernel().GetSampleRate(), 62500.0f);
}

struct NcoCase {
    float freq, rate;
};

class SubNcoShift : public testing::TestWithParam<NcoCase> {};

TEST_P(SubNcoShift, FrequencyAndPhaseRunOnAcrossBlocks)
{
    const NcoCase c = GetParam();
    const size_t n = 30000;
    std::vector<float> x = Uniform(2 * n, 60);
    RefArrays ref = RunReference("small_kernels_reference.py", {{"xc", ToDouble(x.data(), x.size())}},
                                 "nco " + Str(c.freq) + " " + Str(c.rate));
    CKalvexDspSubNco node(nullptr, 0, EDspRttyNco, true, 0.0f, c.rate, 1984);
    // The node is built at 0 Hz and then retuned. Its tone frequency must equal the float value
    // "F" computed by the reference.
    ASSERT_TRUE(node.SetFrequency(c.freq, c.rate));
    EXPECT_FLOAT_EQ(node.GetKernel().GetToneFrequency(), (float)ref["F"][0]);
    std::vector<float> y = x;
    InRandomPieces(n, 1984, 61, [&](size_t pos, int len) { node.Output(y.data() + 2 * pos, len); });
    // "f32" is the shift using the float32 tone frequency, so it must match closely. "exact" uses
    // the exact frequency and gets a looser tolerance over 30000 samples.
    ExpectNear(y, ref["f32"], 2e-4, "float32 tone frequency");
    ExpectNear(y, ref["exact"], 2e-2, "exact shift");
}

INSTANTIATE_TEST_SUITE_P(Table, SubNcoShift,
                         testing::Values(NcoCase{1000.0f, 62500.0f}, NcoCase{-1000.0f, 62500.0f},
                                         NcoCase{57000.0f, 250000.0f}, NcoCase{-2125.0f, 15625.0f},
                                         NcoCase{0.0f, 31250.0f}));

TEST(SubNco, MovesAToneAtTheFrequencyToZeroHz)
{
    const float f = 1000.0f, rate = 62500.0f;
    CKalvexDspSubNco node(nullptr, 0, EDspCwNco, true, f, rate, 1984);
    std::vector<float> x(2 * 1984);
    // The input is exp(j(2*pi*f*i/rate + 0.4)). Mixing it down by f from phase 0 leaves the
    // constant exp(j*0.4) at every sample.
    for (int i = 0; i < 1984; ++i) {
        x[2 * i] = (float)std::cos(2.0 * M_PI * f * i / rate + 0.4);
        x[2 * i + 1] = (float)std::sin(2.0 * M_PI * f * i / rate + 0.4);
    }
    node.Output(x.data(), 1984);
    for (int i = 0; i < 1984; ++i) {
        ASSERT_NEAR(x[2 * i], std::cos(0.4), 1e-3) << i;
        ASSERT_NEAR(x[2 * i + 1], std::sin(0.4), 1e-3) << i;
    }
}

TEST(SubNco, ResetRestartsThePhaseAndLongBlocksAreProcessedInPieces)
{
    const size_t n = 100;
    std::vector<float> x = Uniform(2 * n, 70);
    RefArrays ref = RunReference("small_kernels_reference.py", {{"xc", ToDouble(x.data(), x.size())}}, "nco 300 8000");
    // The tone buffer holds 32 samples. The first call of 40 samples moves the phase on, and Reset
    // must return it to 0.
    CKalvexIppSubNco nco(300.0f, 8000.0f, 32);
    std::vector<float> y(2 * n);
    nco.ApplySubNco(reinterpret_cast<const Ipp32fc*>(x.data()), reinterpret_cast<Ipp32fc*>(y.data()), 40);
    nco.Reset();
    EXPECT_EQ(nco.GetPhase(), 0.0f);
    // The 100-sample call prints the over-length message instead of failing. It still processes
    // every sample in pieces from phase 0, so all of y matches the reference.
    const std::string out = Printed([&] {
        nco.ApplySubNco(reinterpret_cast<const Ipp32fc*>(x.data()), reinterpret_cast<Ipp32fc*>(y.data()), (int)n);
    });
    EXPECT_EQ(out, "CKalvexIppSubNco::ApplySubNco() ERROR: nSamples > _ncoBufLen!!\n");
    ExpectNear(y, ref["f32"], 1e-5, "pieces");
}

TEST(SubNco, NoToneBufferIsRefused)
{
    try {
        // A tone buffer of zero length is refused by throwing from the constructor.
        CKalvexIppSubNco nco(0.0f, 1000.0f, 0);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CKalvexIppSubNco ERROR: bad alloc\n");
    }
}
