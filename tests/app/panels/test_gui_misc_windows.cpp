// The Miscellaneous panel, the Settings window and the About window driven
// through the program: scripted input (ORVANE_SCRIPT), the state dump
// (ORVANE_STATE_JSON) and the emulated board's control-transfer trace
// (ORVANE_USB_EMU_TRACE).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "RunCommand.h"
#include "app/GuiTestUtil.h"
#include "base/AppJsonRead.h"
#include "app/RunFolderTest.h"
#include "app/settings_test_util.h"

#include "base/AppLocaleFormat.h"

namespace {

namespace fs = std::filesystem;
using settings_test::TempDir;

constexpr char kPassword[] = "Pw4tEstOnly";

class MiscWindows : public gui_test::RunFolderTest {
protected:
    // Runs the program for `frames` frames with the script; the final dump
    // is parsed into _state.
    void Run(const std::string& script, int frames, bool emulator, const std::vector<std::string>& args = {},
             std::map<std::string, std::string> extraEnv = {})
    {
        ASSERT_TRUE(gui_test::WriteScript(Path("script.txt"), script));
        extraEnv.emplace("ORVANE_USB_EMU_TRACE", Path("trace.txt").string());
        _result = gui_test::RunProgram(_dir.path(), args,
                                       gui_test::ProgramEnvironment(_dir.path(), frames, emulator, extraEnv), 120);
        ASSERT_EQ(_result.exitCode, 0) << _result.err;
        ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("state.json")), &_state));
    }

    // Script lines that open the Miscellaneous panel (closed in a fresh run
    // folder) and then the Settings window, scrolled to its bottom.
    static std::string OpenSettingsScrolled()
    {
        return "3 click @\"General Settings/Miscellaneous\"\n"
               "7 click @\"General Settings/Settings\"\n"
               "11 move 300 400\n"
               "12 wheel -30\n";
    }

    // Lines that click an input, select its text and type a value with Enter.
    static std::string TypeInto(int frame, const std::string& item, const std::string& text)
    {
        std::ostringstream s;
        s << frame << " click @" << item << "\n"
          << frame + 2 << " key ctrl+A\n"
          << frame + 3 << " text " << text << "\n"
          << frame + 4 << " key Enter\n";
        return s.str();
    }

    // Register writes of request 0xC4 in the trace, as "RRWWWWWWWW".
    std::vector<std::string> RegisterWrites() const
    {
        std::vector<std::string> out;
        std::istringstream lines(gui_test::ReadText(Path("trace.txt")));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            std::string type, req, value, index, len, moved, ok, data;
            if (f >> type >> req >> value >> index >> len >> moved >> ok >> data && type == "40" && req == "c4")
                out.push_back(data);
        }
        return out;
    }

    // The NCO word the board's rule gives (tests/app/nco_reference.py) at
    // the ADC clock of the VHF band (250 or 200 MHz) times the factor.
    static std::string ReferenceWord(double factor, int band, double freq)
    {
        std::ostringstream f, clock;
        f.precision(17);
        clock.precision(17);
        f << freq;
        clock << (band == 1 ? 200000000.0 : 250000000.0) * factor;
        const std::vector<std::string> lines =
            test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/nco_reference.py", {f.str(), clock.str()})
                .Lines(true);
        return lines.size() == 1 ? lines[0] : std::string();
    }

    gui_test::RunResult _result;
    json_read::Value _state;
};

// ------------------------------------------------------------------ styles

// Frames from `first` on (first + 22 is the last).
std::string SaveDarkAsUser1Script(int first = 3)
{
    std::ostringstream s;
    s << first << " click @\"General Settings/Miscellaneous\"\n"
      << first + 4 << " click @\"General Settings/Skin\"\n"
      << first + 8 << " click @\"General Settings/Skin/Dark\"\n"
      << first + 12 << " click @\"General Settings/Save as...\"\n"
      << first + 16 << " click @\"General Settings/Save as User1 Style\"\n"
      << first + 22 << " click @Warning!/Yes\n";
    return s.str();
}

