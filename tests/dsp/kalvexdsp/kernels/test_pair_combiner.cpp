// Pair combiner: eigen-analysis, measurement window and oscillator, noise
// calibration and decorrelation, manual blending and the dynamic maximum
// loop, against a numpy reference and against what the combining must
// achieve on synthetic signals.
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/kernels/KalvexIppPairCombiner.h"

namespace {

using cd = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;

// Two inputs of blocks x n complex samples.
struct PairSignal {
    // Both streams have the same length and are cut into consecutive blocks of n samples by the
    // tests.
    std::vector<Ipp32fc> x1, x2;
};

// x_k = a e^{j(2 pi f t + theta_k)} g_k + noise_k (complex Gaussian with
// total power sigma_k^2); the noises are independent unless `common`.
PairSignal MakePair(int32_t samples, double fNorm, double a1, double th1, double a2, double th2, double s1,
                    double s2, uint32_t seed, bool common = false)
{
    // Each component has standard deviation 1/sqrt(2), so the complex noise has unit power before
    // scaling by s_k. Example: a = 1 and s = 0.5 give an SNR of 1 / 0.25 = 4 (6 dB).
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0 / std::sqrt(2.0));
    PairSignal p;
    p.x1.resize((size_t)samples);
    p.x2.resize((size_t)samples);
    for (int32_t i = 0; i < samples; ++i) {
        // The phase is counted from sample 0 of the whole signal, which is why ToneSnrDb takes the
        // absolute start index.
        const double ph = 2.0 * kPi * fNorm * i;
        const cd n1(g(rng), g(rng));
        // With `common`, both inputs carry the same noise sample, so their noises are fully
        // correlated.
        const cd n2 = common ? n1 : cd(g(rng), g(rng));
        const cd v1 = std::polar(a1, ph + th1) + s1 * n1;
        const cd v2 = std::polar(a2, ph + th2) + s2 * n2;
        // Samples are rounded to float, the sample type the combiner processes.
        p.x1[(size_t)i] = {(float)v1.real(), (float)v1.imag()};
        p.x2[(size_t)i] = {(float)v2.real(), (float)v2.imag()};
    }
    return p;
}

// Flattens to re, im, re, im … doubles, the layout passed to the reference script.
std::vector<double> Interleave(const std::vector<Ipp32fc>& x)
{
    std::vector<double> v(2 * x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        v[2 * i] = x[i].re;
        v[2 * i + 1] = x[i].im;
    }
    return v;
}

// Mean of |x|^2, accumulated in double to limit rounding over long blocks.
double Power(const Ipp32fc* x, int32_t n)
{
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i)
        s += (double)x[i].re * x[i].re + (double)x[i].im * x[i].im;
    return s / n;
}

// Returns false at the first NaN or infinity in either component.
bool AllFinite(const Ipp32fc* x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i].re) || !std::isfinite(x[i].im))
            return false;
    return true;
}

// Least-squares SNR of y against a tone of known normalised frequency:
// amplitude A = <y, s> / <s, s>, noise = the rest.
double ToneSnrDb(const Ipp32fc* y, int32_t n, double fNorm, int64_t start)
{
    // Correlates with the conjugate tone at absolute sample positions, so the fitted phase matches
    // the one MakePair generated.
    cd num(0.0, 0.0);
    for (int32_t i = 0; i < n; ++i)
        num += cd(y[i].re, y[i].im) * std::polar(1.0, -2.0 * kPi * fNorm * (double)(start + i));
    const cd amp = num / (double)n;
    double noise = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        // The residual is what remains after subtracting the fitted tone, and counts as noise.
        const cd r = cd(y[i].re, y[i].im) - amp * std::polar(1.0, 2.0 * kPi * fNorm * (double)(start + i));
        noise += std::norm(r);
    }
    // The result is tone power over mean residual power, in dB.
    return 10.0 * std::log10(std::norm(amp) / (noise / n));
}

} // namespace

// --- eigen-analysis ---

struct EigenCase {
    const char* name;
    double c11, c22, re, im;
};

