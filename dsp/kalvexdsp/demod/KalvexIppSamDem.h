// Synchronous AM: a second-order carrier PLL that turns the received
// carrier to the real axis; the audio is twice the in-phase part.
//
// Loop gains from the rate (Reset): b = tan(100 pi / rate),
// alpha = 4 x 1.414 x b, beta = 4 b^2.
// Per complex sample x = I + jQ (double arithmetic):
//   I' = Re{x e^{j theta}},  Q' = -Im{x e^{j theta}};
//   output 2 I' (CKalvexIppQSamDem: (I' + Q', I' - Q'));
//   carrier average = 0.999 average + (I', Q'); the lock counter rises
//   (to 4192) while |average Q| < average I, else falls (to 0);
//   s[n] = Q' + Q'[n-1]; integrator += beta (s[n] + s[n-1]);
//   theta = (theta + alpha s[n] + integrator) mod 2 pi, kept in [0, 2 pi).
// After each block, locked = (lock counter > 3072).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppSamDem : public CDspIppObj {
public:
    static constexpr int32_t kLockMax = 4192;
    static constexpr int32_t kLockThreshold = 3072;
    // Rates at or below this make 100 pi / rate reach pi / 2 (no loop).
    static constexpr float kMinSampleRate = 200.0f;

    // rate > kMinSampleRate and finite, else std::invalid_argument. Runs
    // Reset.
    explicit CKalvexIppSamDem(float sampleRate);

    // Loop gains from the stored rate; clears the error history, the
    // integrator, the carrier averages, the lock counter and the lock flag.
    // The phase is kept.
    void Reset() override;
    // Rate for the next Reset (refused like the constructor's).
    void SetSampleRate(float sampleRate);

    // SAM: count complex samples in, count real samples out.
    void Demodulate(const Ipp32fc* input, Ipp32f* output, int count);

    float GetSampleRate() const { return _sampleRate; }
    double GetPhase() const { return _theta; }
    double GetAlpha() const { return _alpha; }
    double GetBeta() const { return _beta; }
    double GetIntegrator() const { return _integrator; }
    int32_t GetLockCounter() const { return _lockCounter; }
    bool IsLocked() const { return _locked != 0; }
    void GetCarrierAverage(double& i, double& q) const
    {
        i = _avgI;
        q = _avgQ;
    }

protected:
    // One loop step for x = i + jq; returns I' and Q'.
    void _Step(double i, double q, double& iOut, double& qOut)
    {
        const double c = std::cos(_theta);
        const double s = std::sin(-_theta);
        iOut = c * i + s * q;
        qOut = s * i - c * q;
        _avgI = 0.999 * _avgI + iOut;
        _avgQ = 0.999 * _avgQ + qOut;
        if (std::fabs(_avgQ) < _avgI) {
            if (_lockCounter < kLockMax)
                ++_lockCounter;
        } else if (_lockCounter > 0) {
            --_lockCounter;
        }
        const double sum = qOut + _prevErr;
        _integrator += _beta * (sum + _prevSum);
        _theta = std::fmod(_theta + _alpha * sum + _integrator, 2.0 * std::numbers::pi);
        if (_theta < 0.0)
            _theta += 2.0 * std::numbers::pi;
        _prevErr = qOut;
        _prevSum = sum;
    }
    void _EndBlock() { _locked = _lockCounter > kLockThreshold ? 1 : 0; }

    float _sampleRate = 0.0f;
    double _theta = 0.0;
    double _prevErr = 0.0;
    double _prevSum = 0.0;
    double _integrator = 0.0;
    double _beta = 0.0;
    double _alpha = 0.0;
    double _avgI = 0.0;
    double _avgQ = 0.0;
    int32_t _lockCounter = 0;
    uint8_t _locked = 0;
};
