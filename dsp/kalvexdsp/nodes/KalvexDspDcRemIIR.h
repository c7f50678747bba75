// DC-removal node ("EDspDscRemPost" real, "EDspDscRemPostIQ" complex): runs
// the DC-removal kernel on each block, real or complex as the node's sample
// type.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/kernels/KalvexIppDcRemIIR.h"

class CKalvexDspDcRemIIR : public CKalvexDspInPlace {
public:
    CKalvexDspDcRemIIR(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t blockLen,
                       int32_t sampleType, bool propagate = false);

    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void FreeVar() override { _kernel.Free(); }
    void InitializeKernel() override { _kernel.Initialize(); }
    void ResetVar() override { _kernel.Reset(); }

    CKalvexIppDcRemIIR& GetKernel() { return _kernel; }

private:
    CKalvexIppDcRemIIR _kernel;
};