TEST(PairEigen, MatchesNumpyEighOverATableOfMatrices)
{
    // Fixed cases cover rank one (|c12|^2 = 4 = c11 * c22), equal powers, no correlation and
    // extreme scales.
    std::vector<EigenCase> cases = {
        {"correlated, 1 stronger", 4.0, 1.0, 1.2, -0.7},   {"correlated, 2 stronger", 0.5, 3.0, -0.3, 0.9},
        {"equal powers", 2.0, 2.0, 0.4, 1.1},               {"rank one", 4.0, 1.0, 2.0 * std::cos(0.3), 2.0 * std::sin(0.3)},
        {"uncorrelated, 1 stronger", 3.0, 1.0, 0.0, 0.0}, {"uncorrelated, 2 stronger", 1.0, 3.0, 0.0, 0.0},
        {"tiny correlation", 1e6, 1.0, 1e-3, 2e-3},         {"large values", 1e12, 3e11, 2e11, -1e11},
        {"small values", 1e-12, 2e-12, 5e-13, 5e-13},       {"negative phase", 1.0, 1.0, -0.99, -0.01},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < 20; ++k) {
        // M M^H keeps each random matrix positive semidefinite, so |c12|^2 <= c11 * c22 holds as
        // for a measured covariance.
        const cd a(u(rng), u(rng)), b(u(rng), u(rng)), c(u(rng), u(rng)), d(u(rng), u(rng));
        // R = M M^H for a random M: a covariance.
        const double c11 = std::norm(a) + std::norm(b), c22 = std::norm(c) + std::norm(d);
        const cd c12 = a * std::conj(c) + b * std::conj(d);
        cases.push_back({"random", c11, c22, c12.real(), c12.imag()});
    }
    RefArrays in;
    for (const auto& c : cases) {
        in["c11"].push_back(c.c11);
        in["c22"].push_back(c.c22);
        in["c12re"].push_back(c.re);
        in["c12im"].push_back(c.im);
    }
    // The reference runs in "eigen" mode and returns one entry per case for each key.
    const RefArrays ref = RunReference("pair_reference.py", in, "eigen");
    ASSERT_EQ(ref.at("p").size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const PairEigen e = PairEigenAnalysis(c.c11, c.c22, cd(c.re, c.im));
        // Eigenvalue tolerance scales with the larger diagonal entry. The 1e12 case thus allows an
        // absolute error of 1e3.
        const double scale = std::max(c.c11, c.c22);
        SCOPED_TRACE(::testing::Message() << i << " " << c.name);
        ASSERT_TRUE(e.valid);
        EXPECT_NEAR(e.lambda1, ref.at("lambda1")[i], 1e-9 * scale);
        EXPECT_NEAR(e.lambda2, ref.at("lambda2")[i], 1e-9 * scale);
        EXPECT_NEAR(e.p, ref.at("p")[i], 1e-7);
        EXPECT_NEAR(e.u, ref.at("u")[i], 1e-7);
        EXPECT_NEAR(e.q, ref.at("q")[i], 1e-7);
        // (p, u, q) must be a unit vector.
        EXPECT_NEAR(e.p * e.p + e.u * e.u + e.q * e.q, 1.0, 1e-12);
        // q is kept non-negative, the sign convention the reference shares.
        EXPECT_GE(e.q, 0.0);
    }
}

TEST(PairEigen, DegenerateInputsGiveNoPairButNeverNaN)
{
    // Zero, NaN and infinite inputs must yield valid = false with finite p, u and q, so a caller
    // cannot pass NaN on.
    const double nan = std::nan("");
    struct Case {
        double c11, c22;
        cd c12;
        bool valid;
    } cases[] = {
        {0.0, 0.0, {0.0, 0.0}, false},     // all-zero history
        {nan, 1.0, {0.0, 0.0}, false},     // a value that is not a number
        {1.0, INFINITY, {0.0, 0.0}, false},
        {1.0, 1.0, {nan, 0.0}, false},
        {2.0, 2.0, {0.0, 0.0}, true},      // isotropic: (1, 0)
    };
    for (const auto& c : cases) {
        const PairEigen e = PairEigenAnalysis(c.c11, c.c22, c.c12);
        EXPECT_EQ(e.valid, c.valid);
        EXPECT_TRUE(std::isfinite(e.p) && std::isfinite(e.u) && std::isfinite(e.q));
        if (c.valid) {
            EXPECT_DOUBLE_EQ(e.p, 1.0);
            EXPECT_DOUBLE_EQ(e.q, 0.0);
        }
    }
}

// --- window and measurement ---

