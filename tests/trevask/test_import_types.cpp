// Each file type imported by the program through a pipe: the bank's rows and
// the printed counts equal those of the independent reference reader.
#include "TrevaskTestUtil.h"

using namespace trevasktest;

namespace {

struct TypeCase {
    const char* type;
    char letter;
    const char* file;
    int64_t bank;
};

const TypeCase kCases[] = {
    {"EiBi", 'b', "sked-b24.csv", 115},   {"KALVEX", 'e', "memories.xml", 125},
    {"HFCC", 'h', "B24all.txt", 140},     {"ILG", 'i', "ilg-b24.csv", 150},
    {"TALWYN", 'p', "memories.txt", 170}, {"SWSKEDS", 's', "swskeds.csv", 185},
};

class ImportTypeTest : public RunFolderTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ImportTypeTest, BankRowsAndCountsEqualReferenceReader)
{
    const TypeCase& c = GetParam();
    MakeFixtures();
    const fs::path file = Folder(c.type) / c.file;
    const fs::path sites = std::string(c.type) == "HFCC" ? Folder(c.type) / "site.txt" : fs::path();
    const Expected e = ReferenceRead(c.type, file, c.bank, sites);
    ASSERT_GT(e.inserted, 0);

    // Letter, no custom bank name, ENTER to start, then close.
    const RunResult r = RunTrevask(base, std::string(1, c.letter) + "\n\n\nc");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "escape bytes in piped output";

    int processed, inserted, skipped;
    PrintedCounts(r.out, processed, inserted, skipped);
    EXPECT_EQ(processed, e.processed) << r.out;
    EXPECT_EQ(inserted, e.inserted);
    EXPECT_EQ(skipped, e.skipped);

    const std::vector<std::string> rows = BankRows(StationDb(), c.bank);
    EXPECT_EQ(rows.size(), e.rows.size());
    for (size_t i = 0; i < std::min(rows.size(), e.rows.size()); ++i)
        EXPECT_EQ(rows[i], e.rows[i]) << "row " << i;

    EXPECT_EQ(Query(StationDb(), "SELECT Desc || '|' || Type FROM tbl_DescBanchi WHERE idBanco = " +
                                     std::to_string(c.bank) + ";"),
              std::string(c.type) + "|" + c.type);
    EXPECT_EQ(Query(StationDb(), "PRAGMA integrity_check;"), "ok");
    // One backup of the database as it was before the import.
    int backups = 0;
    for (const auto& entry : fs::directory_iterator(base / "db/backup"))
        backups += entry.path().filename().string().rfind("ibak-", 0) == 0;
    EXPECT_EQ(backups, 1);

    if (std::string(c.type) == "HFCC") {
        // The sites were reloaded from site.txt: the data lines between the
        // second and third separators, the short one skipped with a message.
        EXPECT_NE(r.out.find("site.txt: line 9 is too short, skipped."), std::string::npos) << r.out;
        EXPECT_EQ(Query(CodesDb(), "SELECT group_concat(code, ',') FROM (SELECT code FROM tbl_HFCC_Sites ORDER BY id);"),
                  "ABC,DEF,GHI,JKL,ABC");
        EXPECT_EQ(Query(CodesDb(), "SELECT siteName FROM tbl_HFCC_Sites WHERE code = 'ABC' ORDER BY id LIMIT 1;"),
                  "Woofer'ton                    ");
    }
}

// A later HFCC run rewrites the site table from its own site.txt, and
// without a site.txt leaves it empty: names and positions are then unknown.
TEST_F(RunFolderTest, HfccSitesAreReloadedEveryRun)
{
    MakeFixtures();
    ASSERT_EQ(RunTrevask(base, "h\n\n\nc").status, 0);
    fs::remove(Folder("HFCC") / "site.txt");
    const RunResult r = RunTrevask(base, "h\n\n\nc");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("File 'site.txt' not found, site data will not be imported."), std::string::npos);
    EXPECT_EQ(Query(CodesDb(), "SELECT COUNT(*) FROM tbl_HFCC_Sites;"), "0");
    EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 140 AND (Name <> '' OR "
                                 "latitude <> -361 OR longitude <> -361);"),
              "0");
    const Expected e = ReferenceRead("HFCC", Folder("HFCC") / "B24all.txt", 140, Folder("HFCC") / "site.txt");
    EXPECT_EQ(BankRows(StationDb(), 140), e.rows);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ImportTypeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.type); });

