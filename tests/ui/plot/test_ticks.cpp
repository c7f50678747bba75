// Tick generation: nice steps, minor ticks, custom even ticks and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/plot/PlotTicks.h"

namespace {

// One row: the data span, the target number of major ticks and the expected step.
struct StepCase {
    double span;
    int target;
    double step;
};

class NiceStepTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(NiceStepTable, PicksOneTwoOrFive) {
    const StepCase& c = GetParam();
    // The step is span / target snapped to 1, 2 or 5 times a power of ten: 1 / 5 = 0.2 stays 0.2,
    // 100 / 4 = 25 becomes 20 and 2000000 / 8 = 250000 becomes 200000; a zero, negative or NaN
    // span or a zero target gives 0.
    EXPECT_DOUBLE_EQ(PlotNiceStep(c.span, c.target), c.step);
}

INSTANTIATE_TEST_SUITE_P(Steps, NiceStepTable,
                         ::testing::Values(StepCase{1, 5, 0.2}, StepCase{10, 10, 1}, StepCase{100, 4, 20},
                                           StepCase{300, 10, 20},  // 30 -> 20 (2.5 < 3.5)
                                           StepCase{140, 14, 10}, StepCase{7, 1, 5},  // 7 -> 5
                                           StepCase{9, 1, 10},                        // 9 -> 10
                                           StepCase{0.003, 3, 0.001}, StepCase{2000000, 8, 200000},
                                           StepCase{0, 5, 0}, StepCase{-1, 5, 0}, StepCase{NAN, 5, 0},
                                           StepCase{1, 0, 0}));

// A step with mantissa 1 or 5 is split into 5 minor intervals and one with mantissa 2 into 4, so
// 0.2 gives minors every 0.05.
TEST(Ticks, MinorDivisionsFollowTheMantissa) {
    EXPECT_EQ(PlotMinorDivisions(1), 5);
    EXPECT_EQ(PlotMinorDivisions(0.2), 4);
    EXPECT_EQ(PlotMinorDivisions(50), 5);
    EXPECT_EQ(PlotMinorDivisions(2000), 4);
}

// Keeps only the major tick values, in their generated order.
std::vector<double> Majors(const std::vector<PlotTickSpec>& t) {
    std::vector<double> v;
    for (const auto& s : t)
        if (s.Major) v.push_back(s.Value);
    return v;
}

TEST(Ticks, UnitRangeHasMajorsAtFifthsAndMinorsBetween) {
    std::vector<PlotTickSpec> t;
    PlotGenerateTicks(0, 1, 5, t);
    const std::vector<double> majors = Majors(t);
    ASSERT_EQ(majors.size(), 6u);
    for (size_t i = 0; i < majors.size(); ++i) EXPECT_NEAR(majors[i], 0.2 * double(i), 1e-12);
    // step 0.2 -> 4 minor intervals of 0.05: 21 ticks in all
    EXPECT_EQ(t.size(), 21u);
    // Strictly increasing values show that no tick is emitted twice where minors meet majors.
    for (size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i].Value, t[i - 1].Value);
}

TEST(Ticks, ValuesStayInsideTheRangeAndZeroIsExact) {
    std::vector<PlotTickSpec> t;
    PlotGenerateTicks(-0.7, 0.9, 8, t);
    ASSERT_FALSE(t.empty());
    bool saw_zero = false;
    for (const auto& s : t) {
        EXPECT_GE(s.Value, -0.7 - 1e-12);
        EXPECT_LE(s.Value, 0.9 + 1e-12);
        if (s.Value == 0) {
            saw_zero = true;
            // Zero must be exactly +0 and major, not the -0 or tiny residue that stepping from
            // -0.7 could leave.
            EXPECT_FALSE(std::signbit(s.Value));
            EXPECT_TRUE(s.Major);
        }
    }
    EXPECT_TRUE(saw_zero);
}