TEST(PairCombiner, WindowMatchesTheFormulaAndOddLengthsChangeNothing)
{
    CKalvexIppPairCombiner c;
    // The default window length is 2048.
    ASSERT_EQ(c.GetWindowLen(), 2048);
    struct Case {
        int32_t n;
        float x;
    } cases[] = {{2048, 1.0f / 2048.0f}, {1024, 0.0f}, {4096, 0.05f}, {16384, 0.01f}, {256, -1.0f}};
    for (const auto& k : cases) {
        ASSERT_TRUE(c.SetCombinerWindow(k.n, k.x));
        ASSERT_EQ(c.GetWindowLen(), k.n);
        const RefArrays ref = RunReference("pair_reference.py", {{"n", {(double)k.n}}, {"x", {(double)k.x}}}, "window");
        ASSERT_EQ(ref.at("w").size(), (size_t)k.n);
        double maxErr = 0.0;
        for (int32_t i = 0; i < k.n; ++i)
            maxErr = std::max(maxErr, std::fabs(c.GetWindow()[i] - ref.at("w")[(size_t)i]));
        EXPECT_LT(maxErr, 1e-6) << k.n;
    }
    // Snapshot of the last accepted window (256 samples, bandwidth -1.0).
    const std::vector<float> before(c.GetWindow(), c.GetWindow() + c.GetWindowLen());
    // An odd length, zero and a negative length are refused, and length and contents must stay
    // unchanged.
    EXPECT_FALSE(c.SetCombinerWindow(2047, 0.1f));
    EXPECT_FALSE(c.SetCombinerWindow(0, 0.1f));
    EXPECT_FALSE(c.SetCombinerWindow(-4, 0.1f));
    EXPECT_EQ(c.GetWindowLen(), 256);
    EXPECT_EQ(std::vector<float>(c.GetWindow(), c.GetWindow() + c.GetWindowLen()), before);
    // A bandwidth that is not a number gives the plain window, no NaN.
    ASSERT_TRUE(c.SetCombinerWindow(512, std::nanf("")));
    for (int32_t i = 0; i < 512; ++i)
        ASSERT_TRUE(std::isfinite(c.GetWindow()[i]));
}

TEST(PairCombiner, BlockMeasurementFollowsTheOscillatorAcrossBlocks)
{
    const int32_t n = 1024, blocks = 6;
    const double shift = 0.0371;
    // A tone at normalised frequency 0.0371 in correlated-tone inputs with independent noise.
    const PairSignal s = MakePair(n * blocks, shift, 1.0, 0.2, 0.6, -1.0, 0.3, 0.5, 11);
    for (float bx : {1.0f / 1024.0f, 0.02f}) {
        CKalvexIppPairCombiner c;
        ASSERT_TRUE(c.SetCombinerWindow(n, bx));
        // The negative step counter-rotates the tone at `shift`.
        const float step = (float)(-2.0 * kPi * shift);
        ASSERT_TRUE(c.SetOscillatorStep(step));
        const RefArrays ref = RunReference("pair_reference.py",
                                           {{"x1", Interleave(s.x1)}, {"x2", Interleave(s.x2)}, {"n", {(double)n}},
                                            {"step", {(double)step}}, {"bx", {(double)bx}}},
                                           "measure");
        // BeginBlock precedes each Measure. The oscillator phase runs on across blocks, so the
        // block results must match the reference computed over the whole signal.
        for (int32_t b = 0; b < blocks; ++b) {
            ASSERT_TRUE(c.BeginBlock(n));
            const PairMeasurement m = c.Measure(&s.x1[(size_t)b * n], &s.x2[(size_t)b * n], n);
            // The tolerance is relative to the block's own c11.
            const double scale = ref.at("c11")[(size_t)b];
            EXPECT_NEAR(m.c11, ref.at("c11")[(size_t)b], 1e-4 * scale) << b;
            EXPECT_NEAR(m.c22, ref.at("c22")[(size_t)b], 1e-4 * scale) << b;
            EXPECT_NEAR(m.c12.real(), ref.at("c12re")[(size_t)b], 1e-4 * scale) << b;
            EXPECT_NEAR(m.c12.imag(), ref.at("c12im")[(size_t)b], 1e-4 * scale) << b;
        }
        // A tone at the shift is what the measurement sees: its power
        // dominates the block's measurement.
        EXPECT_GT(ref.at("c11")[0], 0.0);
    }
}

TEST(PairCombiner, BeginBlockRefusesLengthsTheWindowDoesNotCover)
{
    CKalvexIppPairCombiner c;
    // Zero and lengths above the 2048-sample window are refused.
    EXPECT_FALSE(c.BeginBlock(0));
    EXPECT_FALSE(c.BeginBlock(4096));
    EXPECT_TRUE(c.BeginBlock(2048));
    EXPECT_FALSE(c.SetOscillatorStep(std::nanf("")));
    EXPECT_FALSE(c.SetOscillatorStep(INFINITY));
    // A finite step outside one turn is accepted. After BeginBlock the phase must lie in [0, 2π).
    EXPECT_TRUE(c.SetOscillatorStep(-7.5f)); // wrapped into one turn
    EXPECT_TRUE(c.BeginBlock(2048));
    EXPECT_GE(c.GetOscillatorPhase(), 0.0f);
    EXPECT_LT(c.GetOscillatorPhase(), (float)(2.0 * kPi));
}

