// Start-up decisions of the receiver program that need no window: the
// command line, where the window opens, what of its geometry is kept, the
// swap interval, the test aids, the user locale, the receiver's start-up and
// the shutdown's files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <stb_image.h>

#include "app/settings_test_util.h"

#include "app/core/AppCommandLine.h"
#include "base/AppDemodSettings.h"
#include "app/core/AppGuiMainGlobals.h"
#include "shell/AppGuiObjects.h"
#include "shell/AppGuiStartup.h"
#include "app/core/AppGuiStatusChange.h"
#include "app/settings/AppSettings.h"
#include "app/settings/AppStatusFile.h"
#include "app/testaids/AppTestHooks.h"
#include "base/AppUserLocale.h"
#include "app/core/AppWindowGeometry.h"
#include "dsp/kalvexdsp/audio/KalvexAudioEnumMux.h"
#include "platform/usb/UsbEmuBoard.h"
#include "source/AppPlaybackThread.h"
#include "source/Kx4File.h"
#include "tools/TestImages.h"

namespace {

using settings_test::TempDir;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- command line

struct CommandLineCase {
    std::vector<const char*> args;  // after the program name
    bool file, debug, testing;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ScansEachArgumentOnce)
{
    const CommandLineCase& c = GetParam();
    std::vector<const char*> argv{"orvane"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const AppCommandLine opt = AppGuiParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(opt.fileMode, c.file);
    EXPECT_EQ(opt.debugFeatures, c.debug);
    EXPECT_EQ(opt.testingFeatures, c.testing);
}

// Only exact spellings count. "-fx", "-F", "f" and "--kx4-debug-feature" set nothing, a repeated
// "-f" is harmless and the stray "x" is ignored. In the last case the scan stops at the null
// entry, so the debug switch after it is not seen.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(CommandLineCase{{}, false, false, false},
                      CommandLineCase{{"-f"}, true, false, false},
                      CommandLineCase{{"-f", "-f"}, true, false, false},
                      CommandLineCase{{"-fx"}, false, false, false},
                      CommandLineCase{{"-F"}, false, false, false},
                      CommandLineCase{{"f"}, false, false, false},
                      CommandLineCase{{"--kx4-debug-features"}, false, true, false},
                      CommandLineCase{{"--kx4-testing-features", "-f"}, true, false, true},
                      CommandLineCase{{"--kx4-debug-features", "--kx4-testing-features", "x"}, false, true, true},
                      CommandLineCase{{"--kx4-debug-feature"}, false, false, false},
                      CommandLineCase{{"-f", nullptr, "--kx4-debug-features"}, true, false, false}));

// A null argument vector with a non-zero count yields all three flags off rather than being read.
TEST(CommandLineNull, NoArgumentVector)
{
    const AppCommandLine opt = AppGuiParseCommandLine(3, nullptr);
    EXPECT_FALSE(opt.fileMode || opt.debugFeatures || opt.testingFeatures);
}

// ------------------------------------------------------------------ geometry

struct PlacementCase {
    const char* what;
    bool remember, maximized;
    int x, y, w, h;
    // Monitor size in pixels. The 0 x 0 case stands for an unknown monitor.
    int monW, monH;
    // The expected result. Its x and y are compared only when move is expected.
    AppWindowPlacement expect;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, FollowsTheSavedGeometry)
{
    const PlacementCase& c = GetParam();
    AppGuiSettings s = AppGuiSettingsDefaults();
    s.bRememberWindow = c.remember;
    s.bWindowMaximized = c.maximized;
    s.nWindowX = c.x;
    s.nWindowY = c.y;
    s.nWindowWidth = c.w;
    s.nWindowHeight = c.h;
    // The placement comes only from the saved settings and the monitor size, with no window
    // involved.
    const AppWindowPlacement p = AppGuiStartPlacement(s, c.monW, c.monH);
    EXPECT_EQ(p.width, c.expect.width);
    EXPECT_EQ(p.height, c.expect.height);
    EXPECT_EQ(p.maximize, c.expect.maximize);
    EXPECT_EQ(p.move, c.expect.move);
    if (c.expect.move) {
        EXPECT_EQ(p.x, c.expect.x);
        EXPECT_EQ(p.y, c.expect.y);
    }
}

