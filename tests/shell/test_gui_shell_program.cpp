// The General Settings column in the running program, driven by scripts:
// start-up message texts, channel and rate changes with the stream
// restarts they cause and the board's control trace, the saved status file
// read by an independent Python reader, and a session that opens every
// panel and window (run under the sanitizers in that build).
#include "app/ShellProgram.h"

#include <algorithm>
#include <map>

#include <stb_image.h>

#include "app/settings/AppSettings.h"
#include "app/settings/AppStatusFile.h"

namespace {

using shell_test::ShellProgram;
namespace fs = std::filesystem;

std::string PopupMessage(const json_read::Value& dump)
{
    const json_read::Value& p = dump["popup"];
    return p.IsNull() ? std::string("<none>") : p["message"].Str();
}

TEST_F(ShellProgram, FileModeStartupMessageIsExactlyTheFileModeText)
{
    const auto r = Run({"-f"}, 4, DumpLine(1) + DumpLine(3), false);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PopupMessage(Dump(3)), "\nSource Selection set to File mode.\n\n");
    EXPECT_EQ(Dump(3)["popup"]["title"].Str(), "Warning!");
    ASSERT_EQ(Dump(3)["popup"]["buttons"].items.size(), 1u);
    EXPECT_EQ(Dump(3)["popup"]["buttons"][0].Str(), "Ok");
}

TEST_F(ShellProgram, EmulatedReceiverStartsWithoutMessage)
{
    const auto r = Run({}, 3, DumpLine(1) + DumpLine(2), true);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PopupMessage(Dump(1)), "<none>");
    EXPECT_EQ(PopupMessage(Dump(2)), "<none>");
    EXPECT_EQ(Dump(1)["guiStatus"]["nFileSource"].Num(), 0);
}

TEST_F(ShellProgram, MissingFontsAndScriptFolderAddTheirTexts)
{
    std::error_code ec;
    fs::remove(Path("font"), ec);
    fs::remove_all(Path("db/script"), ec);
    ASSERT_FALSE(fs::exists(Path("db/script")));
    const auto r = Run({"-f"}, 4, DumpLine(3), false);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string expected = "\nSource Selection set to File mode.\n"
                                 "\nFont files not found.\nRestore the font folder to fix the error.\n"
                                 "\nScript folder not found. Restore folder db\\script to fix the error.\n"
                                 "\n";
    EXPECT_EQ(PopupMessage(Dump(3)), expected);
}

// Every file and folder under the run folder (links not followed) with its
// size and modification time: what a run changed shows as a difference.
std::map<std::string, std::string> FolderSnapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), dir);
        std::error_code ec;
        const auto status = it->symlink_status(ec);
        std::string what = std::to_string(static_cast<int>(status.type()));
        if (status.type() == fs::file_type::regular)
            what += " " + std::to_string(it->file_size()) + " " +
                    std::to_string(fs::last_write_time(it->path()).time_since_epoch().count());
        files[rel.string()] = what;
    }
    return files;
}

TEST_F(ShellProgram, ReadOnlyRunFolderIsToldAtStartAndNothingIsWritten)
{
    const std::string readOnlyText =
        "\nThe run folder cannot be written.\nSettings, the station database and recordings made there will not be "
        "kept.\n";
    // A run folder the program has used: database and settings files exist.
    // Writable, it says nothing about it.
    const auto first = Run({}, 3, DumpLine(1) + DumpLine(2), true);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_TRUE(fs::exists(Path("db/dborvane.db")));
    ASSERT_TRUE(fs::exists(Path("orvane.gst")));
    EXPECT_FALSE(Dump(2)["startup"]["bRunFolderReadOnly"].Bool());
    EXPECT_EQ(PopupMessage(Dump(2)), "<none>");

    // Read-only now (a read-only mount, which holds for root too); the
    // script, dumps and console output go beside it.
    settings_test::TempDir out;
    _outDir = out.path();
    _readOnly = true;
    const auto before = FolderSnapshot(_dir.path());
    // The warning holds every click: the script answers it first.
    const auto r = Run({}, 8,
                       "1 wait @\"Warning!/Ok\"\n" + DumpLine(2) + "3 click @\"Warning!/Ok\"\n" + DumpLine(6), true);
    if (r.exitCode == gui_test::kRunNotReadOnly)
        GTEST_SKIP() << "this system allows no read-only mount for the test";
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("The run folder cannot be written"), std::string::npos) << r.out;

    const auto d2 = Dump(2);
    EXPECT_TRUE(d2["startup"]["bRunFolderReadOnly"].Bool());
    EXPECT_EQ(d2["popup"]["title"].Str(), "Warning!");
    // First in the message (a geo download that cannot store its file may
    // join it while it shows).
    EXPECT_EQ(PopupMessage(d2).rfind(readOnlyText, 0), 0u) << PopupMessage(d2);
    EXPECT_TRUE(d2["receiver"]["streaming"].Bool());

    // Answered once, it does not come back; the receiver streams on.
    const auto d6 = Dump(6);
    EXPECT_EQ(PopupMessage(d6).find("run folder"), std::string::npos) << PopupMessage(d6);
    EXPECT_TRUE(d6["receiver"]["streaming"].Bool());
    EXPECT_EQ(d6["guiStatus"]["nFileSource"].Num(), 0);

    // Nothing in the folder changed, not even a settings file at exit.
    EXPECT_EQ(FolderSnapshot(_dir.path()), before);
}

