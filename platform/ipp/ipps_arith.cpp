#include "platform/ipp/ipps_arith.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/ipp/ipps_check.h"

// Element-wise loops carry IPPS_IVDEP: a destination is either disjoint from
// its sources or the very same array, so no element depends on another one
// and the loops vectorise without run-time overlap checks.

namespace {

template <class T, class Op>
inline void Map1(const T* a, T* d, int n, Op op)
{
IPPS_IVDEP
    for (int i = 0; i < n; ++i)
        d[i] = op(a[i]);
}

template <class T, class Op>
inline void Map2(const T* a, const T* b, T* d, int n, Op op)
{
IPPS_IVDEP
    for (int i = 0; i < n; ++i)
        d[i] = op(a[i], b[i]);
}

inline Ipp32fc CMul(Ipp32fc a, Ipp32fc b)
{
    return Ipp32fc{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// a / b with b != 0, in double precision so that large and small values do
// not overflow or lose precision in |b|^2.
inline Ipp32fc CDiv(Ipp32fc a, Ipp32fc b)
{
    const double br = b.re, bi = b.im;
    const double den = br * br + bi * bi;
    return Ipp32fc{static_cast<float>((a.re * br + a.im * bi) / den),
                   static_cast<float>((a.im * br - a.re * bi) / den)};
}

inline bool IsZero(Ipp32fc v) { return v.re == 0.0f && v.im == 0.0f; }

// atan2 folded into (-pi, pi]: a negative-zero imaginary part on the
// negative real axis gives +pi, not -pi.
inline float PhaseOf(float re, float im)
{
    const float p = std::atan2(im, re);
    return p <= -std::numbers::pi_v<float> ? std::numbers::pi_v<float> : p;
}

inline bool IsZero(float v) { return v == 0.0f; }
inline float Quotient(float a, float b) { return a / b; }
inline Ipp32fc Quotient(Ipp32fc a, Ipp32fc b) { return CDiv(a, b); }

// Element-wise division dst = num / den with zero divisors giving 0.
template <class T>
IppStatus DivT(const T* den, const T* num, T* dst, int len)
{
    bool divByZero = false;
    for (int i = 0; i < len; ++i) {
        const T q = den[i];
        if (IsZero(q)) {
            dst[i] = T{};
            divByZero = true;
        } else {
            dst[i] = Quotient(num[i], q);
        }
    }
    return divByZero ? ippStsDivByZero : ippStsNoErr;
}

template <class T>
IppStatus CopyT(const T* pSrc, T* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    if (pSrc != pDst)
        std::memmove(pDst, pSrc, static_cast<std::size_t>(len) * sizeof(T));
    return ippStsNoErr;
}

template <class T>
IppStatus SetT(T val, T* pDst, int len)
{
    IPPS_CHECK(len, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = val;
    return ippStsNoErr;
}

template <class T>
IppStatus ZeroT(T* pDst, int len)
{
    IPPS_CHECK(len, pDst);
    std::memset(pDst, 0, static_cast<std::size_t>(len) * sizeof(T));
    return ippStsNoErr;
}

} // namespace

// ---- copy, fill ------------------------------------------------------------

IppStatus ippsCopy_8u(const Ipp8u* pSrc, Ipp8u* pDst, int len) { return CopyT(pSrc, pDst, len); }
IppStatus ippsCopy_16s(const Ipp16s* pSrc, Ipp16s* pDst, int len) { return CopyT(pSrc, pDst, len); }
IppStatus ippsCopy_32s(const Ipp32s* pSrc, Ipp32s* pDst, int len) { return CopyT(pSrc, pDst, len); }
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return CopyT(pSrc, pDst, len); }
IppStatus ippsCopy_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len) { return CopyT(pSrc, pDst, len); }
IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return CopyT(pSrc, pDst, len); }
IppStatus ippsMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return CopyT(pSrc, pDst, len); }
IppStatus ippsMove_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len) { return CopyT(pSrc, pDst, len); }
IppStatus ippsSet_8u(Ipp8u val, Ipp8u* pDst, int len) { return SetT(val, pDst, len); }
IppStatus ippsSet_32s(Ipp32s val, Ipp32s* pDst, int len) { return SetT(val, pDst, len); }
IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len) { return SetT(val, pDst, len); }
IppStatus ippsSet_32fc(Ipp32fc val, Ipp32fc* pDst, int len) { return SetT(val, pDst, len); }
IppStatus ippsSet_64f(Ipp64f val, Ipp64f* pDst, int len) { return SetT(val, pDst, len); }
IppStatus ippsZero_8u(Ipp8u* pDst, int len) { return ZeroT(pDst, len); }
IppStatus ippsZero_16s(Ipp16s* pDst, int len) { return ZeroT(pDst, len); }
IppStatus ippsZero_32s(Ipp32s* pDst, int len) { return ZeroT(pDst, len); }
IppStatus ippsZero_32f(Ipp32f* pDst, int len) { return ZeroT(pDst, len); }
IppStatus ippsZero_32fc(Ipp32fc* pDst, int len) { return ZeroT(pDst, len); }
IppStatus ippsZero_64f(Ipp64f* pDst, int len) { return ZeroT(pDst, len); }

