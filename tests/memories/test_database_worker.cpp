// The channel database worker against a real station database: commands and
// queries run on its thread, values are bound, rows and banks are read as
// the sqlite3 tool sees them, requests are coalesced without losing a
// command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MemoryTestUtil.h"
#include "base/AppTextUtf8.h"

using namespace memtest;

namespace {

class WorkerTest : public MemoryDbTest {
protected:
    std::string Extra() override
    {
        return "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz, Name, idModo, latitude, longitude) VALUES "
               "(1, 1, 6000000, 'A', 1, 45.5, 9.25), (2, 1, 7000000, 'B', 6, NULL, NULL), "
               "(3, 1, 8000000, 'C', 3, -361, -361), (4, 2, 90000000, 'D', 7, 0, 0);"
               "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz, Name, Enabled) VALUES (5, 1, 9000000, 'gone', 'false');";
    }

    void Start(CAppGuiDatabase& w)
    {
        w.Start();
        ASSERT_EQ(w.GetState(), EACTIVE_IDLE);
    }

    // Posts one request and waits for its result.
    void Run(CAppGuiDatabase& w, const AppDbRequest& req, Result& r)
    {
        const uint64_t seq = w.SetParams(true, req);
        ASSERT_GT(seq, 0u);
        ASSERT_TRUE(WaitIdleResult(w, r, seq));
    }
};

TEST_F(WorkerTest, RefreshReadsRowsCountAndBanks)
{
    CAppGuiDatabase w(0, 5);
    Start(w);
    Result r;
    Run(w, BankRequest(1, APPDB_OP_EXECUTE_BANKS), r);
    EXPECT_EQ(r.info.errors, 0);
    ASSERT_EQ(r.info.rowsRead, 3);
    EXPECT_EQ(r.info.total, 4);             // the deleted row is counted
    EXPECT_EQ(r.rows[0].ID, 1);
    EXPECT_EQ(r.rows[0].FreqHz, 6000000);
    EXPECT_STREQ(r.rows[0].ModeDesc, "AM");
    EXPECT_FLOAT_EQ(r.rows[0].latitude, 45.5f);
    EXPECT_FLOAT_EQ(r.rows[0].longitude, 9.25f);
    EXPECT_EQ(r.rows[1].latitude, MEMORY_NO_POSITION);    // NULL
    EXPECT_EQ(r.rows[1].longitude, MEMORY_NO_POSITION);
    EXPECT_STREQ(r.rows[1].ModeDesc, "USB");
    EXPECT_EQ(r.rows[3].ID, 0);                          // the zero row after the last
    ASSERT_EQ(r.info.bankCount, 6);
    EXPECT_EQ(r.banks[0].idBanco, 1);
    EXPECT_STREQ(r.banks[0].Desc, "HF");
    EXPECT_STREQ(r.banks[5].Desc, "DAB");
    EXPECT_STREQ(r.banks[5].Type, "Fixed");

    // A refresh alone delivers no banks.
    Run(w, BankRequest(2), r);
    EXPECT_EQ(r.info.bankCount, 0);
    ASSERT_EQ(r.info.rowsRead, 1);
    EXPECT_EQ(r.rows[0].ID, 4);
    EXPECT_EQ(r.rows[1].ID, 0);
}

TEST_F(WorkerTest, RepeatIsDroppedUnlessForcedAndCommandsAreNeverDropped)
{
    CAppGuiDatabase w(0, 200);   // long period: the posts below all wait together
    Start(w);
    const AppDbRequest a = BankRequest(1);
    EXPECT_GT(w.SetParams(false, a), 0u);
    EXPECT_EQ(w.SetParams(false, a), 0u);      // same request again
    EXPECT_GT(w.SetParams(true, a), 0u);       // forced

    AppDbRequest add = BankRequest(1, APPDB_OP_INSERT);
    add.command = {{"INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (?, ?, ?);",
                    {int64_t{1}, int64_t{5000000}, std::string("first")}}};
    ASSERT_GT(w.SetParams(true, add), 0u);
    add.command[0].params[2] = std::string("second");
    ASSERT_GT(w.SetParams(true, add), 0u);
    const uint64_t last = w.SetParams(true, BankRequest(2));
    ASSERT_GT(last, 0u);

    Result r;
    ASSERT_TRUE(WaitIdleResult(w, r, last));
    EXPECT_EQ(r.info.listSeq, last);           // the last list wins
    EXPECT_EQ(r.info.rowsRead, 1);
    EXPECT_EQ(r.rows[0].ID, 4);
    // Both adds ran, in the order posted.
    EXPECT_EQ(Q("SELECT group_concat(Name, ',') FROM (SELECT Name FROM tbl_Memorie WHERE FreqHz = 5000000 ORDER BY ID);"),
              "first,second");
    EXPECT_EQ(r.info.lastInsertId, std::stoll(Q("SELECT MAX(ID) FROM tbl_Memorie;")));
    EXPECT_FALSE(w.Busy());
}

TEST_F(WorkerTest, TextsAreBoundNotSpliced)
{
    CAppGuiDatabase w(0, 5);
    Start(w);
    const std::string evil = "x' WHERE 0; DELETE FROM tbl_Memorie; --";
    const std::string cote = "C\xC3\xB4te d'Ivoire";
    Result r;
    for (const std::string& name : {evil, cote}) {
        AppDbRequest add = BankRequest(1, APPDB_OP_INSERT);
        add.command = {{"INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (?, ?, ?);",
                        {int64_t{1}, int64_t{4000000}, name}}};
        Run(w, add, r);
        EXPECT_EQ(r.info.errors, 0);
        EXPECT_GT(r.info.lastInsertId, 5);
    }
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_Memorie;"), "7");
    EXPECT_EQ(Q("SELECT hex(Name) FROM tbl_Memorie WHERE ID = " + std::to_string(r.info.lastInsertId) + ";"),
              "43C3B4746520642749766F697265");

    // A second statement inside one text is refused, not run.
    AppDbRequest two = BankRequest(1, APPDB_OP_EXECUTE);
    two.command = {{"UPDATE tbl_Memorie SET Name = 'z' WHERE ID = 1; DELETE FROM tbl_Memorie;", {}}};
    Run(w, two, r);
    EXPECT_EQ(r.info.errors & APPDB_ERR_COMMAND, APPDB_ERR_COMMAND);
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_Memorie;"), "7");
    EXPECT_EQ(Q("SELECT Name FROM tbl_Memorie WHERE ID = 1;"), "A");
}

TEST_F(WorkerTest, CommandOfSeveralStatementsIsAllOrNothing)
{
    CAppGuiDatabase w(0, 5);
    Start(w);
    Result r;
    AppDbRequest del = BankRequest(1, APPDB_OP_EXECUTE_BANKS);
    del.command = {{"DELETE FROM tbl_DescBanchi WHERE idBanco = ?;", {int64_t{5}}},
                   {"DELETE FROM no_such_table WHERE idBanco = ?;", {int64_t{5}}}};
    Run(w, del, r);
    EXPECT_NE(r.info.errors & APPDB_ERR_COMMAND, 0);
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_DescBanchi WHERE idBanco = 5;"), "1");
    EXPECT_EQ(r.info.bankCount, 6);

    del.command[1].sql = "DELETE FROM tbl_Memorie WHERE idBanco = ?;";
    del.command[0].params = {int64_t{1}};
    del.command[1].params = {int64_t{1}};
    Run(w, del, r);
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_DescBanchi WHERE idBanco = 1;"), "0");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 1;"), "0");
    EXPECT_EQ(r.info.bankCount, 5);
    EXPECT_EQ(r.banks[0].idBanco, 2);
    EXPECT_EQ(r.info.rowsRead, 0);
}

