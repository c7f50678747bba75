// The receiver program as a whole, run under an X server of its own: start-up,
// frames, a window-close request, the settings files written at exit, the
// window geometry restored at the next start, the receiver on the emulated
// board, and bad input in its folder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "app/PngPicture.h"

#include "app/GuiTestUtil.h"
#include "app/settings_test_util.h"

#include "app/settings/AppChannelSettings.h"
#include "app/settings/AppSettings.h"
#include "app/settings/AppStatusFile.h"
#include "app/style/AppGuiStyleFiles.h"

namespace {

using settings_test::TempDir;
namespace fs = std::filesystem;

class GuiProgram : public gui_test::XvfbTestSuite {
protected:
    void SetUp() override
    {
        if (Server() == nullptr)
            GTEST_SKIP() << "xvfb-run / Xvfb not installed";
        ASSERT_TRUE(Server()->Running()) << "Xvfb did not start";
        ASSERT_FALSE(_dir.path().empty());
        ASSERT_TRUE(gui_test::PrepareRunFolder(_dir.path()));
    }

    // Runs the program for `frames` frames with the board absent unless the
    // environment says otherwise.
    gui_test::RunResult Run(const std::vector<std::string>& args, int frames,
                            std::map<std::string, std::string> env = {})
    {
        return RunIn(_dir.path(), args, frames, std::move(env));
    }

    static gui_test::RunResult RunIn(const fs::path& folder, const std::vector<std::string>& args, int frames,
                                     std::map<std::string, std::string> env)
    {
        env.emplace("ORVANE_EXIT_AFTER_FRAMES", std::to_string(frames));
        env.emplace("ORVANE_AUDIO", "null");
        env.emplace("ORVANE_USB", "");
        env.emplace("LSAN_OPTIONS", gui_test::LsanOptions());
        gui_test::AddSanitizerEnvironment(env);
        return gui_test::RunProgram(folder, args, env);
    }

    fs::path Path(const char* name) const { return _dir.path() / name; }

    AppGuiSettings ReadSettings() const
    {
        AppGuiSettings s = AppGuiSettingsDefaults();
        EXPECT_EQ(AppGuiLoadSettingsFile(_dir.path(), &s), SettingsLoadResult::Loaded);
        return s;
    }

    void WriteSettings(const AppGuiSettings& s) const { ASSERT_TRUE(AppGuiSaveSettingsFile(_dir.path(), s)); }

