// LMS noise reduction and automatic notch nodes: the update against a numpy
// model of the equations (lms_reference.py), the effect on tones and white
// noise measured with scipy's Welch spectra, the parameter mapping, the tap
// checks and the guards against zero and diverging input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/nodes/KalvexDspAnLmsCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAnLmsFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNrLmsCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNrLmsFir.h"
#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/KernelTestUtil.h"

using namespace kt;

namespace {

enum Kind { kNrReal, kNrCplx, kAnReal, kAnCplx };

// Complex kinds carry two interleaved floats (I, Q) per sample, so every length built from them is
// doubled.
bool IsCplx(Kind k)
{
    return k == kNrCplx || k == kAnCplx;
}

// Each node gets a null parent and the given id. The default branch builds the complex notch node,
// so any value other than the first three kinds also yields that node.
std::unique_ptr<CKalvexDspLmsFir> Make(Kind k, int32_t id = 1)
{
    switch (k) {
    case kNrReal:
        return std::make_unique<CKalvexDspNrLmsFir>(nullptr, id, true);
    case kNrCplx:
        return std::make_unique<CKalvexDspNrLmsCplxFir>(nullptr, id, true);
    case kAnReal:
        return std::make_unique<CKalvexDspAnLmsFir>(nullptr, id, true);
    default:
        return std::make_unique<CKalvexDspAnLmsCplxFir>(nullptr, id, true);
    }
}

// NaN marks a parameter that keeps its default. MakeSetUp tests it with std::isnan because NaN
// never compares equal, not even to itself.
constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();

// Per-case overrides. Only p1 is tested for kKeep, so once p1 is set, p2 is passed to SetLmsParams
// as it stands.
struct Setup {
    int taps = 0;   // 0: default
    int delay = -1; // -1: default
    float p1 = kKeep, p2 = kKeep;
    // 1984 is the default input buffer length checked in ConstructionDefaults. Leaving it
    // unchanged, together with delay -1, skips SetBuffersLen entirely.
    int block = 1984;
};

// Overrides are applied in a fixed order: buffer lengths and delay first, then the tap count or a
// plain Reset(false), and finally leak and step. The reference reads the resulting settings back
// from the node.
std::unique_ptr<CKalvexDspLmsFir> MakeSetUp(Kind k, const Setup& s)
{
    auto node = Make(k);
    // When only the block length changes, the node's current decorrelation delay is passed back
    // in, so the delay stays as it was.
    if (s.delay >= 0 || s.block != 1984)
        node->SetBuffersLen(s.block, s.delay >= 0 ? s.delay : node->GetDecorrelationDelay(), 0, 0);
    // An accepted SetLmsFirTaps also zeroes the weights
    // (SameTapCountStillRestartsFromZeroWeights). Without a tap override the node is reset
    // instead.
    if (s.taps > 0) {
        EXPECT_TRUE(node->SetLmsFirTaps(s.taps));
    } else {
        node->Reset(false);
    }
    // A refused parameter pair is recorded as a nonfatal failure, so a bad table entry still
    // returns a usable node.
    if (!std::isnan(s.p1)) {
        EXPECT_TRUE(node->SetLmsParams(s.p1, s.p2));
    }
    return node;
}

// Runs x (interleaved when complex) through the node in random pieces of at
// most the block length; returns the output.
std::vector<float> RunNode(CKalvexDspLmsFir& node, const std::vector<float>& x, int block, unsigned seed)
{
    // per is the number of floats per sample (1 real, 2 complex, as ConstructionDefaults checks),
    // so y.size() / per is the sample count.
    const int per = node.GetSampleTypeIn();
    // The node works in place: y starts as a copy of x, and each Output call overwrites its own
    // piece.
    std::vector<float> y = x;
    // pos counts samples, so the pointer advances by pos * per floats. For example, complex sample
    // 100 starts at float 200.
    InRandomPieces(y.size() / per, block, seed, [&](size_t pos, int n) { node.Output(y.data() + pos * per, n); });
    return y;
}

// Tone (a, f) plus white noise (sigma), interleaved when complex.
std::vector<float> ToneInNoise(bool cplx, size_t n, double a, double f, double rate, float sigma, unsigned seed)
{
    std::vector<float> x = Noise(cplx ? 2 * n : n, cplx ? sigma / std::sqrt(2.0f) : sigma, seed);
    // Amplitude 0 gives noise only; the an_*_noise cases use this.
    if (a != 0.0) {
        if (cplx)
            AddCplxTone(x, 0, n, a, f, rate, 0.4);
        else
            AddTone(x, 0, n, a, f, rate, 0.4);
    }
    return x;
}

// ------------------------------------------------------------------ cases

struct ModelCase {
    const char* name;
    Kind kind;
    Setup setup;
    // Number of samples; a complex I/Q pair counts as one.
    size_t n;
};

const std::vector<ModelCase>& ModelCases()
{
    // Setup fields in order are taps, delay, p1, p2 and block, and {} keeps every default. For
    // example, nr_real_delay3 means 12 taps, delay 3, parameters 100/40, and pieces of at most
    // 1000 samples.
    static const std::vector<ModelCase> cases = {
        {"nr_real_8taps", kNrReal, {8, -1, 100.0f, 50.0f, 1000}, 6000},
        {"nr_real_default", kNrReal, {}, 5000},
        {"nr_cplx_default", kNrCplx, {}, 5000},
        {"nr_real_delay3", kNrReal, {12, 3, 100.0f, 40.0f, 1000}, 5000},
        {"nr_cplx_16taps", kNrCplx, {16, -1, 60.0f, 60.0f, 700}, 5000},
        {"an_real_16taps", kAnReal, {16, -1, 0.0f, 100.0f, 1984}, 6000},
        {"an_real_default", kAnReal, {0, -1, 100.0f, 30.0f, 1984}, 3000},
        {"an_cplx_default", kAnCplx, {}, 3000},
        {"an_cplx_delay32", kAnCplx, {24, 32, 50.0f, 80.0f, 1000}, 5000},
    };
    return cases;
}

struct MeasCase {
    const char* name;
    Kind kind;
    float rate;
    // Complex nodes accept negative tone frequencies; an_cplx_7k_m600 puts the tone at -600 Hz.
    double tone; // Hz; amplitude 0 for noise only
    double amplitude;
    float sigma;
    // In seconds. All converts them to samples, e.g. last 1.0 at 7812.5 Hz gives 7812 input
    // samples.
    double first, last; // measured span, seconds
    // 0 forces no decorrelation delay; this is what the _nodelay case uses.
    int delay = -1;     // decorrelation delay override
    float p1 = kKeep, p2 = kKeep;
};

const std::vector<MeasCase>& MeasCases()
{
    static const std::vector<MeasCase> cases = {
        // Notch: the tone must be 20 dB down within the first second.
        {"an_real_7k_800", kAnReal, 7812.5f, 800.0, 0.3, 0.05f, 0.5, 1.0},
        {"an_real_15k_1500", kAnReal, 15625.0f, 1500.0, 0.3, 0.05f, 0.5, 1.0},
        {"an_cplx_7k_m600", kAnCplx, 7812.5f, -600.0, 0.3, 0.05f, 0.5, 1.0},
        {"an_cplx_15k_2100", kAnCplx, 15625.0f, 2100.0, 0.3, 0.05f, 0.5, 1.0},
        {"an_real_noise", kAnReal, 15625.0f, 1000.0, 0.0, 0.1f, 0.5, 1.0},
        {"an_cplx_noise", kAnCplx, 7812.5f, 1000.0, 0.0, 0.1f, 0.5, 1.0},
        // Noise reduction: the floor around a tone must go down.
        {"nr_real_7k_700", kNrReal, 7812.5f, 700.0, 0.5, 0.1f, 1.0, 2.0},
        {"nr_real_31k_1000", kNrReal, 31250.0f, 1000.0, 0.5, 0.1f, 1.0, 2.0},
        {"nr_cplx_7k_900", kNrCplx, 7812.5f, 900.0, 0.5, 0.1f, 1.0, 2.0},
        // Fastest adaptation (step 0.1), with and without decorrelation delay.
        {"nr_real_7k_700_fast", kNrReal, 7812.5f, 700.0, 0.5, 0.1f, 1.0, 2.0, -1, 100.0f, 0.0f},
        {"nr_real_7k_700_fast_nodelay", kNrReal, 7812.5f, 700.0, 0.5, 0.1f, 1.0, 2.0, 0, 100.0f, 0.0f},
    };
    return cases;
}

struct Results {
    // Node output for each model case, keyed by its bare name.
    std::map<std::string, std::vector<float>> model;
    // Arrays returned by the reference script, keyed like the inputs ("lms.<case>.y",
    // "meas.<case>.<value>", "params.*").
    RefArrays ref;
};

// Everything is computed once, on first use, inside a static initializer: every node runs and the
// reference script runs a single time. All tests share the result, so one failure here shows up in
// every test that reads it.
const Results& All()
{
    static const Results res = [] {
        Results r;
        RefArrays in;
        // Each case takes two seeds, one for its signal and one for how its input is cut into
        // pieces. This keeps every case reproducible and distinct.
        unsigned seed = 100;
        for (const auto& c : ModelCases()) {
            const bool cp = IsCplx(c.kind);
            // Every model case gets the same kind of signal: a 450 Hz tone of amplitude 0.4 at
            // rate 8000 with noise sigma 0.1.
            std::vector<float> x = ToneInNoise(cp, c.n, 0.4, 450.0, 8000.0, 0.1f, seed++);
            auto node = MakeSetUp(c.kind, c.setup);
            const std::string k = std::string("lms.") + c.name;
            in[k + ".x"] = ToD(x);
            // The order of these values is fixed and must match what the script reads: complex
            // flag, taps, delay, leak, step, output-error flag. They are read back from the node
            // after setup, so defaults reach the reference exactly as the node uses them.
            in[k + ".p"] = {cp ? 1.0 : 0.0,
                            (double)node->GetTaps(),
                            (double)node->GetDecorrelationDelay(),
                            (double)node->GetLeak(),
                            (double)node->GetStep(),
                            node->GetOutputError() ? 1.0 : 0.0};
            // Pieces never exceed the block length the node was configured for.
            r.model[c.name] = RunNode(*node, x, c.setup.block, seed++);
        }
        for (const auto& c : MeasCases()) {
            const bool cp = IsCplx(c.kind);
            // The length is truncated, e.g. 2.0 s at 31250 Hz gives 62500 samples.
            const size_t n = (size_t)(c.last * c.rate);
            std::vector<float> x = ToneInNoise(cp, n, c.amplitude, c.tone, c.rate, c.sigma, seed++);
            Setup s;
            s.delay = c.delay;
            s.p1 = c.p1;
            s.p2 = c.p2;
            auto node = MakeSetUp(c.kind, s);
            const std::string k = std::string("meas.") + c.name;
            in[k + ".in"] = ToD(x);
            // Measured nodes keep the default 1984-sample buffer, so their pieces are capped at
            // that length.
            in[k + ".out"] = ToD(RunNode(*node, x, 1984, seed++));
            // The span is passed in samples as doubles, e.g. 0.5 s at 15625 Hz becomes 7812.5.
            in[k + ".p"] = {c.rate, c.tone, cp ? 1.0 : 0.0, c.first * c.rate, c.last * c.rate};
        }
        // The pairs include values at the edges that are still accepted (-0.7, 100.4999), while
        // InvalidParametersAreRefused shows -1.6, 100.5 and 101 refused. They must match in1/in2
        // in UserParametersMapToLeakAndStep, and only the count is checked there.
        const std::vector<double> p1 = {0.0, 100.0, 49.5, -0.7, 50.2, 99.4, 33.3, 100.4999};
        const std::vector<double> p2 = {0.0, 100.0, 49.5, -0.7, 12.6, 0.49, 66.6, 7.5};
        in["params.p1"] = p1;
        in["params.p2"] = p2;
        r.ref = RunReference("lms_reference.py", in);
        return r;
    }();
    return res;
}

// Returns the first element of a reference array. A missing or empty key records a failure and
// returns NaN, so the comparisons that follow fail instead of crashing.
double Ref1(const std::string& key)
{
    const auto& ref = All().ref;
    auto it = ref.find(key);
    EXPECT_TRUE(it != ref.end() && !it->second.empty()) << key;
    return it == ref.end() || it->second.empty() ? std::nan("") : it->second[0];
}

} // namespace