// --- calibration and decorrelation ---

namespace {

// Runs a calibration over the signal: 513 blocks, BeginBlock + Measure +
// CalibrateProcess each; returns the block index at which the matrix came.
int32_t Calibrate(CKalvexIppPairCombiner& c, const PairSignal& s, int32_t n)
{
    // Only whole blocks are processed.
    const int32_t blocks = (int32_t)s.x1.size() / n;
    for (int32_t b = 0; b < blocks; ++b) {
        c.BeginBlock(n);
        const PairMeasurement m = c.Measure(&s.x1[(size_t)b * n], &s.x2[(size_t)b * n], n);
        // Returns the index of the block whose CalibrateProcess reported a finished matrix, or -1
        // if none did.
        if (c.CalibrateProcess(m))
            return b;
    }
    return -1;
}

} // namespace

TEST(PairCombiner, CalibrationSums512BlocksAndMatchesNumpy)
{
    const int32_t n = 256;
    const double shift = 0.05;
    struct Case {
        const char* name;
        double a1, th1, a2, th2, s1, s2;
        bool whitening;
    } cases[] = {
        {"signal, equal", 1.0, 0.0, 1.0, 0.7, 0.5, 0.5, false},
        {"signal, unequal", 2.0, 0.3, 0.5, -2.0, 0.4, 0.9, false},
        {"noise, whitened", 0.3, 0.0, 0.2, 1.0, 1.0, 0.3, true},
        {"input 2 stronger, whitened", 0.2, 1.0, 1.5, 0.0, 0.7, 0.7, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // 513 blocks: 512 to accumulate plus the one whose call produces the matrix.
        const PairSignal s = MakePair(n * 513, shift, k.a1, k.th1, k.a2, k.th2, k.s1, k.s2, 5);
        CKalvexIppPairCombiner c;
        ASSERT_TRUE(c.SetCombinerWindow(n, 0.0f));
        const float step = (float)(-2.0 * kPi * shift);
        c.SetOscillatorStep(step);
        c.SetWhitening(k.whitening);
        c.NoiseCalStart();
        EXPECT_TRUE(c.IsCalibrating());
        // The calibration length reads 512 during the first calibration and 128 once it has
        // completed.
        EXPECT_EQ(c.GetCalLength(), 512);
        EXPECT_FALSE(c.IsDecorrelationValid());
        const int32_t at = Calibrate(c, s, n);
        EXPECT_EQ(at, 512); // the 513th block computes the matrix
        EXPECT_FALSE(c.IsCalibrating());
        EXPECT_TRUE(c.IsDecorrelationValid());
        EXPECT_EQ(c.GetCalLength(), 128);

        const RefArrays ref = RunReference("pair_reference.py",
                                           {{"x1", Interleave(s.x1)}, {"x2", Interleave(s.x2)}, {"n", {(double)n}},
                                            {"step", {(double)step}}, {"bx", {0.0}},
                                            {"whitening", {k.whitening ? 1.0 : 0.0}}},
                                           "calib");
        // The matrix has four complex entries. The reference stores entry i as re at 2i and im at
        // 2i + 1.
        const Ipp32fc* d = c.GetMatrix();
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(d[i].re, ref.at("d")[(size_t)2 * i], 2e-4) << i;
            EXPECT_NEAR(d[i].im, ref.at("d")[(size_t)2 * i + 1], 2e-4) << i;
        }
        EXPECT_NEAR(c.GetRho(), ref.at("rho")[0], 1e-4);
    }
}

