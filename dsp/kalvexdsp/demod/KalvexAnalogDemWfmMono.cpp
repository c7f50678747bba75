/*
 * Turns complex baseband into mono audio frames. Process runs the FM discriminator into _mpx
 * behind any carried samples, and the decimating FIR consumes whole groups of _n. The leftover
 * samples move to the front as the new carry. The 62500 Hz audio FIR then filters in place,
 * de-emphasis follows, and each sample is written to both channels. SetSampleRate sets _n and
 * rebuilds both IPP FIR states through _Build; Reset zeroes their delay lines, the carry and the
 * de-emphasis.
 */
#include "dsp/kalvexdsp/demod/KalvexAnalogDemWfmMono.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "dsp/kalvexdsp/demod/KalvexIppFmDem.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealIir1.h"
#include "dsp/kalvexdsp/kernels/KalvexKaiserWindow.h"

namespace {
// Decimating low-pass: 24 n + 1 taps at 62500 n Hz keep the transition at
// about 11 kHz for every n; beta for about 70 dB.
constexpr double kDecCutoff = 30000.0;
constexpr double kDecBeta = 6.76;
// Audio low-pass at 62500 Hz: pass to 15.5 kHz, stop from 18.3 kHz (the
// pilot at 19 kHz), about 60 dB.
constexpr int32_t kAudioTaps = 97;
constexpr double kAudioCutoff = 16900.0;
constexpr double kAudioBeta = 5.65;
} // namespace

CKalvexAnalogDemWfmMono::CKalvexAnalogDemWfmMono(float bandwidth, float fraction, float sampleRate)
{
    _fm = std::make_unique<CKalvexIppFmDem>(bandwidth, fraction, kOutRate, 1.0f);
    _deEmph = std::make_unique<CKalvexIppRealIir1>(kOutRate, kDefaultTau);
    _deEmph->SetEnabled(1);
    // The carry is always below _n, which is at most kMaxDecimation, so a full piece plus the
    // carry fits.
    _mpx.assign(kMaxBlock + kMaxDecimation, 0.0f);
    _audio.assign(kMaxBlock, 0.0f);
    // If the rate is refused, SetSampleRate throws after _Build has already run with _n = 1. The
    // object then keeps only the audio filter at 62500 Hz.
    try {
        _Build();
        SetParams(bandwidth, fraction, sampleRate);
        SetSampleRate(sampleRate);
    } catch (const std::exception& e) {
        std::printf("CKalvexAnalogDemWfmMono EXCEPTION: %s\n", e.what());
    }
}

CKalvexAnalogDemWfmMono::~CKalvexAnalogDemWfmMono()
{
    _FreeStates();
}

// Pointers are nulled so that the destructor, _Build and a repeat call find nothing left to free.
void CKalvexAnalogDemWfmMono::_FreeStates()
{
    if (_pDecState)
        ippsFIRFree_32f(_pDecState);
    if (_pAudioState)
        ippsFIRFree_32f(_pAudioState);
    _pDecState = nullptr;
    _pAudioState = nullptr;
}

// At the centre tap, 2 * cutoff is the limit of the sinc term. Dividing by the tap sum makes the
// taps add up to 1.
void CKalvexAnalogDemWfmMono::_DesignLowPass(std::vector<float>& taps, int32_t len, double cutoff, double beta)
{
    // Windowed sinc with unit gain at 0 Hz; cutoff normalised to the rate.
    std::vector<float> w(len);
    KalvexKaiserWindow(w.data(), len, beta);
    taps.assign(len, 0.0f);
    const double c = (len - 1) / 2.0;
    double sum = 0.0;
    for (int32_t i = 0; i < len; ++i) {
        const double x = i - c;
        const double h = x == 0.0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        taps[i] = (float)(h * w[i]);
        sum += taps[i];
    }
    for (float& t : taps)
        t = (float)(t / sum);
}

// Example at 250000 Hz with _n = 4: 97 taps with cutoff 30000 / 250000 = 0.12, and each iteration
// takes 4 inputs for 1 output. The carry is dropped because a new filter has no pending phase.
void CKalvexAnalogDemWfmMono::_Build()
{
    _FreeStates();
    if (_n > 1) {
        const int32_t len = 24 * _n + 1;
        _DesignLowPass(_decTaps, len, kDecCutoff / _sampleRate, kDecBeta);
        CheckIpp(ippsFIRMRInitAlloc_32f(&_pDecState, _decTaps.data(), len, 1, 0, _n, 0, nullptr),
                 "CKalvexAnalogDemWfmMono::_Build()", "ippsFIRMRInitAlloc_32f");
    }
    _DesignLowPass(_audioTaps, kAudioTaps, kAudioCutoff / kOutRate, kAudioBeta);
    CheckIpp(ippsFIRInitAlloc_32f(&_pAudioState, _audioTaps.data(), kAudioTaps, nullptr),
             "CKalvexAnalogDemWfmMono::_Build()", "ippsFIRInitAlloc_32f");
    _carry = 0;
}

