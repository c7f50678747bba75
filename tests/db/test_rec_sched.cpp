// The recording schedule in the station database: the loader's column
// mapping (times and dates by character position, NULLs, text limits) and
// the bound writes, with rows written and read by the sqlite3 tool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "DbTestUtil.h"
#include "db/AppGuiRecSched.h"
#include "db/UpdateDB.h"

using namespace dbtest;

namespace {

// Each test gets its own station database built from the schema, and runs with nDbVersion at 8,
// because at version 0 the loader returns 1 and reads no rows.
class RecSchedTest : public DbFolderTest {
protected:
    void SetUp() override
    {
        DbFolderTest::SetUp();
        MakeSchemaDb(StationDb());
        nDbVersion = 8;
    }
    void TearDown() override
    {
        // nDbVersion is shared outside this fixture, so it goes back to 0 before the folder is
        // removed, and later tests do not see version 8.
        nDbVersion = 0;
        DbFolderTest::TearDown();
    }

    // Builds a zeroed record with ID -1, starting at the given time and stopping durMin minutes
    // later on the same day; the minutes are added with no carry, so Record(8, 5, 9, 2025, 12, 31,
    // 10) stops at 08:15:09, and callers must keep mi + durMin below 60.
    static RecScheduleRecord Record(int h, int mi, int s, int y, int mo, int d, int durMin)
    {
        RecScheduleRecord r;
        // Zeroing the whole record leaves NameRec and Note empty and the computed fields clear,
        // which the expected rows of the insert tests depend on.
        memset(&r, 0, sizeof r);
        r.ID = -1;
        r.start = AppDateTime{h, mi, s, y, mo, d, 0};
        r.stop = AppDateTime{h, mi + durMin, s, y, mo, d, 0};
        return r;
    }
};

// One row for the position test: the two SQL literals are pasted into the INSERT unchanged, and
// the six ints are the start fields the loader must produce.
struct TimeCase {
    const char* startTime;      // SQL literal
    const char* startDate;      // SQL literal
    int h, mi, s, y, mo, d;
};

TEST_F(RecSchedTest, TimesAndDatesAreReadByPosition)
{
    // Hour, minute and second come from character offsets 0, 3 and 6, two characters each; year,
    // month and day come from offsets 0 (four characters), 5 and 8. Each piece is read as a
    // leading number, and a piece that starts with a non-digit reads 0. For example, '24/3/5'
    // gives year "24/3" = 24, month "5" = 5, and no day, so the day is 0.
    const TimeCase cases[] = {
        {"'07:05:09'", "'2024/03/05'", 7, 5, 9, 2024, 3, 5},
        {"'7:05:00'", "'2024/03/05'", 7, 5, 0, 2024, 3, 5},       // one-digit hour
        {"'23:59:59'", "'2024-12-31'", 23, 59, 59, 2024, 12, 31}, // any separator
        {"''", "''", 0, 0, 0, 0, 0, 0},
        {"NULL", "NULL", 0, 0, 0, 0, 0, 0},
        {"'12'", "'2024'", 12, 0, 0, 2024, 0, 0},                 // short texts
        {"'ab:cd:ef'", "'yyyy/mm/dd'", 0, 0, 0, 0, 0, 0},
        {"' 1:02:03'", "' 999/ 1/ 2'", 1, 2, 3, 999, 1, 2},
        {"'1:2:3'", "'24/3/5'", 1, 0, 0, 24, 5, 0},
        {"'123456789'", "'20245/03/05'", 12, 45, 78, 2024, 0, 0},
        {"7", "20240305", 7, 0, 0, 2024, 30, 0},                  // numbers read as their text
    };
    int64_t id = 0;
    for (const TimeCase& c : cases) {
        // IDs 1, 2, … follow the order of cases, and the loader returns rows in ID order, so v[i]
        // pairs with cases[i].
        ++id;
        Query(StationDb(), "INSERT INTO tbl_RecSchedule (ID, StartTime, StartDate) VALUES (" + std::to_string(id) +
                               ", " + c.startTime + ", " + c.startDate + ");");
    }
    std::vector<RecScheduleRecord> v;
    ASSERT_EQ(AppGuiSQLliteGetRecSched(v), 0);
    ASSERT_EQ(v.size(), std::size(cases));
    for (size_t i = 0; i < v.size(); ++i) {
        const TimeCase& c = cases[i];
        SCOPED_TRACE(std::string(c.startTime) + " " + c.startDate);
        const AppDateTime t = v[i].start;
        EXPECT_EQ(int64_t{v[i].ID}, static_cast<int64_t>(i + 1));
        EXPECT_EQ(t.nHour, c.h);
        EXPECT_EQ(t.nMinute, c.mi);
        EXPECT_EQ(t.nSecond, c.s);
        EXPECT_EQ(t.nYear, c.y);
        EXPECT_EQ(t.nMonth, c.mo);
        EXPECT_EQ(t.nDay, c.d);
        // Neither column holds a weekday, so it always comes back 0.
        EXPECT_EQ(t.nWeekday, 0);
    }
}

// Calls the parse functions directly, starting from a value preset to 9 everywhere, to show that
// each field the text does not reach is overwritten with 0 rather than left as it was.
TEST(RecSchedParse, FieldsBeyondTheTextReadAsZero)
{
    AppDateTime t{9, 9, 9, 9, 9, 9, 9};
    // With length 4, the hour is "12" and the minute is "3" from offset 3; the second would start
    // at offset 6, past the end, so it becomes 0.
    RecSchedReadTime("12:3", 4, t);
    EXPECT_EQ(t.nHour, 12);
    EXPECT_EQ(t.nMinute, 3);
    EXPECT_EQ(t.nSecond, 0);
    // A null text with length 0 clears the year, month, day and weekday.
    RecSchedReadDate(nullptr, 0, t);
    EXPECT_EQ(t.nYear, 0);
    EXPECT_EQ(t.nMonth, 0);
    EXPECT_EQ(t.nDay, 0);
    EXPECT_EQ(t.nWeekday, 0);
    // The length bounds the reading even without a terminator.
    const char raw[8] = {'2', '3', ':', '4', '5', ':', '5', '9'};
    // The length of 7 stops before the final '9', so the second is read from offset 6 alone and
    // gives 5, not 59.
    RecSchedReadTime(raw, 7, t);
    EXPECT_EQ(t.nSecond, 5);
}

TEST_F(RecSchedTest, ColumnsAndLimits)
{
    // Both texts are longer than the 127 and 511 characters the record keeps.
    const std::string name200(200, 'N');
    const std::string note600(600, 'o');
    // The rows are inserted out of ID order. Row 1 is NULL in every column, and row 2 puts text in
    // Channels, -1 in TimeType and an SQL-escaped quote in NameRec.
    Query(StationDb(),
          "INSERT INTO tbl_RecSchedule (ID, idx, Status, StartTime, StopTime, StartDate, StopDate, TimeType, "
          "FreqHz, Channels, SampleRate, NameRec, Note) VALUES "
          "(3, 4, 3, '10:00:00', '10:30:15', '2025/06/01', '2025/06/02', 300, 7100000, 5, 2000000, '" +
              name200 + "', '" + note600 + "'),"
              "(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
              "(2, 0, 0, '01:02:03', '04:05:06', '2025/01/01', '2025/01/01', -1, 0, 'x', 0, 'it''s', '');");
    std::vector<RecScheduleRecord> v;
    ASSERT_EQ(AppGuiSQLliteGetRecSched(v), 0);
    ASSERT_EQ(v.size(), 3u);

    // ID order.
    EXPECT_EQ(int64_t{v[0].ID}, 1);
    EXPECT_EQ(int64_t{v[1].ID}, 2);
    EXPECT_EQ(int64_t{v[2].ID}, 3);

    // All NULL: zeros and empty texts.
    EXPECT_EQ(int32_t{v[0].idx}, 0);
    EXPECT_EQ(int32_t{v[0].Status}, 0);
    EXPECT_EQ(int32_t{v[0].TimeType}, 0);
    EXPECT_EQ(int32_t{v[0].FreqHz}, 0);
    EXPECT_EQ(int32_t{v[0].SampleRate}, 0);
    EXPECT_STREQ(v[0].NameRec, "");
    EXPECT_STREQ(v[0].Note, "");

    EXPECT_EQ(int32_t{v[1].TimeType}, 255);                  // low 8 bits of -1
    // The doubled quote in the SQL literal is stored, and read back, as a single quote.
    EXPECT_STREQ(v[1].NameRec, "it's");
    const AppDateTime stop1 = v[1].stop;
    EXPECT_EQ(stop1.nHour, 4);
    EXPECT_EQ(stop1.nMinute, 5);
    EXPECT_EQ(stop1.nSecond, 6);

    const RecScheduleRecord& r = v[2];
    EXPECT_EQ(int32_t{r.idx}, 4);
    EXPECT_EQ(int32_t{r.Status}, 3);
    EXPECT_EQ(int32_t{r.TimeType}, 44);                      // 300 & 0xFF
    EXPECT_EQ(int32_t{r.FreqHz}, 7100000);
    EXPECT_EQ(int32_t{r.Channels}, 0);                       // read, not kept
    EXPECT_EQ(int32_t{r.SampleRate}, 2000000);
    // Only the first 127 of the 200 characters reach NameRec.
    EXPECT_EQ(std::string(r.NameRec), name200.substr(0, 127));
    EXPECT_EQ(std::string(r.Note), note600.substr(0, 511));
    const AppDateTime stop = r.stop;
    EXPECT_EQ(stop.nMinute, 30);
    EXPECT_EQ(stop.nSecond, 15);
    EXPECT_EQ(stop.nDay, 2);
    // Computed fields stay clear.
    EXPECT_EQ(int32_t{r.durationMinutes}, 0);
    EXPECT_EQ(int32_t{r.pending}, 0);
    EXPECT_EQ(int32_t{r.done}, 0);
    EXPECT_EQ(r.conflicts[0], '\0');
    const AppDateTime next = r.nextStart;
    EXPECT_EQ(next.nYear, 0);
}

// 4294967297 is 2^32 + 1, which a 32-bit read would turn into 1; the loader keeps the full 64-bit
// ID.
TEST_F(RecSchedTest, LargeIdsAreReadExactly)
{
    Query(StationDb(), "INSERT INTO tbl_RecSchedule (ID) VALUES (2147483647), (4294967297);");
    std::vector<RecScheduleRecord> v;
    ASSERT_EQ(AppGuiSQLliteGetRecSched(v), 0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(int64_t{v[0].ID}, 2147483647);
    EXPECT_EQ(int64_t{v[1].ID}, 4294967297);
}

TEST_F(RecSchedTest, VersionZeroLoadsNothing)
{
    Query(StationDb(), "INSERT INTO tbl_RecSchedule (NameRec) VALUES ('a');");
    // The list starts with three entries, to show that the refusal also empties it.
    std::vector<RecScheduleRecord> v(3);
    nDbVersion = 0;
    EXPECT_EQ(AppGuiSQLliteGetRecSched(v), 1);
    EXPECT_TRUE(v.empty());
}

// Every failure returns an empty list, whatever the list held before: SQLITE_ERROR for a missing
// table or a failed step, and -1 for a missing database file.
TEST_F(RecSchedTest, FailuresLeaveAnEmptyList)
{
    std::vector<RecScheduleRecord> v(2);
    Query(StationDb(), "DROP TABLE tbl_RecSchedule;");
    EXPECT_EQ(AppGuiSQLliteGetRecSched(v), SQLITE_ERROR);
    EXPECT_TRUE(v.empty());

    // A failure after the first rows is not a short list.
    Query(StationDb(),
          "CREATE TABLE src (ID INTEGER PRIMARY KEY);INSERT INTO src VALUES (1), (2), (3);"
          "CREATE VIEW tbl_RecSchedule AS SELECT ID, 0 AS idx, 0 AS Status, '' AS StartTime, '' AS StopTime,"
          " '' AS StartDate, '' AS StopDate, 0 AS TimeType,"
          " CASE WHEN ID = 3 THEN abs(-9223372036854775808) ELSE 0 END AS FreqHz,"
          " 0 AS Channels, 0 AS SampleRate, '' AS NameRec, '' AS Note FROM src;");
    // abs(-9223372036854775808) fails with an integer overflow only when row 3 is stepped, after
    // rows 1 and 2 were read, yet the loader reports SQLITE_ERROR and keeps neither row.
    v.resize(1);
    EXPECT_EQ(AppGuiSQLliteGetRecSched(v), SQLITE_ERROR);
    EXPECT_TRUE(v.empty());

    // A missing file gives -1, and the loader does not create the file as a side effect.
    fs::remove(StationDb());
    v.resize(1);
    EXPECT_EQ(AppGuiSQLliteGetRecSched(v), -1);
    EXPECT_TRUE(v.empty());
    EXPECT_FALSE(fs::exists(StationDb()));
}

TEST_F(RecSchedTest, NoArgumentFormFillsTheSchedulerList)
{
    Query(StationDb(), "INSERT INTO tbl_RecSchedule (NameRec) VALUES ('one'), ('two');");
    // AppRecSchedules is shared program state, so it is emptied before the load and again
    // afterwards.
    AppRecSchedules.clear();
    ASSERT_EQ(AppGuiSQLliteGetRecSched(), 0);
    ASSERT_EQ(AppRecSchedules.size(), 2u);
    EXPECT_STREQ(AppRecSchedules[1].NameRec, "two");
    AppRecSchedules.clear();
}

// Insert stores times as zero-padded HH:MM:SS and dates as YYYY/MM/DD. The Note, which carries SQL
// text, is stored verbatim because the values are bound, not pasted into the statement.
TEST_F(RecSchedTest, InsertWritesTheStoredForms)
{
    RecScheduleRecord r = Record(8, 5, 9, 2025, 12, 31, 10);
    r.TimeType = 1;
    r.Status = 2;
    strcpy(r.NameRec, "Night_Run-1");
    strcpy(r.Note, "it's a test'); DROP TABLE tbl_RecSchedule; --");
    int64_t id = 0;
    ASSERT_EQ(AppGuiSQLliteInsertRecSched(r, &id), 0);
    // The start is 08:05:09, and Record's 10 minutes put the stop at 08:15:09. The fields the
    // record leaves at zero are written as 0 and the empty NameRec as nothing, while idx, FreqHz,
    // Channels and SampleRate come out as 0.
    EXPECT_EQ(Query(StationDb(), "SELECT ID, idx, Status, StartTime, StopTime, StartDate, StopDate, TimeType, "
                                 "FreqHz, Channels, SampleRate, NameRec, Note FROM tbl_RecSchedule;"),
              std::to_string(id) +
                  "|0|2|08:05:09|08:15:09|2025/12/31|2025/12/31|1|0|0|0|Night_Run-1|it's a test'); DROP TABLE "
                  "tbl_RecSchedule; --");

    std::vector<RecScheduleRecord> v;
    ASSERT_EQ(AppGuiSQLliteGetRecSched(v), 0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(int64_t{v[0].ID}, id);
    // Reading the written text back gives the same start and stop bytes as those sent, so the
    // write and parse forms match.
    EXPECT_EQ(memcmp(&v[0].start, &r.start, sizeof(AppDateTime)), 0);
    EXPECT_EQ(memcmp(&v[0].stop, &r.stop, sizeof(AppDateTime)), 0);
    EXPECT_STREQ(v[0].Note, r.Note);
}

TEST_F(RecSchedTest, UnterminatedTextsAreCutToTheirLimit)
{
    RecScheduleRecord r = Record(1, 0, 0, 2025, 1, 1, 1);
    // Neither text has a terminator, so the insert must stop at its own limit rather than search
    // for one.
    memset(r.NameRec, 'n', sizeof r.NameRec);
    memset(r.Note, 'm', sizeof r.Note);
    int64_t id = 0;
    ASSERT_EQ(AppGuiSQLliteInsertRecSched(r, &id), 0);
    EXPECT_EQ(Query(StationDb(), "SELECT length(NameRec), length(Note) FROM tbl_RecSchedule;"), "127|511");
}

// A time or date that cannot be written in HH:MM:SS or YYYY/MM/DD form, such as a five-digit year
// or an hour of 24, makes both Insert and Update return SQLITE_RANGE and write nothing.
TEST_F(RecSchedTest, TimesThatDoNotFitTheTextFormsAreRefused)
{
    struct Case {
        const char* what;
        AppDateTime start;
    };
    const Case cases[] = {
        {"hour 24", {24, 0, 0, 2025, 1, 1, 0}},
        {"minute -1", {1, -1, 0, 2025, 1, 1, 0}},
        {"second 60", {1, 0, 60, 2025, 1, 1, 0}},
        {"year 10000", {1, 0, 0, 10000, 1, 1, 0}},
        {"month 13", {1, 0, 0, 2025, 13, 1, 0}},
        {"day 0", {1, 0, 0, 2025, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stop stays valid, so only the start is out of range.
        RecScheduleRecord r = Record(1, 0, 0, 2025, 1, 1, 1);
        r.start = c.start;
        int64_t id = -5;
        EXPECT_EQ(AppGuiSQLliteInsertRecSched(r, &id), SQLITE_RANGE);
        // On refusal, the id output keeps its -5 preset.
        EXPECT_EQ(id, -5);
        // No row has ID 1, yet the result is SQLITE_RANGE rather than SQLITE_NOTFOUND, because the
        // range check comes first.
        r.ID = 1;
        EXPECT_EQ(AppGuiSQLliteUpdateRecSched(r), SQLITE_RANGE);
    }
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM tbl_RecSchedule;"), "0");
}

TEST_F(RecSchedTest, UpdateStatusDeleteByIdAndMissingRows)
{
    int64_t a = 0, b = 0;
    ASSERT_EQ(AppGuiSQLliteInsertRecSched(Record(1, 0, 0, 2025, 1, 1, 5), &a), 0);
    ASSERT_EQ(AppGuiSQLliteInsertRecSched(Record(2, 0, 0, 2025, 1, 1, 5), &b), 0);
    EXPECT_EQ(b, a + 1);

    // 59 minutes after 23:00 gives a stop of 23:59:00.
    RecScheduleRecord u = Record(23, 0, 0, 2026, 2, 28, 59);
    u.ID = b;
    u.TimeType = 1;
    strcpy(u.NameRec, "renamed");
    strcpy(u.Note, "n'o'te");
    ASSERT_EQ(AppGuiSQLliteUpdateRecSched(u), 0);
    ASSERT_EQ(AppGuiSQLliteSetRecSchedStatus(a, 1), 0);
    // Row a has only its Status changed, to 1. Row b takes every field of u, including u's zero
    // Status, so it loses nothing to the status call.
    EXPECT_EQ(Query(StationDb(), "SELECT ID, Status, StartTime, StopTime, StartDate, TimeType, NameRec, Note "
                                 "FROM tbl_RecSchedule ORDER BY ID;"),
              std::to_string(a) + "|1|01:00:00|01:05:00|2025/01/01|0||\n" + std::to_string(b) +
                  "|0|23:00:00|23:59:00|2026/02/28|1|renamed|n'o'te");

    // An ID with no row gives SQLITE_NOTFOUND from update, status change and delete alike, not 0.
    u.ID = 999;
    EXPECT_EQ(AppGuiSQLliteUpdateRecSched(u), SQLITE_NOTFOUND);
    EXPECT_EQ(AppGuiSQLliteSetRecSchedStatus(999, 1), SQLITE_NOTFOUND);
    EXPECT_EQ(AppGuiSQLliteDeleteRecSched(999), SQLITE_NOTFOUND);

    ASSERT_EQ(AppGuiSQLliteDeleteRecSched(a), 0);
    EXPECT_EQ(Query(StationDb(), "SELECT ID FROM tbl_RecSchedule;"), std::to_string(b));
}

// Deleting all rows also removes the table's sqlite_sequence entry, so the AUTOINCREMENT IDs start
// again at 1.
TEST_F(RecSchedTest, DeleteAllRestartsTheIds)
{
    int64_t id = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AppGuiSQLliteInsertRecSched(Record(1, i, 0, 2025, 1, 1, 1), &id), 0);
    EXPECT_EQ(id, 3);
    ASSERT_EQ(AppGuiSQLliteDeleteAllRecSched(), 0);
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM tbl_RecSchedule;"), "0");
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM sqlite_sequence WHERE name = 'tbl_RecSchedule';"), "0");
    ASSERT_EQ(AppGuiSQLliteInsertRecSched(Record(1, 0, 0, 2025, 1, 1, 1), &id), 0);
    EXPECT_EQ(id, 1);
}

// The trigger aborts the delete; the call fails, and both the row and its sequence value of 1
// survive, so the row delete and the sequence reset succeed or fail together.
TEST_F(RecSchedTest, FailedDeleteAllKeepsRowsAndSequence)
{
    int64_t id = 0;
    ASSERT_EQ(AppGuiSQLliteInsertRecSched(Record(1, 0, 0, 2025, 1, 1, 1), &id), 0);
    Query(StationDb(), "CREATE TRIGGER no_delete BEFORE DELETE ON tbl_RecSchedule BEGIN "
                       "SELECT RAISE(ABORT, 'blocked'); END;");
    EXPECT_NE(AppGuiSQLliteDeleteAllRecSched(), 0);
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM tbl_RecSchedule;"), "1");
    EXPECT_EQ(Query(StationDb(), "SELECT seq FROM sqlite_sequence WHERE name = 'tbl_RecSchedule';"), "1");
}

} // namespace
