// AGC and S-meter kernels and nodes against a numpy model of their
// equations (agc_smeter_reference.py), plus the behaviour the model does not
// show by itself: look-ahead, instant attack, decay times, gain limits,
// manual clipping, level floor, squelch and refused settings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/nodes/KalvexDspAgc.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSMeter.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxAgc.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealAgc.h"
#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/KernelTestUtil.h"

using namespace kt;

namespace {

// ------------------------------------------------------------------ cases

enum AgcSignal { kBursts, kWeak, kImpulse };

// One row of the AGC table. Rows that give only the first six fields run the AGC on, through the
// bare kernel. A row with on = false applies its manual value through SetManualGain instead. A row
// with node = true drives the node path of RunAgc.
struct AgcCase {
    const char* name;
    float rate;
    bool cplx;
    int speed;
    float threshold;
    AgcSignal signal;
    bool on = true;
    float manual = 0.0f;
    bool node = false; // run through CKalvexDspAgc in 1984-sample blocks
};

// The list is built on the first call and shared after that. Each name becomes both a gtest
// parameter name and a key in All(), so names must be unique and contain only characters gtest
// accepts in test names.
const std::vector<AgcCase>& AgcCases()
{
    static const std::vector<AgcCase> cases = {
        {"r31k_medium_thr1_bursts", 31250.0f, false, 2, 1.0f, kBursts},
        {"r31k_fast_thr0_bursts", 31250.0f, false, 3, 0.0f, kBursts},
        {"c31k_slow_thr100_bursts", 31250.0f, true, 1, CKalvexIppAgc::ThresholdFromValue(100.0f), kBursts},
        {"c7k_medium_thr0_bursts", 7812.5f, true, 2, 0.0f, kBursts},
        {"r62k_fast_thr1e3_weak", 62500.0f, false, 3, 1e-3f, kWeak},
        {"c31k_medium_thr1_weak", 31250.0f, true, 2, 1.0f, kWeak},
        {"c31k_medium_thr0_impulse", 31250.0f, true, 2, 0.0f, kImpulse},
        {"c31k_fast_thr0_node", 31250.0f, true, 3, 0.0f, kBursts, true, 0.0f, true},
        {"c31k_manual20", 31250.0f, true, 2, 1.0f, kBursts, false, 20.0f},
        {"r31k_manual30", 31250.0f, false, 2, 1.0f, kBursts, false, 30.0f},
    };
    return cases;
}

// Envelope steps of the burst signal: (seconds, amplitude).
const std::vector<std::pair<double, double>> kBurstSteps = {
    {0.10, 0.02}, {0.06, 0.8}, {0.25, 0.02}, {0.05, 0.3}, {0.10, 0.05}};

// The impulse sits 50 ms into the signal. The cast truncates, so at 31250 Hz 1562.5 becomes sample
// 1562. The same function places the impulse and tells the impulse test where it went in.
size_t ImpulseIndex(float rate)
{
    return (size_t)(0.05 * rate);
}

// Interleaved when complex.
std::vector<float> AgcInput(const AgcCase& c)
{
    // The tone is 700 Hz. The last argument, 0.3, is passed to AddTone/AddCplxTone the same way
    // for every step of every case.
    const double f = 700.0;
    std::vector<float> x;
    auto add = [&](size_t start, size_t count, double a) {
        if (c.cplx)
            AddCplxTone(x, start, count, a, f, c.rate, 0.3);
        else
            AddTone(x, start, count, a, f, c.rate, 0.3);
    };
    const size_t per = c.cplx ? 2 : 1;
    if (c.signal == kBursts) {
        // The length is the sum of each step's truncated sample count, and the placing loop below
        // truncates the same way, so the steps tile the vector exactly. For example, 0.25 s at
        // 31250 Hz gives 7812 samples, not 7812.5.
        size_t total = 0;
        for (auto [sec, a] : kBurstSteps)
            total += (size_t)(sec * c.rate);
        x.assign(total * per, 0.0f);
        size_t pos = 0;
        for (auto [sec, a] : kBurstSteps) {
            const size_t n = (size_t)(sec * c.rate);
            add(pos, n, a);
            pos += n;
        }
    } else {
        const size_t total = (size_t)(0.2 * c.rate);
        x.assign(total * per, 0.0f);
        add(0, total, 1e-3);
        if (c.signal == kImpulse)
            x[ImpulseIndex(c.rate) * per] = 1.0f;
    }
    return x;
}

// These are the results compared against the reference. The level, delay length and decay
// coefficient are read once, after the whole input has passed.
struct AgcRun {
    std::vector<float> x, y;
    float level = 0.0f;
    int32_t delayLen = 0;
    float decay = 0.0f;
};

AgcRun RunAgc(const AgcCase& c, unsigned seed)
{
    AgcRun r;
    r.x = AgcInput(c);
    r.y.assign(r.x.size(), 0.0f);
    const int per = c.cplx ? 2 : 1;
    const size_t count = r.x.size() / per;
    // The node processes in place. So y starts as a copy of x, and each 1984-sample block is
    // overwritten by Output. This path never calls SetManualGain, so it is only meaningful with on
    // = true.
    if (c.node) {
        CKalvexDspAgc node(nullptr, 0, c.rate);
        CKalvexIppAgc* k = node.GetKernel();
        k->SetAgc(c.on, c.speed);
        k->SetThreshold(c.threshold);
        node.Reset(false);
        r.y = r.x;
        for (size_t pos = 0; pos < count; pos += 1984) {
            // The last block takes the remainder when count is not a multiple of 1984.
            const int n = (int)std::min<size_t>(1984, count - pos);
            node.Output(r.y.data() + pos * per, n);
        }
        r.level = k->GetLevel();
        r.delayLen = k->GetDelayLen();
        r.decay = k->GetDecayCoef();
        return r;
    }
    std::unique_ptr<CKalvexIppAgc> k;
    if (c.cplx)
        k = std::make_unique<CKalvexIppCplxAgc>(c.rate);
    else
        k = std::make_unique<CKalvexIppRealAgc>(c.rate);
    k->SetAgc(c.on, c.speed);
    k->SetThreshold(c.threshold);
    // Rows with the AGC on keep the default manual gain of 1.0, as checked in
    // ConstructionDefaults.
    if (!c.on)
        k->SetManualGain(c.manual);
    // The input is fed in pieces drawn from a per-case seed, so the comparison with the reference
    // also checks that the kernel's state carries across calls. Each Process call must report that
    // it took all n samples.
    InRandomPieces(count, 700, seed, [&](size_t pos, int n) {
        EXPECT_EQ(k->Process(r.y.data() + pos * per, r.x.data() + pos * per, n), n);
    });
    r.level = k->GetLevel();
    r.delayLen = k->GetDelayLen();
    r.decay = k->GetDecayCoef();
    return r;
}

enum SmSignal { kCarrier, kFade };

// One S-meter row. The mode must be 0 or 1, the only values SetMode accepts. The amplitude is that
// of the complex carrier, and seconds sets the signal length.
struct SmCase {
    const char* name;
    float rate;
    int mode;
    double amplitude;
    double seconds;
    SmSignal signal;
};

const std::vector<SmCase>& SmCases()
{
    static const std::vector<SmCase> cases = {
        {"m0_31k_a1", 31250.0f, 0, 1.0, 3.0, kCarrier},
        {"m1_31k_a1", 31250.0f, 1, 1.0, 3.0, kCarrier},
        {"m0_31k_a1e3", 31250.0f, 0, 1e-3, 3.0, kCarrier},
        {"m1_7k_a0_1", 7812.5f, 1, 0.1, 3.0, kCarrier},
        {"m0_125k_a3e5", 125000.0f, 0, 3.16e-5, 3.0, kCarrier},
        {"m1_250k_a0_5", 250000.0f, 1, 0.5, 3.0, kCarrier},
        {"m0_31k_fade", 31250.0f, 0, 0.2, 2.0, kFade},
        {"m1_31k_fade", 31250.0f, 1, 0.2, 2.0, kFade},
    };
    return cases;
}

// The S-meter input is always complex, with 2 floats per sample. The tone is 1234 Hz at every
// rate.
std::vector<float> SmInput(const SmCase& c)
{
    const size_t n = (size_t)(c.seconds * c.rate);
    std::vector<float> x(2 * n, 0.0f);
    if (c.signal == kCarrier) {
        AddCplxTone(x, 0, n, c.amplitude, 1234.0, c.rate, 1.1);
    } else {
        // Strong, then 40 dB weaker (release), then strong again (attack).
        const size_t a = n / 4, b = n / 2;
        // The segments are [0, n/4) strong, then n/2 samples weak, then the rest strong. For 2 s
        // at 31250 Hz (n = 62500), the weak part runs from 0.5 s to 1.5 s.
        AddCplxTone(x, 0, a, c.amplitude, 1234.0, c.rate, 1.1);
        AddCplxTone(x, a, b, c.amplitude * 0.01, 1234.0, c.rate, 1.1);
        AddCplxTone(x, a + b, n - a - b, c.amplitude, 1234.0, c.rate, 1.1);
    }
    return x;
}

// The reported power and the level are sampled once per 1984-sample block. unchanged becomes false
// if any block comes back different from its input.
struct SmRun {
    std::vector<float> x;
    std::vector<double> reported, level;
    bool unchanged = true;
    int32_t period = 0;
};

SmRun RunSMeter(const SmCase& c)
{
    SmRun r;
    r.x = SmInput(c);
    // The node id is 1. A mode refused here shows up as a test failure, not an exception.
    CKalvexDspSMeter node(nullptr, 1, c.rate);
    EXPECT_TRUE(node.SetMode(c.mode));
    const size_t n = r.x.size() / 2;
    std::vector<float> block;
    for (size_t pos = 0; pos < n; pos += 1984) {
        const int len = (int)std::min<size_t>(1984, n - pos);
        // Each block is copied out, so r.x stays intact and serves as the reference for the
        // std::equal check after the in-place Output.
        block.assign(r.x.begin() + 2 * pos, r.x.begin() + 2 * (pos + len));
        node.Output(block.data(), len);
        r.unchanged = r.unchanged && std::equal(block.begin(), block.end(), r.x.begin() + 2 * pos);
        r.reported.push_back(node.GetKernel().GetReportedPower());
        r.level.push_back(node.GetLevel());
    }
    r.period = node.GetKernel().GetPeriod();
    return r;
}

// ------------------------------------------------------ one reference run

struct Results {
    std::map<std::string, AgcRun> agc;
    std::map<std::string, SmRun> sm;
    RefArrays ref;
};

const Results& All()
{
    // The static initialiser runs every case and the Python reference only once per test binary.
    // Later calls from any test return the cached results.
    static const Results res = [] {
        Results r;
        RefArrays in;
        // The seed starts at 10 and goes up by one per AGC case. Each case therefore gets a
        // different, but repeatable, way of being split into pieces.
        unsigned seed = 10;
        for (const auto& c : AgcCases()) {
            AgcRun run = RunAgc(c, seed++);
            const std::string k = std::string("agc.") + c.name;
            in[k + ".x"] = ToD(run.x);
            // This is a positional list: rate, complex flag, speed, threshold, target 0.5 and
            // starting level 0.05 (the construction defaults checked below), on flag, manual
            // value. Its order and the ".x"/".p" keys are what the reference script receives.
            in[k + ".p"] = {c.rate, c.cplx ? 1.0 : 0.0, (double)c.speed, c.threshold, 0.5, 0.05, c.on ? 1.0 : 0.0,
                            c.manual};
            r.agc[c.name] = std::move(run);
        }
        for (const auto& c : SmCases()) {
            SmRun run = RunSMeter(c);
            const std::string k = std::string("sm.") + c.name;
            in[k + ".x"] = ToD(run.x);
            // Besides the rate and mode, the list carries the block length 1984, the same one
            // RunSMeter uses to sample the power and level.
            in[k + ".p"] = {c.rate, (double)c.mode, 1984.0};
            r.sm[c.name] = std::move(run);
        }
        r.ref = RunReference("agc_smeter_reference.py", in);
        return r;
    }();
    return res;
}

// A missing key fails the test and returns an empty vector, so the caller does not crash. A
// following ASSERT_EQ on sizes then fails, or .at(0) throws std::out_of_range, which gtest reports
// as a failure.
const std::vector<double>& Ref(const std::string& key)
{
    static const std::vector<double> empty;
    const auto& ref = All().ref;
    auto it = ref.find(key);
    EXPECT_NE(it, ref.end()) << key;
    return it == ref.end() ? empty : it->second;
}

} // namespace

