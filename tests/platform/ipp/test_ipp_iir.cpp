// IIR filters against scipy.signal.lfilter / sosfilt with initial states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ipp_refs.h"
#include "platform/ipp/ipps.h"

namespace {

// The maximum absolute error is bounded by relTol times the largest |ref|, e.g. relTol 2e-5 and
// max |ref| 10 allow 2e-4 anywhere.
void ExpectClose(const std::vector<float>& got, const std::vector<double>& ref, double relTol, const char* what)
{
    ASSERT_EQ(got.size(), ref.size()) << what;
    double maxRef = 0, maxErr = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        maxRef = std::max(maxRef, std::fabs(ref[i]));
        maxErr = std::max(maxErr, std::fabs(got[i] - ref[i]));
    }
    EXPECT_LE(maxErr, relTol * maxRef) << what << " (max |ref| " << maxRef << ")";
}

// Taps B0..BN, A0..AN from scipy's b and a (padded to the same order).
template <class T>
std::vector<T> Taps(const std::vector<T>& b, const std::vector<T>& a, int order)
{
    // The layout is B0..BN then A0..AN, each padded with zeros to order + 1, e.g. order 2, b =
    // {b0, b1, b2}, a = {1, a1} gives {b0, b1, b2, 1, a1, 0}.
    std::vector<T> t(2 * (order + 1), T{});
    for (std::size_t i = 0; i < b.size(); ++i)
        t[i] = b[i];
    for (std::size_t i = 0; i < a.size(); ++i)
        t[order + 1 + i] = a[i];
    return t;
}

std::vector<Ipp32fc> AsCplx(const std::vector<float>& f)
{
    // Pairs interleaved floats into complex values; an odd trailing float would be dropped by the
    // integer halving.
    std::vector<Ipp32fc> c(f.size() / 2);
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = Ipp32fc{f[2 * i], f[2 * i + 1]};
    return c;
}

std::vector<float> AsFloats(const std::vector<Ipp32fc>& c)
{
    // The inverse of AsCplx, so complex results can go through ExpectClose.
    std::vector<float> f(2 * c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        f[2 * i] = c[i].re;
        f[2 * i + 1] = c[i].im;
    }
    return f;
}

} // namespace

TEST(IppIir, MatchesLfilterWithInitialDelayLine)
{
    const auto cases = ipprefs::Cases("iir");
    // A floor of 7 cases makes a missing or truncated reference set fail.
    ASSERT_GE(cases.size(), 7u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int order = c.Int("order");
        const int n = c.Int("n");
        const auto y = c.Array("y");
        const auto zf = c.Array("zf");
        // A high-order filter in one section amplifies rounding more.
        const double tol = order > 2 ? 2e-4 : 2e-5;
        if (c.Int("cplx") == 0) {
            const auto taps = Taps(c.Floats("b"), c.Floats("a"), order);
            const auto x = c.Floats("x");
            const auto zi = c.Floats("zi");
            IppsIIRState_32f* s = nullptr;
            // zi supplies the initial delay line with order entries, matching the size read back
            // below.
            ASSERT_EQ(ippsIIRInitAlloc_32f(&s, taps.data(), order, zi.data()), ippStsNoErr);
            std::vector<float> out(n);
            // Two calls: the state carries over.
            ASSERT_EQ(ippsIIR_32f(x.data(), out.data(), n / 3, s), ippStsNoErr);
            ASSERT_EQ(ippsIIR_32f(x.data() + n / 3, out.data() + n / 3, n - n / 3, s), ippStsNoErr);
            ExpectClose(out, y, tol, "output");
            std::vector<float> z(order);
            ASSERT_EQ(ippsIIRGetDlyLine_32f(s, z.data()), ippStsNoErr);
            // The delay line gets a looser 1e-3 relative tolerance than the output.
            ExpectClose(z, zf, 1e-3, "final delay line");

            // Reloading the initial delay line restarts the same response,
            // one sample at a time this time.
            ASSERT_EQ(ippsIIRSetDlyLine_32f(s, zi.data()), ippStsNoErr);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(ippsIIROne_32f(x[i], &out[i], s), ippStsNoErr);
            ExpectClose(out, y, tol, "one by one");
            EXPECT_EQ(ippsIIRFree_32f(s), ippStsNoErr);
        } else {
            const auto taps = Taps(AsCplx(c.Floats("b")), AsCplx(c.Floats("a")), order);
            const auto x = AsCplx(c.Floats("x"));
            const auto zi = AsCplx(c.Floats("zi"));
            IppsIIRState_32fc* s = nullptr;
            ASSERT_EQ(ippsIIRInitAlloc_32fc(&s, taps.data(), order, zi.data()), ippStsNoErr);
            // out starts as a copy of x and is filtered in place by the _I variant.
            std::vector<Ipp32fc> out(x);
            ASSERT_EQ(ippsIIR_32fc_I(out.data(), n, s), ippStsNoErr);
            ExpectClose(AsFloats(out), y, tol, "output");
            std::vector<Ipp32fc> z(order);
            ASSERT_EQ(ippsIIRGetDlyLine_32fc(s, z.data()), ippStsNoErr);
            ExpectClose(AsFloats(z), zf, 1e-3, "final delay line");
            // The same restart check for complex data: reload zi, then filter one sample at a
            // time.
            ASSERT_EQ(ippsIIRSetDlyLine_32fc(s, zi.data()), ippStsNoErr);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(ippsIIROne_32fc(x[i], &out[i], s), ippStsNoErr);
            ExpectClose(AsFloats(out), y, tol, "one by one");
            EXPECT_EQ(ippsIIRFree_32fc(s), ippStsNoErr);
        }
    }
}

