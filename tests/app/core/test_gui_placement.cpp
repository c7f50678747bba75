// First-use places beside the "General Settings" column: the windows every
// channel window opens (Memories Manager, Geo Plotter, QRZ Lookup) keep
// places of their own inside the first-start main window (1360 x 820), and
// in a smaller main window every tool window starts inside it, never larger
// than it: off the column while there is room, over it when there is not.
// The channel windows keep their cascade at the first-start size and start
// inside a smaller main window by the same rule. A main window made smaller
// moves (and where needed shrinks) every window left reaching past it, so
// that its title bar and close box are inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "shell/AppGuiMainFrame.h"
#include "app/core/AppGuiPlacement.h"
#include "ui/ImGuiHeadless.h"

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

// The six channel windows: at the first-start size each at its cascade
// place (10 pixels right of the column and 10 down, 30 more per window) at
// 800 x 600; in a 1000 x 620 main window at the same places, each made as
// small as the room right of and below its place (VHF 2 would otherwise end
// at 1100 x 700, HF 1 10 pixels past the right edge); in a main window too
// small for the least size 500 x 400, moved up and left over the column.
TEST(GuiPlacement, ChannelWindowsStartInsideTheMainWindowByTheSameRule)
{
    struct Case {
        int slot;
        ImVec2 area, pos, size;
    };
    const Case cases[] = {
        {0, ImVec2(1360, 820), ImVec2(210, 10), ImVec2(800, 600)},
        {3, ImVec2(1360, 820), ImVec2(300, 100), ImVec2(800, 600)},
        {5, ImVec2(1360, 820), ImVec2(360, 160), ImVec2(800, 600)},
        {0, ImVec2(1000, 620), ImVec2(210, 10), ImVec2(780, 600)},
        {1, ImVec2(1000, 620), ImVec2(240, 40), ImVec2(750, 570)},
        {3, ImVec2(1000, 620), ImVec2(300, 100), ImVec2(690, 510)},
        {5, ImVec2(1000, 620), ImVec2(360, 160), ImVec2(630, 450)},
        {5, ImVec2(600, 450), ImVec2(90, 40), ImVec2(500, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window slot " + std::to_string(c.slot) + " in " + std::to_string(c.area.x) + " x " +
                     std::to_string(c.area.y));
        const AppGuiFirstUsePlace p = AppGuiFirstUsePlaceChannelWindow(c.slot, kAppChannelWindowWanted,
                                                                       kAppChannelWindowLeast, kOrigin, c.area);
        EXPECT_EQ(p.pos.x, c.pos.x);
        EXPECT_EQ(p.pos.y, c.pos.y);
        EXPECT_EQ(p.size.x, c.size.x);
        EXPECT_EQ(p.size.y, c.size.y);
    }
    const ImVec2 areas[] = {ImVec2(1360, 820), ImVec2(1000, 620), ImVec2(800, 500), ImVec2(520, 420),
                            ImVec2(400, 300)};
    for (const ImVec2& area : areas)
        for (int slot = 0; slot < 6; ++slot) {
            SCOPED_TRACE("window slot " + std::to_string(slot) + " in " + std::to_string(area.x) + " x " +
                         std::to_string(area.y));
            const AppGuiFirstUsePlace p = AppGuiFirstUsePlaceChannelWindow(slot, kAppChannelWindowWanted,
                                                                           kAppChannelWindowLeast, kOrigin, area);
            EXPECT_GE(p.pos.x, 0.0f);
            EXPECT_GE(p.pos.y, 0.0f);
            EXPECT_LE(p.pos.x + p.size.x, area.x);
            EXPECT_LE(p.pos.y + p.size.y, area.y);
            EXPECT_LE(p.size.x, kAppChannelWindowWanted.x);
            EXPECT_LE(p.size.y, kAppChannelWindowWanted.y);
            // No smaller than the least size while the main window has room for it.
            if (area.x - 20.0f >= kAppChannelWindowLeast.x) {
                EXPECT_GE(p.size.x, kAppChannelWindowLeast.x);
            }
            if (area.y - 20.0f >= kAppChannelWindowLeast.y) {
                EXPECT_GE(p.size.y, kAppChannelWindowLeast.y);
            }
        }
}

// The rule for a main window made smaller, case by case.
TEST(GuiPlacement, AShrunkMainWindowMovesAndShrinksWhatReachesPastIt)
{
    struct Case {
        const char* what;
        ImVec2 origin, area;
        ImVec2 pos, size, least;
        ImVec2 wantPos, wantSize;
    };
    const ImVec2 least(32, 32);
    const Case cases[] = {
        {"wholly inside: left alone, even within the edge gap", ImVec2(0, 0), ImVec2(1000, 620), ImVec2(5, 3),
         ImVec2(400, 300), least, ImVec2(5, 3), ImVec2(400, 300)},
        {"the Recordings Scheduler opened at 1360 x 820: moved up and left, whole", ImVec2(0, 0), ImVec2(1000, 620),
         ImVec2(340, 140), ImVec2(720, 560), least, ImVec2(270, 50), ImVec2(720, 560)},
        {"About, taller than the room: its height cut to it", ImVec2(0, 0), ImVec2(1000, 620), ImVec2(250, 50),
         ImVec2(780, 616), least, ImVec2(210, 10), ImVec2(780, 600)},
        {"VHF 2 at its first-start place: as wide as the room beside the column", ImVec2(0, 0),
         ImVec2(1000, 620), ImVec2(300, 100), ImVec2(800, 600), ImVec2(500, 400), ImVec2(210, 10),
         ImVec2(780, 600)},
        {"beside the column, no narrower than its limits allow: over the column as little as it takes",
         ImVec2(0, 0), ImVec2(600, 620), ImVec2(300, 100), ImVec2(800, 600), ImVec2(500, 400), ImVec2(90, 10),
         ImVec2(500, 600)},
        {"wider than the main window: as wide as the room", ImVec2(0, 0), ImVec2(1000, 620), ImVec2(100, 100),
         ImVec2(1200, 300), least, ImVec2(10, 100), ImVec2(980, 300)},
        {"one axis past the edge: only that axis moves", ImVec2(0, 0), ImVec2(1000, 620), ImVec2(5, 400),
         ImVec2(300, 300), least, ImVec2(5, 310), ImVec2(300, 300)},
        {"past the left and top edges: moved in", ImVec2(0, 0), ImVec2(1000, 620), ImVec2(-50, -20),
         ImVec2(300, 200), least, ImVec2(10, 10), ImVec2(300, 200)},
        {"below a bar at the top of the work area", ImVec2(0, 20), ImVec2(1000, 600), ImVec2(340, 140),
         ImVec2(720, 560), least, ImVec2(270, 50), ImVec2(720, 560)},
        {"no narrower or lower than its limits allow: right end and top inside", ImVec2(0, 0), ImVec2(400, 300),
         ImVec2(50, 50), ImVec2(600, 450), ImVec2(500, 400), ImVec2(-110, 10), ImVec2(500, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AppGuiWindowBox b = AppGuiKeepWindowInside({c.pos, c.size}, c.least, c.origin, c.area);
        EXPECT_EQ(b.pos.x, c.wantPos.x);
        EXPECT_EQ(b.pos.y, c.wantPos.y);
        EXPECT_EQ(b.size.x, c.wantSize.x);
        EXPECT_EQ(b.size.y, c.wantSize.y);
    }
}

// Windows at many places and sizes, main windows of many sizes: the title
// bar's right end (the close box, 20 pixels) and its top row are inside;
// where the least size leaves room, the whole window is, and never larger
// than the window was.
TEST(GuiPlacement, AfterAShrinkEveryTitleBarAndCloseBoxIsInside)
{
    const ImVec2 areas[] = {ImVec2(1000, 620), ImVec2(800, 500), ImVec2(520, 420), ImVec2(300, 200)};
    const ImVec2 leasts[] = {ImVec2(32, 32), ImVec2(500, 400)};
    const float places[] = {-300, -5, 0, 10, 250, 700, 990, 1500};
    const float sizes[] = {100, 500, 800, 1400};
    constexpr float kTitle = 19.0f, kCloseBox = 20.0f;
    for (const ImVec2& area : areas)
        for (const ImVec2& least : leasts)
            for (float x : places)
                for (float y : places)
                    for (float w : sizes)
                        for (float h : sizes) {
                            const ImVec2 size(std::max(w, least.x), std::max(h, least.y));
                            const AppGuiWindowBox b =
                                AppGuiKeepWindowInside({ImVec2(x, y), size}, least, kOrigin, area);
                            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(size.x) +
                                         " x " + std::to_string(size.y) + " in " + std::to_string(area.x) + " x " +
                                         std::to_string(area.y));
                            EXPECT_LE(b.pos.x + b.size.x, area.x);
                            EXPECT_GE(b.pos.x + b.size.x - kCloseBox, 0.0f);
                            EXPECT_GE(b.pos.y, 0.0f);
                            EXPECT_LE(b.pos.y + kTitle, area.y);
                            EXPECT_LE(b.size.x, size.x);
                            EXPECT_LE(b.size.y, size.y);
                            if (least.x <= area.x - 20.0f) {
                                EXPECT_GE(b.pos.x, 0.0f);
                            }
                            if (least.y <= area.y - 20.0f) {
                                EXPECT_LE(b.pos.y + b.size.y, area.y);
                            }
                        }
}

// What the work area did, frame to frame: sizes below the smallest main
// window have no room; any other new size, smaller or larger, is a change.
TEST(GuiPlacement, AnyNewSizeWithRoomIsAChangeATinyOneIsNone)
{
    struct Case {
        ImVec2 last, area;
        AppGuiReachChange want;
    };
    const ImVec2 least(kAppMainWindowMinWidth, kAppMainWindowMinHeight);
    const Case cases[] = {
        {ImVec2(0, 0), ImVec2(1360, 820), AppGuiReachChange::Same},  // the first frame
        {ImVec2(1360, 820), ImVec2(1360, 820), AppGuiReachChange::Same},
        {ImVec2(1360, 820), ImVec2(1000, 620), AppGuiReachChange::Resized},
        {ImVec2(1000, 620), ImVec2(1360, 820), AppGuiReachChange::Resized},  // grown
        {ImVec2(1000, 820), ImVec2(1000, 900), AppGuiReachChange::Resized},
        {ImVec2(1360, 820), ImVec2(1, 1), AppGuiReachChange::NoRoom},
        {ImVec2(1360, 820), ImVec2(30, 30), AppGuiReachChange::NoRoom},
        {ImVec2(1360, 820), ImVec2(least.x - 1, 820), AppGuiReachChange::NoRoom},
        {ImVec2(1360, 820), least, AppGuiReachChange::Resized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.last.x) + " x " + std::to_string(c.last.y) + " -> " +
                     std::to_string(c.area.x) + " x " + std::to_string(c.area.y));
        EXPECT_EQ(AppGuiReachChangeOf(c.last, c.area), c.want);
    }
}

// The rule in the GUI library without a window: frames as the program runs
// them, the rule before the windows are drawn and after.
class ReachFrames : public ::testing::Test {
protected:
    ReachFrames() : _gui(ImVec2(1360, 820)) {}
    // One frame at the display size `area` drawing `windows`; `placeFirst`
    // runs before each window's Begin, as a window's own placement rule.
    void Frame(ImVec2 area, const std::vector<const char*>& windows,
               const std::function<void(const char*)>& placeFirst = {})
    {
        _gui.IO().DisplaySize = area;
        _gui.BeginFrame();
        AppGuiKeepWindowsWithinReach();
        for (const char* name : windows) {
            ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
            if (placeFirst)
                placeFirst(name);
            bool open = true;
            ImGui::Begin(name, &open);
            ImGui::Text("%s", name);
            ImGui::End();
        }
        AppGuiKeepNewWindowsWithinReach();
        _gui.EndFrame();
    }
    static ImVec2 Pos(const char* name) { return ImGui::FindWindowByName(name)->Pos; }
    ImGuiHeadless _gui;
};

// A window's own rule runs first: a place stored beyond the main window's
// right edge that the window's rule sends to (100, 100) is shown there, not
// at the edge the rule of reach would move it to.
TEST_F(ReachFrames, AWindowsOwnRuleRunsBeforeTheRuleOfReach)
{
    Frame(ImVec2(1360, 820), {});  // the library reads its settings first
    ImGuiWindowSettings* stored = ImGui::CreateNewWindowSettings("Plotter");
    stored->Pos = ImVec2ih(1500, 200);
    stored->Size = ImVec2ih(520, 460);
    const auto fallBack = [](const char* name) {
        ImVec2 pos;
        if (AppGuiWindowPlace(name, &pos) && pos.x > 1360.0f)
            ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_Always);
    };
    for (int i = 0; i < 3; ++i)
        Frame(ImVec2(1360, 820), {"Plotter"}, fallBack);
    EXPECT_EQ(Pos("Plotter").x, 100.0f);
    EXPECT_EQ(Pos("Plotter").y, 100.0f);
}

