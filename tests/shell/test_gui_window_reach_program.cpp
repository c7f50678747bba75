// Windows a smaller main window can reach, as a user meets them with the
// pointer on the emulated board: the six channel windows of a fresh start in
// a 1000 x 620 main window start inside it, their close boxes within reach;
// windows opened at the first-start size (1360 x 820), a closed one among
// them, are moved (and where needed made smaller) when the main window is
// made 1000 x 620, so that their title bars, close boxes and the scheduler's
// button row are inside and act, and so is a window whose place a larger
// main window stored; the library's demo window of the "Debug"
// panel opens inside a 1000 x 620 main window and closes by its close box.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/GuiTestUtil.h"
#include "base/AppJsonRead.h"
#include "app/RunFolderTest.h"
#include "app/settings/AppSettings.h"

namespace {

namespace fs = std::filesystem;

struct MainSize {
    double width, height;
};
constexpr MainSize kFirstStart{1360.0, 820.0};
constexpr MainSize kSmall{1000.0, 620.0};

// The channel windows by their fixed identity, in window-slot order.
const char* const kChannels[] = {"HF 1", "HF 2", "VHF 1", "VHF 2", "HF 1 & 2", "VHF 1 & 2"};

// A window of the dump wholly inside the main window, with its title bar
// and the close box at the title bar's right end.
void ExpectInside(const json_read::Value& w, const MainSize& main)
{
    const std::string name = w["name"].Str();
    SCOPED_TRACE(name);
    const double x = w["pos"][0].Num(), y = w["pos"][1].Num();
    const double width = w["size"][0].Num(), height = w["size"][1].Num();
    EXPECT_GE(x, 0.0);
    EXPECT_GE(y, 0.0);
    EXPECT_LE(x + width, main.width);
    EXPECT_LE(y + height, main.height);
}

// The close box of the dump's window, inside the main window where a
// pointer reaches it.
void ExpectCloseBoxInside(const json_read::Value& w, const MainSize& main)
{
    SCOPED_TRACE(w["name"].Str());
    const json_read::Value& box = w["closeBox"];
    ASSERT_EQ(box.items.size(), 4u) << "no close box";
    EXPECT_GE(box[0].Num(), 0.0);
    EXPECT_GE(box[1].Num(), 0.0);
    EXPECT_LE(box[2].Num(), main.width);
    EXPECT_LE(box[3].Num(), main.height);
}

class WindowReach : public gui_test::RunFolderTest {
protected:
    // The settings file of a first start in a main window of this size.
    void WriteMainSize(const MainSize& size)
    {
        AppGuiSettings settings = AppGuiSettingsDefaults();
        settings.nWindowWidth = static_cast<int32_t>(size.width);
        settings.nWindowHeight = static_cast<int32_t>(size.height);
        ASSERT_TRUE(AppGuiSaveSettingsFile(_dir.path(), settings));
    }
    gui_test::RunResult Run(const std::string& script, int frames, const std::string& shot,
                            const std::vector<std::string>& args = {})
    {
        EXPECT_TRUE(gui_test::WriteScript(Path("script.txt"), script));
        const auto env =
            gui_test::ProgramEnvironment(_dir.path(), frames, true, {{"ORVANE_SCREENSHOT", Path(shot).string()}});
        return gui_test::RunProgram(_dir.path(), args, env, 240);
    }
    json_read::Value Dump(const std::string& name) const
    {
        json_read::Value v;
        EXPECT_TRUE(json_read::Parse(gui_test::ReadText(Path(name)), &v)) << name;
        return v;
    }
    // A drawn window by its name, or by its fixed identity after "###".
    static const json_read::Value* Window(const json_read::Value& d, const std::string& name)
    {
        for (const auto& w : d["windows"].items) {
            const std::string& n = w["name"].Str();
            if (n == name || n.ends_with("###" + name))
                return &w;
        }
        return nullptr;
    }
    // The window `name` of the dump, open, inside a 1000 x 620 main window
    // and beside the column; null when it is not open.
    static const json_read::Value* OpenBesideTheColumn(const json_read::Value& d, const std::string& name)
    {
        const json_read::Value* w = Window(d, name);
        EXPECT_NE(w, nullptr) << name << " not opened";
        if (w != nullptr) {
            ExpectInside(*w, kSmall);
            EXPECT_GE((*w)["pos"][0].Num(), 200.0) << name << " over the column";
        }
        return w;
    }
    // The picture is kept beside the test program for a look.
    void Keep(const std::string& shot, const std::string& as) const
    {
        std::error_code ec;
        fs::copy_file(Path(shot), fs::current_path() / as, fs::copy_options::overwrite_existing, ec);
    }
};

// A fresh start in a 1000 x 620 main window, the channel windows switched
// on from the column: first the two synchronous pairs (which take the
// single channels' inputs), then the four single channels. Each starts
// inside the main window at its cascade place (10 pixels right of the
// column and 10 down, 30 more per window), never larger than the main
// window, the right-hand controls within its room; the close boxes of
// VHF 1 & 2 and of VHF 2, clicked, close them.
TEST_F(WindowReach, ChannelWindowsStartInsideASmallMainWindow)
{
    WriteMainSize(kSmall);
    std::string script = "3 click @\"General Settings/ADC Channels Selection\"\n"
                         "8 click @\"General Settings/HF 1 & 2 (synchronous)\"\n"
                         "14 click @\"General Settings/VHF 1 & 2 (synchronous)\"\n"
                         "15 wait @\"HF 1 & 2/#close\"\n"
                         "16 wait @\"VHF 1 & 2/#close\"\n"
                         "18 dump " + Path("pairs.json").string() + "\n"
                         "20 click @\"VHF 1 & 2/#close\"\n"
                         "24 dump " + Path("pairClosed.json").string() + "\n";
    int frame = 26;
    for (const char* s : {"HF 1", "HF 2", "VHF 1", "VHF 2"}) {
        script += std::to_string(frame) + " click @\"General Settings/" + s + "\"\n";
        script += std::to_string(frame + 1) + " wait @\"" + s + "/#close\"\n";
        frame += 6;
    }
    script += std::to_string(frame) + " dump " + Path("singles.json").string() + "\n";
    script += std::to_string(frame + 2) + " click @\"VHF 2/#close\"\n";
    script += std::to_string(frame + 6) + " dump " + Path("closed.json").string() + "\n";
    const gui_test::RunResult r = Run(script, frame + 8, "channels.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    Keep("channels.png", "gui_window_reach_channels.png");

    const json_read::Value pairs = Dump("pairs.json"), singles = Dump("singles.json");
    for (int slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(kChannels[slot]);
        const json_read::Value* w = Window(slot < 4 ? singles : pairs, kChannels[slot]);
        ASSERT_NE(w, nullptr) << "not open";
        ExpectInside(*w, kSmall);
        EXPECT_EQ((*w)["pos"][0].Num(), 210.0 + 30.0 * slot);
        EXPECT_EQ((*w)["pos"][1].Num(), 10.0 + 30.0 * slot);
        EXPECT_LE((*w)["content"][0].Num(), (*w)["room"][0].Num()) << "lines cut at the right edge";
    }
    const json_read::Value pairClosed = Dump("pairClosed.json");
    EXPECT_EQ(pairClosed["guiStatus"]["vhf12Enable"].Num(), 0.0) << "VHF 1 & 2's close box did not act";
    EXPECT_EQ(pairClosed["guiStatus"]["hf12Enable"].Num(), 1.0);
    const json_read::Value closed = Dump("closed.json");
    EXPECT_EQ(closed["guiStatus"]["vhf2Enable"].Num(), 0.0) << "VHF 2's close box did not act";
    EXPECT_EQ(Window(closed, "VHF 2"), nullptr);
    EXPECT_EQ(closed["guiStatus"]["vhf1Enable"].Num(), 1.0);
}

// At the first-start size: VHF 2 switched on, About opened and closed
// again, the Recordings Scheduler and Help opened. Then the main window is
// made 1000 x 620, as when the user drags its border: every window is
// inside it, beside the column where there is room, the scheduler's button
// row too; About, opened again, is inside as well; "Add" acts, and the
// close boxes of the scheduler, About, Help and VHF 2 close them.
TEST_F(WindowReach, WindowsOpenedAtTheFirstStartSizeStayWithinReachWhenItShrinks)
{
    WriteMainSize(kFirstStart);
    const std::string script =
        "3 click @\"General Settings/ADC Channels Selection\"\n"
        "8 click @\"General Settings/VHF 2\"\n"
        "12 wait @\"VHF 2/#close\"\n"
        "13 click @\"General Settings/ADC Channels Selection\"\n"
        "16 click @\"General Settings/Miscellaneous\"\n"
        "18 click @\"General Settings/About\"\n"
        "19 wait @\"About/#close\"\n"
        "22 click @\"About/#close\"\n"
        "26 click @\"General Settings/Help\"\n"
        "30 click @\"General Settings/Recording/Playback\"\n"
        "34 click @\"General Settings/Scheduler\"\n"
        "35 wait @\"Recordings Scheduler/Add\"\n"
        "38 dump " + Path("large.json").string() + "\n"
        "40 resize 1000 620\n"
        "44 dump " + Path("small.json").string() + "\n"
        "46 click @\"Recordings Scheduler/Add\"\n"
        "50 click @\"General Settings/About\"\n"
        "51 wait @\"About/#close\"\n"
        "54 dump " + Path("about.json").string() + "\n"
        "56 click @\"About/#close\"\n"
        "60 click @\"Recordings Scheduler/#close\"\n"
        "64 click @\"Help/#close\"\n"
        "68 click @\"VHF 2/#close\"\n"
        "72 dump " + Path("closed.json").string() + "\n";
    const gui_test::RunResult r = Run(script, 74, "shrunk.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    Keep("shrunk.png", "gui_window_reach_shrunk.png");

    // Before: the scheduler and VHF 2 reach past where the smaller main
    // window will end, so that the test moves something.
    const json_read::Value large = Dump("large.json");
    for (const char* name : {"Recordings Scheduler", "VHF 2"}) {
        const json_read::Value* w = Window(large, name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_GT((*w)["pos"][0].Num() + (*w)["size"][0].Num(), kSmall.width) << name;
    }
    EXPECT_EQ(Window(large, "About"), nullptr) << "About was not closed";

    const json_read::Value small = Dump("small.json");
    int windows = 0;
    for (const auto& w : small["windows"].items)
        if (!w["popup"].Bool()) {
            ExpectInside(w, kSmall);
            // Those beside the column stay beside it (made narrower), but
            // for one wider than the room there (Help, sized to its lines).
            if (w["name"].Str() != "General Settings" && w["size"][0].Num() <= kSmall.width - 220.0) {
                EXPECT_GE(w["pos"][0].Num(), 200.0) << w["name"].Str() << " over the column";
            }
            ++windows;
        }
    EXPECT_GE(windows, 5) << "column, HF 1, VHF 2, Help, scheduler";
    const json_read::Value* sched = Window(small, "Recordings Scheduler");
    ASSERT_NE(sched, nullptr);
    const double bottom = (*sched)["pos"][1].Num() + (*sched)["size"][1].Num();
    for (const char* button : {"Clear", "Add", "Save", "Delete", "Delete All", "Run"}) {
        const json_read::Value& b = small["items"][std::string("Recordings Scheduler/") + button];
        ASSERT_EQ(b.items.size(), 4u) << button << " not drawn";
        EXPECT_LE(b[2].Num(), kSmall.width) << button;
        EXPECT_LE(b[3].Num(), bottom) << button << " below the window's bottom";
    }

    const json_read::Value about = Dump("about.json");
    const json_read::Value* a = Window(about, "About");
    ASSERT_NE(a, nullptr) << "About did not open again";
    ExpectInside(*a, kSmall);

    const json_read::Value closed = Dump("closed.json");
    EXPECT_EQ(closed["recSched"]["schedules"].items.size(), 1u) << "Add did not act";
    EXPECT_FALSE(closed["recSched"]["windowOpen"].Bool()) << "the scheduler's close box did not act";
    EXPECT_EQ(Window(closed, "Recordings Scheduler"), nullptr);
    EXPECT_EQ(Window(closed, "About"), nullptr) << "About's close box did not act";
    EXPECT_EQ(Window(closed, "Help"), nullptr) << "Help's close box did not act";
    EXPECT_EQ(closed["guiStatus"]["vhf2Enable"].Num(), 0.0) << "VHF 2's close box did not act";
}

// A place stored in the window-layout file by a 1360 x 820 main window
// (the scheduler at 600, 240, reaching 1320 x 800), the program started at
// 1000 x 620: the scheduler opens inside it, still beside the column, its
// "Add" acts.
TEST_F(WindowReach, APlaceStoredByALargerMainWindowIsKeptWithinReach)
{
    WriteMainSize(kSmall);
    {
        std::ofstream ini(Path("imgui.ini"));
        ini << "[Window][Recordings Scheduler]\nPos=600,240\nSize=720,560\nCollapsed=0\n\n";
    }
    const std::string script = "3 click @\"General Settings/Recording/Playback\"\n"
                               "8 click @\"General Settings/Scheduler\"\n"
                               "9 wait @\"Recordings Scheduler/Add\"\n"
                               "12 dump " + Path("sched.json").string() + "\n"
                               "14 click @\"Recordings Scheduler/Add\"\n"
                               "18 dump " + Path("added.json").string() + "\n";
    const gui_test::RunResult r = Run(script, 20, "stored.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    const json_read::Value d = Dump("sched.json");
    const json_read::Value* w = OpenBesideTheColumn(d, "Recordings Scheduler");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ((*w)["size"][0].Num(), 720.0);
    EXPECT_EQ(Dump("added.json")["recSched"]["schedules"].items.size(), 1u) << "Add did not act";
}

// "Show Demo Window" of the "Debug" panel in a 1000 x 620 main window: the
// library's demo window opens inside it, beside the column, and its close
// box closes it.
TEST_F(WindowReach, DemoWindowOpensInsideASmallMainWindow)
{
    WriteMainSize(kSmall);
    const std::string script = "1 wait @Warning!/Ok\n2 click @Warning!/Ok\n"
                               "3 wait \"@General Settings/Debug\"\n4 click \"@General Settings/Debug\"\n"
                               "5 wait \"@General Settings/Show Demo Window\"\n"
                               "8 click \"@General Settings/Show Demo Window\"\n"
                               "9 wait \"@Dear ImGui Demo/#close\"\n"
                               "12 dump " + Path("demo.json").string() + "\n"
                               "14 click \"@Dear ImGui Demo/#close\"\n"
                               "18 dump " + Path("closed.json").string() + "\n";
    const gui_test::RunResult r = Run(script, 20, "demo.png", {"--kx4-debug-features"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    const json_read::Value demo = Dump("demo.json");
    ASSERT_NE(OpenBesideTheColumn(demo, "Dear ImGui Demo"), nullptr);
    EXPECT_EQ(Window(Dump("closed.json"), "Dear ImGui Demo"), nullptr) << "its close box did not act";
}

// About and Help with places a 1360 x 820 main window stored (Help
// 829 pixels wide at 280, 80; About at 210, 50, 616 high), first opened
// after the main window was made 1000 x 620: both open inside it, whole,
// with their close boxes where the pointer reaches them, and close by them.
TEST_F(WindowReach, AboutAndHelpStoredByALargerMainWindowOpenInsideAfterItShrank)
{
    WriteMainSize(kFirstStart);
    {
        std::ofstream ini(Path("imgui.ini"));
        ini << "[Window][Help]\nPos=280,80\nSize=829,640\nCollapsed=0\n\n"
               "[Window][About]\nPos=210,50\nSize=780,616\nCollapsed=0\n\n";
    }
    const std::string script = "3 resize 1000 620\n"
                               "6 click @\"General Settings/Miscellaneous\"\n"
                               "10 click @\"General Settings/About\"\n"
                               "11 wait @\"About/#close\"\n"
                               "14 click @\"General Settings/Help\"\n"
                               "15 wait @\"Help/#close\"\n"
                               "18 dump " + Path("open.json").string() + "\n"
                               "20 click @\"Help/#close\"\n"
                               "24 click @\"About/#close\"\n"
                               "28 dump " + Path("closed.json").string() + "\n";
    const gui_test::RunResult r = Run(script, 30, "abouthelp.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    const json_read::Value open = Dump("open.json");
    for (const char* name : {"About", "Help"}) {
        const json_read::Value* w = Window(open, name);
        ASSERT_NE(w, nullptr) << name << " not opened";
        ExpectInside(*w, kSmall);
        ExpectCloseBoxInside(*w, kSmall);
    }
    Keep("abouthelp.png", "gui_window_reach_about_help.png");
    const json_read::Value closed = Dump("closed.json");
    EXPECT_EQ(Window(closed, "Help"), nullptr) << "Help's close box did not act";
    EXPECT_EQ(Window(closed, "About"), nullptr) << "About's close box did not act";
}

// A main window made tiny and grown again, as when it is minimised and
// restored or its border is dragged to nothing and back: HF 1 and the
// Recordings Scheduler, opened at 1360 x 820, are back at their places
// after 1 x 1 and after 30 x 30; after 1 x 1 -> 1000 x 620 they are inside
// the smaller main window. Their close boxes, where the pointer reaches
// them, close them.
TEST_F(WindowReach, WindowsComeBackAfterATinyMainWindow)
{
    WriteMainSize(kFirstStart);
    const std::string script =
        "3 click @\"General Settings/Recording/Playback\"\n"
        "8 click @\"General Settings/Scheduler\"\n"
        "9 wait @\"Recordings Scheduler/Add\"\n"
        "12 dump " + Path("before.json").string() + "\n"
        "14 resize 1 1\n"
        "20 resize 1360 820\n"
        "26 dump " + Path("back1.json").string() + "\n"
        "28 resize 30 30\n"
        "34 resize 1360 820\n"
        "40 dump " + Path("back30.json").string() + "\n"
        "42 resize 1 1\n"
        "48 resize 1000 620\n"
        "54 dump " + Path("small.json").string() + "\n"
        "56 click @\"Recordings Scheduler/#close\"\n"
        "60 click @\"HF 1/#close\"\n"
        "64 dump " + Path("closed.json").string() + "\n";
    const gui_test::RunResult r = Run(script, 66, "tiny.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    Keep("tiny.png", "gui_window_reach_tiny.png");
    const json_read::Value before = Dump("before.json");
    for (const char* dump : {"back1.json", "back30.json"}) {
        const json_read::Value back = Dump(dump);
        for (const char* name : {"HF 1", "Recordings Scheduler"}) {
            SCOPED_TRACE(std::string(dump) + ": " + name);
            const json_read::Value* was = Window(before, name);
            const json_read::Value* w = Window(back, name);
            ASSERT_NE(was, nullptr);
            ASSERT_NE(w, nullptr);
            for (const char* key : {"pos", "size"})
                for (int axis = 0; axis < 2; ++axis) {
                    EXPECT_EQ((*w)[key][axis].Num(), (*was)[key][axis].Num()) << key;
                }
            ExpectCloseBoxInside(*w, kFirstStart);
        }
    }
    const json_read::Value small = Dump("small.json");
    for (const char* name : {"HF 1", "Recordings Scheduler"}) {
        const json_read::Value* w = OpenBesideTheColumn(small, name);
        ASSERT_NE(w, nullptr);
        ExpectCloseBoxInside(*w, kSmall);
    }
    const json_read::Value closed = Dump("closed.json");
    EXPECT_FALSE(closed["recSched"]["windowOpen"].Bool()) << "the scheduler's close box did not act";
    EXPECT_EQ(Window(closed, "Recordings Scheduler"), nullptr);
    EXPECT_EQ(closed["guiStatus"]["hf1Enable"].Num(), 0.0) << "HF 1's close box did not act";
    EXPECT_EQ(Window(closed, "HF 1"), nullptr);
}

}  // namespace