bool CKalvexAnalogDemWfmMono::CheckSampleRate(float sampleRate)
{
    // Both tests round. 2000000 / 62500 = 32 is accepted, while 2040000 Hz gives 32.64, which
    // rounds to 33 and is refused.
    if (!std::isfinite(sampleRate) || (int64_t)std::floor((double)sampleRate + 0.5) < (int64_t)kOutRate ||
        std::floor(sampleRate / kOutRate + 0.5) > kMaxDecimation) {
        SetMessage("CKalvexAnalogDemWfmMono::CheckSampleRate() ERROR samplerate must be >= %d and <= %d\n",
                   (int)kOutRate, (int)kOutRate * kMaxDecimation);
        return false;
    }
    return true;
}

void CKalvexAnalogDemWfmMono::SetSampleRate(float sampleRate)
{
    if (!CheckSampleRate(sampleRate))
        ThrowInvalidArgument();
    _sampleRate = sampleRate;
    // Audio comes out at rate / _n. For example, 100000 Hz gives _n = 2 and 50000 frames per
    // second.
    _n = std::max(1, (int32_t)std::floor(sampleRate / kOutRate + 0.5f));
    _Build();
    Reset();
}

void CKalvexAnalogDemWfmMono::SetParams(float bandwidth, float fraction, float sampleRate)
{
    _fm->SetParams(bandwidth, fraction, sampleRate);
}

// A tau of 0 or less only disables the filter, so the previous time constant stays stored.
void CKalvexAnalogDemWfmMono::SetDeEmphasis(float tau)
{
    _deEmph->SetEnabled(tau > 0.0f ? 1 : 0);
    if (tau > 0.0f)
        _deEmph->SetTau(tau);
}

void CKalvexAnalogDemWfmMono::Reset()
{
    if (_pDecState) {
        std::vector<float> zeros(_decTaps.size(), 0.0f);
        ippsFIRSetDlyLine_32f(_pDecState, zeros.data());
    }
    if (_pAudioState) {
        std::vector<float> zeros(_audioTaps.size(), 0.0f);
        ippsFIRSetDlyLine_32f(_pAudioState, zeros.data());
    }
    _carry = 0;
    _deEmph->Reset();
}

// Example with _n = 4: a first piece of 10 gives m = 2, and samples 8 and 9 are carried. A next
// piece of 10 gives total 12, m = 3 and carry 0. frames must hold 2 floats per produced frame
// across all pieces.
int32_t CKalvexAnalogDemWfmMono::Process(const Ipp32fc* input, int32_t count, float* frames)
{
    int32_t produced = 0;
    while (count > 0) {
        const int32_t piece = std::min(count, kMaxBlock);
        _fm->Demodulate(input, _mpx.data() + _carry, piece);
        const int32_t total = _carry + piece;
        int32_t m = total;
        if (_n > 1) {
            m = total / _n;
            if (m > 0)
                CheckIpp(ippsFIR_32f(_mpx.data(), _audio.data(), m, _pDecState), "CKalvexAnalogDemWfmMono::Process()",
                         "ippsFIR_32f");
            _carry = total - m * _n;
            if (_carry > 0)
                std::memmove(_mpx.data(), _mpx.data() + (size_t)m * _n, sizeof(float) * _carry);
        } else {
            std::memcpy(_audio.data(), _mpx.data(), sizeof(float) * total);
            _carry = 0;
        }
        if (m > 0) {
            CheckIpp(ippsFIR_32f_I(_audio.data(), m, _pAudioState), "CKalvexAnalogDemWfmMono::Process()",
                     "ippsFIR_32f_I");
            _deEmph->Filter(_audio.data(), m);
            float* out = frames + (size_t)produced * 2;
            for (int32_t i = 0; i < m; ++i) {
                out[2 * i] = _audio[i];
                out[2 * i + 1] = _audio[i];
            }
            produced += m;
        }
        input += piece;
        count -= piece;
    }
    return produced;
}
