// Signal level of a complex block: a running mean of the power I^2 + Q^2,
// published every 133 ms.
//
// Per sample p = I^2 + Q^2:
//   mode 1 (plain average):  avg = p (1 - k) + k avg,   k = 10^(-1 / rate);
//   mode 0 (fast attack, slow release): avg < p: avg = avg a + p (1 - a) with
//          a = 10^(-200 / rate), else avg = avg r + p (1 - r), r = 10^(-1 / rate).
// Time constants: rate / ln 10 samples (about 0.43 s) for the plain average
// and the release, about 2.2 ms for the attack. After each block the sample
// counter grows by the block length; when it reaches the period
// (int)(0.133 rate) it wraps and the average is published as the reported
// power. The owner turns the reported power into dB and the squelch
// decision (CKalvexDspSMeter).
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppSMeter : public CDspIppObj {
public:
    static constexpr float kPublishTime = 0.133f;

    // rate > 0 and finite, else std::invalid_argument. Runs Reset.
    explicit CKalvexIppSMeter(float sampleRate, float squelchThreshold = -130.0f);
    ~CKalvexIppSMeter() override;

    // Average 0, counter 0, period and coefficients from the stored rate.
    // The reported power is kept.
    void Reset() override;
    // Measures count complex samples (2 x count floats); the samples are not
    // changed.
    void Process(const float* input, int32_t count);

    // Rate for the next Reset; non-positive or non-finite rates throw
    // std::invalid_argument.
    void SetSampleRate(float sampleRate);
    // 0 or 1; anything else is refused (false, mode unchanged).
    bool SetMode(int32_t mode);
    void SetSquelchThreshold(float thresholdDb) { _squelchThreshold = thresholdDb; }
    void SetSquelchOn(bool on) { _squelchOn = on ? 1 : 0; }
    void SetSquelchClosed(bool closed) { _squelchClosed = closed ? 1 : 0; }

    int32_t GetMode() const { return _mode; }
    float GetReportedPower() const { return _reportedPower; }
    float GetSampleRate() const { return _sampleRate; }
    float GetSquelchThreshold() const { return _squelchThreshold; }
    bool GetSquelchOn() const { return _squelchOn != 0; }
    bool GetSquelchClosed() const { return _squelchClosed != 0; }
    int32_t GetPeriod() const { return _period; }
    int32_t GetCounter() const { return _counter; }
    float GetReleaseCoef() const { return _releaseCoef; }
    float GetAttackCoef() const { return _attackCoef; }
    float GetAverageCoef() const { return _averageCoef; }

private:
    int32_t _mode = 0;
    float _powerAvg = 0.0f;
    float _reportedPower = 0.0f;
    float _sampleRate = 0.0f;
    float _squelchThreshold = -130.0f;
    uint8_t _squelchOn = 0;
    uint8_t _squelchClosed = 0;
    int32_t _period = 1;
    int32_t _counter = 0;
    float _releaseCoef = 0.0f;
    float _attackCoef = 0.0f;
    float _averageCoef = 0.0f;
};