// ------------------------------------------------------------------ AGC

class AgcModel : public testing::TestWithParam<AgcCase> {};

TEST_P(AgcModel, OutputLevelDelayAndDecayFollowTheEquations)
{
    const AgcCase& c = GetParam();
    const AgcRun& run = All().agc.at(c.name);
    const std::string k = std::string("agc.") + c.name;
    const std::vector<double>& y = Ref(k + ".y");
    ASSERT_EQ(y.size(), run.y.size());
    // The tolerance scales with the reference peak. The 1e-3 floor keeps it at least 2e-7 for
    // outputs that are nearly silent.
    const double tol = 2e-4 * std::max(PeakAbs(y), 1e-3);
    EXPECT_LE(MaxAbsDiff(run.y, y), tol);
    // The delay length is an integer, so it must match exactly. The decay coefficient and the
    // level get small tolerances.
    EXPECT_EQ(run.delayLen, (int32_t)Ref(k + ".delay").at(0));
    EXPECT_NEAR(run.decay, Ref(k + ".decay").at(0), 2e-7);
    EXPECT_NEAR(run.level, Ref(k + ".level").at(0), 1e-4 * std::fabs(Ref(k + ".level").at(0)));
    EXPECT_TRUE(AllFinite(run.y.data(), run.y.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, AgcModel, testing::ValuesIn(AgcCases()),
                         [](const testing::TestParamInfo<AgcCase>& i) { return std::string(i.param.name); });

TEST(Agc, DelayLengthsAt31250HzAreTheLookAheadRoundedUp)
{
    CKalvexIppRealAgc real(31250.0f);
    CKalvexIppCplxAgc cplx(31250.0f);
    // 0.01 x 31250 + 0.5 = 313 samples; the complex line holds I/Q pairs.
    EXPECT_EQ(real.GetDelayLen(), 313);
    EXPECT_EQ(cplx.GetDelayLen(), 626);
    EXPECT_TRUE(cplx.IsComplex());
    EXPECT_FALSE(real.IsComplex());
}

TEST(Agc, ConstructionDefaults)
{
    CKalvexIppCplxAgc k(31250.0f);
    EXPECT_TRUE(k.GetAgcOn());
    EXPECT_EQ(k.GetSpeed(), 2);
    EXPECT_FLOAT_EQ(k.GetThreshold(), 1.0f);
    EXPECT_FLOAT_EQ(k.GetLevel(), 0.05f);
    EXPECT_FLOAT_EQ(k.GetTarget(), 0.5f);
    EXPECT_FLOAT_EQ(k.GetManualGain(), 1.0f);
    EXPECT_FLOAT_EQ(k.GetLookAhead(), 0.01f);
    // The medium speed has a 0.4 s time constant. At 31250 Hz that is exp(-1/12500), about 0.99992
    // per sample.
    EXPECT_NEAR(k.GetDecayCoef(), std::exp(-1.0 / (31250.0 * 0.4)), 1e-7);
    EXPECT_EQ(k.GetDelayIdx(), 0);
}

TEST(Agc, ImpulseReachesTheOutputAfterTheLookAheadAlreadyScaledDown)
{
    // The table position is fixed, and the ASSERT below guards it if rows are reordered.
    const AgcCase& c = AgcCases()[6]; // complex, threshold 0, impulse of 1.0 in a 1e-3 tone
    ASSERT_EQ(c.signal, kImpulse);
    const AgcRun& run = All().agc.at(c.name);
    const size_t count = run.y.size() / 2;
    size_t peak = 0;
    double peakMag = 0.0;
    // The loop looks for the output sample of largest I/Q magnitude. The 1e-3 tone cannot compete
    // with the scaled impulse.
    for (size_t n = 0; n < count; ++n) {
        const double m = std::hypot(run.y[2 * n], run.y[2 * n + 1]);
        if (m > peakMag) {
            peakMag = m;
            peak = n;
        }
    }
    // The output lags by the delay line (313 pairs): the sample written now
    // is read again 312 steps later.
    EXPECT_EQ(peak, ImpulseIndex(c.rate) + run.delayLen / 2 - 1);
    // The estimate jumped to the impulse when it came in and has decayed for
    // the 312 steps since, so the impulse leaves scaled to just above the
    // target: 0.5 / c^312 with the medium decay c = exp(-1 / (0.4 rate)).
    const double decayed = std::exp(-(double)(run.delayLen / 2 - 1) / (0.4 * c.rate));
    // With c^312 = exp(-312/12500), about 0.9754, the expected peak is about 0.5126.
    EXPECT_NEAR(peakMag, 0.5 / decayed, 1e-3);
}

TEST(Agc, AttackIsInstantAndDecayFollowsTheSpeedsTimeConstant)
{
    struct SpeedCase {
        int speed;
        double decayTime;
    };
    // Speed 7 is stored as given and is expected to decay with 0.8 s, the same time constant as
    // speed 1.
    const SpeedCase speeds[] = {{1, 0.8}, {2, 0.4}, {3, 0.02}, {7, 0.8}};
    const float rate = 31250.0f;
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.speed);
        CKalvexIppRealAgc k(rate);
        k.SetAgc(true, s.speed);
        EXPECT_EQ(k.GetSpeed(), s.speed);
        float x = 0.9f, y = 0.0f;
        // One sample of 0.9 is above the starting estimate of 0.05, so the estimate takes the
        // sample's value at once.
        k.Process(&y, &x, 1);
        EXPECT_FLOAT_EQ(k.GetLevel(), 0.9f); // a > estimate: taken at once
        // n zero samples span one time constant, so the estimate should fall to 0.9 times e^-1.
        // For speed 2: lround(0.4 * 31250) = 12500 samples.
        const size_t n = (size_t)std::lround(s.decayTime * rate);
        std::vector<float> zeros(n, 0.0f), out(n);
        k.Process(out.data(), zeros.data(), (int32_t)n);
        EXPECT_NEAR(k.GetLevel() / 0.9, std::exp(-1.0), 2e-3);
    }
}

