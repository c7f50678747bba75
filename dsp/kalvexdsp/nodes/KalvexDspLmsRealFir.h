// Leaky LMS node for real samples (see CKalvexDspLmsFir).
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspLmsFir.h"

class CKalvexDspLmsRealFir : public CKalvexDspLmsFir {
public:
    ~CKalvexDspLmsRealFir() override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void ResetVar() override;
    void FreeVar() override;

protected:
    // Protected, so only subclasses that supply _MapParams can build it; the sample type is fixed
    // to real.
    CKalvexDspLmsRealFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t blockLen,
                         int32_t decorrelationDelay, int32_t taps, float leak, float step, bool outputError,
                         bool propagate);

private:
    // Zeroes the weights and delay line of the existing state and counts the restart; a built
    // state is required.
    void _Restart();
};
