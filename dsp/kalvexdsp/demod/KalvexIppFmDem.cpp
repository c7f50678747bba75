/*
 * Implements an FM discriminator on complex input: each sample is multiplied by the conjugate of
 * the one before it, and the phase of that product is scaled by _k and clipped. The last input
 * sample is kept in _prev so consecutive blocks join without a gap. Blocks longer than kMaxBlock
 * go through the fixed-size work buffers in pieces.
 */
#include "dsp/kalvexdsp/demod/KalvexIppFmDem.h"

#include <cmath>
#include <numbers>

CKalvexIppFmDem::CKalvexIppFmDem(float bandwidth, float fraction, float sampleRate, float gain) : _gain(gain)
{
    SetParams(bandwidth, fraction, sampleRate);
    _pDelayed = ippsMalloc_32fc(kMaxBlock);
    _pPhase = ippsMalloc_32f(kMaxBlock);
    _pScaled = ippsMalloc_32f(kMaxBlock);
    // A partial allocation is freed and nulled before the throw.
    if (!_pDelayed || !_pPhase || !_pScaled) {
        ippsFree(_pDelayed);
        ippsFree(_pPhase);
        ippsFree(_pScaled);
        _pDelayed = nullptr;
        _pPhase = _pScaled = nullptr;
        SetMessage("CKalvexIppFmDem()  ERROR: work buffer alloc failed");
        ThrowMessage();
    }
}

CKalvexIppFmDem::~CKalvexIppFmDem()
{
    ippsFree(_pDelayed);
    ippsFree(_pPhase);
    ippsFree(_pScaled);
}

void CKalvexIppFmDem::SetParams(float bandwidth, float fraction, float sampleRate)
{
    // All arguments are checked before any member changes, so a refused call leaves the old
    // settings in place.
    if (!std::isfinite(bandwidth) || !std::isfinite(fraction) || !std::isfinite(sampleRate) || !(sampleRate > 0.0f) ||
        !(fraction > 0.0f) || fraction > 1.0f || bandwidth < 0.0f) {
        SetMessage("CKalvexIppFmDem::SetParams() ERROR: bandwidth >= 0, 0 < fraction <= 1 and rate > 0 required "
                   "(%g, %g, %g)",
                   (double)bandwidth, (double)fraction, (double)sampleRate);
        ThrowInvalidArgument();
    }
    // Example: bandwidth 10000, fraction 0.8 and rate 62500 give m = 10000, _halfBw 5000, _k about
    // 1.59 and full scale at 6250 Hz.
    const Ipp32f both[2] = {bandwidth, fraction * sampleRate / 5.0f};
    Ipp32f m = 0.0f;
    CheckIpp(ippsMax_32f(both, 2, &m), "CKalvexIppFmDem::SetParams()", "ippsMax_32f");
    _sampleRate = sampleRate;
    _fraction = fraction;
    _halfBw = 0.5f * m;
    _k = (float)((double)fraction * (double)sampleRate / (std::numbers::pi * (double)m));
}

float CKalvexIppFmDem::GetFullScaleDeviation() const
{
    return _halfBw / _fraction; // m / (2 fraction)
}

void CKalvexIppFmDem::Demodulate(const Ipp32fc* input, Ipp32f* output, int count)
{
    for (int done = 0; done < count;) {
        // Pieces never exceed kMaxBlock because the work buffers hold that many samples; a count
        // of 0 or less does nothing.
        const int n = count - done < kMaxBlock ? count - done : kMaxBlock;
        _DemodulatePiece(input + done, output + done, n);
        done += n;
    }
}

void CKalvexIppFmDem::_DemodulatePiece(const Ipp32fc* input, Ipp32f* output, int count)
{
    if (count <= 0)
        return;
    static const char* where = "CKalvexIppFmDem::Demodulate()";
    // x[n] conj(x[n-1]) with x[-1] the last sample of the previous block.
    _pDelayed[0] = _prev;
    if (count > 1)
        CheckIpp(ippsCopy_32fc(input, _pDelayed + 1, count - 1), where, "ippsCopy_32fc");
    CheckIpp(ippsConj_32fc_I(_pDelayed, count), where, "ippsConj_32fc_I");
    CheckIpp(ippsMul_32fc_I(input, _pDelayed, count), where, "ippsMul_32fc_I");
    CheckIpp(ippsPhase_32fc(_pDelayed, _pPhase, count), where, "ippsPhase_32fc");
    CheckIpp(ippsMulC_32f(_pPhase, _k, _pScaled, count), where, "ippsMulC_32f");
    CheckIpp(ippsThreshold_LTValGTVal_32f(_pScaled, output, count, -1.0f, kClipLow, 1.0f, kClipHigh), where,
             "ippsThreshold_LTValGTVal_32f");
    // A non-finite input sample must not leave NaN in the audio or in the
    // history of the next block.
    for (int n = 0; n < count; ++n)
        if (output[n] != output[n])
            output[n] = 0.0f;
    // This sample becomes x[-1] for the next block.
    _prev = input[count - 1];
    if (!std::isfinite(_prev.re) || !std::isfinite(_prev.im))
        _prev = Ipp32fc{0.0f, 0.0f};
}