TEST(Agc, GainIsLimitedByTheThreshold)
{
    struct GainCase {
        float threshold;
        float amplitude;
    };
    // Each threshold is paired with amplitudes on both sides of it, so the gain is set sometimes
    // by the estimate and sometimes by the threshold.
    const GainCase cases[] = {{1.0f, 0.01f},
                              {1.0f, 1e-5f},
                              {CKalvexIppAgc::ThresholdFromValue(100.0f), 1e-4f},
                              {CKalvexIppAgc::ThresholdFromValue(100.0f), 0.1f},
                              {0.0f, 1e-4f},
                              {0.0f, 1e-7f}};
    for (const auto& gc : cases) {
        SCOPED_TRACE(gc.threshold);
        SCOPED_TRACE(gc.amplitude);
        CKalvexIppCplxAgc k(31250.0f);
        // Speed 3 has a 0.02 s time constant, so one second of steady tone lets the estimate
        // settle on the amplitude.
        k.SetAgc(true, 3);
        k.SetThreshold(gc.threshold);
        k.ResetLevel();
        std::vector<float> x(2 * 31250, 0.0f), y(x.size());
        AddCplxTone(x, 0, 31250, gc.amplitude, 500.0, 31250.0);
        k.Process(y.data(), x.data(), 31250);
        // A steady tone: the estimate equals its amplitude.
        EXPECT_NEAR(k.GetLevel(), gc.amplitude, 1e-3 * gc.amplitude);
        // gain = target / max(estimate, threshold). With threshold 1.0 and amplitude 0.01 that is
        // 0.5 / 1.0 = 0.5, so the output is 0.005. With threshold 0 and amplitude 1e-4 it is 5000,
        // so the output reaches the 0.5 target.
        const double gain = 0.5 / std::max(gc.amplitude, gc.threshold);
        EXPECT_NEAR(k.GetCurrentGain(), gain, 2e-3 * gain);
        // The last output sample comes from input 312 samples earlier because of the look-ahead,
        // which is still inside the steady tone.
        const size_t last = 31249;
        EXPECT_NEAR(std::hypot(y[2 * last], y[2 * last + 1]), gain * gc.amplitude, 2e-3 * gain * gc.amplitude);
    }
    EXPECT_NEAR(CKalvexIppAgc::ThresholdFromValue(100.0f), std::pow(10.0, -2.7), 1e-7);
    EXPECT_EQ(CKalvexIppAgc::ThresholdFromValue(0.0f), 0.0f);
}