// A window shown for the first time at a stored place past the area is
// brought in; so is one left out when the area shrank and then grew; and a
// tiny area changes nothing: when it grows back, every window is where it
// was.
TEST_F(ReachFrames, ShrinkGrowAndATinyArea)
{
    Frame(ImVec2(1000, 620), {});
    ImGuiWindowSettings* stored = ImGui::CreateNewWindowSettings("Stored");
    stored->Pos = ImVec2ih(1100, 300);
    stored->Size = ImVec2ih(500, 400);
    const std::vector<const char*> windows = {"Stored", "Beside"};
    Frame(ImVec2(1000, 620), windows);
    Frame(ImVec2(1000, 620), windows);
    EXPECT_LE(Pos("Stored").x + 500.0f, 1000.0f) << "first shown past the right edge";
    EXPECT_LE(Pos("Stored").y + 400.0f, 620.0f);

    ImGui::SetWindowPos("Beside", ImVec2(800, 400));
    Frame(ImVec2(1360, 820), windows);
    const ImVec2 before = Pos("Beside");
    ASSERT_EQ(before.x, 800.0f);
    // Through a tiny area and back: the places are given back.
    for (const ImVec2 tiny : {ImVec2(1, 1), ImVec2(30, 30)}) {
        Frame(tiny, windows);
        Frame(tiny, windows);
        Frame(ImVec2(1360, 820), windows);
        Frame(ImVec2(1360, 820), windows);
        EXPECT_EQ(Pos("Beside").x, before.x) << tiny.x;
        EXPECT_EQ(Pos("Beside").y, before.y) << tiny.x;
    }
    // Smaller, then larger: inside both times.
    Frame(ImVec2(1000, 620), windows);
    Frame(ImVec2(1000, 620), windows);
    EXPECT_LE(Pos("Beside").x + 500.0f, 1000.0f);
    EXPECT_LE(Pos("Beside").y + 400.0f, 620.0f);
    // A window left out of reach (as a smaller area without the rule would
    // leave it) comes back when the area grows.
    ImGui::SetWindowPos("Beside", ImVec2(-480, -18));
    Frame(ImVec2(1000, 620), windows);
    Frame(ImVec2(1360, 820), windows);
    EXPECT_GE(Pos("Beside").x, 0.0f);
    EXPECT_GE(Pos("Beside").y, 0.0f);
}

}  // namespace
