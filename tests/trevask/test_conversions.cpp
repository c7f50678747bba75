// Field conversions of the importer: text trimming and quotes, Latin-1 to
// UTF-8, time ranges, frequencies in Hz, dates, modes and day lists, and each
// format's own day, date, coordinate and region fields (EiBi, HFCC, ILG,
// Swskeds), each against expected values worked out by hand, with empty and
// malformed fields among the cases.
#include <gtest/gtest.h>

#include "trevask/ImportEiBi.h"
#include "trevask/ImportHfcc.h"
#include "trevask/ImportIlg.h"
#include "trevask/ImportSwskeds.h"
#include "trevask/TextConv.h"
#include "FifoGuard.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using Pair = std::pair<std::string, std::string>;
using Pieces = std::vector<std::string>;

TEST(TextConv, TrimQuotesAndLines)
{
    EXPECT_EQ(Text_Trim(" \t\n\v\f\r"), "");
    EXPECT_EQ(Text_Trim("  Short wave  "), "Short wave");
    EXPECT_EQ(Text_TrimBlanks("\t x \t"), "\t x \t");
    EXPECT_EQ(Text_TrimBlanks("  x  "), "x");
    EXPECT_EQ(Text_EscapeQuotes("''"), "''''");
    EXPECT_EQ(Text_FromLine("abc\ndef"), "abc");
    EXPECT_EQ(Path_FileName("./ImportFiles/EiBi/sked-b24.csv"), "sked-b24.csv");
    EXPECT_EQ(Path_FileName("name"), "name");
    EXPECT_EQ(Path_FileName("a\\b"), "b");
    EXPECT_FALSE(Text_IsAllDigits(""));
    EXPECT_TRUE(Text_IsAllDigits("1357"));
    EXPECT_FALSE(Text_IsAllDigits("13 5"));
}

TEST(TextConv, Latin1ToUtf8KeepsUtf8)
{
    EXPECT_EQ(Text_Latin1ToUtf8("\xE9"), "\xC3\xA9");
    EXPECT_EQ(Text_Latin1ToUtf8("Caf\xE9 \xFF"), "Caf\xC3\xA9 \xC3\xBF");
    // Already UTF-8: left as it is, not encoded twice.
    EXPECT_EQ(Text_Latin1ToUtf8("R\xC3\xA1" "di\xC3\xB3"), "R\xC3\xA1" "di\xC3\xB3");
    // Overlong forms and surrogates are not UTF-8.
    EXPECT_FALSE(Text_IsUtf8("\xC0\xAF"));
    EXPECT_FALSE(Text_IsUtf8("\xED\xA0\x80"));
    EXPECT_FALSE(Text_IsUtf8("\xE2\x82"));
    EXPECT_TRUE(Text_IsUtf8("\xF0\x9F\x93\xBB"));
}

TEST(TextConv, TimeRangeDotsAndSplits)
{
    EXPECT_EQ(Text_FormatTimeRange("0600-0730"), "06:00-07:30");
    EXPECT_EQ(Text_FormatTimeRange(" abcdefg "), "ab:cdefg:");
    EXPECT_THROW(Text_FormatTimeRange("000-01"), std::out_of_range);
    EXPECT_THROW(Text_FormatTimeRange("0"), std::out_of_range);
    EXPECT_EQ(Text_EraseDots("A..B"), "AB");
    EXPECT_EQ(Text_EraseDots("E...."), "E");
    EXPECT_EQ(Text_EraseDots("A.B"), "A.B");
    EXPECT_EQ(Text_CutAtDot("NA.xyz"), "NA");
    EXPECT_EQ(Text_CutAtDot("none"), "none");
    EXPECT_EQ(Text_CutAtDot(std::string(120, 'a') + "."), std::string(99, 'a'));
    EXPECT_EQ(Text_Split(";", "a;;b;"), (Pieces {"a", "", "b", ""}));
    EXPECT_EQ(Text_Split(";", ""), (Pieces {""}));
    EXPECT_TRUE(Text_Split("", "a;b").empty());
    EXPECT_EQ(Csv_Split("a,b,c"), (Pieces {"a", "b", "c"}));
    EXPECT_EQ(Csv_Split("a,b,"), (Pieces {"a", "b", ""}));
    EXPECT_EQ(Csv_Split("\"x,y\",z"), (Pieces {"\"x,y\"", "z"}));
}