TEST(Agc, ManualGainScalesAndClipsAtFullScale)
{
    CKalvexIppRealAgc k(31250.0f);
    k.SetAgc(false, 0);
    EXPECT_FALSE(k.GetAgcOn());
    EXPECT_EQ(k.GetSpeed(), 2); // speed 0 is not stored
    struct ManualCase {
        float value;
        std::vector<float> in;
    };
    const ManualCase cases[] = {{20.0f, {1.5f, -1.5f, 0.25f, -0.75f}},
                                {20.0f, {0.5f, -0.25f, 1.0f}},
                                {0.0f, {3.0f, -2.0f, 0.5f}},
                                {30.0f, {0.1f, -0.2f, 0.3f}},
                                {40.0f, {0.01f, -0.02f}}};
    for (const auto& mc : cases) {
        SCOPED_TRACE(mc.value);
        k.SetManualGain(mc.value);
        // A manual value v maps to 10^((6.5 v - 130) / 100): v = 20 gives 1, v = 0 gives about
        // 0.050, v = 30 about 4.47, and v = 40 about 19.95.
        const double g = std::pow(10.0, (6.5 * mc.value - 130.0) / 100.0);
        EXPECT_NEAR(k.GetManualGain(), g, 1e-6 * g);
        std::vector<float> out(mc.in.size());
        k.Process(out.data(), mc.in.data(), (int32_t)mc.in.size());
        // For v = 20 and {1.5, -1.5, 0.25, -0.75}, the expected output is {1, -1, 0.25, -0.75}.
        // For v = 30, 0.3 becomes about 1.34 and is clamped to 1.
        bool outside = false;
        for (float v : mc.in)
            outside = outside || std::fabs(v * g) > 1.0;
        for (size_t i = 0; i < mc.in.size(); ++i) {
            const double want = outside ? std::clamp(mc.in[i] * g, -1.0, 1.0) : mc.in[i] * g;
            EXPECT_NEAR(out[i], want, 1e-6);
        }
    }
}

