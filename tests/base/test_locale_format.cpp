/*
 * Tests number formatting and reading under a process-wide number format: decimal point, thousands
 * separator and grouping, set from an installed locale by name, from the environment, or directly.
 * The LocaleFormat fixture saves that format before each test and restores it afterwards, so tests
 * may change it freely. Its Format and U64 helpers write into a buffer with eight guard bytes and
 * check them. Table tests compare against lines printed by a Python script using its locale
 * module, each line naming the locale to use first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "base/AppLocaleFormat.h"
#include "app/ReferenceScript.h"

namespace {

const std::string kNnbsp = "\xE2\x80\xAF";  // U+202F narrow no-break space

// getline alone drops the empty field after a final tab; appending it here keeps a line's field
// count when its last field is empty.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> f;
    std::string cur;
    std::istringstream in(line);
    while (std::getline(in, cur, '\t')) {
        f.push_back(cur);
    }
    if (!line.empty() && line.back() == '\t') {
        f.emplace_back();
    }
    return f;
}

double ReadDouble(const std::string& s)
{
    return strtod(s.c_str(), nullptr);
}

const std::vector<std::string>& Reference()
{
    // Runs the script once on first use; all tests share the lines.
    static const std::vector<std::string> lines = RunReferenceScript("locale_reference.py");
    return lines;
}

// Every test starts from and restores the process-wide number format.
class LocaleFormat : public ::testing::Test {
protected:
    // _saved holds the format from before the test, and TearDown puts it back, even when an
    // assertion ended the test early.
    void SetUp() override { _saved = AppGetNumberFormat(); }
    void TearDown() override { AppSetNumberFormat(_saved); }
    void Use(const char* locale) { ASSERT_TRUE(AppSetNumberLocale(locale)) << locale << " is not installed"; }
    std::string Format(double v, int decimals, bool keep, int size = 1024)
    {
        // The function gets size bytes, followed by eight '#' guard bytes that must survive. When
        // nothing is written, the returned text is all size+8 '#' bytes.
        std::string buf(static_cast<size_t>(size) + 8, '#');
        FormatFloatWithLocalSetting(buf.data(), size, v, decimals, keep);
        EXPECT_EQ(std::string(8, '#'), buf.substr(static_cast<size_t>(size))) << "wrote past " << size;
        return std::string(buf.c_str());
    }
    std::string U64(uint64_t v, size_t size = FORMAT_U64_BUFFER)
    {
        // Same guard scheme as Format, with size as the number of bytes the grouping function may
        // use.
        std::string buf(size + 8, '#');
        FormatU64WithGrouping(v, buf.data(), size);
        EXPECT_EQ(std::string(8, '#'), buf.substr(size)) << "wrote past " << size;
        return std::string(buf.c_str());
    }

private:
    AppNumberFormat _saved;
};

// ---- Real locales against Python's locale module ---------------------------

TEST_F(LocaleFormat, SeparatorsOfRealLocalesMatchPython)
{
    // Each S line holds a locale name, its decimal point and its thousands separator; exactly
    // three locales are listed.
    int seen = 0;
    for (const auto& line : LinesOfKind(Reference(), "S")) {
        const auto f = SplitTabs(line);
        ASSERT_EQ(3u, f.size()) << line;
        Use(f[0].c_str());
        const AppNumberFormat fmt = AppGetNumberFormat();
        EXPECT_EQ(f[1], fmt.decimalPoint) << f[0];
        EXPECT_EQ(f[2], fmt.thousandsSep) << f[0];
        ++seen;
    }
    EXPECT_EQ(3, seen);
}

TEST_F(LocaleFormat, FixedNotationMatchesPythonInEveryLocale)
{
    size_t n = 0;
    // Each F line holds a locale, a count of decimals, the keep-point flag as 1 or 0, the value
    // and the expected text.
    for (const auto& line : LinesOfKind(Reference(), "F")) {
        const auto f = SplitTabs(line);
        ASSERT_EQ(5u, f.size()) << line;
        Use(f[0].c_str());
        EXPECT_EQ(f[4], Format(ReadDouble(f[3]), std::stoi(f[1]), f[2] == "1")) << line;
        ++n;
    }
    EXPECT_GT(n, 1000u);
}

TEST_F(LocaleFormat, WrittenTextsReadBackInEveryLocale)
{
    size_t n = 0;
    // Each P line holds a locale, a text and the value it stands for; only texts of at most 128
    // bytes are expected to be read.
    for (const auto& line : LinesOfKind(Reference(), "P")) {
        const auto f = SplitTabs(line);
        ASSERT_EQ(3u, f.size()) << line;
        Use(f[0].c_str());
        double v = -1;
        if (f[1].size() <= 128) {
            EXPECT_TRUE(ParseFloatWithLocalSetting(f[1].c_str(), v)) << line;
            EXPECT_EQ(ReadDouble(f[2]), v) << line;
            ++n;
        } else {
            // Texts beyond the 128-byte work buffer are refused, not read cut short.
            EXPECT_FALSE(ParseFloatWithLocalSetting(f[1].c_str(), v)) << line;
            EXPECT_EQ(0.0, v);
        }
    }
    EXPECT_GT(n, 1000u);
}

TEST_F(LocaleFormat, U64GroupingMatchesPythonInEveryLocale)
{
    size_t n = 0;
    // Each U line holds a locale, a value and its grouped text.
    for (const auto& line : LinesOfKind(Reference(), "U")) {
        const auto f = SplitTabs(line);
        ASSERT_EQ(3u, f.size()) << line;
        Use(f[0].c_str());
        EXPECT_EQ(f[2], U64(std::stoull(f[1]))) << line;
        ++n;
    }
    EXPECT_GT(n, 60u);
}

// ---- FormatFloatWithLocalSetting ---------------------------------------------

TEST_F(LocaleFormat, ZeroDecimalsDropOrKeepThePoint)
{
    Use("en_US.UTF-8");
    // With zero decimals the point is written only when keep is set; with decimals, 14150000 gets
    // its three zeros whether or not keep is set.
    EXPECT_EQ("5", Format(5, 0, false));
    EXPECT_EQ("5.", Format(5, 0, true));
    EXPECT_EQ("14,150,000.000", Format(14150000, 3, false));
    EXPECT_EQ("14,150,000", Format(14150000, 0, false));
    Use("de_DE.UTF-8");
    EXPECT_EQ("5,", Format(5, 0, true));
    EXPECT_EQ("14.150.000,000", Format(14150000, 3, true));
}

TEST_F(LocaleFormat, TooSmallDestinationPrintsAndLeavesItUntouched)
{
    Use("en_US.UTF-8");
    struct Case {
        double value;
        int decimals;
        bool keep;
        int size;
    };
    // Each text plus terminator needs one byte more than the size given; the
    // point counts even when it is dropped afterwards ("5." for "5").
    const Case cases[] = {{1234567.891, 3, false, 8}, {1234.5, 3, false, 9}, {5, 0, false, 2},
                          {1e300, 3, false, 256}, {-1.0, 1, false, 4}};
    for (const auto& c : cases) {
        // The buffer is filled with 'x' and ends in a zero byte, so the comparison with before
        // covers all of it and shows that nothing was written, not even a terminator.
        std::string buf(static_cast<size_t>(c.size) + 8, 'x');
        buf[static_cast<size_t>(c.size) + 7] = '\0';
        const std::string before = buf;
        testing::internal::CaptureStdout();
        char* r = FormatFloatWithLocalSetting(buf.data(), c.size, c.value, c.decimals, c.keep);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(buf.data(), r);
        // A refused call returns the destination and prints exactly one error line.
        EXPECT_EQ("FormatFloatWithLocalSetting error!!\n", printed) << c.value;
        EXPECT_EQ(before, buf) << c.value;
    }
    // One byte more fits exactly.
    EXPECT_EQ("1,234.500", Format(1234.5, 3, false, 10));
    EXPECT_EQ("5", Format(5, 0, false, 3));
}

TEST_F(LocaleFormat, NullOrEmptyDestinationIsRefused)
{
    Use("C");
    testing::internal::CaptureStdout();
    // A null destination returns null; a size of 0 or less returns the destination and leaves its
    // byte alone. Each refusal prints the error line.
    EXPECT_EQ(nullptr, FormatFloatWithLocalSetting(nullptr, 32, 1.0, 1, false));
    char one = 'k';
    EXPECT_EQ(&one, FormatFloatWithLocalSetting(&one, 0, 1.0, 1, false));
    EXPECT_EQ(&one, FormatFloatWithLocalSetting(&one, -5, 1.0, 1, false));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ('k', one);
    EXPECT_NE(std::string::npos, printed.find("FormatFloatWithLocalSetting error!!"));
}

TEST_F(LocaleFormat, NonFiniteValuesStayWithinTheDestination)
{
    Use("en_US.UTF-8");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and infinities take neither decimals nor a kept point: "nan" fits in 4 bytes and "-inf"
    // in 5.
    EXPECT_EQ("nan", Format(nan, 0, false, 16));
    EXPECT_EQ("nan", Format(nan, 3, true, 4));
    EXPECT_EQ("inf", Format(inf, 0, false, 16));
    EXPECT_EQ("-inf", Format(-inf, 2, false, 5));
    EXPECT_EQ("-inf", Format(-inf, 0, true, 5));
}

TEST_F(LocaleFormat, LargestValuesGroupFully)
{
    Use("de_DE.UTF-8");
    // 512 bytes leave room for all 413 bytes of the text and its terminator.
    const std::string text = Format(std::numeric_limits<double>::max(), 1, false, 512);
    // 309 integer digits in 103 groups, then ",0".
    EXPECT_EQ(309u + 102u + 2u, text.size());
    EXPECT_EQ("179.769.313.486.231.570", text.substr(0, 23));
    EXPECT_EQ(".368,0", text.substr(text.size() - 6));
}

TEST_F(LocaleFormat, MultibyteSeparatorAndOddGroupings)
{
    // The fields are decimal point, thousands separator and grouping. Grouping follows the C
    // localeconv form: each byte is one group size counted from the right, and the last one
    // repeats.
    AppSetNumberFormat({",", kNnbsp, "\3"});
    // The expected text is 1 + 3 + 3 + 3 + 7 = 17 bytes, so size 18 fits and size 17 is refused.
    const std::string expected = "1" + kNnbsp + "234" + kNnbsp + "567,891";
    EXPECT_EQ(expected, Format(1234567.891, 3, false));
    // Sizes count bytes: the exact size fits, one less does not.
    EXPECT_EQ(expected, Format(1234567.891, 3, false, static_cast<int>(expected.size()) + 1));
    testing::internal::CaptureStdout();
    const int tight = static_cast<int>(expected.size());
    // A refused call writes nothing, so the helper returns all 25 bytes of buffer and guard as
    // '#'.
    EXPECT_EQ(std::string(static_cast<size_t>(tight) + 8, '#'), Format(1234567.891, 3, false, tight));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("error!!"));

    AppSetNumberFormat({".", ",", "\3\2"});  // lakh/crore grouping
    EXPECT_EQ("1,23,45,67,890.00", Format(1234567890, 2, false));
    // 127 ends grouping after the first group of three, so only 890 is set apart.
    AppSetNumberFormat({".", ",", std::string("\3") + char(127)});  // one group only
    EXPECT_EQ("1234567,890", Format(1234567890, 0, false));
    // Group size 1 puts the separator between every two integer digits.
    AppSetNumberFormat({".", "'", "\1"});
    EXPECT_EQ("1'2'3'4.5", Format(1234.5, 1, false));
    AppSetNumberFormat({".", ",", ""});  // no grouping at all
    EXPECT_EQ("1234567.0", Format(1234567, 1, false));
}

TEST_F(LocaleFormat, ThousandsSeparatorEqualToThePointIsDropped)
{
    // A separator equal to the point is cleared, so output is ungrouped; an empty point is
    // replaced by '.'.
    AppSetNumberFormat({",", ",", "\3"});
    EXPECT_EQ("", AppGetNumberFormat().thousandsSep);
    EXPECT_EQ("1234567,5", Format(1234567.5, 1, false));
    AppSetNumberFormat({"", "", ""});
    EXPECT_EQ(".", AppGetNumberFormat().decimalPoint);
}

// ---- ParseFloatWithLocalSetting ---------------------------------------------

struct ParseCase {
    const char* locale;
    const char* text;
    bool ok;
    double value;
};

// Shows a case as its locale and quoted text in test names and failure messages.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.locale << " \"" << c.text << "\"";
}

// Combines the fixture, so each case restores the format, with the ParseCase parameter.
class ParseTable : public LocaleFormat, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTable, ReadsOneWholeNumberOrNothing)
{
    const ParseCase& c = GetParam();
    Use(c.locale);
    // v starts at 99 so the test can see that a refused text sets it to 0.
    double v = 99.0;
    EXPECT_EQ(c.ok, ParseFloatWithLocalSetting(c.text, v));
    EXPECT_EQ(c.ok ? c.value : 0.0, v);
}

// Separators may stand anywhere in the integer part: "1,5" reads as 15 in en_US, and "1234.5" as
// 12345 in German. Leading white space is skipped, but any trailing text refuses the whole text.
// NaN, infinity, hexadecimal and values outside double range are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTable,
    ::testing::Values(ParseCase{"en_US.UTF-8", "1,234.5", true, 1234.5}, ParseCase{"en_US.UTF-8", "12a", false, 0},
                      ParseCase{"en_US.UTF-8", "", false, 0}, ParseCase{"en_US.UTF-8", " 12", true, 12},
                      ParseCase{"en_US.UTF-8", "12 ", false, 0}, ParseCase{"en_US.UTF-8", "-.5", true, -0.5},
                      ParseCase{"en_US.UTF-8", "+5.", true, 5}, ParseCase{"en_US.UTF-8", "1e3", true, 1000},
                      ParseCase{"en_US.UTF-8", "2.5E-2", true, 0.025}, ParseCase{"en_US.UTF-8", "1e", false, 0},
                      ParseCase{"en_US.UTF-8", ".", false, 0}, ParseCase{"en_US.UTF-8", ",", false, 0},
                      ParseCase{"en_US.UTF-8", "-", false, 0}, ParseCase{"en_US.UTF-8", "1.2.3", false, 0},
                      ParseCase{"en_US.UTF-8", "nan", false, 0}, ParseCase{"en_US.UTF-8", "inf", false, 0},
                      ParseCase{"en_US.UTF-8", "0x10", false, 0}, ParseCase{"en_US.UTF-8", "1e400", false, 0},
                      ParseCase{"en_US.UTF-8", "1,5", true, 15},
                      ParseCase{"de_DE.UTF-8", "1.234,5", true, 1234.5},
                      ParseCase{"de_DE.UTF-8", "1234.5", true, 12345},  // '.' groups digits in German
                      ParseCase{"de_DE.UTF-8", "-0,25", true, -0.25}, ParseCase{"de_DE.UTF-8", "0,25,1", false, 0},
                      ParseCase{"C", "1234.5", true, 1234.5}, ParseCase{"C", "1,234.5", false, 0},
                      ParseCase{"C", "\t7", true, 7}));

TEST_F(LocaleFormat, ParseRefusesNullAndOverlongTexts)
{
    Use("en_US.UTF-8");
    double v = 3;
    EXPECT_FALSE(ParseFloatWithLocalSetting(nullptr, v));
    EXPECT_EQ(0.0, v);
    // 128 bytes, a 1 and 127 zeros, is the longest text read; one more byte is refused and sets v
    // to 0.
    const std::string ok128 = "1" + std::string(127, '0');
    EXPECT_TRUE(ParseFloatWithLocalSetting(ok128.c_str(), v));
    EXPECT_EQ(1e127, v);
    const std::string long129 = ok128 + "0";
    EXPECT_FALSE(ParseFloatWithLocalSetting(long129.c_str(), v));
    EXPECT_EQ(0.0, v);
}

TEST_F(LocaleFormat, ParseDropsMultibyteSeparators)
{
    // Each whole three-byte separator is removed before the number is read.
    AppSetNumberFormat({",", kNnbsp, "\3"});
    double v = 0;
    const std::string text = "1" + kNnbsp + "234" + kNnbsp + "567,5";
    EXPECT_TRUE(ParseFloatWithLocalSetting(text.c_str(), v));
    EXPECT_EQ(1234567.5, v);
    // A lone byte of the separator is no separator.
    const std::string broken = "1\xE2" "234,5";
    EXPECT_FALSE(ParseFloatWithLocalSetting(broken.c_str(), v));
    EXPECT_EQ(0.0, v);
}

// ---- FormatU64WithGrouping --------------------------------------------------

TEST_F(LocaleFormat, U64SmallValuesAndLocales)
{
    Use("en_US.UTF-8");
    EXPECT_EQ("0", U64(0));
    EXPECT_EQ("999", U64(999));
    EXPECT_EQ("1,000", U64(1000));
    EXPECT_EQ("18,446,744,073,709,551,615", U64(UINT64_MAX));  // 26 characters + terminator
    Use("C");
    EXPECT_EQ("1234567", U64(1234567));
}

TEST_F(LocaleFormat, U64NeverWritesPastTheBuffer)
{
    Use("en_US.UTF-8");
    // The grouped text does not fit: the plain digits do.
    EXPECT_EQ("18446744073709551615", U64(UINT64_MAX, 21));
    // "1,000" needs 6 bytes. With 5, only the plain "1000" fits; with 4, neither fits and an empty
    // text is written.
    EXPECT_EQ("1,000", U64(1000, 6));
    EXPECT_EQ("1000", U64(1000, 5));
    testing::internal::CaptureStdout();
    EXPECT_EQ("", U64(1000, 4));
    testing::internal::GetCapturedStdout();
    FormatU64WithGrouping(5, nullptr, 27);  // ignored

    AppSetNumberFormat({",", kNnbsp, "\3"});
    // With a three-byte separator the default buffer is too small for the largest value grouped,
    // so it falls back to the plain digits; 39 bytes give the grouped 38.
    EXPECT_EQ("1" + kNnbsp + "000", U64(1000));
    // 20 digits and six 3-byte separators need 39 bytes.
    EXPECT_EQ("18446744073709551615", U64(UINT64_MAX));
    EXPECT_EQ(39u, U64(UINT64_MAX, 39).size() + 1);
}

// ---- Environment --------------------------------------------------------------

class ScopedEnv {
public:
    // Copies the old value before changing the variable, since the pointer getenv returns may not
    // outlast setenv; a null value removes the variable.
    ScopedEnv(const char* name, const char* value) : _name(name)
    {
        if (const char* old = getenv(name)) {
            _old = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts back the old value, or removes the variable when it was unset before.
    ~ScopedEnv()
    {
        if (_old) {
            setenv(_name.c_str(), _old->c_str(), 1);
        } else {
            unsetenv(_name.c_str());
        }
    }

private:
    std::string _name;
    std::optional<std::string> _old;
};

TEST_F(LocaleFormat, EnvironmentLocaleIsReadAndBadNamesFallBackToC)
{
    // LC_ALL and LC_NUMERIC take precedence over LANG, so both are removed to let LANG decide.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv numeric("LC_NUMERIC", nullptr);
    {
        ScopedEnv lang("LANG", "de_DE.UTF-8");
        const AppNumberFormat f = AppNumberFormatFromEnvironment();
        EXPECT_EQ(",", f.decimalPoint);
        EXPECT_EQ(".", f.thousandsSep);
    }
    {
        ScopedEnv lang("LANG", "xx_NOWHERE.UTF-8");
        Use("en_US.UTF-8");
        testing::internal::CaptureStdout();
        // An unknown LANG gives the C format, '.' with no separator, without changing the format
        // in use, which stays en_US with ','.
        const AppNumberFormat f = AppNumberFormatFromEnvironment();
        EXPECT_FALSE(AppSetNumberLocale(""));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(".", f.decimalPoint);
        EXPECT_EQ("", f.thousandsSep);
        // The format in use is kept.
        EXPECT_EQ(",", AppGetNumberFormat().thousandsSep);
    }
    {
        ScopedEnv lang("LANG", nullptr);
        // Without LANG the C format applies.
        const AppNumberFormat f = AppNumberFormatFromEnvironment();
        EXPECT_EQ(".", f.decimalPoint);
    }
    // Unknown locale names and null are refused.
    EXPECT_FALSE(AppSetNumberLocale("de_XX.NOPE"));
    EXPECT_FALSE(AppSetNumberLocale(nullptr));
}

} // namespace