// A saved position is used only when it lies on the monitor: 1919 of 1920 is inside, 1920 is not,
// and -1 means no position was ever saved. Maximised asks for maximize without a move. With
// remember off, or a saved width of 0 or 100000, the default 1360 x 820 is used. An unknown
// monitor keeps the saved size but does not move the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlacementCase{"defaults: no position yet", true, false, -1, -1, 1360, 820, 1920, 1080,
                      {1360, 820, false, false, 0, 0}},
        PlacementCase{"saved geometry", true, false, 100, 50, 900, 600, 1920, 1080, {900, 600, false, true, 100, 50}},
        PlacementCase{"origin", true, false, 0, 0, 900, 600, 1920, 1080, {900, 600, false, true, 0, 0}},
        PlacementCase{"x at the monitor width", true, false, 1920, 50, 900, 600, 1920, 1080,
                      {900, 600, false, false, 0, 0}},
        PlacementCase{"y at the monitor height", true, false, 10, 1080, 900, 600, 1920, 1080,
                      {900, 600, false, false, 0, 0}},
        PlacementCase{"just inside", true, false, 1919, 1079, 900, 600, 1920, 1080,
                      {900, 600, false, true, 1919, 1079}},
        PlacementCase{"maximised", true, true, 100, 50, 900, 600, 1920, 1080, {900, 600, true, false, 0, 0}},
        PlacementCase{"remember off", false, true, 100, 50, 900, 600, 1920, 1080, {1360, 820, false, false, 0, 0}},
        PlacementCase{"monitor unknown", true, false, 100, 50, 900, 600, 0, 0, {900, 600, false, false, 0, 0}},
        PlacementCase{"huge saved size", true, false, 100, 50, 100000, 600, 1920, 1080,
                      {1360, 820, false, false, 0, 0}},
        PlacementCase{"zero saved size", true, false, 100, 50, 0, 600, 1920, 1080, {1360, 820, false, false, 0, 0}}));

struct ExitCase {
    const char* what;
    bool iconified, maximized;
    int x, y, w, h;
    bool expectMax;
    int expectX, expectY, expectW, expectH;
};

class ExitGeometry : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitGeometry, KeepsNormalGeometryOnly)
{
    const ExitCase& c = GetParam();
    AppGuiSettings s = AppGuiSettingsDefaults();
    s.nWindowX = 11;
    s.nWindowY = 22;
    s.nWindowWidth = 333;
    s.nWindowHeight = 444;
    // The flag is seeded with the opposite of the expected value, so each case shows that the call
    // writes it.
    s.bWindowMaximized = !c.expectMax;
    // The seeded 11, 22, 333 and 444 are what must survive whenever the exit geometry is not kept.
    AppGuiStoreExitGeometry(&s, c.iconified, c.maximized, c.x, c.y, c.w, c.h);
    // The unary plus turns each settings field into a plain value for the comparison.
    EXPECT_EQ(+s.bWindowMaximized, c.expectMax);
    EXPECT_EQ(+s.nWindowX, c.expectX);
    EXPECT_EQ(+s.nWindowY, c.expectY);
    EXPECT_EQ(+s.nWindowWidth, c.expectW);
    EXPECT_EQ(+s.nWindowHeight, c.expectH);
}

// Only the normal case, neither iconified nor maximised and with a non-zero size, replaces
// position and size. Maximised sets only the flag. Iconified and zero-size exits leave everything
// as seeded.
INSTANTIATE_TEST_SUITE_P(Cases, ExitGeometry,
                         ::testing::Values(ExitCase{"normal", false, false, 5, 6, 700, 500, false, 5, 6, 700, 500},
                                           ExitCase{"maximised", false, true, 0, 0, 1920, 1050, true, 11, 22, 333, 444},
                                           ExitCase{"iconified", true, false, 0, 0, 0, 0, false, 11, 22, 333, 444},
                                           ExitCase{"no size", false, false, 5, 6, 0, 0, false, 11, 22, 333, 444}));

