// Sub-channel spectrum "EDspSubSpectrum": a spectrum node behind the
// sub-channel decimators, built with the second averager off.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspSpectrum.h"

class CKalvexDspSubSpectrum : public CKalvexDspSpectrum {
public:
    CKalvexDspSubSpectrum(CKalvexDspObj* parent, int32_t id, int32_t inputLen, int32_t overlapFactor,
                          int32_t fftSize);
};
