// Real first-order low-pass, the twin of CKalvexIppCplxIir1:
//     y[n] = (1 - c) x[n] + c y[n-1],  c = exp(-1 / (tau * rate)).
// Base of the mono de-emphasis. Disabled at construction (input passes
// unchanged); a time constant <= 0 also passes the input unchanged.
#pragma once

#include <cstdint>

#include "DspIpp.h"

class CKalvexIppRealIir1 : public CDspIppObj {
public:
    // The rate must be > 0, else CheckSampleRate's text is thrown.
    CKalvexIppRealIir1(float sampleRate, float tau);

    void Reset() override;
    virtual bool CheckSampleRate(float sampleRate);
    // Invalid rates throw std::invalid_argument and change nothing.
    virtual void SetSampleRate(float sampleRate);
    virtual bool CheckTau(float /*tau*/) { return true; }
    virtual void SetTau(float tau);

    void Filter(const Ipp32f* input, Ipp32f* output, int count);
    void Filter(Ipp32f* buffer, int count);

    void SetEnabled(uint8_t enabled) { _enabled = enabled; }
    uint8_t GetEnabled() const { return _enabled; }
    float GetSampleRate() const { return _sampleRate; }
    float GetTau() const { return _tau; }
    double GetPole() const { return _pole; }
    // B0, B1, A0, A1.
    const Ipp32f* GetTaps() const { return _taps; }
    Ipp32f GetState() const { return _state; }

protected:
    void _Coefficients(float sampleRate, float tau);

    uint8_t _enabled = 0;
    Ipp32f _taps[4] = {};
    Ipp32f _state = 0.0f;
    float _sampleRate = 0.0f;
    float _tau = 0.0f;
    double _pole = 0.0;
};