// ---- vector with vector ----------------------------------------------------

IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    Map2(pSrc1, pSrc2, pDst, len, [](float a, float b) { return a + b; });
    return ippStsNoErr;
}

IppStatus ippsAdd_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    Map2(pSrc1, pSrc2, pDst, len, [](Ipp32fc a, Ipp32fc b) { return Ipp32fc{a.re + b.re, a.im + b.im}; });
    return ippStsNoErr;
}

IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) { return ippsAdd_32f(pSrc, pSrcDst, pSrcDst, len); }
IppStatus ippsAdd_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len)
{
    return ippsAdd_32fc(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    Map2(pSrc1, pSrc2, pDst, len, [](float a, float b) { return b - a; });
    return ippStsNoErr;
}

IppStatus ippsSub_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    Map2(pSrc1, pSrc2, pDst, len, [](Ipp32fc a, Ipp32fc b) { return Ipp32fc{b.re - a.re, b.im - a.im}; });
    return ippStsNoErr;
}

IppStatus ippsSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) { return ippsSub_32f(pSrc, pSrcDst, pSrcDst, len); }
IppStatus ippsSub_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len)
{
    return ippsSub_32fc(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    Map2(pSrc1, pSrc2, pDst, len, [](float a, float b) { return a * b; });
    return ippStsNoErr;
}

IppStatus ippsMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    Map2(pSrc1, pSrc2, pDst, len, CMul);
    return ippStsNoErr;
}

IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) { return ippsMul_32f(pSrc, pSrcDst, pSrcDst, len); }
IppStatus ippsMul_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len)
{
    return ippsMul_32fc(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsMul_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
IPPS_IVDEP
    for (int i = 0; i < len; ++i)
        pDst[i] = Ipp32fc{pSrc1[i] * pSrc2[i].re, pSrc1[i] * pSrc2[i].im};
    return ippStsNoErr;
}

IppStatus ippsDiv_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    return DivT(pSrc1, pSrc2, pDst, len);
}

IppStatus ippsDiv_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    return DivT(pSrc1, pSrc2, pDst, len);
}

IppStatus ippsDiv_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) { return ippsDiv_32f(pSrc, pSrcDst, pSrcDst, len); }
IppStatus ippsDiv_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len)
{
    return ippsDiv_32fc(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsAddProduct_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pSrcDst);
IPPS_IVDEP
    for (int i = 0; i < len; ++i)
        pSrcDst[i] += pSrc1[i] * pSrc2[i];
    return ippStsNoErr;
}

IppStatus ippsAddProduct_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pSrcDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pSrcDst);
IPPS_IVDEP
    for (int i = 0; i < len; ++i) {
        const Ipp32fc p = CMul(pSrc1[i], pSrc2[i]);
        pSrcDst[i].re += p.re;
        pSrcDst[i].im += p.im;
    }
    return ippStsNoErr;
}

