// Real FIR node: an in-place node around a CKalvexIppRealFir kernel (64
// taps, FFT 2048). Processing as CKalvexDspCplxFir on real samples; the node
// also keeps the filter's rate, bandwidth and offset in Hz.
#pragma once

#include "dsp/kalvexdsp/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/KalvexIppRealFir.h"

class CKalvexDspRealFir : public CKalvexDspInPlace {
public:
    // Kernel CKalvexIppRealFir(offset / rate, bw / rate, mode). A history
    // shorter than 63 samples is refused ("%s[%d] exception: %s").
    CKalvexDspRealFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t inBufLen,
                      int32_t memBufLen, int32_t maxBufLen, bool propagate, float offset, float bw, float rate,
                      int32_t mode);
    ~CKalvexDspRealFir() override;

    bool CheckSize(int32_t n) override;
    void UpdateSize(int32_t n, bool propagate) override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void FreeVar() override;
    void ClearMemBuffer() override;
    void InitializeKernel() override;
    void ResetVar() override;

    // The kernel's CheckFir; a failure leaves "%s[%d] CheckFir() -> %s\n".
    virtual bool CheckFir(float offset, float bw, float rate);
    // Kernel SetFir (refused settings throw std::invalid_argument), the
    // three values stored, node reset (false).
    virtual void SetFir(float offset, float bw, float rate, int32_t mode);

    void SetClearHistory(bool clear) { _bClearHistory = clear; }
    bool GetClearHistory() const { return _bClearHistory; }
    float GetSampleRate() const { return _sampleRate; }
    float GetBandwidth() const { return _bandwidth; }
    float GetOffset() const { return _offset; }
    CKalvexIppRealFir& GetKernel() { return _kernel; }

protected:
    // Filters count samples behind the history of input into out.
    void _Filter(const float* input, float* out, int32_t count);

    float _sampleRate = 0.0f;
    float _bandwidth = 0.0f;
    float _offset = 0.0f;
    bool _bClearHistory = true;
    CKalvexIppRealFir _kernel;
    float* _pWork = nullptr; // FFT-size output work buffer
};
