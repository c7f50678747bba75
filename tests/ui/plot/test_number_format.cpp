// Number texts of the plots: the installable grouped-number formatter, the
// rewrite of tick labels and the cursor text values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/plot/PlotNumberFormat.h"

namespace {

// Records the arguments it was called with and writes a recognisable text.
struct FormatterCall {
    // Arguments of the last call and the number of calls. The global g_call is shared by every
    // test here and is reset before each one that reads it.
    double value = 0;
    char dec = 0, grp = 0;
    bool one_decimal = false;
    int calls = 0;
};
FormatterCall g_call;

// Writes at most 32 bytes, the value with three decimals, and each flag, so the output shows
// exactly what it was given.
void RecordingFormatter(char* dest, double value, char dec, char grp, bool one_decimal) {
    g_call.value = value;
    g_call.dec = dec;
    g_call.grp = grp;
    g_call.one_decimal = one_decimal;
    ++g_call.calls;
    std::snprintf(dest, 32, "<%.3f|%c|%c|%d>", value, dec, grp, one_decimal ? 1 : 0);
}

// Fills exactly 31 characters plus the terminator, the longest text a 32-byte buffer holds.
void LongFormatter(char* dest, double, char, char, bool) {
    std::memset(dest, 'x', 31);
    dest[31] = '\0';
}

// A tick label, whether it can be read as a number, the value read, and whether it should be
// formatted with one decimal.
struct LabelCase {
    const char* label;
    bool ok;
    double value;
    bool one_decimal;
};

class TickLabelRewrite : public ::testing::TestWithParam<LabelCase> {};

// The output starts as "junk", so a failed label must clear it. A readable label calls the
// formatter exactly once and passes the separators on unchanged. The one-decimal flag is set for
// 0.5 and 1.415e+07 but not for 14150 or -140.
TEST_P(TickLabelRewrite, ReadsBackTheLabelAndFormatsIt) {
    const LabelCase& c = GetParam();
    g_call = FormatterCall();
    char out[32] = "junk";
    EXPECT_EQ(PlotNumberFormatLabel(RecordingFormatter, c.label, ',', '.', out), c.ok);
    if (!c.ok) {
        EXPECT_STREQ(out, "");
        EXPECT_EQ(g_call.calls, 0);
        return;
    }
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_DOUBLE_EQ(g_call.value, c.value);
    EXPECT_EQ(g_call.one_decimal, c.one_decimal);
    EXPECT_EQ(g_call.dec, ',');
    EXPECT_EQ(g_call.grp, '.');
    char expect[64];
    std::snprintf(expect, sizeof(expect), "<%.3f|,|.|%d>", c.value, c.one_decimal ? 1 : 0);
    EXPECT_STREQ(out, expect);
}

INSTANTIATE_TEST_SUITE_P(Labels, TickLabelRewrite,
                         ::testing::Values(LabelCase{"14150", true, 14150, false},
                                           LabelCase{"-140", true, -140, false},
                                           LabelCase{"0.5", true, 0.5, true},
                                           LabelCase{"1.415e+07", true, 14150000, true},
                                           LabelCase{"abc", false, 0, false}, LabelCase{"", false, 0, false}));

// A null label gives false and an empty output, the same as an unreadable one.
TEST(NumberFormat, NullLabelIsRejected) {
    char out[32] = "junk";
    EXPECT_FALSE(PlotNumberFormatLabel(RecordingFormatter, nullptr, '.', ',', out));
    EXPECT_STREQ(out, "");
}

// The buffer holds no terminator beforehand, so a length of 31 shows the result was terminated at
// index 31.
TEST(NumberFormat, ResultIsCutTo31Characters) {
    char out[40];
    std::memset(out, 'y', sizeof(out));
    ASSERT_TRUE(PlotNumberFormatLabel(LongFormatter, "12", '.', ',', out));
    EXPECT_EQ(std::strlen(out), 31u);
}

// The default formatter writes the general format whatever the separators are: 14150000 as
// 1.415e+07 and 1234.5 as itself. A null formatter passed to the rewrite uses this default.
TEST(NumberFormat, DefaultFormatterWritesPlainGeneralFormat) {
    char out[32];
    PlotDefaultGroupedFormatter(out, 14150000, ',', '.', true);
    EXPECT_STREQ(out, "1.415e+07");
    PlotDefaultGroupedFormatter(out, 1234.5, ',', '.', false);
    EXPECT_STREQ(out, "1234.5");
    char label[32];
    EXPECT_TRUE(PlotNumberFormatLabel(nullptr, "250", '.', ',', label));  // null formatter: the default
    EXPECT_STREQ(label, "250");
}

// The formatter is process-wide state. It starts as the default, and installing null brings the
// default back.
TEST(NumberFormat, InstalledFormatterIsProcessWideAndResettable) {
    EXPECT_EQ(ImPlot::GetGroupedNumberFormatter(), &PlotDefaultGroupedFormatter);
    ImPlot::SetGroupedNumberFormatter(RecordingFormatter);
    EXPECT_EQ(ImPlot::GetGroupedNumberFormatter(), &RecordingFormatter);
    ImPlot::SetGroupedNumberFormatter(nullptr);
    EXPECT_EQ(ImPlot::GetGroupedNumberFormatter(), &PlotDefaultGroupedFormatter);
}

// The units one pixel spans, and the number of decimals needed to show that step.
struct PrecisionCase {
    double units_per_pixel;
    int digits;
};

class PrecisionTable : public ::testing::TestWithParam<PrecisionCase> {};

// 1 unit per pixel or more needs no decimals, 0.5 and 0.1 need one and 0.02 needs two. 1e-20 is
// capped at 10. Zero, negative, NaN and infinite steps give 0.
TEST_P(PrecisionTable, DigitsForOnePixel) {
    EXPECT_EQ(PlotValuePrecision(GetParam().units_per_pixel), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, PrecisionTable,
                         ::testing::Values(PrecisionCase{10, 0}, PrecisionCase{1, 0}, PrecisionCase{0.5, 1},
                                           PrecisionCase{0.1, 1}, PrecisionCase{0.02, 2}, PrecisionCase{1e-20, 10},
                                           PrecisionCase{0, 0}, PrecisionCase{-1, 0}, PrecisionCase{NAN, 0},
                                           PrecisionCase{INFINITY, 0}));

// With the number format on, the formatter is called once with one decimal, whatever the
// two-decimal pixel step asks for.
TEST(MouseText, NumberFormatUsesTheFormatterWithOneDecimal) {
    g_call = FormatterCall();
    char out[32];
    PlotFormatMouseValue(14150.25, 0.01, true, false, RecordingFormatter, ',', '.', out);
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_TRUE(g_call.one_decimal);
    EXPECT_STREQ(out, "<14150.250|,|.|1>");
}

// When no-format is also set, the formatter is never called, and the text is 14150.2 rather than
// the two decimals a 0.01 step gives below.
TEST(MouseText, NoFormatWinsOverTheNumberFormat) {
    g_call = FormatterCall();
    char out[32];
    PlotFormatMouseValue(14150.25, 0.01, true, true, RecordingFormatter, ',', '.', out);
    EXPECT_EQ(g_call.calls, 0);
    EXPECT_STREQ(out, "14150.2");
}

TEST(MouseText, PlainValueHasThePrecisionOfOnePixel) {
    char out[32];
    PlotFormatMouseValue(-73.456, 0.5, false, false, nullptr, '.', ',', out);
    EXPECT_STREQ(out, "-73.5");
    PlotFormatMouseValue(14150.123, 0.01, false, false, nullptr, '.', ',', out);
    EXPECT_STREQ(out, "14150.12");
}

}  // namespace
