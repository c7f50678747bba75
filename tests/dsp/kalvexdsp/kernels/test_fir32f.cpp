// Real-tap decimating FIR primitive (platform/ipp/ipps_fir32f.h) against a
// direct convolution in numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/FirReference.h"
#include "platform/ipp/ipps_fir32f.h"

namespace {

// Selects how MakeTaps shapes its taps: Random leaves them as drawn, Symmetric mirrors them, and
// HalfBand also imposes the half-band pattern before mirroring.
enum class TapKind { Random, HalfBand, Symmetric };

// Taps are uniform in [-1, 1) divided by len, so the sum of their magnitudes stays below 1. The
// same seed always gives the same taps. Example HalfBand with len 7: c = 3, h[3] = 0.5, h[1] and
// h[5] (distance 2) are zeroed, and the mirror then copies h[0..2] onto h[6..4].
std::vector<float> MakeTaps(int len, TapKind kind, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> h(len);
    for (auto& v : h)
        v = d(rng) / static_cast<float>(len);
    if (kind == TapKind::HalfBand) {
        const int c = len / 2;
        for (int k = 0; k < len; ++k) {
            // C++ `%` keeps the sign of the dividend, so (k - c) = -2 gives 0 and -1 gives -1.
            // Taps on both sides of the centre are therefore zeroed alike.
            if (k == c)
                h[k] = 0.5f;
            else if ((k - c) % 2 == 0)
                h[k] = 0.0f;
        }
    }
    // Mirroring copies the lower half over the upper half. For odd lengths the middle tap is left
    // as it was.
    if (kind != TapKind::Random)
        for (int k = 0; k < len / 2; ++k)
            h[len - 1 - k] = h[k];
    return h;
}

struct Case {
    const char* name;
    int tapsLen;
    TapKind kind;
    // Decimation factor: each output consumes `down` input samples.
    int down;
    // Decimation phase, passed as the last factor-related argument to the init call. The cases
    // keep it in [0, down).
    int phase;
    // Number of outputs. The input length is iters * down.
    int iters;
    bool withDelayLine;
    bool inPlace;
    int maxCall; // 0: one call, else random calls of 1..maxCall iterations
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class Fir32fTest : public ::testing::TestWithParam<Case> {};

TEST_P(Fir32fTest, MatchesDirectConvolution)
{
    const Case& c = GetParam();
    ScratchDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // Seeds derived from the case keep each case's taps and input distinct yet reproducible.
    const std::vector<float> taps = MakeTaps(c.tapsLen, c.kind, 7u + c.tapsLen);
    const std::vector<cf> x = RandomSignal(static_cast<size_t>(c.iters) * c.down, 11u + c.down);
    // The delay line is always generated but only written and passed when withDelayLine is set.
    // Otherwise the init receives nullptr.
    const std::vector<cf> dly = RandomSignal(c.tapsLen, 13u);
    WriteRaw(dir.File("taps.f32"), taps.data(), taps.size());
    WriteRaw(dir.File("input.c64"), x.data(), x.size());
    if (c.withDelayLine)
        WriteRaw(dir.File("dly.c64"), dly.data(), dly.size());
    // The reference reads the files in the scratch directory and writes expected.c64, one output
    // per iteration.
    ASSERT_TRUE(RunFirReference("firmr " + dir.Path() + " --down " + std::to_string(c.down) + " --phase " +
                                std::to_string(c.phase)));
    const std::vector<cf> expected = ReadRaw<cf>(dir.File("expected.c64"));
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.iters));

