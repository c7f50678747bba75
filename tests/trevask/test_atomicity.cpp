// The bank is replaced in one step or not at all: a run killed before its
// commit and a run whose backup cannot be written leave the bank, its bank
// row and the sequence as they were; a reader running beside an import sees
// the old or the new bank, never a mix.
#include "TrevaskTestUtil.h"

#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

using namespace trevasktest;

namespace {

std::string MakeEiBi(int lines, int freqBase)
{
    std::string s = "kHz:75;Time;Days;ITU;Station;Lng;Target;R;P;Start;Stop\n";
    for (int i = 0; i < lines; ++i)
        s += std::to_string(freqBase + i) + ";0000-0100;Mo;D;Station " + std::to_string(i) + ";D;Eu;;1;;\n";
    return s;
}

class AtomicityTest : public RunFolderTest {
protected:
    void SetUp() override
    {
        RunFolderTest::SetUp();
        // A first import fills bank 115; other banks hold rows of their own.
        Query(StationDb(), "INSERT INTO tbl_Memorie(idBanco, FreqHz, Name) VALUES (1, 1000, 'a'), (2, 2000, 'b');");
        WriteFile(Folder("EiBi") / "sked.csv", MakeEiBi(50, 6000));
        ASSERT_EQ(RunTrevask(base, "b\n\n\nc").status, 0);
        before = Snapshot();
        ASSERT_NE(before.find("|50|"), std::string::npos) << before;
        // The next file would replace the bank with other rows.
        WriteFile(Folder("EiBi") / "sked.csv", MakeEiBi(80, 9000));
    }

    // Bank rows (count and sums), bank row, sequence and the other banks.
    std::string Snapshot()
    {
        return Query(StationDb(),
                     "SELECT (SELECT COUNT(*) || '|' || COUNT(*) || '|' || SUM(FreqHz) || '|' || group_concat(ID) "
                     "FROM tbl_Memorie WHERE idBanco = 115) || '|' || "
                     "(SELECT Desc || Type FROM tbl_DescBanchi WHERE idBanco = 115) || '|' || "
                     "(SELECT seq FROM sqlite_sequence WHERE name = 'tbl_Memorie') || '|' || "
                     "(SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco <> 115);");
    }

