// "orvanedemod.gst": demodulator records and IF-bandwidth preset tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/AppDemodSettings.h"
#include "app/settings_test_util.h"

using namespace settings_test;

namespace {

// The header is the 10-byte magic plus a 4-byte length, and 8 records of 33 bytes follow it, so
// the tables start at byte 278. The 11 tables times 4 rate indexes times 7 rows times 8 bytes add
// 2464 more, which gives the 2742-byte file checked below.
constexpr std::size_t kTablesOffset = 14 + 8 * 33;   // 278

// Builds the file in a stack buffer of kAppDemodFileSize bytes, then copies it to Bytes so a test
// can edit single bytes before loading it.
Bytes DemodImage(const AppDemodSettings& d)
{
    unsigned char image[kAppDemodFileSize];
    AppGuiBuildDemodFile(d, image);
    return Bytes(image, image + sizeof(image));
}

struct Loaded {
    SettingsLoadResult result;
    AppDemodSettings demod;
    std::string messages;
};

// Writes the image under kAppDemodFileName in a fresh temporary folder and loads it over a copy of
// start. A field the loader does not take therefore keeps start's value, and the tests compare
// against that. Stderr is captured so tests can check what the loader reported.
Loaded LoadImage(const Bytes& image, const AppDemodSettings& start = AppDemodSettingsDefaults())
{
    TempDir dir;
    WriteBytes(dir / kAppDemodFileName, image);
    // NotFound is only a placeholder here; the load call always overwrites it.
    Loaded out{SettingsLoadResult::NotFound, start, {}};
    testing::internal::CaptureStderr();
    out.result = AppGuiLoadDemodFile(dir.path(), &out.demod);
    out.messages = testing::internal::GetCapturedStderr();
    return out;
}

// Every record and every entry different from the defaults and from each
// other (all valid).
AppDemodSettings DistinctSettings()
{
    AppDemodSettings d = AppDemodSettingsDefaults();
    const int32_t rates[4] = {250000, 500000, 1000000, 2000000};
    // Record i gets zoom 1 << i, a rate cycling through the four, offset -1000.25 * (i + 1),
    // alternating active, code i + 2 and row (i + 1) % 7. For example, record 5 has zoom 32 and
    // row 6.
    for (int i = 0; i < kAppDemodRecords; ++i)
        d.records[i] = AppDemodRecord{2048, 1 << i, rates[i % 4], 0, -1000.25 * (i + 1), i % 2 == 0, i + 2, (i + 1) % 7};
    // The bandwidth is 100000 * (t + 1) + 1000 * r + 10 * w + 1, so t = 2, r = 1, w = 3 gives
    // 301031 with offset -213. The + 1 keeps every bandwidth non-zero, and all values stay exact
    // in a float.
    for (int t = 0; t < kAppBwTableCount; ++t)
        for (int r = 0; r < kAppBwRateIndexes; ++r)
            for (int w = 0; w < kAppBwRows; ++w)
                d.bwTables[t][r][w] = AppBwEntry{float(100000 * (t + 1) + 1000 * r + 10 * w + 1),
                                                 -float(t * 100 + r * 10 + w)};
    return d;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

} // namespace

// Each row gives a code, a rate index and the seven expected bandwidths and offsets. An empty {}
// means all offsets are zero, as for codes 5 and 6, which are the only rows with non-zero offsets.
TEST(AppDemodDefaults, BuiltinTables)
{
    const AppDemodSettings d = AppDemodSettingsDefaults();
    struct Row {
        int32_t code;
        int rate;
        float bw[7];
        float ofs[7];
    };
    const Row rows[] = {
        {1, 0, {25000, 9000, 9000, 5000, 2500, 1500, 500}, {}},
        {0, 2, {25000, 9000, 9000, 5000, 2500, 1500, 500}, {}},
        {2, 3, {25000, 9000, 9000, 5000, 2500, 1500, 500}, {}},
        {3, 1, {2000, 1000, 500, 200, 0, 0, 0}, {}},
        {4, 0, {9000, 9000, 4000, 2000, 1000, 0, 0}, {}},
        {5, 2, {2400, 2400, 2400, 2400, 1400, 700, 350}, {-1200, -1200, -1200, -1200, -700, -350, -175}},
        {6, 3, {2400, 2400, 2400, 2400, 1400, 700, 350}, {1200, 1200, 1200, 1200, 700, 350, 175}},
        {7, 1, {40000, 15000, 12000, 6000, 3000, 1400, 700}, {}},
        {8, 0, {150000, 80000, 40000, 0, 0, 0, 0}, {}},
        {8, 1, {300000, 150000, 80000, 40000, 0, 0, 0}, {}},
        {8, 3, {300000, 150000, 80000, 40000, 0, 0, 0}, {}},
        {9, 0, {4800, 4800, 4800, 4800, 2400, 1400, 700}, {}},
        {10, 2, {4800, 4800, 4800, 4800, 2400, 1400, 700}, {}},
        {11, 0, {0, 0, 0, 0, 0, 0, 0}, {}},
        {11, 3, {1500000, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Row& row : rows) {
        // AppGuiBwTable takes a non-const pointer, hence the cast. The argument order is rate
        // index, then code.
        const AppBwEntry* t = AppGuiBwTable(row.rate, row.code, const_cast<AppDemodSettings*>(&d));
        ASSERT_NE(t, nullptr);
        for (int w = 0; w < 7; ++w) {
            // The unary plus hands EXPECT_EQ a copy of the field rather than a reference to it.
            EXPECT_EQ(+t[w].fBandwidth, row.bw[w]) << "code " << row.code << " rate " << row.rate << " row " << w;
            EXPECT_EQ(+t[w].fOffset, row.ofs[w]) << "code " << row.code << " rate " << row.rate << " row " << w;
        }
    }
    const AppDemodRecord r = AppDemodRecordDefaults();
    // The default record compared byte for byte: block 2048, zoom 1, rate 250000, sub-channel 0,
    // offset 0, active, code 1, row 0.
    EXPECT_EQ(RecordBytes(r), RecordBytes(AppDemodRecord{2048, 1, 250000, 0, 0.0, true, 1, 0}));
}

// Codes 1 and 0, negative codes and codes above 11 all select table 0. Codes 2 to 11 select table
// code - 1. A rate index outside 0..3 returns nullptr.
TEST(AppDemodTables, CodeAndRateSelectTheTable)
{
    AppDemodSettings d = AppDemodSettingsDefaults();
    for (int32_t code : {1, 0, -3, 12, 1000})
        EXPECT_EQ(AppGuiBwTable(2, code, &d), d.bwTables[0][2]) << code;
    for (int32_t code = 2; code <= 11; ++code)
        EXPECT_EQ(AppGuiBwTable(1, code, &d), d.bwTables[code - 1][1]) << code;
    EXPECT_EQ(AppGuiBwTable(4, 5, &d), nullptr);
    EXPECT_EQ(AppGuiBwTable(-1, 5, &d), nullptr);
}

TEST(AppDemodFile, WrittenAndReadBackRoundTrips)
{
    const AppDemodSettings distinct = DistinctSettings();
    TempDir dir;
    ASSERT_TRUE(AppGuiSaveDemodFile(dir.path(), distinct));
    const Bytes image = ReadBytes(dir / kAppDemodFileName);
    ASSERT_EQ(image.size(), 2742u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 10), "DEMODGST03");
    // The length field counts the bytes after the header: 2742 - 14 = 2728.
    EXPECT_EQ(Get<int32_t>(image, 10), 2728);
    // Byte 183 is the zoom of record 5, which DistinctSettings sets to 1 << 5 = 32.
    EXPECT_EQ(Get<int32_t>(image, 14 + 33 * 5 + 4), 32);   // zoom of spare record 1

    // The nesting: for rate index, for row, the default table then codes 2..11.
    for (int r = 0; r < 4; ++r)
        for (int w = 0; w < 7; ++w)
            for (int t = 0; t < 11; ++t) {
                // For example, r = 1, w = 2, t = 3 lands at 278 + ((9 * 11) + 3) * 8 = 1094.
                const std::size_t at = kTablesOffset + ((r * 7 + w) * 11 + t) * 8;
                EXPECT_EQ(Get<float>(image, at), distinct.bwTables[t][r][w].fBandwidth);
                EXPECT_EQ(Get<float>(image, at + 4), distinct.bwTables[t][r][w].fOffset);
            }

    AppDemodSettings loaded = AppDemodSettingsDefaults();
    EXPECT_EQ(AppGuiLoadDemodFile(dir.path(), &loaded), SettingsLoadResult::Loaded);
    EXPECT_EQ(RecordBytes(loaded), RecordBytes(distinct));
}

TEST(AppDemodFile, HeaderMustMatchExactly)
{
    const Bytes good = DemodImage(DistinctSettings());
    // The values tried are one too few, one too many, zero, negative, and the whole file size in
    // place of the payload size. Each is rejected and leaves the defaults untouched.
    for (int32_t len : {2727, 2729, 0, -1, 2742}) {
        Bytes image = good;
        Put<int32_t>(image, 10, len);
        const Loaded r = LoadImage(image);
        EXPECT_EQ(r.result, SettingsLoadResult::Rejected) << len;
        EXPECT_EQ(RecordBytes(r.demod), RecordBytes(AppDemodSettingsDefaults())) << len;
    }
    Bytes wrongMagic = good;
    // Byte 9 is the last character of the magic.
    wrongMagic[9] = '2';   // "DEMODGST02"
    // 13 bytes hold the magic and only three bytes of the length field.
    const Bytes shortHeader(good.begin(), good.begin() + 13);
    for (const Bytes* image : std::initializer_list<const Bytes*>{&wrongMagic, &shortHeader}) {
        const Loaded r = LoadImage(*image);
        EXPECT_EQ(r.result, SettingsLoadResult::Rejected);
        // The message must name the file it refers to.
        EXPECT_NE(r.messages.find("orvanedemod.gst"), std::string::npos);
        EXPECT_EQ(RecordBytes(r.demod), RecordBytes(AppDemodSettingsDefaults()));
    }
}

TEST(AppDemodFile, ShortFileUpdatesExactlyTheCompleteItems)
{
    const AppDemodSettings distinct = DistinctSettings();
    const Bytes full = DemodImage(distinct);
    const AppDemodSettings start = AppDemodSettingsDefaults();

    // Cut inside the fourth record: records 0..2 are taken, nothing else.
    {
        // 14 + 99 + 20 = 133 bytes, which ends 20 bytes into record 3. The result is Truncated,
        // and only records 0 to 2 are applied.
        const Bytes image(full.begin(), full.begin() + 14 + 33 * 3 + 20);
        const Loaded r = LoadImage(image, start);
        EXPECT_EQ(r.result, SettingsLoadResult::Truncated);
        AppDemodSettings expected = start;
        for (int i = 0; i < 3; ++i)
            expected.records[i] = distinct.records[i];
        EXPECT_EQ(RecordBytes(r.demod), RecordBytes(expected));
    }
    // Cut inside the sixth entry: all records and the first five entries in
    // file order (rate 0, row 0, tables 0..4).
    {
        // 278 + 40 + 3 = 321 bytes: five whole entries and 3 bytes of the sixth. In file order
        // those five are rate 0, row 0, tables 0 to 4.
        const Bytes image(full.begin(), full.begin() + kTablesOffset + 8 * 5 + 3);
        const Loaded r = LoadImage(image, start);
        EXPECT_EQ(r.result, SettingsLoadResult::Truncated);
        AppDemodSettings expected = start;
        std::memcpy(expected.records, distinct.records, sizeof(expected.records));
        for (int t = 0; t < 5; ++t)
            expected.bwTables[t][0][0] = distinct.bwTables[t][0][0];
        EXPECT_EQ(RecordBytes(r.demod), RecordBytes(expected));
    }
    // A longer file: the extra bytes are ignored.
    {
        Bytes image = full;
        // Appending 100 bytes of 0x7F still gives Loaded, not a rejection.
        image.resize(image.size() + 100, 0x7F);
        const Loaded r = LoadImage(image, start);
        EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
        EXPECT_EQ(RecordBytes(r.demod), RecordBytes(distinct));
    }
}

// A case with its name, a change written into the stored record, and the value the loader is
// expected to produce for it.
struct RecordCase {
    const char* name;
    void (*store)(AppDemodRecord&);
    void (*expect)(AppDemodRecord&);
};

// Lets gtest print the case's name instead of its raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppDemodRecordValidateTest : public ::testing::TestWithParam<RecordCase> {};

// Only record 2 of ChangedDemod is altered. The result must still be Loaded, so a bad field is
// replaced on its own, and every other field and record must match.
TEST_P(AppDemodRecordValidateTest, BadFieldFallsBackAndOthersAreKept)
{
    const RecordCase& c = GetParam();
    AppDemodSettings stored = ChangedDemod();
    c.store(stored.records[2]);
    AppDemodSettings expected = ChangedDemod();
    c.expect(expected.records[2]);
    const Loaded r = LoadImage(DemodImage(stored));
    EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
    EXPECT_EQ(RecordBytes(r.demod), RecordBytes(expected));
}

// Each bad value falls back (block 2048, zoom 1, rate 250000, sub-channel 0, offset 0, code AM,
// row 0). The valid values zoom 2, rate 2000000, offset -1e6 and row 6 are kept. A raw byte 2 in
// the active flag reads back as true.
const RecordCase kRecordCases[] = {
    {"BlockLen1024", [](AppDemodRecord& r) { r.nBlockLen = 1024; }, [](AppDemodRecord& r) { r.nBlockLen = 2048; }},
    {"BlockLenNegative", [](AppDemodRecord& r) { r.nBlockLen = -2048; }, [](AppDemodRecord& r) { r.nBlockLen = 2048; }},
    {"Zoom3", [](AppDemodRecord& r) { r.nZoom = 3; }, [](AppDemodRecord& r) { r.nZoom = 1; }},
    {"Zoom0", [](AppDemodRecord& r) { r.nZoom = 0; }, [](AppDemodRecord& r) { r.nZoom = 1; }},
    {"Zoom1024", [](AppDemodRecord& r) { r.nZoom = 1024; }, [](AppDemodRecord& r) { r.nZoom = 1; }},
    {"Zoom2", [](AppDemodRecord& r) { r.nZoom = 2; }, [](AppDemodRecord& r) { r.nZoom = 2; }},
    {"Rate300000", [](AppDemodRecord& r) { r.nSampleRate = 300000; }, [](AppDemodRecord& r) { r.nSampleRate = 250000; }},
    {"Rate2000000", [](AppDemodRecord& r) { r.nSampleRate = 2000000; }, [](AppDemodRecord& r) { r.nSampleRate = 2000000; }},
    {"SubChannel1", [](AppDemodRecord& r) { r.nSubChannel = 1; }, [](AppDemodRecord& r) { r.nSubChannel = 0; }},
    {"OffsetNaN", [](AppDemodRecord& r) { r.dSubChanOffset = kNaN; }, [](AppDemodRecord& r) { r.dSubChanOffset = 0.0; }},
    {"OffsetInf", [](AppDemodRecord& r) { r.dSubChanOffset = -std::numeric_limits<double>::infinity(); }, [](AppDemodRecord& r) { r.dSubChanOffset = 0.0; }},
    {"Offset2MHz", [](AppDemodRecord& r) { r.dSubChanOffset = 2e6; }, [](AppDemodRecord& r) { r.dSubChanOffset = 0.0; }},
    {"OffsetMinus1MHz", [](AppDemodRecord& r) { r.dSubChanOffset = -1e6; }, [](AppDemodRecord& r) { r.dSubChanOffset = -1e6; }},
    {"ActiveByte2", [](AppDemodRecord& r) { SettingsSetRawByte(&r.bSubChanActive, 2); }, [](AppDemodRecord& r) { r.bSubChanActive = true; }},
    {"Code0", [](AppDemodRecord& r) { r.nDemodCode = 0; }, [](AppDemodRecord& r) { r.nDemodCode = EDEMOD_AM; }},
    {"Code12", [](AppDemodRecord& r) { r.nDemodCode = 12; }, [](AppDemodRecord& r) { r.nDemodCode = EDEMOD_AM; }},
    {"Code1", [](AppDemodRecord& r) { r.nDemodCode = EDEMOD_AM; }, [](AppDemodRecord& r) { r.nDemodCode = EDEMOD_AM; }},
    {"Row7", [](AppDemodRecord& r) { r.nIfBwRow = 7; }, [](AppDemodRecord& r) { r.nIfBwRow = 0; }},
    {"RowNegative", [](AppDemodRecord& r) { r.nIfBwRow = -1; }, [](AppDemodRecord& r) { r.nIfBwRow = 0; }},
    {"Row6", [](AppDemodRecord& r) { r.nIfBwRow = 6; }, [](AppDemodRecord& r) { r.nIfBwRow = 6; }},
};

// The test suffix is the case name, e.g. Cases/AppDemodRecordValidateTest.Zoom3/Zoom3.
INSTANTIATE_TEST_SUITE_P(Cases, AppDemodRecordValidateTest, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each bad entry is reset to the built-in value at its own position, not to the ChangedDemod value
// that was stored beside it.
TEST(AppDemodFile, BadPresetEntriesFallBackToTheirBuiltinValue)
{
    const AppDemodSettings defaults = AppDemodSettingsDefaults();
    AppDemodSettings stored = ChangedDemod();
    stored.bwTables[4][1][2].fBandwidth = kNaNf;     // LSB rate 1 row 2 (changed: 3000/-1500)
    stored.bwTables[7][2][3].fBandwidth = -1.0f;     // WFM rate 2 row 3 (changed: 50000)
    stored.bwTables[5][0][0].fOffset = kInf;         // USB rate 0 row 0
    stored.bwTables[0][3][6].fBandwidth = 3e6f;      // default table rate 3 row 6 (changed: 800)
    // Table 10 is code 11, whose built-in rate 0 row is all zeros.
    stored.bwTables[10][0][0].fBandwidth = 0.0f;     // 0 Hz is a valid (empty) preset
    AppDemodSettings expected = ChangedDemod();
    expected.bwTables[4][1][2] = defaults.bwTables[4][1][2];
    expected.bwTables[7][2][3] = defaults.bwTables[7][2][3];
    expected.bwTables[5][0][0] = defaults.bwTables[5][0][0];
    expected.bwTables[0][3][6] = defaults.bwTables[0][3][6];
    expected.bwTables[10][0][0].fBandwidth = 0.0f;
    const Loaded r = LoadImage(DemodImage(stored));
    EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
    EXPECT_EQ(RecordBytes(r.demod), RecordBytes(expected));
    // Four entries are replaced; the zero-bandwidth entry is not counted.
    EXPECT_NE(r.messages.find("4 out-of-range"), std::string::npos) << r.messages;
}

TEST(AppDemodFile, GarbagePayloadNeverLeavesAnUnsafeRecord)
{
    // The 14-byte header is kept intact so that each of the 20 images is accepted and its payload
    // goes through validation.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Bytes image = DemodImage(AppDemodSettingsDefaults());
        unsigned x = seed;
        for (std::size_t i = 14; i < image.size(); ++i) {
            // A linear congruential step; unsigned arithmetic wraps modulo 2^32, and each byte
            // comes from bits 16 to 23 of the state.
            x = x * 22695477u + 1u;
            image[i] = static_cast<unsigned char>(x >> 16);
        }
        const Loaded r = LoadImage(image);
        EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
        AppDemodSettings again = r.demod;
        // The validator runs on a copy so r.demod stays as it was loaded. It must report 0 for
        // every seed.
        EXPECT_EQ(AppDemodSettingsValidate(&again), 0) << seed;
        for (const AppDemodRecord& rec : r.demod.records) {
            EXPECT_TRUE(EDemodCodeIsValid(rec.nDemodCode));
            EXPECT_GE(+rec.nIfBwRow, 0);
            EXPECT_LT(+rec.nIfBwRow, 7);
        }
    }
}

// A code indexes the names table directly. Code 0 and any code outside 0..11 give "?", and only
// codes 1 to 11 are valid.
TEST(AppDemodCodes, NamesAndRange)
{
    const char* names[] = {"?", "AM", "SAM", "CW", "RTTY", "LSB", "USB", "FM", "WFM", "DSB", "IQ", "DAB+"};
    for (int32_t code = 0; code <= 11; ++code) {
        EXPECT_STREQ(EDemodCodeName(code), names[code]);
        EXPECT_EQ(EDemodCodeIsValid(code), code >= 1);
    }
    for (int32_t code : {-1, 12, 255}) {
        EXPECT_STREQ(EDemodCodeName(code), "?");
        EXPECT_FALSE(EDemodCodeIsValid(code));
    }
    EXPECT_EQ(EDEMOD_DAB, 11);
    EXPECT_EQ(EDEMOD_LSB, 5);
}