TEST_F(MiscWindows, DarkSavedAsUser1IsByteEqualToTheBuiltinFileAndBecomesCurrent)
{
    ASSERT_FALSE(fs::exists(Path("KX4Style_User1.gui")));
    std::string script = SaveDarkAsUser1Script();
    // The About window with "Copy Info" in the same run.
    script += "31 click @\"General Settings/About\"\n"
              "37 click \"@About/Copy Info\"\n";
    Run(script, 44, true);
    const auto builtin = settings_test::ReadBytes(Path("KX4Style_Dark.gui"));
    ASSERT_EQ(builtin.size(), 2436u);
    EXPECT_EQ(settings_test::ReadBytes(Path("KX4Style_User1.gui")), builtin);
    EXPECT_EQ(_state["styles"]["current"].Num(), 6);
    EXPECT_EQ(_state["styles"]["name"].Str(), "User1");

    // About: the emulated board's texts and the version sqlite3 reads from
    // the database the program created.
    const json_read::Value& about = _state["about"];
    const json_read::Value& startup = _state["startup"];
    ASSERT_FALSE(startup["rxSerialNumber"].Str().empty());
    const std::vector<std::string> version =
        test_aids::RunCommand({"sqlite3", Path("db/dborvane.db").string(),
                               "SELECT valore FROM tbl_Configurazioni where Proprieta='VersioneDB'"})
            .Lines(true);
    ASSERT_EQ(version.size(), 1u);
    EXPECT_EQ(about["dbVersion"].Num(), std::stod(version[0]));
    const std::string expected = "Sw Version:       1.4\nDatabase Version: " + version[0] +
                                 "\nSerial Number:    " + startup["rxSerialNumber"].Str() +
                                 "\nFw Version:       " + startup["rxFirmwareVersion"].Str() +
                                 "\nHw Version:       " + startup["rxHardwareVersion"].Str();
    EXPECT_EQ(about["info"].Str(), expected);
    // "Copy Info": exactly the five lines, no line feed after the last.
    EXPECT_EQ(about["clipboard"].Str(), expected);
}

TEST_F(MiscWindows, FailedSaveKeepsDarkAndCalibrationIsIgnoredInFileMode)
{
    // A folder in place of the user style file: the file cannot be written.
    fs::create_directory(Path("KX4Style_User1.gui"));
    // File mode starts with its message box: put it away first.
    std::string script = "3 click @Warning!/Ok\n";
    script += SaveDarkAsUser1Script(6);
    script += "33 click @\"General Settings/Settings\"\n"
              "36 move 300 400\n"
              "37 wheel -30\n";
    script += TypeInto(40, "Settings/ppm", "2.5");
    Run(script, 50, false, {"-f"});
    EXPECT_EQ(_state["styles"]["current"].Num(), 2);
    EXPECT_EQ(_state["styles"]["name"].Str(), "Dark");
    EXPECT_TRUE(fs::is_directory(Path("KX4Style_User1.gui")));
    EXPECT_NE(_result.err.find("Style not saved as User1"), std::string::npos) << _result.err;
    // File mode: the factor is not stored and nothing goes to a board.
    EXPECT_EQ(_state["guiStatus"]["nFileSource"].Num(), 1);
    EXPECT_EQ(_state["settingsWindow"]["dFreqCalFactor"].Num(), 1.0);
    EXPECT_TRUE(RegisterWrites().empty());
}

