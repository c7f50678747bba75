// FFTs against a long-double DFT and numpy.fft.rfft.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "ipp_refs.h"
#include "platform/ipp/ipps.h"

namespace {

using cld = std::complex<long double>;

// Direct DFT in long double: sign -1 forward, +1 inverse (unscaled).
std::vector<cld> Dft(const std::vector<cld>& x, int sign)
{
    // O(n²): the twiddles are computed once, and (k*j) % n picks the root for each term because
    // the n-th roots repeat with period n; for n = 1 the only twiddle is 1 and the output equals
    // the input.
    const std::size_t n = x.size();
    std::vector<cld> tw(n);
    // pi in long double, so the reference is more precise than the float transform it checks.
    const long double pi = 3.141592653589793238462643383279502884L;
    for (std::size_t k = 0; k < n; ++k)
        tw[k] = std::polar(1.0L, sign * 2.0L * pi * static_cast<long double>(k) / static_cast<long double>(n));
    std::vector<cld> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        cld acc = 0;
        for (std::size_t j = 0; j < n; ++j)
            acc += x[j] * tw[(k * j) % n];
        out[k] = acc;
    }
    return out;
}

std::vector<Ipp32fc> RandomCplx(int n, std::mt19937& rng)
{
    // Standard normal values for both re and im of every element.
    std::normal_distribution<float> d;
    std::vector<Ipp32fc> v(n);
    for (auto& c : v)
        c = Ipp32fc{d(rng), d(rng)};
    return v;
}

std::vector<cld> ToLd(const std::vector<Ipp32fc>& v)
{
    std::vector<cld> o(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        o[i] = cld(v[i].re, v[i].im);
    return o;
}

// max |got - ref| / max |ref|
double RelErr(const Ipp32fc* got, const std::vector<cld>& ref, long double scale)
{
    // ref is multiplied by scale before the compare, so one unscaled reference serves every
    // normalization flag.
    long double maxRef = 0, maxErr = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const cld r = ref[i] * scale;
        maxRef = std::max(maxRef, std::abs(r));
        maxErr = std::max(maxErr, std::abs(cld(got[i].re, got[i].im) - r));
    }
    // If every reference value is zero, the absolute error is returned instead.
    return static_cast<double>(maxRef > 0 ? maxErr / maxRef : maxErr);
}

struct FlagScale {
    int flag;
    const char* name;
};
// The four normalization flags; the tests run once per flag.
const FlagScale kFlags[] = {
    {IPP_FFT_DIV_FWD_BY_N, "DIV_FWD_BY_N"},
    {IPP_FFT_DIV_INV_BY_N, "DIV_INV_BY_N"},
    {IPP_FFT_DIV_BY_SQRTN, "DIV_BY_SQRTN"},
    {IPP_FFT_NODIV_BY_ANY, "NODIV_BY_ANY"},
};

// Forward and inverse factors for a flag: for n = 16, DIV_FWD_BY_N gives 1/16 and 1, DIV_BY_SQRTN
// gives 1/4 for both, NODIV_BY_ANY leaves 1 and 1, and so does any other flag.
void Scales(int flag, int n, long double* fwd, long double* inv)
{
    *fwd = 1;
    *inv = 1;
    if (flag == IPP_FFT_DIV_FWD_BY_N)
        *fwd = 1.0L / n;
    if (flag == IPP_FFT_DIV_INV_BY_N)
        *inv = 1.0L / n;
    if (flag == IPP_FFT_DIV_BY_SQRTN)
        *fwd = *inv = 1.0L / std::sqrt(static_cast<long double>(n));
}

// Owns one complex descriptor and a work buffer sized by GetBufSize; a failed init is reported but
// construction goes on, and the destructor frees the descriptor.
struct CSpec {
    IppsFFTSpec_C_32fc* spec = nullptr;
    std::vector<Ipp8u> buf;
    CSpec(int order, int flag)
    {
        EXPECT_EQ(ippsFFTInitAlloc_C_32fc(&spec, order, flag, ippAlgHintNone), ippStsNoErr);
        int size = 0;
        EXPECT_EQ(ippsFFTGetBufSize_C_32fc(spec, &size), ippStsNoErr);
        EXPECT_GT(size, 0);
        buf.resize(size);
    }
    ~CSpec() { EXPECT_EQ(ippsFFTFree_C_32fc(spec), ippStsNoErr); }
};

