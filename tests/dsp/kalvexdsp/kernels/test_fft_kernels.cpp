// FFT kernels: size checks with their texts, transforms against numpy.fft.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/kernels/KalvexIppCFft.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxFft.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRFft.h"
#include "dsp/kalvexdsp/KalvexReference.h"

namespace {

// A fixed seed makes the vector reproducible, and it is uniform in [-1, 1).
std::vector<float> RandomVec(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

void ExpectClose(const std::vector<float>& got, const std::vector<double>& ref, double relTol)
{
    ASSERT_EQ(got.size(), ref.size());
    // The tolerance is relative to the reference's largest magnitude, e.g. peak 32 with relTol
    // 1e-5 allows 3.2e-4 at every index; the 1e-30 floor keeps the tolerance nonzero for an
    // all-zero reference.
    double peak = 1e-30;
    for (double r : ref)
        peak = std::max(peak, std::fabs(r));
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], ref[i], relTol * peak) << "index " << i;
}

} // namespace

// The order is the expected CheckFftSize result, -1 meaning refused; the two texts differ because
// each kernel words its messages differently.
struct FftSizeCase {
    int size;
    int order;
    const char* cText;
    const char* rText;
};

class FftCheckSize : public testing::TestWithParam<FftSizeCase> {};

TEST_P(FftCheckSize, OrderOrReason)
{
    const FftSizeCase& c = GetParam();
    CKalvexIppCFft cfft(2048);
    // The real kernel's default size is 2048, the same size the complex one is given.
    CKalvexIppRFft rfft;
    EXPECT_EQ(cfft.CheckFftSize(c.size), c.order);
    EXPECT_EQ(rfft.CheckFftSize(c.size), c.order);
    EXPECT_EQ(cfft.CheckSize(c.size), c.order >= 0);
    EXPECT_EQ(rfft.CheckSize(c.size), c.order >= 0);
    // Messages are compared only for refused sizes.
    if (c.order < 0) {
        EXPECT_STREQ(cfft.GetMessage(), c.cText);
        EXPECT_STREQ(rfft.GetMessage(), c.rText);
    }
}

// 1 << 21 is 2097152, above the 1048576 (2^20) limit, while 1024 and 4096 map to orders 10 and 12.
INSTANTIATE_TEST_SUITE_P(
    Table, FftCheckSize,
    testing::Values(FftSizeCase{1, 0, "", ""}, FftSizeCase{2, 1, "", ""}, FftSizeCase{1024, 10, "", ""},
                    FftSizeCase{4096, 12, "", ""},
                    FftSizeCase{0, -1, "CKalvexIppCFft::CheckFftSize() ERROR: fft size must be > 1",
                                "CKalvexIppRFft() CheckFftSize() ERROR: fft size must be > 0"},
                    FftSizeCase{-8, -1, "CKalvexIppCFft::CheckFftSize() ERROR: fft size must be > 1",
                                "CKalvexIppRFft() CheckFftSize() ERROR: fft size must be > 0"},
                    FftSizeCase{3, -1, "CKalvexIppCFft::CheckFftSize() ERROR: fft size must be power of two",
                                "CKalvexIppRFft() CheckFftSize() ERROR: fft size must be power of two"},
                    FftSizeCase{3000, -1, "CKalvexIppCFft::CheckFftSize() ERROR: fft size must be power of two",
                                "CKalvexIppRFft() CheckFftSize() ERROR: fft size must be power of two"},
                    FftSizeCase{1 << 21, -1, "CKalvexIppCFft::CheckFftSize() ERROR: fft size must be <= 1048576",
                                "CKalvexIppRFft() CheckFftSize() ERROR: fft size must be <= 1048576"}));

TEST(FftKernel, InvalidSizeAtConstructionIsPrintedAndLeavesNoSize)
{
    testing::internal::CaptureStdout();
    // The constructor does not propagate the size error; it prints it with an "EXCEPTION:" prefix
    // and leaves size 0 and order -1.
    CKalvexIppCFft fft(3000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CKalvexIppCFft EXCEPTION: CKalvexIppCFft::CheckFftSize() ERROR: fft size must be power of two"),
              std::string::npos)
        << out;
    EXPECT_EQ(fft.GetFftSize(), 0);
    EXPECT_EQ(fft.GetOrder(), -1);
    // With no valid size recorded, Initialize throws and the kernel stays uninitialised.
    EXPECT_THROW(fft.Initialize(), std::exception);
    EXPECT_FALSE(fft.IsInitialized());
}

TEST(FftKernel, RealKernelStartsAt2048)
{
    CKalvexIppRFft fft;
    EXPECT_EQ(fft.GetFftSize(), 2048);
    // 2^11 is 2048.
    EXPECT_EQ(fft.GetOrder(), 11);
    EXPECT_FALSE(fft.IsInitialized());
    fft.Initialize();
    EXPECT_TRUE(fft.IsInitialized());
    fft.Free();
    EXPECT_FALSE(fft.IsInitialized());
}

