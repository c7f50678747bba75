// Connections working at the same time: a backup taken while another
// connection writes is a consistent database; the GUI thread's helpers wait
// briefly for a lock held by another connection and then give up, the
// start-up update waits long.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "DbTestUtil.h"
#include "db/AppGuiRecSched.h"
#include "db/AppGuiSQLite.h"
#include "db/DbConnection.h"
#include "db/UpdateDB.h"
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
        for (int k = 1; !stop.load(); ++k) {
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

    // Between two backups the writer must commit again: a backup that kept
    // the writer out would hold it at its count. The wait is for that proof,
    // not for a time (a loaded machine may leave the writer unscheduled for a
    // while), with a limit only against a writer that stopped for good.
    constexpr auto kWriterStalled = std::chrono::seconds(60);
    int taken = 0;
    int writerAdvanced = 0;
    for (int i = 0; i < 5; ++i) {
        const int before = committed.load();
        if (BackupSingleDB("bkd"))
            ++taken;
        const auto limit = std::chrono::steady_clock::now() + kWriterStalled;
        while (committed.load() == before && failures.load() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (committed.load() > before)
            ++writerAdvanced;
    }
    stop = true;
    writer.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(writerAdvanced, 5);      // the writer kept writing beside every backup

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

// Holds an exclusive lock (readers are kept out as well as writers) on its
// own connection from a thread of its own until told to let go; then holds
// it holdMs longer and commits its row (k 1).
class LockHolder {
public:
    LockHolder(const fs::path& file, int holdMs) : _holdMs(holdMs)
    {
        _thread = std::thread([this, file] {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
                _ok = sqlite3_exec(db, "BEGIN EXCLUSIVE; INSERT INTO pairs (k, part) VALUES (1, 1);", nullptr,
                                   nullptr, nullptr) == SQLITE_OK;
            _locked = true;
            while (!_release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(_holdMs));
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        while (!_locked.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LockHolder() { Release(); }
    bool Ok() const { return _ok.load(); }
    void Release()
    {
        _release = true;
        if (_thread.joinable())
            _thread.join();
    }
    void LetGo() { _release = true; }

private:
    int _holdMs;
    std::thread _thread;
    std::atomic<bool> _locked{false}, _ok{false}, _release{false};
};

using Ms = std::chrono::milliseconds;

Ms Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0);
}

// A lock let go within the GUI helpers' short wait is waited for. The lock
// is let go from inside the helper's wait: at its first pause the holder
// commits and closes, so the wait is proven without racing the clock. The
// helper paused once, by its own account within its limit, and wrote its
// row; a helper that did not wait never pauses and fails.
TEST_F(ConcurrentDbTest, HelpersWaitForALockLetGoSoon)
{
    LockHolder holder(StationDb(), 0);
    ASSERT_TRUE(holder.Ok()) << "the lock holder could not start";
    struct Seen {
        LockHolder* holder;
        std::vector<DbBusyWaitStep> steps;
    } seen{&holder, {}};
    DbSetBusyWaitObserver(
        [](const DbBusyWaitStep& step, void* context) {
            Seen& s = *static_cast<Seen*>(context);
            s.steps.push_back(step);
            if (s.steps.size() == 1)
                s.holder->Release();  // commits and closes before the helper's first pause
        },
        &seen);
    const int rc = AppGuiSQLliteExec("INSERT INTO pairs (k, part) VALUES (2, 1);");
    DbSetBusyWaitObserver(nullptr, nullptr);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(seen.steps.size(), 1u) << "one pause, then the lock was free";
    EXPECT_EQ(seen.steps[0].limitMs, DB_GUI_BUSY_TIMEOUT_MS) << "the GUI helpers' short wait";
    EXPECT_EQ(seen.steps[0].waitedMs, 0);
    EXPECT_GT(seen.steps[0].stepMs, 0) << "it paused rather than gave up";
    EXPECT_LE(seen.steps[0].waitedMs + seen.steps[0].stepMs, seen.steps[0].limitMs);
    float v = 0.0f;
    EXPECT_EQ(AppGuiSQLliteGetScalar("SELECT count(*) FROM pairs", &v), 0);
    EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(Query(StationDb(), "SELECT group_concat(k, ',') FROM (SELECT k FROM pairs ORDER BY rowid);"), "1,2");
}

// A lock held on (the schedule importer writing, a channel's worker in a
// long transaction) makes every helper of the GUI thread give up after its
// short wait, reporting the failure as SQLite's busy error, instead of
// freezing the frame for seconds; nothing is written.
TEST_F(ConcurrentDbTest, GuiHelpersGiveUpSoonOnALockHeldOn)
{
    const int32_t savedVersion = nDbVersion;
    nDbVersion = 8;
    LockHolder holder(StationDb(), 0);
    ASSERT_TRUE(holder.Ok()) << "the lock holder could not start";
    RecScheduleRecord rec{};
    rec.ID = 1;
    rec.start = AppDateTime{10, 0, 0, 2025, 6, 1, 0};
    rec.stop = AppDateTime{10, 5, 0, 2025, 6, 1, 0};
    rec.TimeType = 1;
    std::vector<RecScheduleRecord> list(1);
    int64_t id = 0;
    float v = 7.0f;
    const struct {
        const char* what;
        std::function<int()> call;
        int rc;
    } calls[] = {
        {"scalar", [&] { return AppGuiSQLliteGetScalar("SELECT count(*) FROM pairs", &v); }, SQLITE_BUSY},
        {"exec", [&] { return AppGuiSQLliteExec("INSERT INTO pairs (k, part) VALUES (3, 1);"); }, -1},
        {"bound", [&] { return AppGuiSQLliteExecBound("INSERT INTO pairs (k, part) VALUES (?1, 1)", {int64_t{4}}); },
         SQLITE_BUSY},
        {"insert", [&] { return AppGuiSQLliteInsert("INSERT INTO pairs (k, part) VALUES (?1, 1)", {int64_t{5}}, &id); },
         SQLITE_BUSY},
        {"int64", [&] { return AppGuiSQLliteGetInt64("SELECT count(*) FROM pairs", {}, &id); }, SQLITE_BUSY},
        {"schedule list", [&] { return AppGuiSQLliteGetRecSched(list); }, SQLITE_BUSY},
        {"schedule insert", [&] { return AppGuiSQLliteInsertRecSched(rec, &id); }, SQLITE_BUSY},
        {"schedule delete all", [&] { return AppGuiSQLliteDeleteAllRecSched(); }, SQLITE_BUSY},
    };
    for (const auto& c : calls) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = c.call();
        const Ms waited = Since(t0);
        EXPECT_EQ(rc, c.rc) << c.what;
        // The short wait, far from the long one of the workers.
        EXPECT_LT(waited.count(), DB_BUSY_TIMEOUT_MS / 2) << c.what;
    }
    EXPECT_EQ(v, 7.0f);
    EXPECT_TRUE(list.empty());
    holder.Release();
    nDbVersion = savedVersion;
    EXPECT_EQ(Query(StationDb(), "SELECT group_concat(k, ',') FROM (SELECT k FROM pairs ORDER BY rowid);"), "1");
}

// The start-up update reads the version with the long wait.
TEST_F(ConcurrentDbTest, StartUpVersionReadWaitsLong)
{
    LockHolder holder(StationDb(), 300);
    ASSERT_TRUE(holder.Ok()) << "the lock holder could not start";
    holder.LetGo();
    const auto t0 = std::chrono::steady_clock::now();
    float v = 0.0f;
    EXPECT_EQ(AppGuiSQLliteGetScalarWaiting("SELECT count(*) FROM pairs", &v, DB_BUSY_TIMEOUT_MS), 0);
    EXPECT_EQ(v, 1.0f);
    EXPECT_GE(Since(t0).count(), 250);
}

} // namespace
