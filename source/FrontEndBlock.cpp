/*
 * Front-end helpers over the shared FrontEndBlock array. Pure mapping functions turn frequencies
 * and indices into preselector, filter and attenuator codes. The Set functions write one field at
 * a time, keeping every other field's bits through a mask, so calls for different inputs can come
 * in any order. NcoWord, DdcControlWord, DdcStreamedCount and ChannelScaleOf derive tuning, stream
 * and scale values from a frequency, a register word or a GuiStatus.
 */
#include "source/FrontEndBlock.h"

#include <bit>
#include <cmath>
#include <cstring>

uint8_t FrontEndBlock[FRONTEND_BLOCK_BYTES] = {};

namespace {

// Input level constants, computed once at start in single precision.
const float kLevelHf = std::pow(10.0f, -0.335f);
const float kLevelVhf = std::pow(10.0f, -0.335f);
const float kLevelVhfPreamp = std::pow(10.0f, -1.15f);

// These are gains by attenuator index, divided into the input level by ChannelScaleOf. For
// example, HF index 2 gives 1 / (10^-0.335 x 10), which is about 1 / 4.624, or about 0.216.
constexpr float kGainHf[4] = {1.0f, 3.1623f, 10.0f, 31.623f};
constexpr float kGainVhf[4] = {1.0f, 1.9952f, 3.9811f, 7.943f};

}  // namespace

int32_t AdcClockOf(int32_t vhfBandIdx)
{
    return (vhfBandIdx == 0 || vhfBandIdx == 1) ? AdcClockTable[vhfBandIdx] : 0;
}

// The first upper bound above f wins. For example, 7 MHz first falls below 8.4e6 at i = 5, so it
// gives id 6. 32 MHz and above give 11.
int32_t HfPreselectorId(double f, bool preselOn)
{
    if (!preselOn)
        return 12;
    static constexpr double upper[10] = {1.7e6, 2.1e6, 3.0e6, 4.2e6, 6.0e6, 8.4e6, 12e6, 17e6, 24e6, 32e6};
    for (int i = 0; i < 10; ++i)
        if (f < upper[i])
            return i + 1;
    return 11;
}

// Bounds are half-open. With filterSplit, 150 MHz gives 3; without it, 150 MHz gives 2. 174 MHz
// and above always give 3.
int32_t VhfFilterId(double f, bool filterSplit)
{
    if (f < 112e6)
        return 0;
    if (f < 136e6)
        return 1;
    if (f < 174e6)
        return (filterSplit && f >= 150e6) ? 3 : 2;
    return 3;
}

int32_t VhfFilterCode(int32_t id)
{
    static constexpr int32_t codes[4] = {4, 14, 11, 1};
    return (id >= 0 && id <= 3) ? codes[id] : -1;
}

int32_t AttenuatorCode(int32_t idx)
{
    static constexpr int32_t codes[4] = {3, 1, 2, 0};
    return (idx >= 0 && idx <= 3) ? codes[idx] : -1;
}

// The masks keep the attenuator bits that share the bytes. Examples: channel 0, id 3 sets bit 4 of
// byte 5; channel 0, id 9 sets bit 2 of byte 4; channel 1, id 10 sets bit 1 of byte 2. Id 0 only
// clears.
int SetHfPreselectorBits(int32_t channel, int32_t id)
{
    if (channel != 0 && channel != 1)
        return -2;
    if (id < 0 || id > 12)
        return -1;
    uint8_t* b = FrontEndBlock;
    if (channel == 0) {
        b[5] &= 0x03;
        b[4] &= 0xC0;
        if (id >= 1 && id <= 6)
            b[5] |= static_cast<uint8_t>(1u << (id + 1));
        else if (id >= 7)
            b[4] |= static_cast<uint8_t>(1u << (id - 7));
    } else {
        b[3] = 0;
        b[2] &= 0xF0;
        if (id >= 1 && id <= 8)
            b[3] |= static_cast<uint8_t>(1u << (id - 1));
        else if (id >= 9)
            b[2] |= static_cast<uint8_t>(1u << (id - 9));
    }
    return 1;
}

// For example, filter id 1 on VHF 2 puts code 14 into the high nibble, 0xE0, and leaves VHF 1's
// low nibble as it was.
int SetVhfFilterBits(int32_t ddc, int32_t id)
{
    if (ddc != KX4CH_VHF1 && ddc != KX4CH_VHF2)
        return -2;
    const int32_t code = VhfFilterCode(id);
    if (code < 0)
        return -1;
    if (ddc == KX4CH_VHF1)
        FrontEndBlock[1] = static_cast<uint8_t>((FrontEndBlock[1] & 0xF0) | code);
    else
        FrontEndBlock[1] = static_cast<uint8_t>((FrontEndBlock[1] & 0x0F) | (code << 4));
    return 1;
}

