// FIR decimators with real taps on complex data (the "32f_32fc" form:
// Ipp32f taps, Ipp32fc samples).
//
// A filter with real taps filters the I and Q parts independently, so these
// states compute exactly what a complex-tap multi-rate state with the same
// taps as real parts (imaginary parts 0) computes (ipps_fir.h), but at a
// fraction of the cost: taps that are 0 are skipped, taps equal by symmetry
// (h[k] == h[tapsLen-1-k]) share one multiplication, and the input is split
// into its downFactor polyphase components so that every inner loop runs
// over contiguous memory. Half-band decimators (every second tap 0) thus do
// a quarter of the work of a plain FIR.
//
// Definition (upFactor must be 1; downFactor D >= 1, downPhase q):
//     y[j] = sum_{k=0}^{tapsLen-1} h[k] x[j*D + q - k]
// One "iteration" consumes D input samples and produces one output sample;
// ippsFIR32f_32fc with numIters reads numIters*D samples and writes numIters.
// Blocks chain seamlessly: a sequence of calls gives the same output as one
// call over the concatenated input.
//
// Delay line: the input history in REVERSE order, most recent first,
//     pDlyLine[i] = x[-1-i],  i = 0 .. tapsLen-1,
// the same layout as the layer's other FIR states; null starts from zeros.
//
// Errors: ippStsNullPtrErr (null state/vector), ippStsFIRLenErr
// (tapsLen <= 0), ippStsFIRMRFactorErr (upFactor != 1 or downFactor <= 0),
// ippStsFIRMRPhaseErr (phase outside 0..factor-1), ippStsSizeErr
// (numIters <= 0), ippStsContextMatchErr (not a state of this kind),
// ippStsMemAllocErr. Arguments are checked before anything is written.
//
// ippsFIR32f_32fc may run in place (pSrc == pDst).
#pragma once

#include "platform/ipp/ippcore.h"

struct IppsFIRState32f_32fc; // opaque

// Multi-rate (decimating) state. *ppState is null after an error.
IppStatus ippsFIRMRInitAlloc32f_32fc(IppsFIRState32f_32fc** ppState, const Ipp32f* pTaps, int tapsLen, int upFactor,
                                     int upPhase, int downFactor, int downPhase, const Ipp32fc* pDlyLine);
// Single-rate state (the case downFactor = 1).
IppStatus ippsFIRInitAlloc32f_32fc(IppsFIRState32f_32fc** ppState, const Ipp32f* pTaps, int tapsLen,
                                   const Ipp32fc* pDlyLine);
// Null is ippStsNullPtrErr.
IppStatus ippsFIRFree32f_32fc(IppsFIRState32f_32fc* pState);

// Filtering of numIters iterations (see above).
IppStatus ippsFIR32f_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int numIters, IppsFIRState32f_32fc* pState);

// Delay line (tapsLen values, layout above). Setting it replaces the whole
// history; a null pDlyLine in the setter clears it to zeros.
IppStatus ippsFIRGetDlyLine32f_32fc(const IppsFIRState32f_32fc* pState, Ipp32fc* pDlyLine);
IppStatus ippsFIRSetDlyLine32f_32fc(IppsFIRState32f_32fc* pState, const Ipp32fc* pDlyLine);
// Taps (tapsLen values, direct order).
IppStatus ippsFIRGetTaps32f_32fc(const IppsFIRState32f_32fc* pState, Ipp32f* pTaps);
