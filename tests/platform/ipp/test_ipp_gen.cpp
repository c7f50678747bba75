// Tones against numpy, up/down-sampling against upfirdn and slicing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ipp_refs.h"
#include "platform/ipp/ipps.h"

namespace {
// 2π in double precision, used both as the exclusive upper bound of the carried phase and as the
// wrap modulus.
constexpr double kTwoPi = 6.283185307179586476925286766559;
}

TEST(IppGen, ComplexToneMatchesNumpyAcrossCallsWithCarriedPhase)
{
    const auto cases = ipprefs::Cases("tone");
    // A floor of 6 cases makes a missing or truncated tone reference fail instead of passing
    // empty.
    ASSERT_GE(cases.size(), 6u);
    std::mt19937 rng(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // freq is in cycles per sample, as the phase check below multiplies it by 2π per sample.
        const float magn = static_cast<float>(c.Num("magn"));
        const float freq = static_cast<float>(c.Num("freq"));
        const int n = c.Int("n");
        const auto ref = c.Complex("y");
        // Cases at or above 1 cycle per sample are skipped because the complex tone rejects freq
        // 1.0, as the range test shows.
        if (freq >= 1.0f)
            continue;
        std::vector<Ipp32fc> out(n);
        // The phase is read and rewritten by each call, so it links consecutive blocks.
        float phase = static_cast<float>(c.Num("phase"));
        std::uniform_int_distribution<int> pick(1, 3000);
        int done = 0;
        while (done < n) {
            // Blocks of 1 to 3000 samples, clipped to what remains.
            const int k = std::min(pick(rng), n - done);
            ASSERT_EQ(ippsTone_Direct_32fc(out.data() + done, k, magn, freq, &phase, ippAlgHintNone), ippStsNoErr);
            ASSERT_GE(phase, 0.0f);
            ASSERT_LT(static_cast<double>(phase), kTwoPi);
            done += k;
        }
        // Phase carried in float between calls: allow its rounding (about
        // 5e-7 rad per call) on top of the sample accuracy.
        double maxErr = 0;
        for (int i = 0; i < n; ++i)
            maxErr = std::max(maxErr, std::abs(std::complex<double>(out[i].re, out[i].im) - ref[i]));
        // The tolerance grows linearly with length, e.g. n = 3000 allows 2e-5 * magn * 4 = 8e-5 *
        // magn.
        EXPECT_LE(maxErr, 2e-5 * magn * (1 + n / 1000.0)) << "max error " << maxErr;
        // The returned phase is that of the next sample.
        const double expectPhase = std::fmod(c.Num("phase") + kTwoPi * static_cast<double>(freq) * n, kTwoPi);
        // remainder folds the difference into [-π, π], so values just below 2π and just above 0
        // count as close.
        EXPECT_NEAR(std::remainder(phase - expectPhase, kTwoPi), 0.0, 1e-4 * (1 + n / 1000.0));
    }
}

TEST(IppGen, OneCallToneIsAccurateToFloatPrecision)
{
    const auto cases = ipprefs::Cases("tone");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float magn = static_cast<float>(c.Num("magn"));
        const float freq = static_cast<float>(c.Num("freq"));
        const int n = c.Int("n");
        const auto ref = c.Complex("y");
        if (freq >= 1.0f)
            continue;
        std::vector<Ipp32fc> out(n);
        float phase = static_cast<float>(c.Num("phase"));
        // A single call with the fast hint is held to 2e-6 * magn per component, ten times tighter
        // than the split run.
        ASSERT_EQ(ippsTone_Direct_32fc(out.data(), n, magn, freq, &phase, ippAlgHintFast), ippStsNoErr);
        for (int i = 0; i < n; ++i) {
            ASSERT_NEAR(out[i].re, ref[i].real(), 2e-6 * magn) << i;
            ASSERT_NEAR(out[i].im, ref[i].imag(), 2e-6 * magn) << i;
        }
        // The real tone is the real part.
        if (freq < 0.5f) {
            std::vector<float> r(n);
            // A fresh phase copy, since phase was already advanced by the complex call.
            float p2 = static_cast<float>(c.Num("phase"));
            ASSERT_EQ(ippsTone_Direct_32f(r.data(), n, magn, freq, &p2, ippAlgHintNone), ippStsNoErr);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(r[i], ref[i].real(), 2e-6 * magn) << i;
        }
    }
}

