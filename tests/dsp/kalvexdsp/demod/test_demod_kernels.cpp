// Demodulation kernels against numpy/scipy references (demod_reference.py)
// on generated signals: AM envelope, synchronous AM carrier loop with its
// lock indication, FM discriminator scale and clipping, and sideband
// selection for LSB/USB; plus the settings the kernels refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/demod/KalvexIppAmDem.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxFir.h"
#include "dsp/kalvexdsp/demod/KalvexIppFmDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppLsbDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppQSamDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppUsbDem.h"
#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/KernelTestUtil.h"

using namespace kt;

namespace {

// Views the vector's interleaved floats as complex pairs (re, im), so a vector of 2n floats gives
// n complex samples; the pointer is good only while the vector keeps its storage.
Ipp32fc* C(std::vector<float>& v)
{
    return reinterpret_cast<Ipp32fc*>(v.data());
}

// ------------------------------------------------------------------- AM

struct AmCase {
    const char* name;
    // Sample rate in Hz, given to the generator and passed to the reference.
    float rate;
    double offset; // carrier offset, Hz
    double amplitude;
    // Modulation index of the envelope: at 0.9 with amplitude 1.0, the envelope swings between 0.1
    // and 1.9.
    double depth;
    // Frequency of the modulating tone in Hz.
    double fm;
};

// Built once and shared by the test instantiation and by All(); each name becomes both a test-name
// suffix and a key in the reference run. am7k has a negative offset, so its carrier turns
// clockwise.
const std::vector<AmCase>& AmCases()
{
    static const std::vector<AmCase> cases = {
        {"am31k", 31250.0f, 300.0, 0.4, 0.3, 1000.0},
        {"am7k", 7812.5f, -120.0, 0.05, 0.3, 1000.0},
        {"am62k_deep", 62500.0f, 2500.0, 1.0, 0.9, 700.0},
    };
    return cases;
}

// A (1 + depth cos(2 pi fm t)) exp(j (2 pi offset t + 0.7)), interleaved.
std::vector<float> AmSignal(double rate, double offset, double a, double depth, double fm, size_t n)
{
    // Two floats per complex sample.
    std::vector<float> x(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const double t = (double)i / rate;
        const double env = a * (1.0 + depth * std::cos(2.0 * kPi * fm * t));
        // Taking the fractional cycle count keeps the phase argument bounded as t grows, so cos
        // and sin do not lose precision late in long signals; for a negative offset fmod gives a
        // value in (-1, 0], which is still a whole number of cycles away.
        const double ph = 2.0 * kPi * std::fmod(offset * t, 1.0) + 0.7;
        x[2 * i] = (float)(env * std::cos(ph));
        x[2 * i + 1] = (float)(env * std::sin(ph));
    }
    return x;
}

// ------------------------------------------------------------------ SAM

struct SamCase {
    const char* name;
    float rate;
    double offset;
    double amplitude;
    // Selects CKalvexIppQSamDem, whose output is complex, two floats per sample.
    bool quad;
    // Signal length; n = seconds x rate, truncated, e.g. 2.5 x 7812.5 gives 19531 samples for
    // sam7k_m25.
    double seconds;
    float sigma; // added complex noise
};

const std::vector<SamCase>& SamCases()
{
    static const std::vector<SamCase> cases = {
        {"sam31k_p10", 31250.0f, 10.0, 0.5, false, 1.5, 0.0f},
        {"sam7k_m25", 7812.5f, -25.0, 0.3, false, 2.5, 0.0f},
        {"sam62k_p10_noise", 62500.0f, 10.0, 0.5, false, 1.0, 0.02f},
        {"qsam31k_p10", 31250.0f, 10.0, 0.5, true, 1.0, 0.0f},
    };
    return cases;
}

// Block length of every SAM Demodulate call; the lock counter is sampled once per block and the
// length goes to the reference, so both evaluate lock at the same boundaries. For sam31k_p10,
// 46875 samples give 23 full blocks and a last one of 1243.
constexpr int kSamBlock = 1984;

// One case's input, output, per-block lock record and the loop gains read from the kernel.
struct SamRun {
    std::vector<float> x, y;
    // One entry per block, taken after that block's Demodulate call.
    std::vector<int> lock;
    std::vector<bool> locked;
    double alpha = 0, beta = 0;
};

// Generates the AM test signal, adds seeded noise when sigma is positive, and feeds it block by
// block to the chosen kernel, recording lock counter and flag after each block.
SamRun RunSam(const SamCase& c, unsigned seed)
{
    SamRun r;
    const size_t n = (size_t)(c.seconds * c.rate);
    r.x = AmSignal(c.rate, c.offset, c.amplitude, 0.3, 1000.0, n);
    if (c.sigma > 0.0f) {
        std::vector<float> noise = Noise(2 * n, c.sigma, seed);
        for (size_t i = 0; i < r.x.size(); ++i)
            r.x[i] += noise[i];
    }
    // Both kernels are built but only the one chosen by quad is fed; binding a CKalvexIppSamDem&
    // to qsam compiles only because CKalvexIppQSamDem derives from CKalvexIppSamDem, which lets
    // gains and lock state be read through k for either.
    CKalvexIppSamDem sam(c.rate);
    CKalvexIppQSamDem qsam(c.rate);
    CKalvexIppSamDem& k = c.quad ? qsam : sam;
    // Gains are read before any sample is processed.
    r.alpha = k.GetAlpha();
    r.beta = k.GetBeta();
    // Quadrature output is complex and needs 2n floats; the plain output is one float per sample.
    r.y.assign(c.quad ? 2 * n : n, 0.0f);
    for (size_t pos = 0; pos < n; pos += kSamBlock) {
        // The last block is shorter when n is not a multiple of kSamBlock.
        const int len = (int)std::min<size_t>(kSamBlock, n - pos);
        // pos counts complex samples, so C(...) + pos advances two floats per step on both
        // quadrature buffers.
        if (c.quad)
            qsam.Demodulate(C(r.x) + pos, C(r.y) + pos, len);
        else
            sam.Demodulate(C(r.x) + pos, r.y.data() + pos, len);
        r.lock.push_back(k.GetLockCounter());
        r.locked.push_back(k.IsLocked());
    }
    return r;
}

// ------------------------------------------------------------------- FM

struct FmCase {
    const char* name;
    // Constructor arguments of CKalvexIppFmDem, in that order.
    float bw, fraction, rate;
    double deviation, fm, offset;
    bool oneCall; // whole signal in one Demodulate call
};

// bw_below_floor is raised to the floor of fraction x rate / 5 = 5000 Hz; clipped_dev8k drives
// 8000 Hz deviation into a full scale of 9000 / 1.6 = 5625 Hz, so its output clips.
const std::vector<FmCase>& FmCases()
{
    static const std::vector<FmCase> cases = {
        {"nbfm_dev2k", 9000.0f, 0.8f, 31250.0f, 2000.0, 1000.0, 150.0, false},
        {"nbfm_7k", 2000.0f, 0.8f, 7812.5f, 500.0, 400.0, -60.0, false},
        {"bw_below_floor", 500.0f, 0.8f, 31250.0f, 2000.0, 1000.0, 0.0, false},
        {"fraction_half", 6000.0f, 0.5f, 62500.0f, 3000.0, 1500.0, 300.0, true},
        {"clipped_dev8k", 9000.0f, 0.8f, 31250.0f, 8000.0, 1000.0, 0.0, true},
    };
    return cases;
}

// Phase is the carrier offset plus (dev / fm) sin(2 pi fm t), so the instantaneous frequency is
// offset + dev cos(2 pi fm t); for nbfm_dev2k the modulation index is 2000 / 1000 = 2.
std::vector<float> FmSignal(double rate, double dev, double fm, double offset, size_t n)
{
    std::vector<float> x(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const double t = (double)i / rate;
        const double ph =
            2.0 * kPi * std::fmod(offset * t, 1.0) + (dev / fm) * std::sin(2.0 * kPi * std::fmod(fm * t, 1.0)) + 0.2;
        // Constant amplitude 0.7: the envelope carries no information, only the phase does.
        x[2 * i] = (float)(0.7 * std::cos(ph));
        x[2 * i + 1] = (float)(0.7 * std::sin(ph));
    }
    return x;
}

// ------------------------------------------------------------------ SSB

struct SsbCase {
    const char* name;
    float rate;
    // Chooses the kernel, the side of the IF filter and the sign of the pass band.
    bool usb;
    double wanted, wantedAmp;     // IF frequency (signed) and amplitude
    double unwanted, unwantedAmp; // on the other side
};

// Each wanted tone lies inside 300..2700 Hz on the chosen side (negative frequencies for LSB), and
// the unwanted one lies on the opposite side.
const std::vector<SsbCase>& SsbCases()
{
    static const std::vector<SsbCase> cases = {
        {"usb7k", 7812.5f, true, 1000.0, 0.4, -1500.0, 0.2},
        {"lsb7k", 7812.5f, false, -1200.0, 0.3, 800.0, 0.25},
        {"usb15k", 15625.0f, true, 2000.0, 0.2, -700.0, 0.4},
        {"lsb15k", 15625.0f, false, -500.0, 0.1, 1100.0, 0.5},
    };
    return cases;
}

// Pass band of the sideband filter: 300 .. 2700 Hz on the chosen side.
constexpr double kSsbLo = 300.0, kSsbHi = 2700.0;

// direct is the kernel applied to the unfiltered input; chain is the kernel applied after the
// sideband FIR.
struct SsbRun {
    std::vector<float> x, direct, chain;
};

// One second of two complex tones (n equals the rate), demodulated both directly and through the
// sideband filter.
SsbRun RunSsb(const SsbCase& c)
{
    SsbRun r;
    const size_t n = (size_t)c.rate;
    r.x.assign(2 * n, 0.0f);
    AddCplxTone(r.x, 0, n, c.wantedAmp, c.wanted, c.rate, 0.3);
    AddCplxTone(r.x, 0, n, c.unwantedAmp, c.unwanted, c.rate, 1.3);
    // The IF filter keeps one side; the kernel then takes the real part.
    const double centre = (c.usb ? 1.0 : -1.0) * 0.5 * (kSsbLo + kSsbHi);
    // Centre and width are divided by the rate, giving cycles per sample: for usb7k 1500 / 7812.5
    // = 0.192 and 2400 / 7812.5 = 0.3072; LSB uses a centre of -0.192.
    CKalvexIppCplxFir fir(2048, 512, (float)(centre / c.rate), (float)((kSsbHi - kSsbLo) / c.rate),
                          KALVEXFIR_MODE_DIRECT);
    // Initialize is called once before the first DirectFilter call.
    fir.Initialize();
    std::vector<float> filtered(2 * n);
    // The filter runs in randomly sized pieces (seed 9), so the filtered output depends on state
    // carried between calls.
    InRandomPieces(n, 1984, 9, [&](size_t pos, int len) { fir.DirectFilter(C(r.x) + pos, C(filtered) + pos, len); });
    r.direct.assign(n, 0.0f);
    r.chain.assign(n, 0.0f);
    if (c.usb) {
        CKalvexIppUsbDem usb;
        // The whole unfiltered signal in one call; the result is compared exactly with the
        // reference in KernelTakesTheRealPart.
        usb.Demodulate(C(r.x), r.direct.data(), (int)n);
        // The same kernel instance then takes the filtered IF in random pieces (seed 10).
        InRandomPieces(n, 1984, 10,
                       [&](size_t pos, int len) { usb.Demodulate(C(filtered) + pos, r.chain.data() + pos, len); });
    } else {
        CKalvexIppLsbDem lsb;
        lsb.Demodulate(C(r.x), r.direct.data(), (int)n);
        InRandomPieces(n, 1984, 10,
                       [&](size_t pos, int len) { lsb.Demodulate(C(filtered) + pos, r.chain.data() + pos, len); });
    }
    return r;
}

// ----------------------------------------------------- one reference run

struct Results {
    // Outputs per case name: AM and FM audio, SAM runs and SSB runs.
    std::map<std::string, std::vector<float>> am, fm;
    std::map<std::string, SamRun> sam;
    std::map<std::string, SsbRun> ssb;
    // Every array the Python reference returns, keyed by name.
    RefArrays ref;
};

// The lambda runs on the first call only; it runs every kernel case, stores inputs, outputs and
// parameters under "<kind>.<case>.x/.out/.p", and calls the reference script once for all of them,
// so every test shares one set of results.
const Results& All()
{
    static const Results res = [] {
        Results r;
        RefArrays in;
        for (const auto& c : AmCases()) {
            // Half a second of signal, e.g. 15625 samples for am31k.
            const size_t n = (size_t)(0.5 * c.rate);
            std::vector<float> x = AmSignal(c.rate, c.offset, c.amplitude, c.depth, c.fm, n);
            std::vector<float> y(n);
            CKalvexIppAmDem am;
            // The AM kernel is fed in random pieces (seed 20), so its output must not depend on
            // where the blocks are cut.
            InRandomPieces(n, 3000, 20, [&](size_t pos, int len) { am.Demodulate(C(x) + pos, y.data() + pos, len); });
            const std::string k = std::string("am.") + c.name;
            in[k + ".x"] = ToD(x);
            in[k + ".out"] = ToD(y);
            in[k + ".p"] = {c.rate, c.fm, 0.0};
            r.am[c.name] = y;
        }
        // The seed increases per SAM case (30 to 33) and carries on into the FM cases fed in
        // pieces (34 to 36); oneCall cases take no seed.
        unsigned seed = 30;
        for (const auto& c : SamCases()) {
            SamRun run = RunSam(c, seed++);
            const std::string k = std::string("sam.") + c.name;
            in[k + ".x"] = ToD(run.x);
            // Measured: the output, or the left channel of the quadrature one.
            std::vector<double> measured;
            // Stride 2 keeps only the left (real) channel of quadrature output.
            for (size_t i = 0; i < run.y.size(); i += c.quad ? 2 : 1)
                measured.push_back(run.y[i]);
            in[k + ".out"] = measured;
            // The last value is where the second half starts, e.g. 0.5 x 1.5 x 31250 = 23437.5 for
            // sam31k_p10; the lock-dependent measurements use only the samples after it.
            in[k + ".p"] = {c.rate, (double)kSamBlock, c.quad ? 1.0 : 0.0, 1000.0, 0.5 * c.seconds * c.rate};
            r.sam[c.name] = std::move(run);
        }
        for (const auto& c : FmCases()) {
            // oneCall cases use 20000 samples in a single call; the others use 0.3 s in pieces,
            // e.g. 9375 samples for nbfm_dev2k.
            const size_t n = c.oneCall ? 20000 : (size_t)(0.3 * c.rate);
            std::vector<float> x = FmSignal(c.rate, c.deviation, c.fm, c.offset, n);
            std::vector<float> y(n);
            CKalvexIppFmDem fm(c.bw, c.fraction, c.rate);
            if (c.oneCall)
                fm.Demodulate(C(x), y.data(), (int)n);
            else
                InRandomPieces(n, 3000, seed++,
                               [&](size_t pos, int len) { fm.Demodulate(C(x) + pos, y.data() + pos, len); });
            const std::string k = std::string("fm.") + c.name;
            in[k + ".x"] = ToD(x);
            in[k + ".out"] = ToD(y);
            in[k + ".p"] = {c.bw, c.fraction, c.rate, c.fm, 0.0};
            r.fm[c.name] = y;
        }
        for (const auto& c : SsbCases()) {
            SsbRun run = RunSsb(c);
            const std::string k = std::string("ssb.") + c.name;
            // Signed pass-band edges: USB 300..2700 Hz, LSB -2700..-300 Hz.
            const double lo = c.usb ? kSsbLo : -kSsbHi, hi = c.usb ? kSsbHi : -kSsbLo;
            in[k + ".x"] = ToD(run.x);
            // The reference measures the filtered chain output; the direct output is kept only for
            // the exact real-part check.
            in[k + ".out"] = ToD(run.chain);
            in[k + ".p"] = {c.rate, lo, hi, c.wanted, c.unwanted, 2048.0};
            r.ssb[c.name] = std::move(run);
        }
        r.ref = RunReference("demod_reference.py", in);
        return r;
    }();
    return res;
}

// A missing key records a non-fatal failure naming it and returns an empty vector rather than
// dereferencing end().
const std::vector<double>& Ref(const std::string& key)
{
    static const std::vector<double> empty;
    const auto& ref = All().ref;
    auto it = ref.find(key);
    EXPECT_NE(it, ref.end()) << key;
    return it == ref.end() ? empty : it->second;
}

// An empty array gives NaN, so any EXPECT_NEAR against it fails instead of reading past the end.
double Ref1(const std::string& key)
{
    const auto& v = Ref(key);
    return v.empty() ? std::nan("") : v[0];
}

// Uses the case name as the parameter suffix; gtest needs these names unique and made only of
// letters, digits and underscores.
template <class T>
std::string CaseName(const testing::TestParamInfo<T>& i)
{
    return std::string(i.param.name);
}

} // namespace

