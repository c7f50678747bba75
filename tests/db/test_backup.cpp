// Backups of the station database: names, consistency of the copy, no
// overwriting, refusal of bad prefixes and of a missing source, and the side
// files of killed copies removed at the next backup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "DbTestUtil.h"
#include "db/DbBackup.h"

using namespace dbtest;

namespace {

// Runs the backup and copy functions against a station database built in the fixture's temporary
// folder, and checks the results with the sqlite3 tool rather than with the code under test.
// Backups lists what the backup folder holds, and MakeStation builds the station database from the
// shipped schema with two memory rows. Most tests call MakeStation first, then BackupSingleDB or
// DbCopyDatabase, then inspect the folder entries and the rows of the copies.
class BackupTest : public DbFolderTest {
protected:
    // Returns every entry's file name in directory order, folders included; an absent backup path
    // gives an empty list, because is_directory reports through ec instead of throwing.
    std::vector<std::string> Backups()
    {
        std::vector<std::string> names;
        std::error_code ec;
        if (fs::is_directory(BackupDir(), ec))
            for (const auto& e : fs::directory_iterator(BackupDir()))
                names.push_back(e.path().filename().string());
        return names;
    }

    void MakeStation()
    {
        // The second name carries a doubled quote, SQL's escaped apostrophe, so the row comparison
        // of the copy also covers text holding a quote; the two rows are why the copy tests expect
        // a count of 2.
        MakeSchemaDb(StationDb(), "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name, idModo) VALUES "
                                  "(1, 6070000, 'Station A', 1), (2, 98500000, 'It''s B', 8);");
    }
};

TEST(BackupName, Format)
{
    // tm_mon counts from zero, so 2 prints as 03 in the name; a third argument of 0 adds no
    // suffix, while 2 appends _2 before the extension.
    struct tm t {};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    EXPECT_EQ(BackupFileName("bks", t, 0), "bks_2024_03_05-14_07_09.db");
    EXPECT_EQ(BackupFileName("bkd", t, 2), "bkd_2024_03_05-14_07_09_2.db");
}

TEST_F(BackupTest, TheBackupFolderIsMadeForItsOwnerToWriteWhateverTheUmask)
{
    MakeStation();
    std::error_code ec;
    fs::remove_all(BackupDir(), ec);
    // With the mask at zero the folder's mode shows only what BackupSingleDB asks for; the old
    // mask is restored before any assertion can end the test early.
    const mode_t oldMask = umask(0);
    const bool made = BackupSingleDB("bkd");
    umask(oldMask);
    ASSERT_TRUE(made);
    struct stat st {};
    ASSERT_EQ(stat(BackupDir().c_str(), &st), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits that
    // st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(Backups().size(), 1u);
}

TEST_F(BackupTest, CopyHoldsTheSameRows)
{
    MakeStation();
    ASSERT_TRUE(BackupSingleDB("bkd"));
    const auto names = Backups();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsBackupName(names[0], "bkd")) << names[0];
    const std::string rows = "SELECT ID, idBanco, FreqHz, Name, idModo, Enabled FROM tbl_Memorie ORDER BY ID;";
    // Both sides run the same query with the same ordering, so the outputs match only if every
    // listed column of every row came across.
    EXPECT_EQ(Query(BackupDir() / names[0], rows), Query(StationDb(), rows));
    // integrity_check printing ok shows the copy is a whole database, not just a file whose rows
    // can be read.
    EXPECT_EQ(Query(BackupDir() / names[0], "PRAGMA integrity_check;"), "ok");
}

TEST_F(BackupTest, StaleSideFilesOfKilledCopiesAreRemoved)
{
    MakeStation();
    fs::create_directories(BackupDir());
    // Side files that a killed copy (ours or the importer's) left an hour ago.
    const std::vector<std::string> stale = {"ibak-2026_01_02-03_04_05.db.orvane-copy-Ab12Z9",
                                            "ibak-2026_01_02-03_04_05.db.orvane-copy-Ab12Z9-journal",
                                            "bkd_2026_01_02-03_04_05.db.orvane-copy-q0W9e1",
                                            "bks_2026_01_02-03_04_05.db.orvane-copy-ZZZZZZ-journal"};
    // Files of the same age that only the user names so: whatever they look
    // like, they stay.
    const std::vector<std::string> users = {
        "my_archive.db.part",
        "my_archive.db.part-journal",
        "ibak-2026_01_02-03_04_05.db.part",
        "bkd_2026_01_02-03_04_05.db.part-journal",
        "notes.part",
        "old.db.partial",
        "ibak-2026_01_02-03_04_05.db",
        "copy.db.orvane-copy-Ab12Z",            // five random characters
        "copy.db.orvane-copy-Ab12Z9x",          // seven
        "copy.db.orvane-copy-Ab-2Z9",           // not letters or digits
        "copy.db.orvane-copy-Ab12Z9-journal2",  // another tail
        "copy.db.orvane-copy-Ab12Z9.bak",
        "copy.db.orvane-copy-Ab12Z9-wal",
        "copy.db.orvane-copies-Ab12Z9",
        ".orvane-copy-Ab12Z9",                  // no target name
        "-journal",
    };
    for (const std::string& n : stale)
        WriteFile(BackupDir() / n, "half a copy");
    for (const std::string& n : users)
        WriteFile(BackupDir() / n, "keep");
    // A folder with a side file's name is not a side file.
    fs::create_directory(BackupDir() / "dir.db.orvane-copy-Dir123");
    // Every entry, the folder included, is aged the same hour, so age alone cannot explain what is
    // kept; only the name and the entry type decide.
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string& n : stale)
        fs::last_write_time(BackupDir() / n, hourAgo);
    for (const std::string& n : users)
        fs::last_write_time(BackupDir() / n, hourAgo);
    fs::last_write_time(BackupDir() / "dir.db.orvane-copy-Dir123", hourAgo);
    // Within the age bound: a copy that may still run.
    const std::string running = "bks_2026_01_02-03_04_05.db.orvane-copy-Run123";
    WriteFile(BackupDir() / running, "being written");
    // Half of kDbStaleCopyAge keeps this file inside the age bound, so the backup has to leave it
    // as a copy that may still be running.
    fs::last_write_time(BackupDir() / running, fs::file_time_type::clock::now() - kDbStaleCopyAge / 2);

