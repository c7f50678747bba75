// Plot/pixel transforms of an axis.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/plot/PlotTransform.h"

namespace {

struct TransformCase {
    double min, max;
    float pix_lo, pix_hi;
    bool vertical, inverted;
    double value;
    float pixel;
};

class TransformTable : public ::testing::TestWithParam<TransformCase> {};

TEST_P(TransformTable, MapsValueToPixelAndBack) {
    const TransformCase& c = GetParam();
    const PlotAxisTransform t = MakeAxisTransform(c.min, c.max, c.pix_lo, c.pix_hi, c.vertical, c.inverted);
    EXPECT_NEAR(t.ToPixel(c.value), c.pixel, 1e-3);
    EXPECT_NEAR(t.ToPlot(c.pixel), c.value, 1e-6 * std::max(1.0, std::fabs(c.value)));
}

INSTANTIATE_TEST_SUITE_P(
    Axes, TransformTable,
    ::testing::Values(
        // X: min at the left edge
        TransformCase{0, 10, 100, 200, false, false, 0, 100}, TransformCase{0, 10, 100, 200, false, false, 10, 200},
        TransformCase{0, 10, 100, 200, false, false, 2.5, 125},
        // X beyond the range extrapolates
        TransformCase{0, 10, 100, 200, false, false, 20, 300},
        // Y: min at the bottom edge
        TransformCase{-140, 0, 50, 330, true, false, -140, 330}, TransformCase{-140, 0, 50, 330, true, false, 0, 50},
        TransformCase{-140, 0, 50, 330, true, false, -70, 190},
        // inverted X and Y
        TransformCase{0, 10, 100, 200, false, true, 0, 200}, TransformCase{0, 10, 0, 100, true, true, 10, 100},
        // frequencies in kHz over a wide plot
        TransformCase{14000, 14300, 0, 1200, false, false, 14150, 600}));

TEST(Transform, DegenerateRangeMapsToStartWithoutDividingByZero) {
    PlotAxisTransform t{5, 5, 10, 110};
    EXPECT_EQ(t.Scale(), 0.0);
    EXPECT_EQ(t.ToPixel(7), 10.0f);
    EXPECT_EQ(t.ToPlot(60), 5.0);
}

TEST(Transform, ZeroPixelSpanGivesMinimum) {
    PlotAxisTransform t{0, 1, 50, 50};
    EXPECT_EQ(t.ToPlot(80), 0.0);
    EXPECT_EQ(t.ToPixel(0.5), 50.0f);
}

TEST(Transform, NonFiniteRangeIsDegenerate) {
    PlotAxisTransform t{0, INFINITY, 0, 100};
    EXPECT_EQ(t.Scale(), 0.0);
    EXPECT_EQ(t.ToPixel(1), 0.0f);
}

TEST(Transform, ExactPixelKeepsDoublePrecision) {
    PlotAxisTransform t{0, 1, 0, 1000};
    EXPECT_DOUBLE_EQ(t.ToPixelExact(1e9), 1e12);  // would be far outside any float-safe clip
}

}  // namespace
