// Impulse noise blanker: a sample whose power exceeds the running average
// power times the threshold is set to zero. The average follows
//     average = (1 - k) average + k previous power
// so the current sample never counts towards the average it is compared
// with. k depends on the sample rate (SetSampleRate):
//     < 1000 Hz: 0.01, < 2000: 0.005, < 4000: 0.0025, < 100000: 0.00125,
//     otherwise 0.00001.
// Right after Reset the average is 0: every non-zero sample is blanked until
// the average has grown above power / threshold.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppNoiseBlanker : public CDspIppObj {
public:
    // threshold: linear power ratio; stride: floats per sample (2 complex,
    // 1 real; anything else throws std::invalid_argument).
    explicit CKalvexIppNoiseBlanker(float threshold = 10.0f, float sampleRate = 0.0f, int32_t stride = 2);

    // Chooses k by the rate, then Reset.
    void SetSampleRate(float sampleRate);
    // Zeroes the previous power and the average.
    void Reset() override;
    // Block length of the owner; the blanker keeps no buffers.
    void UpdateSize(int blockLen) override { _blockLen = blockLen; }

    // count samples (of the stride) from input to output; in == out allowed.
    void Blank(const float* input, float* output, int count);
    void Blank(float* buffer, int count) { Blank(buffer, buffer, count); }

    void SetThreshold(float threshold) { _threshold = threshold; }
    void SetThresholdDb(float dB);
    float GetThreshold() const { return _threshold; }
    float GetK() const { return _k; }
    float GetAverage() const { return _average; }
    float GetPrevPower() const { return _prevPower; }
    // Enable flag that owners running the blanker inside their own loop
    // (the sub-channel decimators) consult.
    void SetEnable(int32_t enable) { _enable = enable; }
    int32_t GetEnable() const { return _enable; }

    static float KOf(float sampleRate);

private:
    float _prevPower = 0.0f;
    float _average = 0.0f;
    float _k = 0.01f;
    float _threshold = 10.0f;
    int32_t _stride = 2;
    int32_t _enable = 0;
    int _blockLen = 0;
};