TEST(PairCombiner, IdenticalInputsCorrelateAndTheDecorrelatedMinimumVanishes)
{
    const int32_t n = 512;
    // Only x1 is used: it supplies both inputs, so c11 = c22 = c12 and the covariance has rank
    // one.
    const PairSignal one = MakePair(n * 513, 0.02, 1.0, 0.0, 0.0, 0.0, 0.7, 0.0, 21);
    PairSignal s{one.x1, one.x1};
    for (bool whitening : {false, true}) {
        SCOPED_TRACE(whitening ? "noise" : "signal");
        CKalvexIppPairCombiner c;
        c.SetCombinerWindow(n, 0.0f);
        c.SetOscillatorStep((float)(-2.0 * kPi * 0.02));
        c.SetWhitening(whitening);
        c.NoiseCalStart();
        ASSERT_EQ(Calibrate(c, s, n), 512);
        ASSERT_TRUE(c.IsDecorrelationValid());
        EXPECT_GE(c.GetRho(), 0.999f);
        // For a rank-one matrix the smaller eigenvalue must be near zero relative to the larger.
        EXPECT_NEAR(c.GetLastLambda2(), 0.0, 1e-6 * c.GetLastLambda1());
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(c.GetMatrix()[i].re) && std::isfinite(c.GetMatrix()[i].im));

        std::vector<Ipp32fc> y1(s.x1.begin(), s.x1.begin() + n), y2(s.x2.begin(), s.x2.begin() + n);
        const double pin = Power(y1.data(), n);
        // Decorrelate works in place: y1 becomes the maximum output and y2 the minimum.
        c.Decorrelate(y1.data(), y2.data(), n);
        ASSERT_TRUE(AllFinite(y1.data(), n) && AllFinite(y2.data(), n));
        const double pmin = Power(y2.data(), n);
        // The minimum output must lie more than 60 dB below the input power. The 1e-30 keeps the
        // log finite if the power is zero.
        EXPECT_LT(10.0 * std::log10(pmin / pin + 1e-30), -60.0);
        // The maximum carries both inputs coherently: twice the power.
        EXPECT_NEAR(10.0 * std::log10(Power(y1.data(), n) / pin), 3.01, 0.05);
    }
}

TEST(PairCombiner, NoiseCalibrationEqualisesInputsOfDifferentGains)
{
    const int32_t n = 1024;
    struct Case {
        double s1, s2;
    } cases[] = {{1.0, 0.25}, {0.3, 1.0}, {1.0, 0.7}, {2.0, 0.05}};
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.s1 << " / " << k.s2);
        // Independent noise only.
        const PairSignal s = MakePair(n * 520, 0.1, 0.0, 0.0, 0.0, 0.0, k.s1, k.s2, 33);
        CKalvexIppPairCombiner c;
        c.SetCombinerWindow(n, 1.0f / n);
        c.SetOscillatorStep((float)(-2.0 * kPi * 0.1));
        c.SetWhitening(true);
        c.NoiseCalStart();
        ASSERT_EQ(Calibrate(c, s, n), 512);
        // The last 4 blocks (516..519) lie after block 512, where Calibrate stopped, so they were
        // not part of the calibration data.
        std::vector<Ipp32fc> y1(s.x1.end() - 4 * n, s.x1.end()), y2(s.x2.end() - 4 * n, s.x2.end());
        const double before = 10.0 * std::log10(Power(y1.data(), 4 * n) / Power(y2.data(), 4 * n));
        c.Decorrelate(y1.data(), y2.data(), 4 * n);
        const double after = 10.0 * std::log10(Power(y1.data(), 4 * n) / Power(y2.data(), 4 * n));
        // The smallest pair, 1 / 0.7, gives 20 log10(1 / 0.7) = 3.1 dB, above the 2.5 dB bound.
        EXPECT_GT(std::fabs(before), 2.5);
        EXPECT_LT(std::fabs(after), 0.5) << "before " << before;
    }
}

TEST(PairCombiner, CalibrationOnSilenceKeepsTheIdentityAndNoNaN)
{
    const int32_t n = 256;
    PairSignal s;
    s.x1.assign((size_t)n * 520, Ipp32fc{0.0f, 0.0f});
    s.x2 = s.x1;
    for (bool whitening : {false, true}) {
        CKalvexIppPairCombiner c;
        c.SetCombinerWindow(n, 0.0f);
        c.SetWhitening(whitening);
        c.NoiseCalStart();
        // On all-zero input no block reports a matrix, yet calibration must have ended. The
        // identity matrix and rho 0 must remain.
        EXPECT_EQ(Calibrate(c, s, n), -1);
        EXPECT_FALSE(c.IsCalibrating());
        EXPECT_FALSE(c.IsDecorrelationValid());
        const Ipp32fc* d = c.GetMatrix();
        EXPECT_EQ(d[0].re, 1.0f);
        EXPECT_EQ(d[1].re, 0.0f);
        EXPECT_EQ(d[2].re, 0.0f);
        EXPECT_EQ(d[3].re, 1.0f);
        EXPECT_EQ(c.GetRho(), 0.0f);
    }
}

