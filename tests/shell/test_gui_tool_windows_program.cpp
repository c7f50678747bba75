// The windows opened from the "General Settings" column at the first-start
// layout (main window 1360 x 820) and in a smaller main window (1000 x 620):
// Settings, About, Help, the style editor and the Recordings Scheduler open
// beside the column, inside the main window, at a size where their lines
// show whole (the dump's `content` width within its `room`) on every tab,
// About (780 pixels wide) at the first-start size without a scroll bar,
// the scheduler's fields with their values whole, its button row and the
// windows' close boxes inside the main window and working, and the
// column's own lines within its room, with and without its scroll bar; a
// scrolled column's items are hit where the dump says they are drawn, and
// an item scrolled out of view is not in the dump; a place stored in the
// window-layout file still wins. So do the windows of the "Debug" panel. A right-click on
// "Scheduler" brings its window back to the front. The wheel over the
// scheduler's two-digit fields steps them, not the window.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/GuiTestUtil.h"
#include "base/AppJsonRead.h"
#include "app/RunFolderTest.h"
#include "app/settings/AppSettings.h"
#include "app/settings_test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr float kColumnWidth = 200.0f;
constexpr float kMainWidth = 1360.0f;
constexpr float kMainHeight = 820.0f;

// The main window's sizes: the first start's and a smaller one.
struct MainSize {
    float width, height;
};
constexpr MainSize kFirstStart{kMainWidth, kMainHeight};
constexpr MainSize kSmall{1000.0f, 620.0f};

class ToolWindows : public gui_test::RunFolderTest {
protected:
    gui_test::RunResult Run(const std::string& script, int frames, const std::vector<std::string>& args = {},
                            const std::map<std::string, std::string>& extra = {})
    {
        EXPECT_TRUE(gui_test::WriteScript(Path("script.txt"), script));
        return gui_test::RunProgram(_dir.path(), args, gui_test::ProgramEnvironment(_dir.path(), frames, true, extra),
                                    180);
    }
    // The settings file of a first start in a main window of this size,
    // with these panels of the column open.
    void WriteMainSize(const MainSize& size, bool allPanels = false)
    {
        AppGuiSettings settings = AppGuiSettingsDefaults();
        settings.nWindowWidth = static_cast<int32_t>(size.width);
        settings.nWindowHeight = static_cast<int32_t>(size.height);
        if (allPanels) {
            settings.bPanelSourceOpen = true;
            settings.bPanelAdcChannelsOpen = true;
            settings.bPanelRecPlayOpen = true;
            settings.bPanelMiscOpen = true;
        }
        ASSERT_TRUE(AppGuiSaveSettingsFile(_dir.path(), settings));
    }
    json_read::Value Dump(const std::string& name) const
    {
        json_read::Value v;
        EXPECT_TRUE(json_read::Parse(gui_test::ReadText(Path(name)), &v)) << name;
        return v;
    }
    static const json_read::Value* Window(const json_read::Value& d, const std::string& name)
    {
        for (const auto& w : d["windows"].items)
            if (w["name"].Str() == name)
                return &w;
        return nullptr;
    }
};

// Script lines that show a tab: the pointer on it first, then the click.
std::string Tab(int frame, const std::string& item, const std::string& dump)
{
    return std::to_string(frame) + " move \"@" + item + "\"\n" + std::to_string(frame + 2) + " click \"@" + item +
           "\"\n" + std::to_string(frame + 6) + " dump " + dump + "\n";
}

class ToolWindowsBySize : public ToolWindows {
protected:
    void OpenEachWindow(const MainSize& main);
};

TEST_F(ToolWindowsBySize, OpenBesideTheColumnAtSizesThatShowTheirLines)
{
    OpenEachWindow(kFirstStart);
}

TEST_F(ToolWindowsBySize, OpenInsideASmallerMainWindow)
{
    OpenEachWindow(kSmall);
}

