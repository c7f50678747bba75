// Leaky LMS node for complex samples (see CKalvexDspLmsFir): the update uses
// the conjugated delay line and the complex error.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspLmsFir.h"

class CKalvexDspLmsCplxFir : public CKalvexDspLmsFir {
public:
    ~CKalvexDspLmsCplxFir() override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void ResetVar() override;
    void FreeVar() override;

protected:
    CKalvexDspLmsCplxFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t blockLen,
                         int32_t decorrelationDelay, int32_t taps, float leak, float step, bool outputError,
                         bool propagate);

private:
    void _Restart();
};
