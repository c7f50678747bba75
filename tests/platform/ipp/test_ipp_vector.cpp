// Vector arithmetic, statistics, conversions and math functions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "platform/ipp/ipps.h"

namespace {

std::vector<float> RandomF(int n, std::mt19937& rng, float scale = 1.0f)
{
    std::normal_distribution<float> d(0.0f, scale);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

std::vector<Ipp32fc> RandomC(int n, std::mt19937& rng)
{
    std::normal_distribution<float> d;
    std::vector<Ipp32fc> v(n);
    for (auto& x : v)
        x = Ipp32fc{d(rng), d(rng)};
    return v;
}

std::complex<double> D(Ipp32fc v) { return {v.re, v.im}; }

void ExpectC(Ipp32fc got, std::complex<double> ref, double tol)
{
    EXPECT_NEAR(got.re, ref.real(), tol * (1 + std::abs(ref)));
    EXPECT_NEAR(got.im, ref.imag(), tol * (1 + std::abs(ref)));
}

} // namespace

TEST(IppVector, ComplexArithmeticMatchesDoublePrecision)
{
    std::mt19937 rng(1);
    // Odd lengths exercise the vector tails.
    for (int n : {1, 3, 17, 1000, 1027}) {
        SCOPED_TRACE(n);
        const auto a = RandomC(n, rng), b = RandomC(n, rng);
        std::vector<Ipp32fc> mul(n), add(n), sub(n), div(n), conj(n), mulc(n), acc(b);
        ASSERT_EQ(ippsMul_32fc(a.data(), b.data(), mul.data(), n), ippStsNoErr);
        ASSERT_EQ(ippsAdd_32fc(a.data(), b.data(), add.data(), n), ippStsNoErr);
        ASSERT_EQ(ippsSub_32fc(a.data(), b.data(), sub.data(), n), ippStsNoErr);
        ASSERT_EQ(ippsDiv_32fc(a.data(), b.data(), div.data(), n), ippStsNoErr);
        ASSERT_EQ(ippsConj_32fc(a.data(), conj.data(), n), ippStsNoErr);
        const Ipp32fc k{0.5f, -2.0f};
        ASSERT_EQ(ippsMulC_32fc(a.data(), k, mulc.data(), n), ippStsNoErr);
        ASSERT_EQ(ippsAddProduct_32fc(a.data(), b.data(), acc.data(), n), ippStsNoErr);
        for (int i = 0; i < n; ++i) {
            ExpectC(mul[i], D(a[i]) * D(b[i]), 1e-6);
            ExpectC(add[i], D(a[i]) + D(b[i]), 1e-6);
            ExpectC(sub[i], D(b[i]) - D(a[i]), 1e-6); // pSrc2 - pSrc1
            ExpectC(div[i], D(b[i]) / D(a[i]), 1e-5 * (1 + std::abs(D(b[i]) / D(a[i]))));
            ExpectC(conj[i], std::conj(D(a[i])), 0);
            ExpectC(mulc[i], D(a[i]) * D(k), 1e-6);
            ExpectC(acc[i], D(b[i]) + D(a[i]) * D(b[i]), 1e-6);
        }
        // In-place forms give the same as out-of-place.
        auto ip = b;
        ASSERT_EQ(ippsMul_32fc_I(a.data(), ip.data(), n), ippStsNoErr);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(ip[i].re, mul[i].re);
            EXPECT_EQ(ip[i].im, mul[i].im);
        }
        ip = a;
        ASSERT_EQ(ippsMulC_32fc_I(k, ip.data(), n), ippStsNoErr);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(ip[i].re, mulc[i].re);
        ip = a;
        ASSERT_EQ(ippsMul_32fc(ip.data(), b.data(), ip.data(), n), ippStsNoErr); // dst == src1
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(ip[i].im, mul[i].im);
    }
}

