/*
 * Wraps an IPP order-1 IIR state that is built from the owner's taps and start value, filtered one
 * sample at a time, and reset to that start value.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppRealIir1One.h"

CKalvexIppRealIir1One::CKalvexIppRealIir1One(const Ipp32f taps[4], Ipp32f dlyValue) : _dlyValue(dlyValue)
{
    const IppStatus st = ippsIIRInitAlloc_32f(&_pState, taps, 1, &_dlyValue);
    if (st < 0) {
        // With a null state, Reset does nothing and FilterOne and GetCurrentDly return 0.
        _pState = nullptr;
        SetMessage("CKalvexIppRealIir1One::CKalvexIppRealIir1One() ERROR -> %s\n", ippGetStatusString(st));
        ThrowMessage();
    }
}

CKalvexIppRealIir1One::~CKalvexIppRealIir1One()
{
    if (_pState)
        ippsIIRFree_32f(_pState);
}

void CKalvexIppRealIir1One::Reset()
{
    if (_pState)
        ippsIIRSetDlyLine_32f(_pState, &_dlyValue);
}

Ipp32f CKalvexIppRealIir1One::FilterOne(Ipp32f x)
{
    Ipp32f y = 0.0f;
    if (_pState)
        ippsIIROne_32f(x, &y, _pState);
    return y;
}

Ipp32f CKalvexIppRealIir1One::GetCurrentDly() const
{
    Ipp32f d = 0.0f;
    if (_pState)
        ippsIIRGetDlyLine_32f(_pState, &d);
    return d;
}
