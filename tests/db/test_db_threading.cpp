// Connections working at the same time: a backup taken while another
// connection writes is a consistent database, and the helpers wait for a
// lock held by another connection instead of failing at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "DbTestUtil.h"
#include "db/AppGuiSQLite.h"
#include "db/DbBackup.h"

using namespace dbtest;

namespace {

class ConcurrentDbTest : public DbFolderTest {
protected:
    void SetUp() override
    {
        DbFolderTest::SetUp();
        // Enough pages that one copy takes a while.
        MakeSchemaDb(StationDb(), "CREATE TABLE pairs (k INTEGER, part INTEGER, pad TEXT);"
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                                  "INSERT INTO tbl_Memorie (Name, Note) SELECT 'seed' || i, hex(randomblob(200)) FROM n;");
    }

    // A connection of the test's own, outside the code under test.
    static sqlite3* OpenRaw(const fs::path& file)
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_busy_timeout(db, 10000);
        return db;
    }
};

TEST_F(ConcurrentDbTest, BackupWhileAnotherConnectionWritesIsConsistent)
{
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    std::atomic<int> failures{0};

    std::thread writer([&] {
        sqlite3* db = OpenRaw(StationDb());
        if (db == nullptr) {
            failures = 1;
            return;
        }
        // Short commits, as the program's own writers make them.
        sqlite3_exec(db, "PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO pairs (k, part, pad) VALUES (?1, ?2, hex(randomblob(64)))", -1, &ins,
                           nullptr);
        for (int k = 1; !stop.load() && k <= 20000; ++k) {
            bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
            for (int part = 1; ok && part <= 2; ++part) {
                sqlite3_bind_int(ins, 1, k);
                sqlite3_bind_int(ins, 2, part);
                ok = sqlite3_step(ins) == SQLITE_DONE;
                sqlite3_reset(ins);
            }
            if (ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK) {
                committed.fetch_add(1);
            } else {
                sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
                failures.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        sqlite3_finalize(ins);
        sqlite3_close(db);
    });

    while (committed.load() < 50 && failures.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const int beforeBackups = committed.load();
    int taken = 0;
    for (int i = 0; i < 5; ++i) {
        if (BackupSingleDB("bkd"))
            ++taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int duringBackups = committed.load();
    stop = true;
    writer.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(taken, 5);
    EXPECT_GT(duringBackups, beforeBackups);      // the writer kept writing meanwhile

    std::vector<fs::path> backups;
    for (const auto& e : fs::directory_iterator(BackupDir()))
        backups.push_back(e.path());
    ASSERT_EQ(backups.size(), 5u);
    const int total = committed.load();
    for (const fs::path& bk : backups) {
        SCOPED_TRACE(bk.filename().string());
        EXPECT_EQ(Query(bk, "PRAGMA integrity_check;"), "ok");
        // Every transaction is in a backup whole or not at all.
        EXPECT_EQ(Query(bk, "SELECT count(*) FROM (SELECT k FROM pairs GROUP BY k HAVING count(*) <> 2);"), "0");
        const int rows = std::stoi(Query(bk, "SELECT count(*) FROM pairs;"));
        EXPECT_GE(rows, 100);
        EXPECT_LE(rows, 2 * total);
        EXPECT_EQ(Query(bk, "SELECT count(*) FROM tbl_Memorie;"), "4000");
    }
    EXPECT_EQ(Query(StationDb(), "SELECT count(*) FROM pairs;"), std::to_string(2 * total));
}

TEST_F(ConcurrentDbTest, HelpersWaitForALockHeldByAnotherConnection)
{
    std::atomic<bool> locked{false};
    std::atomic<bool> holderOk{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        sqlite3* db = OpenRaw(StationDb());
        // An exclusive lock keeps readers out as well as writers.
        holderOk = db != nullptr && sqlite3_exec(db, "BEGIN EXCLUSIVE; INSERT INTO pairs (k, part) VALUES (1, 1);",
                                                 nullptr, nullptr, nullptr) == SQLITE_OK;
        locked = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    while (!locked.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    release = true;
    if (!holderOk.load()) {
        holder.join();
        FAIL() << "the lock holder could not start";
    }

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(AppGuiSQLliteExec("INSERT INTO pairs (k, part) VALUES (2, 1);"), 0);
    float v = 0.0f;
    EXPECT_EQ(AppGuiSQLliteGetScalar("SELECT count(*) FROM pairs", &v), 0);
    EXPECT_EQ(v, 2.0f);
    const auto waited = std::chrono::steady_clock::now() - t0;
    holder.join();
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_EQ(Query(StationDb(), "SELECT group_concat(k, ',') FROM (SELECT k FROM pairs ORDER BY rowid);"), "1,2");
}

} // namespace
