// Shared body of the first-order low-passes CKalvexIppCplxIir1 (complex
// samples, I and Q filtered separately) and CKalvexIppRealIir1 (real
// samples): per sample
//     y[n] = (1 - c) x[n] + c y[n-1],  c = exp(-1 / (tau * rate)).
// Disabled at construction: a disabled filter passes its input unchanged
// (out-of-place: copy; in-place: untouched). A time constant <= 0 also
// passes the input unchanged (pole 0).
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

template <class Sample>
class CKalvexIppLowPass1 : public CDspIppObj {
public:
    // Zeroes the state.
    void Reset() override;
    // False (with "<Name>::CheckSampleRate() ERROR samplrate must be > 0.0\n"
    // in the message) for a rate <= 0.
    virtual bool CheckSampleRate(float sampleRate);
    // A changed rate recomputes the coefficients and resets the state; an
    // invalid one throws std::invalid_argument and changes nothing.
    virtual void SetSampleRate(float sampleRate);
    virtual bool CheckTau(float /*tau*/) { return true; }
    // Seconds; a changed value recomputes the coefficients and resets.
    virtual void SetTau(float tau);

    void Filter(const Sample* input, Sample* output, int count);
    void Filter(Sample* buffer, int count);

    void SetEnabled(uint8_t enabled) { _enabled = enabled; }
    uint8_t GetEnabled() const { return _enabled; }
    float GetSampleRate() const { return _sampleRate; }
    float GetTau() const { return _tau; }
    double GetPole() const { return _pole; }
    // B0, B1, A0, A1.
    const Sample* GetTaps() const { return _taps; }
    Sample GetState() const { return _state; }

protected:
    // The rate must be > 0, else CheckSampleRate's text is thrown
    // (CDspIppException).
    CKalvexIppLowPass1(float sampleRate, float tau);

    void _Coefficients(float sampleRate, float tau);

    uint8_t _enabled = 0;
    Sample _taps[4] = {};
    Sample _state = {};
    float _sampleRate = 0.0f;
    float _tau = 0.0f;
    double _pole = 0.0;
};

extern template class CKalvexIppLowPass1<Ipp32f>;
extern template class CKalvexIppLowPass1<Ipp32fc>;
