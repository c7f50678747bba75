// Phase-locked loops of wide-band FM: the base with the loop filter shared
// by the 19 kHz pilot PLL (CKalvexIppWFmPilotPLL) and the RDS carrier loop
// (CKalvexIppWFmRdsPLL).
//
// The loop filter "CKalvexIppWFmLoopIir1" is a proportional-integral filter
// run one sample at a time, designed from damping zeta and natural frequency
// fn (Hz) with the fixed step T = 0.00084210525 s (1 / 1187.5, the RDS
// symbol period, for both loops):
//     wn = 2 pi fn,  t = tan(T wn / (4 zeta)),  k = T wn^2 / 2
//     B0 = (1/t + 1) k,  B1 = (1 - 1/t) k,  A0 = 1,  A1 = -1
// Its output is the loop frequency in rad/s; its state starts at 2 pi f0, so
// the loop starts at the nominal frequency f0. Each sample advances the
// phase theta by omega / rate (modulo 2 pi).
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/kalvexdsp/kernels/DspIpp.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealIir1One.h"

class CKalvexIppWFmPLL : public CDspIppObj {
public:
    static constexpr double kLoopT = 0.00084210525;

    // Builds the loop filter and the three work buffers of bufLen samples
    // (magnitudes, complex magnitudes, normalised input). Throws:
    // "CKalvexIppWFmPLL::CheckSampleRate() ERROR samplerate must be > 0.0\n"
    // for a rate <= 0, "CKalvexIppWFmLoopIir1::CKalvexIppWFmLoopIir1() ipp
    // bad alloc\n" when the loop filter cannot be built.
    CKalvexIppWFmPLL(float sampleRate, float zeta, float fn, float f0, int32_t bufLen);
    ~CKalvexIppWFmPLL() override;

    // Reloads the loop state (2 pi f0), theta = 0, last error 0.
    void Reset() override;
    // True for rate > 0, else false with the text above.
    virtual bool CheckSampleRate(float sampleRate);
    // Stores the rate (refused rates throw std::invalid_argument).
    virtual void SetSampleRate(float sampleRate);
    // Runs the loop over count input samples (count <= GetBufLen()).
    virtual void Process(const Ipp32fc* input, int32_t count) = 0;
    // Called after each sample of Process (index in the block).
    virtual void OnSample(int32_t /*index*/) {}

    // The loop filter taps B0, B1, A0, A1 for zeta and fn.
    static void LoopTaps(float zeta, float fn, Ipp32f taps[4]);

    float GetTheta() const { return _theta; }
    float GetLastError() const { return _lastError; }
    // Loop frequency of the last sample, rad/s.
    float GetOmega() const { return _omega; }
    float GetSampleRate() const { return _sampleRate; }
    float GetF0() const { return _f0; }
    int32_t GetBufLen() const { return _bufLen; }

protected:
    // One loop-filter step on a phase error (radians); returns omega. A
    // non-finite result restarts the loop at its nominal frequency.
    float _LoopStep(float error);
    // theta += omega / rate, reduced to [0, 2 pi).
    void _Advance(float omega);
    void _CheckCount(int32_t count, const char* where);

    std::unique_ptr<CKalvexIppRealIir1One> _loop;
    Ipp32f _loopTaps[4] = {};
    float _zeta = 0.0f;
    float _fn = 0.0f;
    float _f0 = 0.0f;
    float _sampleRate = 0.0f;
    float _invRate = 0.0f;
    float _theta = 0.0f;
    float _lastError = 0.0f;
    float _omega = 0.0f;
    int32_t _bufLen = 0;
    Ipp32f* _pMags = nullptr;
    Ipp32fc* _pCMags = nullptr;
    Ipp32fc* _pNorm = nullptr;
};
