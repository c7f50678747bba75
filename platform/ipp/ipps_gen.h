// Signal generation and sample-rate changes by zero insertion / dropping.
#pragma once

#include "platform/ipp/ippcore.h"

// Complex tone: pDst[n] = magn * exp(j (2 pi rFreq n + phase)), n = 0..len-1,
// with phase = *pPhase on entry. On return *pPhase is the phase of the
// sample that would follow (phase + 2 pi rFreq len, reduced to [0, 2 pi)),
// so consecutive calls continue one tone without a step.
// Ranges: magn > 0 (ippStsToneMagnErr), 0 <= rFreq < 1 (ippStsToneFreqErr),
// 0 <= *pPhase < 2 pi (ippStsTonePhaseErr). The phase is tracked in double
// precision; every sample is within a few float ulps of the exact value.
IppStatus ippsTone_Direct_32fc(Ipp32fc* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase,
                               IppHintAlgorithm hint);
// Real tone: pDst[n] = magn * cos(2 pi rFreq n + phase), 0 <= rFreq < 0.5.
IppStatus ippsTone_Direct_32f(Ipp32f* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase,
                              IppHintAlgorithm hint);

// Ramp: pDst[n] = offset + slope * n (computed in double precision).
IppStatus ippsVectorSlope_32f(Ipp32f* pDst, int len, Ipp64f offset, Ipp64f slope);

// Up-sampling by zero insertion: each source sample src[i] goes to
// pDst[i*factor + phase], every other output is 0; *pDstLen = srcLen*factor.
// *pPhase (0 <= phase < factor) is returned unchanged, so blocks chain.
IppStatus ippsSampleUp_32f(const Ipp32f* pSrc, int srcLen, Ipp32f* pDst, int* pDstLen, int factor, int* pPhase);
IppStatus ippsSampleUp_32fc(const Ipp32fc* pSrc, int srcLen, Ipp32fc* pDst, int* pDstLen, int factor, int* pPhase);
// Down-sampling: keeps pSrc[phase], pSrc[phase + factor], ...;
// *pDstLen = the number kept = (srcLen - phase + factor - 1) / factor (0 when
// phase >= srcLen). On return *pPhase is the index, in the NEXT block, of the
// next sample to keep, so consecutive calls decimate the concatenated
// stream. Input phase must be 0 <= phase < factor.
IppStatus ippsSampleDown_32f(const Ipp32f* pSrc, int srcLen, Ipp32f* pDst, int* pDstLen, int factor, int* pPhase);
IppStatus ippsSampleDown_32fc(const Ipp32fc* pSrc, int srcLen, Ipp32fc* pDst, int* pDstLen, int factor,
                              int* pPhase);
// Errors of both: ippStsNullPtrErr, ippStsSizeErr (srcLen <= 0),
// ippStsSampleFactorErr (factor <= 0), ippStsSamplePhaseErr (phase outside
// 0..factor-1).
