// The scheduler reading its schedules from the station database: rows made
// with the sqlite3 tool are loaded, computed and run; the scheduler's own
// writes (status, insert, delete) are read back with the tool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "RunCommand.h"
#include "db/AppGuiRecSched.h"
#include "db/DbConnection.h"
#include "db/UpdateDB.h"
#include "kx4_test_util.h"
#include "source/AppRecorderScheduler.h"
#include "source/RecSchedDbStore.h"
#include "source/RecSchedTime.h"

namespace {

using namespace kx4test;

// Runs SQL through the sqlite3 tool; returns its output, or "ERROR" text.
std::string sqlite(const fs::path& db, const std::string& sql)
{
    const fs::path script = fs::path(db).concat(".sql");
    {
        FILE* f = std::fopen(script.c_str(), "w");
        std::fputs(sql.c_str(), f);
        std::fputs("\n", f);
        std::fclose(f);
    }
    test_aids::CommandOptions options;
    options.mergeErr = true;
    options.stdinFile = script.string();
    const test_aids::CommandResult r =
        test_aids::RunCommand({"sqlite3", "-batch", "-bail", "-noheader", "-list", db.string()}, options);
    fs::remove(script);
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (!r.Ok())
        return "ERROR " + out;
    return out;
}

// Fake clock driven by the two public fields below: Now in local time is always one hour ahead of
// UTC, and LocalToUtcMinutesAt always answers -60 to match.
class Clock : public IRecSchedClock {
public:
    AppDateTime Now(bool utc, uint32_t* ms) override
    {
        if (ms != nullptr)
            *ms = msPart;
        // For example, seconds for 08:00 UTC gives 09:00 local.
        return RecFromSeconds(utc ? seconds : seconds + 3600);  // UTC+1, no daylight saving
    }
    int32_t LocalToUtcMinutesAt(const AppDateTime&) override { return -60; }
    // TickMs is built from the same seconds and msPart, so one assignment moves every clock
    // reading together.
    int64_t TickMs() override { return seconds * 1000 + msPart; }
    int64_t seconds = 0;
    uint32_t msPart = 0;
};

// Recorder never fails; it keeps each started path and counts stops so the test can check which
// schedules ran and in what order.
class Recorder : public IRecSchedRecorder {
public:
    int StartRecFile(const char* path) override
    {
        starts.push_back(path);
        return 0;
    }
    void StopRecFile() override { ++stops; }
    int PollWriteError() override { return 0; }
    int PollStreamFailure() override { return 0; }
    std::vector<std::string> starts;
    int stops = 0;
};

class Disk : public IRecSchedDisk {
public:
    // Always reports 100 GiB free (100 shifted left by 30 bytes), so free space never holds back a
    // start.
    bool FreeBytes(const char*, uint64_t* b) override
    {
        *b = 100ull << 30;
        return true;
    }
};

class SchedDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DbSetBaseDir(dir.path());
        fs::create_directories(dir.path() / "db");
        const fs::path schema = fs::path(ORVANE_SOURCE_DIR) / "db/default/dborvane.sql";
        // rfind with position 0 only matches "ERROR" at the very start, which is the prefix the
        // sqlite helper adds when the tool fails.
        ASSERT_EQ(sqlite(Db(), ".read '" + schema.string() + "'").rfind("ERROR", 0), std::string::npos);
        nDbVersion = 8;
        // The folder ends in a slash, so the expected paths below are the folder followed directly
        // by the file name.
        std::snprintf(settings.szRecordingsFolder, sizeof settings.szRecordingsFolder, "%s/Rec/", dir.path().c_str());
        gs = GuiStatusDefaults();
    }
    void TearDown() override
    {
        // TearDown resets the globals that SetUp changed, so the next test starts from the same
        // state.
        nDbVersion = 0;
        DbSetBaseDir({});
    }
    fs::path Db() const { return dir.path() / "db/dborvane.db"; }

    ScratchDir dir;
    GuiStatus gs{};
    RecSchedSettings settings;
    Clock clock;
    Recorder rec;
    Disk disk;
    CRecSchedDbStore store;
};

