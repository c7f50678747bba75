// Complex first-order low-pass: per sample and separately for I and Q
//     y[n] = (1 - c) x[n] + c y[n-1],  c = exp(-1 / (tau * rate)).
// Base of the stereo de-emphasis. Disabled at construction: a disabled
// filter passes its input unchanged (out-of-place: copy; in-place: untouched).
// A time constant <= 0 also passes the input unchanged (pole 0).
//
// The operations (Reset, CheckSampleRate, SetSampleRate, CheckTau, SetTau,
// Filter on Ipp32fc, the setters and getters) are those of
// CKalvexIppLowPass1; messages start with "CKalvexIppCplxIir1".
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppLowPass1.h"

class CKalvexIppCplxIir1 : public CKalvexIppLowPass1<Ipp32fc> {
public:
    // The rate must be > 0, else CheckSampleRate's text is thrown
    // (CDspIppException).
    CKalvexIppCplxIir1(float sampleRate, float tau);
};
