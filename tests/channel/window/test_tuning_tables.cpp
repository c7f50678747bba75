// Snapping, the DAB channel plan, the usable span and the tuning limits.
#include <cmath>

#include <gtest/gtest.h>

#include "channel/window/TuningTables.h"

namespace {

TEST(TuningTables, SnapToStepAndAirbandRaster)
{
    struct Case {
        double x;
        int32_t step;
        double expect;
    } cases[] = {
        {118004000.0, 8300, 118000000.0},   // d = 4000 is nearer 0 than 8300
        {118004500.0, 8300, 118008300.0},
        {118008300.0, 8300, 118008300.0},   // on the raster: stays
        {118004150.0, 8300, 118000000.0},   // equally near: the lower one
        {136991700.0, 8300, 136991700.0},
        {137010000.0, 8300, 137008300.0},   // upper end of the band
        {117964000.0, 8300, 117967900.0},   // below the band: multiples of 8300 Hz
        {150000000.0, 8300, 149997600.0},
        {7005000.0, 10000, 7000000.0},      // tie: lo
        {7005001.0, 10000, 7010000.0},
        {14199999.0, 1000, 14200000.0},
        {0.0, 1000, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SnapToStep(c.x, c.step, false), c.expect) << c.x << " step " << c.step;
    EXPECT_DOUBLE_EQ(SnapToStep(118004000.0, 8300, true), 118004000.0);
    EXPECT_TRUE(std::isnan(SnapToStep(NAN, 1000, false)));  // never converted to an integer
    EXPECT_DOUBLE_EQ(SnapToStep(1e12, 1000, false), 1e12);  // beyond any 32-bit raster: unchanged
}

TEST(TuningTables, StepTablesInHz)
{
    EXPECT_EQ(StepTableSize(0), 8);
    EXPECT_EQ(StepTableSize(1), 18);
    EXPECT_EQ(StepTableSize(2), 4);
    EXPECT_EQ(StepTableSize(7), 8);  // other units: the Hz table
    EXPECT_EQ(StepHz(1, 6), 8300);
    EXPECT_EQ(StepHz(1, 3), 4500);
    EXPECT_EQ(StepHz(1, 9), 12500);
    EXPECT_EQ(StepHz(2, 3), 10000000);
    EXPECT_EQ(StepHz(0, 2), 10);
    EXPECT_EQ(StepHz(1, 99), 500000);  // index clamped
}

TEST(TuningTables, DabChannelPlan)
{
    EXPECT_STREQ(kDabChannelTable[0].label, "5A");
    EXPECT_EQ(kDabChannelTable[0].hz, 174928000.0f);
    EXPECT_STREQ(kDabChannelTable[kDabChannelCount - 1].label, "13F");
    EXPECT_EQ(kDabChannelTable[kDabChannelCount - 1].hz, 239200000.0f);
    EXPECT_EQ(kDabChannelTable[kDabChannelCount].hz, -1.0f);
    // Blocks A-D of channels 5-12 are 1.712 MHz apart within a channel.
    for (int ch = 0; ch < 8; ++ch)
        for (int b = 1; b < 4; ++b)
            EXPECT_EQ(kDabChannelTable[4 * ch + b].hz - kDabChannelTable[4 * ch + b - 1].hz, 1712000.0f);
    for (int i = 1; i < kDabChannelCount; ++i)
        EXPECT_GT(kDabChannelTable[i].hz, kDabChannelTable[i - 1].hz);
    EXPECT_DOUBLE_EQ(NearestDabChannel(203000000.0), 202928000.0);  // 9A
    EXPECT_DOUBLE_EQ(NearestDabChannel(100e6), 174928000.0);
    EXPECT_DOUBLE_EQ(NearestDabChannel(300e6), 239200000.0);
}

TEST(TuningTables, UsableSpanAndLimits)
{
    // 2 MS/s, 2048 points, the whole span shown: one point at each edge.
    const float m = SpanEdgeMargin(2048, 1.0f, 2000000);
    EXPECT_FLOAT_EQ(m, 2000000.0f / 2048.0f);
    EXPECT_TRUE(IsInsideSpan(14.15e6 + 1000000 - m, 14.15e6, 2000000, m));
    EXPECT_FALSE(IsInsideSpan(14.15e6 + 1000000 - m + 1, 14.15e6, 2000000, m));
    // Zoomed to a quarter: the 3/8 of the points on each side are out.
    const float mq = SpanEdgeMargin(2048, 0.25f, 2000000);
    EXPECT_FLOAT_EQ(mq, (768.0f + 1.0f) * (2000000.0f / 2048.0f));

    EXPECT_TRUE(FrequencyWithinLimit(500000.0, 1, false, 2000000));
    EXPECT_FALSE(FrequencyWithinLimit(500000.001, 1, false, 2000000));
    EXPECT_FALSE(FrequencyWithinLimit(500000.0, 1, true, 2000000));
    EXPECT_TRUE(FrequencyWithinLimit(499000.0, 1, true, 2000000));
    EXPECT_FALSE(FrequencyWithinLimit(-1.0, 0, false, 250000));

    EXPECT_STREQ(TuningRangeText(0, true, true, 150e6), "0-70MHz");
    EXPECT_STREQ(TuningRangeText(2, true, true, 150e6), "112-162MHz");
    EXPECT_STREQ(TuningRangeText(3, true, true, 100e6), "70-112MHz / 162-240MHz");
    EXPECT_STREQ(TuningRangeText(3, true, false, 100e6), "70-240MHz");
}

}  // namespace