TEST_F(MiscWindows, EveryWindowAndTabOpensForwardAddressMustParseAndPasswordsStayOffTheConsole)
{
    // A user style to edit: a copy of the built-in Dark style.
    fs::copy_file(Path("KX4Style_Dark.gui"), Path("KX4Style_User2.gui"));
    std::string script = "3 click @\"General Settings/Miscellaneous\"\n"
                         "7 click @\"General Settings/Skin\"\n"
                         "11 click @\"General Settings/Skin/User2\"\n"
                         "15 click \"@General Settings/Modify Style\"\n"
                         "19 click @\"General Settings/Help\"\n"
                         "23 click @\"General Settings/About\"\n"
                         "27 click @\"General Settings/Settings\"\n";
    const auto dumpName = [](std::string tab) {
        std::replace(tab.begin(), tab.end(), ' ', '_');
        return "tab_" + tab + ".json";
    };
    int frame = 31;
    for (const char* tab : {"Audio", "Recording", "Geo Plotter", "Network Services", "General"}) {
        script += std::to_string(frame) + " move \"@Settings/tab/" + tab + "\"\n";
        script += std::to_string(frame + 2) + " click \"@Settings/tab/" + tab + "\"\n";
        script += std::to_string(frame + 5) + " dump " + Path(dumpName(tab)).string() + "\n";
        frame += 6;
    }
    // Then passwords on the Network Services tab and forward addresses on
    // the Geo Plotter tab.
    const auto at = [&](int offset) { return std::to_string(frame + offset); };
    script += at(0) + " move \"@Settings/tab/Network Services\"\n";
    script += at(2) + " click \"@Settings/tab/Network Services\"\n";
    script += TypeInto(frame + 5, "Settings/passwordQRZ", kPassword);
    script += TypeInto(frame + 11, "Settings/passwordWRTH", kPassword);
    script += at(17) + " move \"@Settings/tab/Geo Plotter\"\n";
    script += at(19) + " click \"@Settings/tab/Geo Plotter\"\n";
    script += at(22) + " move 300 400\n";
    script += at(23) + " wheel -30\n";
    script += TypeInto(frame + 26, "Settings/wsjtxfwip_ch1", "300.1.2.3");
    script += at(32) + " dump " + Path("bad.json").string() + "\n";
    script += TypeInto(frame + 34, "Settings/wsjtxfwip_ch2", "192.168.1.20");
    Run(script, frame + 42, true);
    EXPECT_EQ(_state["styles"]["name"].Str(), "User2");
    EXPECT_TRUE(_state["styles"]["editorOpen"].Bool());
    std::vector<std::string> windows;
    for (const auto& w : _state["windows"].items)
        windows.push_back(w["name"].Str());
    for (const char* name : {"General Settings", "User2 Style", "Help", "About", "Settings"})
        EXPECT_NE(std::find(windows.begin(), windows.end(), name), windows.end()) << name;
    // Each tab showed its own controls.
    const std::pair<const char*, const char*> tabItems[] = {{"Audio", "Settings/pitchCW"},
                                                            {"Recording", "Settings/maxdurationrec"},
                                                            {"Geo Plotter", "Settings/homecallsign"},
                                                            {"Network Services", "Settings/userQRZ"},
                                                            {"General", "Settings/pos"}};
    for (const auto& [tab, item] : tabItems) {
        json_read::Value d;
        ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path(dumpName(tab))), &d)) << tab;
        EXPECT_TRUE(d["items"].Has(item)) << tab;
    }
    EXPECT_EQ(_result.err.find("GLFW Error"), std::string::npos) << _result.err;
    {
        // The home position's hemisphere buttons: "S" beside "N", "W"
        // beside "E", each pair on one line.
        json_read::Value d;
        ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path(dumpName("Geo Plotter"))), &d));
        for (const auto& [a, b] : {std::pair<const char*, const char*>{"Settings/homeN", "Settings/homeS"},
                                   {"Settings/homeE", "Settings/homeW"}}) {
            const json_read::Value& ra = d["items"][a];
            const json_read::Value& rb = d["items"][b];
            ASSERT_EQ(ra.items.size(), 4u) << a;
            ASSERT_EQ(rb.items.size(), 4u) << b;
            EXPECT_EQ(rb[1].Num(), ra[1].Num()) << b << " on the line of " << a;
            EXPECT_GT(rb[0].Num(), ra[2].Num()) << b << " right of " << a;
        }
    }

    // The forward address is stored only when it parses as dotted IPv4.
    json_read::Value bad;
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("bad.json")), &bad));
    const std::string before = bad["settingsWindow"]["wsjtx"][0]["szForwardAddr"].Str();
    EXPECT_NE(before, "300.1.2.3");
    EXPECT_EQ(_state["settingsWindow"]["wsjtx"][0]["szForwardAddr"].Str(), before);
    EXPECT_EQ(_state["settingsWindow"]["wsjtx"][1]["szForwardAddr"].Str(), "192.168.1.20");
    EXPECT_FALSE(_state["settingsWindow"]["wsjtx"][1]["bForward"].Bool());

    const double length = static_cast<double>(sizeof kPassword - 1);
    EXPECT_EQ(_state["settingsWindow"]["qrzPasswordLength"].Num(), length);
    EXPECT_EQ(_state["settingsWindow"]["wrthPasswordLength"].Num(), length);
    EXPECT_EQ(_result.out.find(kPassword), std::string::npos);
    EXPECT_EQ(_result.err.find(kPassword), std::string::npos);
    EXPECT_EQ(gui_test::ReadText(Path("state.json")).find(kPassword), std::string::npos);
}

