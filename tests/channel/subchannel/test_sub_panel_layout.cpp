// Heights and tab rows of the sub-channel panel worked out from the style:
// the IF rows end above the switches, the panel is never lower than 225,
// tabs wrap under the first one, and the frame's split puts the panel's
// bottom on the window's content bottom after one measured frame.
#include <gtest/gtest.h>

#include <vector>

#include "channel/subchannel/SubPanelLayout.h"

namespace {

// The program's frame style: spacing 4, padding 8, the 13-pixel font.
SubPanelMetrics FrameStyle()
{
    SubPanelMetrics m;
    m.itemSpacingX = 4.0f;
    m.itemSpacingY = 4.0f;
    m.windowPaddingX = 8.0f;
    m.windowPaddingY = 8.0f;
    m.framePaddingX = 4.0f;
    m.textHeight = 13.0f;
    m.frameHeight = 19.0f;
    m.scrollbarSize = 14.0f;
    return m;
}

TEST(SubPanelLayout, IfRowsEndOneSpacingAboveTheLowestSwitch)
{
    for (const SubPanelMetrics& m : {SubPanelMetrics{}, FrameStyle()}) {
        for (int rows : {1, 4, 7}) {
            for (bool rds : {false, true}) {
                const float h = SubIfColumnHeight(m, rows, rds);
                // Title, then rows 22 pixels apart (20-pixel buttons, 1 above and below).
                const float rowsEnd = m.windowPaddingY + m.textHeight + m.itemSpacingY + 22.0f * rows;
                const float firstSwitch = rds ? SubRdsTop(m, h) : SubMListTop(m, h);
                EXPECT_FLOAT_EQ(firstSwitch - rowsEnd, m.itemSpacingY) << rows << " " << rds;
                // "M-List" ends 2 spacings above the inner bottom, "RDS" one spacing above "M-List".
                EXPECT_FLOAT_EQ(h - m.windowPaddingY - (SubMListTop(m, h) + 20.0f), 2.0f * m.itemSpacingY);
                EXPECT_FLOAT_EQ(SubMListTop(m, h) - (SubRdsTop(m, h) + 20.0f), m.itemSpacingY);
            }
        }
    }
    // Seven rows and both switches in the frame style: 243 pixels.
    EXPECT_FLOAT_EQ(SubIfColumnHeight(FrameStyle(), 7, true), 243.0f);
    // No filter set still shows one "--" row.
    EXPECT_FLOAT_EQ(SubIfColumnHeight(FrameStyle(), 0, false), SubIfColumnHeight(FrameStyle(), 1, false));
}

TEST(SubPanelLayout, TabsWrapUnderTheFirstTab)
{
    const float widths[4] = {85.0f, 55.0f, 70.0f, 55.0f};
    struct Case {
        float avail;
        std::vector<int32_t> rows;
    };
    // The arrow (19) and a spacing (4) come first: the tabs start at 23.
    const Case cases[] = {
        {400.0f, {0, 0, 0, 0}},  // all fit
        {288.0f, {0, 0, 0, 0}},  // exactly: 23 + 265
        {287.0f, {0, 0, 0, 1}},
        {231.0f, {0, 0, 1, 1}},  // the 800-pixel window
        {160.0f, {0, 1, 1, 2}},
        {10.0f, {0, 1, 2, 3}},   // too narrow for any: one a row
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubTabRows(widths, 4, 19.0f, 4.0f, c.avail), c.rows) << c.avail;
    EXPECT_TRUE(SubTabRows(widths, 0, 19.0f, 4.0f, 100.0f).empty());
    // A label longer than the stated width widens its tab.
    EXPECT_FLOAT_EQ(SubTabWidth(85.0f, 84.0f, 4.0f), 92.0f);
    EXPECT_FLOAT_EQ(SubTabWidth(85.0f, 40.0f, 4.0f), 85.0f);
}

TEST(SubPanelLayout, PanelHeightCoversEveryColumn)
{
    const SubPanelMetrics m = FrameStyle();
    // S-meter 65, parameter area, audio box, one spacing apart.
    EXPECT_FLOAT_EQ(SubDemodColumnHeight(m, 1),
                    65.0f + 4.0f + SubParameterAreaHeight(m, 1) + 4.0f + SubAudioBoxHeight(m));
    // A second tab row adds one button row and its spacing.
    EXPECT_FLOAT_EQ(SubParameterAreaHeight(m, 2) - SubParameterAreaHeight(m, 1), 24.0f);
    // The audio box holds "Volume", the button row and the slider, or the RDS
    // text beside it (2 lines and a 2.2-line field), whichever is taller.
    EXPECT_FLOAT_EQ(SubAudioBoxHeight(m), 16.0f + 2.0f * 17.0f + 2.2f * 13.0f);
    for (int rows : {1, 7})
        for (bool rds : {false, true})
            for (int tabs : {1, 2, 4}) {
                const float h = SubPanelHeight(m, rows, rds, tabs);
                EXPECT_GE(h, kSubPanelMinHeight);
                EXPECT_GE(h, SubIfColumnHeight(m, rows, rds));
                EXPECT_GE(h, SubDemodColumnHeight(m, tabs));
                EXPECT_TRUE(h == kSubPanelMinHeight || h == SubIfColumnHeight(m, rows, rds) ||
                            h == SubDemodColumnHeight(m, tabs));
            }
    // A small style needs less than 225: the floor holds.
    SubPanelMetrics tiny;
    tiny.itemSpacingY = 0.0f;
    tiny.windowPaddingY = 0.0f;
    tiny.textHeight = 8.0f;
    tiny.frameHeight = 10.0f;
    tiny.scrollbarSize = 0.0f;
    EXPECT_FLOAT_EQ(SubPanelHeight(tiny, 1, false, 1), kSubPanelMinHeight);
}

TEST(SubPanelLayout, RightColumnNeedsItsWidestRow)
{
    const SubPanelMetrics m = FrameStyle();
    // The AGC choice buttons wrap, so the audio box (150 + 3 spacings +
    // padding) is wider than the S-meter row (90 + 50 + 4 spacings) and the
    // AGC slider (150 + 2 spacings); in WFM the RDS text's PI line sits
    // beside the audio group. The column prefers the AGC row (4 x 50 + 3
    // spacings) when that is wider.
    EXPECT_FLOAT_EQ(SubDemodMinWidth(m, 0.0f), 16.0f + 162.0f);
    EXPECT_FLOAT_EQ(SubDemodMinWidth(m, 120.0f), 16.0f + 162.0f + 4.0f + 120.0f);
    EXPECT_FLOAT_EQ(SubDemodPreferredWidth(m, 0.0f), 212.0f);
    EXPECT_FLOAT_EQ(SubDemodPreferredWidth(m, 120.0f), SubDemodMinWidth(m, 120.0f));
    // A wide spacing makes the S-meter row the widest.
    SubPanelMetrics wide = m;
    wide.itemSpacingX = 60.0f;
    wide.windowPaddingX = 0.0f;
    EXPECT_FLOAT_EQ(SubDemodMinWidth(wide, 0.0f), 90.0f + 50.0f + 240.0f);
}

// The AGC buttons wrap evenly: 4, 2 + 2, or one a row, never cut.
TEST(SubPanelLayout, AgcButtonsWrapEvenly)
{
    const SubPanelMetrics m = FrameStyle();
    const struct {
        float avail;
        int32_t perRow, rows;
    } cases[] = {
        {400.0f, 4, 1}, {212.0f, 4, 1}, {211.0f, 2, 2},  // three would fit: 2 + 2
        {178.0f, 2, 2}, {104.0f, 2, 2}, {103.0f, 1, 4}, {10.0f, 1, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubAgcButtonsPerRow(m, c.avail), c.perRow) << c.avail;
        EXPECT_EQ(SubAgcButtonRows(m, c.avail), c.rows) << c.avail;
        const int32_t n = c.perRow;
        if (c.avail >= 50.0f) {
            EXPECT_LE(n * 50.0f + (n - 1) * m.itemSpacingX, c.avail) << c.avail;
        }
    }
    // A second row of buttons adds a button row and its spacing to the
    // parameter area.
    EXPECT_FLOAT_EQ(SubParameterAreaHeight(m, 2, 2) - SubParameterAreaHeight(m, 2, 1), 24.0f);
    EXPECT_FLOAT_EQ(SubPanelHeight(m, 7, false, 2, 2) - SubPanelHeight(m, 7, false, 2, 1), 24.0f);
}

// How the analog panel's width is shared out as the window narrows (frame
// style: the plot's stated 250, the collapsed averaging column 47 + 4, the
// right column's need 178 and preference 212).
TEST(SubPanelLayout, OptionalPartsGiveWayBeforeControls)
{
    const SubPanelMetrics m = FrameStyle();
    const float need = SubDemodMinWidth(m, 0.0f), preferred = SubDemodPreferredWidth(m, 0.0f);
    SubAnalogParts plot;
    plot.fixed = 51.0f;
    plot.stated = 250.0f;
    plot.least = 60.0f;  // the bandwidth label and its spacings
    const struct {
        float room;
        float middle, demod;
    } cases[] = {
        {800.0f, 250.0f, 495.0f},                    // wide: the stated width
        {51.0f + 254.0f + 212.0f, 250.0f, 212.0f},    // exactly the stated width and the AGC row
        {436.0f, 169.0f, 212.0f},                     // 700 wide: the plot gives up width first
        {51.0f + 104.0f + 212.0f, 100.0f, 212.0f},   // its 100 pixels and the AGC row
        {51.0f + 104.0f + 200.0f, 100.0f, 200.0f},   // the right column narrows to its need
        {301.0f, 68.0f, 178.0f},                      // 565 wide: then the plot down to its label
        {51.0f + 64.0f + 178.0f, 60.0f, 178.0f},     // exactly the label
        {51.0f + 63.0f + 178.0f, 0.0f, 241.0f},      // hidden below it: no cut, no overlap
        {200.0f, 0.0f, 149.0f},                       // too narrow for the controls: the column scrolls
    };
    for (const auto& c : cases) {
        plot.room = c.room;
        const SubAnalogSplit r = SubSplitAnalog(m, plot);
        EXPECT_FLOAT_EQ(r.middle, c.middle) << c.room;
        EXPECT_FLOAT_EQ(r.demod, c.demod) << c.room;
        EXPECT_FLOAT_EQ(r.demodNeed, need);
        EXPECT_FALSE(r.rdsText);
        // The parts fill the room: averaging column, plot and its spacing, the column.
        EXPECT_FLOAT_EQ(r.fixed + (r.middle > 0.0f ? r.middle + 4.0f : 0.0f) + r.demod, c.room);
    }
    // The right column gets its need whenever the room holds the fixed part and the need.
    for (float room = 0.0f; room < 900.0f; room += 3.0f) {
        plot.room = room;
        const SubAnalogSplit r = SubSplitAnalog(m, plot);
        if (room >= plot.fixed + need) {
            EXPECT_GE(r.demod, need - 1e-3f) << room;
        }
        EXPECT_TRUE(r.middle == 0.0f || r.middle >= plot.least) << room;
        // The plot narrows below 100 only once the column is down to its need.
        if (r.middle > 0.0f && r.demod > need + 1e-3f) {
            EXPECT_GE(r.middle, 100.0f - 1e-3f) << room;
        }
        // The column narrows below its preference only once the plot is down to 100.
        if (r.middle > 100.0f + 1e-3f) {
            EXPECT_GE(r.demod, preferred - 1e-3f) << room;
        }
    }

    // WFM: the RDS text (120 wide) gives way to the plot, and comes back
    // when the plot is hidden anyway and the column holds it.
    SubAnalogParts wfm = plot;
    wfm.rdsText = 120.0f;
    wfm.least = 75.0f;  // "300.00kHz"
    const float withText = SubDemodMinWidth(m, 120.0f);
    wfm.room = 436.0f;  // 700 wide: both
    SubAnalogSplit r = SubSplitAnalog(m, wfm);
    EXPECT_TRUE(r.rdsText);
    EXPECT_FLOAT_EQ(r.middle, 436.0f - 51.0f - 4.0f - withText);
    wfm.room = 301.0f;  // 565 wide: neither fits beside the other; the plot is still too narrow
    r = SubSplitAnalog(m, wfm);
    EXPECT_FALSE(r.rdsText);
    EXPECT_FLOAT_EQ(r.middle, 0.0f);
    EXPECT_FLOAT_EQ(r.demod, 250.0f);
    wfm.least = 60.0f;  // a narrower label: the plot rather than the text
    r = SubSplitAnalog(m, wfm);
    EXPECT_FALSE(r.rdsText);
    EXPECT_FLOAT_EQ(r.middle, 68.0f);
    wfm.room = 51.0f + withText;  // the plot hidden with or without the text: the text
    wfm.least = 200.0f;
    r = SubSplitAnalog(m, wfm);
    EXPECT_TRUE(r.rdsText);
    EXPECT_FLOAT_EQ(r.middle, 0.0f);
    EXPECT_FLOAT_EQ(r.demod, withText);

    // The constellation (stated 289, least 150) gives way before the RDS text.
    SubAnalogParts rds;
    rds.stated = 289.0f;
    rds.least = kSubRdsConstellationMinWidth;
    rds.textFirst = true;
    rds.rdsText = 120.0f;
    rds.room = 310.0f;
    r = SubSplitAnalog(m, rds);
    EXPECT_TRUE(r.rdsText);
    EXPECT_FLOAT_EQ(r.middle, 0.0f);
    EXPECT_FLOAT_EQ(r.demod, 310.0f);
    rds.room = withText - 1.0f;  // not even the text: the controls alone
    r = SubSplitAnalog(m, rds);
    EXPECT_FALSE(r.rdsText);
    EXPECT_FLOAT_EQ(r.demodNeed, need);
    rds.room = 800.0f;
    r = SubSplitAnalog(m, rds);
    EXPECT_TRUE(r.rdsText);
    EXPECT_FLOAT_EQ(r.middle, 289.0f);

    // The memory table narrows to 100 and is never hidden; the RDS text
    // gives way to it.
    SubAnalogParts mem;
    mem.stated = 369.0f;
    mem.rdsText = 120.0f;
    mem.room = 301.0f;
    r = SubSplitAnalog(m, mem);
    EXPECT_FALSE(r.rdsText);
    EXPECT_FLOAT_EQ(r.middle, 100.0f);
    EXPECT_FLOAT_EQ(r.demod, 197.0f);
    mem.room = 150.0f;
    r = SubSplitAnalog(m, mem);
    EXPECT_FLOAT_EQ(r.middle, 100.0f);
    EXPECT_LT(r.demod, r.demodNeed);
}

TEST(SubPanelLayout, MiddlePartGivesUpWhatTheRightColumnLacks)
{
    const SubPanelMetrics m = FrameStyle();
    struct Case {
        float stated, room, need, middle;
    };
    const Case cases[] = {
        {250.0f, 800.0f, 212.0f, 250.0f},  // wide: the stated width
        {250.0f, 466.0f, 212.0f, 250.0f},  // exactly enough
        {250.0f, 465.0f, 212.0f, 249.0f},  // one pixel short
        {250.0f, 400.0f, 212.0f, 184.0f},
        {250.0f, 316.0f, 212.0f, 100.0f},  // the floor
        {250.0f, 200.0f, 212.0f, 100.0f},  // below it the right column scrolls sideways
        {289.0f, 560.0f, 302.0f, 254.0f},  // the constellation in WFM
        {60.0f, 100.0f, 212.0f, 60.0f},    // a part narrower than the floor keeps its width
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SubMiddleWidth(c.stated, c.room, m, c.need), c.middle) << c.stated << " " << c.room;
    // Above the floor the right column always gets its need, and the middle
    // never takes more than its stated width.
    for (float room = 0.0f; room < 900.0f; room += 7.0f) {
        const float mid = SubMiddleWidth(250.0f, room, m, 212.0f);
        EXPECT_LE(mid, 250.0f);
        EXPECT_GE(mid, kSubMiddleMinWidth);
        if (mid > kSubMiddleMinWidth) {
            EXPECT_GE(room - mid - m.itemSpacingX, 212.0f - 1e-3f) << room;
        }
    }
}

TEST(SubPanelLayout, DabPanelHoldsTheInformationArea)
{
    const SubPanelMetrics m = FrameStyle();
    // Channel box 85 less a spacing, a spacing, then the audio box: padding,
    // four button rows and four text lines one spacing apart; the area is
    // one spacing lower than the panel.
    const float box = 16.0f + 4.0f * 19.0f + 4.0f * 13.0f + 7.0f * 4.0f;
    EXPECT_FLOAT_EQ(SubDabPanelHeight(m), 85.0f + box + 4.0f);
    EXPECT_GT(SubDabPanelHeight(m), kSubPanelMinHeight);
    SubPanelMetrics tiny;
    tiny.itemSpacingY = tiny.windowPaddingY = 0.0f;
    tiny.textHeight = 8.0f;
    tiny.frameHeight = 10.0f;
    EXPECT_FLOAT_EQ(SubDabPanelHeight(tiny), kSubPanelMinHeight);
}

// In the information area's narrow form the channel box holds four lines
// in the 16-pixel font (padding 8, spacing 4, borders): 64 + 12 + 16 + 2 =
// 94 instead of 81, and the panel grows by the difference; with a tight
// style the stated height holds them and nothing changes.
TEST(SubPanelLayout, DabNarrowFormGrowsTheChannelBox)
{
    const SubPanelMetrics m = FrameStyle();
    EXPECT_FLOAT_EQ(SubDabChannelBoxHeight(m, false), 81.0f);
    EXPECT_FLOAT_EQ(SubDabChannelBoxHeight(m, true), 94.0f);
    EXPECT_FLOAT_EQ(SubDabPanelHeight(m, true) - SubDabPanelHeight(m, false), 13.0f);
    SubPanelMetrics tight = m;
    tight.itemSpacingY = 2.0f;
    tight.windowPaddingY = 2.0f;
    EXPECT_FLOAT_EQ(SubDabChannelBoxHeight(tight, true), 83.0f);
    EXPECT_FLOAT_EQ(SubDabChannelBoxHeight(tight, true), SubDabChannelBoxHeight(tight, false));
}

// The page child gives the information area the width it needs, down to
// the page child's least width; it never grows past its stated width. In a
// narrower panel it gives up more, down to its page buttons, so that the
// area's controls ("Mute", the volume slider: 158 with this style's padding
// and borders) stay whole.
TEST(SubPanelLayout, DabPageChildGivesWayToTheInformationArea)
{
    const SubPanelMetrics m = FrameStyle();
    const float stated = 460.0f + 6.0f * m.itemSpacingX;
    const float least = 140.0f + 2.0f * (8.0f + 1.0f);
    const struct {
        float panel, need, page;
    } cases[] = {
        {1200.0f, 230.0f, stated},                           // room for both
        {620.0f, 230.0f, 620.0f - 230.0f - m.itemSpacingX},  // the first-use window
        {470.0f, 230.0f, kSubDabPageMinWidth},               // the area scrolls, its controls whole
        {400.0f, 230.0f, 400.0f - m.itemSpacingX - least},   // the page child gives up more
        {381.0f, 216.0f, 381.0f - m.itemSpacingX - least},   // a 565-pixel window
        {100.0f, 230.0f, 76.0f},                             // never narrower than its page buttons
        {0.0f, 230.0f, 76.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(SubDabPageWidth(m, c.panel, c.need, least), c.page) << c.panel;
        EXPECT_FLOAT_EQ(SubDabInfoWidth(m, c.panel, c.need, least), c.panel - c.page - m.itemSpacingX) << c.panel;
    }
    EXPECT_GE(SubDabInfoWidth(m, 620.0f, 230.0f, least), 230.0f - 1e-3f);
    EXPECT_LT(SubDabInfoWidth(m, 400.0f, 230.0f, least), 230.0f);
    // Whenever the panel holds the page buttons and the controls, the area
    // gets the controls' width.
    for (float panel = 76.0f + 4.0f + least; panel < 1300.0f; panel += 5.0f)
        EXPECT_GE(SubDabInfoWidth(m, panel, 230.0f, least), least - 1e-3f) << panel;
}

// The RDS constellation gives way below its least readable width.
TEST(SubPanelLayout, OptionalPartHiddenBelowItsReadableWidth)
{
    EXPECT_EQ(SubOptionalPartWidth(285.0f, kSubRdsConstellationMinWidth), 285.0f);
    EXPECT_EQ(SubOptionalPartWidth(kSubRdsConstellationMinWidth, kSubRdsConstellationMinWidth),
              kSubRdsConstellationMinWidth);
    EXPECT_EQ(SubOptionalPartWidth(149.0f, kSubRdsConstellationMinWidth), 0.0f);
    EXPECT_EQ(SubOptionalPartWidth(kSubMiddleMinWidth, kSubRdsConstellationMinWidth), 0.0f);
}

// A frame as the window draws it: the spectrum view takes H plus its own
// extra unless its minimum height (70 + 30) is larger; the sub-channel view
// takes the panel plus its tab bar and mode row.
struct FakeFrame {
    float top = 29.0f, spectrumExtra = 31.0f, subExtra = 52.0f, cellPadding = 2.0f;
    float Bottom(SubFrameSplit& split, float contentBottom, float panel)
    {
        const float h = split.SpectrumHeight(contentBottom, panel);
        const bool clamped = h < 100.0f;
        const float subTop = top + (clamped ? 100.0f : h) + spectrumExtra;
        const float subBottom = subTop + panel + subExtra;
        split.Measure(top, subTop, subBottom, cellPadding, h, panel, clamped);
        return subBottom + cellPadding;
    }
};

TEST(SubPanelLayout, FrameSplitPutsThePanelOnTheContentBottom)
{
    SubFrameSplit split;
    EXPECT_FLOAT_EQ(split.Overhead(), 65.0f);
    FakeFrame f;
    // First frame: the stated 65 pixels are too few here; from the second
    // frame on the panel ends exactly at the content bottom, also after the
    // panel grows or the window is resized.
    EXPECT_GT(f.Bottom(split, 592.0f, 250.0f), 592.0f);
    EXPECT_FLOAT_EQ(f.Bottom(split, 592.0f, 250.0f), 592.0f);
    EXPECT_FLOAT_EQ(f.Bottom(split, 592.0f, 270.0f), 592.0f);
    EXPECT_FLOAT_EQ(f.Bottom(split, 792.0f, 270.0f), 792.0f);
    EXPECT_FLOAT_EQ(split.Overhead(), 29.0f + 31.0f + 52.0f + 2.0f);
    // A window too low for the spectrum's minimum: the overflow stays the
    // minimum's and does not grow frame after frame.
    const float over = f.Bottom(split, 400.0f, 270.0f);
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(f.Bottom(split, 400.0f, 270.0f), over);
    EXPECT_FLOAT_EQ(f.Bottom(split, 592.0f, 270.0f), 592.0f);
}

}  // namespace
