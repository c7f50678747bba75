// CW resonator node "EDspCwResIIR": runs the resonator kernel over each
// complex block. Settings are checked with Check and applied with
// SetResonator / SetSampleRate, which rebuild the kernel.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCwResIIR.h"

class CKalvexDspCwResIIR : public CKalvexDspInPlace {
public:
    CKalvexDspCwResIIR(CKalvexDspObj* parent, int32_t id, bool enable, int32_t blockLen, float sampleRate,
                       int32_t qIdx = 0, float pitch = 440.0f, bool propagate = false);

    // Q index 0..100 (taken as unsigned: negative values fail too), |pitch|
    // <= rate / 2, rate > 0. False with the text in the node's message.
    bool Check(int32_t qIdx, float pitch, float sampleRate);
    // Applies a new Q index and pitch at the stored rate and rebuilds the
    // kernel; settings that fail Check are refused (false, nothing changed).
    bool SetResonator(int32_t qIdx, float pitch);
    // Applies a new rate (f0 = pitch / rate) and rebuilds; refused like
    // SetResonator.
    bool SetSampleRate(float sampleRate);

    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void FreeVar() override { _kernel.Free(); }
    void InitializeKernel() override { _kernel.Initialize(); }
    void ResetVar() override { _kernel.Reset(); }

    CKalvexIppCwResIIR& GetKernel() { return _kernel; }

private:
    void _Rebuild();

    CKalvexIppCwResIIR _kernel;
};
