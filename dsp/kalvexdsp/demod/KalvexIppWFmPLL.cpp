/*
 * Runs a phase-locked loop core. A loop IIR filter turns each phase error into an angular
 * frequency in rad/s. _Advance adds that frequency divided by the sample rate to the phase and
 * wraps it into [0, 2 pi). The loop starts at 2 pi f0 and falls back to it whenever it yields a
 * non-finite value.
 */
#include "dsp/kalvexdsp/demod/KalvexIppWFmPLL.h"

#include <cmath>
#include <numbers>

namespace {
}

// Taps from damping zeta and natural frequency fn through wn = 2 pi fn; only the first two depend
// on them.
void CKalvexIppWFmPLL::LoopTaps(float zeta, float fn, Ipp32f taps[4])
{
    const double wn = 2.0 * std::numbers::pi * (double)fn;
    const double t = std::tan(kLoopT * wn / (4.0 * (double)zeta));
    const double k = kLoopT * wn * wn / 2.0;
    taps[0] = (Ipp32f)((1.0 / t + 1.0) * k);
    taps[1] = (Ipp32f)((1.0 - 1.0 / t) * k);
    taps[2] = 1.0f;
    taps[3] = -1.0f;
}

CKalvexIppWFmPLL::CKalvexIppWFmPLL(float sampleRate, float zeta, float fn, float f0, int32_t bufLen)
    : _zeta(zeta), _fn(fn), _f0(f0), _bufLen(bufLen)
{
    if (!CheckSampleRate(sampleRate))
        ThrowMessage();
    _sampleRate = sampleRate;
    _invRate = 1.0f / sampleRate;
    LoopTaps(zeta, fn, _loopTaps);
    try {
        _loop = std::make_unique<CKalvexIppRealIir1One>(_loopTaps, 2.0f * std::numbers::pi_v<float> * f0);
    } catch (const std::exception&) {
        SetMessage("CKalvexIppWFmLoopIir1::CKalvexIppWFmLoopIir1() ipp bad alloc\n");
        ThrowMessage();
    }
    // bufLen also bounds the counts _CheckCount accepts.
    if (bufLen < 1) {
        SetMessage("CKalvexIppWFmPLL::CKalvexIppWFmPLL() ERROR buffer length must be > 0\n");
        ThrowInvalidArgument();
    }
    _pMags = ippsMalloc_32f(bufLen);
    _pCMags = ippsMalloc_32fc(bufLen);
    _pNorm = ippsMalloc_32fc(bufLen);
    if (!_pMags || !_pCMags || !_pNorm) {
        SetMessage("CKalvexIppWFmLoopIir1::CKalvexIppWFmLoopIir1() ipp bad alloc\n");
        ThrowMessage();
    }
    Reset();
}

CKalvexIppWFmPLL::~CKalvexIppWFmPLL()
{
    ippsFree(_pMags);
    ippsFree(_pCMags);
    ippsFree(_pNorm);
}

void CKalvexIppWFmPLL::Reset()
{
    if (_loop)
        _loop->Reset();
    _theta = 0.0f;
    _lastError = 0.0f;
    // Returns to the free-running frequency 2 pi f0 and phase 0.
    _omega = 2.0f * std::numbers::pi_v<float> * _f0;
}

bool CKalvexIppWFmPLL::CheckSampleRate(float sampleRate)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate)) {
        SetMessage("CKalvexIppWFmPLL::CheckSampleRate() ERROR samplerate must be > 0.0\n");
        return false;
    }
    return true;
}

void CKalvexIppWFmPLL::SetSampleRate(float sampleRate)
{
    if (!CheckSampleRate(sampleRate))
        ThrowInvalidArgument();
    _sampleRate = sampleRate;
    _invRate = 1.0f / sampleRate;
}

float CKalvexIppWFmPLL::_LoopStep(float error)
{
    float w = _loop->FilterOne(error);
    if (!std::isfinite(w)) {
        // Never let a non-finite value stay in the loop state.
        _loop->Reset();
        w = 2.0f * std::numbers::pi_v<float> * _f0;
    }
    _omega = w;
    return w;
}

void CKalvexIppWFmPLL::_Advance(float omega)
{
    // f0 = 19000 Hz at 250000 Hz advances 2 pi x 0.076 = 0.478 rad per sample; 6.5 rad wraps to
    // 0.217 and -0.1 to 6.183.
    float th = _theta + omega * _invRate;
    if (th >= 2.0f * std::numbers::pi_v<float> || th < 0.0f) {
        th = std::fmod(th, 2.0f * std::numbers::pi_v<float>);
        if (th < 0.0f)
            th += 2.0f * std::numbers::pi_v<float>;
        if (!(th < 2.0f * std::numbers::pi_v<float>)) // fmod of a value just below 0 rounds to 2 pi
            th = 0.0f;
    }
    _theta = th;
}

void CKalvexIppWFmPLL::_CheckCount(int32_t count, const char* where)
{
    // Zero and bufLen itself are accepted.
    if (count < 0 || count > _bufLen) {
        SetMessage("%s ERROR: count %d outside 0..%d\n", where, count, _bufLen);
        ThrowInvalidArgument();
    }
}
