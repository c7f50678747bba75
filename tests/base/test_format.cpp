/*
 * Tests the text formatting helpers: durations in milliseconds, numbers with digit grouping,
 * longitude and latitude in degrees, minutes and seconds, lookups in value/label tables, space
 * trimming, and the character filter for recording labels. Table tests compare against lines
 * printed by a Python reference script and split at tabs. Writes into a destination go through
 * Guarded, whose trailing guard bytes show any write past the size given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/AppFormat.h"
#include "app/recording/AppRecLabelFilter.h"
#include "app/ReferenceScript.h"

namespace {

// Splits at every tab and keeps empty fields: a line ending in a tab gives an empty last field,
// and a line without tabs gives one field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> f;
    size_t from = 0;
    while (true) {
        const size_t tab = line.find('\t', from);
        f.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) {
            break;
        }
        from = tab + 1;
    }
    return f;
}

const std::vector<std::string>& Reference()
{
    static const std::vector<std::string> lines = RunReferenceScript("format_reference.py");
    return lines;
}

// A destination followed by guard bytes that must stay untouched.
struct Guarded {
    // The destination is size bytes followed by 16 '#' guard bytes. text() reads up to the first
    // zero byte, and std::string keeps a terminator after the guard, so the read always stops.
    explicit Guarded(size_t size) : bytes(size + 16, '#'), size(size) {}
    char* data() { return bytes.data(); }
    std::string text() const { return std::string(bytes.c_str()); }
    bool guardIntact() const { return bytes.compare(size, 16, std::string(16, '#')) == 0; }
    std::string bytes;
    size_t size;
};

// ---- FormatMilliseconds ------------------------------------------------------

TEST(FormatMilliseconds, MatchesPythonTimedelta)
{
    // Each M line holds a count of milliseconds and the expected text.
    const auto cases = LinesOfKind(Reference(), "M");
    ASSERT_GE(cases.size(), 100u);
    for (const auto& line : cases) {
        const auto f = SplitTabs(line);
        ASSERT_EQ(2u, f.size()) << line;
        Guarded buf(FORMAT_MS_BUFFER);
        FormatMilliseconds(std::stoull(f[0]), buf.data(), FORMAT_MS_BUFFER);
        EXPECT_EQ(f[1], buf.text()) << line;
        EXPECT_TRUE(buf.guardIntact()) << line;
    }
}

TEST(FormatMilliseconds, SmallOrNullBufferIsSafe)
{
    FormatMilliseconds(90061001, nullptr, 32);  // nothing happens
    // 90061001 ms is 1 day, 1 hour, 1 minute, 1 second and 1 ms. Eight bytes hold the first seven
    // characters and the terminator; size 0 writes nothing at all.
    Guarded small(8);
    FormatMilliseconds(90061001, small.data(), 8);
    EXPECT_EQ("1d 1h 1", small.text());
    EXPECT_TRUE(small.guardIntact());
    Guarded none(0);
    FormatMilliseconds(90061001, none.data(), 0);
    EXPECT_TRUE(none.guardIntact());
}

// ---- FormatGroupedNumber -------------------------------------------------------

TEST(FormatGroupedNumber, MatchesPythonGroupingWithinThirtyOneCharacters)
{
    // Each G line holds a value, a one-decimal flag written as 1 or 0, and the expected text.
    const auto cases = LinesOfKind(Reference(), "G");
    ASSERT_GE(cases.size(), 100u);
    for (const auto& line : cases) {
        const auto f = SplitTabs(line);
        ASSERT_EQ(3u, f.size()) << line;
        Guarded buf(FORMAT_GROUPED_BUFFER);
        // The third argument is the decimal point and the fourth the grouping separator, as the
        // examples below show.
        FormatGroupedNumber(buf.data(), strtod(f[0].c_str(), nullptr), ',', '.', f[1] == "1");
        EXPECT_EQ(f[2], buf.text()) << line;
        EXPECT_TRUE(buf.guardIntact()) << line;
    }
}

TEST(FormatGroupedNumber, ExamplesAndSeparators)
{
    char buf[FORMAT_GROUPED_BUFFER];
    // -1234.56 with ',' as point, '.' as separator and one decimal gives -1.234,6. With the flag
    // off, 999 has no decimals; a zero separator turns grouping off.
    FormatGroupedNumber(buf, -1234.56, ',', '.', true);
    EXPECT_STREQ("-1.234,6", buf);
    FormatGroupedNumber(buf, 999, ',', '.', false);
    EXPECT_STREQ("999", buf);
    FormatGroupedNumber(buf, 1234567.25, '.', ',', true);
    EXPECT_STREQ("1,234,567.2", buf);
    FormatGroupedNumber(buf, 1234567.25, '.', '\0', true);
    EXPECT_STREQ("1234567.2", buf);
    FormatGroupedNumber(nullptr, 1.0, '.', ',', true);  // ignored
}

TEST(FormatGroupedNumber, NotANumberStaysShort)
{
    // Either sign of NaN, with or without the decimal, must give a short text that leaves the
    // guard intact.
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()}) {
        for (const bool one : {false, true}) {
            Guarded buf(FORMAT_GROUPED_BUFFER);
            FormatGroupedNumber(buf.data(), v, ',', '.', one);
            const std::string t = buf.text();
            EXPECT_TRUE(t == "nan" || t == "-nan") << t;
            EXPECT_TRUE(buf.guardIntact());
        }
    }
}

// DmsPosition is packed: its fields are copied out before they are compared
// (the comparison macros bind references).
struct Dms {
    int lonDeg, lonMin;
    float lonSec;
    char lonHem;
    int latDeg, latMin;
    float latSec;
    char latHem;
};

Dms Unpack(const DmsPosition& d)
{
    return Dms{d.nLonDegrees, d.nLonMinutes, d.fLonSeconds, d.cLonHemisphere,
               d.nLatDegrees, d.nLatMinutes, d.fLatSeconds, d.cLatHemisphere};
}

// ---- LonLatToDms ---------------------------------------------------------------

TEST(LonLatToDms, MatchesFloat32Reference)
{
    // Each L line holds ten fields: longitude and latitude, then degrees, minutes, seconds and
    // hemisphere letter, first for longitude and then for latitude.
    const auto cases = LinesOfKind(Reference(), "L");
    ASSERT_GE(cases.size(), 100u);
    for (const auto& line : cases) {
        const auto f = SplitTabs(line);
        ASSERT_EQ(10u, f.size()) << line;
        // Inputs and expected seconds are both read with strtof, so the seconds are compared
        // exactly as float values.
        const Dms p = Unpack(LonLatToDms(strtof(f[0].c_str(), nullptr), strtof(f[1].c_str(), nullptr)));
        EXPECT_EQ(std::stoi(f[2]), p.lonDeg) << line;
        EXPECT_EQ(std::stoi(f[3]), p.lonMin) << line;
        EXPECT_EQ(strtof(f[4].c_str(), nullptr), p.lonSec) << line;
        EXPECT_EQ(f[5][0], p.lonHem) << line;
        EXPECT_EQ(std::stoi(f[6]), p.latDeg) << line;
        EXPECT_EQ(std::stoi(f[7]), p.latMin) << line;
        EXPECT_EQ(strtof(f[8].c_str(), nullptr), p.latSec) << line;
        EXPECT_EQ(f[9][0], p.latHem) << line;
    }
}

TEST(LonLatToDms, WorkedExamples)
{
    // 10.25 degrees is 10 degrees and 0.25*60 = 15 minutes east; -45.5 is 45 degrees 30 minutes
    // south.
    Dms p = Unpack(LonLatToDms(10.25f, -45.5f));
    EXPECT_EQ(10, p.lonDeg);
    EXPECT_EQ(15, p.lonMin);
    EXPECT_EQ(0.0f, p.lonSec);
    EXPECT_EQ('E', p.lonHem);
    EXPECT_EQ(45, p.latDeg);
    EXPECT_EQ(30, p.latMin);
    EXPECT_EQ('S', p.latHem);
    // With 0 degrees the hemisphere still follows the sign: -0.5 gives 0 degrees 30 minutes west.
    p = Unpack(LonLatToDms(-0.5f, -0.25f));
    EXPECT_EQ(0, p.lonDeg);
    EXPECT_EQ(30, p.lonMin);
    EXPECT_EQ('W', p.lonHem);
    EXPECT_EQ(0, p.latDeg);
    EXPECT_EQ(15, p.latMin);
    EXPECT_EQ('S', p.latHem);
    p = Unpack(LonLatToDms(-180.5f, 0.0f));  // stays as it is
    EXPECT_EQ(180, p.lonDeg);
    EXPECT_EQ(30, p.lonMin);
    EXPECT_EQ('W', p.lonHem);
    // -181 comes back as 179 degrees east, 360 further on, while -180.5 above is left as 180
    // degrees 30 minutes west.
    p = Unpack(LonLatToDms(-181.0f, 0.0f));
    EXPECT_EQ(179, p.lonDeg);
    EXPECT_EQ('E', p.lonHem);
}

TEST(LonLatToDms, NonFiniteAndHugeInputsGiveDefinedResults)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and both infinities give zero degrees, minutes and seconds. A huge finite value still
    // gives non-negative degrees and takes its hemisphere from the sign.
    for (const float v : {nan, inf, -inf}) {
        const Dms p = Unpack(LonLatToDms(v, v));
        EXPECT_EQ(0, p.lonDeg);
        EXPECT_EQ(0, p.lonMin);
        EXPECT_EQ(0.0f, p.lonSec);
        EXPECT_EQ(0, p.latDeg);
        EXPECT_EQ(0.0f, p.latSec);
    }
    const Dms big = Unpack(LonLatToDms(1e20f, -1e20f));
    EXPECT_GE(big.lonDeg, 0);
    EXPECT_GE(big.latDeg, 0);
    EXPECT_EQ('E', big.lonHem);
    EXPECT_EQ('S', big.latHem);
}

// ---- Value tables ----------------------------------------------------------

const AppValueLabel kSteps[] = {{1.0f, "1"}, {5.0f, "5"}, {9.0f, "9"}, {-1.0f, nullptr}};
// Tables end with the entry {-1, nullptr}, which is not counted: kSteps has 3 entries and kEmpty
// has none.
const AppValueLabel kEmpty[] = {{-1.0f, nullptr}};

TEST(ValueTable, NearestEntryFirstOfEqualDistances)
{
    struct Case {
        float x;
        int32_t index;
    };
    // Ties go to the earlier entry: 7 is as far from 5 as from 9 and gives index 1, and 3 is as
    // far from 1 as from 5 and gives 0. NaN gives 0, the first entry.
    for (const Case c : {Case{7.0f, 1}, Case{5.0f, 1}, Case{3.0f, 0}, Case{-100.0f, 0}, Case{8.0f, 2},
                         Case{1e6f, 2}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(c.index, FindNearestValue(kSteps, c.x)) << c.x;
    }
    // The lookup gives -1 for both an empty table and a null one. Counting gives 0 for the empty
    // table and -1 for null.
    EXPECT_EQ(-1, FindNearestValue(kEmpty, 3.0f));
    EXPECT_EQ(-1, FindNearestValue(nullptr, 3.0f));
    EXPECT_EQ(3, CountValueEntries(kSteps));
    EXPECT_EQ(0, CountValueEntries(kEmpty));
    EXPECT_EQ(-1, CountValueEntries(nullptr));
}

TEST(ValueTable, CopyLabelsAllocatesCutsAndRefusesShortArrays)
{
    // Each label is copied into its own allocation; FreeValueLabels releases them and sets the
    // pointers back to null.
    const AppValueLabel table[] = {{12.5f, "12.5"}, {100.0f, "a label longer than fifteen"}, {-1.0f, nullptr}};
    char* labels[2] = {nullptr, nullptr};
    ASSERT_EQ(2, CopyValueLabels(table, labels, 2, 15));
    EXPECT_STREQ("12.5", labels[0]);
    EXPECT_STREQ("a label longer", labels[1]);  // 14 characters and the terminator
    FreeValueLabels(labels, 2);
    EXPECT_EQ(nullptr, labels[0]);

    char* one[1] = {nullptr};
    // Refused calls return -1 and leave the array alone: too few slots for the entries, a copy
    // size of 0, or a null array. Whatever they print is captured and dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, CopyValueLabels(table, one, 1, 15));
    EXPECT_EQ(-1, CopyValueLabels(table, labels, 2, 0));
    EXPECT_EQ(-1, CopyValueLabels(table, nullptr, 2, 15));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, one[0]);
    EXPECT_EQ(-1, CopyValueLabels(nullptr, labels, 2, 15));
    // A null table is refused, while an empty one copies nothing and returns 0.
    EXPECT_EQ(0, CopyValueLabels(kEmpty, labels, 2, 15));
}

// ---- TrimSpaces ---------------------------------------------------------------

TEST(TrimSpaces, RemovesLeadingAndTrailingWhiteSpace)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Only ASCII white space is trimmed; the two UTF-8 bytes of an accented letter and a lone byte
    // 0xA0 are kept.
    for (const Case c : {Case{"  abc  ", "abc"}, Case{"   ", ""}, Case{"", ""}, Case{"a", "a"},
                         Case{"\t\n x  y \r\v\f", "x  y"}, Case{"\xC3\xA9 ", "\xC3\xA9"}, Case{" \xA0", "\xA0"}}) {
        // An explicit zero byte is appended so TrimSpaces works in the string's own bytes, and
        // c_str then reads up to the first zero it leaves.
        std::string buf(c.in);
        buf.push_back('\0');
        TrimSpaces(buf.data());
        EXPECT_STREQ(c.out, buf.c_str()) << '"' << c.in << '"';
    }
    TrimSpaces(nullptr);
}

// ---- AppGuiRecLabelFilter -----------------------------------------------------

TEST(RecLabelFilter, AcceptsOnlyTheLabelCharacters)
{
    const std::string allowed = "0123456789-qwertyuiopasdfghjklzxcvbnm_QWERTYUIOPASDFGHJKLZXCVBNM ";
    ImGuiInputTextCallbackData data;
    int accepted = 0;
    // Every 16-bit code is tried. The filter returns 0 to keep a character and 1 to drop it, and
    // only codes 1 to 255 found in allowed may pass.
    for (unsigned int c = 0; c <= 0xFFFF; ++c) {
        data.EventChar = static_cast<ImWchar>(c);
        const bool expectAccept = c != 0 && c < 256 && allowed.find(static_cast<char>(c)) != std::string::npos;
        ASSERT_EQ(expectAccept ? 0 : 1, AppGuiRecLabelFilter(&data)) << "code " << c;
        accepted += expectAccept ? 1 : 0;
    }
    // 10 digits, '-', 26 lower-case and 26 upper-case letters, '_' and space make 65.
    EXPECT_EQ(10 + 1 + 26 + 26 + 1 + 1, accepted);
    for (const unsigned int c : {0x61u, 0x5Au, 0x37u, 0x2Du, 0x5Fu, 0x20u}) {  // a Z 7 - _ space
        data.EventChar = static_cast<ImWchar>(c);
        EXPECT_EQ(0, AppGuiRecLabelFilter(&data)) << c;
    }
    for (const unsigned int c : {0x2Eu, 0x2Fu, 0x3Au, 0xE9u, 0x100u, 0x4E2Du}) {  // . / : e-acute, above 255
        data.EventChar = static_cast<ImWchar>(c);
        EXPECT_EQ(1, AppGuiRecLabelFilter(&data)) << c;
    }
    // A null callback record is rejected like a forbidden character.
    EXPECT_EQ(1, AppGuiRecLabelFilter(nullptr));
}

} // namespace