TEST_F(ShellProgram, ChannelsAndRateRestartTheStreamAsTheyShould)
{
    // Start: HF 2 on, HF 1 off, rate 0.25 Msps, the channel panel open.
    GuiStatus status = GuiStatusDefaults();
    status.hf1Enable = 0;
    status.hf2Enable = 1;
    status.srchanidx = 0;
    AppGuiChannelSettings block = AppGuiChannelSettingsDefaults();
    ASSERT_TRUE(AppGuiSaveStatusFile(_dir.path(), status, &block));
    AppGuiSettings settings = AppGuiSettingsDefaults();
    settings.bPanelAdcChannelsOpen = true;
    ASSERT_TRUE(AppGuiSaveSettingsFile(_dir.path(), settings));

    const std::string script = DumpLine(2) +
                               "3 click @\"General Settings/HF 1\"\n" + DumpLine(6) +
                               "8 click @\"General Settings/HF 1 & 2 (synchronous)\"\n" + DumpLine(8) + DumpLine(9) +
                               "12 click @\"General Settings/2\"\n" + DumpLine(14) +
                               "15 click @Warning!/No\n" + DumpLine(18) +
                               "20 click @\"General Settings/2\"\n" +
                               "23 click @Warning!/Yes\n" + DumpLine(26);
    const auto r = Run({}, 28, script, true);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const auto d2 = Dump(2), d6 = Dump(6), d8 = Dump(8), d9 = Dump(9), d14 = Dump(14), d18 = Dump(18),
               d26 = Dump(26);
    auto stops = [](const json_read::Value& d) { return d["statusChange"]["stops"].Num(); };
    auto starts = [](const json_read::Value& d) { return d["statusChange"]["starts"].Num(); };

    // Ticking "HF 1": one stop and one start.
    EXPECT_EQ(d6["guiStatus"]["hf1Enable"].Num(), 1);
    EXPECT_EQ(stops(d6) - stops(d2), 1);
    EXPECT_EQ(starts(d6) - starts(d2), 1);
    EXPECT_TRUE(d6["receiver"]["streaming"].Bool());

    // Ticking the HF pair while both singles are on: both off in the same
    // frame, never seen together with the pair.
    EXPECT_EQ(d8["guiStatus"]["hf1Enable"].Num(), 1);
    EXPECT_EQ(d8["guiStatus"]["hf2Enable"].Num(), 1);
    EXPECT_EQ(d8["guiStatus"]["hf12Enable"].Num(), 0);
    EXPECT_EQ(d9["guiStatus"]["hf12Enable"].Num(), 1);
    EXPECT_EQ(d9["guiStatus"]["hf1Enable"].Num(), 0);
    EXPECT_EQ(d9["guiStatus"]["hf2Enable"].Num(), 0);

    // The rate question; "No" changes and restarts nothing.
    EXPECT_EQ(PopupMessage(d14),
              "Changing the Sampling Rate will restart the demodulators.\n\nDo you want to continue?\n\n");
    EXPECT_EQ(d18["guiStatus"]["srchanidx"].Num(), 0);
    EXPECT_EQ(PopupMessage(d18), "<none>");
    EXPECT_EQ(stops(d18), stops(d14));
    EXPECT_EQ(starts(d18), starts(d14));
    // "Yes": the rate, with exactly one stop and one start.
    EXPECT_EQ(d26["guiStatus"]["srchanidx"].Num(), 3);
    EXPECT_EQ(stops(d26) - stops(d18), 1);
    EXPECT_EQ(starts(d26) - starts(d18), 1);
    EXPECT_TRUE(d26["receiver"]["streaming"].Bool());

    // The trace: DDC control words (FPGA register 7, request 0xC4) in order;
    // one with DDC 0 on (bit 0x10) after HF 1 was ticked, and the last one
    // with the rate bits of 2 Msps (none) and both HF DDCs of the pair.
    std::vector<uint32_t> words;
    for (const auto& t : shell_test::ReadTrace(Path("trace.txt")))
        if (t.request == 0xC4 && t.data.size() == 10 && t.data.substr(0, 2) == "07")
            words.push_back(static_cast<uint32_t>(std::stoul(t.data.substr(2), nullptr, 16)));
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(words.front() & 0x30, 0x20u) << "at start only HF 2";
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](uint32_t w) { return (w & 0x30) == 0x30 && (w & 7) == 7; }))
        << "HF 1 and HF 2 at 0.25 Msps";
    EXPECT_EQ(words.back() & 0x0F, 0u) << "2 Msps";
    EXPECT_EQ(words.back() & 0x30, 0x30u) << "the HF pair";

    // The saved status file, read by the independent Python reader.
    const std::string cmd = std::string(ORVANE_PYTHON) + " " + ORVANE_TEST_SOURCE_DIR + "/status_file_reader.py " +
                            Path("orvane.gst").string() + " > " + Path("status.json").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    json_read::Value saved;
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("status.json")), &saved));
    EXPECT_EQ(saved["srchanidx"].Num(), 3);
    EXPECT_EQ(saved["hf1Enable"].Num(), 0);
    EXPECT_EQ(saved["hf2Enable"].Num(), 0);
    EXPECT_EQ(saved["hf12Enable"].Num(), 1);
    EXPECT_EQ(saved["nFileSource"].Num(), 0);
}

