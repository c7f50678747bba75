// Sub-channel oscillator "EDspNco": multiplies each complex block of the
// channel stream by a complex tone magnitude x exp(j (2 pi f k + phase)),
// which moves the tuned sub-channel to 0 Hz in front of the sub-channel
// decimators. The phase runs on from block to block.
//
// The normalised frequency f lies in 0 <= f < 1 (a shift of +s Hz at the
// channel rate fs is tuned by f = 1 - s / fs, a shift of -s Hz by s / fs).
// Its enable flag switches the whole sub-channel: a disabled NCO hands
// nothing on.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

class CKalvexDspNco : public CKalvexDspObj {
public:
    // Complex in and out, blocks of blockLen samples, magnitude 1.0,
    // frequency 0, phase 0.
    CKalvexDspNco(CKalvexDspObj* parent, int32_t id, bool enable, int32_t blockLen);
    ~CKalvexDspNco() override;

    // One block of maxBufLen samples: consumed = produced = maxBufLen.
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    // keep == false: allocates the tone buffer (maxBufLen samples); then
    // magnitude 1.0 and phase 0.
    void InitializeVar(bool keep) override;
    void FreeVar() override;

    // Normalised frequency, brought into 0 <= f < 1 (any real value is
    // wrapped by whole turns; a value that is not finite counts as 0).
    void SetFrequency(float frequency);
    // The normalised frequency that shifts a sub-channel `shiftHz` away from
    // the centre of a channel of `channelRate` to 0 Hz: 1 - a for a > 0, -a
    // for a < 0, 0 for a = 0, with a = shift / rate; wrapped as above.
    static float FrequencyForShift(double shiftHz, double channelRate);

    float GetFrequency() const { return _frequency; }
    float GetMagnitude() const { return _magnitude; }
    float GetPhase() const { return _phase; }

private:
    float _magnitude = 1.0f;
    float _frequency = 0.0f;
    float _phase = 0.0f;
    float* _pTone = nullptr; // complex, maxBufLen
    int32_t _toneCap = 0;
};
