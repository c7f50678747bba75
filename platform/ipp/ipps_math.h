// Element-wise mathematical functions. The suffix names the accuracy
// class: _A24 about 24 correct bits (single precision), _A53 about 53 bits
// (double precision); the unsuffixed forms have the same accuracy.
// Every function accepts pDst == pSrc.
//
// Special arguments (the rest of the vector is computed normally):
//   Log10 / Ln of 0:          -Inf and the warning ippStsSingularity
//   Log10 / Ln of x < 0:       NaN and the warning ippStsDomain
//   Sqrt of x < 0:              0 and the warning ippStsDomain
//   Inv of 0:                   0 and the warning ippStsDivByZero
// Null pointers give ippStsNullPtrErr, len <= 0 ippStsSizeErr.
#pragma once

#include "platform/ipp/ippcore.h"

IppStatus ippsLog10_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsLog10_64f_A53(const Ipp64f* pSrc, Ipp64f* pDst, int len);
IppStatus ippsLn_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsLn_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsLn_64f_A53(const Ipp64f* pSrc, Ipp64f* pDst, int len);
IppStatus ippsExp_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsExp_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsExp_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len);
IppStatus ippsExp_64f_A53(const Ipp64f* pSrc, Ipp64f* pDst, int len);
// 1 / x.
IppStatus ippsInv_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsInv_64f_A53(const Ipp64f* pSrc, Ipp64f* pDst, int len);
IppStatus ippsSqr_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsSqrt_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsSqrt_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len);
IppStatus ippsCos_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsSin_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, int len);
// pDst1 = sin(x), pDst2 = cos(x).
IppStatus ippsSinCos_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst1, Ipp32f* pDst2, int len);
// atan2(pSrc1, pSrc2) in (-pi, pi].
IppStatus ippsAtan2_32f_A24(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