TEST_F(WorkerTest, SelectedRowAndPassbandIds)
{
    // Rows 0-9 at 1000 Hz steps; index 5 inside the passband, index 7 at the
    // tuned frequency.
    std::string sql = "DELETE FROM tbl_Memorie;";
    for (int i = 0; i < 10; ++i)
        sql += "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz) VALUES (" + std::to_string(100 + i) + ", 3, " +
               std::to_string(10000 + 1000 * i) + ");";
    Q(sql);
    CAppGuiDatabase w(0, 5);
    Start(w);
    Result r;
    AppDbRequest q = BankRequest(3);
    q.tuned = 17000;
    q.low = 14500;
    q.high = 17000;
    Run(w, q, r);
    EXPECT_EQ(r.info.selectedRow, 7);
    EXPECT_EQ(r.info.passbandIds, (std::vector<int64_t>{105, 106, 107}));

    // Nothing at the tuned frequency: the first row in the passband.
    q.tuned = 999;
    Run(w, q, r);
    EXPECT_EQ(r.info.selectedRow, 5);
    // Neither: the selection stays.
    q.low = q.high = 0;
    Run(w, q, r);
    EXPECT_EQ(r.info.selectedRow, 5);
    EXPECT_TRUE(r.info.passbandIds.empty());
}

