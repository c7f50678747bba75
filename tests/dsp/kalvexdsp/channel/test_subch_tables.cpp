// Sub-channel filter rows, the sub-channel rate table, the nearest-row
// search and the channels' demodulation code lists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "dsp/kalvexdsp/channel/KalvexSubchRateTable.h"

namespace {

// Restoring the defaults both before and after each test matters because FirSetWriteEntry edits
// table state that the tests share. Without it, the write test's edits to code 6 and to the
// default set would leak into the other fixture tests.
class FirSetTest : public ::testing::Test {
protected:
    void SetUp() override { FirSetTableRestoreDefaults(); }
    void TearDown() override { FirSetTableRestoreDefaults(); }
};

// Expected values for rows 0 to 6. The sub-rate halves from row to row, from 62500 down to
// 976.5625, while overlap grows as 1, 1, 1, 1, 2, 4, 8 at the lowest rates.
struct CommonRowCase {
    int32_t row;
    float rate;
    int32_t bins;
    float fraction;
    int32_t overlap;
};
const CommonRowCase kCommon[] = {
    {0, 62500.0f, 205, 0.8f, 1},     {1, 31250.0f, 205, 0.8f, 1},     {2, 15625.0f, 197, 0.768f, 1},
    {3, 7812.5f, 197, 0.768f, 1},    {4, 3906.25f, 197, 0.768f, 2},   {5, 1953.125f, 210, 0.8192f, 4},
    {6, 976.5625f, 210, 0.8192f, 8},
};

TEST_F(FirSetTest, CommonRowsAreTheSameForEveryRateAndCode)
{
    // The list includes the unknown codes 12 and -3, so the default rows must also serve codes
    // with no table of their own. Codes 3, 8 and 11 are absent because their rows are checked
    // separately in kSpecial.
    for (int32_t code : {0, 1, 2, 4, 5, 6, 7, 9, 10, 12, -3}) {
        for (int32_t rate = 0; rate < 4; ++rate) {
            const FirSetRow* rows = GetFirSetTable(rate, code);
            ASSERT_NE(rows, nullptr);
            for (const auto& c : kCommon) {
                SCOPED_TRACE(testing::Message() << "code " << code << " rate " << rate << " row " << c.row);
                EXPECT_EQ(rows[c.row].fftSize, 256);
                EXPECT_EQ(rows[c.row].shownBins, c.bins);
                EXPECT_EQ(rows[c.row].subRate, c.rate);
                EXPECT_FLOAT_EQ(rows[c.row].shownFraction, c.fraction);
                EXPECT_EQ(rows[c.row].overlap, c.overlap);
            }
        }
    }
}

// An empty offset initialiser leaves all seven offsets at zero. Only codes 5 and 6 expect a
// non-zero offset.
struct BwCase {
    int32_t code;
    float bw[7];
    float offset[7];
};
// The code 6 offsets are half the bandwidth and the code 5 offsets are minus half. For example,
// row 4 has bandwidth 1400 and offsets of +700 and -700.
const BwCase kBw[] = {
    {1, {25000, 9000, 9000, 5000, 2500, 1500, 500}, {}},
    {0, {25000, 9000, 9000, 5000, 2500, 1500, 500}, {}},
    {2, {25000, 9000, 9000, 5000, 2500, 1500, 500}, {}},
    {4, {9000, 9000, 4000, 2000, 1000, 700, 350}, {}},
    {7, {40000, 15000, 12000, 6000, 3000, 1400, 700}, {}},
    {9, {4800, 4800, 4800, 4800, 2400, 1400, 700}, {}},
    {10, {4800, 4800, 4800, 4800, 2400, 1400, 700}, {}},
    {6, {2400, 2400, 2400, 2400, 1400, 700, 350}, {1200, 1200, 1200, 1200, 700, 350, 175}},
    {5, {2400, 2400, 2400, 2400, 1400, 700, 350}, {-1200, -1200, -1200, -1200, -700, -350, -175}},
};

TEST_F(FirSetTest, IfBandwidthAndOffsetByCode)
{
    // Each rate index is checked because these rows do not depend on the channel rate.
    for (const auto& c : kBw)
        for (int32_t rate = 0; rate < 4; ++rate)
            for (int32_t r = 0; r < 7; ++r) {
                const FirSetRow& row = GetFirSetTable(rate, c.code)[r];
                EXPECT_EQ(row.ifBandwidth, c.bw[r]) << "code " << c.code << " row " << r;
                EXPECT_EQ(row.ifOffset, c.offset[r]) << "code " << c.code << " row " << r;
            }
}

// These rows depend on the rate index as well as the code. The code 3 rows 0 to 3 reuse the rate,
// bins, fraction and overlap of common rows 3 to 6, with narrower bandwidths from 2000 down to
// 200.
struct SpecialRow {
    int32_t code, rate, row;
    float subRate, fraction, bw;
    int32_t bins, overlap;
};
// For code 8 at index 0, row 0 runs at 250000, which is the full rate of ChannelRateOfIndex(0). At
// index 1, row 0 runs at 500000.
const SpecialRow kSpecial[] = {
    {3, 0, 0, 7812.5f, 0.768f, 2000, 197, 1},       {3, 2, 1, 3906.25f, 0.768f, 1000, 197, 2},
    {3, 3, 2, 1953.125f, 0.8192f, 500, 210, 4},     {3, 1, 3, 976.5625f, 0.8192f, 200, 210, 8},
    {8, 0, 0, 250000, 0.8f, 150000, 205, 1},        {8, 0, 1, 125000, 0.8f, 80000, 205, 1},
    {8, 0, 2, 62500, 0.8f, 40000, 205, 1},          {8, 1, 0, 500000, 0.8f, 300000, 205, 1},
    {8, 2, 1, 250000, 0.8f, 150000, 205, 1},        {8, 3, 2, 125000, 0.8f, 80000, 205, 1},
    {8, 3, 3, 62500, 0.8f, 40000, 205, 1},          {11, 3, 0, 2000000, 0.8f, 1500000, 205, 1},
};

TEST_F(FirSetTest, CwWfmAndDabRows)
{
    for (const auto& s : kSpecial) {
        const FirSetRow& row = GetFirSetTable(s.rate, s.code)[s.row];
        SCOPED_TRACE(testing::Message() << "code " << s.code << " rate " << s.rate << " row " << s.row);
        EXPECT_EQ(row.fftSize, 256);
        EXPECT_EQ(row.subRate, s.subRate);
        EXPECT_FLOAT_EQ(row.shownFraction, s.fraction);
        EXPECT_EQ(row.ifBandwidth, s.bw);
        EXPECT_EQ(row.ifOffset, 0.0f);
        EXPECT_EQ(row.shownBins, s.bins);
        EXPECT_EQ(row.overlap, s.overlap);
    }
}

struct EmptyRow {
    int32_t code, rate, row;
};
// Code 3 has nothing from row 4 on. Code 8 at index 0 stops after row 2, yet at index 3 row 3 is
// still valid. Code 11 is valid only at row 0 of index 3.
const EmptyRow kEmpty[] = {
    {3, 0, 4}, {3, 3, 6}, {8, 0, 3}, {8, 0, 6}, {8, 1, 4}, {8, 3, 6}, {11, 0, 0}, {11, 2, 0}, {11, 3, 1}, {11, 3, 6},
};

TEST_F(FirSetTest, EmptyRowsHaveNoRateAndNoFft)
{
    for (const auto& e : kEmpty) {
        const FirSetRow& row = GetFirSetTable(e.rate, e.code)[e.row];
        EXPECT_FALSE(FirSetRowValid(row)) << "code " << e.code << " rate " << e.rate << " row " << e.row;
        // An invalid row also carries an fftSize of 0, not only a missing rate.
        EXPECT_EQ(row.fftSize, 0);
    }
}

TEST_F(FirSetTest, NoTableOutsideTheRateIndices)
{
    EXPECT_EQ(GetFirSetTable(-1, 1), nullptr);
    EXPECT_EQ(GetFirSetTable(4, 1), nullptr);
    // Codes 0 and 42 get the same pointer as code 1, so one default array serves them all. The
    // write test relies on this. Code 2 has its own array even though its values match.
    EXPECT_EQ(GetFirSetTable(1, 1), GetFirSetTable(1, 0));
    EXPECT_EQ(GetFirSetTable(1, 1), GetFirSetTable(1, 42));
    EXPECT_NE(GetFirSetTable(1, 1), GetFirSetTable(1, 2));
}

struct NearestCase {
    int32_t code, rate, row, nearest, usable;
};
// The nearest column comes from FirSetNearestValidRow and the usable column from FirSetUsableRow.
// Usable keeps a valid row as it is and otherwise takes the nearest valid row. Nearest skips the
// row itself: code 8 row 2 is valid yet gives 1, while usable gives 2.
const NearestCase kNearest[] = {
    {8, 0, 5, 2, 2},   // WFM at 250 kHz: down first
    {8, 0, 2, 1, 2},   // a valid row still looks at its neighbours
    {8, 0, 6, 2, 2},
    {8, 1, 6, 3, 3},
    {3, 0, 5, 3, 3},   // CW: rows 0..3
    {3, 0, 4, 3, 3},
    {1, 2, 3, 2, 3},   // lower neighbour first at equal distance
    {1, 2, 0, 1, 0},
    {11, 3, 4, 0, 0},  // DAB+: row 0 only
    {11, 0, 0, 0, -1}, // nothing valid at all
    {1, 0, 9, 6, 6},   // out of range rows search into 0..6
    {1, 0, -2, 0, 0},
};

TEST_F(FirSetTest, NearestValidRow)
{
    for (const auto& c : kNearest) {
        const FirSetRow* rows = GetFirSetTable(c.rate, c.code);
        EXPECT_EQ(FirSetNearestValidRow(c.row, rows), c.nearest) << "code " << c.code << " row " << c.row;
        EXPECT_EQ(FirSetUsableRow(c.row, rows), c.usable) << "code " << c.code << " row " << c.row;
    }
    // With no table, the nearest search falls back to 0 while the usable search reports -1. The
    // same split appears for code 11 at index 0, which has no valid rows.
    EXPECT_EQ(FirSetNearestValidRow(3, nullptr), 0);
    EXPECT_EQ(FirSetUsableRow(3, nullptr), -1);
}

TEST_F(FirSetTest, WriteEntryChangesOnlyTheNamedRow)
{
    // The arguments are rate index, code, row, bandwidth and offset. The checks below show that
    // the write touches only that rate index's copy of that code's row.
    ASSERT_TRUE(FirSetWriteEntry(2, 6, 4, 1800.0f, 950.0f));
    EXPECT_EQ(GetFirSetTable(2, 6)[4].ifBandwidth, 1800.0f);
    EXPECT_EQ(GetFirSetTable(2, 6)[4].ifOffset, 950.0f);
    EXPECT_EQ(GetFirSetTable(1, 6)[4].ifBandwidth, 1400.0f);
    EXPECT_EQ(GetFirSetTable(2, 5)[4].ifBandwidth, 1400.0f);
    EXPECT_EQ(GetFirSetTable(2, 6)[3].ifBandwidth, 2400.0f);
    // The sub-rate keeps its default, so a write replaces only the bandwidth and the offset.
    EXPECT_EQ(GetFirSetTable(2, 6)[4].subRate, 3906.25f);
    // The default set serves code 1 and unknown codes alike.
    ASSERT_TRUE(FirSetWriteEntry(0, 1, 0, 20000.0f, 0.0f));
    // Reading through code 0 shows the write to code 1, because both share one array.
    EXPECT_EQ(GetFirSetTable(0, 0)[0].ifBandwidth, 20000.0f);

    // The write is refused even though this code 11 row is valid, and the 1.5 MHz bandwidth stays
    // in place.
    EXPECT_FALSE(FirSetWriteEntry(3, 11, 0, 1.0f, 0.0f));
    EXPECT_EQ(GetFirSetTable(3, 11)[0].ifBandwidth, 1500000.0f);
    EXPECT_FALSE(FirSetWriteEntry(4, 1, 0, 1.0f, 0.0f));
    EXPECT_FALSE(FirSetWriteEntry(0, 1, 7, 1.0f, 0.0f));
    EXPECT_FALSE(FirSetWriteEntry(0, 1, -1, 1.0f, 0.0f));

    FirSetTableRestoreDefaults();
    EXPECT_EQ(GetFirSetTable(2, 6)[4].ifBandwidth, 1400.0f);
    EXPECT_EQ(GetFirSetTable(0, 1)[0].ifBandwidth, 25000.0f);
}

TEST(ChannelCodes, ListsPerChannel)
{
    // The lists are not sorted; 10 comes after 8 or 11. Channels 0 and 1 carry code 2 but not 11,
    // and channels 2 and 3 carry code 11 but not 2.
    const std::vector<int32_t> hf = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const std::vector<int32_t> vhf = {1, 3, 4, 5, 6, 7, 8, 11, 10};
    for (int32_t ch = 0; ch < 4; ++ch) {
        const int32_t* codes = GetChannelDemodCodes(ch);
        ASSERT_NE(codes, nullptr);
        std::vector<int32_t> got;
        // Reading stops at the first 0 or at FIRSET_MAX_CODES, so 0 acts as the terminator.
        for (int32_t i = 0; i < FIRSET_MAX_CODES && codes[i] != 0; ++i)
            got.push_back(codes[i]);
        EXPECT_EQ(got, ch < 2 ? hf : vhf) << "channel " << ch;
    }
    EXPECT_EQ(GetChannelDemodCodes(4), nullptr);
    EXPECT_EQ(GetChannelDemodCodes(-1), nullptr);
}

TEST(ChannelCodes, Acceptance)
{
    struct Case {
        int32_t channel, code;
        bool accepted;
    };
    // Code 9 has FIR rows but is in no channel's list, so every channel refuses it. Code 0 and
    // channel 5 are refused as well.
    const Case cases[] = {
        {0, 2, true},   {2, 2, false}, {3, 2, false}, {0, 11, false}, {1, 11, false}, {2, 11, true},
        {0, 9, false},  {1, 9, false}, {2, 9, false}, {3, 9, false},  {1, 10, true},  {3, 8, true},
        {0, 0, false},  {5, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChannelAcceptsDemodCode(c.channel, c.code), c.accepted) << c.channel << "/" << c.code;
}

TEST(ChannelRates, IndexAndRate)
{
    // Only the exact channel rates map to indices 0 to 3. Any other rate, such as 2048000 or 0,
    // gives -1.
    EXPECT_EQ(ChannelRateIndex(250000), 0);
    EXPECT_EQ(ChannelRateIndex(500000), 1);
    EXPECT_EQ(ChannelRateIndex(1000000), 2);
    EXPECT_EQ(ChannelRateIndex(2000000), 3);
    EXPECT_EQ(ChannelRateIndex(2048000), -1);
    EXPECT_EQ(ChannelRateIndex(0), -1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ChannelRateIndex(ChannelRateOfIndex(i)), i);
    // An index outside 0 to 3 gives a rate of 0, which ChannelRateIndex in turn maps to -1.
    EXPECT_EQ(ChannelRateOfIndex(4), 0);
    EXPECT_EQ(ChannelRateOfIndex(-1), 0);
}

struct RateEntryCase {
    int32_t rateIdx;
    double rate;
    int32_t block, firMode, chunk, fft, fftBlocks;
};
// The block length falls with the rate from 1984 down to 64. With the 64-sample chunk this gives
// FFT sizes from 2048 down to 128. The 2 MHz entry is only reachable at index 3.
const RateEntryCase kRateEntries[] = {
    {3, 2000000.0, 1984, 0, 64, 2048, 32},
    {0, 500000.0, 1984, 0, 64, 2048, 32},   {2, 250000.0, 1984, 0, 64, 2048, 32},
    {1, 125000.0, 1984, 0, 64, 2048, 32},   {0, 62500.0, 1984, 0, 64, 2048, 32},
    {1, 62500.0, 1984, 0, 64, 2048, 32},    {2, 62500.0, 960, 0, 64, 1024, 16},
    {3, 62500.0, 960, 0, 64, 1024, 16},     {0, 31250.0, 960, 0, 64, 1024, 16},
    {3, 15625.0, 448, 0, 64, 512, 8},       {2, 15625.0, 448, 0, 64, 512, 16},
    {1, 7812.5, 448, 0, 64, 512, 8},        {0, 3906.25, 192, 0, 64, 256, 4},
    {2, 1953.125, 64, 0, 64, 128, 2},       {3, 976.5625, 64, 0, 64, 128, 2},
};

TEST(SubchRateTable, Entries)
{
    for (const auto& c : kRateEntries) {
        const SubchRateEntry* e = FindSubchRateEntry(c.rateIdx, c.rate);
        ASSERT_NE(e, nullptr) << c.rateIdx << " " << c.rate;
        SCOPED_TRACE(testing::Message() << "rate index " << c.rateIdx << " rate " << c.rate);
        EXPECT_EQ(e->rate, c.rate);
        EXPECT_EQ(e->blockLen, c.block);
        EXPECT_EQ(e->firMode, c.firMode);
        EXPECT_EQ(e->chunkLen, c.chunk);
        EXPECT_EQ(e->fftSize, c.fft);
        EXPECT_EQ(e->fftBlocks, c.fftBlocks);
        // This holds in every entry: the FFT covers a block plus one chunk, for example 960 + 64 =
        // 1024.
        EXPECT_EQ(e->fftSize, e->blockLen + 64);
    }
}

TEST(SubchRateTable, UnusableRates)
{
    for (int32_t i = 0; i < 4; ++i) {
        const SubchRateEntry* table = GetSubchRateTable(i);
        ASSERT_NE(table, nullptr);
        // Every table starts at 2 MHz, and entry 11 is 2000000 / 2048 = 976.5625.
        EXPECT_EQ(table[0].rate, 2000000.0);
        EXPECT_EQ(table[11].rate, 976.5625);
        EXPECT_EQ(FindSubchRateEntry(i, 1000000.0), nullptr);
        // A firMode of -1 marks an entry that FindSubchRateEntry never returns. The 1 MHz entry
        // has it in every table, and the 2 MHz entry has it below index 3.
        EXPECT_EQ(table[1].firMode, -1);
        // 488.28125 is half the lowest rate and has no entry. A rate 0.001 away from 62500 is also
        // too far to match.
        EXPECT_EQ(FindSubchRateEntry(i, 488.28125), nullptr);
        EXPECT_EQ(FindSubchRateEntry(i, 62500.001), nullptr);
        // 1e-7 Hz is close enough.
        EXPECT_NE(FindSubchRateEntry(i, 62500.0 + 5e-8), nullptr);
        if (i < 3) {
            EXPECT_EQ(FindSubchRateEntry(i, 2000000.0), nullptr);
            EXPECT_EQ(table[0].firMode, -1);
        }
    }
    EXPECT_EQ(GetSubchRateTable(4), nullptr);
    EXPECT_EQ(FindSubchRateEntry(-1, 62500.0), nullptr);
}

TEST(SubchRateTable, EntryOfARow)
{
    // The test is not in the fixture, so the defaults are restored here in case an earlier write
    // changed them.
    FirSetTableRestoreDefaults();
    // The lookup reads the sub-rate of the row and finds it in that index's rate table. AM row 6
    // gives 976.5625.
    const SubchRateEntry* e = GetSubchRateEntryForRow(0, EDEMOD_AM, 6);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->rate, 976.5625);
    e = GetSubchRateEntryForRow(3, EDEMOD_WFM, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->rate, 500000.0);
    EXPECT_EQ(e->blockLen, 1984);
    e = GetSubchRateEntryForRow(3, EDEMOD_DAB, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->rate, 2000000.0);
    // The result is null when the row holds no rate, when the row is out of range, or when the
    // rate index is invalid.
    EXPECT_EQ(GetSubchRateEntryForRow(0, EDEMOD_WFM, 5), nullptr);
    EXPECT_EQ(GetSubchRateEntryForRow(0, EDEMOD_AM, 7), nullptr);
    EXPECT_EQ(GetSubchRateEntryForRow(4, EDEMOD_AM, 0), nullptr);
    EXPECT_EQ(GetSubchRateEntryForRow(0, EDEMOD_CW, 4), nullptr);
}

} // namespace
