// Complex oscillator that shifts a signal in frequency: the input is
// multiplied by exp(-j 2 pi f t), which moves a component at +f to 0 Hz.
// The tone is generated with the normalised frequency 1 - f / rate (f > 0),
// -f / rate (f < 0) or 0, and its phase runs on from block to block.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppSubNco : public CDspIppObj {
public:
    // The tone buffer holds bufLen samples; when it cannot be allocated the
    // constructor throws "CKalvexIppSubNco ERROR: bad alloc\n". An invalid
    // frequency (|f / rate| >= 1, rate <= 0) leaves the tone at 0 Hz.
    CKalvexIppSubNco(float frequency, float sampleRate, int32_t bufLen);
    ~CKalvexIppSubNco() override;

    // True when the frequency is the stored one or |frequency / rate| < 1;
    // else false with "CKalvexIppSubNco::Check() ERROR: abs(freqNco) must be
    // < sampleRate\n" in the message.
    bool Check(float frequency);
    // Nothing when both equal the stored values; values that fail the check
    // (at the given rate) are refused: false, nothing changed.
    bool SetFrequency(float frequency, float sampleRate);
    // count complex samples; in == out allowed. More than the buffer length
    // is reported ("CKalvexIppSubNco::ApplySubNco() ERROR: nSamples >
    // _ncoBufLen!!\n", printed) and processed in pieces.
    void ApplySubNco(const Ipp32fc* input, Ipp32fc* output, int count);
    // Phase 0, magnitude 1.
    void Reset() override;

    float GetFrequency() const { return _frequency; }
    float GetSampleRate() const { return _sampleRate; }
    float GetToneFrequency() const { return _toneFreq; }
    float GetPhase() const { return _phase; }
    float GetMagnitude() const { return _magnitude; }
    int32_t GetBufLen() const { return _ncoBufLen; }

    // Normalised tone frequency for a shift of frequency at sampleRate
    // (0 for a rate of 0); always in [0, 1).
    static float ToneFrequencyOf(float frequency, float sampleRate);

private:
    float _sampleRate = 0.0f;
    float _frequency = 0.0f;
    float _magnitude = 1.0f;
    float _toneFreq = 0.0f;
    float _phase = 0.0f;
    int32_t _ncoBufLen = 0;
    Ipp32fc* _pTone = nullptr;
};
