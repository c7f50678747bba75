// Automatic gain control with a 10 ms look-ahead (base of the real and the
// complex kernel).
//
// Automatic mode, per sample x (real value, or I and Q):
//   1. x is written into the delay line at the delay index;
//   2. a = |x|;
//   3. g = target / max(level, threshold), with the level before this sample;
//   4. level = a when a > level (instant attack), else a + (level - a) c with
//      the decay coefficient c = exp(-1 / (rate x decay time));
//   5. the index advances (complex: by 2) and wraps at the delay length;
//   6. output = g x the delayed sample at the new index.
// The output lags the input by the look-ahead, so a rising signal lowers the
// gain before it reaches the output. The level used for the gain never drops
// below kMinLevel, so a long silence with threshold 0 cannot divide by zero;
// a non-finite input sample enters as 0.
//
// Manual mode: output = input x manual gain, clipped to +-1 when any value of
// the block leaves that range.
//
// Decay times by speed: 3 (fast) 0.02 s, 2 (medium) 0.4 s, 1 (slow) and any
// other value 0.8 s.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppAgc : public CDspIppObj {
public:
    static constexpr int32_t kDelayLineLen = 40800;
    static constexpr float kLookAhead = 0.01f;
    static constexpr float kDelayFill = 1e-13f;
    static constexpr float kResetLevel = 1e-6f;
    static constexpr float kMinLevel = 1e-10f;
    static constexpr float kMaxManualGain = 1e20f;

    // rate > 0 and finite, else std::invalid_argument. The delay line is
    // filled (Reset) at once, so the kernel is usable without a node.
    CKalvexIppAgc(float sampleRate, bool complex);
    ~CKalvexIppAgc() override;

    // New delay length (int)roundf(look-ahead x rate + 0.5), doubled for the
    // complex kernel: a length beyond the delay line throws
    // "CKalvexIppAgc::Reset() ERROR: out of buffer!!!\n" (CDspIppException)
    // and nothing changes. Speeds 1..3 recompute the decay coefficient; the
    // delay index restarts at 0 and the line is filled with 1e-13. The level
    // estimate is kept.
    void Reset() override;
    // Level estimate = 1e-6 (the argument is not used).
    virtual void ResetLevel(float value = 0.0f);
    // Stores on; a speed > 0 is stored; the decay coefficient follows the
    // stored speed.
    virtual void SetAgc(bool on, int32_t speed);
    // Manual gain = 10^((6.5 value - 130) / 100), at most kMaxManualGain; a
    // non-finite value throws std::invalid_argument.
    virtual void SetManualGain(float value);
    // Levels count samples (complex kernel: count I/Q pairs); input == output
    // allowed. Returns the samples consumed (= produced).
    virtual int32_t Process(float* output, const float* input, int32_t count) = 0;

    // Rate for the next Reset (which recomputes the delay length); a
    // non-positive or non-finite rate throws std::invalid_argument.
    void SetSampleRate(float sampleRate);
    // Lower bound of the level estimate (linear amplitude; 0 removes it).
    // Negative or non-finite values throw std::invalid_argument.
    void SetThreshold(float threshold);
    // Output amplitude aimed at (> 0 and finite, else std::invalid_argument).
    void SetTarget(float target);

    // The threshold a channel's AGC value v maps to: 0 for v = 0, else
    // 10^((0.66 v - 120) / 20).
    static float ThresholdFromValue(float value);
    // Decay time of a speed (3: 0.02 s, 2: 0.4 s, otherwise 0.8 s).
    static float DecayTimeOf(int32_t speed);

    float GetSampleRate() const { return _sampleRate; }
    float GetLookAhead() const { return _lookAhead; }
    int32_t GetDelayLen() const { return _delayLen; }
    int32_t GetDelayIdx() const { return _delayIdx; }
    bool GetAgcOn() const { return _agcOn != 0; }
    int32_t GetSpeed() const { return _speed; }
    float GetThreshold() const { return _threshold; }
    float GetDecayCoef() const { return _decayCoef; }
    float GetLevel() const { return _level; }
    float GetTarget() const { return _target; }
    float GetManualGain() const { return _manualGain; }
    bool IsComplex() const { return _complex != 0; }
    // Gain the next automatic sample will get: target / max(level, threshold).
    float GetCurrentGain() const;

protected:
    // Decay coefficient exp(-1 / (rate x time)).
    void _SetDecay(float decayTime);
    // Manual mode over n floats (complex: 2 x count).
    void _ProcessManual(float* output, const float* input, int32_t nFloats);

    float _sampleRate = 0.0f;
    float _lookAhead = kLookAhead;
    int32_t _delayLen = 0;
    float _delayLine[kDelayLineLen];
    uint8_t _agcOn = 1;
    int32_t _speed = 2;
    float _threshold = 1.0f;
    float _decayCoef = 0.0f;
    float _level = 0.05f;
    float _target = 0.5f;
    int32_t _delayIdx = 0;
    float _manualGain = 1.0f;
    float _decayTimes[3] = {0.8f, 0.4f, 0.02f}; // speed 1, 2, 3
    uint8_t _complex = 0;
};
