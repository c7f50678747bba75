// AM (and DSB) demodulation: the envelope |x| of the filtered complex IF.
// The kernel carries no state; Demodulate is the single vector operation.
#pragma once

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppAmDem : public CDspIppObj {
public:
    CKalvexIppAmDem() = default;

    // output[n] = |input[n]|; count <= 0 does nothing.
    void Demodulate(const Ipp32fc* input, Ipp32f* output, int count);
};