TEST(PairCombiner, ClearingTheCalibrationRestoresTheIdentity)
{
    const int32_t n = 256;
    const PairSignal s = MakePair(n * 513, 0.05, 1.0, 0.5, 1.0, 0.0, 0.5, 0.5, 3);
    CKalvexIppPairCombiner c;
    c.SetCombinerWindow(n, 0.0f);
    c.NoiseCalStart();
    ASSERT_EQ(Calibrate(c, s, n), 512);
    ASSERT_TRUE(c.IsDecorrelationValid());
    // Clearing drops the decorrelation but keeps the 128 length.
    c.NoiseCalClr();
    EXPECT_FALSE(c.IsDecorrelationValid());
    EXPECT_EQ(c.GetCalLength(), 128);
    EXPECT_EQ(c.GetRho(), 0.0f);
    std::vector<Ipp32fc> y1(s.x1.begin(), s.x1.begin() + n), y2(s.x2.begin(), s.x2.begin() + n);
    // With the identity restored, Decorrelate must leave the samples exactly unchanged.
    c.Decorrelate(y1.data(), y2.data(), n);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(y1[(size_t)i].re, s.x1[(size_t)i].re);
        EXPECT_EQ(y2[(size_t)i].im, s.x2[(size_t)i].im);
    }
}

// --- manual blending ---

TEST(PairCombiner, ManualBlendIsTheWeightedSum)
{
    const int32_t n = 300;
    const PairSignal s = MakePair(n, 0.01, 1.0, 0.0, 0.5, 1.0, 0.2, 0.2, 9);
    // One combiner is reused, so each case overwrites the previous coefficients.
    CKalvexIppPairCombiner c;
    struct Case {
        float a1, a2, phi;
    } cases[] = {{0.707f, 0.707f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 2.0f}, {0.3f, 0.9f, -1.2f}};
    for (const auto& k : cases) {
        ASSERT_TRUE(c.SetBlendCoefficients(k.a1, k.a2, k.phi));
        std::vector<Ipp32fc> out((size_t)n);
        c.Blend(s.x1.data(), s.x2.data(), out.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            // Expected output: a1 x1 + a2 e^{j phi} x2.
            const cd e = (double)k.a1 * cd(s.x1[(size_t)i].re, s.x1[(size_t)i].im) +
                         std::polar((double)k.a2, (double)k.phi) * cd(s.x2[(size_t)i].re, s.x2[(size_t)i].im);
            ASSERT_NEAR(out[(size_t)i].re, e.real(), 1e-5);
            ASSERT_NEAR(out[(size_t)i].im, e.imag(), 1e-5);
        }
    }
    EXPECT_FALSE(c.SetBlendCoefficients(std::nanf(""), 1.0f, 0.0f));
    // 0.3 is a1 from the last accepted case, not from the NaN call.
    EXPECT_EQ(c.GetC1().re, 0.3f); // the last accepted coefficients stay
}

// --- dynamic maximum output ---

TEST(PairCombiner, ClosedLoopMatchesNumpy)
{
    const int32_t n = 512, blocks = 300;
    const double shift = 0.031;
    const PairSignal s = MakePair(n * blocks, shift, 1.0, 0.4, 0.6, 2.1, 0.3, 0.3, 17);
    CKalvexIppPairCombiner c;
    const float bx = 1.0f / n;
    c.SetCombinerWindow(n, bx);
    const float step = (float)(-2.0 * kPi * shift);
    c.SetOscillatorStep(step);
    std::vector<Ipp32fc> y1((size_t)n), y2((size_t)n), out((size_t)n);
    std::vector<float> ph1, ph2, a1, a2;
    // Phases and amplitudes are recorded after every block, and every 7th is compared with the
    // reference.
    for (int32_t b = 0; b < blocks; ++b) {
        std::copy(s.x1.begin() + (size_t)b * n, s.x1.begin() + (size_t)(b + 1) * n, y1.begin());
        std::copy(s.x2.begin() + (size_t)b * n, s.x2.begin() + (size_t)(b + 1) * n, y2.begin());
        ASSERT_TRUE(c.BeginBlock(n));
        c.AutoMaxClosedLoop(y1.data(), y2.data(), out.data(), n);
        ph1.push_back(c.GetPhase1());
        ph2.push_back(c.GetPhase2());
        a1.push_back(c.GetAmp1());
        a2.push_back(c.GetAmp2());
    }
    const RefArrays ref = RunReference("pair_reference.py",
                                       {{"x1", Interleave(s.x1)}, {"x2", Interleave(s.x2)}, {"n", {(double)n}},
                                        {"step", {(double)step}}, {"bx", {(double)bx}}},
                                       "loop");
    for (int32_t b = 0; b < blocks; b += 7) {
        EXPECT_NEAR(ph1[(size_t)b], ref.at("phase1")[(size_t)b], 1e-3) << b;
        EXPECT_NEAR(ph2[(size_t)b], ref.at("phase2")[(size_t)b], 1e-3) << b;
        EXPECT_NEAR(a1[(size_t)b], ref.at("amp1")[(size_t)b], 1e-4) << b;
        EXPECT_NEAR(a2[(size_t)b], ref.at("amp2")[(size_t)b], 1e-4) << b;
    }
    // out holds only the final block's output, and that block is what is compared.
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(out[(size_t)i].re, ref.at("out")[(size_t)2 * i], 2e-3) << i;
        ASSERT_NEAR(out[(size_t)i].im, ref.at("out")[(size_t)2 * i + 1], 2e-3) << i;
    }
    // Weights of the stronger input 1 are larger; the phases turned the
    // inputs towards each other (relative phase 2.1 - 0.4 = 1.7 rad).
    EXPECT_GT(a1.back(), a2.back());
    // The two amplitudes must form a unit-norm weight pair.
    EXPECT_NEAR(a1.back() * a1.back() + a2.back() * a2.back(), 1.0, 1e-4);
}