    ASSERT_TRUE(BackupSingleDB("bkd"));
    const auto names = Backups();
    const std::set<std::string> left(names.begin(), names.end());
    for (const std::string& n : stale)
        EXPECT_EQ(left.count(n), 0u) << n;
    for (const std::string& n : users) {
        EXPECT_EQ(left.count(n), 1u) << n;
        EXPECT_EQ(ReadFile(BackupDir() / n), "keep") << n;
    }
    EXPECT_EQ(left.count(running), 1u);
    EXPECT_TRUE(fs::is_directory(BackupDir() / "dir.db.orvane-copy-Dir123"));
    // 16 user files plus the running copy, the folder and the one new backup give 19 entries; any
    // extra side file or any lost file changes the count.
    EXPECT_EQ(left.size(), users.size() + 3) << "the running copy, the folder and the new backup";
}

TEST_F(BackupTest, CopiesLeaveNoSideFile)
{
    MakeStation();
    const fs::path target = base / "copy.db";
    ASSERT_EQ(DbCopyDatabase(StationDb(), target), DbCopyResult::Ok);
    EXPECT_EQ(Query(target, "SELECT count(*) FROM tbl_Memorie;"), "2");
    EXPECT_TRUE(SideFilesIn(base).empty());
    // A failed copy leaves none either.
    const fs::path garbage = base / "garbage.db";
    // 4096 bytes of 'z' carry no database header, so the copy fails; the check after it shows the
    // failing path also removed its side file, and other.db must not appear.
    WriteFile(garbage, std::string(4096, 'z'));
    EXPECT_EQ(DbCopyDatabase(garbage, base / "other.db"), DbCopyResult::CopyFailed);
    EXPECT_TRUE(SideFilesIn(base).empty());
    EXPECT_FALSE(fs::exists(base / "other.db"));
}

