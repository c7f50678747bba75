// First-use places beside the "General Settings" column: the windows every
// channel window opens (Memories Manager, Geo Plotter, QRZ Lookup) keep
// places of their own inside the first-start main window (1360 x 820), and
// in a smaller main window every tool window starts inside it, never larger
// than it: off the column while there is room, over it when there is not.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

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
        // A main window too small for the least size: the least width, the
        // main window's height less its edges, moved over the column.
        {3, ImVec2(0, 0), ImVec2(600, 400), ImVec2(1000, 760), ImVec2(500, 450), ImVec2(90, 10),
         ImVec2(500, 380)},
        // The Recordings Scheduler (720 x 560) at the first-start size: its
        // own slot; in a 1000 x 620 main window moved up and left, whole.
        {4, ImVec2(0, 0), ImVec2(1360, 820), ImVec2(720, 560), ImVec2(720, 560), ImVec2(340, 140),
         ImVec2(720, 560)},
        {4, ImVec2(0, 0), ImVec2(1000, 620), ImVec2(720, 560), ImVec2(720, 560), ImVec2(270, 50),
         ImVec2(720, 560)},
        // ... and below a menu bar, no higher than the first slot allows.
        {4, ImVec2(0, 20), ImVec2(1000, 600), ImVec2(720, 560), ImVec2(720, 560), ImVec2(270, 50),
         ImVec2(720, 560)},
        // About as it measures itself (780 x 616) in a 1000 x 620 main
        // window: its width whole right of the column, its height cut to
        // the main window's less the edges (it scrolls).
        {1, ImVec2(0, 0), ImVec2(1000, 620), ImVec2(780, 616), ImVec2(780, 616), ImVec2(210, 10),
         ImVec2(780, 600)},
        // A window wider than the main window: the main window's width less
        // its edges, over the column.
        {0, ImVec2(0, 0), ImVec2(700, 620), ImVec2(780, 300), ImVec2(780, 300), ImVec2(10, 20),
         ImVec2(680, 300)},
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

// Every tool window and every channel window's own window, in main windows
// from the first-start size down to smaller than any of them: inside the
// main window and never larger than it, and beside the column whenever the
// window's width leaves room for that.
TEST(GuiPlacement, EveryWindowStartsInsideMainWindowsOfEverySize)
{
    struct Tool {
        const char* name;
        int slot;
        ImVec2 wanted, least;
    };
    std::vector<Tool> tools = {
        {"Settings", kAppGuiSlotSettings, ImVec2(640, 740), ImVec2(640, 740)},
        {"About", kAppGuiSlotAbout, ImVec2(780, 616), ImVec2(780, 616)},
        {"Help", kAppGuiSlotHelp, ImVec2(700, 640), ImVec2(700, 640)},
        {"Style editor", kAppGuiSlotStyleEditor, ImVec2(560, 680), ImVec2(560, 680)},
        {"Recordings Scheduler", kAppGuiSlotScheduler, ImVec2(720, 560), ImVec2(720, 560)},
    };
    for (int window = 0; window < 6; ++window)
        for (const Kind& k : kKinds)
            tools.push_back({k.name, k.slot(window), k.wanted, k.least});
    const ImVec2 areas[] = {ImVec2(1360, 820), ImVec2(1000, 620), ImVec2(800, 500), ImVec2(400, 300)};
    for (const ImVec2& area : areas)
        for (const Tool& t : tools) {
            SCOPED_TRACE(std::string(t.name) + " (slot " + std::to_string(t.slot) + ") in " +
                         std::to_string(area.x) + " x " + std::to_string(area.y));
            const AppGuiFirstUsePlace p = AppGuiFirstUsePlaceBesideColumn(t.slot, t.wanted, t.least, kOrigin, area);
            EXPECT_GE(p.pos.x, 0.0f);
            EXPECT_GE(p.pos.y, 0.0f);
            EXPECT_LE(p.pos.x + p.size.x, area.x);
            EXPECT_LE(p.pos.y + p.size.y, area.y);
            EXPECT_GT(p.size.x, 0.0f);
            EXPECT_GT(p.size.y, 0.0f);
            EXPECT_LE(p.size.x, t.wanted.x);
            EXPECT_LE(p.size.y, t.wanted.y);
            if (kAppSettingsColumnWidth + 20.0f + t.least.x + 10.0f <= area.x) {
                EXPECT_GE(p.pos.x, kAppSettingsColumnWidth) << "over the column with room beside it";
            }
        }
}

}  // namespace