    IppsFIRState32f_32fc* st = nullptr;
    // The arguments are taps, length, up factor 1, up phase 0, down factor, down phase and the
    // optional delay line.
    ASSERT_EQ(ippsFIRMRInitAlloc32f_32fc(&st, taps.data(), c.tapsLen, 1, 0, c.down, c.phase,
                                         c.withDelayLine ? AsIpp(dly.data()) : nullptr),
              ippStsNoErr);
    std::vector<cf> y(c.iters);
    std::vector<cf> work = x;
    std::mt19937 rng(5);
    // Outputs are produced in chunks. With maxCall set, chunk sizes are random in 1..maxCall from
    // a fixed seed, so state carried between calls must make the chunked result equal to one
    // continuous run.
    for (int done = 0; done < c.iters;) {
        int n = c.iters - done;
        if (c.maxCall > 0)
            n = std::min(n, std::uniform_int_distribution<int>(1, c.maxCall)(rng));
        // n outputs consume n * down inputs starting at sample done * down.
        const cf* src = work.data() + static_cast<size_t>(done) * c.down;
        if (c.inPlace) {
            // The output overwrites the start of the call's own input.
            cf* p = work.data() + static_cast<size_t>(done) * c.down;
            ASSERT_EQ(ippsFIR32f_32fc(AsIpp(p), AsIpp(p), n, st), ippStsNoErr);
            // Later calls start reading at (done + n) * down, which is at or beyond the n samples
            // just overwritten. Later input is therefore never clobbered.
            std::copy(p, p + n, y.begin() + done);
        } else {
            ASSERT_EQ(ippsFIR32f_32fc(AsIpp(src), AsIpp(y.data() + done), n, st), ippStsNoErr);
        }
        done += n;
    }
    EXPECT_LT(MaxAbsDiff(y, expected), 1e-5) << c.name;
    EXPECT_EQ(ippsFIRFree32f_32fc(st), ippStsNoErr);
}

// Covers tap lengths 1 to 79, down factors 1 to 4, non-zero phases, split calls and in-place
// operation.
const Case kCases[] = {
    {"halfband79_d2", 79, TapKind::HalfBand, 2, 0, 3000, false, false, 0},
    {"halfband7_d2_delay", 7, TapKind::HalfBand, 2, 0, 2500, true, false, 0},
    {"halfband23_d2_split", 23, TapKind::HalfBand, 2, 0, 4000, true, false, 700},
    {"binomial4_d2", 4, TapKind::Symmetric, 2, 0, 2100, true, false, 0},
    {"binomial3_d2_phase1", 3, TapKind::Symmetric, 2, 1, 2100, true, false, 0},
    {"random31_d2_phase1", 31, TapKind::Random, 2, 1, 1500, true, false, 300},
    {"random17_d1", 17, TapKind::Random, 1, 0, 3000, true, false, 999},
    {"random9_d3_phase2", 9, TapKind::Random, 3, 2, 1200, true, false, 0},
    {"symmetric40_d4", 40, TapKind::Symmetric, 4, 3, 900, true, false, 100},
    {"single_tap_d2", 1, TapKind::Random, 2, 0, 500, true, false, 0},
    {"halfband15_inplace", 15, TapKind::HalfBand, 2, 0, 3000, true, true, 400},
    {"random12_d1_inplace", 12, TapKind::Random, 1, 0, 2000, true, true, 0},
};

// Case names become test names, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Fir32fTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(Fir32f, DelayLineRoundTrip)
{
    const std::vector<float> taps = MakeTaps(11, TapKind::Random, 3);
    const std::vector<cf> dly = RandomSignal(11, 4);
    IppsFIRState32f_32fc* st = nullptr;
    ASSERT_EQ(ippsFIRMRInitAlloc32f_32fc(&st, taps.data(), 11, 1, 0, 2, 0, AsIpp(dly.data())), ippStsNoErr);
    std::vector<cf> got(11);
    // got holds the full 11-sample delay line, but only its first 10 entries are compared.
    ASSERT_EQ(ippsFIRGetDlyLine32f_32fc(st, AsIpp(got.data())), ippStsNoErr);
    // Every history sample a tap can reach is kept exactly.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(got[i], dly[i]) << i;
    std::vector<float> gotTaps(11);
    ASSERT_EQ(ippsFIRGetTaps32f_32fc(st, gotTaps.data()), ippStsNoErr);
    EXPECT_EQ(gotTaps, taps);

    // Clearing the delay line makes the state equal to a fresh one.
    ASSERT_EQ(ippsFIRSetDlyLine32f_32fc(st, nullptr), ippStsNoErr);
    // A state created without a delay line serves as the reference for the cleared one.
    IppsFIRState32f_32fc* fresh = nullptr;
    ASSERT_EQ(ippsFIRMRInitAlloc32f_32fc(&fresh, taps.data(), 11, 1, 0, 2, 0, nullptr), ippStsNoErr);
    const std::vector<cf> x = RandomSignal(64, 9);
    std::vector<cf> a(32), b(32);
    // 32 outputs at down 2 consume all 64 input samples. The two outputs must match exactly, not
    // merely within a tolerance.
    ASSERT_EQ(ippsFIR32f_32fc(AsIpp(x.data()), AsIpp(a.data()), 32, st), ippStsNoErr);
    ASSERT_EQ(ippsFIR32f_32fc(AsIpp(x.data()), AsIpp(b.data()), 32, fresh), ippStsNoErr);
    EXPECT_EQ(a, b);
    ippsFIRFree32f_32fc(st);
    ippsFIRFree32f_32fc(fresh);
}

