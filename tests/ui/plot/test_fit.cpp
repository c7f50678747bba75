// Fits, limit conditions, input locking and the pan and zoom arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/plot/PlotFit.h"

namespace {

// Non-finite values never make the extents valid or move them: after NaN and both infinities it is
// still empty, and the NaN added after 3 and -2 leaves Min at -2 and Max at 3.
TEST(Extents, IgnoreNonFiniteValues) {
    PlotExtents e;
    EXPECT_FALSE(e.Valid());
    e.Extend(NAN);
    e.Extend(INFINITY);
    e.Extend(-INFINITY);
    EXPECT_FALSE(e.Valid());
    e.Extend(3);
    e.Extend(-2);
    e.Extend(NAN);
    EXPECT_TRUE(e.Valid());
    EXPECT_EQ(e.Min, -2);
    EXPECT_EQ(e.Max, 3);
}

// With zero padding the fit is the exact data minimum and maximum, 14000.5 and 14299.75, and the
// order the values arrived in does not matter.
TEST(Fit, ZeroPaddingIsExactlyTheDataRange) {
    PlotExtents e;
    for (double v : {14000.5, 14299.75, 14100.0}) e.Extend(v);
    ImPlotRange r;
    ASSERT_TRUE(PlotFitRange(e, 0.0f, &r));
    EXPECT_EQ(r.Min, 14000.5);
    EXPECT_EQ(r.Max, 14299.75);
}

TEST(Fit, PaddingWidensBothSides) {
    PlotExtents e;
    e.Extend(0);
    e.Extend(10);
    ImPlotRange r;
    ASSERT_TRUE(PlotFitRange(e, 0.1f, &r));
    EXPECT_NEAR(r.Min, -1, 1e-6);
    EXPECT_NEAR(r.Max, 11, 1e-6);
}

// A single value has zero span, so padding alone cannot widen it; the fit adds 0.5 on each side,
// so 7 becomes 6.5..7.5 even with zero padding.
TEST(Fit, SingleValueIsWidened) {
    PlotExtents e;
    e.Extend(7);
    ImPlotRange r;
    ASSERT_TRUE(PlotFitRange(e, 0.0f, &r));
    EXPECT_EQ(r.Min, 6.5);
    EXPECT_EQ(r.Max, 7.5);
}

// With no finite value seen, the fit returns false and leaves the caller's range 1..2 as it was; a
// null output pointer also gives false.
TEST(Fit, NothingSeenKeepsTheLimits) {
    PlotExtents e;
    ImPlotRange r(1, 2);
    EXPECT_FALSE(PlotFitRange(e, 0.0f, &r));
    EXPECT_EQ(r.Min, 1);
    EXPECT_EQ(r.Max, 2);
    EXPECT_FALSE(PlotFitRange(e, 0.0f, nullptr));
}

// One row of the table: the limit condition, whether the axis already has limits, and whether the
// limits should be applied.
struct CondCase {
    ImPlotCond cond;
    bool initialized;
    bool applies;
};

class LimitsCondTable : public ::testing::TestWithParam<CondCase> {};

TEST_P(LimitsCondTable, Applies) {
    EXPECT_EQ(PlotLimitsApply(GetParam().cond, GetParam().initialized), GetParam().applies);
}

// Always applies in both states, Once only before the axis has limits, and None applies even after
// it has them.
INSTANTIATE_TEST_SUITE_P(Conditions, LimitsCondTable,
                         ::testing::Values(CondCase{ImPlotCond_Always, false, true},
                                           CondCase{ImPlotCond_Always, true, true},
                                           CondCase{ImPlotCond_Once, false, true},
                                           CondCase{ImPlotCond_Once, true, false},
                                           CondCase{ImPlotCond_None, true, true}));

// The five input-state flags, and whether the axis should still take pan and zoom input.
struct LockCase {
    bool always, autofit, noinputs, lockmin, lockmax;
    bool accepts;
};

class InputLockTable : public ::testing::TestWithParam<LockCase> {};

// Any one of always-limits, auto-fit or no-inputs blocks input, as does locking both ends; one
// locked end still accepts.
TEST_P(InputLockTable, Accepts) {
    const LockCase& c = GetParam();
    PlotAxisInputState s;
    s.AlwaysLimits = c.always;
    s.AutoFit = c.autofit;
    s.NoInputs = c.noinputs;
    s.LockMin = c.lockmin;
    s.LockMax = c.lockmax;
    EXPECT_EQ(PlotAxisAcceptsInput(s), c.accepts);
}

INSTANTIATE_TEST_SUITE_P(Rules, InputLockTable,
                         ::testing::Values(LockCase{false, false, false, false, false, true},
                                           LockCase{true, false, false, false, false, false},
                                           LockCase{false, true, false, false, false, false},
                                           LockCase{true, true, false, false, false, false},
                                           LockCase{false, false, true, false, false, false},
                                           LockCase{false, false, false, true, false, true},
                                           LockCase{false, false, false, true, true, false}));

// The transform holds the range ends and then the pixel ends. Dragging right by 50 px at 10 px per
// unit moves the range 5 units down, to -5..95. On Y, pixel 400 is -140 and pixel 0 is 0, so 140
// units span 400 px; 40 px down is 14 units, and the range moves up to -126..14.
TEST(Pan, ContentFollowsThePointer) {
    const PlotAxisTransform x{0, 100, 0, 1000};  // 10 px per unit
    ImPlotRange r = PlotPanRange(x, 50, false, false);  // drag right by 50 px
    EXPECT_DOUBLE_EQ(r.Min, -5);
    EXPECT_DOUBLE_EQ(r.Max, 95);
    const PlotAxisTransform y{-140, 0, 400, 0};  // Y: min at the bottom
    r = PlotPanRange(y, 40, false, false);       // drag down by 40 px
    EXPECT_DOUBLE_EQ(r.Min, -126);
    EXPECT_DOUBLE_EQ(r.Max, 14);
}

// A locked minimum stays at 0 while the maximum still moves to 95; locking both ends changes
// nothing. With only the maximum locked, a -2000 px drag would put the minimum at 200, above the
// maximum, so the range is returned unchanged.
TEST(Pan, LockedEndsStay) {
    const PlotAxisTransform x{0, 100, 0, 1000};
    ImPlotRange r = PlotPanRange(x, 50, true, false);
    EXPECT_DOUBLE_EQ(r.Min, 0);
    EXPECT_DOUBLE_EQ(r.Max, 95);
    r = PlotPanRange(x, 50, true, true);
    EXPECT_DOUBLE_EQ(r.Min, 0);
    EXPECT_DOUBLE_EQ(r.Max, 100);
    r = PlotPanRange(x, -2000, false, true);  // would invert: unchanged
    EXPECT_DOUBLE_EQ(r.Min, 0);
    EXPECT_DOUBLE_EQ(r.Max, 100);
}

// Equal pixel ends give no scale to turn pixels into units, and a NaN delta has no size; in both
// cases the range comes back as given.
TEST(Pan, DegenerateAxisOrBadDeltaChangesNothing) {
    const PlotAxisTransform flat{0, 100, 10, 10};
    ImPlotRange r = PlotPanRange(flat, 5, false, false);
    EXPECT_EQ(r.Min, 0);
    EXPECT_EQ(r.Max, 100);
    const PlotAxisTransform x{0, 100, 0, 1000};
    r = PlotPanRange(x, NAN, false, false);
    EXPECT_EQ(r.Min, 0);
    EXPECT_EQ(r.Max, 100);
}

// Pixel 250 is value 25. One wheel step scales each distance from that value by 0.9, so 25 below
// becomes 22.5 and 75 above becomes 67.5, giving 2.5..92.5 and size 90. A step of -1 divides by
// 0.9 instead, so the size is about 111.1.
TEST(Zoom, ValueUnderThePointerStays) {
    const PlotAxisTransform x{0, 100, 0, 1000};
    const ImPlotRange r = PlotZoomRange(x, 250, 1, false, false);  // pivot value 25
    EXPECT_NEAR(r.Min, 25 - 25 * 0.9, 1e-9);
    EXPECT_NEAR(r.Max, 25 + 75 * 0.9, 1e-9);
    EXPECT_NEAR(r.Size(), 90, 1e-9);
    const ImPlotRange out = PlotZoomRange(x, 250, -1, false, false);
    EXPECT_NEAR(out.Size(), 100 / 0.9, 1e-9);
}

// With the minimum locked at 0, only the maximum zooms about the pivot 50, to 95. Both ends
// locked, a zero wheel step or a NaN pivot leave the range unchanged.
TEST(Zoom, LocksAndNoWheel) {
    const PlotAxisTransform x{0, 100, 0, 1000};
    ImPlotRange r = PlotZoomRange(x, 500, 1, true, false);
    EXPECT_DOUBLE_EQ(r.Min, 0);
    EXPECT_NEAR(r.Max, 50 + 50 * 0.9, 1e-9);
    r = PlotZoomRange(x, 500, 1, true, true);
    EXPECT_DOUBLE_EQ(r.Min, 0);
    EXPECT_DOUBLE_EQ(r.Max, 100);
    r = PlotZoomRange(x, 500, 0, false, false);
    EXPECT_DOUBLE_EQ(r.Min, 0);
    EXPECT_DOUBLE_EQ(r.Max, 100);
    r = PlotZoomRange(x, NAN, 1, false, false);
    EXPECT_DOUBLE_EQ(r.Max, 100);
}

}  // namespace
