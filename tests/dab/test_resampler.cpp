// The 128/125 resampler on noise, call after call: against the definition
// of rational resampling in double precision (up-sample by 128 with zeros,
// filter with the prototype, keep every 125th sample) and against the
// multirate FIR of the IPP layer it replaces, to float precision, for the
// installed real prototype and for a complex one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "DabRunDir.h"
#include "dab/DabFiles.h"
#include "dab/JvIppResampler.h"

namespace {

using cd = std::complex<double>;
constexpr int kCalls = 6;

std::vector<Ipp32fc> InstalledTaps()
{
    std::vector<Ipp32fc> taps(DAB_RESAMPLER_TAPS);
    FILE* f = std::fopen(dabtest::RunFile(DAB_TAPS_FILE).c_str(), "rb");
    if (!f)
        return {};
    const size_t n = std::fread(taps.data(), sizeof(Ipp32fc), taps.size(), f);
    std::fclose(f);
    if (n != taps.size())
        return {};
    return taps;
}

// Output n = sum over k of h[k] x_up[125 n - k], x_up[128 i] = x[i].
std::vector<cd> Definition(const std::vector<Ipp32fc>& h, const std::vector<Ipp32fc>& x, size_t outputs)
{
    std::vector<cd> y(outputs);
    const long L = static_cast<long>(h.size());
    for (size_t n = 0; n < outputs; ++n) {
        const long m = 125 * static_cast<long>(n);
        cd acc = 0;
        for (long k = m % 128; k < L && k <= m; k += 128) {
            const long i = (m - k) / 128;
            acc += cd(h[k].re, h[k].im) * cd(x[i].re, x[i].im);
        }
        y[n] = acc;
    }
    return y;
}

struct Compared {
    double maxErrVsDefinition = 0, maxErrVsIpp = 0, rms = 0;
};

Compared Compare(const std::vector<Ipp32fc>& taps)
{
    std::mt19937 rng(11);
    std::normal_distribution<float> g(0.0f, 0.5f);
    std::vector<Ipp32fc> x(static_cast<size_t>(kCalls) * CJvIppResampler::kIn);
    for (auto& s : x)
        s = Ipp32fc{g(rng), g(rng)};

    CJvIppResampler rs;
    EXPECT_TRUE(rs.Init(taps.data(), static_cast<int>(taps.size())));
    int stSize = 0;
    EXPECT_EQ(ippsFIRMRGetStateSize_32fc(static_cast<int>(taps.size()), 128, 125, &stSize), ippStsNoErr);
    std::vector<Ipp8u> stBuf(static_cast<size_t>(stSize));
    IppsFIRState_32fc* st = nullptr;
    EXPECT_EQ(ippsFIRMRInit_32fc(&st, taps.data(), static_cast<int>(taps.size()), 128, 0, 125, 0, nullptr,
                                 stBuf.data()),
              ippStsNoErr);

    const std::vector<cd> ref = Definition(taps, x, static_cast<size_t>(kCalls) * CJvIppResampler::kOut);
    std::vector<Ipp32fc> ipp(CJvIppResampler::kOut);
    Compared c;
    double power = 0;
    for (int call = 0; call < kCalls; ++call) {
        const Ipp32fc* in = x.data() + static_cast<size_t>(call) * CJvIppResampler::kIn;
        rs.Process(in);
        ippsFIR_32fc(in, ipp.data(), CJvIppResampler::kIters, st);
        for (int i = 0; i < CJvIppResampler::kOut; ++i) {
            const cd ours(rs.Output()[i].re, rs.Output()[i].im);
            const cd r = ref[static_cast<size_t>(call) * CJvIppResampler::kOut + i];
            c.maxErrVsDefinition = std::max(c.maxErrVsDefinition, std::abs(ours - r));
            c.maxErrVsIpp = std::max(c.maxErrVsIpp, std::abs(ours - cd(ipp[i].re, ipp[i].im)));
            power += std::norm(r);
        }
    }
    c.rms = std::sqrt(power / (static_cast<double>(kCalls) * CJvIppResampler::kOut));
    ippsFIRFree_32fc(st);
    return c;
}

TEST(DabResampler, InstalledPrototypeMatchesTheDefinitionAndTheMultirateFir)
{
    const std::vector<Ipp32fc> taps = InstalledTaps();
    ASSERT_EQ(taps.size(), static_cast<size_t>(DAB_RESAMPLER_TAPS));
    const Compared c = Compare(taps);
    ASSERT_GT(c.rms, 0.1);
    // Float sums of 24 products: a few units in the last place of the output.
    EXPECT_LT(c.maxErrVsDefinition / c.rms, 2e-6);
    EXPECT_LT(c.maxErrVsIpp / c.rms, 2e-6);
}

TEST(DabResampler, ComplexPrototypeOfOddLengthMatches)
{
    // A complex prototype whose branches differ in length (1001 = 7 x 128 + 105).
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<Ipp32fc> taps(1001);
    for (auto& t : taps)
        t = Ipp32fc{g(rng) * 0.1f, g(rng) * 0.1f};
    const Compared c = Compare(taps);
    ASSERT_GT(c.rms, 0.01);
    EXPECT_LT(c.maxErrVsDefinition / c.rms, 2e-6);
    EXPECT_LT(c.maxErrVsIpp / c.rms, 2e-6);
}

TEST(DabResampler, RefusesMissingTaps)
{
    CJvIppResampler rs;
    EXPECT_FALSE(rs.Init(nullptr, 3000));
    const Ipp32fc one{1.0f, 0.0f};
    EXPECT_FALSE(rs.Init(&one, 0));
    EXPECT_TRUE(rs.Init(&one, 1));
    EXPECT_EQ(rs.BranchLength(), 8);
}

} // namespace
