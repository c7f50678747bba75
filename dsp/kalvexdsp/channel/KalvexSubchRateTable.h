// Sub-channel rate table: per channel-rate index (0..3) twelve entries, one
// for each sub-channel rate from 2 MHz down to 976.5625 Hz, giving the
// demodulator block length, the IF filter mode and the decimator chunk
// length that go with that rate. A rate the system cannot use has block
// length 0 and FIR mode -1 (1 MHz everywhere, 2 MHz below rate index 3).
#pragma once

#include <cstdint>

inline constexpr int32_t SUBCHRATE_RATES = 4;
inline constexpr int32_t SUBCHRATE_ENTRIES = 12;

struct SubchRateEntry {
    double rate;         // sub-channel rate, Hz
    int32_t blockLen;    // demodulator block length; 0: unusable
    int32_t firMode;     // IF filter mode: 0, or -1 for an unusable rate
    int32_t chunkLen;    // decimator chunk handed to the demodulator (64)
    int32_t fftSize;     // IF filter FFT size (block length + 64)
    int32_t fftBlocks;   // FFT size / 64
};

// The twelve entries of a rate index; nullptr outside 0..3.
const SubchRateEntry* GetSubchRateTable(int32_t rateIdx);

// The first entry of the rate index whose rate is within 1e-7 Hz of the
// wanted one and whose block length is > 0; nullptr when none.
const SubchRateEntry* FindSubchRateEntry(int32_t rateIdx, double rate);

// The entry of the sub-channel rate of filter row `row` of (rate index,
// code); nullptr when the rate index or the row is out of range, the row is
// empty or its rate is not usable.
const SubchRateEntry* GetSubchRateEntryForRow(int32_t rateIdx, int32_t code, int32_t row);
