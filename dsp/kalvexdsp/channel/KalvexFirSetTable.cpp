/*
 * Holds the process-wide filter rows: a three-level array indexed by set (from the demodulation
 * code), channel-rate index and IF-bandwidth row, built once from constant column tables. Most
 * codes share the same rate, bin, fraction and overlap columns and differ only in IF bandwidth and
 * offset; CW, WFM and DAB+ are filled by hand. Readers get a pointer into the live array, writers
 * change only the IF columns, and restoring defaults overwrites the array in place, so those
 * pointers stay valid. The channel code lists and the rate-index lookups are kept beside the rows.
 */
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"

#include <array>

#include "base/DemodCode.h"
#include "base/GuiStatus.h"

namespace {

using RowSet = std::array<FirSetRow, FIRSET_ROWS>;
using Tables = std::array<std::array<RowSet, FIRSET_RATES>, FIRSET_TABLES>;

// Columns shared by codes 1, 2, 4, 5, 6, 7, 9 and 10.
struct CommonRow {
    float rate;
    int32_t bins;
    float fraction;
    int32_t overlap;
};
constexpr CommonRow kCommonRows[FIRSET_ROWS] = {
    {62500.0f, 205, 0.8f, 1},     {31250.0f, 205, 0.8f, 1},     {15625.0f, 197, 0.768f, 1},
    {7812.5f, 197, 0.768f, 1},    {3906.25f, 197, 0.768f, 2},   {1953.125f, 210, 0.8192f, 4},
    {976.5625f, 210, 0.8192f, 8},
};

// IF bandwidth and offset per row of the codes built on the common rows.
struct BwRow {
    int32_t code;
    float bw[FIRSET_ROWS];
    float offset[FIRSET_ROWS];
};
constexpr BwRow kBwRows[] = {
    {EDEMOD_AM, {25000, 9000, 9000, 5000, 2500, 1500, 500}, {}},
    {EDEMOD_SAM, {25000, 9000, 9000, 5000, 2500, 1500, 500}, {}},
    {EDEMOD_RTTY, {9000, 9000, 4000, 2000, 1000, 700, 350}, {}},
    {EDEMOD_FM, {40000, 15000, 12000, 6000, 3000, 1400, 700}, {}},
    {EDEMOD_DSB, {4800, 4800, 4800, 4800, 2400, 1400, 700}, {}},
    {EDEMOD_IQ, {4800, 4800, 4800, 4800, 2400, 1400, 700}, {}},
    {EDEMOD_USB, {2400, 2400, 2400, 2400, 1400, 700, 350}, {1200, 1200, 1200, 1200, 700, 350, 175}},
    {EDEMOD_LSB, {2400, 2400, 2400, 2400, 1400, 700, 350}, {-1200, -1200, -1200, -1200, -700, -350, -175}},
};

// All zero, so its subRate of 0 makes FirSetRowValid false; every slot that no code fills keeps
// this row.
constexpr FirSetRow kEmpty{0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0};

FirSetRow Row(float rate, int32_t bins, float fraction, float bw, float offset, int32_t overlap)
{
    // The FFT size is fixed at 256, and the arguments go into the struct in field order, so bins
    // become shownBins and rate becomes subRate.
    return FirSetRow{256, bins, rate, fraction, bw, offset, overlap};
}

Tables BuildDefaults()
{
    Tables t{};
    // Every slot starts empty, so the WFM rows 3..6 at rate index 0 stay invalid after the loops
    // below.
    for (auto& set : t)
        for (auto& rows : set)
            rows.fill(kEmpty);

    for (const BwRow& b : kBwRows) {
        RowSet rows{};
        for (int32_t r = 0; r < FIRSET_ROWS; ++r) {
            const CommonRow& c = kCommonRows[r];
            // Row r joins the shared columns of row r with the code's own IF values; codes whose
            // offsets are written as {} get 0 Hz.
            rows[r] = Row(c.rate, c.bins, c.fraction, b.bw[r], b.offset[r], c.overlap);
        }
        // One RowSet is copied to all four rate indices, so these codes behave the same at every
        // channel rate.
        for (int32_t i = 0; i < FIRSET_RATES; ++i)
            t[FirSetTableIndex(b.code)][i] = rows;
    }

    // CW: rows 0..3 only.
    RowSet cw{};
    cw.fill(kEmpty);
    cw[0] = Row(7812.5f, 197, 0.768f, 2000.0f, 0.0f, 1);
    cw[1] = Row(3906.25f, 197, 0.768f, 1000.0f, 0.0f, 2);
    cw[2] = Row(1953.125f, 210, 0.8192f, 500.0f, 0.0f, 4);
    cw[3] = Row(976.5625f, 210, 0.8192f, 200.0f, 0.0f, 8);
    for (int32_t i = 0; i < FIRSET_RATES; ++i)
        t[FirSetTableIndex(EDEMOD_CW)][i] = cw;

    // WFM: three rows at 250 kHz, four above.
    RowSet& wfm0 = t[FirSetTableIndex(EDEMOD_WFM)][0];
    wfm0[0] = Row(250000.0f, 205, 0.8f, 150000.0f, 0.0f, 1);
    wfm0[1] = Row(125000.0f, 205, 0.8f, 80000.0f, 0.0f, 1);
    wfm0[2] = Row(62500.0f, 205, 0.8f, 40000.0f, 0.0f, 1);
    for (int32_t i = 1; i < FIRSET_RATES; ++i) {
        RowSet& w = t[FirSetTableIndex(EDEMOD_WFM)][i];
        w[0] = Row(500000.0f, 205, 0.8f, 300000.0f, 0.0f, 1);
        w[1] = Row(250000.0f, 205, 0.8f, 150000.0f, 0.0f, 1);
        w[2] = Row(125000.0f, 205, 0.8f, 80000.0f, 0.0f, 1);
        w[3] = Row(62500.0f, 205, 0.8f, 40000.0f, 0.0f, 1);
    }

    // DAB+: one row, at 2 MHz only.
    t[FirSetTableIndex(EDEMOD_DAB)][3][0] = Row(2000000.0f, 205, 0.8f, 1500000.0f, 0.0f, 1);
    return t;
}

Tables& LiveTables()
{
    // A function-local static, built on the first call and kept for the life of the process.
    static Tables tables = BuildDefaults();
    return tables;
}

constexpr int32_t kHfCodes[FIRSET_MAX_CODES + 1] = {EDEMOD_AM,  EDEMOD_SAM, EDEMOD_CW,  EDEMOD_RTTY,
                                                     EDEMOD_LSB, EDEMOD_USB, EDEMOD_FM,  EDEMOD_WFM,
                                                     EDEMOD_IQ,  0,          0};
constexpr int32_t kVhfCodes[FIRSET_MAX_CODES + 1] = {EDEMOD_AM,  EDEMOD_CW,  EDEMOD_RTTY, EDEMOD_LSB,
                                                      EDEMOD_USB, EDEMOD_FM,  EDEMOD_WFM,  EDEMOD_DAB,
                                                      EDEMOD_IQ,  0,          0};

} // namespace