TEST_F(WorkerTest, AtMostFiftyThousandRows)
{
    Q("DELETE FROM tbl_Memorie;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
      "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz) SELECT i, 7, CASE WHEN i = 55000 THEN 123 ELSE 1000 + i END FROM n;");
    CAppGuiDatabase w(0, 5);
    Start(w);
    Result r;
    AppDbRequest q = BankRequest(7);
    q.tuned = 123;
    Run(w, q, r);
    EXPECT_EQ(r.info.rowsRead, kMemoryRowsMax);
    EXPECT_EQ(r.info.total, 60000);
    EXPECT_EQ(r.rows[kMemoryRowsMax - 1].ID, kMemoryRowsMax);
    EXPECT_EQ(r.rows[kMemoryRowsMax].ID, 0);
    EXPECT_EQ(r.info.selectedRow, -1);    // the matching row is beyond the 50,000th

    // A shorter result after a long one leaves no stale rows behind it.
    Run(w, BankRequest(1), r);
    EXPECT_EQ(r.info.rowsRead, 0);
    EXPECT_EQ(r.rows[0].ID, 0);
    Run(w, q, r);
    Run(w, BankRequest(99), r);
    EXPECT_EQ(r.rows[0].ID, 0);
}

TEST_F(WorkerTest, BanksAndTextFields)
{
    const std::string name70(70, 'n');
    // 62 ASCII bytes then a 4-byte character: the character does not fit
    // into 63 bytes and is dropped whole.
    const std::string utf = std::string(62, 'a') + "\xF0\x9F\x93\xBB" + "tail";
    Q("INSERT INTO tbl_DescBanchi (idBanco, Desc, Type) VALUES (40, '', 'User');"
      "INSERT INTO tbl_DescBanchi (idBanco, Desc, Type) VALUES (41, 'ABCDEFGHIJKLMNOP', 'T');"
      "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz, Name, ChDescDab) VALUES (50, 9, 1, '" + name70 + "', '" + utf +
      "');");
    CAppGuiDatabase w(0, 5);
    Start(w);
    Result r;
    Run(w, BankRequest(9, APPDB_OP_EXECUTE_BANKS), r);
    ASSERT_EQ(r.info.bankCount, 8);
    EXPECT_STREQ(r.banks[6].Desc, "Bank40");
    EXPECT_STREQ(r.banks[7].Desc, "ABCDEFGHIJK");
    ASSERT_EQ(r.info.rowsRead, 1);
    EXPECT_EQ(std::string(r.rows[0].Name), name70.substr(0, 63));
    EXPECT_EQ(std::string(r.rows[0].ChDescDab), std::string(62, 'a'));
}

TEST_F(WorkerTest, BankFullRefusesInsert)
{
    Q("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
      "INSERT INTO tbl_Memorie (idBanco, FreqHz) SELECT 8, i FROM n;");
    CAppGuiDatabase w(0, 5);
    Start(w);
    Result r;
    AppDbRequest add = BankRequest(8, APPDB_OP_INSERT);
    add.insertBank = 8;
    add.command = {{"INSERT INTO tbl_Memorie (idBanco, FreqHz) VALUES (?, ?);", {int64_t{8}, int64_t{1}}}};
    Run(w, add, r);
    EXPECT_EQ(r.info.errors, APPDB_ERR_BANK_FULL);
    EXPECT_EQ(r.info.lastInsertId, 0);
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 8;"), "50000");
    // The bit belongs to that result only.
    Run(w, BankRequest(8), r);
    EXPECT_EQ(r.info.errors, 0);
    // One deleted row makes room.
    Q("UPDATE tbl_Memorie SET Enabled = 'false' WHERE idBanco = 8 AND FreqHz = 1;");
    Run(w, add, r);
    EXPECT_EQ(r.info.errors, 0);
    EXPECT_GT(r.info.lastInsertId, 0);
}