TEST_F(BackupTest, BackupsInTheSameSecondDoNotOverwriteEachOther)
{
    MakeStation();
    // Each pass adds a row before its backup, so the four copies hold 3, 4, 5 and 6 memories; four
    // distinct counts prove that no backup replaced an earlier one, even when they fall in the
    // same second.
    for (int i = 0; i < 4; ++i) {
        Query(StationDb(), "INSERT INTO tbl_Memorie (Name) VALUES ('n" + std::to_string(i) + "');");
        ASSERT_TRUE(BackupSingleDB("bkd"));
    }
    const auto names = Backups();
    ASSERT_EQ(names.size(), 4u);
    std::set<std::string> counts;
    for (const auto& n : names)
        counts.insert(Query(BackupDir() / n, "SELECT count(*) FROM tbl_Memorie;"));
    EXPECT_EQ(counts, (std::set<std::string>{"3", "4", "5", "6"}));
}

TEST_F(BackupTest, MissingDatabaseIsNotBackedUpOrCreated)
{
    fs::create_directories(base / "db");
    // Only the db folder exists; the backup must fail without creating the station database file
    // by opening it, and without leaving anything in a backup folder.
    EXPECT_FALSE(BackupSingleDB("bkd"));
    EXPECT_FALSE(fs::exists(StationDb()));
    EXPECT_TRUE(Backups().empty());
}

TEST_F(BackupTest, FolderIsCreatedWhenMissing)
{
    MakeStation();
    ASSERT_FALSE(fs::exists(BackupDir()));
    EXPECT_TRUE(BackupSingleDB("bks"));
    EXPECT_EQ(Backups().size(), 1u);
}

TEST_F(BackupTest, FolderBlockedByAFileIsAFileSystemError)
{
    MakeStation();
    // A regular file takes the backup folder's path, so the folder cannot be made; the error_code
    // overload has to report this through ec as well as returning false.
    WriteFile(BackupDir(), "not a folder");
    std::error_code ec;
    EXPECT_FALSE(BackupSingleDB("bks", ec));
    EXPECT_TRUE(static_cast<bool>(ec));
}

TEST_F(BackupTest, PrefixesThatCouldLeaveTheFolderAreRefused)
{
    MakeStation();
    // Each prefix is either null, empty, climbs out with .., holds a slash of either kind or a
    // space, or brings its own extension.
    const char* bad[] = {nullptr, "", "../bks", "a/b", "a b", "..", "bk\\d", "x.db"};
    for (const char* p : bad) {
        SCOPED_TRACE(p == nullptr ? "(null)" : p);
        EXPECT_FALSE(BackupSingleDB(p));
    }
    EXPECT_TRUE(Backups().empty());
    // Nothing was written beside the station database either.
    std::vector<std::string> inDb;
    // ../bks would resolve from the backup folder into the db folder, so the db folder must still
    // hold only the station database.
    for (const auto& e : fs::directory_iterator(base / "db"))
        inDb.push_back(e.path().filename().string());
    EXPECT_EQ(inDb, std::vector<std::string>{"dborvane.db"});
}

TEST_F(BackupTest, CopyReplacesTargetOnlyWhenComplete)
{
    MakeStation();
    const fs::path target = base / "copy.db";
    // The target already holds plain text; the count query reading both rows shows that the
    // successful copy replaced it whole.
    WriteFile(target, "old contents");
    EXPECT_EQ(DbCopyDatabase(StationDb(), target), DbCopyResult::Ok);
    EXPECT_EQ(Query(target, "SELECT count(*) FROM tbl_Memorie;"), "2");

    // A source that is not a database leaves the target as it was.
    const fs::path garbage = base / "garbage.db";
    WriteFile(garbage, std::string(4096, 'z'));
    const fs::path other = base / "other.db";
    WriteFile(other, "keep me");
    EXPECT_EQ(DbCopyDatabase(garbage, other), DbCopyResult::CopyFailed);
    EXPECT_EQ(ReadFile(other), "keep me");
    EXPECT_TRUE(SideFilesIn(base).empty());

    // A missing source gives SourceOpenFailed rather than CopyFailed, and neither the source path
    // nor the target may be created by the attempt.
    EXPECT_EQ(DbCopyDatabase(base / "missing.db", base / "never.db"), DbCopyResult::SourceOpenFailed);
    EXPECT_FALSE(fs::exists(base / "missing.db"));
    EXPECT_FALSE(fs::exists(base / "never.db"));
}

} // namespace
