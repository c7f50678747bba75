// Quadrature synchronous AM: the SAM carrier loop with a two-channel output
// (I' + Q', I' - Q') per sample (see CKalvexIppSamDem).
#pragma once

#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"

class CKalvexIppQSamDem : public CKalvexIppSamDem {
public:
    explicit CKalvexIppQSamDem(float sampleRate) : CKalvexIppSamDem(sampleRate) {}

    // count complex samples in, count complex samples out.
    void Demodulate(const Ipp32fc* input, Ipp32fc* output, int count);
};