int32_t FirSetTableIndex(int32_t code)
{
    // Any code outside 2..EDEMOD_LAST maps to set 0, so writing through such a code changes the
    // default set that every other unlisted code also reads.
    return (code >= 2 && code <= EDEMOD_LAST) ? code - 1 : 0;
}

FirSetRow* GetFirSetTable(int32_t rateIdx, int32_t code)
{
    if (rateIdx < 0 || rateIdx >= FIRSET_RATES)
        return nullptr;
    return LiveTables()[FirSetTableIndex(code)][rateIdx].data();
}

int32_t FirSetNearestValidRow(int32_t row, const FirSetRow* rows)
{
    if (!rows)
        return 0;
    // d runs past the largest gap inside 0..6, so a row slightly out of range still reaches a
    // valid row. Example: CW rows are valid 0..3, and row 6 tries 5, (7), 4, (8), then 3, so it
    // returns 3.
    for (int32_t d = 1; d < 2 * FIRSET_ROWS; ++d) {
        const int32_t lower = row - d, upper = row + d;
        if (lower >= 0 && lower < FIRSET_ROWS && FirSetRowValid(rows[lower]))
            return lower;
        if (upper >= 0 && upper < FIRSET_ROWS && FirSetRowValid(rows[upper]))
            return upper;
    }
    // Also reached for a set with no valid row; the caller has to check row 0 itself, as
    // FirSetUsableRow does.
    return 0;
}

int32_t FirSetUsableRow(int32_t row, const FirSetRow* rows)
{
    if (!rows)
        return -1;
    if (row >= 0 && row < FIRSET_ROWS && FirSetRowValid(rows[row]))
        return row;
    const int32_t nearest = FirSetNearestValidRow(row, rows);
    // Example: DAB+ at rate index 0 has no valid row, so nearest is 0, rows[0] is empty, and the
    // result is -1.
    return FirSetRowValid(rows[nearest]) ? nearest : -1;
}

bool FirSetWriteEntry(int32_t rateIdx, int32_t code, int32_t row, float bandwidth, float offset)
{
    // DAB+ has a single fixed row, and any row outside 0..6 would write past the seven-row set.
    if (code == EDEMOD_DAB || row < 0 || row >= FIRSET_ROWS)
        return false;
    FirSetRow* rows = GetFirSetTable(rateIdx, code);
    if (!rows)
        return false;
    rows[row].ifBandwidth = bandwidth;
    rows[row].ifOffset = offset;
    return true;
}

void FirSetTableRestoreDefaults()
{
    // Assigns into the same static object, which also discards every IF bandwidth and offset the
    // user has written.
    LiveTables() = BuildDefaults();
}

const int32_t* GetChannelDemodCodes(int32_t channel)
{
    if (channel == 0 || channel == 1)
        return kHfCodes;
    if (channel == 2 || channel == 3)
        return kVhfCodes;
    return nullptr;
}

bool ChannelAcceptsDemodCode(int32_t channel, int32_t code)
{
    const int32_t* codes = GetChannelDemodCodes(channel);
    // 0 ends the list, so it can never be a member.
    if (!codes || code == 0)
        return false;
    // The arrays hold one more slot than this bound, so each list has a 0 terminator even when it
    // is full.
    for (int32_t i = 0; i < FIRSET_MAX_CODES && codes[i] != 0; ++i)
        if (codes[i] == code)
            return true;
    return false;
}

int32_t ChannelRateIndex(double channelRate)
{
    for (int32_t i = 0; i < FIRSET_RATES; ++i)
        if (channelRate == (double)ChannelRateOfIndex(i))
            return i;
    return -1;
}

int32_t ChannelRateOfIndex(int32_t rateIdx)
{
    return GuiStatusSampleRate(rateIdx);
}