TEST(Fir32f, InvalidArgumentsAreRefused)
{
    const float taps[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    // Pointing the state at itself marks it as poisoned: a refused init that leaves it untouched
    // would fail the null check.
    IppsFIRState32f_32fc* st = reinterpret_cast<IppsFIRState32f_32fc*>(&st); // poisoned, must be cleared
    struct {
        const float* taps;
        int len, up, upPhase, down, downPhase;
        IppStatus expected;
    } const table[] = {
        {nullptr, 4, 1, 0, 2, 0, ippStsNullPtrErr},  {taps, 0, 1, 0, 2, 0, ippStsFIRLenErr},
        {taps, -3, 1, 0, 2, 0, ippStsFIRLenErr},     {taps, 4, 2, 0, 2, 0, ippStsFIRMRFactorErr},
        {taps, 4, 1, 0, 0, 0, ippStsFIRMRFactorErr}, {taps, 4, 1, 0, -2, 0, ippStsFIRMRFactorErr},
        {taps, 4, 1, 1, 2, 0, ippStsFIRMRPhaseErr},  {taps, 4, 1, 0, 2, 2, ippStsFIRMRPhaseErr},
        {taps, 4, 1, 0, 2, -1, ippStsFIRMRPhaseErr},
    };
    for (const auto& t : table) {
        // The poison is reset for every row so that each row is checked on its own.
        st = reinterpret_cast<IppsFIRState32f_32fc*>(&st);
        EXPECT_EQ(ippsFIRMRInitAlloc32f_32fc(&st, t.taps, t.len, t.up, t.upPhase, t.down, t.downPhase, nullptr),
                  t.expected);
        // For the null-taps row the state is not checked.
        if (t.taps) {
            EXPECT_EQ(st, nullptr);
        }
    }
    EXPECT_EQ(ippsFIRMRInitAlloc32f_32fc(nullptr, taps, 4, 1, 0, 2, 0, nullptr), ippStsNullPtrErr);

    // The single-rate init supplies a valid state for the argument checks that follow.
    ASSERT_EQ(ippsFIRInitAlloc32f_32fc(&st, taps, 4, nullptr), ippStsNoErr);
    // out[0] is a sentinel that shows whether a refused call wrote anything.
    cf in[8] = {}, out[8] = {cf(7, 7)};
    EXPECT_EQ(ippsFIR32f_32fc(AsIpp(in), AsIpp(out), 0, st), ippStsSizeErr);
    EXPECT_EQ(ippsFIR32f_32fc(AsIpp(in), AsIpp(out), -1, st), ippStsSizeErr);
    EXPECT_EQ(out[0], cf(7, 7)); // nothing written
    EXPECT_EQ(ippsFIR32f_32fc(nullptr, AsIpp(out), 4, st), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIR32f_32fc(AsIpp(in), nullptr, 4, st), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIR32f_32fc(AsIpp(in), AsIpp(out), 4, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIRGetDlyLine32f_32fc(st, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIRGetTaps32f_32fc(nullptr, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIRFree32f_32fc(st), ippStsNoErr);
    // Freeing a null state is reported as an error rather than ignored.
    EXPECT_EQ(ippsFIRFree32f_32fc(nullptr), ippStsNullPtrErr);
}

} // namespace
