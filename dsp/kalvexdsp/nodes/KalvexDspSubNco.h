// Oscillator node ("EDspCwNco", "EDspRttyNco"): shifts each complex block
// in frequency with the sub-NCO kernel.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/kernels/KalvexIppSubNco.h"

class CKalvexDspSubNco : public CKalvexDspInPlace {
public:
    CKalvexDspSubNco(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, float frequency,
                     float sampleRate, int32_t bufLen, bool propagate = false);

    // Kernel check; a failure leaves "%s[%d] -> %s\n" (node name, id, the
    // kernel's text) in the node's message.
    bool Check(float frequency);
    // Refused (false, message as Check) when the kernel refuses.
    bool SetFrequency(float frequency, float sampleRate);

    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void FreeVar() override { _kernel.Free(); }
    void InitializeKernel() override { _kernel.Initialize(); }
    void ResetVar() override { _kernel.Reset(); }

    CKalvexIppSubNco& GetKernel() { return _kernel; }

private:
    CKalvexIppSubNco _kernel;
};
