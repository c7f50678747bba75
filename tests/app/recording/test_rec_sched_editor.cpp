// The scheduler window's editor and actions without the window: date rules,
// the duration limit, the two-digit fields, and the table writes (add, save,
// toggles, delete, delete all) against the real station database, read back
// with the sqlite3 tool; a write refused by a trigger leaves table and vector
// unchanged. The space estimate held during a manual recording, and the sort
// of the table by a header click.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>

#include "db/DbTestUtil.h"

#include "app/recording/AppRecSchedEditor.h"
#include "db/UpdateDB.h"
#include "source/RecSchedDbStore.h"
#include "source/RecSchedTime.h"

namespace {

using namespace dbtest;

AppDateTime At(int y, int mo, int d, int h, int mi, int s) { return AppDateTime{h, mi, s, y, mo, d, 0}; }

class FixedClock : public IRecSchedClock {
public:
    AppDateTime Now(bool, uint32_t* ms) override
    {
        if (ms != nullptr)
            *ms = 0;
        return RecFromSeconds(seconds);
    }
    int32_t LocalToUtcMinutesAt(const AppDateTime&) override { return 0; }
    int64_t TickMs() override { return seconds * 1000; }
    int64_t seconds = RecToSeconds(At(2026, 3, 1, 9, 0, 0));
};

class NoRecorder : public IRecSchedRecorder {
public:
    int StartRecFile(const char*) override { return 0; }
    void StopRecFile() override {}
    int PollWriteError() override { return 0; }
    int PollStreamFailure() override { return 0; }
};

class BigDisk : public IRecSchedDisk {
public:
    bool FreeBytes(const char*, uint64_t* b) override
    {
        *b = 100ull << 30;
        return true;
    }
};

class EditorTest : public DbFolderTest {
protected:
    void SetUp() override
    {
        DbFolderTest::SetUp();
        MakeSchemaDb(StationDb());
        savedVersion = nDbVersion;
        nDbVersion = 8;
        RecSchedSettings settings;
        std::snprintf(settings.szRecordingsFolder, sizeof settings.szRecordingsFolder, "%s/Rec/", base.c_str());
        gs = GuiStatusDefaults();
        sched.Init(&gs, &clock, &rec, &store, &disk, settings);
        sched.ReloadSchedules(false);
        RecSchedEditorReset(ed, At(2026, 3, 1, 10, 0, 0));
    }
    void TearDown() override
    {
        nDbVersion = savedVersion;
        DbFolderTest::TearDown();
    }
    std::string Rows() { return Query(StationDb(), "SELECT ID, Status, StartTime, StartDate, StopTime, StopDate, "
                                                    "TimeType, NameRec, Note FROM tbl_RecSchedule ORDER BY ID;"); }

