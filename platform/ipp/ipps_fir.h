// FIR filters, single-rate and multi-rate, real and complex, with their
// delay lines carried across calls.
//
// Taps are in direct order: pTaps[k] = h[k], and a single-rate filter
// computes
//     y[n] = sum_{k=0}^{tapsLen-1} h[k] x[n-k].
//
// A multi-rate filter (upFactor U, upPhase p, downFactor D, downPhase q)
// conceptually
//   1. up-samples: u[m] = x[i] where m = i*U + p, 0 elsewhere (0 <= p < U),
//   2. filters:    v[m] = sum_k h[k] u[m-k],
//   3. down-samples: y[j] = v[j*D + q] (0 <= q < D).
// One "iteration" consumes D input samples and produces U output samples,
// so ippsFIR_* with numIters reads numIters*D samples and writes numIters*U.
// Blocks chain seamlessly: a sequence of calls gives the same output as one
// call over the concatenated input (the up- and down-sampling grids keep
// their phase across calls). A single-rate filter is the case U = D = 1
// (one iteration = one sample).
//
// Delay line: the input history in REVERSE order, most recent first:
//     pDlyLine[i] = x[-1-i],  i = 0 .. dlyLen-1,
// with dlyLen = tapsLen for single-rate states and
// dlyLen = (tapsLen + upFactor - 1) / upFactor for multi-rate states.
// A null pDlyLine starts from zeros. ippsFIRGetDlyLine_* after processing
// x[0..n-1] gives x[n-1], x[n-2], ... (so pDly[k] pairs with h[k] for the
// last output of a single-rate filter, as an LMS update needs).
//
// Errors: ippStsNullPtrErr (null state/vector), ippStsFIRLenErr
// (tapsLen <= 0), ippStsFIRMRFactorErr (a factor <= 0),
// ippStsFIRMRPhaseErr (phase outside 0..factor-1), ippStsSizeErr
// (numIters <= 0), ippStsContextMatchErr (a state of the other kind, or
// ippsFIROne_* on a multi-rate state), ippStsMemAllocErr.
//
// ippsFIR_* may run in place (pSrc == pDst) when upFactor <= downFactor.
#pragma once

#include "platform/ipp/ippcore.h"

struct IppsFIRState_32f;  // opaque
struct IppsFIRState_32fc; // opaque

// Single-rate states. *ppState is null after an error.
IppStatus ippsFIRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine);
IppStatus ippsFIRInitAlloc_32fc(IppsFIRState_32fc** ppState, const Ipp32fc* pTaps, int tapsLen, const Ipp32fc* pDlyLine);
// Multi-rate states.
IppStatus ippsFIRMRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, int upFactor, int upPhase,
                                 int downFactor, int downPhase, const Ipp32f* pDlyLine);
IppStatus ippsFIRMRInitAlloc_32fc(IppsFIRState_32fc** ppState, const Ipp32fc* pTaps, int tapsLen, int upFactor,
                                  int upPhase, int downFactor, int downPhase, const Ipp32fc* pDlyLine);
// Releases a state made by an InitAlloc function. A state built by an Init
// function in the caller's buffer is only marked released (the caller
// frees the buffer). Null is ippStsNullPtrErr.
IppStatus ippsFIRFree_32f(IppsFIRState_32f* pState);
IppStatus ippsFIRFree_32fc(IppsFIRState_32fc* pState);

// The same states built in a caller's buffer of at least *pStateSize bytes
// (any alignment); the buffer must outlive the state.
IppStatus ippsFIRGetStateSize_32f(int tapsLen, int* pStateSize);
IppStatus ippsFIRGetStateSize_32fc(int tapsLen, int* pStateSize);
IppStatus ippsFIRInit_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine,
                          Ipp8u* pBuffer);
IppStatus ippsFIRInit_32fc(IppsFIRState_32fc** ppState, const Ipp32fc* pTaps, int tapsLen, const Ipp32fc* pDlyLine,
                           Ipp8u* pBuffer);
IppStatus ippsFIRMRGetStateSize_32f(int tapsLen, int upFactor, int downFactor, int* pStateSize);
IppStatus ippsFIRMRGetStateSize_32fc(int tapsLen, int upFactor, int downFactor, int* pStateSize);
IppStatus ippsFIRMRInit_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, int upFactor, int upPhase,
                            int downFactor, int downPhase, const Ipp32f* pDlyLine, Ipp8u* pBuffer);
IppStatus ippsFIRMRInit_32fc(IppsFIRState_32fc** ppState, const Ipp32fc* pTaps, int tapsLen, int upFactor, int upPhase,
                             int downFactor, int downPhase, const Ipp32fc* pDlyLine, Ipp8u* pBuffer);

// Filtering of numIters iterations (see above).
IppStatus ippsFIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRState_32f* pState);
IppStatus ippsFIR_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int numIters, IppsFIRState_32fc* pState);
IppStatus ippsFIR_32f_I(Ipp32f* pSrcDst, int numIters, IppsFIRState_32f* pState);
IppStatus ippsFIR_32fc_I(Ipp32fc* pSrcDst, int numIters, IppsFIRState_32fc* pState);
// One sample through a single-rate filter.
IppStatus ippsFIROne_32f(Ipp32f src, Ipp32f* pDstVal, IppsFIRState_32f* pState);
IppStatus ippsFIROne_32fc(Ipp32fc src, Ipp32fc* pDstVal, IppsFIRState_32fc* pState);

// Taps (tapsLen values, direct order) and delay line (dlyLen values, order
// above). Setting taps keeps the delay line.
IppStatus ippsFIRGetTaps_32f(const IppsFIRState_32f* pState, Ipp32f* pTaps);
IppStatus ippsFIRGetTaps_32fc(const IppsFIRState_32fc* pState, Ipp32fc* pTaps);
IppStatus ippsFIRSetTaps_32f(const Ipp32f* pTaps, IppsFIRState_32f* pState);
IppStatus ippsFIRSetTaps_32fc(const Ipp32fc* pTaps, IppsFIRState_32fc* pState);
IppStatus ippsFIRGetDlyLine_32f(const IppsFIRState_32f* pState, Ipp32f* pDlyLine);
IppStatus ippsFIRGetDlyLine_32fc(const IppsFIRState_32fc* pState, Ipp32fc* pDlyLine);
IppStatus ippsFIRSetDlyLine_32f(IppsFIRState_32f* pState, const Ipp32f* pDlyLine);
IppStatus ippsFIRSetDlyLine_32fc(IppsFIRState_32fc* pState, const Ipp32fc* pDlyLine);