// ---- vector with constant --------------------------------------------------

IppStatus ippsAddC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    Map1(pSrc, pDst, len, [val](float a) { return a + val; });
    return ippStsNoErr;
}

IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsAddC_32f(pSrcDst, val, pSrcDst, len); }

IppStatus ippsAddC_32fc(const Ipp32fc* pSrc, Ipp32fc val, Ipp32fc* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    Map1(pSrc, pDst, len, [val](Ipp32fc a) { return Ipp32fc{a.re + val.re, a.im + val.im}; });
    return ippStsNoErr;
}

IppStatus ippsAddC_32fc_I(Ipp32fc val, Ipp32fc* pSrcDst, int len) { return ippsAddC_32fc(pSrcDst, val, pSrcDst, len); }

IppStatus ippsSubC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    Map1(pSrc, pDst, len, [val](float a) { return a - val; });
    return ippStsNoErr;
}

IppStatus ippsSubC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsSubC_32f(pSrcDst, val, pSrcDst, len); }

IppStatus ippsSubCRev_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    Map1(pSrc, pDst, len, [val](float a) { return val - a; });
    return ippStsNoErr;
}

IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    Map1(pSrc, pDst, len, [val](float a) { return a * val; });
    return ippStsNoErr;
}

IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsMulC_32f(pSrcDst, val, pSrcDst, len); }

IppStatus ippsMulC_32fc(const Ipp32fc* pSrc, Ipp32fc val, Ipp32fc* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    Map1(pSrc, pDst, len, [val](Ipp32fc a) { return CMul(a, val); });
    return ippStsNoErr;
}

IppStatus ippsMulC_32fc_I(Ipp32fc val, Ipp32fc* pSrcDst, int len) { return ippsMulC_32fc(pSrcDst, val, pSrcDst, len); }

IppStatus ippsDivC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    if (val == 0.0f) {
        std::memset(pDst, 0, static_cast<std::size_t>(len) * sizeof(Ipp32f));
        return ippStsDivByZero;
    }
    Map1(pSrc, pDst, len, [val](float a) { return a / val; });
    return ippStsNoErr;
}

IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsDivC_32f(pSrcDst, val, pSrcDst, len); }

IppStatus ippsDivC_32fc(const Ipp32fc* pSrc, Ipp32fc val, Ipp32fc* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    if (IsZero(val)) {
        std::memset(pDst, 0, static_cast<std::size_t>(len) * sizeof(Ipp32fc));
        return ippStsDivByZero;
    }
    Map1(pSrc, pDst, len, [val](Ipp32fc a) { return CDiv(a, val); });
    return ippStsNoErr;
}

IppStatus ippsNormalize_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f vSub, Ipp32f vDiv)
{
    IPPS_CHECK(len, pSrc, pDst);
    if (vDiv == 0.0f) {
        std::memset(pDst, 0, static_cast<std::size_t>(len) * sizeof(Ipp32f));
        return ippStsDivByZero;
    }
    const float k = 1.0f / vDiv;
    if (std::isfinite(k) && k != 0.0f) {
        Map1(pSrc, pDst, len, [vSub, k](float a) { return (a - vSub) * k; });
    } else {
        // 1/vDiv not representable: divide each element.
        Map1(pSrc, pDst, len, [vSub, vDiv](float a) { return (a - vSub) / vDiv; });
    }
    return ippStsNoErr;
}

IppStatus ippsNormalize_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len, Ipp32fc vSub, Ipp32f vDiv)
{
    IPPS_CHECK(len, pSrc, pDst);
    if (vDiv == 0.0f) {
        std::memset(pDst, 0, static_cast<std::size_t>(len) * sizeof(Ipp32fc));
        return ippStsDivByZero;
    }
    Map1(pSrc, pDst, len,
         [vSub, vDiv](Ipp32fc a) { return Ipp32fc{(a.re - vSub.re) / vDiv, (a.im - vSub.im) / vDiv}; });
    return ippStsNoErr;
}

