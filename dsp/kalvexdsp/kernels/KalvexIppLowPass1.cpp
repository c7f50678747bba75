/*
 * One template provides a first-order recursive low-pass for real and complex samples,
 * instantiated at the end for Ipp32f and Ipp32fc. _Coefficients turns the rate and time constant
 * into taps and the pole; the setters call it and then Reset. Filter runs the recursion over a
 * block and carries the last output in _state from block to block.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppLowPass1.h"

#include <type_traits>

namespace {

template <class Sample>
constexpr bool kComplex = std::is_same_v<Sample, Ipp32fc>;

// Class name the messages start with.
template <class Sample>
constexpr const char* kName = kComplex<Sample> ? "CKalvexIppCplxIir1" : "CKalvexIppRealIir1";

// A real value as a sample (imaginary part 0).
template <class Sample>
Sample RealSample(float v)
{
    // if constexpr keeps the unused branch out of each instantiation, so the real type never sees
    // the braced pair.
    if constexpr (kComplex<Sample>)
        return Sample{v, 0.0f};
    else
        return v;
}

// These overloads are chosen by sample type, so the template body copies without branching on the
// type.
void Copy(const Ipp32f* input, Ipp32f* output, int count)
{
    ippsCopy_32f(input, output, count);
}

void Copy(const Ipp32fc* input, Ipp32fc* output, int count)
{
    ippsCopy_32fc(input, output, count);
}

// y[n] = b1 x[n] - a1 y[n-1] from the state y, which is left at the last
// output; I and Q of complex samples separately.
void Recurse(const Ipp32f* input, Ipp32f* output, int count, const Ipp32f* taps, Ipp32f& state)
{
    // taps[1] is B1 = 1 - c and taps[3] is A1 = -c, so y = (1 - c) x + c y; taps[0] and taps[2]
    // are unused. Example: tau 0.01 s at 1000 Hz gives c ≈ 0.905, and a unit step from state 0
    // yields 0.095 and then 0.181.
    const float b1 = taps[1], a1 = taps[3];
    float y = state;
    for (int n = 0; n < count; ++n) {
        y = b1 * input[n] - a1 * y;
        output[n] = y;
    }
    state = y;
}

void Recurse(const Ipp32fc* input, Ipp32fc* output, int count, const Ipp32fc* taps, Ipp32fc& state)
{
    const float b1 = taps[1].re, a1 = taps[3].re;
    float yr = state.re, yi = state.im;
    for (int n = 0; n < count; ++n) {
        yr = b1 * input[n].re - a1 * yr;
        yi = b1 * input[n].im - a1 * yi;
        output[n] = {yr, yi};
    }
    state = {yr, yi};
}

} // namespace

template <class Sample>
CKalvexIppLowPass1<Sample>::CKalvexIppLowPass1(float sampleRate, float tau)
{
    // The rate is checked before any field is set, and the exception carries CheckSampleRate's
    // message.
    if (!CheckSampleRate(sampleRate))
        ThrowMessage();
    _Coefficients(sampleRate, tau);
    _sampleRate = sampleRate;
    _tau = tau;
    // The flag is cleared after _Coefficients, so a new filter starts disabled whatever the time
    // constant.
    _enabled = 0;
    Reset();
}

template <class Sample>
void CKalvexIppLowPass1<Sample>::Reset()
{
    _state = Sample{};
}

template <class Sample>
bool CKalvexIppLowPass1<Sample>::CheckSampleRate(float sampleRate)
{
    if (!(sampleRate > 0.0f)) {
        SetMessage("%s::CheckSampleRate() ERROR samplrate must be > 0.0\n", kName<Sample>);
        return false;
    }
    return true;
}

template <class Sample>
void CKalvexIppLowPass1<Sample>::SetSampleRate(float sampleRate)
{
    // An unchanged rate returns early and keeps the state.
    if (sampleRate == _sampleRate)
        return;
    if (!CheckSampleRate(sampleRate))
        ThrowInvalidArgument();
    // This uses the stored tau; with tau <= 0 it gives the pass-through taps.
    _Coefficients(sampleRate, _tau);
    _sampleRate = sampleRate;
    Reset();
}

template <class Sample>
void CKalvexIppLowPass1<Sample>::SetTau(float tau)
{
    if (tau == _tau)
        return;
    // CheckTau is not called here, so any value is accepted, and tau <= 0 selects pass-through.
    _Coefficients(_sampleRate, tau);
    _tau = tau;
    Reset();
}

template <class Sample>
void CKalvexIppLowPass1<Sample>::_Coefficients(float sampleRate, float tau)
{
    // These are the pass-through taps, B0 = 1 and A0 = 1 with pole 0, kept when either input is <=
    // 0.
    _taps[0] = RealSample<Sample>(1.0f);
    _taps[1] = RealSample<Sample>(0.0f);
    _taps[2] = RealSample<Sample>(1.0f);
    _taps[3] = RealSample<Sample>(0.0f);
    _pole = 0.0;
    if (tau <= 0.0f || sampleRate <= 0.0f)
        return;
    // c = exp(-1 / (tau * rate)) lies in (0, 1) for positive inputs and tends to 1 as tau * rate
    // grows. A product so small that the exponential underflows to 0 also leaves pole 0 and
    // pass-through.
    double arg = -1.0 / ((double)tau * (double)sampleRate);
    double c = 0.0;
    ippsExp_64f(&arg, &c, 1);
    _taps[0] = RealSample<Sample>(0.0f);
    _taps[1] = RealSample<Sample>((float)(1.0 - c));
    _taps[2] = RealSample<Sample>(1.0f);
    _taps[3] = RealSample<Sample>((float)(-c));
    _pole = c;
}

template <class Sample>
void CKalvexIppLowPass1<Sample>::Filter(const Sample* input, Sample* output, int count)
{
    if (!input || !output || count <= 0)
        return;
    // The pass-through path leaves _state untouched, so re-enabling resumes from the state the
    // last filtered block left.
    if (!_enabled || _pole == 0.0) {
        if (input != output)
            Copy(input, output, count);
        return;
    }
    Recurse(input, output, count, _taps, _state);
}

template <class Sample>
void CKalvexIppLowPass1<Sample>::Filter(Sample* buffer, int count)
{
    // When disabled in place there is nothing to copy, so the buffer is left as is.
    if (!_enabled)
        return;
    Filter(buffer, buffer, count);
}

template class CKalvexIppLowPass1<Ipp32f>;
template class CKalvexIppLowPass1<Ipp32fc>;