TEST(FftKernel, UpdateSizeRefusesInvalidSizesAndKeepsTheOldOne)
{
    CKalvexIppCFft fft(256);
    // UpdateSize validates first and throws std::invalid_argument, leaving the previous size and
    // order untouched.
    EXPECT_THROW(fft.UpdateSize(100), std::invalid_argument);
    EXPECT_EQ(fft.GetFftSize(), 256);
    fft.UpdateSize(512);
    EXPECT_EQ(fft.GetFftSize(), 512);
    // 512 is 2^9.
    EXPECT_EQ(fft.GetOrder(), 9);
}

TEST(FftKernel, TransformBeforeInitializeThrows)
{
    CKalvexIppCFft fft(16);
    std::vector<Ipp32fc> x(16), y(16);
    // Both kernels require Initialize before any transform.
    EXPECT_THROW(fft.Fwd(x.data(), y.data()), std::exception);
    CKalvexIppRFft rfft;
    std::vector<float> r(2048), p(2048);
    EXPECT_THROW(rfft.Fwd(r.data(), p.data()), std::exception);
}

class ComplexFft : public testing::TestWithParam<int> {};

TEST_P(ComplexFft, MatchesNumpyForwardAndScaledInverse)
{
    const int n = GetParam();
    CKalvexIppCFft fft(n);
    fft.Initialize();
    // Complex samples are interleaved real and imaginary floats, so n points need 2n floats and
    // the casts view consecutive pairs as Ipp32fc.
    std::vector<float> x = RandomVec(2 * (size_t)n, 100 + n);
    RefArrays ref = RunReference("fft_reference.py", {{"x", ToDouble(x.data(), x.size())}});
    std::vector<float> y(2 * (size_t)n), z(2 * (size_t)n);
    fft.Fwd(reinterpret_cast<const Ipp32fc*>(x.data()), reinterpret_cast<Ipp32fc*>(y.data()));
    ExpectClose(y, ref["fwd"], 1e-5);
    fft.Inv(reinterpret_cast<const Ipp32fc*>(x.data()), reinterpret_cast<Ipp32fc*>(z.data()));
    ExpectClose(z, ref["inv"], 1e-5);
    // Round trip through the kernel.
    fft.Inv(reinterpret_cast<const Ipp32fc*>(y.data()), reinterpret_cast<Ipp32fc*>(z.data()));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(z[i], x[i], 1e-5);
}

// Sizes 1 and 2 cover the smallest orders 0 and 1.
INSTANTIATE_TEST_SUITE_P(Sizes, ComplexFft, testing::Values(1, 2, 64, 2048, 4096));

class RealFft : public testing::TestWithParam<int> {};

TEST_P(RealFft, PackedForwardAndScaledInverseMatchNumpy)
{
    const int n = GetParam();
    CKalvexIppRFft fft;
    // The size is changed before Initialize, because the default size is 2048.
    fft.UpdateSize(n);
    fft.Initialize();
    std::vector<float> r = RandomVec((size_t)n, 7 + n);
    // A random vector serves as a packed spectrum input for the inverse, checked against the
    // reference's "rinv".
    std::vector<float> p = RandomVec((size_t)n, 9 + n);
    RefArrays ref =
        RunReference("fft_reference.py", {{"r", ToDouble(r.data(), r.size())}, {"p", ToDouble(p.data(), p.size())}});
    std::vector<float> y((size_t)n), z((size_t)n);
    fft.Fwd(r.data(), y.data());
    ExpectClose(y, ref["rpack"], 1e-5);
    fft.Inv(p.data(), z.data());
    ExpectClose(z, ref["rinv"], 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealFft, testing::Values(2, 64, 2048));

TEST(SpectrumFft, ForwardIsScaledByOneOverN)
{
    // Fwd below runs without Initialize, so construction alone readies this kernel.
    CKalvexIppCplxFft fft(256);
    EXPECT_EQ(fft.GetFftSize(), 256);
    std::vector<float> x = RandomVec(512, 5);
    RefArrays ref = RunReference("fft_reference.py", {{"x", ToDouble(x.data(), x.size())}});
    std::vector<float> y(512);
    fft.Fwd(reinterpret_cast<const Ipp32fc*>(x.data()), reinterpret_cast<Ipp32fc*>(y.data()));
    ExpectClose(y, ref["fwd_n"], 1e-5);
}

TEST(SpectrumFft, NonPowerOfTwoSizesThrow)
{
    // Unlike CKalvexIppCFft, this constructor throws for bad sizes, with one text for zero,
    // negative and non-power-of-two sizes alike.
    for (int n : {3000, 0, -2, 6}) {
        try {
            CKalvexIppCplxFft fft(n);
            FAIL() << n;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "CKalvexIppCplxFft() ERROR: fft size must be power of two");
        }
    }
}