TEST(SwapInterval, TwoAboveFullHdWidth)
{
    // A width of 1920 still gives 1 and 1921 gives 2. Width 0 falls in the lower band.
    const std::pair<int, int> cases[] = {{0, 1}, {1360, 1}, {1920, 1}, {1921, 2}, {3840, 2}};
    for (auto [width, interval] : cases)
        EXPECT_EQ(AppGuiSwapIntervalFor(width), interval) << width;
}

TEST(WindowTitle, ProductAndVersion)
{
    // The title is formatted into the global buffer AppGuiWindowTitle, so it must be called before
    // the buffer is read.
    AppGuiFormatWindowTitle();
    EXPECT_STREQ(AppGuiWindowTitle, "Orvane v1.4");
}

// ---------------------------------------------------------------- test aids

TEST(TestHooks, FrameCountIsPlainPositiveDecimal)
{
    // Only unsigned digits with no sign or spaces are accepted, up to 1000000000. Null, empty,
    // "0", trailing letters, 1000000001 and a twenty-digit overflow all give 0.
    const std::pair<const char*, int> cases[] = {
        {nullptr, 0}, {"", 0}, {"0", 0}, {"1", 1}, {"25", 25}, {"-3", 0}, {"3x", 0},
        {" 3", 0}, {"1000000000", 1000000000}, {"1000000001", 0}, {"99999999999999999999", 0},
    };
    for (auto [text, expect] : cases)
        EXPECT_EQ(AppParseFrameCount(text), expect) << (text ? text : "(null)");
}

TEST(TestHooks, ReadFromTheEnvironment)
{
    ::setenv("ORVANE_EXIT_AFTER_FRAMES", "12", 1);
    ::setenv("ORVANE_SCREENSHOT", "/tmp/x.png", 1);
    AppTestHooks h = AppReadTestHooks();
    EXPECT_EQ(h.exitAfterFrames, 12);
    EXPECT_EQ(h.screenshotPath, "/tmp/x.png");
    ::unsetenv("ORVANE_EXIT_AFTER_FRAMES");
    ::unsetenv("ORVANE_SCREENSHOT");
    // With both variables gone, the hooks fall back to no frame limit and no screenshot.
    h = AppReadTestHooks();
    EXPECT_EQ(h.exitAfterFrames, 0);
    EXPECT_TRUE(h.screenshotPath.empty());
}

TEST(TestHooks, PngKeepsPixelsAndRefusesBadSizes)
{
    TempDir dir;
    // 3 x 2 pixels at 4 bytes each is 24 bytes. Each byte is i*10, at most 230, so every value
    // fits in a byte.
    std::vector<uint8_t> rgba(3 * 2 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 10);
    const std::string path = (dir.path() / "p.png").string();
    ASSERT_TRUE(AppWritePngRgba(path, 3, 2, rgba));
    int w = 0, h = 0, n = 0;
    // Asking stb_image for 4 channels returns RGBA whatever the file stores, so the bytes can be
    // compared directly.
    unsigned char* back = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // A byte-for-byte match shows that alpha and row order come back unchanged.
    EXPECT_EQ(std::memcmp(back, rgba.data(), rgba.size()), 0);
    stbi_image_free(back);
    // A 4 x 2 image needs 32 bytes but only 24 are given. An empty 0 x 0 image and a path in a
    // folder that does not exist are refused too.
    EXPECT_FALSE(AppWritePngRgba(path, 4, 2, rgba));
    EXPECT_FALSE(AppWritePngRgba(path, 0, 0, {}));
    EXPECT_FALSE(AppWritePngRgba((dir.path() / "missing/p.png").string(), 3, 2, rgba));
}

