/*
 * Runs the synchronous AM loop. The constructor stores a checked rate before Reset derives the
 * loop gains from it. Demodulate steps the shared loop state once per sample and writes 2 I'.
 */
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"

#include <numbers>

CKalvexIppSamDem::CKalvexIppSamDem(float sampleRate)
{
    // The rate must be set before Reset, whose gains read _sampleRate; a refused rate throws
    // before Reset runs.
    SetSampleRate(sampleRate);
    Reset();
}

void CKalvexIppSamDem::SetSampleRate(float sampleRate)
{
    if (!std::isfinite(sampleRate) || !(sampleRate > kMinSampleRate)) {
        SetMessage("CKalvexIppSamDem::SetSampleRate() ERROR: sample rate must be > %g (%g)", (double)kMinSampleRate,
                   (double)sampleRate);
        ThrowInvalidArgument();
    }
    _sampleRate = sampleRate;
}

void CKalvexIppSamDem::Reset()
{
    // b = tan(0.1 pi / (0.001 rate)) = tan(100 pi / rate)
    const double b = std::tan(0.1 * std::numbers::pi / (0.001 * (double)_sampleRate));
    _alpha = 4.0 * 1.414 * b;
    _beta = 4.0 * b * b;
    _prevErr = 0.0;
    _prevSum = 0.0;
    _integrator = 0.0;
    _avgI = 0.0;
    _avgQ = 0.0;
    _lockCounter = 0;
    _locked = 0;
}

void CKalvexIppSamDem::Demodulate(const Ipp32fc* input, Ipp32f* output, int count)
{
    for (int n = 0; n < count; ++n) {
        double i1 = 0.0, q1 = 0.0;
        _Step(input[n].re, input[n].im, i1, q1);
        output[n] = (Ipp32f)(2.0 * i1);
    }
    _EndBlock();
}
