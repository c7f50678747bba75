// Right-clicks that bring a channel window's own windows back to the front,
// as their tooltips promise ("Right-click to bring window to front."): the
// Memories Manager ("Mem"), the Geo Plotter ("Show") and the pair window's
// undocked picker ("Undock"). Each window is opened, the channel window is
// raised over it by a click on its title bar, then the button is
// right-clicked. The dump lists the windows from the back to the front. The
// tooltip of "Mem" shows only with the Show Tooltips setting on.
#include "channel/ChannelProgramFixture.h"

namespace {

using namespace channel_test;

class BringToFront : public ChannelProgram {
protected:
    // The front window of a dump (popups and tooltips left out) and whether
    // it holds the focus.
    static std::string Front(const json_read::Value& d, bool* focused)
    {
        std::string name;
        for (const auto& w : d["windows"].items)
            if (!w["popup"].Bool()) {
                name = w["name"].Str();
                *focused = w["focused"].Bool();
            }
        return name;
    }
    // Runs the case: `open` opens the window named `window` by frame 100,
    // a click on the title bar of `owner` at (x, y) raises it at frame 110,
    // the right-click on `button` comes at frame 120.
    void Check(const std::string& open, const std::string& owner, int x, int y, const std::string& button,
               const std::string& window, std::map<std::string, std::string> env = {})
    {
        const std::string script = open + "100 dump " + Path("opened.json").string() + "\n110 click " +
                                   std::to_string(x) + " " + std::to_string(y) + "\n116 dump " +
                                   Path("raised.json").string() + "\n120 move " + button + "\n121 dump " +
                                   Path("hover.json").string() + "\n122 click " + button +
                                   " right\n128 dump " + Path("front.json").string() + "\n";
        const gui_test::RunResult r = Run(132, script, env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        bool focused = false;
        bool opened = false;
        const json_read::Value atOpen = Dump("opened.json");
        for (const auto& w : atOpen["windows"].items)
            opened = opened || w["name"].Str() == window;
        EXPECT_TRUE(opened) << window;
        EXPECT_EQ(Front(Dump("raised.json"), &focused).find(owner), 0u) << "the channel window is not in front";
        EXPECT_EQ(Front(Dump("front.json"), &focused), window);
        EXPECT_TRUE(focused);
        EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    }
};

// HF 1 at its first-use place (210, 10), 800 x 600: its title bar's empty
// part lies right of the middle.
TEST_F(BringToFront, MemoriesManagerByRightClickOnMem)
{
    WriteFiles({});
    Check("20 click @\"HF 1/Mem\"\n", "HF 1", 900, 18, "@\"HF 1/Mem\"", "Memories Manager - HF 1");
}

// The tooltip of "Mem" while the manager is open follows the Show Tooltips
// setting: with the pointer resting on the button (the right-click that
// follows without a move brings the manager to the front), it shows only
// when the setting is on. So do the channel window's other help texts,
// hovered one after the other in a run of their own: the frequency digits
// (a widget that tells its own hover) and a check box.
TEST_F(BringToFront, MemTooltipFollowsShowTooltips)
{
    const std::vector<std::string> helpItems = {"HF 1/digits", "HF 1/Center"};
    for (const bool on : {true, false}) {
        AppGuiSettings s = AppGuiSettingsDefaults();
        s.nWindowX = s.nWindowY = 10;  // a valid place: no start-up message
        s.bShowTooltips = on;
        ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, s));
        WriteFiles({});
        // "Center" lies in the "Tuning Options" section, closed at first.
        std::string script = "10 wait @\"HF 1/Tuning Options\"\n12 click @\"HF 1/Tuning Options\"\n"
                             "16 wait @\"HF 1/Center\"\n";
        int frame = 20;
        for (std::size_t i = 0; i < helpItems.size(); ++i, frame += 4)
            script += std::to_string(frame) + " move @\"" + helpItems[i] + "\"\n" + std::to_string(frame + 1) +
                      " dump " + Path("help" + std::to_string(i) + ".json").string() + "\n";
        const gui_test::RunResult help = Run(frame, script);
        ASSERT_EQ(help.exitCode, 0) << help.err;
        EXPECT_EQ(help.err.find("not drawn"), std::string::npos) << help.err;
        for (std::size_t i = 0; i < helpItems.size(); ++i)
            EXPECT_EQ(Dump("help" + std::to_string(i) + ".json")["tooltips"].items.size(), on ? 1u : 0u)
                << helpItems[i] << ", Show Tooltips " << on;
        WriteFiles({});
        Check("20 click @\"HF 1/Mem\"\n", "HF 1", 900, 18, "@\"HF 1/Mem\"", "Memories Manager - HF 1");
        EXPECT_EQ(Dump("hover.json")["tooltips"].items.size(), on ? 1u : 0u) << "Show Tooltips " << on;
    }
}

TEST_F(BringToFront, GeoPlotterByRightClickOnShow)
{
    _block.headerOpen[4][0] = 1;  // HF 1's "Geo Plotter" section open
    WriteFiles({});
    Check("", "HF 1", 900, 18, "@\"HF 1/Geo Show\"", "Geo Plotter - HF 1", {{"ORVANE_OPEN_GEO", "0"}});
}

TEST_F(BringToFront, ManualPickerByRightClickOnUndock)
{
    // The pair window tall enough to show its blending section.
    _status.hf1Enable = _status.hf2Enable = _status.vhf1Enable = _status.vhf2Enable = 0;
    _status.vhf12Enable = 0;
    _status.hf12Enable = 1;
    WriteFiles({});
    {
        std::ofstream ini(Path("imgui.ini"));
        ini << "[Window][###HF 1 & 2]\nPos=205,2\nSize=1100,815\nCollapsed=0\n\n";
    }
    Check("20 click @\"HF 1 & 2/Blending\"\n30 click @\"HF 1 & 2/Manual\"\n40 click @\"HF 1 & 2/Undock\"\n",
          "HF 1 & 2", 1200, 10, "@\"HF 1 & 2/Undock\"", "Manual Blending - HF 1 & 2");
}

}  // namespace