TEST_F(MiscWindows, GeoTabShowsTheForecastAddressInUseAndTakesThePortsTheReaderKeeps)
{
    std::string script = "3 click @\"General Settings/Miscellaneous\"\n"
                         "7 click @\"General Settings/Settings\"\n"
                         "11 move \"@Settings/tab/Geo Plotter\"\n"
                         "13 click \"@Settings/tab/Geo Plotter\"\n"
                         "16 move 300 400\n"
                         "17 wheel -30\n";
    script += TypeInto(20, "Settings/wsjtxport_ch1", "0");
    script += TypeInto(26, "Settings/wsjtxfwport_ch2", "65535");
    script += TypeInto(32, "Settings/wsjtxport_ch3", "65535");
    script += TypeInto(38, "Settings/wsjtxfwport_ch4", "65536");
    Run(script, 46, true);
    // The run folder's services.conf sends the forecast downloads to a
    // local server: that is the address shown.
    EXPECT_EQ(_state["settingsWindow"]["noaaAddressShown"].Str(),
              "http://127.0.0.1:" + std::to_string(gui_test::LocalForecastServerPort()) + "/pub/data/nccf/com/wfs/prod/");
    const json_read::Value& w = _state["settingsWindow"]["wsjtx"];
    EXPECT_EQ(w[0]["nPort"].Num(), 2237.0);   // 0 refused
    EXPECT_EQ(w[1]["nForwardPort"].Num(), 65535.0);
    EXPECT_EQ(w[2]["nPort"].Num(), 65535.0);
    EXPECT_EQ(w[3]["nForwardPort"].Num(), w[3]["nPort"].Num());   // 65536 refused: the default stays
}

// ---------------------------------------------------------------- settings

