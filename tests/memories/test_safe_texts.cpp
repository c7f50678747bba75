// Texts from outside (typed names, bank labels, search terms) and
// coordinates reach the database only as bound values: stored byte for
// byte, never changing the statement, under any number locale.
#include <gtest/gtest.h>

#include <clocale>

#include "MemoryTestUtil.h"
#include "memories/AppGuiMemories.h"
#include "memories/MemoryCommands.h"
#include "memories/MemoryQueries.h"

using namespace memtest;

namespace {

// Holds bytes above 0x7F and an apostrophe, so storing it checks both multibyte text and quoting;
// the search at the end looks for "d'I" inside it.
const std::string kCote = "C\xC3\xB4te d'Ivoire";
// A single quote followed by statement text: it must come back as the stored name with every other
// row unchanged, which shows it was bound and never spliced into SQL.
const std::string kEvil = "x' WHERE 0; DELETE FROM tbl_Memorie; --";

// Seeds three memories in two banks, starts a database worker for each test and keeps a memories
// model whose BuildQueries output goes with every posted request.
class SafeTextsTest : public MemoryDbTest {
protected:
    std::string Extra() override
    {
        // Rows 1 and 2 are in bank 1 and row 3 is in bank 2; the checks below compare against
        // exactly these values.
        return "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz, Name) VALUES (1, 1, 6000000, 'one'), "
               "(2, 1, 7000000, 'two'), (3, 2, 9000000, 'three');";
    }
    void SetUp() override
    {
        MemoryDbTest::SetUp();
        w = std::make_unique<CAppGuiDatabase>(0, 1);
        w->Start();
        // The model is pointed at bank 1 with no filter before any Post, so every request built
        // from it carries queries for that state.
        memories.bankIds[0] = 1;
        memories.filter = MEMFILTER_NONE;
    }

    // Posts a command with the memory table's queries, as the window does.
    void Post(int16_t op, AppDbCommand cmd, int32_t insertBank = 0)
    {
        AppDbRequest r;
        r.op = op;
        r.command = std::move(cmd);
        r.insertBank = insertBank;
        memories.BuildQueries(&r.list, &r.count, 0, 0);
        // A sequence of zero means the request was not taken; WaitIdleResult fills res with the
        // result of that very sequence. An ASSERT failure here leaves only Post, not the test.
        const uint64_t seq = w->SetParams(true, r);
        ASSERT_GT(seq, 0u);
        ASSERT_TRUE(WaitIdleResult(*w, res, seq));
    }
    // hex(Name) makes names compare byte for byte. ORDER BY ID keeps snapshots comparable. The
    // where text is spliced in, so only conditions written by the test go here.
    std::string Rows(const std::string& where) { return Q("SELECT ID, idBanco, FreqHz, hex(Name), Enabled FROM tbl_Memorie WHERE " + where + " ORDER BY ID;"); }

