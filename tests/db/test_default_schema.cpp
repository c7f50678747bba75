// The default station database the build generates into the run folder, and
// the upgrade of a fresh copy of it with the shipped scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DbTestUtil.h"
#include "db/UpdateDB.h"

using namespace dbtest;

namespace {

// Checks the default station database that the build places in the run folder, and the first-start
// upgrade of a copy of it. RunDefault and RunScripts name the built file and the shipped scripts
// there, and Columns lists a table's column names in declaration order for exact comparison. The
// DefaultSchema tests only read the built file; DefaultCopyTest copies it into the fixture's
// temporary folder first, so writes and the upgrade never touch the build's own file.
fs::path RunDefault()
{
    return fs::path(ORVANE_RUN_DIR) / "db/default/.dborvane.db";
}

fs::path RunScripts()
{
    return fs::path(ORVANE_RUN_DIR) / "db/script";
}

std::string Columns(const fs::path& db, const std::string& table)
{
    return Query(db, "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('" + table +
                         "') ORDER BY cid);");
}

TEST(DefaultSchema, GeneratedFileIsASoundDatabase)
{
    ASSERT_TRUE(fs::is_regular_file(RunDefault())) << RunDefault();
    EXPECT_EQ(Query(RunDefault(), "PRAGMA integrity_check;"), "ok");
    // The list is sorted by name and includes sqlite_sequence, which SQLite creates only once a
    // table uses AUTOINCREMENT.
    EXPECT_EQ(Query(RunDefault(), "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                                  "WHERE type = 'table' ORDER BY name);"),
              "sqlite_sequence,tbl_Configurazioni,tbl_DescBanchi,tbl_Memorie,tbl_Modi,tbl_RecSchedule");
}

TEST(DefaultSchema, TablesHaveTheirColumns)
{
    const fs::path db = RunDefault();
    EXPECT_EQ(Columns(db, "tbl_DescBanchi"), "idBanco,Desc,Type");     // read by position
    EXPECT_EQ(Columns(db, "tbl_Modi"), "idModo,Desc");
    EXPECT_EQ(Columns(db, "tbl_Configurazioni"), "Proprieta,valore");
    EXPECT_EQ(Columns(db, "tbl_RecSchedule"),
              "ID,idx,Status,StartTime,StopTime,StartDate,StopDate,TimeType,FreqHz,Channels,SampleRate,NameRec,Note");
    const std::string memorie = Columns(db, "tbl_Memorie");
    const char* needed[] = {"ID", "idBanco", "idxMemoria", "FreqHz", "Name", "ChDescDab", "idModo", "IdStazioneDab",
                            "latitude", "longitude", "TimeUTC", "Days", "ITU", "LANG", "TARGET", "ITUdsc", "LANGdsc",
                            "TARGETdsc", "StartDate", "StopDate", "LastHeard", "Note", "PCODE", "REMARKS", "Enabled"};
    for (const char* c : needed) {
        // Only presence is checked here, not order or extra columns; wrapping the list and each
        // name in commas keeps a name such as ITU from matching inside ITUdsc.
        const std::string list = "," + memorie + ",";
        EXPECT_NE(list.find("," + std::string(c) + ","), std::string::npos) << c;
    }
    // AUTOINCREMENT keeps the IDs of deleted rows from being handed out again.
    EXPECT_EQ(Query(db, "SELECT sql LIKE '%AUTOINCREMENT%' FROM sqlite_master WHERE name = 'tbl_Memorie';"), "1");
    EXPECT_EQ(Query(db, "SELECT sql LIKE '%AUTOINCREMENT%' FROM sqlite_master WHERE name = 'tbl_RecSchedule';"), "1");
}

TEST(DefaultSchema, ModesAreKeyedByTheDemodulationCodes)
{
    EXPECT_EQ(Query(RunDefault(), "SELECT group_concat(idModo || '=' || Desc, ',') FROM "
                                  "(SELECT idModo, Desc FROM tbl_Modi ORDER BY idModo);"),
              "1=AM,2=SAM,3=CW,4=RTTY,5=LSB,6=USB,7=FM,8=WFM,9=DSB,10=IQ,11=DAB+");
    // Every label must be one to five characters long; DAB+, with four, passes.
    EXPECT_EQ(Query(RunDefault(), "SELECT count(*) FROM tbl_Modi WHERE length(Desc) > 5 OR length(Desc) = 0;"), "0");
}

TEST(DefaultSchema, FixedBanksAndSettings)
{
    const fs::path db = RunDefault();
    EXPECT_EQ(Query(db, "SELECT group_concat(idBanco, ',') FROM (SELECT idBanco FROM tbl_DescBanchi ORDER BY idBanco);"),
              "1,2,3,4,5,6");
    EXPECT_EQ(Query(db, "SELECT count(*) FROM tbl_DescBanchi WHERE length(Desc) > 10 OR idBanco >= 100;"), "0");
    const std::string version =
        Query(db, "SELECT typeof(valore) || ':' || valore FROM tbl_Configurazioni WHERE Proprieta = 'VersioneDB';");
    // typeof has to report integer, since rfind at position 0 tests the prefix; substr(8) skips
    // the eight characters of "integer:" before the number, which must be at least 8.
    ASSERT_EQ(version.rfind("integer:", 0), 0u) << version;
    EXPECT_GE(std::stoi(version.substr(8)), 8);
    EXPECT_EQ(Query(db, "SELECT count(*) FROM tbl_Configurazioni WHERE Proprieta IN ('Language', 'Azienda') "
                        "AND length(valore) > 0;"),
              "2");
    EXPECT_EQ(Query(db, "SELECT count(*) FROM tbl_Memorie;"), "0");
    EXPECT_EQ(Query(db, "SELECT count(*) FROM tbl_RecSchedule;"), "0");
}

class DefaultCopyTest : public DbFolderTest {};

TEST_F(DefaultCopyTest, DefaultsOfRowsThatLeaveColumnsOut)
{
    fs::create_directories(base / "db");
    fs::copy_file(RunDefault(), StationDb());
    const fs::path db = StationDb();
    // The add statement of the channel windows and the importer's bulk insert
    // leave these columns to their defaults.
    Query(db, "INSERT INTO tbl_Memorie (idBanco, idxMemoria, FreqHz, Name, ChDescDab, idModo, IdStazioneDab, "
              "longitude, latitude) VALUES (1, 0, 6070000, 'CFRX', '', 1, 0, -361.0, -361.0);"
              "INSERT INTO tbl_Memorie (idBanco, FreqHz, idModo) VALUES (2, 9420000, 6);");
    // This row names only bank, frequency and mode: Enabled defaults to the text true, the other
    // text columns to empty strings, PCODE and REMARKS to NULL as quote shows, IdStazioneDab to 0,
    // and both coordinates to the values the first row sets explicitly.
    EXPECT_EQ(Query(db, "SELECT Enabled, TimeUTC, Days, ITU, LANG, TARGET, ITUdsc, LANGdsc, TARGETdsc, StartDate, "
                        "StopDate, LastHeard, Note, quote(PCODE), quote(REMARKS), IdStazioneDab, latitude, longitude "
                        "FROM tbl_Memorie WHERE idBanco = 2;"),
              "true|||||||||||||NULL|NULL|0|-361.0|-361.0");
    // The memory list query joins the mode labels.
    EXPECT_EQ(Query(db, "SELECT  A.ID,  A.idBanco, A.idxMemoria, A.FreqHz, A.Name, A.ChDescDab, B.Desc, A.idModo, "
                        "A.IdStazioneDab, A.latitude, A.longitude, A.TimeUTC, A.Days, A.ITU, A.LANG, A.TARGET, "
                        "A.StartDate, A.StopDate, A.PCODE, A.REMARKS FROM tbl_Memorie AS A, tbl_Modi AS B WHERE "
                        "A.idBanco = 1 AND  A.idModo = B.idModo AND A.Enabled = 'true' AND TimeUTC IS '' AND "
                        "StartDate IS '' AND StopDate IS '';"),
              "1|1|0|6070000|CFRX||AM|1|0|-361.0|-361.0|||||||||");
    // Text columns refuse NULL.
    EXPECT_NE(Cli(db, "INSERT INTO tbl_Memorie (idBanco, Name) VALUES (1, NULL);").status, 0);
    // A quoted version number is stored as an integer.
    Query(db, "UPDATE tbl_Configurazioni SET valore = '9' WHERE Proprieta = 'VersioneDB';");
    // The column's type affinity turns the text '9' into an integer, the same storage the version
    // check of FixedBanksAndSettings expects.
    EXPECT_EQ(Query(db, "SELECT typeof(valore) FROM tbl_Configurazioni WHERE Proprieta = 'VersioneDB';"), "integer");
    // Bank statements of both programs.
    Query(db, "UPDATE tbl_DescBanchi SET Desc='Mine'  WHERE idBanco=3;"
              "INSERT INTO tbl_DescBanchi(idBanco, Desc, Type) VALUES(200, 'Import', 'EiBi');"
              "DELETE FROM tbl_DescBanchi WHERE idBanco = '200';");
    EXPECT_EQ(Query(db, "SELECT idBanco FROM tbl_DescBanchi WHERE Desc = 'Mine';"), "3");
    // Bank 200 is added and then deleted through a quoted id; the count being back at 6 shows that
    // the delete matched it.
    EXPECT_EQ(Query(db, "SELECT count(*) FROM tbl_DescBanchi;"), "6");
}

TEST_F(DefaultCopyTest, FirstStartUpgradesTheDefaultWithTheShippedScripts)
{
    fs::create_directories(DefaultDb().parent_path());
    fs::copy_file(RunDefault(), DefaultDb());
    ASSERT_TRUE(fs::is_directory(RunScripts()));
    // Only the default and the scripts are placed here, with no station database, so UpdateDB has
    // to make the station database from the default.
    fs::copy(RunScripts(), ScriptDir(), fs::copy_options::recursive);

    int32_t highest = std::stoi(
        Query(DefaultDb(), "SELECT valore FROM tbl_Configurazioni WHERE Proprieta = 'VersioneDB';"));
    const int32_t defaultVersion = highest;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(ScriptDir()))
        names.push_back(e.path().filename().string());
    // highest starts at the default's version and rises to the largest number DbListScripts
    // accepts; a default at 8 with scripts up to 10 expects 10, and with no newer script it stays
    // at the default's version.
    for (const DbScriptFile& s : DbListScripts(names))
        highest = std::max(highest, s.number);

    EXPECT_EQ(UpdateDB(), 0u);
    EXPECT_EQ(nDbVersion, highest);
    EXPECT_EQ(Query(StationDb(), "SELECT valore FROM tbl_Configurazioni WHERE Proprieta = 'VersioneDB';"),
              std::to_string(highest));
    EXPECT_EQ(Query(StationDb(), "PRAGMA integrity_check;"), "ok");
    // A backup folder is expected only when some script ran, which is when highest exceeds the
    // default's version.
    EXPECT_EQ(fs::exists(BackupDir()), highest > defaultVersion);
    // The default itself is left as shipped.
    EXPECT_EQ(Query(DefaultDb(), "SELECT valore FROM tbl_Configurazioni WHERE Proprieta = 'VersioneDB';"),
              std::to_string(defaultVersion));
    // UpdateDB sets the global nDbVersion; resetting it keeps later tests from seeing this test's
    // version.
    nDbVersion = 0;
}

} // namespace