    std::string before;
};

TEST_F(AtomicityTest, KilledBeforeCommitLeavesBankUnchanged)
{
    const pid_t pid = StartTrevask(base, "b\n\n\nc", {{"TREVASK_HOLD_BEFORE_COMMIT_MS", "20000"}});
    // The backup is taken under the write lock, after the file was read;
    // once it is there the rows follow at once and the run waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool backedUp = false;
    while (!backedUp && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::error_code ec;
        int n = 0;
        if (fs::is_directory(base / "db/backup", ec))
            for (const auto& e : fs::directory_iterator(base / "db/backup"))
                n += e.path().extension() == ".db";
        backedUp = n >= 2;
    }
    ASSERT_TRUE(backedUp);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGKILL);
    const RunResult r = WaitTrevask(base, pid);
    EXPECT_EQ(r.status, -SIGKILL);
    EXPECT_EQ(r.out.find("File rows inserted"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Query(StationDb(), "PRAGMA integrity_check;"), "ok");
}

TEST_F(AtomicityTest, UnwritableBackupStopsBeforeDelete)
{
    // A file where the backup folder should be: the folder cannot be made.
    fs::remove_all(base / "db/backup");
    WriteFile(base / "db/backup", "not a folder");
    const RunResult r = RunTrevask(base, "b\n\n\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Management error using database 'dbOrvane.db' (backup failed"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("File rows inserted"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Query(StationDb(), "PRAGMA integrity_check;"), "ok");
}

TEST_F(AtomicityTest, ReadOnlyBackupFolderStopsBeforeDelete)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind root; the file-in-the-way case covers this";
    fs::permissions(base / "db/backup", fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult r = RunTrevask(base, "b\n\n\n\n");
    fs::permissions(base / "db/backup", fs::perms::owner_all);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("(backup failed"), std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(AtomicityTest, BulkFailureSaysWhatSQLiteSaid)
{
    // A rule of the database refuses the new rows (with the words of a
    // full disk): the bank stays, and the message says why.
    Query(StationDb(), "CREATE TRIGGER refuse_rows BEFORE INSERT ON tbl_Memorie WHEN NEW.idBanco = 115 "
                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    const std::string guarded = Snapshot();
    const RunResult r = RunTrevask(base, "b\n\n\nc");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Bulk insert failed.. check file. (database or disk is full)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("File rows inserted:  0"), std::string::npos);
    EXPECT_EQ(Snapshot(), guarded);
}

TEST_F(AtomicityTest, LockedDatabaseSaysItIsLocked)
{
    // Another program holds the write lock for the whole run.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(StationDb().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    const RunResult r = RunTrevask(base, "b\n\n\n\n");
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Management error using database 'dbOrvane.db' (tbl_Memorie: memories deleting: "
                         "database is locked)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("File rows inserted"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
}

// Another program reads the database while the rows go in: the commit
// waits for its read lock, then fails. The message names the database's
// state, as every other failure of the database does, and does not send the
// user to the file.
TEST_F(AtomicityTest, ReadLockSaysTheDatabaseIsLockedNotTheFile)
{
    struct Case {
        const char* name;
        bool transaction;   // else an unfinished statement holds the lock
    } cases[] = {
        {"open read transaction", true},
        {"unfinished statement", false},
    };
    for (const auto& c : cases) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(StationDb().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        if (c.transaction) {
            ASSERT_EQ(sqlite3_exec(db, "BEGIN; SELECT COUNT(*) FROM tbl_Memorie;", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        } else {
            ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ID FROM tbl_Memorie", -1, &st, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        }
        const RunResult r = RunTrevask(base, "b\n\n\nc");
        if (c.transaction)
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_finalize(st);
        sqlite3_close(db);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_NE(r.out.find("Management error using database 'dbOrvane.db' (tbl_Memorie: memories inserting: "
                             "database is locked)\n"),
                  std::string::npos)
            << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("check file"), std::string::npos) << c.name;
        EXPECT_NE(r.out.find("File rows inserted:  0"), std::string::npos) << c.name;
        EXPECT_EQ(Snapshot(), before) << c.name;
    }
}

TEST_F(AtomicityTest, StaleBackupSideFilesAreRemovedAtTheNextBackup)
{
    // What a run killed during its backup copy leaves, an hour ago, beside
    // files of the user's with names of the same look.
    const fs::path dir = base / "db/backup";
    fs::create_directories(dir);
    const fs::path part = dir / "ibak-2026_01_02-03_04_05.db.orvane-copy-Ab12Z9";
    fs::path journal = part;
    journal += "-journal";
    const std::vector<fs::path> users = {dir / "my_archive.db.part", dir / "my_archive.db.part-journal"};
    WriteFile(part, std::string(4096, 'x'));
    WriteFile(journal, std::string(512, 'j'));
    for (const fs::path& u : users)
        WriteFile(u, "mine");
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::path& f : {part, journal, users[0], users[1]})
        fs::last_write_time(f, hourAgo);
    const RunResult r = RunTrevask(base, "b\n\n\nc");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("File rows inserted:  80"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(journal));
    for (const fs::path& u : users)
        EXPECT_EQ(ReadFile(u), "mine") << u;
    int parts = 0;
    for (const auto& e : fs::directory_iterator(dir))
        parts += e.path().filename().string().find(".orvane-copy-") != std::string::npos;
    EXPECT_EQ(parts, 0);
}

TEST_F(AtomicityTest, ReaderSeesOldOrNewBankOnly)
{
    const std::string oldState = Query(StationDb(), "SELECT COUNT(*) || '|' || SUM(FreqHz) FROM tbl_Memorie WHERE idBanco = 115;");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(StationDb().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 3000);
    std::atomic<bool> stop {false};
    std::vector<std::string> seen;
    int failures = 0;
    std::thread reader([&] {
        while (!stop.load()) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) || '|' || SUM(FreqHz) FROM tbl_Memorie WHERE idBanco = 115",
                                   -1, &st, nullptr) != SQLITE_OK) {
                ++failures;
                continue;
            }
            if (sqlite3_step(st) == SQLITE_ROW) {
                const std::string v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                if (seen.empty() || seen.back() != v)
                    seen.push_back(v);
            } else {
                ++failures;
            }
            sqlite3_finalize(st);
        }
    });
    const RunResult r = RunTrevask(base, "b\n\n\nc", {{"TREVASK_HOLD_BEFORE_COMMIT_MS", "300"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    reader.join();
    sqlite3_close(db);

    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("File rows inserted:  80"), std::string::npos) << r.out;
    const std::string newState = Query(StationDb(), "SELECT COUNT(*) || '|' || SUM(FreqHz) FROM tbl_Memorie WHERE idBanco = 115;");
    EXPECT_NE(newState, oldState);
    ASSERT_FALSE(seen.empty());
    for (const std::string& v : seen)
        EXPECT_TRUE(v == oldState || v == newState) << v;
    EXPECT_EQ(seen.back(), newState);
    EXPECT_EQ(failures, 0);
}

} // namespace
