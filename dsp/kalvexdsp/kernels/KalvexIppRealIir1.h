// Real first-order low-pass, the twin of CKalvexIppCplxIir1:
//     y[n] = (1 - c) x[n] + c y[n-1],  c = exp(-1 / (tau * rate)).
// Base of the mono de-emphasis. Disabled at construction (input passes
// unchanged); a time constant <= 0 also passes the input unchanged.
//
// The operations (Reset, CheckSampleRate, SetSampleRate, CheckTau, SetTau,
// Filter on Ipp32f, the setters and getters) are those of
// CKalvexIppLowPass1; messages start with "CKalvexIppRealIir1".
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppLowPass1.h"

class CKalvexIppRealIir1 : public CKalvexIppLowPass1<Ipp32f> {
public:
    // The rate must be > 0, else CheckSampleRate's text is thrown.
    CKalvexIppRealIir1(float sampleRate, float tau);
};
