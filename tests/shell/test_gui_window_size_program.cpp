// The main window given new sizes while the four channel windows draw, as
// when the user drags its border or maximises it: the program keeps running
// and the window shows whole frames, in place. What the X server shows of
// the window (ORVANE_WINDOW_SHOT) is compared with the last frame as drawn
// (ORVANE_SCREENSHOT). Run on an X server with a screen larger than full HD.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/PngPicture.h"

#include "app/GuiTestUtil.h"
#include "base/AppJsonRead.h"
#include "app/settings_test_util.h"

namespace {

namespace fs = std::filesystem;

using gui_test::Picture;

// Rows where the two pictures (of one size) differ in colour.
int RowsDiffering(const Picture& a, const Picture& b)
{
    int rows = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                ++rows;
                break;
            }
    return rows;
}

struct Case {
    const char* name;
    const char* resizes;  // script lines
    int frames;
    int width, height;    // the size it ends at
};

// Sizes a user gives the window: a little larger, full HD, smaller than the
// first-start size, maximised on this screen and back to the start size,
// and a border dragged over many frames in a row.
const Case kCases[] = {
    {"grown", "61 resize 1400 850\n100 resize 1920 1080\n", 150, 1920, 1080},
    {"shrunk", "61 resize 1000 700\n", 110, 1000, 700},
    {"maximised and back", "61 resize 2000 1200\n100 resize 1360 820\n", 150, 1360, 820},
    {"dragged", "61 resize 1380 830\n62 resize 1420 860\n63 resize 1500 900\n64 resize 1460 870\n"
                "66 resize 1700 1000\n67 resize 1200 760\n69 resize 1640 990\n",
     120, 1640, 990},
};

class WindowSize : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (gui_test::XvfbServer::Available())
            Server() = new gui_test::XvfbServer("2000x1200x24");
    }
    static void TearDownTestSuite()
    {
        delete Server();
        Server() = nullptr;
    }
    static gui_test::XvfbServer*& Server()
    {
        static gui_test::XvfbServer* server = nullptr;
        return server;
    }
    void SetUp() override
    {
        if (Server() == nullptr)
            GTEST_SKIP() << "xvfb-run / Xvfb not installed";
        ASSERT_TRUE(Server()->Running());
    }
    // A fresh run folder: the first start.
    void FreshFolder()
    {
        _dir = std::make_unique<settings_test::TempDir>();
        ASSERT_TRUE(gui_test::PrepareRunFolder(_dir->path()));
    }
    fs::path Path(const std::string& name) const { return _dir->path() / name; }

    // The program at its first-start layout on the emulated board: the ADC
    // channel panel opened and HF 2, VHF 1 and VHF 2 switched on beside HF 1
    // (on by default), a dump at frame 60, then `resizes` from frame 61.
    gui_test::RunResult Run(const std::string& resizes, int frames)
    {
        {
            std::ofstream s(Path("script.txt"));
            s << "3 click @\"General Settings/ADC Channels Selection\"\n"
                 "9 click @\"General Settings/HF 2\"\n"
                 "15 click @\"General Settings/VHF 1\"\n"
                 "21 click @\"General Settings/VHF 2\"\n"
                 "60 dump "
              << Path("before.json").string() << "\n"
              << resizes;
        }
        const auto env = gui_test::ProgramEnvironment(_dir->path(), frames, true,
                                                      {{"ORVANE_SCREENSHOT", Path("drawn.png").string()},
                                                       {"ORVANE_WINDOW_SHOT", Path("shown.png").string()}});
        return gui_test::RunProgram(_dir->path(), {}, env, 180);
    }

    // One case in a fresh run folder.
    void Check(const Case& c)
    {
        FreshFolder();
        const gui_test::RunResult r = Run(c.resizes, c.frames);
        ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
        EXPECT_EQ(r.err.find("X Error"), std::string::npos);
        // The four channel windows were drawing when the resizing began.
        json_read::Value before;
        ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("before.json")), &before));
        int drawing = 0;
        for (const auto& w : before["windows"].items)
            for (const char* name : {"###HF 1", "###HF 2", "###VHF 1", "###VHF 2"})
                drawing += w["name"].Str().ends_with(name);
        EXPECT_EQ(drawing, 4);
        // The window shows the last frame whole, where it was drawn.
        Picture drawn, shown;
        ASSERT_TRUE(drawn.Read(Path("drawn.png")));
        ASSERT_TRUE(shown.Read(Path("shown.png"))) << r.err;
        EXPECT_EQ(drawn.width, c.width);
        EXPECT_EQ(drawn.height, c.height);
        ASSERT_EQ(shown.width, drawn.width);
        ASSERT_EQ(shown.height, drawn.height);
        EXPECT_EQ(RowsDiffering(drawn, shown), 0);
        if (std::string(c.name) == "grown") {
            std::error_code ec;  // kept to be looked at
            fs::copy_file(Path("shown.png"), fs::current_path() / "gui_window_grown.png",
                          fs::copy_options::overwrite_existing, ec);
        }
    }

    std::unique_ptr<settings_test::TempDir> _dir;
};

TEST_F(WindowSize, TheProgramKeepsRunningAndShowsWholeFrames)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Check(c);
    }
}

}  // namespace
