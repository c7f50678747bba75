// Decimating real low-pass node (the audio anti-alias filter
// "EDspAudioAntiAliasFir"): filters like CKalvexDspRealFir, keeps every D-th
// filtered sample (D = input rate / output rate, the down-sampling phase
// carried across blocks) and gathers them; each time n samples are gathered
// (n = the block length of the calls) they are the node's output block. One
// block is thus emitted for every D input blocks.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspRealFir.h"

class CKalvexDspAntiAliasFir : public CKalvexDspRealFir {
public:
    CKalvexDspAntiAliasFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t inBufLen,
                           int32_t memBufLen, int32_t maxBufLen, bool propagate, float offset, float bw, float rate,
                           int32_t mode);
    ~CKalvexDspAntiAliasFir() override;

    // Kernel check first ("%s[%d] CheckFir() ERROR: %s\n"), then output rate
    // <= input rate, input rate / output rate an integer and bandwidth <=
    // output rate.
    bool CheckFir(float offset, float bw, float rateIn, float rateOut);
    // The three-rate forms keep the current output rate (the input rate when
    // none is set).
    bool CheckFir(float offset, float bw, float rate) override;
    // Refused settings throw std::invalid_argument with CheckFir's text and
    // change nothing; else kernel SetFir, values stored, D = input rate /
    // output rate (1 when the output rate is not lower), node reset (false).
    void SetFir(float offset, float bw, float rateIn, int32_t mode, float rateOut);
    void SetFir(float offset, float bw, float rate, int32_t mode) override;

    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void InitializeKernel() override;
    void FreeVar() override;
    void ResetVar() override;

    float GetOutSampleRate() const { return _outSampleRate; }
    int32_t GetDecFactor() const { return _decFactor; }

private:
    float* _pFiltered = nullptr;   // filtered block
    float* _pAccumulator = nullptr; // gathered output samples
    int32_t _accCap = 0;
    int32_t _outPos = 0;
    int32_t _phase = 0;
    float _outSampleRate = 0.0f;
    int32_t _decFactor = 1;
};
