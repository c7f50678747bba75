// Narrow-band FM discriminator, also the base of the wide-band FM kernels.
//
// With m = max(bandwidth, fraction x rate / 5) the discriminator gain is
// K = fraction x rate / (pi m), and per sample
//   out[n] = K arg(x[n] conj(x[n-1])),
// clipped: below -1 becomes -1.0, above 1 becomes 0.9999. An output of 1.0
// is a deviation of m / (2 fraction) Hz. The last input sample is kept for
// the next block; the kernel is never reset otherwise.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppFmDem : public CDspIppObj {
public:
    static constexpr int32_t kMaxBlock = 16384;
    static constexpr float kClipLow = -1.0f;
    static constexpr float kClipHigh = 0.9999f;

    // Parameters as SetParams (std::invalid_argument when refused); the
    // output gain is kept for the wide-band kernels (Demodulate ignores it).
    CKalvexIppFmDem(float bandwidth, float fraction, float sampleRate, float gain = 1.0f);
    ~CKalvexIppFmDem() override;

    // Sets m = max(bandwidth, fraction x rate / 5), K = fraction x rate / (pi m).
    // Refused with std::invalid_argument (nothing changed) unless rate > 0,
    // 0 < fraction <= 1, bandwidth >= 0, all finite.
    virtual void SetParams(float bandwidth, float fraction, float sampleRate);
    // Count complex samples in, count real samples out (blocks longer
    // than kMaxBlock are taken in pieces); input and output must not overlap.
    virtual void Demodulate(const Ipp32fc* input, Ipp32f* output, int count);

    float GetSampleRate() const { return _sampleRate; }
    float GetGain() const { return _gain; }
    float GetHalfBandwidth() const { return _halfBw; }
    float GetDiscriminatorGain() const { return _k; }
    Ipp32fc GetPrevSample() const { return _prev; }
    // Deviation in Hz that gives an output of 1.0.
    float GetFullScaleDeviation() const;

protected:
    void _DemodulatePiece(const Ipp32fc* input, Ipp32f* output, int count);

    float _sampleRate = 0.0f;
    float _gain = 1.0f;
    float _halfBw = 0.0f;
    float _k = 0.0f;
    Ipp32fc _prev = {0.0f, 0.0f};
    Ipp32fc* _pDelayed = nullptr;
    Ipp32f* _pPhase = nullptr;
    Ipp32f* _pScaled = nullptr;
    float _fraction = 0.0f;
};