    int32_t savedVersion = 0;
    GuiStatus gs{};
    FixedClock clock;
    NoRecorder rec;
    BigDisk disk;
    CRecSchedDbStore store;
    CAppRecorderScheduler sched;
    RecSchedEditor ed;
};

TEST(RecSchedEditorRules, DatesDurationsAndFields)
{
    struct DateCase {
        AppDateTime in;
        int day, month;
    } dates[] = {
        {At(2026, 4, 31, 0, 0, 0), 30, 4},  {At(2027, 2, 29, 0, 0, 0), 28, 2}, {At(2028, 2, 29, 0, 0, 0), 29, 2},
        {At(2100, 2, 29, 0, 0, 0), 28, 2},  {At(2000, 2, 30, 0, 0, 0), 29, 2}, {At(2026, 13, 5, 0, 0, 0), 5, 12},
        {At(2026, 0, 0, 0, 0, 0), 1, 1},
    };
    for (const auto& c : dates) {
        AppDateTime d = c.in;
        RecSchedClampDate(d);
        EXPECT_EQ(d.nDay, c.day) << c.in.nYear << "/" << c.in.nMonth << "/" << c.in.nDay;
        EXPECT_EQ(d.nMonth, c.month);
    }

    RecSchedEditor e;
    RecSchedEditorReset(e, At(2026, 3, 1, 10, 0, 0));
    EXPECT_EQ(RecCompare(e.stop, At(2026, 3, 1, 10, 1, 0)), 0);
    struct DurationCase {
        int minutes, seconds;
        bool valid;
    } durations[] = {{60, 0, true}, {60, 1, false}, {0, 0, false}, {0, 1, true}, {59, 59, true}};
    for (const auto& c : durations) {
        e.durationMinutes = c.minutes;
        e.durationSeconds = c.seconds;
        RecSchedEditorUpdateStop(e);
        EXPECT_EQ(RecSchedEditorCheck(e), c.valid) << c.minutes << ":" << c.seconds;
        EXPECT_EQ((e.flags & RECSCHED_WIN_INVALID) != 0, !c.valid);
    }
    // A start at 23:30 with 45 minutes ends the next day.
    e.start = At(2026, 12, 31, 23, 30, 0);
    e.durationMinutes = 45;
    e.durationSeconds = 0;
    RecSchedEditorUpdateStop(e);
    EXPECT_EQ(RecCompare(e.stop, At(2027, 1, 1, 0, 15, 0)), 0);

    EXPECT_EQ(RecSchedSpinValue(5, 1, 0, 60), 6);
    EXPECT_EQ(RecSchedSpinValue(59, 1, 0, 60), 59) << "Up stops at the maximum - 1";
    EXPECT_EQ(RecSchedSpinValue(0, -1, 0, 60), 0) << "Down stops at the minimum";
    EXPECT_EQ(RecSchedSpinValue(0, 77, 0, 60), 0) << "a typed value outside is ignored";
    EXPECT_EQ(RecSchedSpinValue(1, 30, 1, 32), 31);

    char text[] = "it's a 'test'";
    RecSchedNoApostrophe(text);
    EXPECT_STREQ(text, "it s a  test ");
}

TEST_F(EditorTest, AddSaveToggleAndDeleteKeepTableAndVectorInStep)
{
    // Add: stored in the table's text forms, appended with its new ID.
    ed.start = At(2026, 3, 1, 10, 0, 5);
    ed.durationMinutes = 10;
    ed.durationSeconds = 0;
    ed.utc = true;
    std::strcpy(ed.label, "sched-1 a_b");
    std::strcpy(ed.note, "Pat's note");
    RecSchedEditorUpdateStop(ed);
    ASSERT_EQ(RecSchedEditorAdd(ed, sched), 0);
    EXPECT_EQ(Rows(), "1|0|10:00:05|2026/03/01|10:10:05|2026/03/01|1|sched-1 a_b|Pat s note");
    ASSERT_EQ(sched.schedules.size(), 1u);
    EXPECT_EQ(+sched.schedules[0].ID, 1);
    EXPECT_EQ(sched.nSelectedID, 1);
    EXPECT_TRUE(ed.reevaluate);

    // A second one, local time, then a change saved into it.
    ed.start = At(2026, 3, 2, 8, 0, 0);
    ed.utc = false;
    std::strcpy(ed.label, "two");
    RecSchedEditorUpdateStop(ed);
    ASSERT_EQ(RecSchedEditorAdd(ed, sched), 0);
    EXPECT_EQ(sched.nSelectedID, 2);
    ed.durationMinutes = 60;
    RecSchedEditorUpdateStop(ed);
    ASSERT_EQ(RecSchedEditorSave(ed, sched), 0);
    EXPECT_EQ(Query(StationDb(), "SELECT StopTime, TimeType FROM tbl_RecSchedule WHERE ID = 2;"), "09:00:00|0");
    EXPECT_EQ(+sched.schedules[1].stop.nHour, 9);

    // Invalid: nothing written.
    ed.durationSeconds = 1;
    RecSchedEditorUpdateStop(ed);
    EXPECT_EQ(RecSchedEditorAdd(ed, sched), -2);
    EXPECT_EQ(RecSchedEditorSave(ed, sched), -2);
    EXPECT_NE(ed.flags & RECSCHED_WIN_INVALID, 0);
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM tbl_RecSchedule;"), "2");

    // Daily on row 0, then enable off.
    ASSERT_EQ(RecSchedEditorToggle(ed, sched, 0, RECSCHED_STATUS_DAILY), 0);
    EXPECT_EQ(Query(StationDb(), "SELECT Status FROM tbl_RecSchedule WHERE ID = 1;"), "2");
    EXPECT_FALSE(ed.fullDate);
    ASSERT_EQ(RecSchedEditorToggle(ed, sched, 0, RECSCHED_STATUS_DISABLED), 0);
    EXPECT_EQ(Query(StationDb(), "SELECT Status FROM tbl_RecSchedule WHERE ID = 1;"), "3");
    EXPECT_EQ(+sched.schedules[0].Status, 3);

    // A write refused by the database: table and vector stay, the flag says so.
    ASSERT_EQ(Cli(StationDb(), "CREATE TRIGGER no_upd BEFORE UPDATE ON tbl_RecSchedule "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                               "CREATE TRIGGER no_ins BEFORE INSERT ON tbl_RecSchedule "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                               "CREATE TRIGGER no_del BEFORE DELETE ON tbl_RecSchedule "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                  .status,
              0);
    const std::string before = Rows();
    ed.durationSeconds = 0;
    RecSchedEditorUpdateStop(ed);
    EXPECT_NE(RecSchedEditorAdd(ed, sched), 0);
    EXPECT_NE(ed.flags & RECSCHED_WIN_DB_ERROR, 0);
    EXPECT_EQ(sched.schedules.size(), 2u);
    EXPECT_NE(RecSchedEditorToggle(ed, sched, 1, RECSCHED_STATUS_DAILY), 0);
    EXPECT_EQ(+sched.schedules[1].Status, 0) << "memory changes only after the write";
    sched.nSelectedIndex = 1;
    EXPECT_NE(RecSchedEditorDelete(ed, sched), 0);
    EXPECT_NE(RecSchedEditorDeleteAll(ed, sched), 0);
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(sched.schedules.size(), 2u);
    ASSERT_EQ(Cli(StationDb(), "DROP TRIGGER no_upd; DROP TRIGGER no_ins; DROP TRIGGER no_del;").status, 0);
}

TEST_F(EditorTest, DeletingTheLastRowSelectsTheNewLastAndDeleteAllRestartsIds)
{
    for (int i = 0; i < 3; ++i) {
        ed.start = At(2026, 3, 1, 10 + i, 0, 0);
        RecSchedEditorUpdateStop(ed);
        ASSERT_EQ(RecSchedEditorAdd(ed, sched), 0);
    }
    sched.ReloadSchedules(false);
    ASSERT_EQ(sched.schedules.size(), 3u);
    sched.nSelectedIndex = 2;
    sched.nSelectedID = sched.schedules[2].ID;
    const int64_t lastButOne = sched.schedules[1].ID;
    ASSERT_EQ(RecSchedEditorDelete(ed, sched), 0);
    ASSERT_EQ(sched.schedules.size(), 2u);
    EXPECT_EQ(sched.nSelectedIndex, 1);
    EXPECT_EQ(sched.nSelectedID, lastButOne);
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM tbl_RecSchedule;"), "2");

    ASSERT_EQ(RecSchedEditorDeleteAll(ed, sched), 0);
    EXPECT_TRUE(sched.schedules.empty());
    EXPECT_EQ(sched.nSelectedID, -1);
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM tbl_RecSchedule;"), "0");
    RecSchedEditorUpdateStop(ed);
    ASSERT_EQ(RecSchedEditorAdd(ed, sched), 0);
    EXPECT_EQ(+sched.schedules.back().ID, 1) << "IDs start again at 1";
}

std::string Labels(const CAppRecorderScheduler& s)
{
    std::string out;
    for (const RecScheduleRecord& r : s.schedules)
        out += r.NameRec;
    return out;
}

// Three schedules labelled b, c, a in the order of their starts. Specs
// dirty in the table's first frame only lose their mark; a click on "Label" sorts
// ascending, the next one descending, each clearing the selection. Once the
// scheduler has sorted by start again, the old specs stay unused until the
// next click. No sort while the scheduler runs or with fewer than two rows.
TEST_F(EditorTest, HeaderClickSortsByItsColumnWhileOffWithRows)
{
    const char* labels[] = {"b", "c", "a"};
    for (int i = 0; i < 3; ++i) {
        ed.start = At(2026, 3, 1, 10 + i, 0, 0);
        RecSchedEditorUpdateStop(ed);
        std::snprintf(ed.label, sizeof ed.label, "%s", labels[i]);
        ASSERT_EQ(RecSchedEditorAdd(ed, sched), 0);
    }
    sched.ReloadSchedules(false);
    ASSERT_EQ(Labels(sched), "bca");

    constexpr ImGuiID kLabelColumn = 6;
    ImGuiTableColumnSortSpecs column{};
    column.ColumnUserID = kLabelColumn;
    column.ColumnIndex = kLabelColumn;
    column.SortDirection = ImGuiSortDirection_Ascending;
    ImGuiTableSortSpecs specs{};
    specs.Specs = &column;
    specs.SpecsCount = 1;
    specs.SpecsDirty = true;  // the table's first frame, its order restored
    EXPECT_FALSE(RecSchedEditorHeaderSort(ed, sched, &specs));
    EXPECT_FALSE(specs.SpecsDirty);
    EXPECT_EQ(Labels(sched), "bca") << "the restored specs are no click";
    EXPECT_FALSE(RecSchedEditorHeaderSort(ed, sched, nullptr));

    const struct {
        ImGuiSortDirection direction;
        const char* order;
    } clicks[] = {{ImGuiSortDirection_Ascending, "abc"}, {ImGuiSortDirection_Descending, "cba"}};
    for (const auto& c : clicks) {
        sched.nSelectedIndex = 1;
        sched.nSelectedID = sched.schedules[1].ID;
        column.SortDirection = c.direction;
        specs.SpecsDirty = true;
        EXPECT_TRUE(RecSchedEditorHeaderSort(ed, sched, &specs));
        EXPECT_FALSE(specs.SpecsDirty);
        EXPECT_EQ(Labels(sched), c.order);
        EXPECT_EQ(sched.nSelectedIndex, -1);
        EXPECT_EQ(sched.nSelectedID, -1);
    }

    // The scheduler's sort by start ("Sort", Auto Sort, a reload): the
    // header's order is not applied again without a click.
    sched.SortAndFindNext(-1, -1);
    ASSERT_EQ(Labels(sched), "bca");
    EXPECT_FALSE(RecSchedEditorHeaderSort(ed, sched, &specs));
    EXPECT_EQ(Labels(sched), "bca");

    // Refused clicks: the mark is cleared, the order stays.
    sched.bRunning = true;
    specs.SpecsDirty = true;
    EXPECT_FALSE(RecSchedEditorHeaderSort(ed, sched, &specs));
    EXPECT_FALSE(specs.SpecsDirty);
    EXPECT_EQ(Labels(sched), "bca") << "not while the scheduler runs";
    sched.bRunning = false;
    sched.schedules.resize(1);
    specs.SpecsDirty = true;
    EXPECT_FALSE(RecSchedEditorHeaderSort(ed, sched, &specs));
    EXPECT_FALSE(specs.SpecsDirty);
}

// Recs, After and the low-space bit follow the schedules and the free space
// while no manual recording runs, and hold their values while one does.
TEST_F(EditorTest, SpaceEstimateHeldWhileAManualRecordingRuns)
{
    RecSchedSettings settings = sched.Settings();
    settings.nLowDiskLimitGB = 10;
    sched.SetSettings(settings);
    ed.start = At(2026, 3, 1, 10, 0, 0);
    ed.durationMinutes = 60;
    RecSchedEditorUpdateStop(ed);
    ASSERT_EQ(RecSchedEditorAdd(ed, sched), 0);
    sched.ComputeNextOccurrences();
    sched.FindNextScheduleRec(-1, -1);
    const float recs = sched.RecsGB();
    ASSERT_GT(recs, 0.0f);
    sched.fFreeGB = 10.0f + recs + 5.0f;

    RecSchedEditorUpdateSpace(ed, sched, false);
    EXPECT_FLOAT_EQ(ed.recsGB, recs);
    EXPECT_FLOAT_EQ(ed.afterGB, sched.AfterGB());
    EXPECT_EQ(ed.flags & RECSCHED_WIN_LOW_SPACE, 0);
    const float heldAfter = ed.afterGB;

    // The manual recording's file eats the space, a second schedule needs
    // more: nothing moves while it runs.
    sched.fFreeGB = 10.0f + recs - 1.0f;
    ed.start = At(2026, 3, 1, 12, 0, 0);
    RecSchedEditorUpdateStop(ed);
    ASSERT_EQ(RecSchedEditorAdd(ed, sched), 0);
    sched.ComputeNextOccurrences();
    sched.FindNextScheduleRec(-1, -1);
    ASSERT_GT(sched.RecsGB(), recs);
    ASSERT_TRUE(sched.LowSpaceWarning());
    RecSchedEditorUpdateSpace(ed, sched, true);
    EXPECT_FLOAT_EQ(ed.recsGB, recs);
    EXPECT_FLOAT_EQ(ed.afterGB, heldAfter);
    EXPECT_EQ(ed.flags & RECSCHED_WIN_LOW_SPACE, 0);
    EXPECT_EQ(RecSchedWindowWarning(ed, sched), "");

    // It ended: the estimate and the warning catch up.
    RecSchedEditorUpdateSpace(ed, sched, false);
    EXPECT_FLOAT_EQ(ed.recsGB, sched.RecsGB());
    EXPECT_FLOAT_EQ(ed.afterGB, sched.AfterGB());
    EXPECT_NE(ed.flags & RECSCHED_WIN_LOW_SPACE, 0);
    char text[800];
    std::snprintf(text, sizeof text, "Space on drive %s after recordings (%.1fGB) below low disk limit (10.0GB)!",
                  sched.szDiskPath, static_cast<double>(sched.AfterGB()));
    EXPECT_EQ(RecSchedWindowWarning(ed, sched), text);
}

}  // namespace