// ------------------------------------------------------------ the update

class LmsModel : public testing::TestWithParam<ModelCase> {};

TEST_P(LmsModel, UpdateFollowsTheLeakyLmsEquations)
{
    const ModelCase& c = GetParam();
    const std::vector<float>& got = All().model.at(c.name);
    const std::vector<double>& ref = All().ref.at(std::string("lms.") + c.name + ".y");
    ASSERT_EQ(got.size(), ref.size());
    // The tolerance is relative to the reference peak, with the peak floored at 1e-3. For example,
    // a peak of 0.6 allows an error of 1.2e-4, and an all-quiet output still gets 2e-7.
    EXPECT_LE(MaxAbsDiff(got, ref), 2e-4 * std::max(PeakAbs(ref), 1e-3));
    EXPECT_TRUE(AllFinite(got.data(), got.size()));
}

// Each instance is named after its case so failures are readable.
INSTANTIATE_TEST_SUITE_P(Table, LmsModel, testing::ValuesIn(ModelCases()),
                         [](const testing::TestParamInfo<ModelCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------- measured effect

TEST(AutoNotch, RemovesSteadyTonesWithinOneSecondAndPassesWhiteNoise)
{
    // The counts prove that the kind filter picked every notch case; adding a notch case to
    // MeasCases means changing the expected counts at the end.
    int tones = 0, noises = 0;
    for (const MeasCase& c : MeasCases()) {
        if (c.kind != kAnReal && c.kind != kAnCplx)
            continue;
        SCOPED_TRACE(c.name);
        const std::string k = std::string("meas.") + c.name + ".";
        const double floorChange = Ref1(k + "floor_out") - Ref1(k + "floor_in");
        // The noise floor must stay within 1 dB, whether or not a tone is present.
        EXPECT_LT(std::fabs(floorChange), 1.0);
        if (c.amplitude > 0.0) {
            ++tones;
            EXPECT_GE(Ref1(k + "tone_in") - Ref1(k + "tone_out"), 20.0);
        } else {
            ++noises;
            EXPECT_LT(std::fabs(Ref1(k + "power_out") - Ref1(k + "power_in")), 1.0);
        }
    }
    // The table holds four notch cases with a tone and two with noise only.
    EXPECT_EQ(tones, 4);
    EXPECT_EQ(noises, 2);
}

TEST(NoiseReduction, LowersTheNoiseFloorAroundATone)
{
    int cases = 0;
    for (const MeasCase& c : MeasCases()) {
        // The delay-0 case is excluded because it is expected not to lower the floor; the next
        // test checks that.
        if ((c.kind != kNrReal && c.kind != kNrCplx) || c.delay == 0)
            continue;
        SCOPED_TRACE(c.name);
        ++cases;
        const std::string k = std::string("meas.") + c.name + ".";
        // The floor must drop by at least 6 dB while the tone itself moves by less than 1.5 dB.
        EXPECT_GE(Ref1(k + "floor_in") - Ref1(k + "floor_out"), 6.0);
        EXPECT_LT(std::fabs(Ref1(k + "tone_out") - Ref1(k + "tone_in")), 1.5);
    }
    // Three default-setting cases plus the fast case with the default delay.
    EXPECT_EQ(cases, 4);
}

TEST(NoiseReduction, WithoutDecorrelationDelayThePredictorLearnsTheIdentity)
{
    // With D = 0 the desired sample is also the newest reference sample: at
    // the fastest adaptation the weights converge to (1, 0, ...) and the
    // output is the input, noise included. This is why the node is built
    // with D = 1, which at the same setting lowers the floor.
    const std::string none = "meas.nr_real_7k_700_fast_nodelay.";
    const std::string one = "meas.nr_real_7k_700_fast.";
    // Without delay, both floor and tone come out essentially as they went in.
    EXPECT_LT(std::fabs(Ref1(none + "floor_out") - Ref1(none + "floor_in")), 1.5);
    EXPECT_LT(std::fabs(Ref1(none + "tone_out") - Ref1(none + "tone_in")), 0.5);
    EXPECT_GE(Ref1(one + "floor_in") - Ref1(one + "floor_out"), 6.0);
    EXPECT_EQ(CKalvexDspNrLmsFir::kDefaultDelay, 1);
    EXPECT_EQ(CKalvexDspNrLmsCplxFir::kDefaultDelay, 1);
}

// ------------------------------------------------------------ settings

TEST(LmsNodes, ConstructionDefaults)
{
    struct DefCase {
        Kind kind;
        const char* name;
        int type, taps, delay;
        float step;
        bool error;
    };
    // Noise reduction defaults to 32 taps, delay 1 and step 1e-3. The notch defaults to 256 taps,
    // delay 256, step 1e-2, and outputs the error signal.
    const DefCase cases[] = {{kNrReal, EDspNrLmsFir, 1, 32, 1, 1e-3f, false},
                             {kNrCplx, EDspNrLmsFirIQ, 2, 32, 1, 1e-3f, false},
                             {kAnReal, EDspNrAnFir, 1, 256, 256, 1e-2f, true},
                             {kAnCplx, EDspNrAnFirIQ, 2, 256, 256, 1e-2f, true}};
    for (const auto& d : cases) {
        auto node = Make(d.kind, 4);
        SCOPED_TRACE(d.name);
        EXPECT_STREQ(node->GetName(), d.name);
        EXPECT_EQ(node->GetSampleTypeIn(), d.type);
        EXPECT_EQ(node->GetSampleTypeOut(), d.type);
        EXPECT_EQ(node->GetTaps(), d.taps);
        // For all four kinds the delay line is twice the tap count.
        EXPECT_EQ(node->GetDlyLineLen(), 2 * d.taps);
        EXPECT_EQ(node->GetDecorrelationDelay(), d.delay);
        EXPECT_EQ(node->GetInBufferLen(), 1984);
        // All four kinds share the same default leak of 1 - 1e-4.
        EXPECT_FLOAT_EQ(node->GetLeak(), 1.0f - 1e-4f);
        EXPECT_FLOAT_EQ(node->GetStep(), d.step);
        EXPECT_EQ(node->GetOutputError(), d.error);
        EXPECT_FALSE(node->GetPropagateOutput());
    }
    // Pins the name strings themselves, not only that GetName returns the constant.
    EXPECT_STREQ(EDspNrLmsFir, "EDspNrLmsFir");
    EXPECT_STREQ(EDspNrLmsFirIQ, "EDspNrLmsFirIQ");
    EXPECT_STREQ(EDspNrAnFir, "EDspNrAnFir");
    EXPECT_STREQ(EDspNrAnFirIQ, "EDspNrAnFirIQ");
}

TEST(LmsNodes, UserParametersMapToLeakAndStep)
{
    // Leak comes from a single curve, but the step has separate curves for noise reduction and
    // notch, computed by the reference from the same p1/p2 pairs.
    const std::vector<double>& p1 = All().ref.at("params.leak");
    const std::vector<double>& nr = All().ref.at("params.nr_step");
    const std::vector<double>& an = All().ref.at("params.an_step");
    const float in1[] = {0.0f, 100.0f, 49.5f, -0.7f, 50.2f, 99.4f, 33.3f, 100.4999f};
    const float in2[] = {0.0f, 100.0f, 49.5f, -0.7f, 12.6f, 0.49f, 66.6f, 7.5f};
    ASSERT_EQ(p1.size(), std::size(in1));
    for (size_t i = 0; i < std::size(in1); ++i) {
        SCOPED_TRACE(i);
        for (Kind k : {kNrReal, kNrCplx, kAnReal, kAnCplx}) {
            auto node = Make(k);
            ASSERT_TRUE(node->SetLmsParams(in1[i], in2[i]));
            EXPECT_NEAR(node->GetLeak(), p1[i], 1e-6);
            const double step = (k == kNrReal || k == kNrCplx) ? nr[i] : an[i];
            // The step is checked to a relative 1e-6 because notch and noise-reduction steps
            // differ by an order of magnitude.
            EXPECT_NEAR(node->GetStep(), step, 1e-6 * step);
        }
    }
    // The documented end points.
    CKalvexDspNrLmsFir nrNode(nullptr, 0);
    CKalvexDspAnLmsFir anNode(nullptr, 0);
    nrNode.SetLmsParams(0.0f, 100.0f);
    anNode.SetLmsParams(100.0f, 100.0f);
    EXPECT_NEAR(nrNode.GetLeak(), 0.9, 1e-6);
    EXPECT_NEAR(anNode.GetLeak(), 0.9999, 1e-7);
    EXPECT_NEAR(nrNode.GetStep(), 0.001, 1e-9);
    EXPECT_NEAR(anNode.GetStep(), 0.01, 1e-8);
}

TEST(LmsNodes, InvalidParametersAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Non-finite values, out-of-range values on either side, and very large values.
    const std::pair<float, float> bad[] = {{nan, 50.0f}, {50.0f, nan},   {inf, 0.0f},   {0.0f, -inf},
                                           {101.0f, 0.0f}, {0.0f, 100.5f}, {-1.6f, 0.0f}, {1e10f, 1e10f}};
    for (Kind k : {kNrReal, kNrCplx, kAnReal, kAnCplx}) {
        auto node = Make(k);
        const float leak = node->GetLeak(), step = node->GetStep();
        for (auto [a, b] : bad) {
            SCOPED_TRACE(a);
            SCOPED_TRACE(b);
            EXPECT_FALSE(node->SetLmsParams(a, b));
            // A refused pair must leave an error message and must not change leak or step, which
            // is why exact float equality is used.
            EXPECT_NE(std::string(node->GetMessage()).find("SetLmsParams() ERROR"), std::string::npos);
            EXPECT_EQ(node->GetLeak(), leak);
            EXPECT_EQ(node->GetStep(), step);
        }
    }
}

TEST(LmsNodes, TapCountIsChecked)
{
    // Id 7 appears as "[7]" in the messages.
    CKalvexDspNrLmsFir node(nullptr, 7);
    EXPECT_FALSE(node.CheckLmsFirTaps(0));
    EXPECT_STREQ(node.GetMessage(), "EDspNrLmsFir[7] CheckLmsFirTaps() ERROR: ntasps is <= 0\n");
    EXPECT_FALSE(node.CheckLmsFirTaps(-5));
    EXPECT_FALSE(node.CheckLmsFirTaps(257));
    EXPECT_STREQ(node.GetMessage(), "EDspNrLmsFir[7] CheckLmsFirTaps() ERROR: ntasps > 256 (max)\n");
    // Accepted tap counts are 1 to 256 inclusive.
    EXPECT_TRUE(node.CheckLmsFirTaps(256));
    EXPECT_TRUE(node.CheckLmsFirTaps(1));
    // Refused counts change nothing.
    EXPECT_FALSE(node.SetLmsFirTaps(257));
    EXPECT_FALSE(node.SetLmsFirTaps(0));
    // Refused counts leave the default 32 taps in place.
    EXPECT_EQ(node.GetTaps(), 32);
    EXPECT_TRUE(node.SetLmsFirTaps(256));
    EXPECT_EQ(node.GetTaps(), 256);
    // 512 = 2 × 256, the same ratio as in ConstructionDefaults.
    EXPECT_EQ(node.GetDlyLineLen(), 512);
    EXPECT_FALSE(node.GetRebuildPending());
}

TEST(LmsNodes, SameTapCountStillRestartsFromZeroWeights)
{
    for (Kind k : {kNrReal, kNrCplx, kAnReal, kAnCplx}) {
        auto node = Make(k);
        const bool cp = IsCplx(k);
        std::vector<float> x = ToneInNoise(cp, 4000, 0.4, 500.0, 8000.0, 0.05f, 3);
        RunNode(*node, x, 1984, 4);
        // Complex weights take two floats each, so nf = taps × 2 for complex kinds.
        const float* w = reinterpret_cast<const float*>(node->GetWeights());
        const int nf = node->GetTaps() * (cp ? 2 : 1);
        double norm = 0.0;
        for (int i = 0; i < nf; ++i)
            norm += std::fabs(w[i]);
        // A nonzero weight sum proves the filter adapted, which makes the later zero check
        // meaningful.
        EXPECT_GT(norm, 0.0);
        // New parameters act from the next sample: the weights stay.
        EXPECT_TRUE(node->SetLmsParams(20.0f, 20.0f));
        double after = 0.0;
        for (int i = 0; i < nf; ++i)
            after += std::fabs(w[i]);
        // Exact equality: SetLmsParams must not touch the weights.
        EXPECT_EQ(after, norm);
        // Even an unchanged tap count clears the weights. w is read again, so the test also
        // expects the weights to stay in the same storage.
        EXPECT_TRUE(node->SetLmsFirTaps(node->GetTaps()));
        for (int i = 0; i < nf; ++i)
            ASSERT_EQ(w[i], 0.0f);
        // And the node still runs.
        std::vector<float> y = RunNode(*node, x, 1984, 5);
        EXPECT_TRUE(AllFinite(y.data(), y.size()));
    }
}

TEST(LmsNodes, ZeroBlocksGiveZeroOutput)
{
    for (Kind k : {kNrReal, kNrCplx, kAnReal, kAnCplx}) {
        auto node = Make(k);
        // 6000 samples cross several 1984-sample buffers.
        std::vector<float> z(IsCplx(k) ? 2 * 6000 : 6000, 0.0f);
        std::vector<float> y = RunNode(*node, z, 1984, 6);
        for (float v : y)
            ASSERT_EQ(v, 0.0f);
    }
}

TEST(LmsNodes, DivergingFilterRestartsInsteadOfProducingInfinity)
{
    // Step 0.1 with 32 taps is unstable for inputs of this power: the
    // weights would grow without bound.
    for (Kind k : {kNrReal, kNrCplx}) {
        auto node = Make(k);
        // (100, 0) selects the fastest step, 0.1.
        ASSERT_TRUE(node->SetLmsParams(100.0f, 0.0f));
        const bool cp = IsCplx(k);
        // Noise with sigma 5 gives a power of about 25, far above what this step tolerates.
        std::vector<float> x = Noise(cp ? 2 * 20000 : 20000, 5.0f, 7);
        std::vector<float> y = RunNode(*node, x, 1984, 8);
        EXPECT_TRUE(AllFinite(y.data(), y.size()));
        // A restart count above zero shows divergence was detected, not merely avoided by chance.
        EXPECT_GT(node->GetRestartCount(), 0);
        for (float v : y)
            ASSERT_LE(std::fabs(v), CKalvexDspLmsFir::kDivergeLimit);
    }
}
