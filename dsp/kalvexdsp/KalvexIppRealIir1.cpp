/*
 * Same design as the complex one-pole filter, on a single real stream. The constructor and the
 * setters recompute the taps with _Coefficients and zero the state, and Filter runs the recursion,
 * keeping the last output for the next call.
 */
#include "KalvexIppRealIir1.h"

CKalvexIppRealIir1::CKalvexIppRealIir1(float sampleRate, float tau)
{
    if (!CheckSampleRate(sampleRate))
        ThrowMessage();
    _Coefficients(sampleRate, tau);
    _sampleRate = sampleRate;
    _tau = tau;
    _enabled = 0;
    Reset();
}

void CKalvexIppRealIir1::Reset()
{
    _state = 0.0f;
}

bool CKalvexIppRealIir1::CheckSampleRate(float sampleRate)
{
    if (!(sampleRate > 0.0f)) {
        SetMessage("CKalvexIppRealIir1::CheckSampleRate() ERROR samplrate must be > 0.0\n");
        return false;
    }
    return true;
}

void CKalvexIppRealIir1::SetSampleRate(float sampleRate)
{
    // Only a changed rate recomputes and resets, so an equal value keeps the filter's history.
    if (sampleRate == _sampleRate)
        return;
    if (!CheckSampleRate(sampleRate))
        ThrowInvalidArgument();
    _Coefficients(sampleRate, _tau);
    _sampleRate = sampleRate;
    Reset();
}

void CKalvexIppRealIir1::SetTau(float tau)
{
    if (tau == _tau)
        return;
    _Coefficients(_sampleRate, tau);
    _tau = tau;
    Reset();
}

void CKalvexIppRealIir1::_Coefficients(float sampleRate, float tau)
{
    _taps[0] = 1.0f;
    _taps[1] = 0.0f;
    _taps[2] = 1.0f;
    _taps[3] = 0.0f;
    _pole = 0.0;
    if (tau <= 0.0f || sampleRate <= 0.0f)
        return;
    // For example, tau 75e-6 s at 48000 Hz gives tau*rate 3.6 and c = exp(-0.2778), about 0.7575,
    // so B1 is about 0.2425 and A1 about -0.7575.
    double arg = -1.0 / ((double)tau * (double)sampleRate);
    double c = 0.0;
    ippsExp_64f(&arg, &c, 1);
    _taps[0] = 0.0f;
    _taps[1] = (float)(1.0 - c);
    _taps[2] = 1.0f;
    _taps[3] = (float)(-c);
    _pole = c;
}

void CKalvexIppRealIir1::Filter(const Ipp32f* input, Ipp32f* output, int count)
{
    if (!input || !output || count <= 0)
        return;
    // A pole of 0 comes from a time constant <= 0, and the input then passes unchanged.
    if (!_enabled || _pole == 0.0) {
        if (input != output)
            ippsCopy_32f(input, output, count);
        return;
    }
    const float b1 = _taps[1], a1 = _taps[3];
    float y = _state;
    for (int n = 0; n < count; ++n) {
        y = b1 * input[n] - a1 * y;
        output[n] = y;
    }
    _state = y;
}

void CKalvexIppRealIir1::Filter(Ipp32f* buffer, int count)
{
    // A disabled in-place call returns at once and leaves the buffer as it is.
    if (!_enabled)
        return;
    Filter(buffer, buffer, count);
}
