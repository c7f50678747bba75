// The "General Settings" column laid out to its room: 184 pixels inside its
// padding, 170 with the scroll bar it needs in a main window smaller than
// the first-start size. Headers tighten the space around their arrow, a row
// of buttons shares the room, a radio button that would end past the edge
// starts a new line.
#include <gtest/gtest.h>

#include <string>

#include "app/panels/AppGuiColumnLayout.h"

namespace {

constexpr float kFont = 13.0f;
constexpr float kPadding = 4.0f;

TEST(GuiColumnLayout, HeaderPaddingLeavesRoomForArrowAndLabel)
{
    struct Case {
        float room, label;
        float padding;
    };
    const Case cases[] = {
        // "ADC Channels Selection" (154 pixels): the style's padding in the
        // whole column, 1 pixel beside the scroll bar.
        {184, 154, 4},
        {170, 154, 1},
        // Exactly the room for the style's padding.
        {175, 154, 4},
        // Room for none: no padding, never below 0.
        {160, 154, 0},
        {100, 154, 0},
        // A short label keeps the style's padding.
        {170, 91, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("room " + std::to_string(c.room) + ", label " + std::to_string(c.label));
        const float p = AppGuiHeaderPadding(c.room, kFont, c.label, kPadding);
        EXPECT_EQ(p, c.padding);
        if (kFont + c.label <= c.room) {
            EXPECT_LE(kFont + c.label + 2.0f * p, c.room) << "label cut";
        }
    }
}

TEST(GuiColumnLayout, ButtonsShareTheRoomOfTheirLine)
{
    struct Case {
        float room, spacing;
        int count;
        float wanted, width;
    };
    const Case cases[] = {
        {184, 4, 2, 90, 90},  // the whole column: their own width
        {170, 4, 2, 90, 83},  // beside the scroll bar: an equal share
        {171, 4, 2, 90, 83},  // whole pixels, never past the edge
        {400, 4, 3, 90, 90},
        {100, 4, 1, 90, 90},
        {60, 4, 1, 90, 60},
        {10, 4, 3, 90, 1},    // no room: still a button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("room " + std::to_string(c.room) + ", " + std::to_string(c.count) + " buttons");
        const float w = AppGuiButtonWidthInRow(c.room, c.spacing, c.count, c.wanted);
        EXPECT_EQ(w, c.width);
        if (c.width > 1.0f) {
            EXPECT_LE(w * c.count + c.spacing * (c.count - 1), c.room);
        }
    }
}

TEST(GuiColumnLayout, AnItemStaysOnTheLineOnlyWhenItEndsInsideTheRoom)
{
    struct Case {
        float lineEnd, spacing, width, right;
        bool fits;
    };
    const Case cases[] = {
        // The rate buttons "0.25", "0.50", "1" after them: "2" (30 pixels)
        // after a line ending at 144 fits 184, not 170.
        {144, 4, 30, 184, true},
        {144, 4, 30, 170, false},
        {136, 4, 30, 170, true},  // ends exactly at the edge
        {137, 4, 30, 170, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppGuiFitsOnLine(c.lineEnd, c.spacing, c.width, c.right), c.fits)
            << c.lineEnd << " + " << c.width << " in " << c.right;
}

}  // namespace
