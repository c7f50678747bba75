// The per-bank count of distinct memories that the station database keeps
// by itself: after every change by any writer (the sqlite3 tool, another
// connection of this process, the channel window's worker commands, the
// importer as its own process) the count table equals the grouped count of
// tbl_Memorie for every bank, and the worker's total read from it equals
// the total counted by grouping. The upgrade from version 10 fills the table.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "FakeMemoriesHost.h"
#include "MemoryTestUtil.h"
#include "db/DbConnection.h"
#include "db/UpdateDB.h"
#include "memories/AppGuiMemories.h"
#include "memories/MemoryCommands.h"
#include "memories/MemoryQueries.h"
#include "trevask/TrevaskTestUtil.h"

using namespace memtest;

namespace {

constexpr const char* kGroupColumns =
    "idBanco, FreqHz, Name, idModo, latitude, longitude, TimeUTC, Days, ITU, LANG, TARGET, StartDate, StopDate";

// "bank:count,..." of the count table and of grouping, as the sqlite3 tool
// reads them.
std::pair<std::string, std::string> TableAndGrouped(const fs::path& db)
{
    const std::string out = Query(
        db, std::string("SELECT (SELECT IFNULL(group_concat(idBanco || ':' || Cnt, ','), '') FROM "
                        "(SELECT idBanco, Cnt FROM tbl_MemorieCount ORDER BY idBanco)), "
                        "(SELECT IFNULL(group_concat(b || ':' || n, ','), '') FROM (SELECT idBanco AS b, COUNT(*) AS n "
                        "FROM (SELECT idBanco FROM tbl_Memorie GROUP BY ") +
                kGroupColumns + ") GROUP BY idBanco ORDER BY idBanco));");
    const size_t bar = out.find('|');
    if (bar == std::string::npos)
        return {out, "?"};
    return {out.substr(0, bar), out.substr(bar + 1)};
}

std::string SqlText(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// Small value sets, so that random rows often fall into one group.
const int64_t kBanks[] = {1, 2, 3, 115};
const int64_t kFreqs[] = {6000000, 7100000, 9420500};
const char* kNames[] = {"A", "B", "C\xC3\xB4te d'Ivoire"};
const char* kPositions[] = {"NULL", "-361", "45.5"};
const char* kTimes[] = {"", "06:00-07:00"};
const char* kDays[] = {"", "Mo"};
const char* kDates[] = {"", "12-01"};

class CountTableTest : public MemoryDbTest {
protected:
    void SetUp() override
    {
        MemoryDbTest::SetUp();
        fs::create_directories(base / "ImportFiles/EiBi");
        fs::copy_file(fs::path(TREVASK_RUN_DIR) / "ImportFiles/trevask.db", base / "ImportFiles/trevask.db");
    }

    template <class T, size_t N>
    const T& Pick(const T (&values)[N])
    {
        return values[rng() % N];
    }

    // The ID of the k-th row in ID order (k taken modulo the row count),
    // as a subquery.
    std::string PickedId() { return "(SELECT ID FROM tbl_Memorie ORDER BY ID LIMIT 1 OFFSET " + std::to_string(rng() % 97) + " % max(1, (SELECT COUNT(*) FROM tbl_Memorie)))"; }

    std::string RandomInsert()
    {
        const std::string pos = Pick(kPositions);
        return "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name, idModo, latitude, longitude, TimeUTC, Days, StartDate, "
               "Enabled) VALUES (" +
               std::to_string(Pick(kBanks)) + ", " + std::to_string(Pick(kFreqs)) + ", " + SqlText(Pick(kNames)) +
               ", " + std::to_string(rng() % 2 ? 1 : 6) + ", " + pos + ", " + pos + ", " + SqlText(Pick(kTimes)) +
               ", " + SqlText(Pick(kDays)) + ", " + SqlText(Pick(kDates)) + ", '" +
               (rng() % 4 ? "true" : "false") + "');";
    }

    // One change of any kind as SQL text, for the sqlite3 tool and the
    // second connection.
    std::string RandomChange()
    {
        const std::string bank = std::to_string(Pick(kBanks));
        switch (rng() % 14) {
        case 0:
        case 1:
            return RandomInsert();
        case 2:     // a twin of an existing row, in its bank or another
            return "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name, idModo, latitude, longitude, TimeUTC, Days, ITU, "
                   "LANG, TARGET, StartDate, StopDate, Enabled) SELECT " +
                   (rng() % 2 ? std::string("idBanco") : bank) +
                   ", FreqHz, Name, idModo, latitude, longitude, TimeUTC, Days, ITU, LANG, TARGET, StartDate, "
                   "StopDate, 'true' FROM tbl_Memorie WHERE ID = " +
                   PickedId() + ";";
        case 3: {   // one grouping column of one row
            const std::string sets[] = {"FreqHz = " + std::to_string(Pick(kFreqs)), "Name = " + SqlText(Pick(kNames)),
                                        "latitude = " + std::string(Pick(kPositions)), "idModo = 6",
                                        "TimeUTC = " + SqlText(Pick(kTimes)), "StopDate = '01-31'",
                                        "ITU = 'D'", "LANG = 'E'", "TARGET = 'Eu'"};
            return "UPDATE tbl_Memorie SET " + sets[rng() % 9] + " WHERE ID = " + PickedId() + ";";
        }
        case 4:     // many rows of a bank into fewer groups
            return "UPDATE tbl_Memorie SET Name = " + SqlText(Pick(kNames)) + ", latitude = NULL, longitude = NULL "
                   "WHERE idBanco = " + bank + " AND FreqHz = " + std::to_string(Pick(kFreqs)) + ";";
        case 5:     // columns outside the grouping, and a write that changes nothing
            return rng() % 2 ? "UPDATE tbl_Memorie SET Enabled = 'false', idxMemoria = -1, Note = 'x' WHERE ID = " +
                                   PickedId() + ";"
                             : "UPDATE tbl_Memorie SET FreqHz = FreqHz, Name = Name WHERE idBanco = " + bank + ";";
        case 6:     // a bank's memories moved into another bank
            return "UPDATE tbl_Memorie SET idBanco = " + std::to_string(Pick(kBanks)) + " WHERE idBanco = " + bank +
                   (rng() % 2 ? std::string(" AND Name = 'A'") : std::string()) + ";";
        case 7:     // one memory moved with its frequency changed
            return "UPDATE tbl_Memorie SET idBanco = " + bank + ", FreqHz = " + std::to_string(Pick(kFreqs)) +
                   " WHERE ID = " + PickedId() + ";";
        case 8:
            return "DELETE FROM tbl_Memorie WHERE ID = " + PickedId() + ";";
        case 9:
            return "DELETE FROM tbl_Memorie WHERE idBanco = " + bank + " AND Name = " + SqlText(Pick(kNames)) + ";";
        case 10:
            return "DELETE FROM tbl_Memorie WHERE idBanco = " + bank + ";";
        case 11:    // a new row id for a memory
            return "UPDATE tbl_Memorie SET ID = (SELECT MAX(ID) + 1 FROM tbl_Memorie) WHERE ID = " + PickedId() + ";";
        case 12:    // several changes in one transaction
            return "BEGIN; " + RandomInsert() + " " + RandomInsert() + " DELETE FROM tbl_Memorie WHERE ID = " +
                   PickedId() + "; COMMIT;";
        default:    // a transaction rolled back leaves the count as it was
            return "BEGIN; " + RandomInsert() + " DELETE FROM tbl_Memorie WHERE idBanco = " + bank + "; ROLLBACK;";
        }
    }

    // One command of the channel windows (add, edit with a bank move, mode,
    // soft delete, bank clear and bank delete) through the worker.
    void WorkerChange(CAppGuiDatabase& w)
    {
        const std::string id = Query(StationDb(), "SELECT IFNULL(" + PickedId() + ", 0);");
        const int64_t row = std::stoll(id);
        const int32_t bank = static_cast<int32_t>(Pick(kBanks));
        const float pos = rng() % 2 ? -361.0f : 45.5f;
        AppDbRequest r = BankRequest(bank, APPDB_OP_EXECUTE);
        switch (rng() % 6) {
        case 0:
            r.op = APPDB_OP_INSERT;
            r.command = MemoryAddCommand(bank, static_cast<double>(Pick(kFreqs)), Pick(kNames), "", rng() % 2 ? 1 : 6,
                                         0, pos, pos);
            break;
        case 1:
            r.command = MemoryUpdateCommand(row, static_cast<double>(Pick(kFreqs)), Pick(kNames), "ch", 6, bank, 0,
                                            pos, pos);
            break;
        case 2:
            r.command = MemoryModeCommand(row, rng() % 2 ? 1 : 6);
            break;
        case 3:
            r.command = MemoryDeleteCommand(row);
            break;
        default:
            r.op = APPDB_OP_EXECUTE_BANKS;
            r.command = BankDeleteCommand(bank, rng() % 2 ? 1 : 2);
            break;
        }
        const uint64_t seq = w.SetParams(true, r);
        ASSERT_GT(seq, 0u);
        Result res;
        ASSERT_TRUE(WaitIdleResult(w, res, seq));
        ASSERT_EQ(res.info.errors & ~APPDB_ERR_BANK_FULL, 0);
    }

    // An EiBi schedule with twin lines, imported into bank 115 by the
    // importer (letter, no custom name, ENTER to start, then close).
    void Import(int lines)
    {
        std::ostringstream f;
        f << "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\n";
        for (int i = 0; i < lines; ++i)
            f << (6000 + (i % 7) * 5) << ";0600-0700;;D;Radio " << (i % 5) << ";E;Eu;;1;;\n";
        WriteFile(base / "ImportFiles/EiBi/sked-b24.csv", f.str());
        const trevasktest::RunResult r = trevasktest::RunTrevask(base, "b\n\n\nc");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_NE(r.out.find("File rows inserted:  " + std::to_string(lines)), std::string::npos) << r.out;
        // The new rows take their IDs in the order of the file.
        EXPECT_EQ(Query(StationDb(), "SELECT group_concat(FreqHz, ',') FROM (SELECT FreqHz FROM tbl_Memorie WHERE "
                                     "idBanco = 115 ORDER BY ID LIMIT 8);"),
                  "6000000,6005000,6010000,6015000,6020000,6025000,6030000,6000000");
    }

    std::mt19937 rng{20261213};
};

TEST_F(CountTableTest, EqualsGroupedCountAfterEveryChangeOfEveryWriter)
{
    CDbConnection other;
    ASSERT_EQ(other.Open(StationDb()), SQLITE_OK);
    CAppGuiDatabase w(0, 1);
    w.Start();
    for (int i = 0; i < 40; ++i)
        Q(RandomInsert());

    int nonEmpty = 0;
    for (int step = 0; step < 150; ++step) {
        std::string what;
        if (step == 50 || step == 100) {
            what = "import";
            Import(30 + step / 10);
            if (HasFatalFailure())
                return;
            // 35 distinct lines among the imported ones.
            EXPECT_EQ(Query(StationDb(), "SELECT Cnt FROM tbl_MemorieCount WHERE idBanco = 115;"), "35");
        } else if (step % 3 == 0) {
            what = "sqlite3 tool: " + RandomChange();
            Q(what.substr(what.find(':') + 2));
        } else if (step % 3 == 1) {
            const std::string sql = RandomChange();
            what = "connection: " + sql;
            ASSERT_EQ(sqlite3_exec(other.Get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(other.Get());
        } else {
            what = "worker command";
            WorkerChange(w);
            if (HasFatalFailure())
                return;
        }
        const auto [table, grouped] = TableAndGrouped(StationDb());
        ASSERT_EQ(table, grouped) << "step " << step << ": " << what;
        nonEmpty += !grouped.empty();
    }
    // The steps left rows to count most of the time.
    EXPECT_GT(nonEmpty, 120);
    EXPECT_EQ(Query(StationDb(), "PRAGMA integrity_check;"), "ok");
}

// The window's total read from the table equals the total counted by
// grouping, for every bank, including one without memories.
TEST_F(CountTableTest, WorkerTotalFromTheTableEqualsTheGroupedTotal)
{
    std::string sql;
    for (int i = 0; i < 120; ++i)
        sql += (i % 3 ? RandomInsert() : RandomChange()) + "\n";
    Q(sql);
    CAppGuiDatabase w(0, 1);
    w.Start();
    Result r;
    for (int64_t bank : {1, 2, 3, 115, 77}) {
        int32_t totals[2] = {-1, -1};
        for (int table = 0; table < 2; ++table) {
            MemoryQueryInput in;
            in.bank = static_cast<int32_t>(bank);
            in.countTable = table == 1;
            AppDbRequest req;
            BuildMemoryQueries(in, &req.list, &req.count);
            const uint64_t seq = w.SetParams(true, req);
            ASSERT_TRUE(WaitIdleResult(w, r, seq));
            ASSERT_EQ(r.info.errors, 0);
            totals[table] = r.info.total;
        }
        EXPECT_EQ(totals[1], totals[0]) << "bank " << bank;
        EXPECT_EQ(std::to_string(totals[1]),
                  Query(StationDb(), "SELECT COUNT(*) FROM (SELECT 1 FROM tbl_Memorie WHERE idBanco = " +
                                         std::to_string(bank) + " GROUP BY " + kGroupColumns + ");"));
    }
}

// A database at version 10 with memories is upgraded at start-up: the table
// holds the grouped counts, the version is the newest, and later changes
// keep it.
TEST_F(DbFolderTest, UpgradeFromVersionTenFillsTheCountTable)
{
    std::string sql;
    for (int n : {9, 10})
        sql += ".read " + ShellQuote(std::string(ORVANE_SOURCE_DIR) + "/db/script/" + std::to_string(n) + ".sql") + "\n";
    sql += "UPDATE tbl_Configurazioni SET valore = 10 WHERE Proprieta = 'VersioneDB';\n";
    // Twins (also with NULL positions and across Enabled), banks that
    // differ only in one grouping column, a bank of one disabled memory.
    sql += "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name, latitude, longitude, Days, Enabled) VALUES "
           "(1, 6000000, 'A', NULL, NULL, '', 'true'), (1, 6000000, 'A', NULL, NULL, '', 'false'), "
           "(1, 6000000, 'A', 1, NULL, '', 'true'), (1, 6000000, 'a', NULL, NULL, '', 'true'), "
           "(2, 6000000, 'A', NULL, NULL, '', 'true'), (2, 6000000, 'A', NULL, NULL, 'Mo', 'true'), "
           "(2, 6000000, 'A', NULL, NULL, 'Mo', 'true'), (5, 7000000, 'gone', -361, -361, '', 'false');\n";
    MakeSchemaDb(StationDb(), sql);
    fs::copy(fs::path(ORVANE_SOURCE_DIR) / "db/script", ScriptDir());

    nDbVersion = 0;
    EXPECT_EQ(UpdateDB() & ~UPDATEDB_DEFAULT_MISSING, 0u);
    EXPECT_GE(nDbVersion, kMemCountTableVersion);
    EXPECT_EQ(Query(StationDb(), "SELECT group_concat(idBanco || ':' || Cnt, ',') FROM tbl_MemorieCount;"),
              "1:3,2:2,5:1");
    EXPECT_EQ(TableAndGrouped(StationDb()).first, TableAndGrouped(StationDb()).second);
    Query(StationDb(), "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (5, 1, 'x'), (9, 1, 'y');"
                       "DELETE FROM tbl_Memorie WHERE idBanco = 2;");
    EXPECT_EQ(Query(StationDb(), "SELECT group_concat(idBanco || ':' || Cnt, ',') FROM tbl_MemorieCount;"),
              "1:3,5:2,9:1");
    nDbVersion = 0;
}

// The channel window takes its total from the count table only when the
// start-up left the database at a version that keeps it; a database whose
// upgrade stopped at version 10 is counted by grouping.
TEST_F(DbFolderTest, WindowTotalFollowsTheSchemaVersion)
{
    std::string sql;
    for (int n : {9, 10})
        sql += ".read " + ShellQuote(std::string(ORVANE_SOURCE_DIR) + "/db/script/" + std::to_string(n) + ".sql") + "\n";
    sql += "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (1, 6000000, 'A'), (1, 6000000, 'A'), "
           "(1, 7000000, 'A');\n";
    MakeSchemaDb(StationDb(), sql);

    FakeMemoriesHost host;
    CAppGuiMemories m(&host, 0);
    CAppGuiDatabase w(0, 1);
    w.Start();
    const auto total = [&] {
        AppDbRequest req;
        m.BuildQueries(&req.list, &req.count, 0, 0);
        Result r;
        const uint64_t seq = w.SetParams(true, req);
        EXPECT_TRUE(WaitIdleResult(w, r, seq));
        EXPECT_EQ(r.info.errors, 0);
        return r.info.total;
    };
    nDbVersion = 10;
    EXPECT_EQ(total(), 2);

    // At version 11 the table is read: a value set in it by hand shows.
    Query(StationDb(), ".read " + ShellQuote(std::string(ORVANE_SOURCE_DIR) + "/db/script/11.sql") +
                           "\nUPDATE tbl_MemorieCount SET Cnt = 7 WHERE idBanco = 1;");
    nDbVersion = kMemCountTableVersion;
    EXPECT_EQ(total(), 7);
    nDbVersion = 10;
    EXPECT_EQ(total(), 2);
    nDbVersion = 0;
}

} // namespace