    std::unique_ptr<CAppGuiDatabase> w;
    CAppGuiMemories memories{nullptr, 0};
    Result res;
};

TEST_F(SafeTextsTest, AddSaveRenameSearch)
{
    // A where of "1" is always true, so this snapshots every row.
    const std::string before = Rows("1");
    const std::string banksBefore = Q("SELECT idBanco, Desc FROM tbl_DescBanchi WHERE idBanco <> 3 ORDER BY idBanco;");

    // Add: exactly one more row, its name as typed.
    for (const std::string& name : {kCote, kEvil}) {
        const std::string others = Rows("1");
        Post(APPDB_OP_INSERT, MemoryAddCommand(1, 9420000.0, name.c_str(), "", 1, 0, -361.0f, -361.0f), 1);
        ASSERT_EQ(res.info.errors, 0);
        // lastInsertId identifies the new row; checking that all other rows equal the snapshot
        // shows the name touched nothing else.
        const std::string id = std::to_string(res.info.lastInsertId);
        EXPECT_EQ(Rows("ID <> " + id), others);
        std::string hex;
        // Builds the uppercase hex that SQLite hex() returns, one pair per byte: an apostrophe
        // (0x27) becomes "27".
        for (unsigned char c : name) {
            char b[3];
            std::snprintf(b, sizeof b, "%02X", c);
            hex += b;
        }
        EXPECT_EQ(Q("SELECT hex(Name) FROM tbl_Memorie WHERE ID = " + id + ";"), hex);
    }
    // Three seeded rows plus the two added ones.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_Memorie;"), "5");
    EXPECT_EQ(Rows("ID <= 3"), before);

    // Save the evil name over row 1: only row 1 changes.
    Post(APPDB_OP_EXECUTE, MemoryUpdateCommand(1, 6000000.0, kEvil.c_str(), "d'x", 6, 1, 0, 1.0f, 2.0f));
    EXPECT_EQ(res.info.errors, 0);
    EXPECT_EQ(Q("SELECT Name, ChDescDab, idModo FROM tbl_Memorie WHERE ID = 1;"), kEvil + "|d'x|6");
    // Rows 2 and 3 must still hold their seeded values, with Enabled stored as the text 'true'.
    EXPECT_EQ(Rows("ID IN (2, 3)"), Q("SELECT 2, 1, 7000000, hex('two'), 'true' UNION ALL SELECT 3, 2, 9000000, hex('three'), 'true';"));

    // Rename bank 3 to "'--": every other bank keeps its name.
    Post(APPDB_OP_EXECUTE_BANKS, BankRenameCommand(3, "'--"));
    EXPECT_EQ(Q("SELECT Desc FROM tbl_DescBanchi WHERE idBanco = 3;"), "'--");
    EXPECT_EQ(Q("SELECT idBanco, Desc FROM tbl_DescBanchi WHERE idBanco <> 3 ORDER BY idBanco;"), banksBefore);
    EXPECT_GE(res.info.bankCount, 6);

    // Search "d'I" finds the added row.
    memories.searchMode = true;
    // Among the stored names, only kCote contains "d'I", so a search that keeps the quote intact
    // finds exactly one row.
    std::snprintf(memories.searchName, sizeof memories.searchName, "%s", "d'I");
    Post(APPDB_OP_REFRESH, {});
    ASSERT_EQ(res.info.rowsRead, 1);
    EXPECT_EQ(std::string(res.rows[0].Name), kCote);
}

TEST_F(SafeTextsTest, LongNamesAreCutBetweenCharacters)
{
    // 61 ASCII bytes, then 3-byte characters: 70 bytes in all; 63 bytes
    // would split the first of them.
    const std::string name = std::string(61, 'a') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    ASSERT_EQ(name.size(), 70u);
    Post(APPDB_OP_INSERT, MemoryAddCommand(1, 1000.0, name.c_str(), name.c_str(), 1, 0, 0.0f, 0.0f), 1);
    const std::string id = std::to_string(res.info.lastInsertId);
    // Casting to BLOB makes length() count bytes rather than characters; the name and the second
    // text are cut the same way.
    EXPECT_EQ(Q("SELECT length(CAST(Name AS BLOB)), length(CAST(ChDescDab AS BLOB)) FROM tbl_Memorie WHERE ID = " + id + ";"),
              "61|61");
    // A bank label keeps at most ten bytes.
    Post(APPDB_OP_EXECUTE_BANKS, BankRenameCommand(2, "abcdefghi\xC3\xA9"));
    // Nine ASCII bytes plus a two-byte sequence make 11 bytes. Ten would split that sequence, so
    // nine are kept.
    EXPECT_EQ(Q("SELECT Desc FROM tbl_DescBanchi WHERE idBanco = 2;"), "abcdefghi");
}

TEST_F(SafeTextsTest, CoordinatesAndFrequencyUnderACommaLocale)
{
    // The pointer setlocale returns can be overwritten by the next call, so the name is copied
    // into a string before the locale is switched.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    // In this locale the decimal separator is a comma, so a number written into SQL text would
    // read "9,25". The stored values show the numbers were bound.
    Post(APPDB_OP_INSERT, MemoryAddCommand(1, 2050.2 * 1000.0, "x", "", 1, 0, 9.25f, 45.5f), 1);
    // Restored before the checks, so Q and the tests that follow run in the saved locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(res.info.errors, 0);
    const std::string id = std::to_string(res.info.lastInsertId);
    EXPECT_EQ(Q("SELECT FreqHz, longitude, latitude FROM tbl_Memorie WHERE ID = " + id + ";"), "2050200|9.25|45.5");
}

TEST_F(SafeTextsTest, BankDeleteKinds)
{
    // Soft delete of one memory.
    Post(APPDB_OP_EXECUTE, MemoryDeleteCommand(3));
    // A memory delete is soft: the row stays, disabled, with idxMemoria set to -1.
    EXPECT_EQ(Q("SELECT Enabled, idxMemoria FROM tbl_Memorie WHERE ID = 3;"), "false|-1");
    Post(APPDB_OP_EXECUTE_BANKS, BankDeleteCommand(2, 2));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 2;"), "0");
    // With these arguments the bank's memories go but its label row stays; with (1, 1) below, both
    // go.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_DescBanchi WHERE idBanco = 2;"), "1");
    Post(APPDB_OP_EXECUTE_BANKS, BankDeleteCommand(1, 1));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 1;"), "0");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM tbl_DescBanchi WHERE idBanco = 1;"), "0");
    // These argument pairs build no command at all.
    EXPECT_TRUE(BankDeleteCommand(0, 1).empty());
    EXPECT_TRUE(BankDeleteCommand(5, 3).empty());
    EXPECT_TRUE(BankRenameCommand(0, "x").empty());
}

} // namespace