// Same as CSpec for the real descriptor.
struct RSpec {
    IppsFFTSpec_R_32f* spec = nullptr;
    std::vector<Ipp8u> buf;
    RSpec(int order, int flag)
    {
        EXPECT_EQ(ippsFFTInitAlloc_R_32f(&spec, order, flag, ippAlgHintNone), ippStsNoErr);
        int size = 0;
        EXPECT_EQ(ippsFFTGetBufSize_R_32f(spec, &size), ippStsNoErr);
        EXPECT_GT(size, 0);
        buf.resize(size);
    }
    ~RSpec() { EXPECT_EQ(ippsFFTFree_R_32f(spec), ippStsNoErr); }
};

} // namespace

TEST(IppFft, ComplexMatchesLongDoubleDftForEverySizeAndFlag)
{
    std::mt19937 rng(7);
    // Orders 0 to 12, N = 1 to 4096, all drawing from one random stream, so each size gets fresh
    // input.
    for (int order = 0; order <= 12; ++order) {
        const int n = 1 << order;
        const auto x = RandomCplx(n, rng);
        // Forward results are checked against the sign -1 DFT and inverse results against the sign
        // +1 one; both are unscaled and get the flag's factor inside RelErr.
        const auto X = Dft(ToLd(x), -1);
        const auto xi = Dft(ToLd(x), +1);
        for (const auto& f : kFlags) {
            SCOPED_TRACE(testing::Message() << "N=" << n << " " << f.name);
            long double sf, si;
            Scales(f.flag, n, &sf, &si);
            // A new descriptor per flag, because the flag is fixed when the descriptor is created.
            CSpec s(order, f.flag);
            std::vector<Ipp32fc> y(n);
            ASSERT_EQ(ippsFFTFwd_CToC_32fc(x.data(), y.data(), s.spec, s.buf.data()), ippStsNoErr);
            EXPECT_LT(RelErr(y.data(), X, sf), 1e-5);
            // The inverse also reads x, not y, so it is checked against its own DFT and not as a
            // round trip.
            ASSERT_EQ(ippsFFTInv_CToC_32fc(x.data(), y.data(), s.spec, s.buf.data()), ippStsNoErr);
            EXPECT_LT(RelErr(y.data(), xi, si), 1e-5);
        }
    }
}

TEST(IppFft, ComplexRoundTripRestoresInputTimesScaleProduct)
{
    std::mt19937 rng(8);
    // Orders up to 16 (N = 65536) fit here because the input itself is the reference, with no
    // quadratic DFT.
    for (int order = 1; order <= 16; ++order) {
        const int n = 1 << order;
        const auto x = RandomCplx(n, rng);
        for (const auto& f : kFlags) {
            SCOPED_TRACE(testing::Message() << "N=" << n << " " << f.name);
            long double sf, si;
            Scales(f.flag, n, &sf, &si);
            CSpec s(order, f.flag);
            std::vector<Ipp32fc> y(x);
            ASSERT_EQ(ippsFFTFwd_CToC_32fc_I(y.data(), s.spec, s.buf.data()), ippStsNoErr);
            ASSERT_EQ(ippsFFTInv_CToC_32fc_I(y.data(), s.spec, s.buf.data()), ippStsNoErr);
            // A round trip multiplies by sf * si * n: 1 for the three dividing flags (1/n * 1 * n,
            // 1 * 1/n * n, 1/√n * 1/√n * n) and n for NODIV_BY_ANY.
            EXPECT_LT(RelErr(y.data(), ToLd(x), sf * si * n), 1e-5);
        }
    }
}

