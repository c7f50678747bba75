// Every channel window streaming on the emulated board (run once per suite,
// the long scenario of the channel windows; screenshots kept beside the
// test program).
#include "channel/ChannelProgramFixture.h"

namespace {

using namespace channel_test;

// ---------------------------------------------------------------- six windows

// A pair takes both down-converters of its band, so the status never has
// a pair and its singles on together: the four single windows stream in one
// run, the two pair windows in another.
TEST_F(ChannelProgram, AllWindowsStream)
{
    const struct {
        std::vector<std::string> names;
        int frames;
        const char* shot;
    } runs[] = {
        {{"HF 1", "HF 2", "VHF 1", "VHF 2"}, kFrameDivisor == 1 ? 600 : 100, "channel_four_windows.png"},
        {{"HF 1 & 2", "VHF 1 & 2"}, F(200), "channel_pair_windows.png"},
    };
    for (const auto& run : runs) {
        const bool pairs = run.names.size() == 2;
        _status.hf1Enable = _status.hf2Enable = _status.vhf1Enable = _status.vhf2Enable = pairs ? 0 : 1;
        _status.hf12Enable = _status.vhf12Enable = pairs ? 1 : 0;
        WriteFiles(run.names);
        const fs::path shot = fs::path(ORVANE_TEST_BINARY_DIR) / run.shot;
        const gui_test::RunResult r =
            Run(run.frames, "", {{"ORVANE_SCREENSHOT", shot.string()}, {"ORVANE_FRAME_RATE", "60"}}, {}, 400);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const json_read::Value d = Dump();
        for (const std::string& name : run.names) {
            const auto& w = Window(d, name.c_str());
            EXPECT_TRUE(w["enabled"].Bool()) << name;
            EXPECT_GT(w["linesPushed"].Num(), 0.0) << name;
        }
        EXPECT_TRUE(fs::exists(shot));
    }
}

}  // namespace
