// Complex first-order low-pass: per sample and separately for I and Q
//     y[n] = (1 - c) x[n] + c y[n-1],  c = exp(-1 / (tau * rate)).
// Base of the stereo de-emphasis. Disabled at construction: a disabled
// filter passes its input unchanged (out-of-place: copy; in-place: untouched).
// A time constant <= 0 also passes the input unchanged (pole 0).
#pragma once

#include <cstdint>

#include "DspIpp.h"

class CKalvexIppCplxIir1 : public CDspIppObj {
public:
    // The rate must be > 0, else CheckSampleRate's text is thrown
    // (CDspIppException).
    CKalvexIppCplxIir1(float sampleRate, float tau);

    // Zeroes the state.
    void Reset() override;
    // False (with the text in the message) for a rate <= 0.
    virtual bool CheckSampleRate(float sampleRate);
    // A changed rate recomputes the coefficients and resets the state; an
    // invalid one throws std::invalid_argument and changes nothing.
    virtual void SetSampleRate(float sampleRate);
    virtual bool CheckTau(float /*tau*/) { return true; }
    // Seconds; a changed value recomputes the coefficients and resets.
    virtual void SetTau(float tau);

    void Filter(const Ipp32fc* input, Ipp32fc* output, int count);
    void Filter(Ipp32fc* buffer, int count);

    void SetEnabled(uint8_t enabled) { _enabled = enabled; }
    uint8_t GetEnabled() const { return _enabled; }
    float GetSampleRate() const { return _sampleRate; }
    float GetTau() const { return _tau; }
    double GetPole() const { return _pole; }
    // B0, B1, A0, A1.
    const Ipp32fc* GetTaps() const { return _taps; }
    Ipp32fc GetState() const { return _state; }

protected:
    void _Coefficients(float sampleRate, float tau);

    uint8_t _enabled = 0;
    Ipp32fc _taps[4] = {};
    Ipp32fc _state = {0.0f, 0.0f};
    float _sampleRate = 0.0f;
    float _tau = 0.0f;
    double _pole = 0.0;
};
