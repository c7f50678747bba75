// The Recording/Playback panel in the running program on the emulated
// board, driven by a script: "Start Rec" writes a recording under the
// automatic name into the recordings folder, "Stop Rec" ends it with whole
// packets behind the 128-byte header.
#include "app/ShellProgram.h"

#include <cstdio>

namespace {

using shell_test::ShellProgram;
namespace fs = std::filesystem;

// "Start Rec" with the default setting to choose the file: the program's
// save dialog opens in the working folder; the typed name gets the
// extension; "Stop Rec" ends the recording with whole packets behind the
// 128-byte header.
TEST_F(ShellProgram, StartAndStopRecordingFromThePanel)
{
    const std::string script = "3 click @\"General Settings/Recording/Playback\"\n"
                               "6 click @\"General Settings/Start Rec\"\n"
                               "10 click @\"Save File/Name\"\n"
                               "13 text \"my rec\"\n"
                               "15 key Enter\n" +
                               DumpLine(20) + "90 click @\"General Settings/Stop Rec\"\n" + DumpLine(94);
    const auto r = Run({}, 96, script, true);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    const json_read::Value started = Dump(20)["recPanel"];
    ASSERT_FALSE(started.IsNull());
    EXPECT_TRUE(started["recording"].Bool());
    EXPECT_TRUE(started["userChosen"].Bool());
    const std::string path = started["path"].Str();
    const std::string expected = fs::canonical(_dir.path()).string() + "/my rec.kx4";
    EXPECT_EQ(path, expected);
    EXPECT_FALSE(Dump(94)["recPanel"]["recording"].Bool());
    ASSERT_TRUE(fs::exists(expected)) << expected;
    const auto size = fs::file_size(expected);
    ASSERT_GE(size, 128u);
    // HF 1 alone at the default rate: 16384 << 3 bytes per packet.
    EXPECT_EQ((size - 128) % (16384u << 3), 0u) << size;
}

}  // namespace