TEST(TextConv, FrequencyToHz)
{
    const struct {
        const char* text;
        const char* type;
        int32_t hz;
    } cases[] = {
        {"6070", "EiBi", 6070000},       {"7,325.5", "KALVEX", 7325500}, {"-5", "EiBi", 0},
        {"3000000", "HFCC", 0},          {"2050.2", "EiBi", 2050200},    {"abc", "TALWYN", 0},
        {"   6070.00", "TALWYN", 6070000}, {"7205,000", "KALVEX", 0},    {"6070kHz", "ILG", 6070000},
        {"1e3", "EiBi", 1000000},        {"0x10", "EiBi", 0},           {"nan", "EiBi", 0},
        {"2147483.647", "EiBi", 2147483647}, {"2147483.648", "EiBi", 0}, {"15", "SWSKEDS", 15000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Freq_ToHz(c.text, c.type), c.hz) << c.text << " " << c.type;
}

TEST(TextConv, DatesModesDays)
{
    EXPECT_EQ(Date_DdMmYyToIso("311224"), "2024-12-31");
    EXPECT_EQ(Date_DdMmYyToIso("3112"), "20-12-31");
    EXPECT_EQ(Date_DdMmYyToIso("311"), "");
    EXPECT_EQ(Date_DdMmYyToIso(""), "");
    EXPECT_EQ(Mode_FromName("USB"), 6);
    EXPECT_EQ(Mode_FromName("-CW"), 3);
    EXPECT_EQ(Mode_FromName("-TY"), 4);
    EXPECT_EQ(Mode_FromName("DSB"), 9);
    EXPECT_EQ(Mode_FromName("DAB+"), 11);
    for (const char* am : {"am", "Am", " AM", "CW ", ""})
        EXPECT_EQ(Mode_FromName(am), 1) << am;
    EXPECT_EQ(Day_FromName("Su"), 7);
    EXPECT_EQ(Day_FromName("su"), 0);
}

// An import file is read only when it is a regular file: a pipe at its name
// is refused at once with its reason, never waited on; a missing file is
// "not found"; a regular one is read whole, line ends made plain.
TEST(TextConv, ImportFileMustBeARegularFile)
{
    std::string folder = (std::filesystem::temp_directory_path() / "trevask-import-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    struct Cleanup {
        std::string folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{folder};
    const std::string pipe = folder + "/schedule.csv";
    const std::string plain = folder + "/plain.csv";
    ASSERT_TRUE(test_aids::MakeFifo(pipe));
    std::ofstream(plain, std::ios::binary) << "a;b\r\nc;d\n";

    const struct {
        std::string path;
        std::string thrown;   // empty: read
        std::string text;
    } cases[] = {
        {plain, "", "a;b\nc;d\n"},
        {pipe, pipe + ": not a regular file", ""},
        {folder, folder + ": not a regular file", ""},
        {folder + "/missing.csv", folder + "/missing.csv not found", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        bool hung = false;
        const std::string outcome = test_aids::WithFifoGuard(
            pipe,
            [&]() -> std::string {
                try {
                    return "read:" + File_ReadAll(c.path);
                } catch (const std::runtime_error& e) {
                    return std::string("thrown:") + e.what();
                }
            },
            &hung);
        EXPECT_FALSE(hung) << "the importer waited for a writer";
        EXPECT_EQ(outcome, c.thrown.empty() ? "read:" + c.text : "thrown:" + c.thrown);
        EXPECT_EQ(test_aids::WithFifoGuard(pipe, [&] { return File_Exists(c.path); }, &hung), c.thrown.empty());
        EXPECT_FALSE(hung) << "the existence check waited for a writer";
    }
}

TEST(EiBi, DaysField)
{
    const Pair cases[] = {
        {"Mo-Fr", "Mo,Tu,We,Th,Fr"}, {"Sa-Mo", "Mo,Sa,Su"},   {"Mo-Mo", "Mo"},
        {"1245", "Mo,Tu,Th,Fr"},     {"SaSu", "Sa,Su"},       {"Mo,We", "Mo,We"},
        {"Mo-We,Fr", "Mo,Tu,We,Fr"}, {"Mo-Fr irr", "Mo,Tu,We,Th,Fr;irr"},
        {"altFr", ";alt;altFr"},     {"0", ";0"},             {"1,3", ";1,3"},
        {"", "Mo,Tu,We,Th,Fr,Sa,Su"}, {"MF-15", ";MF-15"},    {"Tu", "Tu"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Days_NormaliseEiBi(in), out) << in;
    EXPECT_EQ(Days_FromDigitsMo("7711089"), "Mo,Su");
}

TEST(EiBi, Dates)
{
    EXPECT_EQ(Date_EiBiDayMonth("2903"), "03-29");
    EXPECT_EQ(Date_EiBiDayMonth("29"), "-29");
    EXPECT_EQ(Date_EiBiDayMonth("2"), "");
    EXPECT_EQ(Date_EiBiLastHeard("0124"), "2024-01");
    // The start date is padded like the stop date.
    EXPECT_EQ(Date_EiBiStart("304"), "04-03");
    EXPECT_EQ(Date_EiBiStart(""), "");
    EXPECT_EQ(EiBi_SplitStopLastHeard("2903"), Pair("03-29", ""));
    EXPECT_EQ(EiBi_SplitStopLastHeard("2903[0124]"), Pair("03-29", "2024-01"));
    EXPECT_EQ(EiBi_SplitStopLastHeard("[0124]2903"), Pair("03-29", "2024-01"));
    EXPECT_EQ(EiBi_SplitStopLastHeard("[0124]"), Pair("", "2024-01"));
    EXPECT_EQ(EiBi_SplitStopLastHeard("304"), Pair("04-03", ""));
}

TEST(Hfcc, CoordinatesAndDays)
{
    DmsPosition p = HfccSites_ParseCoordinate("51N30", "012W34");
    EXPECT_FLOAT_EQ(Dms_Latitude(p), 51.5f);
    EXPECT_FLOAT_EQ(Dms_Longitude(p), static_cast<float>(-(12 + 34 / 60.0)));
    EXPECT_LT(Dms_Latitude(HfccSites_ParseCoordinate("33S52", "151E12")), 0.0f);
    EXPECT_EQ(Dms_Latitude(HfccSites_ParseCoordinate("00N00", "000E00")), 0.0f);
    p = HfccSites_ParseCoordinate("", "");
    EXPECT_EQ(p.lonDeg, 0);
    EXPECT_EQ(p.lonLetter, 'E');
    const Pair cases[] = {{"", "Mo,Tu,We,Th,Fr,Sa,Su"}, {"1234567", "Su,Mo,Tu,We,Th,Fr,Sa"}, {"135", "Su,Tu,Th"},
                          {"2-6", "Mo,Tu,We,Th,Fr"},     {"6-2", "Su,Mo,Fr,Sa"},                {"0-5", ""},
                          {"x", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Days_NormaliseHfcc(in), out) << in;
}

TEST(Ilg, RegionsAndCoordinates)
{
    EXPECT_EQ(Ilg_Regions("EU AF"), Pair("EU/AF", "Europe / Africa"));
    EXPECT_EQ(Ilg_Regions("AF EU"), Pair("EU/AF", "Europe / Africa"));
    EXPECT_EQ(Ilg_Regions("NA.xyz"), Pair("NA", "North America"));
    EXPECT_EQ(Ilg_Regions(""), Pair("", ""));
    EXPECT_EQ(Ilg_Days("7"), "Sa");
    EXPECT_EQ(Ilg_Days(""), "");
    const DmsPosition p = Ilg_ParseCoordinates("00243 20 W,52 19 10N");
    EXPECT_FLOAT_EQ(Dms_Longitude(p), static_cast<float>(-(2 + 43 / 60.0 + 20 / 3600.0)));
    EXPECT_FLOAT_EQ(Dms_Latitude(p), static_cast<float>(52 + 19 / 60.0 + 10 / 3600.0));
    const DmsPosition none = Ilg_ParseCoordinates("");
    EXPECT_EQ(Dms_Latitude(none), 0.0f);
    EXPECT_EQ(Dms_Longitude(none), 0.0f);
    // No comma: no latitude.
    EXPECT_EQ(Dms_Latitude(Ilg_ParseCoordinates("00900 30 E")), 0.0f);
}

TEST(Swskeds, TimesAndDayMasks)
{
    EXPECT_EQ(Swskeds_TimeRange("600", "0730"), "06:00-07:30");
    EXPECT_EQ(Swskeds_TimeRange("", ""), "00:00-24:00");
    EXPECT_EQ(Swskeds_TimeRange("5", "0100"), "00:05-01:00");
    EXPECT_THROW(Swskeds_TimeRange("01000", "0200"), std::exception);
    const Pair cases[] = {{"smtwtfs", "Su,Mo,Tu,We,Th,Fr,Sa"}, {".mtwtf.", "Mo,Tu,We,Th,Fr"},
                          {"s.....s", "Su,Sa"},               {"smtwtf.", "Su,Mo,Tu,We,Th,Fr"},
                          {".......", ";......."},            {"1234567", ";1234567"},
                          {"", "Su,Mo,Tu,We,Th,Fr,Sa"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Swskeds_Days(in), out) << in;
}

} // namespace
