/*
 * Implements the parameter handling shared by the real and complex AGC kernels: validated setters,
 * the speed-to-decay mapping, the look-ahead delay line set-up and the manual-gain path. Derived
 * kernels provide Process and read the fields set here. Reset must follow a rate change for the
 * delay length to match the new rate. Invalid arguments are reported through SetMessage and a
 * throw helper.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppAgc.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsPositiveFinite(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

} // namespace

CKalvexIppAgc::CKalvexIppAgc(float sampleRate, bool complex) : _complex(complex ? 1 : 0)
{
    if (!IsPositiveFinite(sampleRate)) {
        SetMessage("CKalvexIppAgc::CKalvexIppAgc() ERROR: sample rate must be > 0 (%g)", (double)sampleRate);
        ThrowInvalidArgument();
    }
    _sampleRate = sampleRate;
    // Index 1 is 0.4 s, matching the default speed 2; Reset then recomputes the coefficient from
    // _speed.
    _SetDecay(_decayTimes[1]);
    Reset();
}

CKalvexIppAgc::~CKalvexIppAgc() = default;

float CKalvexIppAgc::DecayTimeOf(int32_t speed)
{
    switch (speed) {
    case 3:
        return 0.02f;
    case 2:
        return 0.4f;
    default:
        return 0.8f;
    }
}

float CKalvexIppAgc::ThresholdFromValue(float value)
{
    if (value == 0.0f)
        return 0.0f;
    // Example: value 100 gives 10^((66 - 120) / 20) = 10^-2.7, about 0.002. Zero is handled apart,
    // since the formula would give 1e-6.
    return std::pow(10.0f, (0.66f * value - 120.0f) / 20.0f);
}

void CKalvexIppAgc::_SetDecay(float decayTime)
{
    // Computed in double. Example: 48000 Hz and 0.4 s give exp(-1 / 19200), about 0.999948.
    _decayCoef = (float)std::exp(-1.0 / ((double)_sampleRate * (double)decayTime));
}

void CKalvexIppAgc::Reset()
{
    // Example: 48000 Hz gives roundf(480.5) = 481 floats, or 962 for the complex kernel. Doubling
    // keeps the length even, so an I/Q pair never straddles the wrap.
    int32_t len = (int32_t)std::roundf(_lookAhead * _sampleRate + 0.5f);
    if (_complex)
        len *= 2;
    // The check runs only when the length changes, and it comes before every assignment, so a
    // throw leaves the old state intact.
    if (len != _delayLen && len > kDelayLineLen) {
        SetMessage("CKalvexIppAgc::Reset() ERROR: out of buffer!!!\n");
        ThrowMessage();
    }
    // A positive rate always gives at least one sample (two floats).
    _delayLen = std::max(len, _complex ? 2 : 1);
    if (_speed >= 1 && _speed <= 3)
        _SetDecay(_decayTimes[_speed - 1]);
    _delayIdx = 0;
    ippsSet_32f(kDelayFill, _delayLine, kDelayLineLen);
}

void CKalvexIppAgc::ResetLevel(float /*value*/)
{
    _level = kResetLevel;
}

void CKalvexIppAgc::SetAgc(bool on, int32_t speed)
{
    _agcOn = on ? 1 : 0;
    if (speed > 0)
        _speed = speed;
    // A speed of 0 or less keeps the stored one; the coefficient comes from DecayTimeOf, not from
    // _decayTimes.
    _SetDecay(DecayTimeOf(_speed));
}

void CKalvexIppAgc::SetManualGain(float value)
{
    if (!std::isfinite(value)) {
        SetMessage("CKalvexIppAgc::SetManualGain() ERROR: gain value must be finite");
        ThrowInvalidArgument();
    }
    // Example: value 20 gives 10^0 = 1; value 0 gives 10^-1.3, about 0.05.
    const double g = std::pow(10.0, (6.5 * (double)value - 130.0) / 100.0);
    _manualGain = (float)std::min(g, (double)kMaxManualGain);
}

void CKalvexIppAgc::SetSampleRate(float sampleRate)
{
    if (!IsPositiveFinite(sampleRate)) {
        SetMessage("CKalvexIppAgc::SetSampleRate() ERROR: sample rate must be > 0 (%g)", (double)sampleRate);
        ThrowInvalidArgument();
    }
    _sampleRate = sampleRate;
}

void CKalvexIppAgc::SetThreshold(float threshold)
{
    if (!std::isfinite(threshold) || threshold < 0.0f) {
        SetMessage("CKalvexIppAgc::SetThreshold() ERROR: threshold must be >= 0 (%g)", (double)threshold);
        ThrowInvalidArgument();
    }
    _threshold = threshold;
}

void CKalvexIppAgc::SetTarget(float target)
{
    if (!IsPositiveFinite(target)) {
        SetMessage("CKalvexIppAgc::SetTarget() ERROR: target must be > 0 (%g)", (double)target);
        ThrowInvalidArgument();
    }
    _target = target;
}

float CKalvexIppAgc::GetCurrentGain() const
{
    // kMinLevel bounds the divisor even when level and threshold are both 0.
    return _target / std::max(std::max(_level, _threshold), kMinLevel);
}

void CKalvexIppAgc::_ProcessManual(float* output, const float* input, int32_t nFloats)
{
    if (nFloats <= 0)
        return;
    CheckIpp(ippsMulC_32f(input, _manualGain, output, nFloats), "CKalvexIppAgc::Process()", "ippsMulC_32f");
    Ipp32f lo = 0.0f, hi = 0.0f;
    CheckIpp(ippsMinMax_32f(output, nFloats, &lo, &hi), "CKalvexIppAgc::Process()", "ippsMinMax_32f");
    // Blocks already within +-1 skip the clamp; otherwise every magnitude above 1 is limited to 1.
    if (lo < -1.0f || hi > 1.0f)
        CheckIpp(ippsThreshold_GTAbs_32f_I(output, nFloats, 1.0f), "CKalvexIppAgc::Process()",
                 "ippsThreshold_GTAbs_32f_I");
}