// A second import into the same bank replaces its rows; the new IDs follow
// the highest ID left in the table.
TEST_F(RunFolderTest, ReimportReplacesBankAndContinuesIds)
{
    MakeFixtures();
    Query(StationDb(), "INSERT INTO tbl_Memorie(idBanco, FreqHz, Name) VALUES (1, 1000, 'keep'), (1, 2000, 'keep2');");
    ASSERT_EQ(RunTrevask(base, "b\n\n\nc").status, 0);
    const std::string firstCount = Query(StationDb(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 115;");
    const RunResult again = RunTrevask(base, "b\n\n\nc");
    ASSERT_EQ(again.status, 0);
    int processed, inserted, skipped;
    PrintedCounts(again.out, processed, inserted, skipped);
    EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 115;"), firstCount);
    EXPECT_EQ(std::to_string(inserted), firstCount);
    // The old rows are gone; the new ones start right after the rows kept.
    EXPECT_EQ(Query(StationDb(), "SELECT MIN(ID) FROM tbl_Memorie WHERE idBanco = 115;"), "3");
    EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = 1;"), "2");
}

// A file without usable records leaves an existing bank and its memories.
TEST_F(RunFolderTest, NothingToImportKeepsExistingBank)
{
    MakeFixtures();
    ASSERT_EQ(RunTrevask(base, "b\n\n\nc").status, 0);
    const std::vector<std::string> before = BankRows(StationDb(), 115);
    ASSERT_FALSE(before.empty());
    WriteFile(Folder("EiBi") / "sked-b24.csv", "no header here\n6070;0000-2400;;CAN;x;E;NAm;;1;;\nkHz:\n");
    const RunResult r = RunTrevask(base, "b\n\n\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("No valid data to import, press ENTER to continue."), std::string::npos);
    EXPECT_EQ(BankRows(StationDb(), 115), before);
    EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_DescBanchi WHERE idBanco = 115;"), "1");
}

// A station database below version 6 is refused before anything is read.
TEST_F(RunFolderTest, OldDatabaseVersionIsRefused)
{
    MakeFixtures();
    Query(StationDb(), "UPDATE tbl_Configurazioni SET valore = '5' WHERE Proprieta = 'VersioneDB';");
    const RunResult r = RunTrevask(base, "b\n\n\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Management error using database 'dbOrvane.db' (dborvane.db: wrong version)"),
              std::string::npos);
    EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_Memorie;"), "0");
    EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_DescBanchi WHERE idBanco = 115;"), "0");
}

// A malformed spreadsheet ends the run with the type's error line; so does
// one nested far deeper than the format (700 KB of unclosed elements).
TEST_F(RunFolderTest, MalformedXmlReportsParserError)
{
    std::string deep = "<Workbook><Worksheet><Table><Row><Cell><Data>";
    for (int i = 0; i < 700000 / 3; ++i)
        deep += "<a>";
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"<Workbook><Worksheet><Table><Row>", "Import xml Kalvex Error: "},
        {deep, "Import xml Kalvex Error: elements nested too deeply"},
    };
    for (const auto& c : cases) {
        fs::remove_all(Folder("KALVEX"));
        fs::create_directories(Folder("KALVEX"));
        WriteFile(Folder("KALVEX") / "broken.xml", c.text);
        const RunResult r = RunTrevask(base, "e\n\n\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(Query(StationDb(), "SELECT COUNT(*) FROM tbl_DescBanchi WHERE idBanco = 125;"), "0");
    }
}

} // namespace
