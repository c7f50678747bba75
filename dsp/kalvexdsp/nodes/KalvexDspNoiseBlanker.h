// Channel noise blanker node "EDspNoiseBlankerCh": runs the blanker kernel
// over each complex block. The channel builds it disabled, with propagation
// on, threshold 10 and the channel rate.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/kernels/KalvexIppNoiseBlanker.h"

class CKalvexDspNoiseBlanker : public CKalvexDspInPlace {
public:
    CKalvexDspNoiseBlanker(CKalvexDspObj* parent, int32_t id, bool enable, int32_t blockLen, float sampleRate,
                           float threshold = 10.0f, bool propagate = true);

    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void FreeVar() override {}
    void InitializeKernel() override {}
    void ResetVar() override { _kernel.Reset(); }

    CKalvexIppNoiseBlanker& GetKernel() { return _kernel; }

private:
    CKalvexIppNoiseBlanker _kernel;
};
