#include "KalvexIppCplxIir1.h"

CKalvexIppCplxIir1::CKalvexIppCplxIir1(float sampleRate, float tau)
{
    if (!CheckSampleRate(sampleRate))
        ThrowMessage();
    _Coefficients(sampleRate, tau);
    _sampleRate = sampleRate;
    _tau = tau;
    _enabled = 0;
    Reset();
}

void CKalvexIppCplxIir1::Reset()
{
    _state = {0.0f, 0.0f};
}

bool CKalvexIppCplxIir1::CheckSampleRate(float sampleRate)
{
    if (!(sampleRate > 0.0f)) {
        SetMessage("CKalvexIppCplxIir1::CheckSampleRate() ERROR samplrate must be > 0.0\n");
        return false;
    }
    return true;
}

void CKalvexIppCplxIir1::SetSampleRate(float sampleRate)
{
    // An unchanged rate returns before Reset, so the running state survives.
    if (sampleRate == _sampleRate)
        return;
    if (!CheckSampleRate(sampleRate))
        ThrowInvalidArgument();
    _Coefficients(sampleRate, _tau);
    _sampleRate = sampleRate;
    Reset();
}

void CKalvexIppCplxIir1::SetTau(float tau)
{
    if (tau == _tau)
        return;
    // No check here: a time constant <= 0 leaves identity taps with pole 0, so the input passes
    // unchanged.
    _Coefficients(_sampleRate, tau);
    _tau = tau;
    Reset();
}

void CKalvexIppCplxIir1::_Coefficients(float sampleRate, float tau)
{
    _taps[0] = {1.0f, 0.0f};
    _taps[1] = {0.0f, 0.0f};
    _taps[2] = {1.0f, 0.0f};
    _taps[3] = {0.0f, 0.0f};
    _pole = 0.0;
    if (tau <= 0.0f || sampleRate <= 0.0f)
        return;
    // For example, tau 50e-6 s at 62500 Hz gives tau*rate 3.125 and c = exp(-0.32), about 0.7261,
    // so B1 is about 0.2739 and A1 about -0.7261.
    double arg = -1.0 / ((double)tau * (double)sampleRate);
    double c = 0.0;
    ippsExp_64f(&arg, &c, 1);
    _taps[0] = {0.0f, 0.0f};
    _taps[1] = {(float)(1.0 - c), 0.0f};
    _taps[2] = {1.0f, 0.0f};
    _taps[3] = {(float)(-c), 0.0f};
    _pole = c;
}

void CKalvexIppCplxIir1::Filter(const Ipp32fc* input, Ipp32fc* output, int count)
{
    if (!input || !output || count <= 0)
        return;
    if (!_enabled || _pole == 0.0) {
        if (input != output)
            ippsCopy_32fc(input, output, count);
        return;
    }
    const float b1 = _taps[1].re, a1 = _taps[3].re;
    float yr = _state.re, yi = _state.im;
    for (int n = 0; n < count; ++n) {
        // A1 holds -c, so subtracting it adds c times the previous output.
        yr = b1 * input[n].re - a1 * yr;
        yi = b1 * input[n].im - a1 * yi;
        output[n] = {yr, yi};
    }
    _state = {yr, yi};
}

void CKalvexIppCplxIir1::Filter(Ipp32fc* buffer, int count)
{
    if (!_enabled)
        return;
    Filter(buffer, buffer, count);
}
