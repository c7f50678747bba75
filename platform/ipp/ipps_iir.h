// IIR filters, real and complex, arbitrary order or cascaded biquads, with
// the delay line carried across calls.
//
// Arbitrary order N (order >= 1): pTaps holds 2*(N+1) values
//     B0, B1, ..., BN, A0, A1, ..., AN
// of H(z) = (B0 + B1 z^-1 + ... + BN z^-N) / (A0 + A1 z^-1 + ... + AN z^-N).
// A0 must not be 0 (ippStsDivByZeroErr); all taps are divided by A0.
// The filter runs in transposed direct form II (b, a normalised by A0):
//     y[n]   = b0 x[n] + z0
//     z_i    = b_{i+1} x[n] - a_{i+1} y[n] + z_{i+1},  i = 0 .. N-2
//     z_{N-1} = b_N x[n] - a_N y[n]
// The delay line is (z0, ..., z_{N-1}) -- N values, the same state as the
// "zi"/"zf" of scipy.signal.lfilter -- and a null pDlyLine starts from zeros.
// Example: order 1 with taps (B0, B1, 1, A1) and delay line d gives
//     y[0] = B0 x[0] + d,  then y[n] = B0 x[n] + B1 x[n-1] - A1 y[n-1].
//
// Biquad cascade of numBq sections: pTaps holds 6 values per section
//     B0, B1, B2, A0, A1, A2   (section 0 first, its output feeds section 1)
// each section in the form above (order 2, A0 != 0), and the delay line
// holds 2 values per section (z0, z1 of section 0, then of section 1, ...).
//
// Internal arithmetic is double precision. Errors: ippStsNullPtrErr,
// ippStsIIROrderErr (order or numBq <= 0), ippStsDivByZeroErr (A0 == 0),
// ippStsSizeErr (len <= 0), ippStsContextMatchErr (state of the other kind),
// ippStsMemAllocErr.
#pragma once

#include "platform/ipp/ippcore.h"

struct IppsIIRState_32f;  // opaque
struct IppsIIRState_32fc; // opaque

// *ppState is null after an error.
IppStatus ippsIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int order, const Ipp32f* pDlyLine);
IppStatus ippsIIRInitAlloc_32fc(IppsIIRState_32fc** ppState, const Ipp32fc* pTaps, int order, const Ipp32fc* pDlyLine);
IppStatus ippsIIRInitAlloc_BiQuad_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int numBq,
                                      const Ipp32f* pDlyLine);
IppStatus ippsIIRInitAlloc_BiQuad_32fc(IppsIIRState_32fc** ppState, const Ipp32fc* pTaps, int numBq,
                                       const Ipp32fc* pDlyLine);
// Null is ippStsNullPtrErr.
IppStatus ippsIIRFree_32f(IppsIIRState_32f* pState);
IppStatus ippsIIRFree_32fc(IppsIIRState_32fc* pState);

// Filters len samples; pSrc == pDst is allowed.
IppStatus ippsIIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, IppsIIRState_32f* pState);
IppStatus ippsIIR_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len, IppsIIRState_32fc* pState);
IppStatus ippsIIR_32f_I(Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState);
IppStatus ippsIIR_32fc_I(Ipp32fc* pSrcDst, int len, IppsIIRState_32fc* pState);
// One sample.
IppStatus ippsIIROne_32f(Ipp32f src, Ipp32f* pDstVal, IppsIIRState_32f* pState);
IppStatus ippsIIROne_32fc(Ipp32fc src, Ipp32fc* pDstVal, IppsIIRState_32fc* pState);

// Delay line (order values, or 2*numBq for a cascade; layout above).
// Setting it with null zeroes it.
IppStatus ippsIIRGetDlyLine_32f(const IppsIIRState_32f* pState, Ipp32f* pDlyLine);
IppStatus ippsIIRGetDlyLine_32fc(const IppsIIRState_32fc* pState, Ipp32fc* pDlyLine);
IppStatus ippsIIRSetDlyLine_32f(IppsIIRState_32f* pState, const Ipp32f* pDlyLine);
IppStatus ippsIIRSetDlyLine_32fc(IppsIIRState_32fc* pState, const Ipp32fc* pDlyLine);
