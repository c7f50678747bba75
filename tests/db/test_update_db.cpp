// Start-up upgrade of the station database: creation from the default copy,
// script selection and order, all-or-nothing scripts, the backup before the
// scripts and the result bits, checked with the sqlite3 tool.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "DbTestUtil.h"
#include "db/DbBackup.h"
#include "db/UpdateDB.h"

using namespace dbtest;

namespace {

class UpdateDbTest : public DbFolderTest {
protected:
    // A default database at `version` with a log table that scripts append
    // their numbers to.
    void MakeDefault(const std::string& version)
    {
        MakeSchemaDb(DefaultDb(), "UPDATE tbl_Configurazioni SET valore = " + version +
                                      " WHERE Proprieta = 'VersioneDB';\n"
                                      "CREATE TABLE t_log (n INTEGER);\n"
                                      "CREATE TABLE t_note (s TEXT);\n");
    }

    void Script(const std::string& name, const std::string& text) { WriteFile(ScriptDir() / name, text); }

    // A script that logs its own number.
    void LogScript(const std::string& name, int n)
    {
        Script(name, "INSERT INTO t_log (n) VALUES (" + std::to_string(n) + ");\n");
    }

    std::string Log() { return Query(StationDb(), "SELECT group_concat(n, ',') FROM (SELECT n FROM t_log ORDER BY rowid);"); }
    std::string StoredVersion()
    {
        return Query(StationDb(), "SELECT typeof(valore) || ':' || valore FROM tbl_Configurazioni WHERE Proprieta = 'VersioneDB';");
    }
    std::vector<std::string> Backups()
    {
        std::vector<std::string> names;
        std::error_code ec;
        if (fs::is_directory(BackupDir(), ec))
            for (const auto& e : fs::directory_iterator(BackupDir()))
                names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(UpdateDbTest, EmptyFolderReportsMissingDatabaseAndDefault)
{
    // Preset to a non-zero value so the check below shows UpdateDB sets it to 0 when there is
    // neither a station nor a default database to read.
    nDbVersion = 99;
    EXPECT_EQ(UpdateDB(), 0x8010u);
    EXPECT_EQ(nDbVersion, 0);
    EXPECT_FALSE(fs::exists(StationDb()));
    EXPECT_FALSE(fs::exists(base / "db"));       // nothing created, not even an empty file
}

TEST_F(UpdateDbTest, MissingDatabaseIsCopiedFromDefault)
{
    MakeDefault("8");
    Query(DefaultDb(), "INSERT INTO t_note (s) VALUES ('factory');");
    EXPECT_EQ(UpdateDB(), 0x1u);                   // no script folder
    EXPECT_EQ(nDbVersion, 8);
    ASSERT_TRUE(fs::exists(StationDb()));
    EXPECT_EQ(Query(StationDb(), "SELECT s FROM t_note;"), "factory");
    EXPECT_EQ(Query(StationDb(), "PRAGMA integrity_check;"), "ok");
    // SideFilesIn finding nothing means the copy left no extra files beside the station database
    // in the db folder, and no backup exists because no script ran.
    EXPECT_TRUE(SideFilesIn(base / "db").empty());
    EXPECT_TRUE(Backups().empty());
}

TEST_F(UpdateDbTest, ExistingDatabaseIsNotReplacedByDefault)
{
    MakeDefault("8");
    MakeSchemaDb(StationDb(), "CREATE TABLE t_mine (x); INSERT INTO t_mine VALUES (42);");
    fs::create_directories(ScriptDir());
    // With a station database already present, the default is not copied over it: the station
    // database keeps its own table and the result is 0 with an empty script folder.
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(Query(StationDb(), "SELECT x FROM t_mine;"), "42");
}

TEST_F(UpdateDbTest, CorruptDefaultLeavesNoDatabase)
{
    // 4096 bytes of 'x' are not a database, so the copy must be refused and nothing left in the db
    // folder, not even a partial station file.
    WriteFile(DefaultDb(), std::string(4096, 'x'));
    EXPECT_EQ(UpdateDB(), 0x8000u);
    EXPECT_FALSE(fs::exists(StationDb()));
    EXPECT_TRUE(SideFilesIn(base / "db").empty());
    EXPECT_EQ(nDbVersion, 0);
}

TEST_F(UpdateDbTest, ScriptsRunInNumericOrderUpToTheHighest)
{
    MakeDefault("7");
    // The scripts are written out of order, and they must run by number rather than by text, where
    // "10.sql" would sort before "8.sql"; from version 7, scripts 8, 9 and 10 run and the stored
    // version becomes the highest, 10.
    LogScript("10.sql", 10);
    LogScript("8.sql", 8);
    LogScript("9.sql", 9);
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(nDbVersion, 10);
    EXPECT_EQ(Log(), "8,9,10");
    EXPECT_EQ(StoredVersion(), "integer:10");

    // A second start finds nothing new to run.
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(Log(), "8,9,10");
    // The backup count stays at one because the second start runs no script and so takes no new
    // backup.
    EXPECT_EQ(Backups().size(), 1u);
}

TEST_F(UpdateDbTest, OnlyNewerNumberedSqlFilesRun)
{
    MakeDefault("7");
    // Only 08.sql (logged 8) and 9a.sql (logged 9) may run: 7.sql is not newer than version 7, and
    // the upper-case extension, extra suffix, other extension, non-numeric names and the 10.sql
    // folder are skipped; numbers 800 to 804 in the log would expose any of them.
    LogScript("7.sql", 7);
    LogScript("8.SQL", 800);
    LogScript("8.sql.bak", 801);
    LogScript("8.txt", 802);
    LogScript("x.sql", 803);
    LogScript("README", 804);
    LogScript("08.sql", 8);
    LogScript("9a.sql", 9);
    fs::create_directories(ScriptDir() / "10.sql");    // a folder, not a script
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(Log(), "8,9");
    EXPECT_EQ(nDbVersion, 9);
}

TEST_F(UpdateDbTest, FailingScriptKeepsPreviousVersionAndNoPartialChange)
{
    MakeDefault("7");
    LogScript("8.sql", 8);
    // Three pieces split at GO lines: the first two succeed and the third fails, so the whole
    // script, both its t_log row and its t_note row, must be undone while 8.sql stays committed
    // and 10.sql never runs.
    Script("9.sql", "INSERT INTO t_log (n) VALUES (9);\nGO\nINSERT INTO t_note (s) VALUES ('nine');\nGO\n"
                    "INSERT INTO no_such_table VALUES (1);\n");
    LogScript("10.sql", 10);
    EXPECT_EQ(UpdateDB(), 0x2u);
    EXPECT_EQ(nDbVersion, 8);
    EXPECT_EQ(StoredVersion(), "integer:8");
    EXPECT_EQ(Log(), "8");
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM t_note;"), "0");
    EXPECT_EQ(Query(StationDb(), "PRAGMA integrity_check;"), "ok");

    // Mended, the script runs at the next start and the later one follows.
    Script("9.sql", "INSERT INTO t_log (n) VALUES (9);\n");
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(Log(), "8,9,10");
}

TEST_F(UpdateDbTest, StatementSeparatorSplitsInsideWordsAndTheScriptFailsCleanly)
{
    MakeDefault("7");
    // 'GOOD' contains GO, so splitting leaves a piece starting with OD'), which fails; the script
    // is undone, and the result also carries 0x4000, the bit the version table below expects for a
    // stored 7.
    Script("8.sql", "INSERT INTO t_log (n) VALUES (8);\nINSERT INTO t_note (s) VALUES ('GOOD');\n");
    EXPECT_EQ(UpdateDB(), 0x2u | 0x4000u);
    EXPECT_EQ(nDbVersion, 7);
    EXPECT_EQ(Log(), "");
}

TEST_F(UpdateDbTest, PiecesBetweenSeparatorsAllRun)
{
    MakeDefault("8");
    // Splitting at each GO leaves pieces holding only CR LF or newlines; these blank pieces must
    // run without error, and a piece holding two statements runs both, giving 1, 2, 3.
    Script("9.sql", "INSERT INTO t_log (n) VALUES (1);INSERT INTO t_log (n) VALUES (2);\nGO\n"
                    "INSERT INTO t_log (n) VALUES (3);\r\nGO\r\n\r\nGO\n");
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(Log(), "1,2,3");
}

TEST_F(UpdateDbTest, EmptyScriptStillRaisesTheVersion)
{
    MakeDefault("8");
    Script("9.sql", "");
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(nDbVersion, 9);
    EXPECT_EQ(StoredVersion(), "integer:9");
}

TEST_F(UpdateDbTest, TransactionStatementsInsideAScriptAreRefused)
{
    // Each text ends the script's surrounding transaction or opens a new one; every case must fail
    // with 0x2, keep version 8 and leave t_log empty, so no part of the script is committed.
    const char* texts[] = {
        "INSERT INTO t_log (n) VALUES (1);\nCOMMIT;\nINSERT INTO t_log (n) VALUES (2);\n",
        "INSERT INTO t_log (n) VALUES (1);\nEND TRANSACTION;\n",
        "INSERT INTO t_log (n) VALUES (1);\nROLLBACK;\nINSERT INTO t_log (n) VALUES (2);\n",
        "BEGIN;\nINSERT INTO t_log (n) VALUES (1);\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The db folder is wiped between cases so each case starts again from a fresh copy of the
        // default.
        fs::remove_all(base / "db");
        MakeDefault("8");
        Script("9.sql", text);
        EXPECT_EQ(UpdateDB(), 0x2u);
        EXPECT_EQ(nDbVersion, 8);
        EXPECT_EQ(Log(), "");
    }
}

TEST_F(UpdateDbTest, MissingVersionRowIsWrittenByTheFirstScript)
{
    MakeDefault("8");
    // With the version row deleted, 8.sql still runs and the row is then created as integer 8, so
    // the second start finds no newer script.
    Query(DefaultDb(), "DELETE FROM tbl_Configurazioni WHERE Proprieta = 'VersioneDB';");
    LogScript("8.sql", 8);
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(StoredVersion(), "integer:8");
    EXPECT_EQ(Log(), "8");
    // Written once: the next start runs nothing again.
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(Log(), "8");
}

TEST_F(UpdateDbTest, VersionValuesAndTheVersionBit)
{
    struct Case {
        const char* stored;     // SQL literal stored in valore
        // Expected nDbVersion after UpdateDB.
        int32_t version;
        // Expected result bits.
        uint32_t flags;
    };
    // Across these rows the 0x4000 bit appears for 7, NULL and text but not for 8 or 12.
    const Case cases[] = {
        {"'8'", 8, 0u},                 // quoted number, NUMERIC affinity
        {"8", 8, 0u},
        {"8.7", 8, 0u},                 // truncated
        {"12", 12, 0u},
        {"7", 7, 0x4000u},
        {"NULL", -1, 0x4000u},
        {"'abc'", 0, 0x4000u},          // text leaves the preset 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fs::remove_all(base / "db");
        MakeDefault(c.stored);
        fs::create_directories(ScriptDir());
        EXPECT_EQ(UpdateDB(), c.flags);
        EXPECT_EQ(nDbVersion, c.version);
    }
}

TEST_F(UpdateDbTest, ScriptsStopBelowTheMinimumVersion)
{
    // Starting at 5, scripts 6 and 7 both run, yet the result still carries 0x4000, matching the
    // bit the version table expects for a stored 7.
    MakeDefault("5");
    LogScript("6.sql", 6);
    LogScript("7.sql", 7);
    EXPECT_EQ(UpdateDB(), 0x4000u);
    EXPECT_EQ(nDbVersion, 7);
    EXPECT_EQ(Log(), "6,7");
}

TEST_F(UpdateDbTest, BackupIsTakenOnceBeforeTheFirstScript)
{
    // The note row is added before the start, so the backup must hold it together with version 7
    // and an empty t_log, proving it was taken before 8.sql ran.
    MakeDefault("7");
    Query(DefaultDb(), "INSERT INTO t_note (s) VALUES ('before');");
    LogScript("8.sql", 8);
    LogScript("9.sql", 9);
    EXPECT_EQ(UpdateDB(), 0u);
    const auto names = Backups();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsBackupName(names[0], "bks")) << names[0];
    const fs::path bk = BackupDir() / names[0];
    EXPECT_EQ(Query(bk, "SELECT valore FROM tbl_Configurazioni WHERE Proprieta = 'VersioneDB';"), "7");
    EXPECT_EQ(Query(bk, "SELECT count(*) FROM t_log;"), "0");
    EXPECT_EQ(Query(bk, "SELECT s FROM t_note;"), "before");
    EXPECT_EQ(Query(bk, "PRAGMA integrity_check;"), "ok");
}

TEST_F(UpdateDbTest, NoBackupWhenNoScriptRuns)
{
    // At version 9 neither script is newer, so nothing runs and no backup is made.
    MakeDefault("9");
    LogScript("8.sql", 8);
    LogScript("9.sql", 9);
    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_TRUE(Backups().empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(UpdateDbTest, BackupFolderThatCannotBeCreatedIsAFileAccessError)
{
    MakeDefault("8");
    LogScript("9.sql", 9);
    // A regular file at the backup folder path keeps the folder from being created; the result is
    // 0x4 and 9.sql must not run.
    WriteFile(BackupDir(), "a file where the folder belongs");
    EXPECT_EQ(UpdateDB(), 0x4u);
    EXPECT_EQ(nDbVersion, 8);
    EXPECT_EQ(Log(), "");
}

TEST_F(UpdateDbTest, FailedBackupStopsEveryScript)
{
    MakeDefault("8");
    LogScript("9.sql", 9);
    // The backup folder is one where no file can be made, not even by root:
    // a link to a folder of the kernel's process file system.
    fs::create_directories(base / "db");
    fs::create_directory_symlink("/proc/self", BackupDir());
    // The assertion checks the link resolves to a directory, so the expected 0x8 comes from
    // writing the backup into it, not from making the folder as in the test above.
    ASSERT_TRUE(fs::is_directory(BackupDir()));
    EXPECT_EQ(UpdateDB(), 0x8u);
    EXPECT_EQ(nDbVersion, 8);
    EXPECT_EQ(Log(), "");
}

TEST_F(UpdateDbTest, UnreadableDatabaseRunsNoScript)
{
    MakeDefault("8");
    // The unreadable station file must stay byte for byte as it was: the default does not replace
    // it, no backup is taken, no script runs and nDbVersion reads 0.
    const std::string garbage(8192, 'g');
    WriteFile(StationDb(), garbage);
    LogScript("9.sql", 9);
    EXPECT_EQ(UpdateDB(), 0x4000u);
    EXPECT_EQ(nDbVersion, 0);
    EXPECT_EQ(ReadFile(StationDb()), garbage);
    EXPECT_TRUE(Backups().empty());
}

TEST_F(UpdateDbTest, ScriptNamesOutsideTheScriptFolderAreRefused)
{
    MakeDefault("8");
    fs::create_directories(ScriptDir() / "sub");
    // This first run creates the station database at version 8, which the direct
    // UpadateDBWCurScript calls below need.
    ASSERT_EQ(UpdateDB(), 0u);
    // A 9.sql exists behind each rejected name, so a runner that followed a path part, an empty
    // name or .. would log 9; every such call must return false with the version left at 8.
    LogScript("../9.sql", 9);
    WriteFile(base / "db/9.sql", "INSERT INTO t_log (n) VALUES (9);");
    LogScript("sub/9.sql", 9);
    EXPECT_FALSE(UpadateDBWCurScript("../9.sql", 9));
    EXPECT_FALSE(UpadateDBWCurScript("sub/9.sql", 9));
    EXPECT_FALSE(UpadateDBWCurScript("", 9));
    EXPECT_FALSE(UpadateDBWCurScript("..", 9));
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(StoredVersion(), "integer:8");
}

TEST_F(UpdateDbTest, ScriptWithNulByteIsRefused)
{
    MakeDefault("8");
    // The array keeps the text after the NUL byte; sizeof raw - 1 drops only the terminating NUL,
    // so the file holds both statements and the script must fail as a whole with nothing logged.
    const char raw[] = "INSERT INTO t_log (n) VALUES (9);\0DROP TABLE t_log;";
    Script("9.sql", std::string(raw, sizeof raw - 1));
    EXPECT_EQ(UpdateDB(), 0x2u);
    EXPECT_EQ(Log(), "");
}

TEST_F(UpdateDbTest, ScriptRunnerNeedsAnExistingDatabase)
{
    fs::create_directories(ScriptDir());
    LogScript("9.sql", 9);
    // With no station database, the runner must fail and must not create one.
    EXPECT_FALSE(UpadateDBWCurScript("9.sql", 9));
    EXPECT_FALSE(fs::exists(StationDb()));
}

TEST(UpdateDbScripts, ListOrderAndSelection)
{
    // From these bare names the expected list is sorted by number, and equal numbers by name
    // (08.sql before 8.sql, 9.sql before 9a.sql); the 11-digit name, the signed one, the one with
    // a leading space and .sql are dropped, while twelve digits with leading zeros give 12 and
    // 0.sql is kept.
    const std::vector<std::string> names = {"10.sql", "9.sql", "8.sql", "08.sql", "8.SQL", "8.sql.bak",
                                            "x.sql", "README", ".sql", "9a.sql", "0.sql",
                                            "12345678901.sql", "000000000012.sql", "-3.sql", " 4.sql"};
    std::vector<std::string> got;
    for (const DbScriptFile& s : DbListScripts(names))
        got.push_back(std::to_string(s.number) + "=" + s.name);
    const std::vector<std::string> want = {"0=0.sql", "8=08.sql", "8=8.sql", "9=9.sql", "9=9a.sql",
                                           "10=10.sql", "12=000000000012.sql"};
    EXPECT_EQ(got, want);
}

TEST(UpdateDbScripts, SplitAtEveryCapitalGo)
{
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // The text is split at every upper-case GO wherever it stands, so n separators give n+1
    // pieces, empty ones included: "GOGO" gives three empty pieces, and lower or mixed case is
    // left in place.
    const Case cases[] = {
        {"", {""}},
        {"a;GOb;", {"a;", "b;"}},
        {"GOOD", {"", "OD"}},
        {"GOGO", {"", "", ""}},
        {"go Go gO", {"go Go gO"}},
        {"x\nGO\n", {"x\n", "\n"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DbSplitScript(c.text), c.pieces) << c.text;
}

} // namespace