TEST_F(ShellProgram, FileChoiceSwitchesTheChannelsOffAndStopsTheStream)
{
    AppGuiSettings settings = AppGuiSettingsDefaults();
    settings.bPanelSourceOpen = true;
    settings.bPanelAdcChannelsOpen = true;
    ASSERT_TRUE(AppGuiSaveSettingsFile(_dir.path(), settings));
    const auto r = Run({}, 10, "3 click @\"General Settings/File\"\n" + DumpLine(7), true);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto d = Dump(7);
    EXPECT_EQ(d["guiStatus"]["nFileSource"].Num(), 1);
    for (const char* e : {"hf1Enable", "hf2Enable", "hf12Enable", "vhf1Enable", "vhf2Enable", "vhf12Enable"})
        EXPECT_EQ(d["guiStatus"][e].Num(), 0) << e;
    EXPECT_FALSE(d["receiver"]["streaming"].Bool());
}

// Every panel of the column and every window they open, with a picture of
// the column (the Miscellaneous panel and its windows have a session of
// their own). In the sanitizer build this is the ASan + UBSan session.
TEST_F(ShellProgram, SessionOpeningEveryPanelAndWindow)
{
    const char* items[] = {
        "Source Selection", "ADC Channels Selection", "Debug",
        "Show Demo Window", "Show Demo Plot Window", "Show RDS/DAB Chars", "Show Style Window",
        "Show Metrics Window", "Show Stack Window",
    };
    std::string script = "3 click @Warning!/Ok\n";
    int frame = 6;
    for (const char* item : items) {
        script += std::to_string(frame) + " click @\"General Settings/" + item + "\"\n";
        frame += 3;
    }
    script += std::to_string(frame) + " click @\"General Settings/VHF1 Bias Test\"\n";
    frame += 3;
    script += DumpLine(frame);
    const fs::path shot = Path("shot.png");
    const auto r = Run({"--kx4-debug-features", "--kx4-testing-features"}, frame + 4, script, true,
                       {{"ORVANE_SCREENSHOT", shot.string()}}, 240);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

    const auto d = Dump(frame);
    std::vector<std::string> titles;
    for (const auto& w : d["windows"].items)
        titles.push_back(w["title"].Str());
    for (const char* w : {"General Settings", "Dear ImGui Demo", "RDS/DAB Chars", "ImGui Style", "ImPlot Style",
                          "Dear ImGui Metrics/Debugger", "Dear ImGui Stack Tool"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), w), titles.end()) << w;
    EXPECT_TRUE(d["testing"]["vhf1BiasTest"].Bool());
    EXPECT_EQ(static_cast<int>(d["testing"]["frontEndBlock"][0].Num()) & 0x10, 0x10) << "bias bit of VHF 1";
    std::error_code ec;
    fs::copy_file(shot, fs::current_path() / "gui_main_frame_panels.png", fs::copy_options::overwrite_existing, ec);

    // The picture shows the panels where the dump says they are: each
    // panel header has the header colour, not the column's background.
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    auto at = [&](float x, float y) {
        const unsigned char* p = px + (std::size_t(y) * w + std::size_t(x)) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    const uint32_t columnBackground = at(100, static_cast<float>(h - 5));
    for (const char* header : {"Source Selection", "ADC Channels Selection", "Debug", "Testing Features"}) {
        const auto& r = d["items"][std::string("General Settings/") + header];
        ASSERT_EQ(r.items.size(), 4u) << header;
        // Inside the header, right of its text.
        EXPECT_NE(at(r[2].Num() - 4, (r[1].Num() + r[3].Num()) / 2), columnBackground) << header;
    }
    stbi_image_free(px);
}

}  // namespace