TEST(IppIir, BiquadCascadeMatchesSosfilt)
{
    const auto cases = ipprefs::Cases("biquad");
    // Exactly one biquad case is expected, and only it is tested.
    ASSERT_EQ(cases.size(), 1u);
    const auto& c = cases[0];
    const int nbq = c.Int("nbq");
    const int n = c.Int("n");
    const auto sos = c.Floats("sos"); // b0 b1 b2 a0 a1 a2 per section: the same layout
    const auto x = c.Floats("x");
    const auto zi = c.Floats("zi");
    IppsIIRState_32f* s = nullptr;
    // sos holds six coefficients per section and zi two delay values per section, matching z's 2 *
    // nbq below.
    ASSERT_EQ(ippsIIRInitAlloc_BiQuad_32f(&s, sos.data(), nbq, zi.data()), ippStsNoErr);
    std::vector<float> out(n);
    ASSERT_EQ(ippsIIR_32f(x.data(), out.data(), n, s), ippStsNoErr);
    ExpectClose(out, c.Array("y"), 2e-5, "output");
    std::vector<float> z(2 * nbq);
    ASSERT_EQ(ippsIIRGetDlyLine_32f(s, z.data()), ippStsNoErr);
    ExpectClose(z, c.Array("zf"), 1e-3, "final delay line");
    EXPECT_EQ(ippsIIRFree_32f(s), ippStsNoErr);
}

TEST(IppIir, FirstOrderLoopFilterDelayLineMeansPreviousState)
{
    // y[n] = B0 x[n] + B1 x[n-1] - A1 y[n-1]; with delay line d the first
    // output is B0 x[0] + d. An integrator (B = 1, 0; A = 1, -1) started at
    // d keeps adding its input to d.
    const float taps[4] = {1.0f, 0.0f, 1.0f, -1.0f};
    const float d = 2.5f;
    IppsIIRState_32f* s = nullptr;
    ASSERT_EQ(ippsIIRInitAlloc_32f(&s, taps, 1, &d), ippStsNoErr);
    float y = 0;
    // Each step adds 0.5 to d: the first output is 2.5 + 0.5 = 3.0, the tenth 7.5.
    float expect = d;
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(ippsIIROne_32f(0.5f, &y, s), ippStsNoErr);
        expect += 0.5f;
        EXPECT_FLOAT_EQ(y, expect) << i;
    }
    // Setting null zeroes the delay line.
    ASSERT_EQ(ippsIIRSetDlyLine_32f(s, nullptr), ippStsNoErr);
    ASSERT_EQ(ippsIIROne_32f(1.0f, &y, s), ippStsNoErr);
    // With a zeroed delay line the integrator's first output is just the input.
    EXPECT_FLOAT_EQ(y, 1.0f);
    EXPECT_EQ(ippsIIRFree_32f(s), ippStsNoErr);
}

TEST(IppIir, InvalidArgumentsAreRefused)
{
    // The order-2 taps are B = 1, 0, 0 and A = 1, 0, 0; zeroA0 is an order-1 filter whose A0 is 0,
    // which init must refuse.
    const float taps[6] = {1, 0, 0, 1, 0, 0};
    const float zeroA0[4] = {1, 0, 0, 0};
    // The state pointer starts as the non-null sentinel 0x1 so failed inits are seen to reset it
    // to null.
    IppsIIRState_32f* s = reinterpret_cast<IppsIIRState_32f*>(0x1);
    struct {
        const float* taps;
        int order;
        IppStatus expect;
    } table[] = {
        {taps, 0, ippStsIIROrderErr},  {taps, -1, ippStsIIROrderErr}, {nullptr, 2, ippStsNullPtrErr},
        {zeroA0, 1, ippStsDivByZeroErr}, {taps, 2, ippStsNoErr},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.order);
        EXPECT_EQ(ippsIIRInitAlloc_32f(&s, t.taps, t.order, nullptr), t.expect);
        if (t.expect == ippStsNoErr)
            EXPECT_EQ(ippsIIRFree_32f(s), ippStsNoErr);
        else
            EXPECT_EQ(s, nullptr);
    }
    // A cascade of zero biquad sections is an order error.
    EXPECT_EQ(ippsIIRInitAlloc_BiQuad_32f(&s, taps, 0, nullptr), ippStsIIROrderErr);
    EXPECT_EQ(ippsIIRInitAlloc_32f(nullptr, taps, 2, nullptr), ippStsNullPtrErr);

    ASSERT_EQ(ippsIIRInitAlloc_32f(&s, taps, 2, nullptr), ippStsNoErr);
    float v[4] = {};
    EXPECT_EQ(ippsIIR_32f(v, v, 0, s), ippStsSizeErr);
    EXPECT_EQ(ippsIIR_32f(nullptr, v, 4, s), ippStsNullPtrErr);
    EXPECT_EQ(ippsIIR_32f(v, v, 4, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsIIROne_32f(1.0f, nullptr, s), ippStsNullPtrErr);
    Ipp32fc c[2] = {};
    // A real state handed to complex filtering or freeing is refused, leaving s for the real Free
    // below.
    EXPECT_EQ(ippsIIR_32fc(c, c, 2, reinterpret_cast<IppsIIRState_32fc*>(s)), ippStsContextMatchErr);
    EXPECT_EQ(ippsIIRFree_32fc(reinterpret_cast<IppsIIRState_32fc*>(s)), ippStsContextMatchErr);
    EXPECT_EQ(ippsIIRGetDlyLine_32f(s, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsIIRFree_32f(s), ippStsNoErr);
    // Freeing null is an error, as with the FIR states.
    EXPECT_EQ(ippsIIRFree_32f(nullptr), ippStsNullPtrErr);
}
