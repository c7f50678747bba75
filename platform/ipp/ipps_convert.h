// Conversions between integer and floating-point vectors.
//
// "_Sfs" forms scale by 2^-scaleFactor: integer-to-float gives
// src * 2^-scaleFactor; float-to-integer gives round(src * 2^-scaleFactor),
// saturated to the integer range (NaN becomes 0). Rounding modes: see
// IppRoundMode. A conversion between types of the same size may run in
// place (pSrc and pDst the same address).
// Null pointers give ippStsNullPtrErr, len <= 0 ippStsSizeErr.
#pragma once

#include "platform/ipp/ippcore.h"

IppStatus ippsConvert_32s32f(const Ipp32s* pSrc, Ipp32f* pDst, int len);
IppStatus ippsConvert_32s32f_Sfs(const Ipp32s* pSrc, Ipp32f* pDst, int len, int scaleFactor);
IppStatus ippsConvert_16s32f(const Ipp16s* pSrc, Ipp32f* pDst, int len);
IppStatus ippsConvert_16s32f_Sfs(const Ipp16s* pSrc, Ipp32f* pDst, int len, int scaleFactor);
IppStatus ippsConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int scaleFactor);
IppStatus ippsConvert_32f16s_Sfs(const Ipp32f* pSrc, Ipp16s* pDst, int len, IppRoundMode rndMode, int scaleFactor);
IppStatus ippsConvert_32f64f(const Ipp32f* pSrc, Ipp64f* pDst, int len);
IppStatus ippsConvert_64f32f(const Ipp64f* pSrc, Ipp32f* pDst, int len);
