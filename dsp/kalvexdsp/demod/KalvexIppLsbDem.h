// LSB demodulation: the IF filter has already removed the upper sideband,
// so the audio is the real part (I) of the complex IF. The kernel carries no
// state; Demodulate is the single vector operation.
#pragma once

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppLsbDem : public CDspIppObj {
public:
    CKalvexIppLsbDem() = default;

    // output[n] = Re input[n]; count <= 0 does nothing.
    void Demodulate(const Ipp32fc* input, Ipp32f* output, int count);
};