// ------------------------------------------------------------------- locale

TEST(UserLocale, BadNamesFallBackToClassic)
{
    struct Env {
        const char* name;
        const char* value;
    };
    // getenv's pointers may be overwritten by later setenv calls, so the values are copied into
    // strings before anything changes.
    const char* saved[] = {std::getenv("LANG"), std::getenv("LC_ALL")};
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : ""};
    const Env bad[] = {{"LC_ALL", "xx_XX.NOPE"}, {"LANG", "de_ZZ@nothing"}};
    // LC_ALL is cleared first each time, so the LANG case is not decided by a leftover LC_ALL,
    // which takes precedence.
    for (const Env& e : bad) {
        ::unsetenv("LC_ALL");
        ::setenv(e.name, e.value, 1);
        std::locale loc;
        EXPECT_NO_THROW(loc = AppGuiUserLocale()) << e.value;
        // An unknown locale name must neither throw nor leave a half-set locale: the result is the
        // classic one.
        EXPECT_EQ(loc, std::locale::classic()) << e.value;
    }
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(AppGuiUserLocale().name(), "C");
    // The caller's LANG and LC_ALL are put back, and any that were absent are unset again.
    for (int i = 0; i < 2; ++i) {
        const char* name = i == 0 ? "LANG" : "LC_ALL";
        if (saved[i] != nullptr)
            ::setenv(name, keep[i].c_str(), 1);
        else
            ::unsetenv(name);
    }
}

// ----------------------------------------------------------------- receiver

// A scratch working folder with the board's test images; the data source
// reads them from the working directory.
class ReceiverStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        _old = fs::current_path();
        // Four image files must be written, since the emulated board loads them from the working
        // directory chosen next.
        ASSERT_EQ(WriteTestImages(_dir.path().string(), true), 4);
        fs::current_path(_dir.path());
        _status = GuiStatusDefaults();
        // Globals are set to sentinels so each test can see which of them opening the receiver
        // touches.
        bOptTestingFeatures = true;
        nDeviceOpenResult = 12345;
        rxSerialNumber[0] = rxFirmwareVersion[0] = rxHardwareVersion[0] = '\0';
    }
    void TearDown() override
    {
        // The old working directory is restored so later tests do not run in this scratch folder.
        fs::current_path(_old);
        ::unsetenv("ORVANE_USB");
        // The emulator is a single shared instance, and resetting it keeps one test's board state
        // out of the next.
        CEmuBoard::Instance().Reset();
    }

    TempDir _dir;
    fs::path _old;
    GuiStatus _status{};
};

TEST_F(ReceiverStartup, FileModeLeavesTheReceiverAlone)
{
    ::setenv("ORVANE_USB", "emulator", 1);
    CDataSourceOrvane source(&_status);
    _status.bDevicePresent = 1;
    _status.nFileSource = 0;
    // With -f the receiver is not opened even though ORVANE_USB selects the emulator.
    AppGuiOpenReceiver(true, source, &_status);
    EXPECT_EQ(nDeviceOpenResult, 12345) << "not set with -f";
    EXPECT_EQ(+_status.bDevicePresent, 0);
    EXPECT_EQ(+_status.nFileSource, 1);
    EXPECT_FALSE(bOptTestingFeatures);
    EXPECT_FALSE(source._bOpened);
    EXPECT_STREQ(rxSerialNumber, "");
    // The shadow copy equals the global status afterwards, so no status change is pending after
    // start-up.
    EXPECT_EQ(std::memcmp(&guiStatusShadow, &guiStatus, sizeof(GuiStatus)), 0);
}

