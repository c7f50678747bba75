// What the Recording/Playback panel says about packets missing from a
// recording: nothing for a whole one; the count while it runs and after it
// until the next starts; one log line for a scheduled recording that ended
// with packets missing (none for a manual one, whose panel line says it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/recording/AppRecLossReport.h"

namespace {

namespace fs = std::filesystem;

class RecLoss : public ::testing::Test {
protected:
    void SetUp() override
    {
        _dir = fs::temp_directory_path() / ("rec_loss_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_dir);
        fs::create_directories(_dir);
    }
    void TearDown() override { fs::remove_all(_dir); }
    std::string Rec(const char* name) const { return (_dir / name).string() + ".kx4"; }
    std::string Log(const char* name) const
    {
        std::ifstream f((_dir / name).string() + ".log");
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    bool HasLog(const char* name) const { return fs::exists((_dir / name).string() + ".log"); }
    fs::path _dir;
};

TEST_F(RecLoss, WholeRecordingSaysNothing)
{
    RecLossState s;
    EXPECT_FALSE(RecLossUpdate(s, false, 0, 0, false, ""));
    EXPECT_EQ(RecLossText(s), "");
    const std::string rec = Rec("whole");
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(RecLossUpdate(s, true, 1, 0, true, rec.c_str()));
    EXPECT_EQ(RecLossText(s), "");
    EXPECT_FALSE(RecLossUpdate(s, false, 1, 0, false, ""));
    EXPECT_EQ(RecLossText(s), "");
    EXPECT_FALSE(HasLog("whole"));
}

TEST_F(RecLoss, ManualRecordingShowsTheCountUntilTheNextStarts)
{
    RecLossState s;
    const std::string rec = Rec("manual");
    RecLossUpdate(s, true, 3, 0, false, rec.c_str());
    EXPECT_EQ(RecLossText(s), "");
    RecLossUpdate(s, true, 3, 4, false, rec.c_str());
    EXPECT_EQ(RecLossText(s), "Packets lost: 4");
    RecLossUpdate(s, true, 3, 61, false, rec.c_str());
    EXPECT_EQ(RecLossText(s), "Packets lost: 61");
    EXPECT_FALSE(RecLossUpdate(s, false, 3, 65, false, ""));
    EXPECT_EQ(RecLossText(s), "Last recording: 65 packets lost");
    EXPECT_FALSE(RecLossUpdate(s, false, 3, 65, false, ""));
    EXPECT_FALSE(HasLog("manual")) << "a manual recording's loss is on the panel";
    // The next recording starts whole: the old count goes.
    RecLossUpdate(s, true, 4, 0, false, Rec("next").c_str());
    EXPECT_EQ(RecLossText(s), "");
}

TEST_F(RecLoss, ScheduledRecordingGetsOneLogLineAtItsEnd)
{
    RecLossState s;
    const std::string rec = Rec("sched");
    RecLossUpdate(s, true, 1, 0, true, rec.c_str());
    RecLossUpdate(s, true, 1, 2, true, rec.c_str());
    EXPECT_FALSE(HasLog("sched")) << "the count is final only at the end";
    RecLossUpdate(s, true, 1, 7, true, rec.c_str());
    EXPECT_TRUE(RecLossUpdate(s, false, 1, 9, false, ""));
    EXPECT_FALSE(RecLossUpdate(s, false, 1, 9, false, ""));
    EXPECT_EQ(Log("sched"), RecLossLogText(9) + "\n");
    EXPECT_EQ(RecLossLogText(9), "Packets lost! 9 packets of the receiver's stream are missing from the recording.");
    EXPECT_EQ(RecLossText(s), "Last recording: 9 packets lost");
}

TEST_F(RecLoss, BackToBackSchedulesEachKeepTheirOwnCount)
{
    // The engine stops one schedule and starts the next between two frames:
    // the first is logged with the count last seen for it.
    RecLossState s;
    const std::string a = Rec("a"), b = Rec("b");
    RecLossUpdate(s, true, 1, 3, true, a.c_str());
    EXPECT_TRUE(RecLossUpdate(s, true, 2, 0, true, b.c_str()));
    EXPECT_EQ(Log("a"), RecLossLogText(3) + "\n");
    EXPECT_EQ(RecLossText(s), "");
    EXPECT_FALSE(RecLossUpdate(s, false, 2, 0, false, ""));
    EXPECT_FALSE(HasLog("b"));
}

}  // namespace