TEST(IppVector, RealArithmeticAndOperandOrder)
{
    std::mt19937 rng(2);
    const int n = 333;
    const auto a = RandomF(n, rng), b = RandomF(n, rng);
    std::vector<float> o(n);
    ASSERT_EQ(ippsSub_32f(a.data(), b.data(), o.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(o[i], b[i] - a[i]);
    ASSERT_EQ(ippsDiv_32f(a.data(), b.data(), o.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(o[i], b[i] / a[i]);
    auto io = b;
    ASSERT_EQ(ippsSub_32f_I(a.data(), io.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(io[i], b[i] - a[i]);
    ASSERT_EQ(ippsSubCRev_32f(a.data(), 3.0f, o.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(o[i], 3.0f - a[i]);
    ASSERT_EQ(ippsNormalize_32f(a.data(), o.data(), n, 0.5f, 1073741824.0f), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(o[i], (a[i] - 0.5f) / 1073741824.0f);
    ASSERT_EQ(ippsNormalize_32f(a.data(), o.data(), n, 0.0f, 3.0f), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(o[i], a[i] / 3.0, 1e-7 * (1 + std::fabs(a[i])));
}

TEST(IppVector, DivisionByZeroGivesZeroAndAWarning)
{
    const float num[4] = {1.0f, -2.0f, 0.0f, 8.0f};
    const float den[4] = {2.0f, 0.0f, 0.0f, -4.0f};
    float out[4];
    EXPECT_EQ(ippsDiv_32f(den, num, out, 4), ippStsDivByZero);
    const float expect[4] = {0.5f, 0.0f, 0.0f, -2.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], expect[i]) << i;

    const Ipp32fc cn[3] = {{1, 1}, {2, 0}, {0, 4}};
    const Ipp32fc cd[3] = {{0, 0}, {0, 2}, {0, 0}};
    Ipp32fc co[3];
    EXPECT_EQ(ippsDiv_32fc(cd, cn, co, 3), ippStsDivByZero);
    ExpectC(co[0], 0.0, 0);
    ExpectC(co[1], std::complex<double>(2, 0) / std::complex<double>(0, 2), 1e-7);
    ExpectC(co[2], 0.0, 0);

    EXPECT_EQ(ippsDivC_32f(num, 0.0f, out, 4), ippStsDivByZero);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(ippsDivC_32fc(cn, Ipp32fc{0, 0}, co, 3), ippStsDivByZero);
    for (auto v : co)
        EXPECT_TRUE(v.re == 0.0f && v.im == 0.0f);
    EXPECT_EQ(ippsNormalize_32f(num, out, 4, 1.0f, 0.0f), ippStsDivByZero);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(ippsNormalize_32fc(cn, co, 3, Ipp32fc{0, 0}, 0.0f), ippStsDivByZero);
    for (auto v : co)
        EXPECT_TRUE(v.re == 0.0f && v.im == 0.0f);
    const double d0[3] = {4.0, 0.0, -0.5};
    double di[3];
    EXPECT_EQ(ippsInv_64f_A53(d0, di, 3), ippStsDivByZero);
    EXPECT_EQ(di[0], 0.25);
    EXPECT_EQ(di[1], 0.0);
    EXPECT_EQ(di[2], -2.0);
    float fi[4];
    EXPECT_EQ(ippsInv_32f_A24(den, fi, 4), ippStsDivByZero);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(std::isnan(fi[i]) || std::isinf(fi[i]));
}

TEST(IppVector, MagnitudePowerPhase)
{
    std::mt19937 rng(3);
    const int n = 257;
    auto a = RandomC(n, rng);
    a[0] = Ipp32fc{0, 0};
    a[1] = Ipp32fc{-1.0f, -0.0f}; // on the negative real axis: +pi
    std::vector<float> mag(n), pw(n), ph(n), re(n), im(n), mag2(n), pw2(n), ph2(n);
    ASSERT_EQ(ippsMagnitude_32fc(a.data(), mag.data(), n), ippStsNoErr);
    ASSERT_EQ(ippsPowerSpectr_32fc(a.data(), pw.data(), n), ippStsNoErr);
    ASSERT_EQ(ippsPhase_32fc(a.data(), ph.data(), n), ippStsNoErr);
    ASSERT_EQ(ippsCplxToReal_32fc(a.data(), re.data(), im.data(), n), ippStsNoErr);
    ASSERT_EQ(ippsMagnitude_32f(re.data(), im.data(), mag2.data(), n), ippStsNoErr);
    ASSERT_EQ(ippsPowerSpectr_32f(re.data(), im.data(), pw2.data(), n), ippStsNoErr);
    ASSERT_EQ(ippsPhase_32f(re.data(), im.data(), ph2.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i) {
        const auto z = D(a[i]);
        EXPECT_NEAR(mag[i], std::abs(z), 1e-6 * (1 + std::abs(z)));
        EXPECT_NEAR(pw[i], std::norm(z), 1e-6 * (1 + std::norm(z)));
        EXPECT_EQ(mag2[i], mag[i]);
        EXPECT_EQ(pw2[i], pw[i]);
        EXPECT_EQ(ph2[i], ph[i]);
        EXPECT_GT(ph[i], -3.1415927f);
        EXPECT_LE(ph[i], 3.1415927f);
        if (i > 1) {
            EXPECT_NEAR(ph[i], std::arg(z), 1e-6);
        }
    }
    EXPECT_EQ(ph[0], 0.0f);
    EXPECT_NEAR(ph[1], 3.14159265, 1e-6);
    std::vector<Ipp32fc> back(n);
    ASSERT_EQ(ippsRealToCplx_32f(re.data(), im.data(), back.data(), n), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(back[i].re == a[i].re && back[i].im == a[i].im);
    ASSERT_EQ(ippsRealToCplx_32f(re.data(), nullptr, back.data(), n), ippStsNoErr);
    EXPECT_EQ(back[5].im, 0.0f);
}

TEST(IppVector, StatisticsAndFirstMaximum)
{
    const float v[8] = {1.0f, 5.0f, -3.0f, 5.0f, 2.0f, -7.0f, 5.0f, 0.0f};
    float mx, mn, s, mean, ma;
    int idx = -1;
    ASSERT_EQ(ippsMax_32f(v, 8, &mx), ippStsNoErr);
    ASSERT_EQ(ippsMin_32f(v, 8, &mn), ippStsNoErr);
    EXPECT_EQ(mx, 5.0f);
    EXPECT_EQ(mn, -7.0f);
    ASSERT_EQ(ippsMaxIndx_32f(v, 8, &mx, &idx), ippStsNoErr);
    EXPECT_EQ(idx, 1); // first of the three maxima
    ASSERT_EQ(ippsMinIndx_32f(v, 8, &mn, &idx), ippStsNoErr);
    EXPECT_EQ(idx, 5);
    ASSERT_EQ(ippsMinMax_32f(v, 8, &mn, &mx), ippStsNoErr);
    EXPECT_EQ(mn, -7.0f);
    EXPECT_EQ(mx, 5.0f);
    ASSERT_EQ(ippsMaxAbs_32f(v, 8, &ma), ippStsNoErr);
    EXPECT_EQ(ma, 7.0f);
    ASSERT_EQ(ippsSum_32f(v, 8, &s, ippAlgHintNone), ippStsNoErr);
    EXPECT_EQ(s, 8.0f);
    ASSERT_EQ(ippsMean_32f(v, 8, &mean, ippAlgHintNone), ippStsNoErr);
    EXPECT_EQ(mean, 1.0f);

    std::mt19937 rng(4);
    const auto a = RandomC(1000, rng), b = RandomC(1000, rng);
    std::complex<double> sum = 0, dot = 0;
    for (int i = 0; i < 1000; ++i) {
        sum += D(a[i]);
        dot += D(a[i]) * D(b[i]);
    }
    Ipp32fc cs, cd, cm;
    ASSERT_EQ(ippsSum_32fc(a.data(), 1000, &cs, ippAlgHintAccurate), ippStsNoErr);
    ASSERT_EQ(ippsMean_32fc(a.data(), 1000, &cm, ippAlgHintAccurate), ippStsNoErr);
    ASSERT_EQ(ippsDotProd_32fc(a.data(), b.data(), 1000, &cd), ippStsNoErr);
    ExpectC(cs, sum, 1e-6);
    ExpectC(cm, sum / 1000.0, 1e-6);
    ExpectC(cd, dot, 1e-6);
}

TEST(IppVector, Thresholds)
{
    const float v[6] = {-2.0f, -1.0f, -0.5f, 0.5f, 1.0f, 3.0f};
    float o[6];
    ASSERT_EQ(ippsThreshold_LTValGTVal_32f(v, o, 6, -1.0f, -1.0f, 1.0f, 0.9999f), ippStsNoErr);
    const float e1[6] = {-1.0f, -1.0f, -0.5f, 0.5f, 1.0f, 0.9999f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(o[i], e1[i]) << i;
    float io[6];
    std::copy(v, v + 6, io);
    ASSERT_EQ(ippsThreshold_GTAbs_32f_I(io, 6, 1.0f), ippStsNoErr);
    const float e2[6] = {-1.0f, -1.0f, -0.5f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(io[i], e2[i]) << i;
    ASSERT_EQ(ippsThreshold_LT_32f(v, o, 6, 0.0f), ippStsNoErr);
    EXPECT_EQ(o[0], 0.0f);
    EXPECT_EQ(o[5], 3.0f);
    ASSERT_EQ(ippsThreshold_GTVal_32f(v, o, 6, 0.9f, 7.0f), ippStsNoErr);
    EXPECT_EQ(o[4], 7.0f);
    EXPECT_EQ(o[3], 0.5f);
    EXPECT_EQ(ippsThreshold_LTValGTVal_32f(v, o, 6, 1.0f, 0.0f, -1.0f, 0.0f), ippStsBadArgErr);
    EXPECT_EQ(ippsThreshold_GTAbs_32f(v, o, 6, -1.0f), ippStsBadArgErr);
}

TEST(IppVector, ConversionRoundingAndSaturationTable)
{
    struct {
        float in;
        int scale;
        IppRoundMode mode;
        Ipp32s out;
    } table[] = {
        {0.5f, 0, ippRndNear, 0},
        {1.5f, 0, ippRndNear, 2},
        {2.5f, 0, ippRndNear, 2},
        {-2.5f, 0, ippRndNear, -2},
        {2.5f, 0, ippRndFinancial, 3},
        {-2.5f, 0, ippRndFinancial, -3},
        {2.7f, 0, ippRndZero, 2},
        {-2.7f, 0, ippRndZero, -2},
        {-2.7f, 0, ippRndNear, -3},
        {3e9f, 0, ippRndNear, std::numeric_limits<Ipp32s>::max()},
        {-3e9f, 0, ippRndNear, std::numeric_limits<Ipp32s>::min()},
        {2.0f, -30, ippRndNear, 2147483647},   // 2 * 2^30 saturates
        {-2.0f, -30, ippRndNear, -2147483647 - 1},
        {0.5f, -30, ippRndNear, 536870912},    // scaled by 2^30
        {-0.25f, -30, ippRndNear, -268435456},
        {96.0f, 5, ippRndNear, 3},              // 96 / 32
        {std::numeric_limits<float>::quiet_NaN(), 0, ippRndNear, 0},
        {std::numeric_limits<float>::infinity(), 0, ippRndNear, std::numeric_limits<Ipp32s>::max()},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(testing::Message() << t.in << " sf " << t.scale << " mode " << t.mode);
        Ipp32s o = 12345;
        ASSERT_EQ(ippsConvert_32f32s_Sfs(&t.in, &o, 1, t.mode, t.scale), ippStsNoErr);
        EXPECT_EQ(o, t.out);
    }
    struct {
        float in;
        Ipp16s out;
    } t16[] = {{40000.0f, 32767}, {-40000.0f, -32768}, {0.5f, 0}, {1.5f, 2}, {-12.4f, -12}};
    for (const auto& t : t16) {
        Ipp16s o = 1;
        ASSERT_EQ(ippsConvert_32f16s_Sfs(&t.in, &o, 1, ippRndNear, 0), ippStsNoErr);
        EXPECT_EQ(o, t.out) << t.in;
    }
    float f = 0;
    EXPECT_EQ(ippsConvert_32f32s_Sfs(&f, nullptr, 1, ippRndNear, 0), ippStsNullPtrErr);
    Ipp32s i32 = 0;
    EXPECT_EQ(ippsConvert_32f32s_Sfs(&f, &i32, 0, ippRndNear, 0), ippStsSizeErr);
    EXPECT_EQ(ippsConvert_32f32s_Sfs(&f, &i32, 1, static_cast<IppRoundMode>(7), 0), ippStsBadArgErr);
}

TEST(IppVector, IntegerToFloatConversionInPlaceAndScaled)
{
    std::vector<Ipp32s> v = {0, 1, -1, 1073741824, -1073741824, 2147483647, -2147483647 - 1, 16777217, 12345};
    const auto orig = v;
    const int n = static_cast<int>(v.size());
    std::vector<float> scaled(n);
    ASSERT_EQ(ippsConvert_32s32f_Sfs(orig.data(), scaled.data(), n, 30), ippStsNoErr);
    // In place: the same memory reinterpreted.
    ASSERT_EQ(ippsConvert_32s32f(v.data(), reinterpret_cast<Ipp32f*>(v.data()), n), ippStsNoErr);
    const float* f = reinterpret_cast<const float*>(v.data());
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(f[i], static_cast<float>(orig[i])) << i;
        EXPECT_EQ(scaled[i], static_cast<float>(static_cast<double>(orig[i]) / 1073741824.0)) << i;
    }
    const Ipp16s s16[3] = {-32768, 7, 32767};
    float o[3];
    ASSERT_EQ(ippsConvert_16s32f_Sfs(s16, o, 3, 15), ippStsNoErr);
    EXPECT_EQ(o[0], -1.0f);
    EXPECT_EQ(o[2], 32767.0f / 32768.0f);
    // Big scale factors beyond the float exponent range still work.
    const Ipp32s big = 3;
    float tiny = 0;
    ASSERT_EQ(ippsConvert_32s32f_Sfs(&big, &tiny, 1, 140), ippStsNoErr);
    EXPECT_FLOAT_EQ(tiny, static_cast<float>(std::ldexp(3.0, -140)));
}

TEST(IppVector, MathFunctionsAndSpecialArguments)
{
    const float x[5] = {1e-20f, 0.5f, 1.0f, 1000.0f, 3.7f};
    float o[5];
    ASSERT_EQ(ippsLog10_32f_A24(x, o, 5), ippStsNoErr);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(o[i], std::log10(static_cast<double>(x[i])), 1e-6 * (1 + std::fabs(std::log10(x[i]))));
    const float z[3] = {1.0f, 0.0f, -1.0f};
    EXPECT_EQ(ippsLog10_32f_A24(z, o, 2), ippStsSingularity);
    EXPECT_TRUE(std::isinf(o[1]) && o[1] < 0);
    EXPECT_EQ(ippsLog10_32f_A24(z, o, 3), ippStsDomain);
    EXPECT_TRUE(std::isnan(o[2]));
    const double xd[3] = {1e-300, 2.0, 12345.678};
    double od[3];
    ASSERT_EQ(ippsLog10_64f_A53(xd, od, 3), ippStsNoErr);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(od[i], std::log10(xd[i]));
    const double e[3] = {-0.32, 0.0, 1.5};
    ASSERT_EQ(ippsExp_64f(e, od, 3), ippStsNoErr);
    EXPECT_NEAR(od[0], 0.726149037073691, 1e-15); // exp(-1/(50e-6 * 62500))
    EXPECT_EQ(od[1], 1.0);
    float sq[3];
    EXPECT_EQ(ippsSqrt_32f(z, sq, 3), ippStsDomain);
    EXPECT_EQ(sq[0], 1.0f);
    EXPECT_EQ(sq[2], 0.0f);
    const float ang[3] = {0.0f, 1.0f, -2.5f};
    float s[3], c[3], s2[3], c2[3];
    ASSERT_EQ(ippsSinCos_32f_A24(ang, s, c, 3), ippStsNoErr);
    ASSERT_EQ(ippsSin_32f_A24(ang, s2, 3), ippStsNoErr);
    ASSERT_EQ(ippsCos_32f_A24(ang, c2, 3), ippStsNoErr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s[i], std::sin(static_cast<double>(ang[i])), 1e-7);
        EXPECT_NEAR(c[i], std::cos(static_cast<double>(ang[i])), 1e-7);
        EXPECT_EQ(s[i], s2[i]);
        EXPECT_EQ(c[i], c2[i]);
    }
    float in_place[2] = {100.0f, 0.01f};
    ASSERT_EQ(ippsLog10_32f_A24(in_place, in_place, 2), ippStsNoErr);
    EXPECT_FLOAT_EQ(in_place[0], 2.0f);
    EXPECT_FLOAT_EQ(in_place[1], -2.0f);
}

TEST(IppVector, InvalidArgumentsAreRefused)
{
    float a[4] = {}, b[4] = {}, o[4] = {};
    Ipp32fc c[4] = {};
    // A table of (status, expected) pairs over the families.
    struct {
        IppStatus got;
        IppStatus expect;
        const char* what;
    } table[] = {
        {ippsAdd_32f(nullptr, b, o, 4), ippStsNullPtrErr, "Add null"},
        {ippsAdd_32f(a, b, o, 0), ippStsSizeErr, "Add 0"},
        {ippsMul_32fc(c, nullptr, c, 4), ippStsNullPtrErr, "Mul null"},
        {ippsMul_32fc(c, c, c, -1), ippStsSizeErr, "Mul -1"},
        {ippsCopy_32f(a, nullptr, 4), ippStsNullPtrErr, "Copy null"},
        {ippsCopy_32fc(c, c, 0), ippStsSizeErr, "Copy 0"},
        {ippsSet_32f(1.0f, nullptr, 4), ippStsNullPtrErr, "Set null"},
        {ippsZero_32fc(c, 0), ippStsSizeErr, "Zero 0"},
        {ippsMagnitude_32fc(nullptr, o, 4), ippStsNullPtrErr, "Magnitude null"},
        {ippsPowerSpectr_32fc(c, o, 0), ippStsSizeErr, "PowerSpectr 0"},
        {ippsMax_32f(a, 0, o), ippStsSizeErr, "Max 0"},
        {ippsMaxIndx_32f(a, 4, o, nullptr), ippStsNullPtrErr, "MaxIndx null"},
        {ippsSum_32fc(c, 4, nullptr, ippAlgHintNone), ippStsNullPtrErr, "Sum null"},
        {ippsConvert_32s32f(nullptr, o, 4), ippStsNullPtrErr, "Convert null"},
        {ippsLog10_32f_A24(a, o, 0), ippStsSizeErr, "Log10 0"},
        {ippsNormalize_32f(a, nullptr, 4, 0, 1), ippStsNullPtrErr, "Normalize null"},
        {ippsCplxToReal_32fc(c, nullptr, nullptr, 4), ippStsNullPtrErr, "CplxToReal no dst"},
        {ippsRealToCplx_32f(nullptr, nullptr, c, 4), ippStsNullPtrErr, "RealToCplx no src"},
        {ippsThreshold_GTAbs_32f_I(nullptr, 4, 1.0f), ippStsNullPtrErr, "Threshold null"},
    };
    for (const auto& t : table)
        EXPECT_EQ(t.got, t.expect) << t.what;
    // Nothing was written by the refused calls.
    for (float v : o)
        EXPECT_EQ(v, 0.0f);
}