TEST_F(SchedDbTest, RowsWrittenByTheToolAreScheduledAndRun)
{
    // The table fills in each ID in insert order (1 to 4), so idx 0 and the missing ID column are
    // accepted; an INSERT prints nothing, hence the empty string.
    ASSERT_EQ(sqlite(Db(), "INSERT INTO tbl_RecSchedule (idx, Status, StartTime, StartDate, StopTime, StopDate, "
                           "TimeType, NameRec, Note) VALUES "
                           "(0, 0, '12:00:00', '2025/06/01', '12:10:00', '2025/06/01', 0, 'local noon', 'n1'),"
                           "(0, 0, '10:00:00', '2025/06/01', '10:05:00', '2025/06/01', 1, 'utc ten', ''),"
                           "(0, 2, '23:55:00', '2025/01/01', '00:05:00', '2025/01/02', 1, 'nightly', ''),"
                           "(0, 1, '09:00:00', '2025/06/01', '09:30:00', '2025/06/01', 1, 'disabled', '');"),
              "");
    // 08:00 UTC, which is 09:00 local, so every row still lies ahead; 'local noon' (TimeType 0)
    // becomes 11:00 UTC.
    clock.seconds = RecToSeconds(AppDateTime{8, 0, 0, 2025, 6, 1, 0});
    CAppRecorderScheduler sched;
    sched.Init(&gs, &clock, &rec, &store, &disk, settings);
    sched.ToggleScheduler();
    ASSERT_TRUE(sched.bRunning) << sched.nStatusBits;
    ASSERT_EQ(sched.schedules.size(), 4u);
    // Sorted by next start: disabled 09:00, utc ten 10:00, local noon 11:00 UTC, nightly 23:55.
    EXPECT_EQ(+sched.schedules[0].ID, 4);
    // Status 1 keeps the row in the sorted list but not pending, so nextSchedule skips it and
    // picks ID 2.
    EXPECT_FALSE(sched.schedules[0].pending);
    EXPECT_EQ(+sched.schedules[1].ID, 2);
    EXPECT_EQ(+sched.schedules[2].ID, 1);
    EXPECT_EQ(+sched.schedules[2].nextStart.nHour, 11);
    EXPECT_STREQ(sched.schedules[2].Note, "n1");
    EXPECT_EQ(+sched.schedules[3].ID, 3);
    // Daily 23:55 to 00:05 crosses midnight, so the stop falls on day 2.
    EXPECT_EQ(+sched.schedules[3].nextStop.nDay, 2);
    EXPECT_EQ(+sched.nextSchedule.ID, 2);

    // Four frames a second.
    for (int64_t s = clock.seconds; s <= RecToSeconds(AppDateTime{11, 10, 1, 2025, 6, 1, 0}); s += 1) {
        for (uint32_t ms : {0u, 250u, 500u, 750u}) {
            clock.seconds = s;
            clock.msPart = ms;
            sched.RecSchedulerManage();
        }
    }
    ASSERT_EQ(rec.starts.size(), 2u);
    EXPECT_EQ(rec.starts[0], std::string(settings.szRecordingsFolder) + "2025_06_01-10_00_00-UTC-utc ten.kx4");
    // The file name uses the time as stored together with the LOC tag, 12_00_00, not the 11:00 UTC
    // at which it starts.
    EXPECT_EQ(rec.starts[1], std::string(settings.szRecordingsFolder) + "2025_06_01-12_00_00-LOC-local noon.kx4");
    EXPECT_EQ(rec.stops, 2);
    // Once both timed recordings are done, only the daily one is still ahead.
    EXPECT_EQ(+sched.nextSchedule.ID, 3);
}

TEST_F(SchedDbTest, WritesOfTheWindowReadBackWithTheTool)
{
    RecScheduleRecord r = RecScheduleEmpty();
    r.start = AppDateTime{6, 30, 0, 2025, 7, 4, 0};
    r.stop = AppDateTime{6, 45, 0, 2025, 7, 4, 0};
    r.TimeType = RECSCHED_TIME_UTC;
    // The apostrophe checks that the insert quotes text correctly, as the tool reads it back
    // unchanged.
    std::snprintf(r.NameRec, sizeof r.NameRec, "it's mine");
    int64_t id = -1;
    ASSERT_EQ(AppGuiSQLliteInsertRecSched(r, &id), 0);
    EXPECT_EQ(sqlite(Db(), "SELECT ID, Status, StartTime, StartDate, StopTime, TimeType, NameRec FROM tbl_RecSchedule;"),
              std::to_string(id) + "|0|06:30:00|2025/07/04|06:45:00|1|it's mine");
    ASSERT_EQ(AppGuiSQLliteSetRecSchedStatus(id, RECSCHED_STATUS_DAILY | RECSCHED_STATUS_DISABLED), 0);
    // The status columns hold the OR of both flags, which the tool shows as 3.
    EXPECT_EQ(sqlite(Db(), "SELECT Status FROM tbl_RecSchedule WHERE ID=" + std::to_string(id) + ";"), "3");

    // 05:00 UTC lies before the 06:30 start, but the row is disabled, so the scheduler reports no
    // valid schedule rather than running.
    clock.seconds = RecToSeconds(AppDateTime{5, 0, 0, 2025, 7, 4, 0});
    CAppRecorderScheduler sched;
    sched.Init(&gs, &clock, &rec, &store, &disk, settings);
    sched.ReloadSchedules(false);
    ASSERT_EQ(sched.schedules.size(), 1u);
    EXPECT_EQ(+sched.schedules[0].ID, id);
    EXPECT_STREQ(sched.schedules[0].NameRec, "it's mine");
    EXPECT_FALSE(sched.schedules[0].pending);  // disabled
    sched.ToggleScheduler();
    EXPECT_EQ(sched.nStatusBits, RECSCHED_ST_NO_VALID);

    ASSERT_EQ(AppGuiSQLliteDeleteAllRecSched(), 0);
    EXPECT_EQ(sqlite(Db(), "SELECT count(*) FROM tbl_RecSchedule;"), "0");
    sched.ToggleScheduler();
    // With the table empty, the status changes to no schedule at all.
    EXPECT_EQ(sched.nStatusBits, RECSCHED_ST_NO_SCHEDULE);

    // A database that cannot be read gives an empty table, not a crash.
    fs::remove(Db());
    // The store opens the deleted file path, and the result must simply be an empty list.
    sched.ReloadSchedules(false);
    EXPECT_TRUE(sched.schedules.empty());
}

} // namespace
