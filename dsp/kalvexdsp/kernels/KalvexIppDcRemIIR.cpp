/*
 * Builds one real and one complex first-order high-pass state with the same taps. Filter picks the
 * state by sample type. Initialize must run before Filter does anything. Reset puts both delay
 * lines back to their small start value.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppDcRemIIR.h"

CKalvexIppDcRemIIR::~CKalvexIppDcRemIIR()
{
    Free();
}

void CKalvexIppDcRemIIR::Initialize()
{
    Free();
    // The taps are B0, B1, A0, A1. Since A1 = -0.999, this gives y[n] = x[n] - x[n-1] + 0.999
    // y[n-1].
    const Ipp32f taps[4] = {1.0f, -1.0f, 1.0f, -kPole};
    const Ipp32f dly = kDlyStart;
    IppStatus st = ippsIIRInitAlloc_32f(&_pStateReal, taps, 1, &dly);
    // The complex state is built only if the real one succeeded, so the single status covers both.
    if (st >= 0) {
        const Ipp32fc ctaps[4] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {-kPole, 0.0f}};
        const Ipp32fc cdly = {kDlyStart, kDlyStart};
        st = ippsIIRInitAlloc_32fc(&_pStateCplx, ctaps, 1, &cdly);
    }
    if (st < 0) {
        // Either failure releases both states, so IsInitialized stays false.
        Free();
        SetMessage("CKalvexIppDcRemIIR::Initialize()->ippsIIRInitAlloc_32f() failed = %s\n", ippGetStatusString(st));
        ThrowMessage();
    }
}

void CKalvexIppDcRemIIR::Free()
{
    if (_pStateReal)
        ippsIIRFree_32f(_pStateReal);
    if (_pStateCplx)
        ippsIIRFree_32fc(_pStateCplx);
    _pStateReal = nullptr;
    _pStateCplx = nullptr;
}

void CKalvexIppDcRemIIR::Reset()
{
    // The restart value is kDlyStart, not zero, matching Initialize.
    const Ipp32f dly = kDlyStart;
    const Ipp32fc cdly = {kDlyStart, kDlyStart};
    if (_pStateReal)
        ippsIIRSetDlyLine_32f(_pStateReal, &dly);
    if (_pStateCplx)
        ippsIIRSetDlyLine_32fc(_pStateCplx, &cdly);
}

void CKalvexIppDcRemIIR::Filter(const Ipp32f* input, Ipp32f* output, int count)
{
    if (_pStateReal && count > 0)
        CheckIpp(ippsIIR_32f(input, output, count, _pStateReal), "CKalvexIppDcRemIIR::Filter()", "ippsIIR_32f");
}

void CKalvexIppDcRemIIR::Filter(const Ipp32fc* input, Ipp32fc* output, int count)
{
    if (_pStateCplx && count > 0)
        CheckIpp(ippsIIR_32fc(input, output, count, _pStateCplx), "CKalvexIppDcRemIIR::Filter()", "ippsIIR_32fc");
}