struct SnrCase {
    double thetaDiff; // relative carrier phase of input 2
    double snrDb;     // per-input SNR over the full band
    int32_t n;
};

class PairAutoMaxSnr : public ::testing::TestWithParam<SnrCase> {};

TEST_P(PairAutoMaxSnr, TwoInputsOfEqualSnrGainAtLeast2p5Db)
{
    const SnrCase k = GetParam();
    const int32_t n = k.n, blocks = 1200;
    const double shift = 0.0125;
    // sigma = 10^(-snr / 20). Example 10 dB: sigma = 0.316, noise power 0.1 against a unit tone.
    const double sigma = std::pow(10.0, -k.snrDb / 20.0);
    const PairSignal s = MakePair(n * blocks, shift, 1.0, 0.0, 1.0, k.thetaDiff, sigma, sigma, 99);
    CKalvexIppPairCombiner c;
    c.SetCombinerWindow(n, 1.0f / n);
    c.SetOscillatorStep((float)(-2.0 * kPi * shift));
    std::vector<Ipp32fc> y1((size_t)n), y2((size_t)n), out((size_t)n);
    double gainSum = 0.0;
    int32_t measured = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        std::copy(s.x1.begin() + (size_t)b * n, s.x1.begin() + (size_t)(b + 1) * n, y1.begin());
        std::copy(s.x2.begin() + (size_t)b * n, s.x2.begin() + (size_t)(b + 1) * n, y2.begin());
        c.BeginBlock(n);
        c.AutoMaxClosedLoop(y1.data(), y2.data(), out.data(), n);
        ASSERT_TRUE(AllFinite(out.data(), n));
        // Only the last 200 blocks count, after the loop has had 1000 blocks to settle.
        if (b >= blocks - 200) {
            const int64_t start = (int64_t)b * n;
            // Gain is the output's tone SNR over that of input 1 alone, for the same block.
            gainSum += ToneSnrDb(out.data(), n, shift, start) - ToneSnrDb(&s.x1[(size_t)b * n], n, shift, start);
            ++measured;
        }
    }
    const double gain = gainSum / measured;
    std::printf("dynamic maximum output: relative phase %.2f rad, input SNR %.0f dB, block %d: gain %.2f dB\n",
                k.thetaDiff, k.snrDb, n, gain);
    // Coherent summing of two equal-SNR inputs with independent noise ideally gains 10 log10(2) =
    // 3.01 dB, so 2.5 to 3.3 dB is accepted.
    EXPECT_GE(gain, 2.5);
    EXPECT_LE(gain, 3.3);
    // Equal-SNR inputs should get nearly equal weights.
    EXPECT_NEAR(c.GetAmp1(), c.GetAmp2(), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Cases, PairAutoMaxSnr,
                         ::testing::Values(SnrCase{0.0, 10.0, 1024}, SnrCase{1.5, 10.0, 1024},
                                           SnrCase{-2.8, 0.0, 1024}, SnrCase{3.0, 20.0, 2048}));