TEST(IppFft, InPlaceUnalignedAndNullBufferGiveTheSameResult)
{
    std::mt19937 rng(9);
    for (int order : {3, 8, 11}) {
        const int n = 1 << order;
        SCOPED_TRACE(n);
        const auto x = RandomCplx(n, rng);
        CSpec s(order, IPP_FFT_DIV_INV_BY_N);
        std::vector<Ipp32fc> ref(n);
        // The out-of-place result with aligned vectors and a work buffer is the reference for the
        // variants below.
        ASSERT_EQ(ippsFFTFwd_CToC_32fc(x.data(), ref.data(), s.spec, s.buf.data()), ippStsNoErr);

        // 8-byte aligned (not SIMD aligned) source and destination.
        std::vector<Ipp32fc> src(n + 1), dst(n + 1);
        std::copy(x.begin(), x.end(), src.begin() + 1);
        // Offset pointers together with a null work buffer; this call has to succeed as well.
        ASSERT_EQ(ippsFFTFwd_CToC_32fc(src.data() + 1, dst.data() + 1, s.spec, nullptr), ippStsNoErr);
        // Copied out of src before the next call overwrites src in place.
        std::vector<Ipp32fc> inplace(src.begin() + 1, src.end());
        ASSERT_EQ(ippsFFTFwd_CToC_32fc_I(inplace.data(), s.spec, s.buf.data()), ippStsNoErr);
        // Source and destination are the same offset pointer, so the result replaces the input
        // inside src.
        ASSERT_EQ(ippsFFTFwd_CToC_32fc(src.data() + 1, src.data() + 1, s.spec, s.buf.data()), ippStsNoErr);
        for (int k = 0; k < n; ++k) {
            // The tolerance is 1e-4 relative plus 1e-4 absolute, so bins near zero are not held to
            // a pure relative bound.
            EXPECT_NEAR(dst[k + 1].re, ref[k].re, 1e-4f * (1 + std::fabs(ref[k].re)));
            EXPECT_NEAR(dst[k + 1].im, ref[k].im, 1e-4f * (1 + std::fabs(ref[k].im)));
            EXPECT_NEAR(inplace[k].re, ref[k].re, 1e-4f * (1 + std::fabs(ref[k].re)));
            EXPECT_NEAR(src[k + 1].im, ref[k].im, 1e-4f * (1 + std::fabs(ref[k].im)));
        }
    }
}

TEST(IppFft, OutOfPlaceLeavesSourceUntouched)
{
    std::mt19937 rng(10);
    // Inverse with no scaling; the source is compared with exact equality, so it must come back
    // bit for bit.
    const auto x = RandomCplx(1024, rng);
    auto copy = x;
    CSpec s(10, IPP_FFT_NODIV_BY_ANY);
    std::vector<Ipp32fc> y(1024);
    ASSERT_EQ(ippsFFTInv_CToC_32fc(copy.data(), y.data(), s.spec, s.buf.data()), ippStsNoErr);
    for (int i = 0; i < 1024; ++i) {
        EXPECT_EQ(copy[i].re, x[i].re);
        EXPECT_EQ(copy[i].im, x[i].im);
    }
}