TEST_F(WorkerTest, MissingDatabaseReportsAndStaysUsable)
{
    fs::remove(StationDb());
    CAppGuiDatabase w(0, 5);
    Start(w);
    Result r;
    Run(w, BankRequest(1, APPDB_OP_EXECUTE_BANKS), r);
    EXPECT_EQ(r.info.errors, APPDB_ERR_OPEN | APPDB_ERR_COMMAND);
    EXPECT_EQ(r.info.total, -1);
    EXPECT_EQ(r.info.rowsRead, 0);
    EXPECT_EQ(r.info.bankCount, 0);
    EXPECT_FALSE(fs::exists(StationDb()));   // never created
}

TEST_F(WorkerTest, BadListQuerySetsPrepareError)
{
    CAppGuiDatabase w(0, 5);
    Start(w);
    Result r;
    AppDbRequest q = BankRequest(1);
    q.list.sql = "SELECT nothing FROM nowhere;";
    q.list.params.clear();
    Run(w, q, r);
    EXPECT_EQ(r.info.errors, APPDB_ERR_PREPARE);
    EXPECT_EQ(r.info.rowsRead, 0);
    // Errors accumulate.
    Run(w, BankRequest(1), r);
    EXPECT_EQ(r.info.errors, APPDB_ERR_PREPARE);
    EXPECT_EQ(w.Errors(), APPDB_ERR_PREPARE);
}

TEST_F(WorkerTest, RequestWithoutListIsIgnored)
{
    CAppGuiDatabase w(0, 5);
    Start(w);
    AppDbRequest q = BankRequest(1);
    q.list = {};
    EXPECT_EQ(w.SetParams(true, q), 0u);
    q = BankRequest(1);
    q.count = {};
    EXPECT_EQ(w.SetParams(true, q), 0u);
}

// The count is reused across retunes only while nothing changed it: a write
// by another process (the sqlite3 tool, as the importer would), by another
// connection of this process and by the worker itself each show in the next
// total; a different count query is run, not answered from the last one.
TEST_F(WorkerTest, TotalFollowsEveryWriterOfTheFile)
{
    CAppGuiDatabase w(0, 5), other(1, 5);
    Start(w);
    Start(other);
    Result r;
    Run(w, BankRequest(1), r);
    EXPECT_EQ(r.info.total, 4);

    Q("INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (1, 5000000, 'cli');");
    Run(w, BankRequest(1), r);
    EXPECT_EQ(r.info.total, 5);
    EXPECT_EQ(r.info.rowsRead, 4);

    AppDbRequest del = BankRequest(1, APPDB_OP_EXECUTE);
    del.command = {{"DELETE FROM tbl_Memorie WHERE Name = ?;", {std::string("cli")}}};
    Run(other, del, r);
    Run(w, BankRequest(1), r);
    EXPECT_EQ(r.info.total, 4);

    AppDbRequest add = BankRequest(1, APPDB_OP_INSERT);
    add.command = {{"INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (1, 4000000, 'own');", {}}};
    Run(w, add, r);
    EXPECT_EQ(r.info.total, 5);
    Run(w, BankRequest(1), r);
    EXPECT_EQ(r.info.total, 5);

    Run(w, BankRequest(2), r);
    EXPECT_EQ(r.info.total, 1);
    Run(w, BankRequest(1), r);
    EXPECT_EQ(r.info.total, 5);
}

TEST(MemoryTexts, Utf8CutAndFrequency)
{
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"ab\xC3\xA9", 3, "ab"},            // 2-byte character across the cut
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"\xF0\x9F\x93\xBBx", 3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Truncate(c.in, c.max), c.out) << c.in;
        char field[16];
        std::memset(field, 'Z', sizeof field);
        AppCopyTextCut(field, c.max + 1, c.in.c_str());
        EXPECT_EQ(std::string(field), c.out);
    }
    char f[4] = "zz";
    AppCopyTextCut(f, sizeof f, nullptr);
    EXPECT_STREQ(f, "");

    EXPECT_EQ(FreqHzFromDouble(2050.2 * 1000.0), 2050200);     // 2050199.9999999998
    EXPECT_EQ(FreqHzFromDouble(9420.5 * 1000.0), 9420500);
    EXPECT_EQ(FreqHzFromDouble(1000.7), 1000);                 // a real fraction is cut
    EXPECT_EQ(FreqHzFromDouble(-5.5), -5);
    EXPECT_EQ(FreqHzFromDouble(1e12), INT32_MAX);
}

} // namespace
