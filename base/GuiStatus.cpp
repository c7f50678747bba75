/*
 * Builds the default status record, holds the one live copy and repairs records read back from
 * storage. GuiStatusLoadStored lays a stored prefix over the defaults and validates a scratch
 * copy, so the destination only receives a checked record. Validation passes each field through
 * small helpers that return the value or its default and count every replacement.
 */
#include "base/GuiStatus.h"

#include <cmath>
#include <cstring>

GuiStatus GuiStatusDefaults()
{
    // Value-initialisation zeroes every field, so anything not set below, such as attenuators,
    // preamps and bias, starts at 0.
    GuiStatus s{};
    s.reserved = 1;
    s.bDevicePresent = 1;
    s.hf1PreselOn = 1;
    s.hf2PreselOn = 1;
    s.hf1Enable = 1;
    // Index 3 gives 250000 << 3 = 2,000,000 samples/s per channel.
    s.srchanidx = 3;
    s.dDDCFreq[KX4CH_HF1] = 14150000.0;
    s.dDDCFreq[KX4CH_HF2] = 14150000.0;
    s.dDDCFreq[KX4CH_VHF1] = 98200000.0;
    s.dDDCFreq[KX4CH_VHF2] = 105000000.0;
    s.nFileSource = 0;
    s.fCalCleared = 1.0f;
    s.dFreqCalFactor = 1.0;
    return s;
}

GuiStatus guiStatus = GuiStatusDefaults();

void GuiStatusLoadStored(GuiStatus* dest, const void* stored, std::size_t storedLen)
{
    // Defaults go in first. A stored copy of 40 bytes replaces only bytes 0..39, and the rest keep
    // their defaults. A copy longer than 90 bytes is cut at 90.
    GuiStatus scratch = GuiStatusDefaults();
    if (stored != nullptr)
        std::memcpy(&scratch, stored, storedLen < sizeof(GuiStatus) ? storedLen : sizeof(GuiStatus));
    // Validated before the assignment, so *dest never receives an out-of-range value.
    GuiStatusValidate(&scratch);
    *dest = scratch;
}

namespace {

// The record is packed, so its wider fields are misaligned: they are read
// and written by value, never bound to a reference.
template <class T>
T fixRange(T value, T lo, T hi, T def, int& n)
{
    // A value outside lo..hi (inclusive) counts once and yields the default.
    if (value < lo || value > hi) {
        ++n;
        return def;
    }
    return value;
}

// A stored byte other than 0 or 1 is not a flag value and is replaced.
uint8_t fixFlag(uint8_t flag, uint8_t def, int& n) { return fixRange<uint8_t>(flag, 0, 1, def, n); }

// Tuning limits of the board's inputs: HF 0..70 MHz, VHF 70..240 MHz.
double fixFreq(double f, double lo, double hi, double def, int& n)
{
    // isfinite is needed because a NaN fails both comparisons and would otherwise pass.
    if (!std::isfinite(f) || f < lo || f > hi) {
        ++n;
        return def;
    }
    return f;
}

} // namespace

int GuiStatusValidate(GuiStatus* s)
{
    const GuiStatus d = GuiStatusDefaults();
    int n = 0;
    s->bDevicePresent = fixFlag(s->bDevicePresent, d.bDevicePresent, n);
    s->nHf1AttIdx = fixRange<int32_t>(s->nHf1AttIdx, 0, 3, d.nHf1AttIdx, n);
    s->nHf2AttIdx = fixRange<int32_t>(s->nHf2AttIdx, 0, 3, d.nHf2AttIdx, n);
    s->nVhf1AttIdx = fixRange<int32_t>(s->nVhf1AttIdx, 0, 3, d.nVhf1AttIdx, n);
    s->nVhf2AttIdx = fixRange<int32_t>(s->nVhf2AttIdx, 0, 3, d.nVhf2AttIdx, n);
    s->hf1PreselOn = fixFlag(s->hf1PreselOn, d.hf1PreselOn, n);
    s->hf2PreselOn = fixFlag(s->hf2PreselOn, d.hf2PreselOn, n);
    s->vhf1PreampOn = fixFlag(s->vhf1PreampOn, d.vhf1PreampOn, n);
    s->vhf2PreampOn = fixFlag(s->vhf2PreampOn, d.vhf2PreampOn, n);
    s->vhfFilterSplit = fixFlag(s->vhfFilterSplit, d.vhfFilterSplit, n);
    s->nVHFBandIdx = fixRange<int32_t>(s->nVHFBandIdx, 0, 1, d.nVHFBandIdx, n);
    s->hf1Enable = fixFlag(s->hf1Enable, d.hf1Enable, n);
    s->hf2Enable = fixFlag(s->hf2Enable, d.hf2Enable, n);
    s->hf12Enable = fixFlag(s->hf12Enable, d.hf12Enable, n);
    s->vhf1Enable = fixFlag(s->vhf1Enable, d.vhf1Enable, n);
    s->vhf2Enable = fixFlag(s->vhf2Enable, d.vhf2Enable, n);
    s->vhf12Enable = fixFlag(s->vhf12Enable, d.vhf12Enable, n);
    // A pair uses both down-converters of its band: it excludes its singles.
    if (s->hf12Enable && (s->hf1Enable || s->hf2Enable)) {
        s->hf1Enable = s->hf2Enable = 0;
        ++n;
    }
    if (s->vhf12Enable && (s->vhf1Enable || s->vhf2Enable)) {
        s->vhf1Enable = s->vhf2Enable = 0;
        ++n;
    }
    s->srchanidx = fixRange<int32_t>(s->srchanidx, 0, 3, d.srchanidx, n);
    for (int i = KX4CH_HF1; i <= KX4CH_HF2; ++i)
        s->dDDCFreq[i] = fixFreq(s->dDDCFreq[i], 0.0, 70e6, d.dDDCFreq[i], n);
    for (int i = KX4CH_VHF1; i <= KX4CH_VHF2; ++i)
        s->dDDCFreq[i] = fixFreq(s->dDDCFreq[i], 70e6, 240e6, d.dDDCFreq[i], n);
    s->nFileSource = fixRange<int32_t>(s->nFileSource, 0, 1, d.nFileSource, n);
    if (!std::isfinite(s->fCalCleared)) {
        s->fCalCleared = d.fCalCleared;
        ++n;
    }
    // The calibration factor scales the ADC clock: anything beyond 1000 ppm
    // is not a calibration.
    if (!std::isfinite(s->dFreqCalFactor) || std::fabs(s->dFreqCalFactor - 1.0) > 1e-3) {
        s->dFreqCalFactor = d.dFreqCalFactor;
        ++n;
    }
    for (uint8_t& b : s->biasOn)
        b = fixFlag(b, 0, n);
    return n;
}

int32_t GuiStatusSampleRate(int32_t srchanidx)
{
    // Index 2 gives 1,000,000. Indexes outside 0..3 give 0 and never reach the shift.
    return (srchanidx >= 0 && srchanidx <= 3) ? (250000 << srchanidx) : 0;
}
