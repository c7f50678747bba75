// The board's LED test run by the program from the Testing Features panel
// (about 600 frames): the front-end blocks the emulated board received
// equal, byte for byte and in order, what a Python script computes from
// the test's table, with the all-off block of the stream stop between
// lead-in and steps.
#include "RunCommand.h"
#include "app/ShellProgram.h"

#include <cstdio>

namespace {

using shell_test::ShellProgram;

std::vector<std::string> PythonBlocks(const std::string& startHex)
{
    const test_aids::CommandResult r = test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/led_reference.py",
                                                            {startHex, "--stop-between"});
    EXPECT_TRUE(r.Ok()) << r.err;
    return r.Lines(true);
}

TEST_F(ShellProgram, LedTestSendsTheTableWithTheStopBetweenThePhases)
{
    // Frame 3: the start-up box ("Testing features activated.") is put away;
    // frame 6: the front-end block before the test; frame 8: "LEDs Test" on
    // (the press is taken on release, frame 9).
    const std::string script = "3 click @Warning!/Ok\n" + DumpLine(6) +
                               "8 click @\"General Settings/LEDs Test\"\n" + DumpLine(12) + DumpLine(640);
    const auto r = Run({"--kx4-testing-features"}, 642, script, true, {}, 300);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const auto before = Dump(6), during = Dump(12), after = Dump(640);
    EXPECT_TRUE(during["testing"]["ledsTest"].Bool());
    EXPECT_EQ(during["guiStatus"]["hf1Enable"].Num(), 0) << "the channels are switched off";
    EXPECT_FALSE(after["testing"]["ledsTest"].Bool()) << "the check box clears itself at the end";
    EXPECT_EQ(after["testing"]["phase"].Num(), 0);

    std::string startHex;
    char b[3];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(before["testing"]["frontEndBlock"][i].Num()));
        startHex += b;
    }
    const std::vector<std::string> expected = PythonBlocks(startHex);
    ASSERT_EQ(expected.size(), 31u);

    // The front-end blocks sent after the one in force before the test.
    std::vector<std::string> sent;
    for (const auto& t : shell_test::ReadTrace(Path("trace.txt")))
        if (t.type == 0x40 && t.request == 0xC8)
            sent.push_back(t.data);
    std::size_t at = sent.size();
    for (std::size_t i = 0; i + expected.size() <= sent.size(); ++i) {
        if (std::equal(expected.begin(), expected.end(), sent.begin() + static_cast<std::ptrdiff_t>(i))) {
            at = i;
            break;
        }
    }
    ASSERT_LT(at, sent.size()) << "the test's blocks were not sent in order";
    ASSERT_GT(at, 0u);
    EXPECT_EQ(sent[at - 1], startHex) << "the test starts from the block in force";
}

}  // namespace
