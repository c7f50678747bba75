// AGC kernel for complex samples (see CKalvexIppAgc): the level follows the
// magnitude, both parts get the same gain, the delay line holds I/Q pairs.
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppAgc.h"

class CKalvexIppCplxAgc : public CKalvexIppAgc {
public:
    explicit CKalvexIppCplxAgc(float sampleRate) : CKalvexIppAgc(sampleRate, true) {}

    // count complex samples (2 x count floats).
    int32_t Process(float* output, const float* input, int32_t count) override;
};
