// AGC kernel for real samples (see CKalvexIppAgc).
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppAgc.h"

class CKalvexIppRealAgc : public CKalvexIppAgc {
public:
    explicit CKalvexIppRealAgc(float sampleRate) : CKalvexIppAgc(sampleRate, false) {}

    int32_t Process(float* output, const float* input, int32_t count) override;
};
