// CW resonator: complex two-pole band-pass centred on the beat note
// (normalised frequency f0 = pitch / rate), pole radius r = 0.98 + 0.00019 Q
// for the Q index 0..100 (r from 0.98 to 0.999):
//     B0 = (1 - r) sqrt(1 + r^2 - 2 r cos 2w),  B1 = B2 = 0,
//     A0 = 1,  A1 = -2 r (2 r / (1 + r^2)) cos w,  A2 = r^2,  w = 2 pi f0,
// which puts the peak of the magnitude response at f0 with a gain close to 1
// (within about 2 % over the Q range).
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppCwResIIR : public CDspIppObj {
public:
    static constexpr int32_t kMaxQIdx = 100;

    CKalvexIppCwResIIR(int32_t qIdx, float pitch, float sampleRate);
    ~CKalvexIppCwResIIR() override;

    // Builds the order-2 state from the current r and f0; a failure throws
    // "CKalvexIppCwResIIR::Initialize()->ippsIIRInitAlloc_32fc()  ERROR: %s".
    void Initialize() override;
    void Free() override;
    // Delay line back to zero.
    void Reset() override;

    // Stores the values (the owner checks them first); rebuild with
    // Initialize afterwards.
    void SetQIdx(int32_t qIdx);
    void SetPitch(float pitch, float sampleRate);

    // in == out allowed; a kernel not initialised copies.
    void Filter(const Ipp32fc* input, Ipp32fc* output, int count);

    static float RadiusOf(int32_t qIdx);
    int32_t GetQIdx() const { return _qIdx; }
    float GetRadius() const { return _r; }
    float GetF0() const { return _f0; }
    float GetPitch() const { return _pitch; }
    float GetSampleRate() const { return _sampleRate; }
    bool IsInitialized() const { return _pState != nullptr; }
    // B0, B1, B2, A0, A1, A2 of the last Initialize.
    const Ipp32fc* GetTaps() const { return _taps; }

private:
    int32_t _qIdx = 0;
    float _r = 0.98f;
    float _f0 = 0.0f;
    IppsIIRState_32fc* _pState = nullptr;
    float _sampleRate = 0.0f;
    float _pitch = 0.0f;
    Ipp32fc _taps[6] = {};
};
