/*
 * Reduces float and complex-float vectors to one statistic: extremes with or without their index,
 * largest magnitude, sum, mean, dot product or L2 norm. It also clamps vectors against thresholds.
 * Sums and products accumulate in double and are narrowed to float once at the end, so rounding
 * does not build up over long vectors. Every threshold variant goes through ThresholdMap with a
 * per-element lambda. The in-place forms pass one buffer as both source and destination, which
 * works because each element is read and then written at the same index.
 */
#include "platform/ipp/ipps_stat.h"

#include <cmath>

#include "platform/ipp/ipps_check.h"

namespace {

template <class Op>
IppStatus ThresholdMap(const Ipp32f* pSrc, Ipp32f* pDst, int len, Op op)
{
    IPPS_CHECK(len, pSrc, pDst);
IPPS_IVDEP
    for (int i = 0; i < len; ++i)
        pDst[i] = op(pSrc[i]);
    return ippStsNoErr;
}

} // namespace

IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax)
{
    IPPS_CHECK(len, pSrc, pMax);
    // pSrc[0] is read unconditionally, so this relies on len >= 1 after the check. A NaN in a
    // later position never wins a comparison and is skipped. A NaN at index 0 stays the result,
    // because every comparison against it is false.
    float m = pSrc[0];
    for (int i = 1; i < len; ++i)
        m = pSrc[i] > m ? pSrc[i] : m;
    *pMax = m;
    return ippStsNoErr;
}

IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin)
{
    IPPS_CHECK(len, pSrc, pMin);
    float m = pSrc[0];
    for (int i = 1; i < len; ++i)
        m = pSrc[i] < m ? pSrc[i] : m;
    *pMin = m;
    return ippStsNoErr;
}

IppStatus ippsMinMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, Ipp32f* pMax)
{
    IPPS_CHECK(len, pSrc, pMin, pMax);
    float lo = pSrc[0], hi = pSrc[0];
    for (int i = 1; i < len; ++i) {
        lo = pSrc[i] < lo ? pSrc[i] : lo;
        hi = pSrc[i] > hi ? pSrc[i] : hi;
    }
    *pMin = lo;
    *pMax = hi;
    return ippStsNoErr;
}

IppStatus ippsMaxIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax, int* pIndx)
{
    IPPS_CHECK(len, pSrc, pMax, pIndx);
    // The strict > keeps the first index among equal maxima; for example, [3, 5, 5] gives index 1.
    int idx = 0;
    for (int i = 1; i < len; ++i)
        if (pSrc[i] > pSrc[idx])
            idx = i;
    *pMax = pSrc[idx];
    *pIndx = idx;
    return ippStsNoErr;
}

IppStatus ippsMinIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, int* pIndx)
{
    IPPS_CHECK(len, pSrc, pMin, pIndx);
    int idx = 0;
    for (int i = 1; i < len; ++i)
        if (pSrc[i] < pSrc[idx])
            idx = i;
    *pMin = pSrc[idx];
    *pIndx = idx;
    return ippStsNoErr;
}

IppStatus ippsMaxAbs_32f(const Ipp32f* pSrc, int len, Ipp32f* pMaxAbs)
{
    IPPS_CHECK(len, pSrc, pMaxAbs);
    // Starting from 0 is valid because magnitudes are never negative. A NaN element fails a > m
    // and is ignored.
    float m = 0.0f;
    for (int i = 0; i < len; ++i) {
        const float a = std::fabs(pSrc[i]);
        m = a > m ? a : m;
    }
    *pMaxAbs = m;
    return ippStsNoErr;
}

IppStatus ippsSum_32f(const Ipp32f* pSrc, int len, Ipp32f* pSum, IppHintAlgorithm)
{
    IPPS_CHECK(len, pSrc, pSum);
    // Double accumulation keeps small terms. For example, adding 1.0f to 1e8f a hundred times
    // stays exact in double, but every addition would be lost in float.
    double s = 0.0;
    for (int i = 0; i < len; ++i)
        s += pSrc[i];
    *pSum = static_cast<float>(s);
    return ippStsNoErr;
}

IppStatus ippsSum_32fc(const Ipp32fc* pSrc, int len, Ipp32fc* pSum, IppHintAlgorithm)
{
    IPPS_CHECK(len, pSrc, pSum);
    double re = 0.0, im = 0.0;
    for (int i = 0; i < len; ++i) {
        re += pSrc[i].re;
        im += pSrc[i].im;
    }
    *pSum = Ipp32fc{static_cast<float>(re), static_cast<float>(im)};
    return ippStsNoErr;
}

IppStatus ippsMean_32f(const Ipp32f* pSrc, int len, Ipp32f* pMean, IppHintAlgorithm)
{
    IPPS_CHECK(len, pSrc, pMean);
    // The double sum is divided by len, which is positive once the check has passed.
    double s = 0.0;
    for (int i = 0; i < len; ++i)
        s += pSrc[i];
    *pMean = static_cast<float>(s / len);
    return ippStsNoErr;
}