TEST(IppGen, ToneArgumentRanges)
{
    Ipp32fc v[4];
    float f[4];
    struct {
        int len;
        float magn, freq, phase;
        IppStatus expect;
    } table[] = {
        {4, 1.0f, 0.25f, 0.0f, ippStsNoErr},
        {0, 1.0f, 0.25f, 0.0f, ippStsSizeErr},
        {4, 0.0f, 0.25f, 0.0f, ippStsToneMagnErr},
        {4, -1.0f, 0.25f, 0.0f, ippStsToneMagnErr},
        {4, 1.0f, -0.1f, 0.0f, ippStsToneFreqErr},
        {4, 1.0f, 1.0f, 0.0f, ippStsToneFreqErr},
        {4, 1.0f, 0.25f, -0.1f, ippStsTonePhaseErr},
        {4, 1.0f, 0.25f, 6.2831855f, ippStsTonePhaseErr}, // float 2 pi is above 2 pi
        {4, 1.0f, 0.999f, 6.283185f, ippStsNoErr},
    };
    // Rows require len > 0, magn > 0, freq in [0, 1) and phase in [0, 2π); the last row shows a
    // phase just under 2π with freq 0.999 is accepted.
    for (const auto& t : table) {
        SCOPED_TRACE(testing::Message() << t.len << " " << t.magn << " " << t.freq << " " << t.phase);
        float ph = t.phase;
        EXPECT_EQ(ippsTone_Direct_32fc(v, t.len, t.magn, t.freq, &ph, ippAlgHintNone), t.expect);
    }
    float ph = 0.0f;
    // The real tone's frequency limit is 0.5, rejecting that value itself.
    EXPECT_EQ(ippsTone_Direct_32f(f, 4, 1.0f, 0.5f, &ph, ippAlgHintNone), ippStsToneFreqErr);
    EXPECT_EQ(ippsTone_Direct_32fc(nullptr, 4, 1.0f, 0.1f, &ph, ippAlgHintNone), ippStsNullPtrErr);
    EXPECT_EQ(ippsTone_Direct_32fc(v, 4, 1.0f, 0.1f, nullptr, ippAlgHintNone), ippStsNullPtrErr);
}

TEST(IppGen, SampleUpMatchesUpfirdnAndKeepsPhase)
{
    for (const auto& c : ipprefs::Cases("sampleup")) {
        SCOPED_TRACE(c.name);
        const int factor = c.Int("factor");
        const int n = c.Int("n");
        const auto xs = c.Floats("x");
        const auto ref = c.Array("y");
        std::vector<Ipp32fc> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = Ipp32fc{xs[2 * i], xs[2 * i + 1]};
        // Two calls (the split must not matter).
        std::vector<Ipp32fc> y(static_cast<std::size_t>(n) * factor, Ipp32fc{9.0f, 9.0f});
        int phase = c.Int("phase");
        int len1 = 0, len2 = 0;
        // The first call gets half the input, at least one sample, e.g. n = 7 gives 3 then 4.
        const int first = n / 2 > 0 ? n / 2 : 1;
        ASSERT_EQ(ippsSampleUp_32fc(x.data(), first, y.data(), &len1, factor, &phase), ippStsNoErr);
        // Each input sample produces exactly factor outputs, so after a whole block the phase
        // returns to its start.
        EXPECT_EQ(phase, c.Int("phase"));
        // The second call writes right after the len1 outputs of the first.
        ASSERT_EQ(ippsSampleUp_32fc(x.data() + first, n - first, y.data() + len1, &len2, factor, &phase), ippStsNoErr);
        EXPECT_EQ(len1 + len2, n * factor);
        for (int i = 0; i < n * factor; ++i) {
            EXPECT_EQ(y[i].re, static_cast<float>(ref[2 * i])) << i;
            EXPECT_EQ(y[i].im, static_cast<float>(ref[2 * i + 1])) << i;
        }
        // Real version on the real parts.
        std::vector<float> rx(n), ry(static_cast<std::size_t>(n) * factor);
        for (int i = 0; i < n; ++i)
            rx[i] = x[i].re;
        int rlen = 0, rphase = c.Int("phase");
        ASSERT_EQ(ippsSampleUp_32f(rx.data(), n, ry.data(), &rlen, factor, &rphase), ippStsNoErr);
        for (int i = 0; i < n * factor; ++i)
            EXPECT_EQ(ry[i], static_cast<float>(ref[2 * i])) << i;
    }
}

