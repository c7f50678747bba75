// The channel windows' memory tables in the running program on the emulated
// board: every window lists its bank as the sqlite3 tool reads the same
// file, without worker errors; the "Mem" button opens the manager flag; a
// program without any database runs and ends normally with the worker's
// open error reported.
#include "channel/ChannelProgramFixture.h"
#include "channel/MemoriesProgramUtil.h"

#include <cstdlib>

namespace {

using namespace channel_test;

class ChannelMemories : public ChannelProgram {
protected:
    fs::path Db() const { return _dir / "db" / "dborvane.db"; }

    // The station database: the default copy with memories in banks 1
    // (HF, a duplicate and a deleted row), 2 (VHF) and 150 (imported).
    void MakeDb()
    {
        fs::copy_file(_dir / "db" / "default" / ".dborvane.db", Db());
        const std::string out = Cli(
            Db(), "INSERT INTO tbl_DescBanchi (idBanco, Desc, Type) VALUES (150, 'EiBi', 'Import');"
                  "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz, Name, idModo) VALUES "
                  "(11, 1, 9420000, 'Greece', 1), (12, 1, 6000000, 'C\xC3\xB4te d''Ivoire', 1),"
                  "(13, 1, 6000000, 'C\xC3\xB4te d''Ivoire', 1), (14, 1, 14200000, 'Tone', 6),"
                  "(15, 1, 90000000, 'FM above the band', 7), (21, 2, 98500000, 'FM', 8),"
                  "(22, 2, 60000000, 'below the band', 1), (31, 150, 11000000, 'Imported', 1);"
                  "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz, Name, Enabled) VALUES (16, 1, 7000000, 'gone', 'false');");
        ASSERT_EQ(out, "");
    }

    // The IDs the window should list, read by the sqlite3 tool.
    std::string CliIds(int bank, bool hf)
    {
        return Cli(Db(), "SELECT group_concat(ID, ',') FROM (SELECT MIN(ID) AS ID, FreqHz FROM tbl_Memorie WHERE "
                         "idBanco = " + std::to_string(bank) + " AND Enabled = 'true' AND FreqHz " +
                             (hf ? "<=" : ">=") +
                             " 70000000 GROUP BY FreqHz, Name, idModo ORDER BY FreqHz, ID);");
    }

    static std::string DumpIds(const json_read::Value& m)
    {
        std::string s;
        for (const auto& r : m["rows"].items)
            s += (s.empty() ? "" : ",") + std::to_string(static_cast<long long>(r["ID"].Num()));
        return s;
    }
};

TEST_F(ChannelMemories, EveryWindowListsItsBankAsTheDatabaseHoldsIt)
{
    MakeDb();
    _status.vhf1Enable = 1;
    // VHF 1 shows bank 2 on its first button.
    for (int i = 0; i < 6; ++i)
        _block.bankId[2][i] = 2 + i;
    _block.memFilterMode[0] = 0;
    _block.memFilterMode[2] = 0;
    WriteFiles({"HF 1", "VHF 1"});
    const gui_test::RunResult r = Run(F(120), FS(60) + " click @\"HF 1/Mem\"\n" + FS(110) + " dump " +
                                                  Path("late.json").string() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json_read::Value d = Dump("late.json");
    const auto& hf = Memories(d, "HF 1");
    EXPECT_EQ(hf["errors"].Num(), 0.0);
    EXPECT_EQ(hf["currentBank"].Num(), 1.0);
    EXPECT_EQ(DumpIds(hf), CliIds(1, true));
    EXPECT_EQ(DumpIds(hf), "12,11,14");
    EXPECT_EQ(hf["rowsShown"].Num(), 3.0);
    EXPECT_EQ(hf["total"].Num(), 5.0);     // distinct memories of the bank, the deleted one included
    EXPECT_EQ(hf["rows"][0]["Name"].Str(), "C\xC3\xB4te d'Ivoire");
    EXPECT_TRUE(hf["managerOpen"].Bool());
    // The bank list as the database holds it.
    const std::string banks = Cli(Db(), "SELECT group_concat(idBanco, ',') FROM (SELECT idBanco FROM tbl_DescBanchi "
                                        "ORDER BY idBanco);");
    std::string dumped;
    for (const auto& b : hf["banks"].items)
        dumped += (dumped.empty() ? "" : ",") + std::to_string(static_cast<int>(b["id"].Num()));
    EXPECT_EQ(dumped, banks);
    EXPECT_EQ(hf["banks"][0]["desc"].Str(), "HF");

    const auto& vhf = Memories(d, "VHF 1");
    EXPECT_EQ(vhf["errors"].Num(), 0.0);
    EXPECT_EQ(vhf["currentBank"].Num(), 2.0);
    EXPECT_EQ(DumpIds(vhf), CliIds(2, false));
    EXPECT_EQ(DumpIds(vhf), "21");
    EXPECT_FALSE(vhf["managerOpen"].Bool());
}

TEST_F(ChannelMemories, NoDatabaseAtAll)
{
    fs::remove(_dir / "db" / "default" / ".dborvane.db");
    WriteFiles();
    const gui_test::RunResult r = Run(F(60), "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(Db()));
    const json_read::Value d = Dump();
    const auto& hf = Memories(d, "HF 1");
    EXPECT_EQ(static_cast<int>(hf["errors"].Num()) & 0x100, 0x100);
    EXPECT_EQ(hf["rowsShown"].Num(), 0.0);
}

} // namespace
