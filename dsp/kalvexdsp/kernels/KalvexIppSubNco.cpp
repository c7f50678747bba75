/*
 * Shifts complex samples down in frequency by multiplying them, block by block, with a generated
 * tone whose phase is kept in _phase between calls. The constructor and SetFrequency check a shift
 * against the rate and turn it into a normalised tone frequency through ToneFrequencyOf. Reset
 * restores phase 0 and magnitude 1. ApplySubNco generates tone pieces no longer than the buffer
 * and multiplies them into the signal.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppSubNco.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

CKalvexIppSubNco::CKalvexIppSubNco(float frequency, float sampleRate, int32_t bufLen) : _ncoBufLen(bufLen)
{
    _pTone = ippsMalloc_32fc(bufLen);
    if (!_pTone) {
        _ncoBufLen = 0;
        SetMessage("CKalvexIppSubNco ERROR: bad alloc\n");
        ThrowMessage();
    }
    _sampleRate = sampleRate;
    _frequency = 0.0f;
    _toneFreq = 0.0f;
    if (sampleRate > 0.0f && std::fabs(frequency / sampleRate) < 1.0f) {
        _frequency = frequency;
        _toneFreq = ToneFrequencyOf(frequency, sampleRate);
    }
    Reset();
}

CKalvexIppSubNco::~CKalvexIppSubNco()
{
    ippsFree(_pTone);
}

float CKalvexIppSubNco::ToneFrequencyOf(float frequency, float sampleRate)
{
    const float e = sampleRate != 0.0f ? frequency / sampleRate : 0.0f;
    float f = 0.0f;
    // Example: 1000 Hz at 48000 Hz gives e = 0.0208 and a tone at 0.9792. Per sample that tone
    // advances the same as -0.0208, so +1000 Hz moves to 0 Hz. A shift of -1000 Hz gives a tone at
    // +0.0208.
    if (e > 0.0f)
        f = 1.0f - e;
    else if (e < 0.0f)
        f = -e;
    // A shift of a tiny fraction of the rate rounds 1 - e up to 1, which is
    // the same tone as 0.
    if (!(f < 1.0f) || !(f >= 0.0f))
        f = 0.0f;
    return f;
}

bool CKalvexIppSubNco::Check(float frequency)
{
    if (frequency == _frequency)
        return true;
    if (_sampleRate > 0.0f && std::fabs(frequency / _sampleRate) < 1.0f)
        return true;
    SetMessage("CKalvexIppSubNco::Check() ERROR: abs(freqNco) must be < sampleRate\n");
    return false;
}

bool CKalvexIppSubNco::SetFrequency(float frequency, float sampleRate)
{
    if (frequency == _frequency && sampleRate == _sampleRate)
        return true;
    if (!(sampleRate > 0.0f) || !(std::fabs(frequency / sampleRate) < 1.0f)) {
        SetMessage("CKalvexIppSubNco::Check() ERROR: abs(freqNco) must be < sampleRate\n");
        return false;
    }
    // The phase is left as it is, so a new frequency takes effect on the next block without a
    // phase jump.
    _toneFreq = ToneFrequencyOf(frequency, sampleRate);
    _frequency = frequency;
    _sampleRate = sampleRate;
    return true;
}

void CKalvexIppSubNco::Reset()
{
    _phase = 0.0f;
    _magnitude = 1.0f;
}

void CKalvexIppSubNco::ApplySubNco(const Ipp32fc* input, Ipp32fc* output, int count)
{
    if (!input || !output || count <= 0 || _ncoBufLen <= 0)
        return;
    if (count > _ncoBufLen) {
        SetMessage("CKalvexIppSubNco::ApplySubNco() ERROR: nSamples > _ncoBufLen!!\n");
        std::printf("%s", _message);
    }
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, (int)_ncoBufLen);
        // ippsTone updates _phase through the pointer, so each piece, and each later call,
        // continues the tone where the last one stopped.
        CheckIpp(ippsTone_Direct_32fc(_pTone, n, _magnitude, _toneFreq, &_phase, ippAlgHintNone),
                 "CKalvexIppSubNco::ApplySubNco()", "ippsTone_Direct_32fc");
        CheckIpp(ippsMul_32fc(input + done, _pTone, output + done, n), "CKalvexIppSubNco::ApplySubNco()",
                 "ippsMul_32fc");
        done += n;
    }
}
