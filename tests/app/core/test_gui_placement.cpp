// First-use places beside the "General Settings" column: the windows every
// channel window opens (Memories Manager, Geo Plotter, QRZ Lookup) keep
// places of their own inside the first-start main window (1360 x 820), and a
// main window too small for a window's least size still keeps it off the
// column.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app/shell/AppGuiMainFrame.h"
#include "app/core/AppGuiPlacement.h"

namespace {

const ImVec2 kOrigin(0, 0);
const ImVec2 kFirstStart(1360, 820);

struct Kind {
    const char* name;
    int (*slot)(int);
    ImVec2 wanted, least;
};
const Kind kKinds[] = {
    {"Memories Manager", AppGuiSlotMemoriesManager, ImVec2(550, 435), ImVec2(550, 435)},
    {"Geo Plotter", AppGuiSlotGeoPlotter, ImVec2(1000, 760), ImVec2(500, 450)},
    {"QRZ Lookup", AppGuiSlotQrzLookup, ImVec2(380, 560), ImVec2(380, 560)},
};

TEST(GuiPlacement, ChannelWindowsOwnWindowsStayApartInsideTheFirstStartWindow)
{
    std::set<std::pair<float, float>> corners;
    for (int window = 0; window < 6; ++window)
        for (const Kind& k : kKinds) {
            SCOPED_TRACE(std::string(k.name) + " of window slot " + std::to_string(window));
            const AppGuiFirstUsePlace p =
                AppGuiFirstUsePlaceBesideColumn(k.slot(window), k.wanted, k.least, kOrigin, kFirstStart);
            EXPECT_GE(p.pos.x, kAppSettingsColumnWidth);
            EXPECT_GE(p.pos.y, 0.0f);
            EXPECT_LE(p.pos.x + p.size.x, kFirstStart.x);
            EXPECT_LE(p.pos.y + p.size.y, kFirstStart.y);
            EXPECT_GE(p.size.x, k.least.x);
            EXPECT_GE(p.size.y, k.least.y);
            EXPECT_LE(p.size.x, k.wanted.x);
            EXPECT_LE(p.size.y, k.wanted.y);
            EXPECT_TRUE(corners.insert({p.pos.x, p.pos.y}).second) << "on the place of another window";
        }
}

TEST(GuiPlacement, SizeAndPlaceFollowTheRoom)
{
    struct Case {
        int slot;
        ImVec2 origin, area, wanted, least;
        ImVec2 pos, size;
    };
    const Case cases[] = {
        // Room for the wanted size: the slot's place, the wanted size.
        {0, ImVec2(0, 0), ImVec2(1360, 820), ImVec2(640, 740), ImVec2(300, 300), ImVec2(220, 20),
         ImVec2(640, 740)},
        // Less room: the room up to 10 pixels from the edges.
        {6, ImVec2(0, 0), ImVec2(1360, 820), ImVec2(1000, 760), ImVec2(500, 450), ImVec2(400, 200),
         ImVec2(950, 610)},
        // Less room than the least size: further up and left.
        {16, ImVec2(0, 0), ImVec2(1360, 820), ImVec2(1000, 760), ImVec2(500, 450), ImVec2(700, 360),
         ImVec2(650, 450)},
        // A work area that starts lower (a menu bar) moves everything down.
        {0, ImVec2(0, 20), ImVec2(1360, 800), ImVec2(640, 740), ImVec2(300, 300), ImVec2(220, 40),
         ImVec2(640, 740)},
        // A main window too small: the least size, still beside the column.
        {3, ImVec2(0, 0), ImVec2(600, 400), ImVec2(1000, 760), ImVec2(500, 450), ImVec2(220, 20),
         ImVec2(500, 450)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " in " + std::to_string(c.area.x) + " x " +
                     std::to_string(c.area.y));
        const AppGuiFirstUsePlace p = AppGuiFirstUsePlaceBesideColumn(c.slot, c.wanted, c.least, c.origin, c.area);
        EXPECT_EQ(p.pos.x, c.pos.x);
        EXPECT_EQ(p.pos.y, c.pos.y);
        EXPECT_EQ(p.size.x, c.size.x);
        EXPECT_EQ(p.size.y, c.size.y);
    }
}

}  // namespace
