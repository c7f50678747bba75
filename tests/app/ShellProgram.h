// Fixture of the tests that run the whole program with the test aids: a
// run folder of its own, a script, the state dumps it asks for, and the
// emulated board's trace.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "base/AppJsonRead.h"
#include "settings_test_util.h"

namespace shell_test {

namespace fs = std::filesystem;

// One control transfer of the trace file.
struct TraceLine {
    unsigned type = 0, request = 0, value = 0, index = 0, length = 0, moved = 0;
    bool ok = false;
    std::string data;  // hexadecimal, "-" when none
};

inline std::vector<TraceLine> ReadTrace(const fs::path& path)
{
    std::vector<TraceLine> out;
    std::istringstream in(gui_test::ReadText(path));
    std::string line;
    while (std::getline(in, line)) {
        TraceLine t;
        std::istringstream f(line);
        std::string ok;
        f >> std::hex >> t.type >> t.request >> t.value >> t.index >> std::dec >> t.length >> t.moved >> ok >> t.data;
        t.ok = ok == "ok";
        out.push_back(t);
    }
    return out;
}

inline gui_test::XvfbServer*& Server()
{
    static gui_test::XvfbServer* server = nullptr;
    return server;
}

class ShellProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (gui_test::XvfbServer::Available())
            Server() = new gui_test::XvfbServer();
    }
    static void TearDownTestSuite()
    {
        delete Server();
        Server() = nullptr;
    }
    void SetUp() override
    {
        if (Server() == nullptr)
            GTEST_SKIP() << "xvfb-run / Xvfb not installed";
        ASSERT_TRUE(Server()->Running());
        ASSERT_TRUE(gui_test::PrepareRunFolder(_dir.path(), _withFonts));
    }

    fs::path Path(const std::string& name) const { return _dir.path() / name; }
    // Where the script, the state dumps, the trace and the console output
    // go: the run folder, unless a test chose another folder for them.
    fs::path Out(const std::string& name) const { return (_outDir.empty() ? _dir.path() : _outDir) / name; }

    // Runs the program for `frames` frames with the script; the board is
    // the emulated one when emulator is set, else absent.
    gui_test::RunResult Run(const std::vector<std::string>& args, int frames, const std::string& script,
                            bool emulator, std::map<std::string, std::string> env = {}, int timeout = 120)
    {
        {
            std::FILE* f = std::fopen(Out("script.txt").c_str(), "w");
            EXPECT_NE(f, nullptr);
            if (f != nullptr) {
                std::fputs(script.c_str(), f);
                std::fclose(f);
            }
        }
        env.emplace("ORVANE_EXIT_AFTER_FRAMES", std::to_string(frames));
        env.emplace("ORVANE_AUDIO", "null");
        env.emplace("ORVANE_USB", emulator ? "emulator" : "");
        env.emplace("ORVANE_SCRIPT", Out("script.txt").string());
        env.emplace("ORVANE_STATE_JSON", Out("state.json").string());
        env.emplace("ORVANE_USB_EMU_TRACE", Out("trace.txt").string());
        env.emplace("LSAN_OPTIONS", gui_test::LsanOptions());
        gui_test::AddSanitizerEnvironment(env);
        return gui_test::RunProgram(_dir.path(), args, env, timeout, gui_test::RunPlace{_outDir, _readOnly});
    }

    // A dump the script wrote ("N dump <folder>/dN.json" for frame N).
    json_read::Value Dump(int frame) const
    {
        json_read::Value v;
        const std::string text = gui_test::ReadText(Out("d" + std::to_string(frame) + ".json"));
        EXPECT_TRUE(json_read::Parse(text, &v)) << "dump of frame " << frame << ": " << text;
        return v;
    }
    std::string DumpLine(int frame) const
    {
        return std::to_string(frame) + " dump " + Out("d" + std::to_string(frame) + ".json").string() + "\n";
    }

    settings_test::TempDir _dir;
    bool _withFonts = true;
    fs::path _outDir;        // empty: the run folder
    bool _readOnly = false;  // the run folder cannot be written (gui_test::RunPlace)
};

}  // namespace shell_test