TEST(Agc, LongSilenceWithoutThresholdStaysFinite)
{
    for (bool cplx : {false, true}) {
        SCOPED_TRACE(cplx);
        std::unique_ptr<CKalvexIppAgc> k;
        if (cplx)
            k = std::make_unique<CKalvexIppCplxAgc>(31250.0f);
        else
            k = std::make_unique<CKalvexIppRealAgc>(31250.0f);
        // The fastest speed combined with threshold 0 leaves the gain with no limit from the
        // threshold, so it grows as the estimate decays.
        k->SetAgc(true, 3);
        k->SetThreshold(0.0f);
        const int per = cplx ? 2 : 1;
        // 20 s of exact zeros: the estimate decays far below any float.
        std::vector<float> x(per * 31250 * 20, 0.0f), y(x.size());
        k->Process(y.data(), x.data(), (int32_t)(x.size() / per));
        EXPECT_TRUE(AllFinite(y.data(), y.size()));
        EXPECT_TRUE(std::isfinite(k->GetCurrentGain()));
        // A tone after it comes out at the target, without inf or NaN.
        std::vector<float> t(per * 31250, 0.0f), ty(t.size());
        if (cplx)
            AddCplxTone(t, 0, 31250, 0.2, 440.0, 31250.0);
        else
            AddTone(t, 0, 31250, 0.2, 440.0, 31250.0);
        k->Process(ty.data(), t.data(), 31250);
        EXPECT_TRUE(AllFinite(ty.data(), ty.size()));
        double peak = 0.0;
        // Only the second half of the tone is checked, after the estimate has settled. A 0.2 tone
        // times a gain of 2.5 peaks at the 0.5 target.
        for (size_t i = ty.size() / 2; i < ty.size(); ++i)
            peak = std::max(peak, (double)std::fabs(ty[i]));
        EXPECT_NEAR(peak, 0.5, 0.01);
    }
}

TEST(Agc, NonFiniteInputSamplesDoNotReachTheOutput)
{
    CKalvexIppCplxAgc k(31250.0f);
    std::vector<float> x(2 * 4000, 0.0f), y(x.size());
    AddCplxTone(x, 0, 4000, 0.3, 440.0, 31250.0);
    x[2 * 100] = std::numeric_limits<float>::quiet_NaN();
    x[2 * 200 + 1] = std::numeric_limits<float>::infinity();
    k.Process(y.data(), x.data(), 4000);
    EXPECT_TRUE(AllFinite(y.data(), y.size()));
    EXPECT_TRUE(std::isfinite(k.GetLevel()));
}

