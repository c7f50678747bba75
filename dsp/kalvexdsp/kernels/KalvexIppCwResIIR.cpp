/*
 * Builds and runs a complex order-2 IIR resonator whose peak sits at the beat note. SetQIdx and
 * SetPitch only store values. Initialize turns them into the six taps and a new library state.
 * Filter runs that state, or copies its input while no state exists.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppCwResIIR.h"

#include <cmath>
#include <numbers>

CKalvexIppCwResIIR::CKalvexIppCwResIIR(int32_t qIdx, float pitch, float sampleRate)
{
    SetQIdx(qIdx);
    SetPitch(pitch, sampleRate);
}

CKalvexIppCwResIIR::~CKalvexIppCwResIIR()
{
    Free();
}

float CKalvexIppCwResIIR::RadiusOf(int32_t qIdx)
{
    // Q index 0 gives 0.98 and 100 gives 0.999.
    return 0.98f + 0.00018999993f * (float)qIdx;
}

void CKalvexIppCwResIIR::SetQIdx(int32_t qIdx)
{
    _qIdx = qIdx;
    _r = RadiusOf(qIdx);
}

void CKalvexIppCwResIIR::SetPitch(float pitch, float sampleRate)
{
    _pitch = pitch;
    _sampleRate = sampleRate;
    // A rate of 0 gives f0 = 0, never NaN.
    _f0 = sampleRate != 0.0f ? pitch / sampleRate : 0.0f;
}

void CKalvexIppCwResIIR::Initialize()
{
    Free();
    const double r = _r;
    // Computed in float, then widened. Pitch 700 at rate 48000 gives f0 ≈ 0.01458 and w ≈ 0.0916
    // rad.
    const double w = 2.0f * (float)((double)_f0 * std::numbers::pi);
    const double b0 = (1.0 - r) * std::sqrt(1.0 + r * r - 2.0 * r * std::cos(2.0 * w));
    const double a1 = -2.0 * r * (2.0 * r / (1.0 + r * r)) * std::cos(w);
    const double a2 = r * r;
    // The taps are in the order B0, B1, B2, A0, A1, A2, which is what the order-2 init reads.
    _taps[0] = {(float)b0, 0.0f};
    _taps[1] = {0.0f, 0.0f};
    _taps[2] = {0.0f, 0.0f};
    _taps[3] = {1.0f, 0.0f};
    _taps[4] = {(float)a1, 0.0f};
    _taps[5] = {(float)a2, 0.0f};
    const Ipp32fc dly[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    // The delay line starts at zero.
    const IppStatus st = ippsIIRInitAlloc_32fc(&_pState, _taps, 2, dly);
    if (st < 0) {
        _pState = nullptr;
        SetMessage("CKalvexIppCwResIIR::Initialize()->ippsIIRInitAlloc_32fc()  ERROR: %s", ippGetStatusString(st));
        ThrowMessage();
    }
}

void CKalvexIppCwResIIR::Free()
{
    if (_pState)
        ippsIIRFree_32fc(_pState);
    _pState = nullptr;
}

void CKalvexIppCwResIIR::Reset()
{
    if (_pState)
        ippsIIRSetDlyLine_32fc(_pState, nullptr);
}

void CKalvexIppCwResIIR::Filter(const Ipp32fc* input, Ipp32fc* output, int count)
{
    if (count <= 0)
        return;
    // Without a state the call is a pass-through, so an uninitialised resonator never breaks the
    // chain.
    if (!_pState) {
        if (input != output)
            ippsCopy_32fc(input, output, count);
        return;
    }
    CheckIpp(ippsIIR_32fc(input, output, count, _pState), "CKalvexIppCwResIIR::Filter()", "ippsIIR_32fc");
}