    TempDir _dir;
};

using gui_test::Picture;

// 8-bit value of a colour channel as OpenGL writes it.
uint32_t Rgb8(float r, float g, float b)
{
    auto c = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

// A fresh folder: frames, a close request, the three files; the picture of
// the last frame; then a second start in the geometry stored in between.
TEST_F(GuiProgram, FreshStartWritesTheFilesAndTheNextStartRestoresTheWindow)
{
    const fs::path shot = Path("shot.png");
    // File mode opens the start-up message box (laid out in frame 1, shown
    // from frame 2); "Ok" puts it away before the picture is taken.
    {
        std::FILE* f = std::fopen(Path("script.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("3 click @Warning!/Ok\n", f);
        std::fclose(f);
    }
    auto r = Run({"-f"}, 6, {{"ORVANE_SCREENSHOT", shot.string()}, {"ORVANE_SCRIPT", Path("script.txt").string()}});
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("GLFW Error"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(Path("orvanesettings.gst")), 1409u);
    EXPECT_EQ(fs::file_size(Path("orvane.gst")), 2030u);
    EXPECT_EQ(fs::file_size(Path("orvanedemod.gst")), 2742u);
    EXPECT_GT(fs::file_size(Path("imgui.ini")), 0u) << "the empty window layout is written anew";
    GuiStatus status = GuiStatusDefaults();
    AppGuiChannelSettings block = AppGuiChannelSettingsDefaults();
    ASSERT_EQ(AppGuiLoadStatusFile(_dir.path(), &status, &block), SettingsLoadResult::Loaded);
    EXPECT_EQ(+status.bDevicePresent, 0);
    EXPECT_EQ(+status.nFileSource, 0) << "the status file never starts the program in file mode";
    EXPECT_EQ(+block.nStyleIndex, kAppDefaultStyleIndex);
    EXPECT_TRUE(fs::exists(Path("db/dborvane.db"))) << "brought up from the default copy";

    // The picture: the framebuffer of the default 1360 x 820 window, the
    // "General Settings" column over the "App Background" colour.
    Picture pic;
    ASSERT_TRUE(pic.Read(shot));
    std::error_code ec;
    fs::copy_file(shot, fs::current_path() / "gui_main_frame.png", fs::copy_options::overwrite_existing, ec);
    EXPECT_EQ(pic.width, 1360);
    EXPECT_EQ(pic.height, 820);
    std::set<uint32_t> colours;
    for (int y = 0; y < pic.height; y += 7)
        for (int x = 0; x < pic.width; x += 7)
            colours.insert(pic.At(x, y));
    EXPECT_GT(colours.size(), 1u) << "a uniform picture: nothing was drawn";
    const uint32_t background = Rgb8(0.17f, 0.17f, 0.17f);
    for (auto [x, y] : {std::pair{700, 400}, std::pair{1350, 10}, std::pair{1350, 810}, std::pair{400, 810}})
        EXPECT_EQ(pic.At(x, y), background) << x << "," << y;
    EXPECT_EQ(pic.At(100, 400), Rgb8(0.11f, 0.11f, 0.11f)) << "window background of the column";

    AppGuiSettings s = ReadSettings();
    EXPECT_EQ(+s.nWindowWidth, 1360);
    EXPECT_EQ(+s.nWindowHeight, 820);
    EXPECT_TRUE(s.bRememberWindow);
    EXPECT_FALSE(s.bWindowMaximized);

    // Second start: where and how large the settings say.
    s.nWindowX = 120;
    s.nWindowY = 80;
    s.nWindowWidth = 900;
    s.nWindowHeight = 600;
    WriteSettings(s);
    r = Run({"-f"}, 3, {{"ORVANE_SCREENSHOT", shot.string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(pic.Read(shot));
    EXPECT_EQ(pic.width, 900);
    EXPECT_EQ(pic.height, 600);
    const AppGuiSettings after = ReadSettings();
    EXPECT_EQ(+after.nWindowX, 120) << "the window was moved there";
    EXPECT_EQ(+after.nWindowY, 80);
    EXPECT_EQ(+after.nWindowWidth, 900);
    EXPECT_EQ(+after.nWindowHeight, 600);
}

TEST_F(GuiProgram, SavedPositionBeyondTheScreenKeepsTheSizeOnly)
{
    // The X server's screen is 1600 pixels wide.
    AppGuiSettings s = AppGuiSettingsDefaults();
    s.nWindowX = 1700;
    s.nWindowY = 40;
    s.nWindowWidth = 800;
    s.nWindowHeight = 500;
    WriteSettings(s);
    const auto r = Run({"-f"}, 5, {{"ORVANE_SCREENSHOT", Path("shot.png").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture pic;
    ASSERT_TRUE(pic.Read(Path("shot.png")));
    EXPECT_EQ(pic.width, 800);
    EXPECT_EQ(pic.height, 500);
    const AppGuiSettings after = ReadSettings();
    EXPECT_NE(+after.nWindowX, 1700) << "placed by the window system";
    EXPECT_EQ(+after.nWindowWidth, 800);
}

TEST_F(GuiProgram, EmulatedBoardIsOpenedStreamedAndClosed)
{
    const auto r = Run({}, 10, {{"ORVANE_USB", "emulator"}});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Front end and down-converters set up by the streaming start.
    EXPECT_NE(r.out.find("_DDCStart KX4CH_HF1 frequency set"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Start ERROR"), std::string::npos) << r.out;
    GuiStatus status = GuiStatusDefaults();
    AppGuiChannelSettings block = AppGuiChannelSettingsDefaults();
    ASSERT_EQ(AppGuiLoadStatusFile(_dir.path(), &status, &block), SettingsLoadResult::Loaded);
    EXPECT_EQ(+status.bDevicePresent, 1);
    EXPECT_EQ(+status.nFileSource, 0);
}

// Everything in the folder that can be wrong at once: locale names that do
// not exist, no pictures, font files that are not fonts, a damaged settings
// file, and the stored style's file with a NaN in it.
// The default style file with every rounding a tiny positive number and the
// plot marker size just above half a pixel (the GUI library divided by zero
// drawing the first frame): the program draws its frames and ends normally,
// with the style taken (rounded), not replaced.
TEST_F(GuiProgram, StyleWithTinyRadiiDrawsAndExitsNormally)
{
    settings_test::Bytes style = settings_test::ReadBytes(Path("KX4Style_Default.gui"));
    ASSERT_EQ(style.size(), kAppStyleFileSize);
    for (std::size_t off : {16, 44, 52, 68, 120, 128, 136})
        settings_test::Put(style, kAppStyleHeaderSize + off, 1.18e-38f);
    settings_test::Put(style, kAppStyleHeaderSize + 1888 + 8, 0.5000001f);
    settings_test::WriteBytes(Path("KX4Style_Default.gui"), style);

    const auto r = Run({"-f"}, 5);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("default style"), std::string::npos) << "the file is taken: " << r.err;
    EXPECT_TRUE(fs::exists(Path("orvane.gst"))) << "the normal shutdown wrote the files";
}

TEST_F(GuiProgram, StartsDespiteBadInputInItsFolder)
{
    std::error_code ec;
    fs::remove(Path("pictures"), ec);
    fs::remove(Path("font"), ec);
    fs::create_directory(Path("font"), ec);
    settings_test::WriteBytes(Path("font/consola.ttf"), settings_test::Bytes(5000, 0x41));
    settings_test::WriteBytes(Path("font/fa-solid-900.ttf"), settings_test::Bytes(12, 0));
    settings_test::WriteBytes(Path("orvanesettings.gst"), settings_test::Bytes(700, 0xFF));
    settings_test::WriteBytes(Path("imgui.ini"), settings_test::Bytes());

    GuiStatus status = GuiStatusDefaults();
    AppGuiChannelSettings block = AppGuiChannelSettingsDefaults();
    block.nStyleIndex = 2;  // "Dark"
    ASSERT_TRUE(AppGuiSaveStatusFile(_dir.path(), status, &block));
    settings_test::Bytes dark = settings_test::ReadBytes(Path("KX4Style_Dark.gui"));
    ASSERT_EQ(dark.size(), kAppStyleFileSize);
    settings_test::Put(dark, kAppStyleHeaderSize + 8, std::numeric_limits<float>::quiet_NaN());
    settings_test::WriteBytes(Path("KX4Style_Dark.gui"), dark);

    const fs::path shot = Path("shot.png");
    // The start-up message box (file mode, fonts) is put away first.
    {
        std::FILE* f = std::fopen(Path("script.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("3 click @Warning!/Ok\n", f);
        std::fclose(f);
    }
    const auto r = Run({"-f"}, 6,
                       {{"ORVANE_SCREENSHOT", shot.string()}, {"ORVANE_SCRIPT", Path("script.txt").string()},
                        {"LANG", "xx_XX.BOGUS"}, {"LC_ALL", "zz_ZZ.nothing"}});
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("GLFW Error"), std::string::npos) << "no empty pictures handed over: " << r.err;
    EXPECT_NE(r.err.find("Window icon"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("default style"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(Path("orvanesettings.gst")), 1409u);
    EXPECT_EQ(fs::file_size(Path("orvane.gst")), 2030u);
    EXPECT_EQ(fs::file_size(Path("orvanedemod.gst")), 2742u);
    ASSERT_EQ(AppGuiLoadStatusFile(_dir.path(), &status, &block), SettingsLoadResult::Loaded);
    EXPECT_EQ(+block.nStyleIndex, kAppDefaultStyleIndex);
    Picture pic;
    ASSERT_TRUE(pic.Read(shot));
    EXPECT_EQ(pic.At(700, 400), Rgb8(0.17f, 0.17f, 0.17f)) << "the default style's background";
}

// Mesa's llvmpipe draws the frames on the program's own thread: its
// rasteriser threads free a frame's fence while still unlocking it, which
// corrupts the heap. Read from the running program's threads once it has
// drawn frames, with no LP_NUM_THREADS of the user's.
TEST_F(GuiProgram, FramesAreDrawnWithoutRasteriserThreads)
{
    constexpr int kFramesNeverReached = 1000000;
    ASSERT_TRUE(gui_test::WriteScript(Path("script.txt"), "3 dump " + Path("drawn.json").string() + "\n"));
    const auto env = gui_test::ProgramEnvironment(_dir.path(), kFramesNeverReached, false, {{"LP_NUM_THREADS", ""}});
    const pid_t pid = gui_test::StartProgram(_dir.path(), {}, env);
    ASSERT_GT(pid, 0);
    while (!fs::exists(Path("drawn.json")) && ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> threads;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        threads.push_back(gui_test::ReadText(task.path() / "comm"));
    const bool drawn = fs::exists(Path("drawn.json"));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(drawn) << "the program ended before its third frame";
    ASSERT_FALSE(threads.empty());
    for (const std::string& name : threads)
        EXPECT_NE(name.rfind("llvmpipe", 0), 0u) << "a rasteriser thread: " << name;
}

}  // namespace