TEST(IppFft, RealPackMatchesNumpyRfft)
{
    // Cases of kind rfft from the manifest: x holds N real samples and X the N/2 + 1 bins of
    // numpy.fft.rfft.
    const auto cases = ipprefs::Cases("rfft");
    ASSERT_EQ(cases.size(), 13u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int order = c.Int("order");
        const int n = 1 << order;
        const auto x = c.Floats("x");
        const auto X = c.Complex("X");
        ASSERT_EQ(static_cast<int>(x.size()), n);
        ASSERT_EQ(static_cast<int>(X.size()), n / 2 + 1);
        // maxRef scales the tolerances, so each error is judged against the largest bin.
        long double maxRef = 0;
        for (const auto& v : X)
            maxRef = std::max<long double>(maxRef, std::abs(v));
        for (const auto& f : kFlags) {
            SCOPED_TRACE(f.name);
            long double sf, si;
            Scales(f.flag, n, &sf, &si);
            RSpec s(order, f.flag);
            // Pack and Perm fit into N floats because bins 0 and N/2 are real; CCS keeps their
            // zero imaginary parts and needs N + 2.
            std::vector<float> pack(n), perm(n), ccs(n + 2);
            ASSERT_EQ(ippsFFTFwd_RToPack_32f(x.data(), pack.data(), s.spec, s.buf.data()), ippStsNoErr);
            ASSERT_EQ(ippsFFTFwd_RToPerm_32f(x.data(), perm.data(), s.spec, s.buf.data()), ippStsNoErr);
            // CCS is taken with a null work buffer.
            ASSERT_EQ(ippsFFTFwd_RToCCS_32f(x.data(), ccs.data(), s.spec, nullptr), ippStsNoErr);
            const double tol = 1e-5 * static_cast<double>(maxRef * sf);
            // Pack: R0, R1, I1, ..., R(N/2)
            EXPECT_NEAR(pack[0], X[0].real() * sf, tol);
            // For N = 8 Pack holds R0, R1, I1, R2, I2, R3, I3, R4: bin k sits at 2k - 1 and 2k.
            for (int k = 1; k < n / 2; ++k) {
                EXPECT_NEAR(pack[2 * k - 1], X[k].real() * sf, tol) << k;
                EXPECT_NEAR(pack[2 * k], X[k].imag() * sf, tol) << k;
            }
            // For N = 1 there is only bin 0, which is already checked, so the last slot is checked
            // only when a separate N/2 bin exists.
            if (n >= 2) {
                EXPECT_NEAR(pack[n - 1], X[n / 2].real() * sf, tol);
            }
            // Perm: R0, R(N/2), R1, I1, ...
            EXPECT_NEAR(perm[0], X[0].real() * sf, tol);
            // For N = 1 perm has a single element, so perm[1] would be out of range.
            if (n >= 2) {
                EXPECT_NEAR(perm[1], X[n / 2].real() * sf, tol);
            }
            // Perm moves R(N/2) to slot 1, which shifts bin k to 2k and 2k + 1.
            for (int k = 1; k < n / 2; ++k) {
                EXPECT_NEAR(perm[2 * k], X[k].real() * sf, tol) << k;
                EXPECT_NEAR(perm[2 * k + 1], X[k].imag() * sf, tol) << k;
            }
            // CCS: R0, 0, R1, I1, ..., R(N/2), 0
            for (int k = 0; k <= n / 2; ++k) {
                EXPECT_NEAR(ccs[2 * k], X[k].real() * sf, tol) << k;
                EXPECT_NEAR(ccs[2 * k + 1], X[k].imag() * sf, tol) << k;
            }

            // Inverse of every layout gives x back times sf * si * N.
            const long double back = sf * si * n;
            std::vector<float> y(n);
            // y is reused; each layout overwrites all N samples before they are checked.
            for (int layout = 0; layout < 3; ++layout) {
                IppStatus st = layout == 0   ? ippsFFTInv_PackToR_32f(pack.data(), y.data(), s.spec, s.buf.data())
                               : layout == 1 ? ippsFFTInv_PermToR_32f(perm.data(), y.data(), s.spec, s.buf.data())
                                             : ippsFFTInv_CCSToR_32f(ccs.data(), y.data(), s.spec, s.buf.data());
                ASSERT_EQ(st, ippStsNoErr);
                // The tolerance grows with the scale product back and with maxRef / √N, plus 1 so
                // small spectra still get an absolute margin.
                for (int i = 0; i < n; ++i)
                    EXPECT_NEAR(y[i], x[i] * back, 1e-5 * static_cast<double>(back) * (maxRef / std::sqrt(n) + 1))
                        << "layout " << layout << " i " << i;
            }
        }
    }
}