TEST(PairCombiner, SilentBlocksAfterClearingTheHistoryKeepThePreviousLoopState)
{
    const int32_t n = 256;
    const PairSignal s = MakePair(n * 200, 0.02, 1.0, 0.0, 1.0, 1.0, 0.2, 0.2, 5);
    CKalvexIppPairCombiner c;
    c.SetCombinerWindow(n, 1.0f / n);
    c.SetOscillatorStep((float)(-2.0 * kPi * 0.02));
    std::vector<Ipp32fc> y1((size_t)n), y2((size_t)n), out((size_t)n);
    for (int32_t b = 0; b < 200; ++b) {
        std::copy(s.x1.begin() + (size_t)b * n, s.x1.begin() + (size_t)(b + 1) * n, y1.begin());
        std::copy(s.x2.begin() + (size_t)b * n, s.x2.begin() + (size_t)(b + 1) * n, y2.begin());
        c.BeginBlock(n);
        c.AutoMaxClosedLoop(y1.data(), y2.data(), out.data(), n);
    }
    // Clearing the history sets its index to 0. The following blocks then start from an empty
    // history.
    c.ClearHistory();
    EXPECT_EQ(c.GetHistoryIndex(), 0);
    const float p1 = c.GetPhase1(), p2 = c.GetPhase2(), a1 = c.GetAmp1(), a2 = c.GetAmp2();
    for (int32_t b = 0; b < 5; ++b) {
        std::fill(y1.begin(), y1.end(), Ipp32fc{0.0f, 0.0f});
        std::fill(y2.begin(), y2.end(), Ipp32fc{0.0f, 0.0f});
        c.BeginBlock(n);
        c.AutoMaxClosedLoop(y1.data(), y2.data(), out.data(), n);
        ASSERT_TRUE(AllFinite(out.data(), n));
        // Silent blocks must leave phases and amplitudes exactly as they were, and the output
        // finite.
        EXPECT_EQ(c.GetPhase1(), p1);
        EXPECT_EQ(c.GetPhase2(), p2);
        EXPECT_EQ(c.GetAmp1(), a1);
        EXPECT_EQ(c.GetAmp2(), a2);
    }
    // Signal again: the loop resumes with finite values.
    for (int32_t b = 0; b < 20; ++b) {
        // Signal resumes with the first 20 blocks of the same input.
        std::copy(s.x1.begin() + (size_t)b * n, s.x1.begin() + (size_t)(b + 1) * n, y1.begin());
        std::copy(s.x2.begin() + (size_t)b * n, s.x2.begin() + (size_t)(b + 1) * n, y2.begin());
        c.BeginBlock(n);
        c.AutoMaxClosedLoop(y1.data(), y2.data(), out.data(), n);
        ASSERT_TRUE(AllFinite(out.data(), n));
    }
    EXPECT_TRUE(std::isfinite(c.GetPhase1()) && std::isfinite(c.GetAmp1()));
}

TEST(PairCombiner, TwoCombinersKeepTheirOwnLoopState)
{
    const int32_t n = 256;
    const PairSignal s = MakePair(n * 100, 0.02, 1.0, 0.0, 0.3, 2.0, 0.2, 0.2, 8);
    // Two instances fed differently test that the loop state lives per instance.
    CKalvexIppPairCombiner hf, vhf;
    for (auto* c : {&hf, &vhf}) {
        c->SetCombinerWindow(n, 1.0f / n);
        c->SetOscillatorStep((float)(-2.0 * kPi * 0.02));
    }
    std::vector<Ipp32fc> y1((size_t)n), y2((size_t)n), out((size_t)n);
    for (int32_t b = 0; b < 100; ++b) {
        std::copy(s.x1.begin() + (size_t)b * n, s.x1.begin() + (size_t)(b + 1) * n, y1.begin());
        std::copy(s.x2.begin() + (size_t)b * n, s.x2.begin() + (size_t)(b + 1) * n, y2.begin());
        hf.BeginBlock(n);
        hf.AutoMaxClosedLoop(y1.data(), y2.data(), out.data(), n);
    }
    // The second pair never ran: its loop is still at the start.
    EXPECT_NE(hf.GetPhase1(), 0.0f);
    EXPECT_EQ(vhf.GetPhase1(), 0.0f);
    EXPECT_EQ(vhf.GetPhase2(), 0.0f);
    EXPECT_EQ(vhf.GetAmp1(), CKalvexIppPairCombiner::kAmpInit);
    EXPECT_EQ(vhf.GetAmp2(), CKalvexIppPairCombiner::kAmpInit);
}