IppStatus ippsMean_32fc(const Ipp32fc* pSrc, int len, Ipp32fc* pMean, IppHintAlgorithm)
{
    IPPS_CHECK(len, pSrc, pMean);
    double re = 0.0, im = 0.0;
    for (int i = 0; i < len; ++i) {
        re += pSrc[i].re;
        im += pSrc[i].im;
    }
    *pMean = Ipp32fc{static_cast<float>(re / len), static_cast<float>(im / len)};
    return ippStsNoErr;
}

IppStatus ippsDotProd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, int len, Ipp32f* pDp)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDp);
    double s = 0.0;
    for (int i = 0; i < len; ++i)
        s += static_cast<double>(pSrc1[i]) * pSrc2[i];
    *pDp = static_cast<float>(s);
    return ippStsNoErr;
}

IppStatus ippsDotProd_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, int len, Ipp32fc* pDp)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDp);
    // This is a plain complex product with no conjugation: (ar + j ai)(br + j bi), summed over i.
    double re = 0.0, im = 0.0;
    for (int i = 0; i < len; ++i) {
        const double ar = pSrc1[i].re, ai = pSrc1[i].im, br = pSrc2[i].re, bi = pSrc2[i].im;
        re += ar * br - ai * bi;
        im += ar * bi + ai * br;
    }
    *pDp = Ipp32fc{static_cast<float>(re), static_cast<float>(im)};
    return ippStsNoErr;
}

IppStatus ippsNorm_L2_32f(const Ipp32f* pSrc, int len, Ipp32f* pNorm)
{
    IPPS_CHECK(len, pSrc, pNorm);
    // Squares are summed in double before the single sqrt, so elements near float's maximum do not
    // overflow the intermediate sum.
    double s = 0.0;
    for (int i = 0; i < len; ++i)
        s += static_cast<double>(pSrc[i]) * pSrc[i];
    *pNorm = static_cast<float>(std::sqrt(s));
    return ippStsNoErr;
}

// ---- thresholds ------------------------------------------------------------

IppStatus ippsThreshold_LT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level)
{
    // Values below level are raised to it; with level 0, -2 becomes 0. NaN fails every comparison
    // in these lambdas and passes through unchanged.
    return ThresholdMap(pSrc, pDst, len, [level](float x) { return x < level ? level : x; });
}

IppStatus ippsThreshold_LT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level)
{
    return ippsThreshold_LT_32f(pSrcDst, pSrcDst, len, level);
}

IppStatus ippsThreshold_GT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level)
{
    return ThresholdMap(pSrc, pDst, len, [level](float x) { return x > level ? level : x; });
}

IppStatus ippsThreshold_GT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level)
{
    return ippsThreshold_GT_32f(pSrcDst, pSrcDst, len, level);
}

// Values below level are replaced by value, which need not equal level.
IppStatus ippsThreshold_LTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level, Ipp32f value)
{
    return ThresholdMap(pSrc, pDst, len, [level, value](float x) { return x < level ? value : x; });
}

IppStatus ippsThreshold_LTVal_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level, Ipp32f value)
{
    return ippsThreshold_LTVal_32f(pSrcDst, pSrcDst, len, level, value);
}

IppStatus ippsThreshold_GTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level, Ipp32f value)
{
    return ThresholdMap(pSrc, pDst, len, [level, value](float x) { return x > level ? value : x; });
}

IppStatus ippsThreshold_GTVal_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level, Ipp32f value)
{
    return ippsThreshold_GTVal_32f(pSrcDst, pSrcDst, len, level, value);
}

IppStatus ippsThreshold_LTValGTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f levelLT, Ipp32f valueLT,
                                       Ipp32f levelGT, Ipp32f valueGT)
{
    IPPS_CHECK(len, pSrc, pDst);
    // IPPS_CHECK runs here first, so null and size errors take precedence over ippStsBadArgErr.
    // Equal levels are allowed. With levelLT <= levelGT, no element can meet both tests in the
    // lambda below.
    if (levelLT > levelGT)
        return ippStsBadArgErr;
    return ThresholdMap(pSrc, pDst, len, [=](float x) { return x < levelLT ? valueLT : (x > levelGT ? valueGT : x); });
}

IppStatus ippsThreshold_LTValGTVal_32f_I(Ipp32f* pSrcDst, int len, Ipp32f levelLT, Ipp32f valueLT, Ipp32f levelGT,
                                         Ipp32f valueGT)
{
    return ippsThreshold_LTValGTVal_32f(pSrcDst, pSrcDst, len, levelLT, valueLT, levelGT, valueGT);
}

IppStatus ippsThreshold_GTAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level)
{
    IPPS_CHECK(len, pSrc, pDst);
    // The negated comparison rejects both negative and NaN levels. Example: level 2 maps 3 to 2
    // and -5 to -2, and leaves 1 unchanged.
    if (!(level >= 0.0f))
        return ippStsBadArgErr;
    return ThresholdMap(pSrc, pDst, len, [level](float x) { return x > level ? level : (x < -level ? -level : x); });
}

IppStatus ippsThreshold_GTAbs_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level)
{
    return ippsThreshold_GTAbs_32f(pSrcDst, pSrcDst, len, level);
}
