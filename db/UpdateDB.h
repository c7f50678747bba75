// Start-up maintenance of the station database: creates "db/dborvane.db"
// from the default copy when it is missing, runs the numbered upgrade scripts
// of "db/script/" that are newer than the stored schema version (after a
// backup), and reads the version the program then works with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Result bits of UpdateDB (they may combine; 0 when all went well).
enum UpdateDBFlags : uint32_t {
    UPDATEDB_OK = 0,
    UPDATEDB_SCRIPT_DIR_MISSING = 0x1,      // "db/script/" missing
    UPDATEDB_SCRIPT_FAILED = 0x2,           // an upgrade script failed
    UPDATEDB_FILE_ACCESS_ERROR = 0x4,       // a file-system operation failed
    UPDATEDB_BACKUP_FAILED = 0x8,           // the backup before the scripts failed
    UPDATEDB_DEFAULT_MISSING = 0x10,        // "db/default/.dborvane.db" missing
    UPDATEDB_VERSION_ERROR = 0x4000,        // schema version below DB_MIN_VERSION
    UPDATEDB_DB_MISSING = 0x8000,           // "db/dborvane.db" missing and not created
};

// Bits after which the database is treated as unusable.
inline constexpr uint32_t UPDATEDB_UNUSABLE = UPDATEDB_VERSION_ERROR | UPDATEDB_DB_MISSING;

// Lowest schema version this program works with.
inline constexpr int32_t DB_MIN_VERSION = 8;

// Schema version read at the end of UpdateDB; 0 until then (and when the
// database is missing).
extern int32_t nDbVersion;

// The version query, read through AppGuiSQLliteGetScalar.
inline constexpr const char* DB_VERSION_QUERY =
    "SELECT valore FROM tbl_Configurazioni where Proprieta='VersioneDB'";

// Brings the station database up to date; see the file comment. Called once
// by the start-up before anything else uses the database.
uint32_t UpdateDB();

// Runs "db/script/" + fileName as upgrade script `scriptNumber`: the text is
// split at every "GO" and the pieces run, followed by the version update to
// scriptNumber, in one transaction that commits only when all of them
// succeed. A script may not hold its own transaction statements. The file
// name must be a plain name inside the script folder. Returns true when the
// script and the version update were committed.
bool UpadateDBWCurScript(const std::string& fileName, int32_t scriptNumber);

// One upgrade script found in the script folder.
struct DbScriptFile {
    int32_t number;
    std::string name;
};

// The upgrade scripts among the given file names, in the order they run:
// names "<N>.sql" whose part before the last '.' starts with decimal digits
// (N, at most 9 digits after leading zeros) and whose suffix is exactly
// ".sql"; sorted by N, equal numbers by name.
std::vector<DbScriptFile> DbListScripts(const std::vector<std::string>& fileNames);

// The pieces of a script text split at every "GO" (the letters are dropped).
std::vector<std::string> DbSplitScript(const std::string& text);