TEST(Ticks, SpectrumLevelRange) {
    std::vector<PlotTickSpec> t;
    // A span of 140 with a target of 7 gives a step of 20, so majors from -140 to 0 inclusive, 8
    // in all.
    PlotGenerateTicks(-140, 0, 7, t);
    const std::vector<double> majors = Majors(t);
    ASSERT_EQ(majors.size(), 8u);
    EXPECT_DOUBLE_EQ(majors.front(), -140);
    EXPECT_DOUBLE_EQ(majors.back(), 0);
}

TEST(Ticks, BadRangesGiveNoTicks) {
    // The output starts non-empty to show that each call clears it even when it produces no ticks.
    std::vector<PlotTickSpec> t{{1, true}};
    PlotGenerateTicks(1, 1, 5, t);
    EXPECT_TRUE(t.empty());
    PlotGenerateTicks(2, 1, 5, t);
    EXPECT_TRUE(t.empty());
    PlotGenerateTicks(NAN, 1, 5, t);
    EXPECT_TRUE(t.empty());
    PlotGenerateTicks(0, INFINITY, 5, t);
    EXPECT_TRUE(t.empty());
}

TEST(Ticks, RangeBelowValuePrecisionStaysBounded) {
    // A tiny span far from zero: minor steps below the resolution of double.
    std::vector<PlotTickSpec> t;
    PlotGenerateTicks(1e15, 1e15 + 0.001, 50, t);
    // Whatever the precision or span, the tick list never grows beyond kPlotMaxTicks.
    EXPECT_LE(int(t.size()), kPlotMaxTicks);
    PlotGenerateTicks(-1e300, 1e300, 10, t);
    EXPECT_LE(int(t.size()), kPlotMaxTicks);
}

TEST(Ticks, TargetCountGrowsWithLengthAndShrinksWithLabels) {
    // A zero or NaN axis length still yields one major tick, and a very long axis is held to 50.
    EXPECT_EQ(PlotTargetMajorCount(0, 30, false), 1);
    EXPECT_EQ(PlotTargetMajorCount(NAN, 30, false), 1);
    EXPECT_EQ(PlotTargetMajorCount(800, 20, false), 10);   // spacing floor 80
    EXPECT_EQ(PlotTargetMajorCount(800, 60, false), 5);    // 2 x 60 + 20
    EXPECT_EQ(PlotTargetMajorCount(400, 13, true), 10);    // spacing floor 40
    EXPECT_EQ(PlotTargetMajorCount(100000, 1, false), 50);
}

TEST(Ticks, EvenTicksIncludeBothEnds) {
    std::vector<double> v;
    // The n values include both ends, so 15 values over 140 are 10 apart and v[7] is -70; one
    // value gives only the minimum and zero values give an empty list.
    PlotEvenTicks(-140, 0, 15, v);
    ASSERT_EQ(v.size(), 15u);
    EXPECT_DOUBLE_EQ(v.front(), -140);
    EXPECT_DOUBLE_EQ(v.back(), 0);
    EXPECT_DOUBLE_EQ(v[7], -70);
    PlotEvenTicks(3, 9, 1, v);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], 3);
    PlotEvenTicks(3, 9, 0, v);
    EXPECT_TRUE(v.empty());
}

struct LabelCase {
    double value;
    const char* text;
};

class TickLabelTable : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TickLabelTable, PlainGeneralFormat) {
    char buf[32];
    // -0.0 prints as "0", large values switch to exponent form, and 0.1 + 0.2, not exactly 0.3 in
    // double, still prints "0.3".
    PlotFormatTickValue(GetParam().value, buf, sizeof(buf));
    EXPECT_STREQ(buf, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Labels, TickLabelTable,
                         ::testing::Values(LabelCase{0, "0"}, LabelCase{-0.0, "0"}, LabelCase{14150, "14150"},
                                           LabelCase{0.2, "0.2"}, LabelCase{-140, "-140"},
                                           LabelCase{14150000, "1.415e+07"}, LabelCase{0.1 + 0.2, "0.3"}));

}  // namespace