TEST(Agc, InvalidSettingsAreRefused)
{
    const float badRates[] = {0.0f, -31250.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()};
    for (float r : badRates) {
        // Both kernel constructors refuse a zero, negative, NaN or infinite rate.
        EXPECT_THROW(CKalvexIppRealAgc k(r), std::invalid_argument) << r;
        EXPECT_THROW(CKalvexIppCplxAgc k(r), std::invalid_argument) << r;
    }
    CKalvexIppCplxAgc k(31250.0f);
    for (float r : badRates)
        EXPECT_THROW(k.SetSampleRate(r), std::invalid_argument);
    // A refused setter leaves the earlier value in place, as each Get after a throw shows.
    EXPECT_FLOAT_EQ(k.GetSampleRate(), 31250.0f);
    EXPECT_THROW(k.SetThreshold(-1e-3f), std::invalid_argument);
    EXPECT_THROW(k.SetThreshold(std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
    EXPECT_FLOAT_EQ(k.GetThreshold(), 1.0f);
    EXPECT_THROW(k.SetTarget(0.0f), std::invalid_argument);
    EXPECT_THROW(k.SetTarget(-0.5f), std::invalid_argument);
    EXPECT_FLOAT_EQ(k.GetTarget(), 0.5f);
    EXPECT_THROW(k.SetManualGain(std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
    EXPECT_FLOAT_EQ(k.GetManualGain(), 1.0f);
    // A huge manual value is capped, never infinite.
    k.SetManualGain(1e6f);
    EXPECT_TRUE(std::isfinite(k.GetManualGain()));
    // A negative speed is ignored and the speed stays at its default of 2.
    k.SetAgc(true, -3);
    EXPECT_EQ(k.GetSpeed(), 2);
}

TEST(Agc, LookAheadBeyondTheDelayLineIsRefusedByReset)
{
    struct BigCase {
        bool cplx;
        float rate;
    };
    // 0.01 x rate + 0.5 rounded, doubled for complex, must fit 40800 floats.
    const BigCase cases[] = {{false, 4.1e6f}, {true, 2.1e6f}, {true, 5e6f}};
    for (const auto& bc : cases) {
        SCOPED_TRACE(bc.rate);
        std::unique_ptr<CKalvexIppAgc> k;
        if (bc.cplx)
            k = std::make_unique<CKalvexIppCplxAgc>(31250.0f);
        else
            k = std::make_unique<CKalvexIppRealAgc>(31250.0f);
        const int32_t before = k->GetDelayLen();
        // SetSampleRate accepts these rates. The overflow is only detected by Reset, which throws
        // CDspIppException and keeps the old delay length.
        k->SetSampleRate(bc.rate);
        try {
            k->Reset();
            ADD_FAILURE() << "no exception";
        } catch (const CDspIppException& e) {
            EXPECT_STREQ(e.what(), "CKalvexIppAgc::Reset() ERROR: out of buffer!!!\n");
        }
        EXPECT_EQ(k->GetDelayLen(), before);
    }
    // The largest rates that fit are accepted.
    CKalvexIppCplxAgc ok(2.0e6f);
    // At 2.0e6 the complex line needs 40002 floats, which fits within 40800.
    EXPECT_EQ(ok.GetDelayLen(), 40002);
}

TEST(AgcNode, NameTypeAndKernelInUse)
{
    CKalvexDspAgc node(nullptr, 2, 31250.0f);
    EXPECT_STREQ(node.GetName(), EDspAgcPre);
    EXPECT_STREQ(node.GetName(), "EDspAgcPre");
    EXPECT_EQ(node.GetSampleTypeIn(), EDSP_SAMPLE_CPLX);
    EXPECT_EQ(node.GetInBufferLen(), 1984);
    // A node built with these arguments processes through its complex kernel.
    EXPECT_EQ(node.GetKernel(), &node.GetCplxKernel());
    EXPECT_FALSE(node.GetPropagateOutput());
    EXPECT_THROW(CKalvexDspAgc(nullptr, 0, 0.0f), std::invalid_argument);
}

TEST(AgcNode, ResetReportsAnOversizedLookAheadAndKeepsTheLength)
{
    CKalvexDspAgc node(nullptr, 2, 31250.0f);
    node.Reset(false);
    node.GetKernel()->SetSampleRate(3e6f);
    // The node's Reset does not throw. It prints the kernel's message, prefixed with the node name
    // and id (EDspAgcPre[2]). The delay length keeps the 626 it had at 31250 Hz.
    const std::string printed = Printed([&] { node.Reset(false); });
    EXPECT_NE(printed.find("EDspAgcPre[2]"), std::string::npos) << printed;
    EXPECT_NE(printed.find("CKalvexIppAgc::Reset() ERROR: out of buffer!!!"), std::string::npos) << printed;
    EXPECT_EQ(node.GetKernel()->GetDelayLen(), 626);
    // The node still works.
    std::vector<float> x(2 * 1984, 0.1f);
    node.Output(x.data(), 1984);
    EXPECT_TRUE(AllFinite(x.data(), x.size()));
}

// ---------------------------------------------------------------- S-meter

class SMeterModel : public testing::TestWithParam<SmCase> {};

TEST_P(SMeterModel, ReportedPowerAndLevelFollowTheEquations)
{
    const SmCase& c = GetParam();
    const SmRun& run = All().sm.at(c.name);
    const std::string k = std::string("sm.") + c.name;
    const std::vector<double>& rep = Ref(k + ".rep");
    const std::vector<double>& level = Ref(k + ".level");
    ASSERT_EQ(rep.size(), run.reported.size());
    for (size_t b = 0; b < rep.size(); ++b) {
        // The relative tolerance gets an absolute 1e-30 added, so a reported power of zero still
        // compares. ASSERT stops at the first block that differs.
        ASSERT_NEAR(run.reported[b], rep[b], 1e-4 * rep[b] + 1e-30) << "block " << b;
        ASSERT_NEAR(run.level[b], level[b], 0.01) << "block " << b;
    }
    EXPECT_EQ(run.period, (int32_t)Ref(k + ".period").at(0));
    EXPECT_TRUE(run.unchanged) << "the S-meter must not change the samples";
}

TEST(SMeter, CarrierReadsItsLevelWithinHalfADecibel)
{
    int carriers = 0;
    for (const SmCase& c : SmCases()) {
        if (c.signal != kCarrier)
            continue;
        SCOPED_TRACE(c.name);
        ++carriers;
        const SmRun& run = All().sm.at(c.name);
        // Level = 10 log10(I^2 + Q^2) of a carrier of amplitude A = 20 log10 A.
        EXPECT_NEAR(run.level.back(), 20.0 * std::log10(c.amplitude), 0.5);
    }
    // There are six carrier rows. Requiring at least four keeps the loop from passing without
    // checking anything.
    EXPECT_GE(carriers, 4);
}

INSTANTIATE_TEST_SUITE_P(Table, SMeterModel, testing::ValuesIn(SmCases()),
                         [](const testing::TestParamInfo<SmCase>& i) { return std::string(i.param.name); });

TEST(SMeter, FadeIsFollowedFasterUpThanDown)
{
    // Mode 0 rises with the 2.2 ms attack and falls with the 0.43 s release.
    const SmRun& m0 = All().sm.at("m0_31k_fade");
    const SmRun& m1 = All().sm.at("m1_31k_fade");
    // The cast truncates 15.75 to 15, so b = 27. Block 27 ends at sample 55552, about 1.78 s into
    // the signal.
    const size_t blocksPerSec = (size_t)(31250.0 / 1984.0);
    // 0.3 s after the return of the strong carrier (1.5 s + 0.3 s).
    const size_t b = (size_t)(1.8 * blocksPerSec);
    EXPECT_NEAR(m0.level[b], 20.0 * std::log10(0.2), 0.5);
    // Mode 1 must still read more than 0.5 dB below mode 0 at that block, that is, it rises more
    // slowly.
    EXPECT_LT(m1.level[b], m0.level[b] - 0.5);
}

TEST(SMeter, PeriodAndCoefficientsFromTheRate)
{
    const float rates[] = {7812.5f, 31250.0f, 62500.0f, 2e6f};
    for (float rate : rates) {
        CKalvexIppSMeter k(rate);
        // At 31250 Hz the period is 4156 samples (0.133 × 31250 = 4156.25). The release and
        // average coefficients are 10^(-1/rate), and the attack coefficient is 10^(-200/rate).
        EXPECT_EQ(k.GetPeriod(), (int32_t)(0.133f * rate));
        EXPECT_NEAR(k.GetReleaseCoef(), std::pow(10.0, -1.0 / rate), 1e-7);
        EXPECT_NEAR(k.GetAverageCoef(), std::pow(10.0, -1.0 / rate), 1e-7);
        EXPECT_NEAR(k.GetAttackCoef(), std::pow(10.0, -200.0 / rate), 1e-6);
    }
}

TEST(SMeter, NeverReadsMinusInfinity)
{
    CKalvexDspSMeter node(nullptr, 3, 31250.0f);
    EXPECT_FLOAT_EQ(node.GetLevel(), CKalvexDspSMeter::kFloorDb);
    std::vector<float> silence(2 * 1984, 0.0f);
    for (int i = 0; i < 10; ++i)
        node.Output(silence.data(), 1984);
    // Pure silence reads exactly -200 dB, which is the value kFloorDb must equal for both checks
    // to pass.
    EXPECT_FLOAT_EQ(node.GetLevel(), -200.0f);
    // A carrier, then a reset and silence: back to the floor, never -inf.
    std::vector<float> tone(2 * 1984, 0.0f);
    AddCplxTone(tone, 0, 1984, 0.5, 1000.0, 31250.0);
    for (int i = 0; i < 60; ++i) {
        std::vector<float> b = tone;
        node.Output(b.data(), 1984);
    }
    EXPECT_NEAR(node.GetLevel(), 20.0 * std::log10(0.5), 0.5);
    // After a carrier at about -6 dB, Reset plus silence must bring the level back down to the
    // floor, and every block on the way must stay finite.
    node.Reset(false);
    for (int i = 0; i < 10; ++i) {
        node.Output(silence.data(), 1984);
        EXPECT_TRUE(std::isfinite(node.GetLevel()));
        EXPECT_GE(node.GetLevel(), -200.0f);
    }
    EXPECT_FLOAT_EQ(node.GetLevel(), -200.0f);
    // Zero and negative powers map to the floor. A power of 1 maps to 0 dB, consistent with 10
    // log10 of the power.
    EXPECT_EQ(CKalvexDspSMeter::LevelOf(0.0f), -200.0f);
    EXPECT_EQ(CKalvexDspSMeter::LevelOf(-1.0f), -200.0f);
    EXPECT_NEAR(CKalvexDspSMeter::LevelOf(1.0f), 0.0f, 1e-6);
}

TEST(SMeter, OversizedAndNonFiniteInputKeepTheLevelFinite)
{
    CKalvexDspSMeter node(nullptr, 3, 31250.0f);
    // Each sample has I = Q = 1e25, so the power is about 2e50. That is beyond float range, yet
    // the level must be finite and above 300 dB (10 log10 of 2e50 is about 503).
    std::vector<float> big(2 * 1984, 1e25f);
    for (int i = 0; i < 4; ++i) {
        std::vector<float> b = big;
        node.Output(b.data(), 1984);
    }
    EXPECT_TRUE(std::isfinite(node.GetLevel()));
    EXPECT_GT(node.GetLevel(), 300.0f);
    std::vector<float> bad(2 * 1984, std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 4; ++i) {
        std::vector<float> b = bad;
        node.Output(b.data(), 1984);
    }
    EXPECT_TRUE(std::isfinite(node.GetLevel()));
}

TEST(SMeter, SquelchClosesAtOrBelowTheThreshold)
{
    struct SqCase {
        float threshold;
        double amplitude; // 0: silence
        bool closed;
    };
    // Silence reads -200 dB, so it is closed at -130. An amplitude of 1e-3 reads -60 dB, open at
    // -130. An amplitude of 1e-2 reads -40 dB, closed at -30 and open at -50. A carrier of 1.0
    // reads 0 dB, open at -1 and closed at 1.
    const SqCase cases[] = {{-130.0f, 0.0, true},   {-130.0f, 1e-3, false}, {-30.0f, 1e-2, true},
                            {-50.0f, 1e-2, false},  {-1.0f, 1.0, false},     {1.0f, 1.0, true}};
    for (const auto& sc : cases) {
        SCOPED_TRACE(sc.threshold);
        SCOPED_TRACE(sc.amplitude);
        CKalvexDspSMeter node(nullptr, 0, 31250.0f);
        node.SetSquelch(true, sc.threshold);
        EXPECT_TRUE(node.GetSquelchOn());
        std::vector<float> x(2 * 1984, 0.0f);
        AddCplxTone(x, 0, 1984, sc.amplitude, 700.0, 31250.0);
        // 80 blocks of 1984 samples is about 5 s at 31250 Hz, long enough for the level to settle
        // before the squelch state is read.
        for (int i = 0; i < 80; ++i) {
            std::vector<float> b = x;
            node.Output(b.data(), 1984);
        }
        EXPECT_EQ(node.GetSquelchClosed(), sc.closed) << node.GetLevel();
        EXPECT_EQ(node.GetSquelchClosed(), node.GetLevel() <= sc.threshold);
    }
}

TEST(SMeter, ModeOtherThanZeroOrOneIsRefused)
{
    CKalvexDspSMeter node(nullptr, 3, 31250.0f);
    EXPECT_STREQ(node.GetName(), "EDspSMeter");
    EXPECT_EQ(node.GetSampleTypeIn(), EDSP_SAMPLE_CPLX);
    EXPECT_EQ(node.GetInBufferLen(), 1984);
    EXPECT_FLOAT_EQ(node.GetKernel().GetSquelchThreshold(), -130.0f);
    EXPECT_EQ(node.GetKernel().GetMode(), 0);
    EXPECT_TRUE(node.SetMode(1));
    EXPECT_EQ(node.GetKernel().GetMode(), 1);
    // Each refused mode leaves mode 1 in place and sets the same message, which contains the node
    // id 3.
    for (int bad : {2, -1, 100}) {
        EXPECT_FALSE(node.CheckMode(bad));
        EXPECT_FALSE(node.SetMode(bad));
        EXPECT_STREQ(node.GetMessage(), "EDspSMeter[3] CheckMode() bad argument, mode must be 0 or 1)\n");
        EXPECT_EQ(node.GetKernel().GetMode(), 1);
    }
    EXPECT_TRUE(node.CheckMode(0));
    // The kernel's own SetMode refuses an out-of-range mode as well, and keeps mode 1.
    EXPECT_FALSE(node.GetKernel().SetMode(5));
    EXPECT_EQ(node.GetKernel().GetMode(), 1);
}

TEST(SMeter, InvalidRatesAreRefused)
{
    const float badRates[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float r : badRates)
        EXPECT_THROW(CKalvexIppSMeter k(r), std::invalid_argument) << r;
    CKalvexDspSMeter node(nullptr, 0, 31250.0f);
    for (float r : badRates)
        EXPECT_THROW(node.SetSampleRate(r), std::invalid_argument);
    EXPECT_FLOAT_EQ(node.GetKernel().GetSampleRate(), 31250.0f);
    // A very low rate still publishes (period at least one sample).
    CKalvexIppSMeter slow(1.0f);
    EXPECT_GE(slow.GetPeriod(), 1);
    std::vector<float> x(2 * 100, 0.5f);
    // At 1 Hz, 100 samples still publish a power, and the counter stays below the period.
    slow.Process(x.data(), 100);
    EXPECT_GT(slow.GetReportedPower(), 0.0f);
    EXPECT_LT(slow.GetCounter(), slow.GetPeriod());
}

TEST(SMeter, CounterWrapsForBlocksLongerThanThePeriod)
{
    CKalvexIppSMeter k(7812.5f); // period 1039
    std::vector<float> x(2 * 4000, 0.1f);
    for (int i = 0; i < 1000; ++i) {
        // Each 4000-sample call covers several periods of 1039. After every call the counter must
        // stay in [0, period).
        k.Process(x.data(), 4000);
        ASSERT_LT(k.GetCounter(), k.GetPeriod());
        ASSERT_GE(k.GetCounter(), 0);
    }
}