TEST(IppGen, SampleDownCarriesPhaseAcrossRandomBlocks)
{
    std::mt19937 rng(77);
    for (const auto& c : ipprefs::Cases("sampledown")) {
        SCOPED_TRACE(c.name);
        const int factor = c.Int("factor");
        const int n = c.Int("n");
        const auto x = c.Floats("x");
        const auto ref = c.Array("y");
        for (int trial = 0; trial < 5; ++trial) {
            std::vector<float> y(n);
            int phase = c.Int("phase");
            int total = 0, done = 0;
            // Blocks of 1 to 9 samples over five trials, with seed 77 for reproducibility.
            std::uniform_int_distribution<int> pick(1, 9);
            while (done < n) {
                const int k = std::min(pick(rng), n - done);
                // len starts at -1 so a call that leaves it unset would throw off the running
                // total.
                int len = -1;
                ASSERT_EQ(ippsSampleDown_32f(x.data() + done, k, y.data() + total, &len, factor, &phase), ippStsNoErr);
                ASSERT_GE(phase, 0);
                // The carried phase must stay in [0, factor) between calls.
                ASSERT_LT(phase, factor);
                total += len;
                done += k;
            }
            // The summed output lengths must equal the reference count regardless of how the input
            // was split.
            ASSERT_EQ(total, static_cast<int>(ref.size()));
            for (int i = 0; i < total; ++i)
                EXPECT_EQ(y[i], static_cast<float>(ref[i])) << i;
        }
        // Complex version: the same selection.
        std::vector<Ipp32fc> cx(n), cy(n);
        for (int i = 0; i < n; ++i)
            cx[i] = Ipp32fc{x[i], -x[i]};
        int phase = c.Int("phase"), len = 0;
        ASSERT_EQ(ippsSampleDown_32fc(cx.data(), n, cy.data(), &len, factor, &phase), ippStsNoErr);
        ASSERT_EQ(len, static_cast<int>(ref.size()));
        for (int i = 0; i < len; ++i)
            EXPECT_EQ(cy[i].im, -static_cast<float>(ref[i]));
    }
}

TEST(IppGen, SampleUpDownArgumentChecks)
{
    float x[8] = {}, y[64] = {};
    int len = 0, phase = 0;
    struct {
        int srcLen, factor, phase;
        IppStatus expect;
    } table[] = {
        {8, 2, 0, ippStsNoErr},           {0, 2, 0, ippStsSizeErr},        {-1, 2, 0, ippStsSizeErr},
        {8, 0, 0, ippStsSampleFactorErr}, {8, -2, 0, ippStsSampleFactorErr}, {8, 2, 2, ippStsSamplePhaseErr},
        {8, 2, -1, ippStsSamplePhaseErr},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(testing::Message() << t.srcLen << " " << t.factor << " " << t.phase);
        // Reset before each call because a successful call rewrites phase.
        phase = t.phase;
        EXPECT_EQ(ippsSampleUp_32f(x, t.srcLen, y, &len, t.factor, &phase), t.expect);
        phase = t.phase;
        EXPECT_EQ(ippsSampleDown_32f(x, t.srcLen, y, &len, t.factor, &phase), t.expect);
    }
    // Null source, null length output and null phase pointer are each refused.
    EXPECT_EQ(ippsSampleDown_32f(nullptr, 8, y, &len, 2, &phase), ippStsNullPtrErr);
    EXPECT_EQ(ippsSampleDown_32f(x, 8, y, nullptr, 2, &phase), ippStsNullPtrErr);
    EXPECT_EQ(ippsSampleUp_32f(x, 8, y, &len, 2, nullptr), ippStsNullPtrErr);
}

TEST(IppGen, VectorSlope)
{
    std::vector<float> v(1000);
    // Fills v[i] = 0.25 + 0.001 * i; EXPECT_FLOAT_EQ allows a few ULPs since the library may
    // compute in a different order.
    ASSERT_EQ(ippsVectorSlope_32f(v.data(), 1000, 0.25, 0.001), ippStsNoErr);
    for (int i = 0; i < 1000; ++i)
        EXPECT_FLOAT_EQ(v[i], static_cast<float>(0.25 + 0.001 * i));
    EXPECT_EQ(ippsVectorSlope_32f(v.data(), 0, 0.0, 1.0), ippStsSizeErr);
    EXPECT_EQ(ippsVectorSlope_32f(nullptr, 4, 0.0, 1.0), ippStsNullPtrErr);
}