// ------------------------------------------------------------------- AM

class AmDem : public testing::TestWithParam<AmCase> {};

// The tolerance scales with the envelope peak A(1 + depth): for am7k that is 1e-6 x 0.05 x 1.3 =
// 6.5e-8.
TEST_P(AmDem, EnvelopeMatchesNumpyAndCarriesTheModulationDepth)
{
    const AmCase& c = GetParam();
    const std::string k = std::string("am.") + c.name;
    const std::vector<float>& y = All().am.at(c.name);
    EXPECT_LE(MaxAbsDiff(y, Ref(k + ".y")), 1e-6 * c.amplitude * (1.0 + c.depth));
    EXPECT_NEAR(Ref1(k + ".depth"), c.depth, 2e-3);
    EXPECT_NEAR(Ref1(k + ".dc"), c.amplitude, 1e-3 * c.amplitude);
}

INSTANTIATE_TEST_SUITE_P(Table, AmDem, testing::ValuesIn(AmCases()), CaseName<AmCase>);

// Zero and negative lengths must leave the output alone; an all-zero input must give exact zeros.
TEST(AmDem, EmptyAndZeroBlocks)
{
    CKalvexIppAmDem am;
    std::vector<float> x(2 * 64, 0.0f), y(64, -1.0f);
    am.Demodulate(C(x), y.data(), 0);
    am.Demodulate(C(x), y.data(), -5);
    EXPECT_EQ(y[0], -1.0f); // nothing written
    am.Demodulate(C(x), y.data(), 64);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

// ------------------------------------------------------------------ SAM

class SamDem : public testing::TestWithParam<SamCase> {};

// gains[0] is not checked here; gains[1] and gains[2] are the model's alpha and beta. The lock
// counter may differ from the model by up to 2 in any block.
TEST_P(SamDem, CarrierLoopMatchesTheModelAndLocks)
{
    const SamCase& c = GetParam();
    const SamRun& run = All().sam.at(c.name);
    const std::string k = std::string("sam.") + c.name;
    const std::vector<double>& gains = Ref(k + ".gains");
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_NEAR(run.alpha, gains[1], 1e-12);
    EXPECT_NEAR(run.beta, gains[2], 1e-14);
    EXPECT_LE(MaxAbsDiff(run.y, Ref(k + ".y")), 1e-5);
    const std::vector<double>& lock = Ref(k + ".lock");
    ASSERT_EQ(lock.size(), run.lock.size());
    for (size_t b = 0; b < lock.size(); ++b) {
        EXPECT_NEAR(run.lock[b], lock[b], 2) << "block " << b;
        // The flag is evaluated at the end of each block.
        EXPECT_EQ(run.locked[b], run.lock[b] > CKalvexIppSamDem::kLockThreshold) << "block " << b;
    }
    // Every case must be locked after its final block.
    EXPECT_TRUE(run.locked.back());
}

TEST_P(SamDem, LockedOutputCarriesTheCarrierAndItsModulation)
{
    const SamCase& c = GetParam();
    const std::string k = std::string("sam.") + c.name;
    // Over the second half of the signal the loop has locked: SAM gives
    // 2 I' = 2 A (1 + 0.3 cos); the quadrature output gives I' + Q' = I' on
    // its left channel, since Q' is then zero.
    const double dc = (c.quad ? 1.0 : 2.0) * c.amplitude;
    EXPECT_NEAR(Ref1(k + ".dc"), dc, 0.01 * dc);
    EXPECT_NEAR(Ref1(k + ".depth"), 0.3, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Table, SamDem, testing::ValuesIn(SamCases()), CaseName<SamCase>);

// tan(pi / 312.5) is tan(pi x 100 / 31250), the same form checked at 62500 Hz in the reset test;
// with b = 0.010053, alpha = 4 x 1.414 x b is about 0.05686 and beta = 4 b^2 about 0.000404.
TEST(SamDem, LoopGainsAt31250Hz)
{
    CKalvexIppSamDem k(31250.0f);
    const double b = std::tan(kPi / 312.5);
    EXPECT_NEAR(b, 0.010053, 1e-6);
    EXPECT_NEAR(k.GetAlpha(), 4.0 * 1.414 * b, 1e-12);
    EXPECT_NEAR(k.GetBeta(), 4.0 * b * b, 1e-14);
    EXPECT_NEAR(k.GetAlpha(), 0.05686, 1e-5);
    EXPECT_NEAR(k.GetBeta(), 0.000404, 1e-6);
}

// A constant real input of 0.25 must give exactly 2 x 0.25 = 0.5 with the loop phase unmoved; the
// imaginary input is zero, so the carrier average's Q stays exactly 0.
TEST(SamDem, AlignedCarrierGivesTwiceItsAmplitude)
{
    CKalvexIppSamDem k(31250.0f);
    // theta = 0 at construction: a real carrier is already aligned.
    std::vector<float> x(2 * 256, 0.0f), y(256);
    for (int i = 0; i < 256; ++i)
        x[2 * i] = 0.25f;
    k.Demodulate(C(x), y.data(), 256);
    for (float v : y)
        ASSERT_NEAR(v, 0.5f, 1e-7);
    EXPECT_NEAR(k.GetPhase(), 0.0, 1e-12);
    double i = 0, q = 0;
    k.GetCarrierAverage(i, q);
    EXPECT_GT(i, 0.0);
    EXPECT_EQ(q, 0.0);
}

// One second of locked AM in kSamBlock blocks, then two seconds of noise (sigma 0.1, seed 77); in
// every noise block the flag must agree with the counter, lock must drop at some point, and the
// audio must stay finite.
TEST(SamDem, LockIsLostWhenTheCarrierGoes)
{
    CKalvexIppSamDem k(31250.0f);
    std::vector<float> x = AmSignal(31250.0, 10.0, 0.5, 0.3, 1000.0, 31250);
    std::vector<float> y(31250);
    for (size_t pos = 0; pos < 31250; pos += kSamBlock) {
        const int len = (int)std::min<size_t>(kSamBlock, 31250 - pos);
        k.Demodulate(C(x) + pos, y.data() + pos, len);
    }
    ASSERT_TRUE(k.IsLocked());
    // Noise only: the carrier average wanders and the counter runs down.
    std::vector<float> noise = Noise(2 * 62500, 0.1f, 77);
    std::vector<float> yn(62500);
    bool lost = false;
    for (size_t pos = 0; pos < 62500; pos += kSamBlock) {
        const int len = (int)std::min<size_t>(kSamBlock, 62500 - pos);
        k.Demodulate(C(noise) + pos, yn.data() + pos, len);
        EXPECT_EQ(k.IsLocked(), k.GetLockCounter() > CKalvexIppSamDem::kLockThreshold);
        lost = lost || !k.IsLocked();
    }
    EXPECT_TRUE(lost);
    EXPECT_TRUE(AllFinite(yn.data(), yn.size()));
}

// The rate change takes effect in the gains (alpha at 62500 Hz) while Reset zeroes counter,
// integrator and carrier average; the phase survives both and stays inside [0, 2 pi).
TEST(SamDem, ResetClearsTheLoopButKeepsThePhase)
{
    CKalvexIppQSamDem k(31250.0f);
    std::vector<float> x = AmSignal(31250.0, 10.0, 0.5, 0.3, 1000.0, 8000);
    std::vector<float> y(2 * 8000);
    k.Demodulate(C(x), C(y), 8000);
    const double phase = k.GetPhase();
    EXPECT_GT(k.GetLockCounter(), 0);
    EXPECT_NE(k.GetIntegrator(), 0.0);
    k.SetSampleRate(62500.0f);
    k.Reset();
    EXPECT_EQ(k.GetPhase(), phase);
    EXPECT_EQ(k.GetLockCounter(), 0);
    EXPECT_FALSE(k.IsLocked());
    EXPECT_EQ(k.GetIntegrator(), 0.0);
    double i = 1, q = 1;
    k.GetCarrierAverage(i, q);
    EXPECT_EQ(i, 0.0);
    EXPECT_EQ(q, 0.0);
    EXPECT_NEAR(k.GetAlpha(), 4.0 * 1.414 * std::tan(100.0 * kPi / 62500.0), 1e-12);
    EXPECT_GE(phase, 0.0);
    EXPECT_LT(phase, 2.0 * kPi);
}

// Zero, negative, too-low (200, 100 Hz), NaN and infinite rates are refused by both constructors
// and by SetSampleRate; a refused SetSampleRate leaves the rate at 31250 Hz.
TEST(SamDem, InvalidRatesAreRefused)
{
    const float bad[] = {0.0f, -31250.0f, 200.0f, 100.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    for (float r : bad) {
        EXPECT_THROW(CKalvexIppSamDem k(r), std::invalid_argument) << r;
        EXPECT_THROW(CKalvexIppQSamDem k(r), std::invalid_argument) << r;
    }
    CKalvexIppSamDem k(31250.0f);
    for (float r : bad)
        EXPECT_THROW(k.SetSampleRate(r), std::invalid_argument) << r;
    EXPECT_FLOAT_EQ(k.GetSampleRate(), 31250.0f);
    // Silence and zero blocks give zeros, never NaN.
    std::vector<float> z(2 * 500, 0.0f), y(500, 1.0f);
    k.Demodulate(C(z), y.data(), 500);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
    // A zero-length block is only required not to throw or crash; no output is checked.
    k.Demodulate(C(z), y.data(), 0);
}

// ------------------------------------------------------------------- FM

class FmDem : public testing::TestWithParam<FmCase> {};

// The gain must agree with the reference to 1e-6 relative.
TEST_P(FmDem, DiscriminatorMatchesNumpy)
{
    const FmCase& c = GetParam();
    const std::string k = std::string("fm.") + c.name;
    CKalvexIppFmDem fm(c.bw, c.fraction, c.rate);
    EXPECT_NEAR(fm.GetDiscriminatorGain(), Ref1(k + ".k"), 1e-6 * Ref1(k + ".k"));
    EXPECT_NEAR(fm.GetFullScaleDeviation(), Ref1(k + ".fullscale"), 1e-3);
    const std::vector<float>& y = All().fm.at(c.name);
    EXPECT_LE(MaxAbsDiff(y, Ref(k + ".y")), 1e-4);
}

TEST_P(FmDem, AudioAmplitudeIsTheDeviationOverFullScale)
{
    const FmCase& c = GetParam();
    const std::string k = std::string("fm.") + c.name;
    const std::vector<float>& y = All().fm.at(c.name);
    const double fullScale = Ref1(k + ".fullscale");
    // The linear branch needs deviation plus offset within full scale: nbfm_dev2k has 2150 <=
    // 5625, while clipped_dev8k has 8000 > 5625 and takes the clip branch.
    if (c.deviation + std::fabs(c.offset) <= fullScale) {
        // An output of 1.0 is a deviation of m / (2 fraction) Hz; the phase
        // step over one sample (a first difference) scales a modulating
        // tone by sin(pi fm / rate) / (pi fm / rate).
        const double u = kPi * c.fm / c.rate;
        const double want = c.deviation / fullScale * std::sin(u) / u;
        EXPECT_NEAR(Ref1(k + ".amp"), want, 0.002 * want);
    } else {
        // Starting both limits at 0 means each clip value must actually be reached for the checks
        // to pass.
        float lo = 0, hi = 0;
        for (float v : y) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_EQ(hi, CKalvexIppFmDem::kClipHigh);
        EXPECT_EQ(lo, CKalvexIppFmDem::kClipLow);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FmDem, testing::ValuesIn(FmCases()), CaseName<FmCase>);

TEST(FmDem, NineKilohertzAt31250Hz)
{
    CKalvexIppFmDem fm(9000.0f, 0.8f, 31250.0f);
    // m = 9000, K = 0.8 x 31250 / (pi 9000), full scale 9000 / 1.6 Hz.
    EXPECT_NEAR(fm.GetDiscriminatorGain(), 0.8 * 31250.0 / (kPi * 9000.0), 1e-6);
    // 0.8 x 31250 / (pi x 9000) = 25000 / 28274 = 0.8842; the floor for the SetParams call is 0.8
    // x 31250 / 5 = 5000 Hz.
    EXPECT_NEAR(fm.GetDiscriminatorGain(), 0.8842, 1e-4);
    EXPECT_NEAR(fm.GetFullScaleDeviation(), 5625.0, 1e-3);
    EXPECT_FLOAT_EQ(fm.GetHalfBandwidth(), 4500.0f);
    EXPECT_FLOAT_EQ(fm.GetGain(), 1.0f);
    // A bandwidth below fraction x rate / 5 is raised to it: K = 5 / pi.
    fm.SetParams(1000.0f, 0.8f, 31250.0f);
    EXPECT_NEAR(fm.GetDiscriminatorGain(), 5.0 / kPi, 1e-6);
}

// Each refused set (zero or negative rate, fraction at or below 0 or above 1, negative bandwidth,
// any NaN) must throw and leave gain and rate as they were; SCOPED_TRACE names only the rate.
TEST(FmDem, InvalidParametersAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Bad {
        float bw, fraction, rate;
    };
    const Bad bad[] = {{9000, 0.8f, 0},    {9000, 0.8f, -1},  {9000, 0, 31250}, {9000, -0.5f, 31250},
                       {9000, 1.5f, 31250}, {-1, 0.8f, 31250}, {nan, 0.8f, 31250}, {9000, nan, 31250},
                       {9000, 0.8f, nan},   {0, 0, 0}};
    CKalvexIppFmDem fm(9000.0f, 0.8f, 31250.0f);
    const float k = fm.GetDiscriminatorGain();
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.rate);
        EXPECT_THROW(fm.SetParams(b.bw, b.fraction, b.rate), std::invalid_argument);
        EXPECT_EQ(fm.GetDiscriminatorGain(), k);
        EXPECT_FLOAT_EQ(fm.GetSampleRate(), 31250.0f);
        EXPECT_THROW(CKalvexIppFmDem(b.bw, b.fraction, b.rate), std::invalid_argument);
    }
}

// Silence must give exact zeros; NaN and infinite samples must give finite audio and a finite
// stored previous sample, so the next clean block is also finite.
TEST(FmDem, SilenceAndNonFiniteSamplesGiveFiniteAudio)
{
    CKalvexIppFmDem fm(9000.0f, 0.8f, 31250.0f);
    std::vector<float> z(2 * 1000, 0.0f), y(1000, 1.0f);
    fm.Demodulate(C(z), y.data(), 1000);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
    std::vector<float> x = FmSignal(31250.0, 2000.0, 1000.0, 0.0, 1000);
    x[2 * 500] = std::numeric_limits<float>::quiet_NaN();
    x[2 * 999 + 1] = std::numeric_limits<float>::infinity();
    fm.Demodulate(C(x), y.data(), 1000);
    EXPECT_TRUE(AllFinite(y.data(), y.size()));
    const Ipp32fc prev = fm.GetPrevSample();
    EXPECT_TRUE(std::isfinite(prev.re) && std::isfinite(prev.im));
    std::vector<float> x2 = FmSignal(31250.0, 2000.0, 1000.0, 0.0, 1000);
    fm.Demodulate(C(x2), y.data(), 1000);
    EXPECT_TRUE(AllFinite(y.data(), y.size()));
}

// ------------------------------------------------------------------ SSB

class SsbDem : public testing::TestWithParam<SsbCase> {};

// Exact equality: the direct output must match the reference bit for bit.
TEST_P(SsbDem, KernelTakesTheRealPart)
{
    const SsbCase& c = GetParam();
    const SsbRun& run = All().ssb.at(c.name);
    EXPECT_EQ(MaxAbsDiff(run.direct, Ref(std::string("ssb.") + c.name + ".y")), 0.0);
}

// ref_a1 and ref_a2 come from the reference's ideal filter; a1 and a2 are the tone amplitudes it
// measures in the kernel chain's audio.
TEST_P(SsbDem, FilteredIfGivesTheWantedSidebandOnly)
{
    const SsbCase& c = GetParam();
    const std::string k = std::string("ssb.") + c.name;
    // The ideal sideband filter keeps the wanted tone whole and drops the
    // other one.
    EXPECT_NEAR(Ref1(k + ".ref_a1"), c.wantedAmp, 1e-3 * c.wantedAmp);
    EXPECT_LT(Ref1(k + ".ref_a2"), 1e-3 * c.unwantedAmp);
    // The demodulated audio matches it: wanted within 0.5 dB, the other
    // sideband at least 40 dB down.
    EXPECT_NEAR(20.0 * std::log10(Ref1(k + ".a1") / Ref1(k + ".ref_a1")), 0.0, 0.5);
    // Measured against the input amplitude: for lsb15k, 0.5 at -40 dB means a2 must stay below
    // 0.005.
    EXPECT_LT(20.0 * std::log10(Ref1(k + ".a2") / c.unwantedAmp), -40.0);
}

INSTANTIATE_TEST_SUITE_P(Table, SsbDem, testing::ValuesIn(SsbCases()), CaseName<SsbCase>);

// Lengths 0 and -1 must leave the sentinel -2 in y[0].
TEST(SsbDem, EmptyBlocksWriteNothing)
{
    CKalvexIppUsbDem usb;
    CKalvexIppLsbDem lsb;
    std::vector<float> x(2 * 8, 0.5f), y(8, -2.0f);
    usb.Demodulate(C(x), y.data(), 0);
    lsb.Demodulate(C(x), y.data(), -1);
    EXPECT_EQ(y[0], -2.0f);
}
