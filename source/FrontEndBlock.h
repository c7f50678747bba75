// The board's front end and down-converter words as plain functions: the
// six-byte front-end block (input power, HF preselectors, VHF filters,
// attenuators, preamplifiers, bias), the preselector and filter choice by
// frequency, the NCO phase increment, the DDC control word and the channel
// scales. The data source's tuning operations are built on these.
//
// Front-end block layout (sent unchanged with request 0xC8):
//   byte 0: bits 0-3 DDC 0..3 input on, 4/5 VHF 1/2 bias, 6/7 VHF 1/2 preamp
//   byte 1: bits 0-3 VHF 1 filter code, 4-7 VHF 2 filter code
//   byte 2: bits 0-3 HF 2 preselector ids 9..12, 4-5 VHF 1 att., 6-7 VHF 2 att.
//   byte 3: HF 2 preselector ids 1..8
//   byte 4: bits 0-5 HF 1 preselector ids 7..12, 6-7 HF 2 attenuator
//   byte 5: bits 0-1 HF 1 attenuator, 2-7 HF 1 preselector ids 1..6
#pragma once

#include <cstdint>

#include "base/GuiStatus.h"

constexpr int FRONTEND_BLOCK_BYTES = 6;

// The one front-end block, edited bit by bit on the GUI thread.
extern uint8_t FrontEndBlock[FRONTEND_BLOCK_BYTES];

// ADC clock by nVHFBandIdx.
constexpr int32_t AdcClockTable[2] = {250000000, 200000000};
// The clock for a band index, 0 for an index that is not 0 or 1.
int32_t AdcClockOf(int32_t vhfBandIdx);

// HF preselector id 1..11 from the frequency, 12 (bypass) when the
// preselector is not in use.
int32_t HfPreselectorId(double freqHz, bool preselOn);
// VHF filter id 0..3 from the frequency.
int32_t VhfFilterId(double freqHz, bool filterSplit);
// Filter code of a VHF filter id (0 -> 4, 1 -> 14, 2 -> 11, 3 -> 1), -1 for another id.
int32_t VhfFilterCode(int32_t filterId);
// Attenuator code of an attenuator index (0 -> 3, 1 -> 1, 2 -> 2, 3 -> 0), -1 for another index.
int32_t AttenuatorCode(int32_t attIdx);

// Clears the preselector bits of HF channel 0 or 1 and sets the one bit of
// id 1..12 (id 0: all clear). 1, -1 for an id outside 0..12, -2 for another channel.
int SetHfPreselectorBits(int32_t channel, int32_t id);
// Puts the code of filter id 0..3 into the nibble of DDC 2 or 3. 1, -1 for
// another id, -2 for another DDC.
int SetVhfFilterBits(int32_t ddc, int32_t id);
// Puts the attenuator code of the index into the DDC's two bits; false (and
// nothing changed) for a DDC outside 0..3 or an index outside 0..3.
bool SetAttenuatorBits(int32_t ddc, int32_t attIdx);
// Every input off: byte 0, bytes 2 to 5 clear, both VHF filters on filter 3.
void FrontEndAllOff();

// NCO phase increment of a down-converter tuned to freqHz at the clock:
// x = -f below half the clock, else clock - f; word = x / clock * 2^32 in
// double, rounded through single precision (halves away from zero), taken
// modulo 2^32. False (word untouched) for a frequency that is not finite or
// outside 0..2 x clock, or a clock that is not positive.
bool NcoWord(double freqHz, double clockHz, int32_t* word);

// DDC control word (REG07) for the status: rate bits, DDC on bits (all four
// when three are in use), NCO sync bits of the pairs. 0 when srchanidx is
// outside 0..3.
uint32_t DdcControlWord(const GuiStatus& status);
// Number of DDCs the word streams (bits 4-7).
int32_t DdcStreamedCount(uint32_t ctlReg);

// Channel scale 1 / (L x G) of a DDC for the status; 0 for a DDC outside
// 0..3 or an attenuator index outside 0..3.
float ChannelScaleOf(const GuiStatus& status, int32_t ddc);
