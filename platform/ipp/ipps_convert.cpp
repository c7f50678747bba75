#include "platform/ipp/ipps_convert.h"

#include <cmath>
#include <limits>

#include "platform/ipp/ipps_check.h"

namespace {

// 2^-scaleFactor as a float multiplier; false when it is not a normal float
// (|scaleFactor| beyond the float exponent range), in which case the
// callers scale in double precision.
bool FloatScale(int scaleFactor, float* pScale)
{
    if (scaleFactor < -126 || scaleFactor > 126)
        return false;
    *pScale = std::ldexp(1.0f, -scaleFactor);
    return true;
}

template <class I>
IppStatus IntToFloat(const I* pSrc, Ipp32f* pDst, int len, int scaleFactor)
{
    IPPS_CHECK(len, pSrc, pDst);
    float scale = 1.0f;
    if (FloatScale(scaleFactor, &scale)) {
        // int -> float rounds once; the power-of-two scale is exact.
IPPS_IVDEP
        for (int i = 0; i < len; ++i)
            pDst[i] = static_cast<float>(pSrc[i]) * scale;
    } else {
        for (int i = 0; i < len; ++i)
            pDst[i] = static_cast<float>(std::ldexp(static_cast<double>(pSrc[i]), -scaleFactor));
    }
    return ippStsNoErr;
}

double RoundBy(double v, IppRoundMode mode)
{
    switch (mode) {
    case ippRndZero: return std::trunc(v);
    case ippRndFinancial: return std::round(v);
    case ippRndNear:
    default: {
        // Ties to even, independent of the thread's rounding mode.
        const double f = std::floor(v);
        const double diff = v - f;
        if (diff > 0.5)
            return f + 1.0;
        if (diff < 0.5)
            return f;
        return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
    }
    }
}

template <class I>
IppStatus FloatToInt(const Ipp32f* pSrc, I* pDst, int len, IppRoundMode rndMode, int scaleFactor)
{
    IPPS_CHECK(len, pSrc, pDst);
    if (rndMode != ippRndZero && rndMode != ippRndNear && rndMode != ippRndFinancial)
        return ippStsBadArgErr;
    constexpr double kMax = static_cast<double>(std::numeric_limits<I>::max());
    constexpr double kMin = static_cast<double>(std::numeric_limits<I>::min());
    for (int i = 0; i < len; ++i) {
        const double v = std::ldexp(static_cast<double>(pSrc[i]), -scaleFactor);
        I out;
        if (std::isnan(v)) {
            out = 0;
        } else {
            const double r = RoundBy(v, rndMode);
            if (r >= kMax)
                out = std::numeric_limits<I>::max();
            else if (r <= kMin)
                out = std::numeric_limits<I>::min();
            else
                out = static_cast<I>(r);
        }
        pDst[i] = out;
    }
    return ippStsNoErr;
}

} // namespace

IppStatus ippsConvert_32s32f(const Ipp32s* pSrc, Ipp32f* pDst, int len) { return IntToFloat(pSrc, pDst, len, 0); }

IppStatus ippsConvert_32s32f_Sfs(const Ipp32s* pSrc, Ipp32f* pDst, int len, int scaleFactor)
{
    return IntToFloat(pSrc, pDst, len, scaleFactor);
}

IppStatus ippsConvert_16s32f(const Ipp16s* pSrc, Ipp32f* pDst, int len) { return IntToFloat(pSrc, pDst, len, 0); }

IppStatus ippsConvert_16s32f_Sfs(const Ipp16s* pSrc, Ipp32f* pDst, int len, int scaleFactor)
{
    return IntToFloat(pSrc, pDst, len, scaleFactor);
}

IppStatus ippsConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int scaleFactor)
{
    return FloatToInt(pSrc, pDst, len, rndMode, scaleFactor);
}

IppStatus ippsConvert_32f16s_Sfs(const Ipp32f* pSrc, Ipp16s* pDst, int len, IppRoundMode rndMode, int scaleFactor)
{
    return FloatToInt(pSrc, pDst, len, rndMode, scaleFactor);
}

IppStatus ippsConvert_32f64f(const Ipp32f* pSrc, Ipp64f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc[i];
    return ippStsNoErr;
}

IppStatus ippsConvert_64f32f(const Ipp64f* pSrc, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = static_cast<float>(pSrc[i]);
    return ippStsNoErr;
}
