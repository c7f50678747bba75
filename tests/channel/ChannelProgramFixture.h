// Fixture of the channel-window program tests: the program run under the
// test's own Xvfb server on the emulated board, in a fresh folder with the
// settings files and an imgui.ini the test writes; the state dump, the
// board's control-transfer trace and the recorded audio read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../app/GuiTestUtil.h"
#include "base/AppJsonRead.h"
#include "RunCommand.h"
#include "app/settings/AppChannelSettings.h"
#include "base/AppDemodSettings.h"
#include "app/settings/AppSettings.h"
#include "app/settings/AppStatusFile.h"
#include "base/GuiStatus.h"

namespace channel_test {

namespace fs = std::filesystem;

// Frame counts: a sanitizer build draws with Mesa's software renderer at
// a few frames per second, so its runs take a quarter of the frames (the
// emulated board streams in real time, so the audio and spectra still have
// seconds of samples).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kFrameDivisor = 4;
#else
constexpr int kFrameDivisor = 1;
#endif
inline int F(int frames)
{
    return frames / kFrameDivisor;
}
inline std::string FS(int frames)
{
    return std::to_string(F(frames));
}

// Standard output of the tests' Python with the arguments, a command line
// for the shell (the callers quote what needs it).
inline std::string Python(const std::string& args)
{
    return test_aids::RunShell(std::string(ORVANE_PYTHON) + " " + args).out;
}

// A level with all the digits a float needs.
inline std::string Fixed(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

inline std::string Src(const char* name)
{
    return std::string(ORVANE_TEST_SOURCE_DIR) + "/" + name;
}

struct TraceLine {
    std::string type, req, value, index;
    int len = 0;
    std::string ok, data;
};

class ChannelProgram : public gui_test::XvfbTestSuite {
protected:
    void SetUp() override
    {
        if (Server() == nullptr)
            GTEST_SKIP() << "xvfb-run / Xvfb not installed";
        ASSERT_TRUE(Server()->Running());
        char tmpl[] = "/tmp/orvane_chan_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        _dir = tmpl;
        ASSERT_TRUE(gui_test::PrepareRunFolder(_dir));
        _status = GuiStatusDefaults();
        _block = AppGuiChannelSettingsDefaults();
        _demod = AppDemodSettingsDefaults();
    }
    void TearDown() override
    {
        if (!_dir.empty() && !HasFailure()) {
            std::error_code ec;
            fs::remove_all(_dir, ec);
        }
    }
    fs::path Path(const std::string& name) const { return _dir / name; }

    // Writes the settings files and an imgui.ini that places the windows.
    void WriteFiles(const std::vector<std::string>& windows = {"HF 1"})
    {
        ASSERT_TRUE(AppGuiSaveStatusFile(_dir, _status, &_block));
        ASSERT_TRUE(AppGuiSaveDemodFile(_dir, _demod));
        std::ofstream ini(Path("imgui.ini"));
        int k = 0;
        for (const std::string& w : windows) {
            const int col = k % 3, row = k / 3;
            ini << "[Window][###" << w << "]\nPos=" << 205 + col * 570 << "," << 5 + row * 540
                << "\nSize=" << (windows.size() > 1 ? 565 : 1000) << "," << (windows.size() > 1 ? 535 : 700)
                << "\nCollapsed=0\n\n";
            ++k;
        }
    }

    // Settings files, imgui.ini placing the windows (name, x, y, width,
    // height) and a main window of the given size at the screen's corner.
    using WindowPlace = std::tuple<std::string, int, int, int, int>;
    void WritePlacedFiles(const std::vector<WindowPlace>& windows, int mainWidth, int mainHeight)
    {
        WriteFiles({});
        std::ofstream ini(Path("imgui.ini"));
        for (const auto& [name, x, y, w, h] : windows)
            ini << "[Window][###" << name << "]\nPos=" << x << "," << y << "\nSize=" << w << "," << h
                << "\nCollapsed=0\n\n";
        AppGuiSettings s = AppGuiSettingsDefaults();
        s.bRememberWindow = true;
        s.bWindowMaximized = false;
        s.nWindowX = 0;
        s.nWindowY = 0;
        s.nWindowWidth = mainWidth;
        s.nWindowHeight = mainHeight;
        ASSERT_TRUE(AppGuiSaveSettingsFile(_dir, s));
    }

    gui_test::RunResult Run(int frames, const std::string& script, std::map<std::string, std::string> extra = {},
                            std::vector<std::string> args = {}, int timeout = 300)
    {
        return gui_test::WaitProgram(Start(frames, script, std::move(extra), std::move(args)), _dir, timeout);
    }
    // Run's start alone: the program's process id (gui_test::WaitProgram
    // waits for it), -1 when it did not start.
    pid_t Start(int frames, const std::string& script, std::map<std::string, std::string> extra = {},
                std::vector<std::string> args = {})
    {
        EXPECT_TRUE(gui_test::WriteScript(Path("script.txt"), script));
        extra.emplace("ORVANE_USB_EMU_TRACE", Path("trace.txt").string());
        return gui_test::StartProgram(_dir, args, gui_test::ProgramEnvironment(_dir, frames, true, extra));
    }

    json_read::Value Dump(const std::string& name = "state.json")
    {
        json_read::Value v;
        EXPECT_TRUE(json_read::Parse(gui_test::ReadText(Path(name)), &v)) << name;
        return v;
    }
    // The stretch of the recording "<from>:<to>" (seconds of the WAV file)
    // from latency seconds after a change to the end of a wait: from the
    // audio device's own time in the dump written on the change's frame to
    // that in the dump written after the wait. The audio path may take the
    // latency to follow a change; the stretch must hold at least minimum
    // seconds.
    std::string AudioAfter(const std::string& changeDump, const std::string& endDump, double latency,
                           double minimum)
    {
        const double from = Dump(changeDump)["testClock"]["audioOpeningSeconds"].Num() + latency;
        const double to = Dump(endDump)["testClock"]["audioOpeningSeconds"].Num();
        EXPECT_GE(to - from, minimum) << changeDump << " to " << endDump;
        return Fixed(from) + ":" + Fixed(to);
    }
    // Script lines for audio measured after a change made before frame: a
    // dump "change.json" on that frame, a wait of 4 s on the audio's own
    // time, a dump "end.json" (see AudioAfter); three frames in all.
    std::string WaitAfterChange(int frame) const
    {
        return std::to_string(frame) + " dump " + Path("change.json").string() + "\n" + std::to_string(frame + 1) +
               " wait 4.0\n" + std::to_string(frame + 2) + " dump " + Path("end.json").string() + "\n";
    }
    static const json_read::Value& Window(const json_read::Value& d, const char* name)
    {
        for (const auto& w : d["channels"].items)
            if (w["name"].Str() == name)
                return w;
        static json_read::Value none;
        ADD_FAILURE() << "no window " << name;
        return none;
    }
    // A window's sub-channel section of the dump.
    static const json_read::Value& Sub(const json_read::Value& d, const std::string& name)
    {
        for (const auto& w : d["subChannels"].items)
            if (w["name"].Str() == name)
                return w;
        static json_read::Value none;
        ADD_FAILURE() << "no sub-channel section for " << name;
        return none;
    }

    std::vector<TraceLine> Trace()
    {
        std::vector<TraceLine> out;
        std::istringstream lines(gui_test::ReadText(Path("trace.txt")));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            TraceLine t;
            int moved = 0;
            f >> t.type >> t.req >> t.value >> t.index >> t.len >> moved >> t.ok >> t.data;
            out.push_back(t);
        }
        return out;
    }
    // The data of the NCO register writes of a DDC (FPGA register 3 + ddc).
    std::vector<std::string> NcoWrites(int ddc)
    {
        std::vector<std::string> out;
        char reg[4];
        std::snprintf(reg, sizeof reg, "%02x", 3 + ddc);
        for (const TraceLine& t : Trace())
            if (t.type == "40" && t.req == "c4" && t.len == 5 && t.data.compare(0, 2, reg) == 0)
                out.push_back(t.data.substr(2));
        return out;
    }
    std::vector<std::string> FrontEndBlocks()
    {
        std::vector<std::string> out;
        for (const TraceLine& t : Trace())
            if (t.type == "40" && t.req == "c8" && t.len == 6)
                out.push_back(t.data);
        return out;
    }
    // Strongest tone of the recorded audio after skip seconds.
    void Tone(double skip, double* hz, double* level, double* seconds)
    {
        Tone(std::to_string(skip), hz, level, seconds);
    }
    // The same in a stretch "<from>:<to>" (seconds of the recording).
    void Tone(const std::string& stretch, double* hz, double* level, double* seconds)
    {
        std::istringstream in(Python(Src("wav_tone.py") + " " + Path("audio.wav").string() + " " + stretch));
        in >> *hz >> *level >> *seconds;
    }

    fs::path _dir;
    GuiStatus _status{};
    AppGuiChannelSettings _block{};
    AppDemodSettings _demod{};
};

}  // namespace channel_test
