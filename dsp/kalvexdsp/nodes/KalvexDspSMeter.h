// S-meter node "EDspSMeter" (complex): measures each block with the S-meter
// kernel and leaves the samples unchanged. After each block the level is
// 10 log10 of the reported power in dB, never below kFloorDb (a silent or
// freshly reset meter reads kFloorDb, not minus infinity), and the squelch
// is closed while level <= squelch threshold.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/kernels/KalvexIppSMeter.h"

class CKalvexDspSMeter : public CKalvexDspInPlace {
public:
    static constexpr float kFloorDb = -200.0f;

    // rate > 0 (the kernel throws std::invalid_argument otherwise).
    CKalvexDspSMeter(CKalvexDspObj* parent, int32_t id, float sampleRate, float squelchThreshold = -130.0f,
                     bool enable = true, int32_t blockLen = 1984, const char* name = EDspSMeter,
                     bool propagate = false);

    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void InitializeKernel() override { _kernel.Initialize(); }
    void ResetVar() override { _kernel.Reset(); }

    // True for 0 and 1; otherwise the node message becomes
    // "%s[%d] CheckMode() bad argument, mode must be %d or %d)\n".
    bool CheckMode(int32_t mode);
    // Checked mode into the kernel, then Reset(false); false when refused.
    bool SetMode(int32_t mode);
    // Squelch flag and threshold (dB), then Reset(false).
    void SetSquelch(bool on, float thresholdDb);
    // New rate into the kernel (the owner resets the node afterwards).
    void SetSampleRate(float sampleRate) { _kernel.SetSampleRate(sampleRate); }

    // Level in dB of the last published power (kFloorDb at construction).
    float GetLevel() const { return _level; }
    bool GetSquelchOn() const { return _kernel.GetSquelchOn(); }
    bool GetSquelchClosed() const { return _kernel.GetSquelchClosed(); }
    // The level a power maps to: 10 log10(power), at least kFloorDb.
    static float LevelOf(float power);

    CKalvexIppSMeter& GetKernel() { return _kernel; }

private:
    CKalvexIppSMeter _kernel;
    float _level = kFloorDb;
};
