#include "dsp/kalvexdsp/kernels/KalvexIppSMeter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

CKalvexIppSMeter::CKalvexIppSMeter(float sampleRate, float squelchThreshold) : _squelchThreshold(squelchThreshold)
{
    SetSampleRate(sampleRate);
    Reset();
}

CKalvexIppSMeter::~CKalvexIppSMeter() = default;

void CKalvexIppSMeter::SetSampleRate(float sampleRate)
{
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0f) {
        SetMessage("CKalvexIppSMeter::SetSampleRate() ERROR: sample rate must be > 0 (%g)", (double)sampleRate);
        ThrowInvalidArgument();
    }
    _sampleRate = sampleRate;
}

bool CKalvexIppSMeter::SetMode(int32_t mode)
{
    if (mode != 0 && mode != 1) {
        SetMessage("CKalvexIppSMeter::SetMode() ERROR: mode must be 0 or 1 (%d)", mode);
        return false;
    }
    _mode = mode;
    return true;
}

void CKalvexIppSMeter::Reset()
{
    _powerAvg = 0.0f;
    _counter = 0;
    const double rate = _sampleRate;
    const int32_t period = (int32_t)(kPublishTime * _sampleRate);
    // Very low rates would give a period of 0: publish after every block.
    _period = period > 0 ? period : 1;
    _releaseCoef = (float)std::pow(10.0, -1.0 / rate);
    _attackCoef = (float)std::pow(10.0, -200.0 / rate);
    _averageCoef = (float)std::pow(10.0, -1.0 / rate);
}

void CKalvexIppSMeter::Process(const float* input, int32_t count)
{
    if (!input || count <= 0)
        return;
    // The recursion runs in double: at high rates 1 - coefficient is close
    // to the float resolution.
    double avg = _powerAvg;
    if (_mode == 1) {
        const double k = _averageCoef;
        for (int32_t n = 0; n < count; ++n) {
            const double i = input[2 * n], q = input[2 * n + 1];
            const double p = i * i + q * q;
            avg = p * (1.0 - k) + k * avg;
        }
    } else {
        const double a = _attackCoef, r = _releaseCoef;
        for (int32_t n = 0; n < count; ++n) {
            const double i = input[2 * n], q = input[2 * n + 1];
            const double p = i * i + q * q;
            if (avg < p)
                avg = avg * a + p * (1.0 - a);
            else
                avg = avg * r + p * (1.0 - r);
        }
    }
    // A non-finite sample must not stick in the average.
    _powerAvg = std::isfinite(avg) ? (float)std::min(avg, (double)FLT_MAX) : 0.0f;
    // The counter wraps modulo the period, so blocks longer than the period
    // cannot make it grow without bound.
    _counter += count;
    if (_counter >= _period) {
        _counter %= _period;
        _reportedPower = _powerAvg;
    }
}
