/*
 * Wraps the S-meter kernel as an in-place complex node. Each block is measured, its reported power
 * becomes a dB level that decides the squelch, and the samples pass on unchanged. Mode and squelch
 * changes go to the kernel and then reset the node.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspSMeter.h"

#include <cmath>
#include <cstring>

CKalvexDspSMeter::CKalvexDspSMeter(CKalvexDspObj* parent, int32_t id, float sampleRate, float squelchThreshold,
                                   bool enable, int32_t blockLen, const char* name, bool propagate)
    : CKalvexDspInPlace(parent, id, name, enable, blockLen, 0, blockLen, EDSP_SAMPLE_CPLX, propagate),
      _kernel(sampleRate, squelchThreshold)
{
}

float CKalvexDspSMeter::LevelOf(float power)
{
    // 10 log10(1e-20) = -200 dB = kFloorDb.
    if (!(power > 1e-20f) || !std::isfinite(power))
        return kFloorDb;
    return 10.0f * std::log10(power);
}

int32_t CKalvexDspSMeter::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    _kernel.Process(input, count);
    _level = LevelOf(_kernel.GetReportedPower());
    // Equality closes the squelch; e.g. level -130 dB against threshold -130 dB leaves it closed.
    _kernel.SetSquelchClosed(_level <= _kernel.GetSquelchThreshold());
    std::memcpy(output, input, sizeof(float) * 2 * (size_t)count);
    consumed = count;
    return count;
}

bool CKalvexDspSMeter::CheckMode(int32_t mode)
{
    if (mode == 0 || mode == 1)
        return true;
    _SetMessage("%s[%d] CheckMode() bad argument, mode must be %d or %d)\n", _name, _id, 0, 1);
    return false;
}

bool CKalvexDspSMeter::SetMode(int32_t mode)
{
    if (!CheckMode(mode))
        return false;
    _kernel.SetMode(mode);
    Reset(false);
    return true;
}

void CKalvexDspSMeter::SetSquelch(bool on, float thresholdDb)
{
    _kernel.SetSquelchOn(on);
    _kernel.SetSquelchThreshold(thresholdDb);
    Reset(false);
}
