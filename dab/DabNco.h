// Numerically controlled oscillator of the OFDM demodulator: 2048 samples
// per call, phase carried over between calls; the phases follow the float
// accumulation phase += increment exactly.
#pragma once

#include <numbers>

#include "platform/ipp/ipps.h"

class CDABNco {
public:
    static constexpr int kLen = 2048;
    // One turn of the phase (radians): the phase stays inside +-kTwoPi.
    static constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

    // Multiplies 2048 samples by e^(j phase), advancing the phase by the
    // increment per sample; in place when dst is null or equals src.
    void Apply(const Ipp32fc* src, Ipp32fc* dst = nullptr);
    // The same with sample n also multiplied by (-1)^n, which moves the
    // spectrum by half the length: a transform of the result comes out with
    // zero frequency in the middle. The phase advances as in Apply.
    void ApplyHalfShift(const Ipp32fc* src, Ipp32fc* dst);

    float phase = 0.0f;     // radians
    float increment = 0.0f; // radians per sample

private:
    // The phases of the call, exactly as the float accumulation
    // phase += increment (wrapped at +-2 pi) gives them; leaves phase after
    // the last step.
    void AccumulatePhases();

    float _phaseBuf[kLen];
};
