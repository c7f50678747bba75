// Real first-order IIR run one sample at a time (the loop filter of the
// phase-locked loops). The owner gives the four taps B0, B1, A0, A1 of
//     H(z) = (B0 + B1 z^-1) / (A0 + A1 z^-1)
// and the delay-line value the filter starts from; Reset reloads that value.
#pragma once

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppRealIir1One : public CDspIppObj {
public:
    // taps: B0, B1, A0, A1. A failure of the primitive (A0 == 0, no memory)
    // throws "CKalvexIppRealIir1One::CKalvexIppRealIir1One() ERROR -> %s\n"
    // with the status text.
    CKalvexIppRealIir1One(const Ipp32f taps[4], Ipp32f dlyValue = 0.0f);
    ~CKalvexIppRealIir1One() override;

    // Reloads the delay line from the stored value.
    void Reset() override;
    Ipp32f FilterOne(Ipp32f x);

    // The filter's current delay-line value.
    Ipp32f GetCurrentDly() const;

private:
    IppsIIRState_32f* _pState = nullptr;
    Ipp32f _dlyValue = 0.0f;
};
