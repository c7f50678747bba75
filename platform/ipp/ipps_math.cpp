/*
 * Applies scalar math functions element by element to float and double vectors. Four helpers share
 * the argument check and the loop. Map applies the function with no special cases. LogMap, InvMap
 * and SqrtMap substitute a fixed result for zero or negative inputs and report it as a warning
 * status, while still filling the whole output. Public functions choose the helper and the library
 * call, and several suffixed forms simply forward to their unsuffixed twins.
 */
#include "platform/ipp/ipps_math.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/ipp/ipps_check.h"

namespace {

// Logarithms: -Inf with ippStsSingularity for 0, NaN with ippStsDomain for
// negative arguments.
template <class T, class F>
IppStatus LogMap(const T* pSrc, T* pDst, int len, F fn)
{
    IPPS_CHECK(len, pSrc, pDst);
    // ippStsDomain overwrites any earlier status, while ippStsSingularity is set only over
    // ippStsNoErr. Domain therefore wins regardless of element order: both [0, -1] and [-1, 0]
    // return ippStsDomain.
    IppStatus status = ippStsNoErr;
    for (int i = 0; i < len; ++i) {
        const T x = pSrc[i];
        // NaN fails both of these tests and falls to the last branch. It is passed through fn
        // unchanged and also reported as ippStsDomain.
        if (x > T(0)) {
            pDst[i] = fn(x);
        } else if (x == T(0)) {
            pDst[i] = -std::numeric_limits<T>::infinity();
            if (status == ippStsNoErr)
                status = ippStsSingularity;
        } else {
            pDst[i] = fn(x); // NaN for negative arguments (and NaN stays NaN)
            status = ippStsDomain;
        }
    }
    return status;
}

template <class T, class F>
IppStatus Map(const T* pSrc, T* pDst, int len, F fn)
{
    IPPS_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = fn(pSrc[i]);
    return ippStsNoErr;
}

template <class T>
IppStatus InvMap(const T* pSrc, T* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    IppStatus status = ippStsNoErr;
    for (int i = 0; i < len; ++i) {
        // A zero input maps to 0 rather than infinity. The warning is set again for each zero, but
        // the returned status is the same.
        if (pSrc[i] == T(0)) {
            pDst[i] = T(0);
            status = ippStsDivByZero;
        } else {
            pDst[i] = T(1) / pSrc[i];
        }
    }
    return status;
}

template <class T>
IppStatus SqrtMap(const T* pSrc, T* pDst, int len)
{
    IPPS_CHECK(len, pSrc, pDst);
    IppStatus status = ippStsNoErr;
    for (int i = 0; i < len; ++i) {
        // Negative inputs give 0 instead of NaN. A NaN input fails this test and goes through
        // std::sqrt.
        if (pSrc[i] < T(0)) {
            pDst[i] = T(0);
            status = ippStsDomain;
        } else {
            pDst[i] = std::sqrt(pSrc[i]);
        }
    }
    return status;
}

} // namespace

IppStatus ippsLog10_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    return LogMap(pSrc, pDst, len, [](float x) { return std::log10(x); });
}

IppStatus ippsLog10_64f_A53(const Ipp64f* pSrc, Ipp64f* pDst, int len)
{
    return LogMap(pSrc, pDst, len, [](double x) { return std::log10(x); });
}

IppStatus ippsLn_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    return LogMap(pSrc, pDst, len, [](float x) { return std::log(x); });
}

// The _A24 form runs ippsLn_32f's code, so both give identical results.
IppStatus ippsLn_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return ippsLn_32f(pSrc, pDst, len); }

IppStatus ippsLn_64f_A53(const Ipp64f* pSrc, Ipp64f* pDst, int len)
{
    return LogMap(pSrc, pDst, len, [](double x) { return std::log(x); });
}

IppStatus ippsExp_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    return Map(pSrc, pDst, len, [](float x) { return std::exp(x); });
}

IppStatus ippsExp_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return ippsExp_32f(pSrc, pDst, len); }

IppStatus ippsExp_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len)
{
    return Map(pSrc, pDst, len, [](double x) { return std::exp(x); });
}

IppStatus ippsExp_64f_A53(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return ippsExp_64f(pSrc, pDst, len); }

IppStatus ippsInv_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return InvMap(pSrc, pDst, len); }
IppStatus ippsInv_64f_A53(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return InvMap(pSrc, pDst, len); }

IppStatus ippsSqr_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    return Map(pSrc, pDst, len, [](float x) { return x * x; });
}

IppStatus ippsSqrt_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return SqrtMap(pSrc, pDst, len); }
IppStatus ippsSqrt_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return SqrtMap(pSrc, pDst, len); }

IppStatus ippsCos_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    return Map(pSrc, pDst, len, [](float x) { return std::cos(x); });
}

IppStatus ippsSin_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    return Map(pSrc, pDst, len, [](float x) { return std::sin(x); });
}

IppStatus ippsSinCos_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst1, Ipp32f* pDst2, int len)
{
    IPPS_CHECK(len, pSrc, pDst1, pDst2);
    for (int i = 0; i < len; ++i) {
        const float x = pSrc[i];
        pDst1[i] = std::sin(x);
        pDst2[i] = std::cos(x);
    }
    return ippStsNoErr;
}

IppStatus ippsAtan2_32f_A24(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    for (int i = 0; i < len; ++i) {
        const float p = std::atan2(pSrc1[i], pSrc2[i]);
        // std::atan2 can return -pi, for example with a -0 first argument and a negative second
        // one. That value is mapped to +pi, so results lie in (-pi, pi].
        pDst[i] = p <= -std::numbers::pi_v<float> ? std::numbers::pi_v<float> : p;
    }
    return ippStsNoErr;
}