TEST(IppFft, RealInPlaceAndUnalignedMatchOutOfPlace)
{
    std::mt19937 rng(11);
    std::normal_distribution<float> d;
    for (int order : {1, 5, 11}) {
        const int n = 1 << order;
        SCOPED_TRACE(n);
        // One extra float so that x.data() + 1 is a source one element past the vector's start.
        std::vector<float> x(n + 1);
        for (auto& v : x)
            v = d(rng);
        RSpec s(order, IPP_FFT_DIV_INV_BY_N);
        std::vector<float> ref(n);
        ASSERT_EQ(ippsFFTFwd_RToPack_32f(x.data() + 1, ref.data(), s.spec, s.buf.data()), ippStsNoErr);
        // The same N samples in a fresh vector for the in-place forward transform.
        std::vector<float> inplace(x.begin() + 1, x.end());
        ASSERT_EQ(ippsFFTFwd_RToPack_32f_I(inplace.data(), s.spec, s.buf.data()), ippStsNoErr);
        // Aligned and unaligned code paths may round differently.
        float maxRef = 0;
        for (float v : ref)
            maxRef = std::max(maxRef, std::fabs(v));
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(inplace[i], ref[i], 1e-5f * maxRef);
        // With DIV_INV_BY_N a forward transform followed by the inverse returns the input, so
        // inplace is compared with x directly.
        ASSERT_EQ(ippsFFTInv_PackToR_32f_I(inplace.data(), s.spec, s.buf.data()), ippStsNoErr);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(inplace[i], x[i + 1], 1e-5 * (1 + std::fabs(x[i + 1])));
    }
}

TEST(IppFft, MulPackGivesCircularConvolution)
{
    std::mt19937 rng(12);
    std::normal_distribution<float> d;
    for (int order : {1, 2, 6, 10}) {
        const int n = 1 << order;
        SCOPED_TRACE(n);
        std::vector<float> a(n), b(n);
        for (int i = 0; i < n; ++i) {
            a[i] = d(rng);
            b[i] = d(rng);
        }
        // Direct circular convolution in double.
        std::vector<double> ref(n, 0.0);
        double maxRef = 0;
        // ref[i] is the sum over k of a[k] * b[(i - k) mod N]; adding N keeps the index
        // non-negative because i - k ≥ -(N - 1).
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < n; ++k)
                ref[i] += static_cast<double>(a[k]) * b[(i - k + n) % n];
            maxRef = std::max(maxRef, std::fabs(ref[i]));
        }
        // With DIV_INV_BY_N the forward transform is unscaled and the inverse divides by N, so
        // inverting the product of the two spectra gives the circular convolution itself.
        RSpec s(order, IPP_FFT_DIV_INV_BY_N);
        std::vector<float> A(n), B(n), P(n), y(n), Q(n), yq(n);
        ASSERT_EQ(ippsFFTFwd_RToPack_32f(a.data(), A.data(), s.spec, s.buf.data()), ippStsNoErr);
        ASSERT_EQ(ippsFFTFwd_RToPack_32f(b.data(), B.data(), s.spec, s.buf.data()), ippStsNoErr);
        ASSERT_EQ(ippsMulPack_32f(A.data(), B.data(), P.data(), n), ippStsNoErr);
        ASSERT_EQ(ippsFFTInv_PackToR_32f(P.data(), y.data(), s.spec, s.buf.data()), ippStsNoErr);
        // Perm layout and the in-place product agree.
        std::vector<float> Ap(n), Bp(n);
        ASSERT_EQ(ippsFFTFwd_RToPerm_32f(a.data(), Ap.data(), s.spec, s.buf.data()), ippStsNoErr);
        ASSERT_EQ(ippsFFTFwd_RToPerm_32f(b.data(), Bp.data(), s.spec, s.buf.data()), ippStsNoErr);
        // The in-place product leaves its result in the second argument, Bp, which the next line
        // inverts.
        ASSERT_EQ(ippsMulPerm_32f_I(Ap.data(), Bp.data(), n), ippStsNoErr);
        ASSERT_EQ(ippsFFTInv_PermToR_32f(Bp.data(), yq.data(), s.spec, s.buf.data()), ippStsNoErr);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(y[i], ref[i], 1e-5 * (maxRef + 1));
            EXPECT_NEAR(yq[i], ref[i], 1e-5 * (maxRef + 1));
        }
        // ConjPack expands the packed spectrum to the full complex one.
        std::vector<Ipp32fc> full(n);
        // Pack A holds bins 0 to N/2; the rest of the N-point spectrum of the real signal follows
        // from X[N-k] = conj(X[k]).
        ASSERT_EQ(ippsConjPack_32fc(A.data(), full.data(), n), ippStsNoErr);
        CSpec cs(order, IPP_FFT_DIV_INV_BY_N);
        std::vector<Ipp32fc> ac(n), AC(n);
        // The same signal as complex input with zero imaginary parts gives the full spectrum
        // directly.
        for (int i = 0; i < n; ++i)
            ac[i] = Ipp32fc{a[i], 0.0f};
        ASSERT_EQ(ippsFFTFwd_CToC_32fc(ac.data(), AC.data(), cs.spec, cs.buf.data()), ippStsNoErr);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(full[k].re, AC[k].re, 1e-4 * (1 + std::fabs(AC[k].re)));
            EXPECT_NEAR(full[k].im, AC[k].im, 1e-4 * (1 + std::fabs(AC[k].im)));
        }
    }
}