TEST_F(MiscWindows, CalibrationWritesTheNcoWordsAndIgnoresOutOfRange)
{
    // Typed in the user's locale: "2,5" under German when it is installed.
    const bool german = AppNumberFormatFromLocale("de_DE.UTF-8").has_value();
    std::string script = OpenSettingsScrolled();
    script += TypeInto(15, "Settings/ppm", german ? "2,5" : "2.5");
    script += "22 dump " + Path("after25.json").string() + "\n";
    script += TypeInto(24, "Settings/ppm", "150");
    std::map<std::string, std::string> env;
    if (german)
        env = {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}, {"LC_NUMERIC", ""}};
    else
        std::fprintf(stderr, "de_DE.UTF-8 is not installed: the decimal comma is not tried\n");
    Run(script, 32, true, {}, env);

    json_read::Value after25;
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("after25.json")), &after25));
    EXPECT_EQ(after25["settingsWindow"]["dFreqCalFactor"].Num(), 1.0000025);
    EXPECT_EQ(after25["settingsWindow"]["fCalCleared"].Num(), 0.0);
    EXPECT_EQ(_state["settingsWindow"]["dFreqCalFactor"].Num(), 1.0000025);   // 150 ppm ignored

    // Every enabled down-converter got the word of the new factor, after
    // the word of the old one.
    const json_read::Value& g = _state["guiStatus"];
    const bool enabled[4] = {g["hf1Enable"].Num() != 0 || g["hf12Enable"].Num() != 0, g["hf2Enable"].Num() != 0,
                             g["vhf1Enable"].Num() != 0 || g["vhf12Enable"].Num() != 0, g["vhf2Enable"].Num() != 0};
    const int band = static_cast<int>(g["nVHFBandIdx"].Num());
    const std::vector<std::string> writes = RegisterWrites();
    int checked = 0;
    for (int ddc = 0; ddc < 4; ++ddc) {
        if (!enabled[ddc])
            continue;
        const double f = g["dDDCFreq"][ddc].Num();
        const std::string before = ReferenceWord(1.0, band, f);
        const std::string now = ReferenceWord(1.0000025, band, f);
        ASSERT_EQ(now.size(), 8u);
        ASSERT_NE(before, now);
        const std::string reg = "0" + std::to_string(3 + ddc);
        const auto oldAt = std::find(writes.begin(), writes.end(), reg + before);
        const auto newAt = std::find(writes.begin(), writes.end(), reg + now);
        EXPECT_NE(newAt, writes.end()) << "DDC " << ddc << " word " << now;
        EXPECT_LT(oldAt, newAt);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(MiscWindows, SignalAtFreqCalibratesOnTheFocusedWindowsTunedFrequency)
{
    // The window holding the focus id and its tuned frequency.
    Run("", 20, true);
    double measured = 0.0;
    int focusSlot = -1;
    for (const auto& w : _state["channels"].items) {
        if (w["hasFocusId"].Bool()) {
            focusSlot = static_cast<int>(w["slot"].Num());
            measured = w["tunedHz"].Num();
        }
    }
    ASSERT_GE(focusSlot, 0);
    ASSERT_GT(measured, 1100000.0);
    // Clear; a reference 25 kHz away does nothing; one 150 Hz below the
    // tuned frequency gives reference / measured.
    std::ostringstream far, near;
    far.precision(17);
    near.precision(17);
    far << std::llround(measured + 25000.0);
    near << std::llround(measured - 150.0);
    std::string script = OpenSettingsScrolled();
    script += "15 click @\"Settings/Clear\"\n";
    script += TypeInto(18, "Settings/Hz", far.str());
    script += "24 click @\"Settings/Use Signal at Freq.\"\n";
    script += "27 dump " + Path("far.json").string() + "\n";
    script += TypeInto(29, "Settings/Hz", near.str());
    script += "35 click @\"Settings/Use Signal at Freq.\"\n";
    Run(script, 40, true);
    json_read::Value farState;
    ASSERT_TRUE(json_read::Parse(gui_test::ReadText(Path("far.json")), &farState));
    EXPECT_EQ(farState["settingsWindow"]["dFreqCalFactor"].Num(), 1.0);
    EXPECT_EQ(farState["settingsWindow"]["fCalCleared"].Num(), 1.0);
    const double reference = static_cast<double>(std::llround(measured - 150.0));
    EXPECT_DOUBLE_EQ(_state["settingsWindow"]["dFreqCalFactor"].Num(), reference / measured);
    EXPECT_EQ(_state["settingsWindow"]["fCalCleared"].Num(), 0.0);
}

}  // namespace