void ToolWindowsBySize::OpenEachWindow(const MainSize& main)
{
    WriteMainSize(main);
    // A user style, so that the style editor can be opened.
    fs::copy_file(Path("KX4Style_Dark.gui"), Path("KX4Style_User2.gui"));
    struct Shown {
        std::string window;  // its name
        std::string dump;    // the dump that shows it (one tab)
    };
    std::vector<Shown> shown;
    std::string script = "3 click @\"General Settings/Miscellaneous\"\n"
                         "8 click @\"General Settings/Settings\"\n";
    int frame = 12;
    for (const char* tab : {"General", "Audio", "Recording", "Geo Plotter", "Network Services"}) {
        const std::string dump = Path("settings" + std::to_string(frame) + ".json").string();
        script += Tab(frame, std::string("Settings/tab/") + tab, dump);
        shown.push_back({"Settings", dump});
        frame += 8;
    }
    script += std::to_string(frame) + " click @\"General Settings/About\"\n";
    script += std::to_string(frame + 4) + " click @\"General Settings/Help\"\n";
    script += std::to_string(frame + 8) + " click @\"General Settings/Skin\"\n";
    script += std::to_string(frame + 12) + " click @\"General Settings/Skin/User2\"\n";
    script += std::to_string(frame + 16) + " click \"@General Settings/Modify Style\"\n";
    frame += 22;
    for (const char* tab : {"Sizes", "Colors", "Plots", "Rendering", "Fonts"}) {
        const std::string dump = Path("style" + std::to_string(frame) + ".json").string();
        script += Tab(frame, std::string("Style Editor/tab/") + tab, dump);
        shown.push_back({"User2 Style", dump});
        shown.push_back({"About", dump});
        shown.push_back({"Help", dump});
        frame += 8;
    }
    script += std::to_string(frame) + " click @\"General Settings/Recording/Playback\"\n";
    script += std::to_string(frame + 4) + " click @\"General Settings/Scheduler\"\n";
    script += std::to_string(frame + 5) + " wait @\"Recordings Scheduler/Add\"\n";
    script += std::to_string(frame + 10) + " dump " + Path("sched.json").string() + "\n";
    shown.push_back({"Recordings Scheduler", Path("sched.json").string()});
    // The button row and the close boxes at work: "Add" adds a schedule,
    // the close boxes of the scheduler and of About close them.
    script += std::to_string(frame + 11) + " click @\"Recordings Scheduler/Add\"\n";
    script += std::to_string(frame + 14) + " click @\"Recordings Scheduler/#close\"\n";
    script += std::to_string(frame + 17) + " click @\"Help/#close\"\n";
    script += std::to_string(frame + 20) + " click @\"About/#close\"\n";
    script += std::to_string(frame + 24) + " dump " + Path("closed.json").string() + "\n";
    const fs::path shot = Path("shot.png");
    const gui_test::RunResult r = Run(script, frame + 27, {}, {{"ORVANE_SCREENSHOT", shot.string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    {
        const json_read::Value closed = Dump("closed.json");
        EXPECT_EQ(closed["recSched"]["schedules"].items.size(), 1u) << "Add did not act";
        EXPECT_FALSE(closed["recSched"]["windowOpen"].Bool()) << "its close box did not act";
        EXPECT_EQ(Window(closed, "Recordings Scheduler"), nullptr);
        EXPECT_EQ(Window(closed, "Help"), nullptr) << "Help's close box did not act";
        EXPECT_EQ(Window(closed, "About"), nullptr) << "About's close box did not act";
        // The picture is kept beside the test program for a look.
        std::error_code ec;
        fs::copy_file(shot, fs::current_path() / ("gui_tool_windows_" + std::to_string(int(main.width)) + ".png"),
                      fs::copy_options::overwrite_existing, ec);
    }

    for (const Shown& s : shown) {
        SCOPED_TRACE(s.window + " in " + s.dump);
        const json_read::Value d = Dump(fs::path(s.dump).filename().string());
        const json_read::Value* w = Window(d, s.window);
        ASSERT_NE(w, nullptr);
        const double x = (*w)["pos"][0].Num(), y = (*w)["pos"][1].Num();
        const double width = (*w)["size"][0].Num(), height = (*w)["size"][1].Num();
        // Inside the main window, its close box (at the title bar's right
        // end) with it, and off the column unless it is wider than the room
        // right of it (Help's lines in a 1000 pixel main window).
        if (width <= main.width - kColumnWidth - 30.0) {
            EXPECT_GE(x, kColumnWidth) << "over the column";
        }
        EXPECT_GE(y, 0.0);
        EXPECT_LE(x + width, main.width);
        EXPECT_LE(y + height, main.height);
        EXPECT_LE((*w)["content"][0].Num(), (*w)["room"][0].Num()) << "lines cut at the right edge";
        if (s.window == "About") {
            // Its fixed width; at the first-start size the height of all
            // its lines, in the smaller main window a scroll bar.
            EXPECT_EQ(width, 780.0);
            EXPECT_FALSE((*w)["scrollbars"][0].Bool());
            if (main.height == kMainHeight) {
                EXPECT_LE((*w)["content"][1].Num(), (*w)["room"][1].Num()) << "lines below the bottom edge";
                EXPECT_FALSE((*w)["scrollbars"][1].Bool());
            }
        }
        if (s.window == "Recordings Scheduler") {
            // Each field's value inside the field, not under its arrow
            // buttons: the year's four digits included.
            // The button row whole inside the window, none scrolled away.
            for (const char* button : {"Clear", "Add", "Save", "Delete", "Delete All", "Run"}) {
                const json_read::Value& b = d["items"][std::string("Recordings Scheduler/") + button];
                ASSERT_EQ(b.items.size(), 4u) << button << " not drawn";
                EXPECT_GE(b[0].Num(), x) << button;
                EXPECT_LE(b[2].Num(), x + width) << button;
                EXPECT_LE(b[3].Num(), y + height) << button << " below the window's bottom";
            }
            for (const char* field : {"Start Day", "Start Month", "Start Year", "Start Hour", "Start Minute",
                                      "Start Second", "Duration Minutes", "Duration Seconds"}) {
                const std::string name = std::string("Recordings Scheduler/") + field;
                const json_read::Value& box = d["items"][name];
                const json_read::Value& text = d["items"][name + "/text"];
                ASSERT_EQ(box.items.size(), 4u) << field;
                ASSERT_EQ(text.items.size(), 4u) << field;
                EXPECT_GT(text[2].Num(), text[0].Num()) << field;
                EXPECT_GE(text[0].Num(), box[0].Num()) << field;
                EXPECT_LE(text[2].Num(), box[2].Num()) << field << ": its value cut at the right";
                EXPECT_GE(text[1].Num(), box[1].Num()) << field;
                EXPECT_LE(text[3].Num(), box[3].Num()) << field;
            }
        }
        // The column's own lines, with "Miscellaneous" (and at the end
        // "Recording/Playback") open.
        const json_read::Value* column = Window(d, "General Settings");
        ASSERT_NE(column, nullptr);
        EXPECT_LE((*column)["content"][0].Num(), (*column)["room"][0].Num()) << "column lines cut at the right edge";
    }
}

// The column taller than the main window, so that it shows its scroll bar
// (14 of its 184 pixels): every panel open in a 1000 x 620 main window, and
// with the "Debug" and "Testing Features" panels as well in the first-start
// window. Its lines stay within the room left beside the scroll bar (the
// dump's `content` within `room`, and the headers, the synchronous pairs'
// check boxes and the recording buttons inside it). Scrolled to its end by
// the wheel, its items are dumped where they are drawn (moved up by the
// scroll), its last item appears only once scrolled into view, and a click
// at the dumped place of that last item acts.
struct ColumnCase {
    const char* name;
    MainSize main;
    std::vector<std::string> args;
    const char* last;  // the column's last item
};

class ColumnWithScrollBar : public ToolWindows, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(ColumnWithScrollBar, LinesStayWithinTheRoomAndScrolledItemsAreHitWhereDrawn)
{
    const ColumnCase& c = GetParam();
    WriteMainSize(c.main, true);
    const std::string last = std::string("General Settings/") + c.last;
    std::string script;
    if (!c.args.empty())  // the start-up message of the features
        script += "1 wait @Warning!/Ok\n2 click @Warning!/Ok\n";
    script += "4 wait \"@General Settings/VHF 1 & 2 (synchronous)\"\n"
              "5 dump " + Path("top.json").string() + "\n"
              "6 move 100 300\n"
              "7 wheel -30\n"
              "8 wait \"@" + last + "\"\n"
              "9 dump " + Path("scrolled.json").string() + "\n"
              "10 click \"@" + last + "\"\n"
              "14 dump " + Path("clicked.json").string() + "\n";
    const fs::path shot = Path("column.png");
    const gui_test::RunResult r = Run(script, 16, c.args, {{"ORVANE_SCREENSHOT", shot.string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    std::error_code ec;
    fs::copy_file(shot, fs::current_path() / (std::string("gui_column_") + c.name + ".png"),
                  fs::copy_options::overwrite_existing, ec);

    const json_read::Value top = Dump("top.json"), scrolled = Dump("scrolled.json");
    for (const json_read::Value* d : {&top, &scrolled}) {
        const json_read::Value* column = Window(*d, "General Settings");
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE((*column)["scrollbars"][1].Bool()) << "the column fits: nothing tested";
        const double room = (*column)["room"][0].Num();
        EXPECT_LE(room, 184.0 - 14.0) << "no room given to the scroll bar";
        EXPECT_LE((*column)["content"][0].Num(), room) << "column lines cut at the right edge";
        // The room's right end, 8 pixels of padding in from the left edge.
        const double right = (*column)["pos"][0].Num() + 8.0 + room;
        // (A header's frame reaches into the padding by design; its label
        // is part of `content`.)
        for (const char* item : {"HF 1 & 2 (synchronous)", "VHF 1 & 2 (synchronous)", "Start Rec", "Stop Rec",
                                 "Scheduler", "Run", "0.25", "0.50", "1", "2", "Save as..."}) {
            const json_read::Value& box = (*d)["items"][std::string("General Settings/") + item];
            if (box.items.size() == 4u) {
                EXPECT_LE(box[2].Num(), right) << item << " reaches past the room";
            }
        }
    }
    for (const char* item : {"ADC Channels Selection", "VHF 1 & 2 (synchronous)", "Run"}) {
        const std::string name = std::string("General Settings/") + item;
        EXPECT_TRUE(top["items"][name].items.size() == 4u || scrolled["items"][name].items.size() == 4u)
            << item << " never drawn";
    }

    // Scrolled: the last item came into view, and every item drawn in both
    // frames moved up by the scroll.
    const json_read::Value* column = Window(scrolled, "General Settings");
    ASSERT_NE(column, nullptr);
    const double scroll = (*column)["scroll"][1].Num();
    EXPECT_GT(scroll, 0.0);
    EXPECT_EQ(scroll, (*column)["scrollMax"][1].Num()) << "not scrolled to the end";
    EXPECT_EQ(top["items"][last].items.size(), 0u) << "an item out of view has a rectangle";
    int both = 0;
    for (const auto& [name, box] : scrolled["items"].members) {
        if (!name.starts_with("General Settings/"))
            continue;
        const json_read::Value& before = top["items"][name];
        if (before.items.size() != 4u)
            continue;
        ++both;
        EXPECT_EQ(box[1].Num(), before[1].Num() - scroll) << name << " not where it is drawn";
    }
    EXPECT_GT(both, 0);

    const json_read::Value clicked = Dump("clicked.json");
    if (std::string(c.last) == "Help")
        EXPECT_NE(Window(clicked, "Help"), nullptr) << "the click on \"Help\" did not open it";
    else
        EXPECT_TRUE(clicked["testing"]["vhf2BiasTest"].Bool()) << "the click on \"VHF2 Bias Test\" did not act";
}

INSTANTIATE_TEST_SUITE_P(
    MainWindows, ColumnWithScrollBar,
    ::testing::Values(ColumnCase{"small", kSmall, {}, "Help"},
                      ColumnCase{"features", kFirstStart, {"--kx4-debug-features", "--kx4-testing-features"},
                                 "VHF2 Bias Test"}),
    [](const ::testing::TestParamInfo<ColumnCase>& i) { return std::string(i.param.name); });

// The "Debug" panel (with "--kx4-debug-features") opens the GUI libraries'
// tool windows and the character table beside the column, inside the main
// window, wide enough for the labels beside their sliders and tables: each
// check box clicked in turn, every window open at once in the end.
TEST_F(ToolWindows, DebugPanelWindowsShowTheirLabelsWhole)
{
    const char* const boxes[] = {"Show Demo Window",    "Show Demo Plot Window", "Show RDS/DAB Chars",
                                 "Show Style Window",   "Show Metrics Window",   "Show Stack Window"};
    const char* const windows[] = {"Dear ImGui Demo", "ImPlot Demo",   "RDS/DAB Chars",
                                   "ImGui Style",     "ImPlot Style",  "Dear ImGui Metrics/Debugger",
                                   "Dear ImGui Stack Tool"};
    // The start-up message ("Debug features activated.") acknowledged.
    std::string script = "1 wait @Warning!/Ok\n2 click @Warning!/Ok\n"
                         "3 wait \"@General Settings/Debug\"\n4 click \"@General Settings/Debug\"\n"
                         "5 wait \"@General Settings/Show Stack Window\"\n";
    int frame = 6;
    for (const char* box : boxes) {
        script += std::to_string(frame) + " click \"@General Settings/" + std::string(box) + "\"\n";
        frame += 4;
    }
    script += std::to_string(frame) + " dump " + Path("debug.json").string() + "\n";
    const gui_test::RunResult r = Run(script, frame + 2, {"--kx4-debug-features"},
                                      {{"ORVANE_SCREENSHOT", Path("debug.png").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    const json_read::Value d = Dump("debug.json");
    for (const char* name : windows) {
        SCOPED_TRACE(name);
        const json_read::Value* w = Window(d, name);
        ASSERT_NE(w, nullptr) << "not opened";
        const double x = (*w)["pos"][0].Num(), y = (*w)["pos"][1].Num();
        EXPECT_GE(x, kColumnWidth) << "over the column";
        EXPECT_GE(y, 0.0);
        EXPECT_LE(x + (*w)["size"][0].Num(), kMainWidth);
        EXPECT_LE(y + (*w)["size"][1].Num(), kMainHeight);
        EXPECT_LE((*w)["content"][0].Num(), (*w)["room"][0].Num()) << "lines cut at the right edge";
    }
    // The picture is kept beside the test program for a look.
    std::error_code ec;
    fs::copy_file(Path("debug.png"), fs::current_path() / "gui_debug_windows.png",
                  fs::copy_options::overwrite_existing, ec);
}

TEST_F(ToolWindows, AStoredPlaceWins)
{
    {
        std::ofstream ini(Path("imgui.ini"));
        ini << "[Window][Settings]\nPos=400,100\nSize=700,600\nCollapsed=0\n\n";
    }
    const gui_test::RunResult r = Run("3 click @\"General Settings/Miscellaneous\"\n"
                                      "8 click @\"General Settings/Settings\"\n"
                                      "14 dump " + Path("d.json").string() + "\n",
                                      16);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("d.json");
    const json_read::Value* w = Window(d, "Settings");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ((*w)["pos"][0].Num(), 400.0);
    EXPECT_EQ((*w)["pos"][1].Num(), 100.0);
    EXPECT_EQ((*w)["size"][0].Num(), 700.0);
    EXPECT_EQ((*w)["size"][1].Num(), 600.0);
}

// The scheduler window opened, HF 1 (first-use place 210, 10, 800 x 600)
// raised over it by a click on its title bar, then "Scheduler"
// right-clicked: the scheduler window is in front and has the focus.
TEST_F(ToolWindows, RightClickOnSchedulerBringsItsWindowToTheFront)
{
    const gui_test::RunResult r = Run("3 click @\"General Settings/Recording/Playback\"\n"
                                      "8 click @\"General Settings/Scheduler\"\n"
                                      "18 click 900 18\n"
                                      "24 dump " + Path("raised.json").string() + "\n"
                                      "26 move @\"General Settings/Scheduler\"\n"
                                      "28 click @\"General Settings/Scheduler\" right\n"
                                      "34 dump " + Path("front.json").string() + "\n",
                                      36);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto front = [](const json_read::Value& d) {
        const json_read::Value* last = nullptr;
        for (const auto& w : d["windows"].items)
            if (!w["popup"].Bool())
                last = &w;
        return last != nullptr ? (*last)["name"].Str() + ((*last)["focused"].Bool() ? " (focused)" : "") : "";
    };
    const json_read::Value raised = Dump("raised.json");
    ASSERT_NE(Window(raised, "Recordings Scheduler"), nullptr) << "not opened";
    EXPECT_TRUE(front(raised).ends_with("###HF 1 (focused)")) << front(raised);
    const json_read::Value d = Dump("front.json");
    EXPECT_EQ(front(d), "Recordings Scheduler (focused)");
    ASSERT_NE(Window(d, "General Settings"), nullptr);
    EXPECT_TRUE(d["recSched"]["windowOpen"].Bool()) << "still open";
}

// The two-digit fields of the scheduler window, at its first-use place
// (340, 140) and width, made shorter (its corner dragged up from 1060, 700)
// so that it can scroll, and scrolled part of the way down by two notches
// over its information lines:
// a notch over a field steps it by one, and with "Invert Mouse Wheel" on the
// other way; the window stays where it was.
TEST_F(ToolWindows, WheelStepsTheSchedulerFieldsAndLeavesTheWindowWhereItIs)
{
    const std::string field = "Recordings Scheduler/Duration Minutes";
    std::string script = "3 click @\"General Settings/Recording/Playback\"\n"
                         "8 click @\"General Settings/Scheduler\"\n"
                         "12 wait @\"Recordings Scheduler/Add\"\n"
                         "13 drag 1057 697 1057 457\n"
                         "18 move 600 215\n"
                         "19 wheel -2\n"
                         "20 move @\"" + field + "\"\n"
                         "23 dump " + Path("before.json").string() + "\n"
                         "24 wheel 1\n"
                         "27 dump " + Path("up.json").string() + "\n"
                         "28 wheel -1\n"
                         "31 dump " + Path("down.json").string() + "\n"
                         // "Invert Mouse Wheel" on in the Settings window, which is then closed.
                         "33 click @\"General Settings/Miscellaneous\"\n"
                         "37 click @\"General Settings/Settings\"\n"
                         "38 wait @\"Settings/mousewheel\"\n"
                         "40 click @\"Settings/mousewheel\"\n"
                         "44 click @\"General Settings/Settings\"\n"
                         "48 move @\"" + field + "\"\n"
                         "51 dump " + Path("inverted0.json").string() + "\n"
                         "52 wheel -1\n"
                         "55 dump " + Path("inverted.json").string() + "\n";
    const gui_test::RunResult r = Run(script, 58);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

    const json_read::Value before = Dump("before.json"), up = Dump("up.json"), down = Dump("down.json");
    const json_read::Value inverted0 = Dump("inverted0.json"), inverted = Dump("inverted.json");
    const json_read::Value* w = Window(before, "Recordings Scheduler");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ((*w)["pos"][0].Num(), 340.0);
    EXPECT_EQ((*w)["pos"][1].Num(), 140.0);
    EXPECT_EQ((*w)["size"][0].Num(), 720.0);
    EXPECT_EQ((*w)["size"][1].Num(), 320.0);
    const double scroll = (*w)["scroll"][1].Num();
    EXPECT_GT(scroll, 0.0) << "the window did not scroll";
    EXPECT_LT(scroll, (*w)["scrollMax"][1].Num()) << "scrolled to the end";
    const auto minutes = [](const json_read::Value& d) { return d["recSched"]["editor"]["durationMinutes"].Num(); };
    EXPECT_EQ(minutes(up), minutes(before) + 1.0);
    EXPECT_EQ(minutes(down), minutes(before));
    EXPECT_TRUE(inverted["settingsWindow"]["bInvertMouseWheel"].Bool());
    EXPECT_EQ(minutes(inverted), minutes(inverted0) + 1.0) << "a notch down, reversed: one up";
    for (const json_read::Value* d : {&up, &down, &inverted0, &inverted}) {
        const json_read::Value* s = Window(*d, "Recordings Scheduler");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((*s)["scroll"][1].Num(), scroll);
    }
}

}  // namespace
