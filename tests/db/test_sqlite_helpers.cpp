// The one-shot query helpers: scalar query, command execution and the
// bound-parameter forms, with the sqlite3 tool as the independent check.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <sqlite3.h>

#include "DbTestUtil.h"
#include "db/AppGuiSQLite.h"
#include "db/DbConnection.h"
#include "FifoGuard.h"

using namespace dbtest;

namespace {

// Table t has untyped columns, so each bound value keeps its own storage class for quote() and
// hex() to show.
class HelpersTest : public DbFolderTest {
protected:
    void SetUp() override
    {
        DbFolderTest::SetUp();
        MakeSchemaDb(StationDb(), "CREATE TABLE t (a, b, c);");
    }
};

// GetScalar steps every row and every column. A number overwrites the value, a NULL writes -1, and
// text or a blob leaves the value alone; the last number or NULL seen wins. It returns 0 even when
// there is no row or no statement.
TEST_F(HelpersTest, ScalarValues)
{
    struct Case {
        const char* sql;
        float preset;
        float expect;
    };
    // The first query reads the schema's VersioneDB setting, which the schema database holds as 8.
    const Case cases[] = {
        {"SELECT valore FROM tbl_Configurazioni where Proprieta='VersioneDB'", 0.0f, 8.0f},
        {"SELECT NULL", 0.0f, -1.0f},
        {"SELECT 2.5", 0.0f, 2.5f},
        {"SELECT 'text'", 3.0f, 3.0f},                      // text leaves the preset
        {"SELECT x'00'", 3.0f, 3.0f},                       // and so does a blob
        {"SELECT 1 WHERE 0", 7.0f, 7.0f},                   // no row: untouched
        {"SELECT 1, 2, 'x'", 0.0f, 2.0f},                   // last numeric column wins
        {"SELECT 4, NULL", 0.0f, -1.0f},
        {"SELECT 1 UNION ALL SELECT 5 UNION ALL SELECT 'x'", 0.0f, 5.0f},   // last such row wins
        {"SELECT 16777217", 0.0f, 16777216.0f},             // the float interface rounds
        {"", 9.0f, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        float v = c.preset;
        EXPECT_EQ(AppGuiSQLliteGetScalar(c.sql, &v), 0);
        EXPECT_EQ(v, c.expect);
    }
}

// The value is written only after every row has been read: for the overflow, 5 has already been
// seen, yet the value stays 4.
TEST_F(HelpersTest, ScalarFailures)
{
    float v = 4.0f;
    EXPECT_EQ(AppGuiSQLliteGetScalar("SELECT nope FROM nowhere", &v), SQLITE_ERROR);
    EXPECT_EQ(v, 4.0f);
    // A failure while reading the rows is reported, the value stays.
    EXPECT_EQ(AppGuiSQLliteGetScalar("SELECT 5 UNION ALL SELECT abs(-9223372036854775808)", &v), SQLITE_ERROR);
    EXPECT_EQ(v, 4.0f);
    // A null SQL text or a null output gives SQLITE_MISUSE.
    EXPECT_EQ(AppGuiSQLliteGetScalar(nullptr, &v), SQLITE_MISUSE);
    EXPECT_EQ(AppGuiSQLliteGetScalar("SELECT 1", nullptr), SQLITE_MISUSE);
}

// With the file gone, each helper returns -1 and none of them creates the file.
TEST_F(HelpersTest, HelpersNeverCreateAMissingDatabase)
{
    fs::remove(StationDb());
    float v = 1.0f;
    EXPECT_EQ(AppGuiSQLliteGetScalar("SELECT 2", &v), -1);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(AppGuiSQLliteExec("CREATE TABLE x (a);"), -1);
    int64_t id = 0;
    EXPECT_EQ(AppGuiSQLliteInsert("INSERT INTO x (a) VALUES (?1)", {int64_t{1}}, &id), -1);
    EXPECT_EQ(AppGuiSQLliteExecBound("CREATE TABLE x (a)", {}), -1);
    EXPECT_EQ(AppGuiSQLliteGetInt64("SELECT 1", {}, &id), -1);
    EXPECT_FALSE(fs::exists(StationDb()));
}

// A pipe or a folder at the database's name is refused before SQLite opens
// it, with the reason, and the helpers report a failure.
TEST_F(HelpersTest, APipeOrFolderAtTheDatabaseNameIsRefused)
{
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "folder");
        fs::remove_all(StationDb());
        if (pipe)
            ASSERT_TRUE(test_aids::MakeFifo(StationDb().string()));
        else
            fs::create_directory(StationDb());
        // Open and OpenOrCreate both refuse the path, and ErrMsg gives the path followed by the
        // reason.
        CDbConnection db;
        EXPECT_NE(db.Open(StationDb()), SQLITE_OK);
        EXPECT_EQ(db.ErrMsg(), StationDb().string() + ": not a regular file");
        EXPECT_NE(db.OpenOrCreate(StationDb()), SQLITE_OK);
        EXPECT_EQ(db.ErrMsg(), StationDb().string() + ": not a regular file");
        float v = 1.0f;
        EXPECT_NE(AppGuiSQLliteGetScalar("SELECT 2", &v), 0);
        EXPECT_EQ(v, 1.0f);
    }
}