TEST_F(ReceiverStartup, NoBoardMeansFileMode)
{
    // The emulated board without its images cannot be opened.
    ::setenv("ORVANE_USB", "emulator", 1);
    // The emulator cannot open the board without these four image files.
    for (const char* f : {"qd310_v13_00_00.img", "qd310_v12_noeeprom.img", "top_qd310_250p.bin", "top_qd310_200p.bin"})
        fs::remove(f);
    CEmuBoard::Instance().Reset();
    CDataSourceOrvane source(&_status);
    AppGuiOpenReceiver(false, source, &_status);
    // A negative open result sends the program to file mode and turns the testing features off.
    EXPECT_LT(nDeviceOpenResult, 0);
    EXPECT_EQ(+_status.bDevicePresent, 0);
    EXPECT_EQ(+_status.nFileSource, 1);
    EXPECT_FALSE(bOptTestingFeatures);
    source.Close();
}

TEST_F(ReceiverStartup, EmulatedBoardOpensStreamsAndClosesAtShutdown)
{
    ::setenv("ORVANE_USB", "emulator", 1);
    CEmuBoard::Instance().Reset();
    CDataSourceOrvane source(&_status);
    AppGuiOpenReceiver(false, source, &_status);
    ASSERT_EQ(nDeviceOpenResult, 0);
    EXPECT_EQ(+_status.bDevicePresent, 1);
    EXPECT_EQ(+_status.nFileSource, 0);
    EXPECT_TRUE(bOptTestingFeatures) << "kept when the receiver is there";
    EXPECT_STREQ(rxSerialNumber, source._szSerialNumber);
    // The global firmware string holds 8 characters, the first 8 of the source's own version text.
    EXPECT_EQ(std::strlen(rxFirmwareVersion), 8u);
    EXPECT_EQ(std::strncmp(rxFirmwareVersion, source._szFwVersion, 8), 0);
    EXPECT_STREQ(rxHardwareVersion, source._szHwVersion);

    ASSERT_TRUE(source.Start());
    // The 200 ms pause lets the stream deliver before its state is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(source.IsStreaming());
    EXPECT_EQ(source.StreamingError(), 0);

    // This local copy is set to file mode, yet the global guiStatus is expected to end with
    // nFileSource 0 after shutdown.
    _status.nFileSource = 1;
    EXPECT_TRUE(AppGuiShutdownAndSave(&source, _dir.path()));
    EXPECT_FALSE(source.IsStreaming());
    EXPECT_FALSE(source._bOpened);
    EXPECT_EQ(+guiStatus.nFileSource, 0);
    // Shutdown writes three files into the given folder, each of a fixed size.
    EXPECT_EQ(fs::file_size(_dir.path() / "orvane.gst"), 2030u);
    EXPECT_EQ(fs::file_size(_dir.path() / "orvanesettings.gst"), 1409u);
    EXPECT_EQ(fs::file_size(_dir.path() / "orvanedemod.gst"), 2742u);
}

