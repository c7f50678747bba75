// Real FIR node: an in-place node around a CKalvexIppRealFir kernel (64
// taps, FFT 2048). Processing as CKalvexDspCplxFir on real samples; the node
// also keeps the filter's rate, bandwidth and offset in Hz.
//
// The operations (CheckSize, UpdateSize, Process, FreeVar, ClearMemBuffer,
// InitializeKernel, ResetVar, SetClearHistory, GetClearHistory, GetKernel,
// _Filter) are those of CKalvexDspFirNode.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspFirNode.h"

class CKalvexDspRealFir : public CKalvexDspFirNode<CKalvexIppRealFir> {
public:
    // Kernel CKalvexIppRealFir(offset / rate, bw / rate, mode). A history
    // shorter than 63 samples is refused ("%s[%d] exception: %s").
    CKalvexDspRealFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t inBufLen,
                      int32_t memBufLen, int32_t maxBufLen, bool propagate, float offset, float bw, float rate,
                      int32_t mode);

    // The kernel's CheckFir; a failure leaves "%s[%d] CheckFir() -> %s\n".
    virtual bool CheckFir(float offset, float bw, float rate);
    // Kernel SetFir (refused settings throw std::invalid_argument), the
    // three values stored, node reset (false).
    virtual void SetFir(float offset, float bw, float rate, int32_t mode);

    float GetSampleRate() const { return _sampleRate; }
    float GetBandwidth() const { return _bandwidth; }
    float GetOffset() const { return _offset; }

protected:
    float _sampleRate = 0.0f;
    float _bandwidth = 0.0f;
    float _offset = 0.0f;
};