// Every statement runs, including the trailing SELECT, whose rows are dropped, and the call
// returns 0.
TEST_F(HelpersTest, ExecRunsEveryStatement)
{
    EXPECT_EQ(AppGuiSQLliteExec("INSERT INTO t VALUES (1, 'x', NULL);INSERT INTO t VALUES (2, 'y', 3.5);"
                                "SELECT * FROM t;"), 0);
    EXPECT_EQ(Query(StationDb(), "SELECT a, b, quote(c) FROM t ORDER BY a;"), "1|x|NULL\n2|y|3.5");
}

// Exec stops at the failing statement and returns -1. There is no transaction around the
// statements, so the first insert stays and the third never runs.
TEST_F(HelpersTest, ExecFailureKeepsEarlierStatements)
{
    EXPECT_EQ(AppGuiSQLliteExec("INSERT INTO t VALUES (1, 'x', 0);INSERT INTO nowhere VALUES (1);"
                                "INSERT INTO t VALUES (2, 'y', 0);"), -1);
    EXPECT_EQ(Query(StationDb(), "SELECT a FROM t;"), "1");
    EXPECT_EQ(AppGuiSQLliteExec(nullptr), -1);
}

// The texts include quotes, format specifiers, a newline, an empty string and an embedded NUL
// (std::string of length 10). The hex comparison shows every byte is stored exactly as given.
TEST_F(HelpersTest, BoundTextIsStoredVerbatim)
{
    const std::string texts[] = {
        "it's", "'); DROP TABLE t; --", "%s %d %n", "line\nbreak", "", std::string("nul\0inside", 10),
        "ünïcödé",
    };
    int64_t i = 0;
    for (const std::string& s : texts) {
        int64_t changes = -1;
        // i is both the key and the first parameter. The changes output reports 1 row for each
        // insert.
        EXPECT_EQ(AppGuiSQLliteExecBound("INSERT INTO t (a, b) VALUES (?1, ?2)", {++i, s}, &changes), 0);
        EXPECT_EQ(changes, 1);
    }
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM t;"), "7");
    i = 0;
    for (const std::string& s : texts) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Query(StationDb(), "SELECT hex(b) FROM t WHERE a = " + std::to_string(++i) + ";"),
                  [&] {
                      static const char* digits = "0123456789ABCDEF";
                      std::string h;
                      for (unsigned char ch : s) {
                          h += digits[ch >> 4];
                          h += digits[ch & 15];
                      }
                      return h;
                  }());
    }
}

// nullptr binds NULL, a double binds a real, and an int64 binds an integer. -9007199254740993 is
// -(2^53 + 1), which a double cannot hold, so its exact echo shows it stayed an integer.
TEST_F(HelpersTest, BoundValueKinds)
{
    EXPECT_EQ(AppGuiSQLliteExecBound("INSERT INTO t (a, b, c) VALUES (?1, ?2, ?3)",
                                     {nullptr, 2.25, int64_t{-9007199254740993}}),
              0);
    EXPECT_EQ(Query(StationDb(), "SELECT quote(a), quote(b), quote(c) FROM t;"), "NULL|2.25|-9007199254740993");
}

