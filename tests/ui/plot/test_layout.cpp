// Frame geometry: frame size requests, the data area beside the axes, the
// axis hover areas, X-axis tag placement and the cursor text position.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/plot/PlotLayout.h"

namespace {

// A requested frame size, the space available, and the size expected back.
struct SizeCase {
    ImVec2 req, avail;
    ImVec2 expect;
};

class FrameSizeTable : public ::testing::TestWithParam<SizeCase> {};

// The default size is 400x300 and the minimum is 200x150. A positive request is used as given,
// zero takes the default, and a negative one is taken from the space left: -1 of 800 gives 799,
// -20 of 600 gives 580. The result is raised to the minimum, and NaN falls back to the default.
TEST_P(FrameSizeTable, Resolves) {
    const SizeCase& c = GetParam();
    const ImVec2 s = PlotFrameSize(c.req, c.avail, ImVec2(400, 300), ImVec2(200, 150));
    EXPECT_FLOAT_EQ(s.x, c.expect.x);
    EXPECT_FLOAT_EQ(s.y, c.expect.y);
}

INSTANTIATE_TEST_SUITE_P(Requests, FrameSizeTable,
                         ::testing::Values(SizeCase{ImVec2(640, 120), ImVec2(800, 600), ImVec2(640, 120)},
                                           SizeCase{ImVec2(-1, 0), ImVec2(800, 600), ImVec2(799, 300)},
                                           SizeCase{ImVec2(-10, -20), ImVec2(800, 600), ImVec2(790, 580)},
                                           // auto size in a small space: not below the minimum
                                           SizeCase{ImVec2(-1, -1), ImVec2(50, 40), ImVec2(200, 150)},
                                           SizeCase{ImVec2(NAN, 0), ImVec2(800, 600), ImVec2(400, 300)}));

// An 800x400 frame at the origin, shared by the layout tests.
const ImRect kFrame(0, 0, 800, 400);

// With no padding, title or axis text, the data area is the whole frame and the X axis hover area
// has no height.
TEST(Layout, NoAxesTextNoPaddingFillsTheFrame) {
    const PlotLayoutResult r = PlotComputeLayout(kFrame, ImVec2(0, 0), ImVec2(5, 5), 0, ImVec2(0, 0), ImVec2(0, 0),
                                                 ImVec2(0, 0), PlotAxisExtent{}, PlotAxisExtent{});
    EXPECT_FLOAT_EQ(r.Plot.Min.x, 0);
    EXPECT_FLOAT_EQ(r.Plot.Min.y, 0);
    EXPECT_FLOAT_EQ(r.Plot.Max.x, 800);
    EXPECT_FLOAT_EQ(r.Plot.Max.y, 400);
    EXPECT_FLOAT_EQ(r.XHover.GetHeight(), 0);
}

// The canvas is the frame inset by the padding of 10, so it spans 10..790 and 10..390. Each text
// band takes its size plus the padding of 5. The title and its padding take 18 from the top, two
// 13 px rows take 36 from the bottom, and the left side takes 35 + 5 + 13 + 5 = 58.
TEST(Layout, TickLabelsAndLabelsTakeTheirSpacePlusPadding) {
    PlotAxisExtent x, y;
    x.TickLabelExtent = 13;  // line height
    x.LabelHeight = 13;
    y.TickLabelExtent = 35;  // widest tick label
    y.LabelHeight = 13;
    const PlotLayoutResult r = PlotComputeLayout(kFrame, ImVec2(10, 10), ImVec2(5, 5), 13, ImVec2(60, 13),
                                                 ImVec2(30, 13), ImVec2(13, 30), x, y);
    EXPECT_FLOAT_EQ(r.Canvas.Min.x, 10);
    EXPECT_FLOAT_EQ(r.Canvas.Max.y, 390);
    EXPECT_FLOAT_EQ(r.Plot.Min.y, 10 + 13 + 5);            // title and its padding
    EXPECT_FLOAT_EQ(r.Plot.Max.y, 390 - (13 + 5) * 2);     // tick labels and label below
    EXPECT_FLOAT_EQ(r.Plot.Min.x, 10 + (35 + 5) + (13 + 5));  // left axis
    EXPECT_FLOAT_EQ(r.Plot.Max.x, 790);
    // X axis area: below the data area to the frame's bottom, as wide as the data area
    EXPECT_FLOAT_EQ(r.XHover.Min.y, r.Plot.Max.y);
    EXPECT_FLOAT_EQ(r.XHover.Max.y, 400);
    EXPECT_FLOAT_EQ(r.XHover.Min.x, r.Plot.Min.x);
    EXPECT_FLOAT_EQ(r.XHover.Max.x, r.Plot.Max.x);
    // Y axis area: left of the data area
    EXPECT_FLOAT_EQ(r.YHover.Min.x, 0);
    EXPECT_FLOAT_EQ(r.YHover.Max.x, r.Plot.Min.x);
    // The canvas centre is 400; half of the 60 px title width puts the title's left edge at 370.
    EXPECT_FLOAT_EQ(r.TitlePos.x, 370);  // centred over the canvas
}

// Opposite axes put their bands at the top and the right: X takes 13 + 5 = 18 from the top and Y
// takes 40 + 5 = 45 from the right. The hover areas move with them, to 0..18 and 755..800.
TEST(Layout, OppositeAxesMoveToTopAndRight) {
    PlotAxisExtent x, y;
    x.Opposite = true;
    x.TickLabelExtent = 13;
    y.Opposite = true;
    y.TickLabelExtent = 40;
    const PlotLayoutResult r = PlotComputeLayout(kFrame, ImVec2(0, 0), ImVec2(5, 5), 0, ImVec2(0, 0), ImVec2(0, 0),
                                                 ImVec2(0, 0), x, y);
    EXPECT_FLOAT_EQ(r.Plot.Min.y, 18);
    EXPECT_FLOAT_EQ(r.Plot.Max.y, 400);
    EXPECT_FLOAT_EQ(r.Plot.Min.x, 0);
    EXPECT_FLOAT_EQ(r.Plot.Max.x, 800 - 45);  // the right inset the spectrum view measures
    EXPECT_FLOAT_EQ(r.XHover.Min.y, 0);
    EXPECT_FLOAT_EQ(r.XHover.Max.y, 18);
    EXPECT_FLOAT_EQ(r.YHover.Min.x, 755);
    EXPECT_FLOAT_EQ(r.YHover.Max.x, 800);
}

// In a 20x10 frame the padding and text bands need more room than there is. The areas shrink to
// zero width or height instead of getting Min past Max.
TEST(Layout, TooSmallFrameCollapsesInsteadOfInverting) {
    PlotAxisExtent x, y;
    x.TickLabelExtent = 13;
    y.TickLabelExtent = 40;
    const PlotLayoutResult r = PlotComputeLayout(ImRect(0, 0, 20, 10), ImVec2(10, 10), ImVec2(5, 5), 13,
                                                 ImVec2(50, 13), ImVec2(0, 0), ImVec2(0, 0), x, y);
    EXPECT_GE(r.Plot.GetWidth(), 0);
    EXPECT_GE(r.Plot.GetHeight(), 0);
    EXPECT_GE(r.Canvas.GetWidth(), 0);
}

// One tag placement: the cursor pixel, whether the tag sits above the data area, whether it shows,
// and its expected top-left corner.
struct TagCase {
    float pix_x;
    bool opposite;
    bool visible;
    float x0, y0;
};

class TagTable : public ::testing::TestWithParam<TagCase> {};

// The 20x13 text plus 2 px padding on each side makes a 24x17 box, centred on the pixel, so 400 -
// 12 = 388. It sits below the data area at 380, or above it ending at its top, at 20 - 17 = 3. A
// pixel outside 50..750, or NaN, gives no tag.
TEST_P(TagTable, Placement) {
    const TagCase& c = GetParam();
    const ImRect plot(50, 20, 750, 380), frame(0, 0, 800, 400);
    ImRect box;
    ASSERT_EQ(PlotTagXRect(c.pix_x, ImVec2(20, 13), ImVec2(2, 2), plot, frame, c.opposite, &box), c.visible);
    if (!c.visible) return;
    EXPECT_FLOAT_EQ(box.Min.x, c.x0);
    EXPECT_FLOAT_EQ(box.Min.y, c.y0);
    EXPECT_FLOAT_EQ(box.GetWidth(), 24);
    EXPECT_FLOAT_EQ(box.GetHeight(), 17);
}

INSTANTIATE_TEST_SUITE_P(Tags, TagTable,
                         ::testing::Values(TagCase{400, false, true, 388, 380},   // centred, below the data area
                                           TagCase{400, true, true, 388, 3},      // above it
                                           TagCase{50, false, true, 38, 380},     // at the left edge
                                           TagCase{750, false, true, 738, 380},
                                           TagCase{49.5f, false, false, 0, 0},    // outside: no tag
                                           TagCase{751, false, false, 0, 0},
                                           TagCase{NAN, false, false, 0, 0}));

// At pixel 799 the box would reach 811, so it is shifted left to end at the frame's edge at 800;
// at pixel 1 it would start at -11, so it is shifted to 0.
TEST(Tag, KeptInsideTheFrame) {
    const ImRect plot(0, 0, 800, 380), frame(0, 0, 800, 400);
    ImRect box;
    ASSERT_TRUE(PlotTagXRect(799, ImVec2(20, 13), ImVec2(2, 2), plot, frame, false, &box));
    EXPECT_FLOAT_EQ(box.Max.x, 800);
    ASSERT_TRUE(PlotTagXRect(1, ImVec2(20, 13), ImVec2(2, 2), plot, frame, false, &box));
    EXPECT_FLOAT_EQ(box.Min.x, 0);
}

// A light yellow background gets black text, and a dark blue one gets white text.
TEST(Tag, TextContrast) {
    EXPECT_EQ(PlotContrastTextColor(ImVec4(0.98f, 0.98f, 0.0f, 0.8f)), IM_COL32(0, 0, 0, 255));
    EXPECT_EQ(PlotContrastTextColor(ImVec4(0.1f, 0.1f, 0.4f, 1.0f)), IM_COL32(255, 255, 255, 255));
}

// The text sits at the bottom right, inset by its own size and the padding: 800 - 100 - 10 = 690
// and 400 - 13 - 10 = 377.
TEST(MouseText, BottomRightInsideThePadding) {
    const ImVec2 p = PlotMouseTextPos(ImRect(0, 0, 800, 400), ImVec2(100, 13), ImVec2(10, 10));
    EXPECT_FLOAT_EQ(p.x, 690);
    EXPECT_FLOAT_EQ(p.y, 377);
}

}  // namespace
