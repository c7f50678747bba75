/*
 * Holds the fixed sub-channel rate table and the lookups into it. GetSubchRateEntryForRow takes a
 * filter row of the FIR set table to its sub-channel rate, then passes that rate to
 * FindSubchRateEntry to get the matching entry here.
 */
#include "dsp/kalvexdsp/channel/KalvexSubchRateTable.h"

#include <cmath>

#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"

namespace {

constexpr SubchRateEntry Usable(double rate, int32_t block, int32_t fft, int32_t fftBlocks)
{
    // Every usable entry has FIR mode 0 and chunk length 64.
    return SubchRateEntry{rate, block, 0, 64, fft, fftBlocks};
}

constexpr SubchRateEntry Unusable(double rate)
{
    // Block length 0 is the field FindSubchRateEntry tests to skip an entry.
    return SubchRateEntry{rate, 0, -1, 64, 0, 0};
}

// Rows common to every rate index from 500 kHz down.
#define SUBCH_LOW_RATES(block62k, fft62k, blocks62k, blocks15k)                                                  \
    Usable(500000.0, 1984, 2048, 32), Usable(250000.0, 1984, 2048, 32), Usable(125000.0, 1984, 2048, 32),     \
        Usable(62500.0, block62k, fft62k, blocks62k), Usable(31250.0, 960, 1024, 16),                         \
        Usable(15625.0, 448, 512, blocks15k), Usable(7812.5, 448, 512, 8), Usable(3906.25, 192, 256, 4),     \
        Usable(1953.125, 64, 128, 2), Usable(976.5625, 64, 128, 2)

// Rows are indexed by rate index, and each column halves the rate, starting from 2 MHz. Rate
// indices 0 and 1 are identical. Index 2 uses block 960 and FFT 1024 at 62.5 kHz. Only index 3 can
// use 2 MHz.
constexpr SubchRateEntry kTable[SUBCHRATE_RATES][SUBCHRATE_ENTRIES] = {
    {Unusable(2000000.0), Unusable(1000000.0), SUBCH_LOW_RATES(1984, 2048, 32, 8)},
    {Unusable(2000000.0), Unusable(1000000.0), SUBCH_LOW_RATES(1984, 2048, 32, 8)},
    {Unusable(2000000.0), Unusable(1000000.0), SUBCH_LOW_RATES(960, 1024, 16, 16)},
    {Usable(2000000.0, 1984, 2048, 32), Unusable(1000000.0), SUBCH_LOW_RATES(960, 1024, 16, 8)},
};

#undef SUBCH_LOW_RATES

} // namespace

const SubchRateEntry* GetSubchRateTable(int32_t rateIdx)
{
    return (rateIdx >= 0 && rateIdx < SUBCHRATE_RATES) ? kTable[rateIdx] : nullptr;
}

const SubchRateEntry* FindSubchRateEntry(int32_t rateIdx, double rate)
{
    const SubchRateEntry* table = GetSubchRateTable(rateIdx);
    if (!table)
        return nullptr;
    // Example: rate index 2 with 62500.0 matches column 3 and gives block 960. 1000000.0 matches
    // column 1, whose block is 0, so the result is nullptr.
    for (int32_t i = 0; i < SUBCHRATE_ENTRIES; ++i)
        if (std::fabs(table[i].rate - rate) <= 1e-7 && table[i].blockLen > 0)
            return &table[i];
    return nullptr;
}

const SubchRateEntry* GetSubchRateEntryForRow(int32_t rateIdx, int32_t code, int32_t row)
{
    // The row is checked before the FIR table lookup, so an out-of-range row never indexes rows.
    if (row < 0 || row >= FIRSET_ROWS)
        return nullptr;
    const FirSetRow* rows = GetFirSetTable(rateIdx, code);
    if (!rows || !FirSetRowValid(rows[row]))
        return nullptr;
    return FindSubchRateEntry(rateIdx, rows[row].subRate);
}