// ---- complex helpers -------------------------------------------------------

IppStatus ippsConj_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    Map1(pSrc, pDst, len, [](Ipp32fc a) { return Ipp32fc{a.re, -a.im}; });
    return ippStsNoErr;
}

IppStatus ippsConj_32fc_I(Ipp32fc* pSrcDst, int len) { return ippsConj_32fc(pSrcDst, pSrcDst, len); }

IppStatus ippsCplxToReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, Ipp32f* pDstIm, int len)
{
    if (!pSrc || (!pDstRe && !pDstIm))
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    if (pDstRe && pDstIm) {
        for (int i = 0; i < len; ++i) {
            const Ipp32fc v = pSrc[i];
            pDstRe[i] = v.re;
            pDstIm[i] = v.im;
        }
    } else if (pDstRe) {
        for (int i = 0; i < len; ++i)
            pDstRe[i] = pSrc[i].re;
    } else {
        for (int i = 0; i < len; ++i)
            pDstIm[i] = pSrc[i].im;
    }
    return ippStsNoErr;
}

IppStatus ippsRealToCplx_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32fc* pDst, int len)
{
    if (!pDst || (!pSrcRe && !pSrcIm))
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int i = 0; i < len; ++i) {
        const float re = pSrcRe ? pSrcRe[i] : 0.0f;
        const float im = pSrcIm ? pSrcIm[i] : 0.0f;
        pDst[i] = Ipp32fc{re, im};
    }
    return ippStsNoErr;
}

IppStatus ippsReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, int len)
{
    IPPS_CHECK(len, pSrc, pDstRe);
    return ippsCplxToReal_32fc(pSrc, pDstRe, nullptr, len);
}

IppStatus ippsImag_32fc(const Ipp32fc* pSrc, Ipp32f* pDstIm, int len)
{
    IPPS_CHECK(len, pSrc, pDstIm);
    return ippsCplxToReal_32fc(pSrc, nullptr, pDstIm, len);
}

// ---- magnitude, power, phase -----------------------------------------------

IppStatus ippsAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    Map1(pSrc, pDst, len, [](float a) { return std::fabs(a); });
    return ippStsNoErr;
}

IppStatus ippsAbs_32f_I(Ipp32f* pSrcDst, int len) { return ippsAbs_32f(pSrcDst, pSrcDst, len); }

IppStatus ippsMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    // sqrt(re^2 + im^2) in float is exact enough for every sample size the
    // layer sees (|x| < 1e19); no hypot needed.
IPPS_IVDEP
    for (int i = 0; i < len; ++i) {
        const float re = pSrc[i].re, im = pSrc[i].im;
        pDst[i] = std::sqrt(re * re + im * im);
    }
    return ippStsNoErr;
}

IppStatus ippsMagnitude_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrcRe, pSrcIm, pDst);
IPPS_IVDEP
    for (int i = 0; i < len; ++i)
        pDst[i] = std::sqrt(pSrcRe[i] * pSrcRe[i] + pSrcIm[i] * pSrcIm[i]);
    return ippStsNoErr;
}

IppStatus ippsPowerSpectr_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
IPPS_IVDEP
    for (int i = 0; i < len; ++i) {
        const float re = pSrc[i].re, im = pSrc[i].im;
        pDst[i] = re * re + im * im;
    }
    return ippStsNoErr;
}

IppStatus ippsPowerSpectr_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrcRe, pSrcIm, pDst);
IPPS_IVDEP
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrcRe[i] * pSrcRe[i] + pSrcIm[i] * pSrcIm[i];
    return ippStsNoErr;
}

IppStatus ippsPhase_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = PhaseOf(pSrc[i].re, pSrc[i].im);
    return ippStsNoErr;
}

IppStatus ippsPhase_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrcRe, pSrcIm, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = PhaseOf(pSrcRe[i], pSrcIm[i]);
    return ippStsNoErr;
}
