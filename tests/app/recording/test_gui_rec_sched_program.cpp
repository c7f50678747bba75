// The "Recordings Scheduler" window in the running program: opened from the
// panel's "Scheduler" button, drawn over an empty schedule table, and closed
// again by the same button.
#include "app/ShellProgram.h"

namespace {

using shell_test::ShellProgram;

bool HasWindow(const json_read::Value& dump, const std::string& name)
{
    const json_read::Value& w = dump["windows"];
    for (std::size_t i = 0; i < w.items.size(); ++i)
        if (w[i]["name"].Str() == name)
            return true;
    return false;
}

TEST_F(ShellProgram, SchedulerWindowOpensAndClosesFromThePanel)
{
    const std::string script = "3 click @\"General Settings/Recording/Playback\"\n"
                               "6 click @\"General Settings/Scheduler\"\n" + DumpLine(10) +
                               "12 click @\"General Settings/Scheduler\"\n" + DumpLine(16);
    const auto r = Run({}, 18, script, true);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    EXPECT_TRUE(HasWindow(Dump(10), "Recordings Scheduler"));
    EXPECT_FALSE(HasWindow(Dump(16), "Recordings Scheduler"));
}

}  // namespace