// The number of values must match the parameters exactly, or the call returns SQLITE_RANGE. A
// second statement, an empty text or a null text gives SQLITE_MISUSE, while trailing comments and
// semicolons are allowed.
TEST_F(HelpersTest, BoundFormRefusesMismatchesAndSeveralStatements)
{
    EXPECT_EQ(AppGuiSQLliteExecBound("INSERT INTO t (a) VALUES (?1)", {}), SQLITE_RANGE);
    EXPECT_EQ(AppGuiSQLliteExecBound("INSERT INTO t (a) VALUES (?1)", {int64_t{1}, int64_t{2}}), SQLITE_RANGE);
    EXPECT_EQ(AppGuiSQLliteExecBound("INSERT INTO t (a) VALUES (1); DELETE FROM t", {}), SQLITE_MISUSE);
    EXPECT_EQ(AppGuiSQLliteExecBound("", {}), SQLITE_MISUSE);
    EXPECT_EQ(AppGuiSQLliteExecBound(nullptr, {}), SQLITE_MISUSE);
    EXPECT_EQ(AppGuiSQLliteExecBound("INSERT INTO nowhere VALUES (1)", {}), SQLITE_ERROR);
    EXPECT_EQ(AppGuiSQLliteExecBound("INSERT INTO t (a) VALUES (1); -- done\n/* end */ ;", {}), 0);
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM t;"), "1");
}

TEST_F(HelpersTest, InsertReportsTheExactNewRowId)
{
    // Ids above 2^24 do not survive a float; the insert path gives them exactly.
    Query(StationDb(), "INSERT INTO tbl_RecSchedule (ID, NameRec) VALUES (16777216, 'seed');");
    // The seed ID of 16777216 makes the next ID 16777217, which is 2^24 + 1. The float read of the
    // same rowid rounds it to 16777216, so it differs from id.
    int64_t id = 0;
    ASSERT_EQ(AppGuiSQLliteInsert("INSERT INTO tbl_RecSchedule (NameRec) VALUES (?1)", {std::string("a")}, &id), 0);
    EXPECT_EQ(id, 16777217);
    EXPECT_EQ(Query(StationDb(), "SELECT ID FROM tbl_RecSchedule WHERE NameRec = 'a';"), "16777217");
    float f = 0.0f;
    ASSERT_EQ(AppGuiSQLliteGetScalar("SELECT rowid from tbl_RecSchedule order by ROWID DESC limit 1", &f), 0);
    EXPECT_NE(static_cast<int64_t>(f), id);

    // The ID 5000000000 is past 32 bits, and the next insert still reports 5000000001 exactly.
    Query(StationDb(), "INSERT INTO tbl_RecSchedule (ID, NameRec) VALUES (5000000000, 'big');");
    ASSERT_EQ(AppGuiSQLliteInsert("INSERT INTO tbl_RecSchedule (NameRec) VALUES (?1)", {std::string("b")}, &id), 0);
    EXPECT_EQ(id, 5000000001);

    int64_t exact = 0;
    ASSERT_EQ(AppGuiSQLliteGetInt64("SELECT ID FROM tbl_RecSchedule WHERE NameRec = ?1", {std::string("b")}, &exact), 0);
    EXPECT_EQ(exact, 5000000001);
}

// When the statement changes no row, as when OR IGNORE skips it here, Insert returns
// SQLITE_NOTFOUND and id keeps 77. A null id output gives SQLITE_MISUSE.
TEST_F(HelpersTest, InsertThatInsertsNothingHasNoId)
{
    int64_t id = 77;
    EXPECT_EQ(AppGuiSQLliteInsert("INSERT OR IGNORE INTO tbl_Modi (idModo, Desc) VALUES (?1, ?2)",
                                  {int64_t{1}, std::string("AM")}, &id),
              SQLITE_NOTFOUND);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(AppGuiSQLliteInsert("INSERT INTO t (a) VALUES (1)", {}, nullptr), SQLITE_MISUSE);
}

TEST_F(HelpersTest, Int64Reads)
{
    // No row, a NULL or a text each give SQLITE_NOTFOUND and leave v at 5; a valid read returns
    // the full int64 range exactly, up to 9223372036854775807.
    int64_t v = 5;
    EXPECT_EQ(AppGuiSQLliteGetInt64("SELECT 1 WHERE 0", {}, &v), SQLITE_NOTFOUND);
    EXPECT_EQ(AppGuiSQLliteGetInt64("SELECT NULL", {}, &v), SQLITE_NOTFOUND);
    EXPECT_EQ(AppGuiSQLliteGetInt64("SELECT 'x'", {}, &v), SQLITE_NOTFOUND);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(AppGuiSQLliteGetInt64("SELECT ?1 + 1", {int64_t{9223372036854775806}}, &v), 0);
    EXPECT_EQ(v, 9223372036854775807);
    EXPECT_EQ(AppGuiSQLliteGetInt64("SELECT nope FROM t", {}, &v), SQLITE_ERROR);
}

} // namespace
