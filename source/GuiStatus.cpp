/*
 * Holds the status defaults and the global guiStatus, and brings stored or edited status values
 * back into range. GuiStatusLoadStored lays stored bytes over the defaults and then validates
 * them. GuiStatusValidate resets each out-of-range field to its default and counts how many it
 * reset. GuiStatusSampleRate turns the rate index into samples per second.
 */
#include "source/GuiStatus.h"

#include <cmath>
#include <cstring>

GuiStatus GuiStatusDefaults()
{
    GuiStatus s{};
    s.reserved = 1;
    s.bDevicePresent = 1;
    s.hf1PreselOn = 1;
    s.hf2PreselOn = 1;
    s.hf1Enable = 1;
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

// Built during static initialisation from the defaults, so it holds valid values before any stored
// status is loaded.
GuiStatus guiStatus = GuiStatusDefaults();

// At most sizeof(GuiStatus) bytes are copied. A shorter record keeps the defaults for every field
// past its end, and a null record gives the validated defaults. The work is done in a scratch
// copy, so dest is written only once, after validation.
void GuiStatusLoadStored(GuiStatus* dest, const void* stored, std::size_t storedLen)
{
    GuiStatus scratch = GuiStatusDefaults();
    if (stored != nullptr)
        std::memcpy(&scratch, stored, storedLen < sizeof(GuiStatus) ? storedLen : sizeof(GuiStatus));
    GuiStatusValidate(&scratch);
    *dest = scratch;
}

namespace {

// Returns 1 when it replaced the value, so GuiStatusValidate can sum the fixes. Bounds are
// inclusive.
template <class T>
int fixRange(T& value, T lo, T hi, T def)
{
    if (value < lo || value > hi) {
        value = def;
        return 1;
    }
    return 0;
}

int fixFlag(uint8_t& flag, uint8_t def) { return fixRange<uint8_t>(flag, 0, 1, def); }

// Tuning limits of the board's inputs: HF 0..70 MHz, VHF 70..240 MHz.
int fixFreq(double& f, double lo, double hi, double def)
{
    // NaN fails every comparison, so without the isfinite test a NaN frequency would pass the
    // range check.
    if (!std::isfinite(f) || f < lo || f > hi) {
        f = def;
        return 1;
    }
    return 0;
}

} // namespace

// Returns the number of fields reset, so 0 means the status was already valid. Flags are forced to
// 0 or 1 before the pair rule, so that rule sees only clean values. A pair that clashes with its
// singles clears both singles but counts as one fix. Frequency bounds are inclusive, so 70 MHz is
// valid for HF and for VHF.
int GuiStatusValidate(GuiStatus* s)
{
    const GuiStatus d = GuiStatusDefaults();
    int n = 0;
    n += fixFlag(s->bDevicePresent, d.bDevicePresent);
    n += fixRange<int32_t>(s->nHf1AttIdx, 0, 3, d.nHf1AttIdx);
    n += fixRange<int32_t>(s->nHf2AttIdx, 0, 3, d.nHf2AttIdx);
    n += fixRange<int32_t>(s->nVhf1AttIdx, 0, 3, d.nVhf1AttIdx);
    n += fixRange<int32_t>(s->nVhf2AttIdx, 0, 3, d.nVhf2AttIdx);
    n += fixFlag(s->hf1PreselOn, d.hf1PreselOn);
    n += fixFlag(s->hf2PreselOn, d.hf2PreselOn);
    n += fixFlag(s->vhf1PreampOn, d.vhf1PreampOn);
    n += fixFlag(s->vhf2PreampOn, d.vhf2PreampOn);
    n += fixFlag(s->vhfFilterSplit, d.vhfFilterSplit);
    n += fixRange<int32_t>(s->nVHFBandIdx, 0, 1, d.nVHFBandIdx);
    n += fixFlag(s->hf1Enable, d.hf1Enable);
    n += fixFlag(s->hf2Enable, d.hf2Enable);
    n += fixFlag(s->hf12Enable, d.hf12Enable);
    n += fixFlag(s->vhf1Enable, d.vhf1Enable);
    n += fixFlag(s->vhf2Enable, d.vhf2Enable);
    n += fixFlag(s->vhf12Enable, d.vhf12Enable);
    // A pair uses both down-converters of its band: it excludes its singles.
    if (s->hf12Enable && (s->hf1Enable || s->hf2Enable)) {
        s->hf1Enable = s->hf2Enable = 0;
        ++n;
    }
    if (s->vhf12Enable && (s->vhf1Enable || s->vhf2Enable)) {
        s->vhf1Enable = s->vhf2Enable = 0;
        ++n;
    }
    n += fixRange<int32_t>(s->srchanidx, 0, 3, d.srchanidx);
    for (int i = KX4CH_HF1; i <= KX4CH_HF2; ++i)
        n += fixFreq(s->dDDCFreq[i], 0.0, 70e6, d.dDDCFreq[i]);
    for (int i = KX4CH_VHF1; i <= KX4CH_VHF2; ++i)
        n += fixFreq(s->dDDCFreq[i], 70e6, 240e6, d.dDDCFreq[i]);
    n += fixRange<int32_t>(s->nFileSource, 0, 1, d.nFileSource);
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
        n += fixFlag(b, 0);
    return n;
}

// For example, index 3 gives 250000 << 3 = 2000000. Any index outside 0..3 gives 0.
int32_t GuiStatusSampleRate(int32_t srchanidx)
{
    return (srchanidx >= 0 && srchanidx <= 3) ? (250000 << srchanidx) : 0;
}