// A recording made at -3 ppm on another receiver, opened in file mode and
// left open (played or not) until the program ends: "orvane.gst" keeps the
// user's own 2.5 ppm and its cleared flag.
TEST_F(ReceiverStartup, SavedStatusKeepsTheUserCalibrationAfterPlayback)
{
    GuiStatus theirs = GuiStatusDefaults();
    theirs.srchanidx = 0;
    // 1 - 3e-6 is the recording's -3 ppm calibration factor.
    theirs.dFreqCalFactor = 1.0 - 3e-6;
    theirs.fCalCleared = 1.0f;
    const fs::path rec = _dir.path() / "theirs.kx4";
    {
        uint8_t header[KX4_HEADER_BYTES];
        Kx4BuildHeader(header, 1714892889, theirs, KX4_PAD_RECORDING);
        std::vector<uint8_t> bytes(header, header + sizeof header);
        // The header is followed by 100 zero-filled packets sized for this status.
        bytes.resize(bytes.size() + 100 * Kx4PacketBytes(theirs), 0);
        std::FILE* f = std::fopen(rec.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    // The global status is saved here and restored at the end, because both passes overwrite it.
    const GuiStatus saved = guiStatus;
    for (const bool play : {false, true}) {
        SCOPED_TRACE(play ? "played" : "never played");
        guiStatus = GuiStatusDefaults();
        // 1 + 2.5e-6 is the user's own 2.5 ppm, with its cleared flag at 0.
        guiStatus.dFreqCalFactor = 1.0 + 2.5e-6;
        guiStatus.fCalCleared = 0.0f;
        {
            // The source lives only inside this block, so each pass destroys it after shutdown.
            CDataSourceOrvane source(&guiStatus);
            AppGuiOpenReceiver(true, source, &guiStatus);
            ASSERT_EQ(source.OpenPlaybackFile(rec.c_str()), 0);
            // Opening the recording loads its -3 ppm into the global status for playback.
            EXPECT_EQ(+guiStatus.dFreqCalFactor, 1.0 - 3e-6);
            if (play) {
                ASSERT_EQ(source._pPlaybackThread->Start(), 0);
            }
            EXPECT_TRUE(AppGuiShutdownAndSave(&source, _dir.path()));
        }
        GuiStatus loaded = GuiStatusDefaults();
        AppGuiChannelSettings block = AppGuiChannelSettingsDefaults();
        ASSERT_EQ(AppGuiLoadStatusFile(_dir.path(), &loaded, &block), SettingsLoadResult::Loaded);
        // The saved file holds the user's 2.5 ppm again, not the recording's, whether or not
        // playback ran.
        EXPECT_EQ(+loaded.dFreqCalFactor, 1.0 + 2.5e-6);
        EXPECT_EQ(+loaded.fCalCleared, 0.0f);
    }
    guiStatus = saved;
}

// ---------------------------------------------------------- settings files

TEST(StartupSettings, ReadsTheFilesAndTakesTheShadow)
{
    TempDir dir;
    AppGuiSettings s = AppGuiSettingsDefaults();
    // Channel 0 uses device 2 and channel 3 uses -1; both must reach the audio mux after reading.
    s.nAudioDevice[0] = 2;
    s.nAudioDevice[3] = -1;
    s.nWindowWidth = 1000;
    ASSERT_TRUE(AppGuiSaveSettingsFile(dir.path(), s));
    GuiStatus st = GuiStatusDefaults();
    st.srchanidx = 1;
    AppGuiChannelSettings block = AppGuiChannelSettingsDefaults();
    block.nStyleIndex = 5;
    ASSERT_TRUE(AppGuiSaveStatusFile(dir.path(), st, &block));

    // The global is reset first, so the width of 1000 can only come from the file.
    appGuiSettings = AppGuiSettingsDefaults();
    CKalvexAudioEnumMux audio;
    // Reading the program settings also pushes each channel's audio device into the mux passed in.
    AppGuiReadProgramSettings(dir.path(), &audio);
    EXPECT_EQ(+appGuiSettings.nWindowWidth, 1000);
    EXPECT_EQ(audio.GetChannelDev(0), 2);
    EXPECT_EQ(audio.GetChannelDev(3), -1);

    guiStatus = GuiStatusDefaults();
    AppGuiReadStatusAndDemod(dir.path());
    EXPECT_EQ(+guiStatus.srchanidx, 1);
    EXPECT_EQ(+appGuiChannelSettings.nStyleIndex, 5);
    // Reading the status takes the shadow copy, so nothing counts as changed yet.
    EXPECT_FALSE(AppGuiStatusChanged());
    guiStatus.srchanidx = 2;
    EXPECT_TRUE(AppGuiStatusChanged());
    // Handling the change takes a new shadow, so the same status is no longer reported as changed.
    AppGuiOnStatusChange();
    EXPECT_FALSE(AppGuiStatusChanged());
    // The force flag reports a change with no field altered. Handling the change clears the flag.
    bForceStatusChange = true;
    EXPECT_TRUE(AppGuiStatusChanged());
    AppGuiOnStatusChange();
    EXPECT_FALSE(bForceStatusChange);
}

}  // namespace