TEST(IppFft, InvalidArgumentsAreRefused)
{
    // Non-null sentinel, so the test shows that a failed init writes nullptr into the output
    // pointer.
    IppsFFTSpec_C_32fc* cs = reinterpret_cast<IppsFFTSpec_C_32fc*>(0x1);
    struct {
        int order, flag;
        IppStatus expect;
    } table[] = {
        {-1, IPP_FFT_DIV_INV_BY_N, ippStsFftOrderErr}, {IPP_FFT_MAX_ORDER + 1, IPP_FFT_DIV_INV_BY_N, ippStsFftOrderErr},
        {4, 0, ippStsFftFlagErr},                      {4, 3, ippStsFftFlagErr},
        {4, 16, ippStsFftFlagErr},                     {4, -2, ippStsFftFlagErr},
    };
    // Each row makes only one of order or flag invalid, so the expected status comes from that one
    // bad value.
    for (const auto& t : table) {
        SCOPED_TRACE(testing::Message() << t.order << " " << t.flag);
        EXPECT_EQ(ippsFFTInitAlloc_C_32fc(&cs, t.order, t.flag, ippAlgHintNone), t.expect);
        EXPECT_EQ(cs, nullptr);
        IppsFFTSpec_R_32f* rs = reinterpret_cast<IppsFFTSpec_R_32f*>(0x1);
        EXPECT_EQ(ippsFFTInitAlloc_R_32f(&rs, t.order, t.flag, ippAlgHintNone), t.expect);
        EXPECT_EQ(rs, nullptr);
    }
    EXPECT_EQ(ippsFFTInitAlloc_C_32fc(nullptr, 4, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFree_C_32fc(nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFree_R_32f(nullptr), ippStsNullPtrErr);

    CSpec c(4, IPP_FFT_DIV_INV_BY_N);
    RSpec r(4, IPP_FFT_DIV_INV_BY_N);
    std::vector<Ipp32fc> v(16);
    std::vector<float> f(16);
    // A null source, a null destination and a null descriptor each give the null-pointer status.
    EXPECT_EQ(ippsFFTFwd_CToC_32fc(nullptr, v.data(), c.spec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32fc(v.data(), nullptr, c.spec, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_32fc(v.data(), v.data(), nullptr, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToPack_32f(nullptr, f.data(), r.spec, nullptr), ippStsNullPtrErr);
    // A real descriptor handed to the complex transform (and back).
    EXPECT_EQ(ippsFFTFwd_CToC_32fc(v.data(), v.data(), reinterpret_cast<IppsFFTSpec_C_32fc*>(r.spec), nullptr),
              ippStsContextMatchErr);
    EXPECT_EQ(ippsFFTFwd_RToPack_32f(f.data(), f.data(), reinterpret_cast<IppsFFTSpec_R_32f*>(c.spec), nullptr),
              ippStsContextMatchErr);
    // Length 0 is refused with a size error.
    EXPECT_EQ(ippsMulPack_32f(f.data(), f.data(), f.data(), 0), ippStsSizeErr);
    // GetOrder reports the order and the flag that the descriptor was created with.
    int order = 0, flag = 0;
    EXPECT_EQ(ippsFFTGetOrder_C_32fc(c.spec, &order, &flag), ippStsNoErr);
    EXPECT_EQ(order, 4);
    EXPECT_EQ(flag, IPP_FFT_DIV_INV_BY_N);
}