// The index is converted before the checks, so any failing argument returns before the switch
// writes anything.
bool SetAttenuatorBits(int32_t ddc, int32_t attIdx)
{
    const int32_t code = AttenuatorCode(attIdx);
    if (ddc < 0 || ddc > 3 || code < 0)
        return false;
    uint8_t* b = FrontEndBlock;
    switch (ddc) {
    case KX4CH_HF1: b[5] = static_cast<uint8_t>((b[5] & 0xFC) | code); break;
    case KX4CH_HF2: b[4] = static_cast<uint8_t>((b[4] & 0x3F) | (code << 6)); break;
    case KX4CH_VHF1: b[2] = static_cast<uint8_t>((b[2] & 0xCF) | (code << 4)); break;
    default: b[2] = static_cast<uint8_t>((b[2] & 0x3F) | (code << 6)); break;
    }
    return true;
}

// Filter code 1 in both nibbles makes byte 1 read 0x11.
void FrontEndAllOff()
{
    const uint8_t off3 = static_cast<uint8_t>(VhfFilterCode(3));
    FrontEndBlock[0] = 0;
    FrontEndBlock[1] = static_cast<uint8_t>(off3 | (off3 << 4));
    std::memset(FrontEndBlock + 2, 0, 4);
}

// Example with f = 10 MHz and clk = 250 MHz. x is -10e6 and w is -171798691.84. Single precision
// holds 16-unit steps at that size, so w becomes -171798688. That value is already whole, so the
// stored word is -171798688, the same bits as 4123168608 unsigned. Above half the clock, x is
// positive: 150 MHz gives x = 100e6.
bool NcoWord(double f, double clk, int32_t* word)
{
    if (!std::isfinite(f) || !std::isfinite(clk) || clk <= 0 || f < 0 || f > 2 * clk)
        return false;
    const double x = f < clk / 2 ? -f : clk - f;
    const double w = x / clk * 4294967296.0;
    // The single-precision step is the board's tuning grid (24 significant
    // bits); the result wraps like the NCO's phase accumulator.
    const float rounded = std::round(static_cast<float>(w));
    const int64_t wide = static_cast<int64_t>(rounded);
    *word = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
    return true;
}

// The rate bits are 2^(3 - srchanidx) - 1, so srchanidx 0 gives 7 and srchanidx 3 gives 0.
// Example: srchanidx 1 with the HF pair and VHF 1 gives 3 | 0x30 | 0x40. Three DDCs are in use, so
// bits 4-7 are all set, then the HF pair sync bit is added, for 0x1F3 in all.
uint32_t DdcControlWord(const GuiStatus& s)
{
    if (s.srchanidx < 0 || s.srchanidx > 3)
        return 0;
    uint32_t w = (1u << (3 - s.srchanidx)) - 1u;
    if (s.hf1Enable || s.hf12Enable)
        w |= 0x10;
    if (s.hf2Enable || s.hf12Enable)
        w |= 0x20;
    if (s.vhf1Enable || s.vhf12Enable)
        w |= 0x40;
    if (s.vhf2Enable || s.vhf12Enable)
        w |= 0x80;
    const int inUse = (s.hf1Enable != 0) + (s.hf2Enable != 0) + 2 * (s.hf12Enable != 0) + (s.vhf1Enable != 0) +
                      (s.vhf2Enable != 0) + 2 * (s.vhf12Enable != 0);
    if (inUse == 3)
        w |= 0xF0;  // the board streams one, two or four DDCs, never three
    if (s.hf12Enable)
        w |= 0x100;
    if (s.vhf12Enable)
        w |= 0x200;
    return w;
}

// Only bits 4-7 are counted. For example, 0x1F3 gives 0xF, which is 4.
int32_t DdcStreamedCount(uint32_t ctlReg) { return std::popcount((ctlReg >> 4) & 0xFu); }

// A preamp level is taken only when its flag is exactly 1. Any other value uses the plain VHF
// level.
float ChannelScaleOf(const GuiStatus& s, int32_t ddc)
{
    int32_t att;
    float level;
    const float* gain;
    switch (ddc) {
    case KX4CH_HF1: att = s.nHf1AttIdx; level = kLevelHf; gain = kGainHf; break;
    case KX4CH_HF2: att = s.nHf2AttIdx; level = kLevelHf; gain = kGainHf; break;
    case KX4CH_VHF1:
        att = s.nVhf1AttIdx;
        level = s.vhf1PreampOn == 1 ? kLevelVhfPreamp : kLevelVhf;
        gain = kGainVhf;
        break;
    case KX4CH_VHF2:
        att = s.nVhf2AttIdx;
        level = s.vhf2PreampOn == 1 ? kLevelVhfPreamp : kLevelVhf;
        gain = kGainVhf;
        break;
    default: return 0.0f;
    }
    if (att < 0 || att > 3)
        return 0.0f;
    return 1.0f / (level * gain[att]);
}
