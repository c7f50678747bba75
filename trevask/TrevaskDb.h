// Database access of the importer: small query helpers over bound
// statements, bank bookkeeping, the backup taken before a bank is replaced,
// and the code tables of "ImportFiles/trevask.db" held in memory for a run.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/AppGuiSQLite.h"

struct sqlite3;

inline constexpr const char* TREVASK_STATION_DB = "./db/dborvane.db";
inline constexpr const char* TREVASK_CODES_DB = "./ImportFiles/trevask.db";
inline constexpr const char* TREVASK_BACKUP_DIR = "./db/backup/";

// The answer of a one-value query.
struct DbScalar {
    int kind = 0;          // 0 no usable answer, 1 integer, 2 text
    int64_t value = 0;     // integer answer
    std::string text;      // text answer
};

// Column 0 of the first row of one statement with bound parameters; any
// failure gives kind 0.
DbScalar Db_QueryScalar(sqlite3* db, const char* sql, const std::vector<DbValue>& params = {});
// Runs one statement with bound parameters to its end; returns SQLite's code.
int Db_ExecBound(sqlite3* db, const char* sql, const std::vector<DbValue>& params = {});
// Runs a fixed text of statements (no outside text in it); SQLite's code,
// its message in *error.
int Db_Exec(sqlite3* db, const char* sql, std::string* error = nullptr);

// The idBanco of a custom bank name: the bank of that name, or a new id
// above every existing one and at least 200. -1 after an error (reported).
int64_t Bank_IdForName(const std::string& name);

// True when a fixed bank of the receiver program (idBanco below 100) bears
// this name (exact comparison, as Bank_IdForName finds banks). False also
// when the station database cannot be read: Bank_IdForName reports that.
bool Bank_IsFixedName(const std::string& name);

// Backup name "ibak-<year>_<mm>_<dd>-<hh>_<mm>_<ss>.db" (local time), with
// "_<n>" before ".db" when the name is taken.
std::string Backup_FileName(const struct tm& local, int serial);
// Copies the station database into "./db/backup/" with SQLite's online
// backup, after removing stale side files of killed copies there. Returns
// false with a reason in *error when the folder cannot be made or the copy
// fails.
bool Db_Backup(std::string* error);

// Descriptions of the code tables, loaded once per run. Keys are compared
// exactly (case-sensitive) after removing blanks at both ends, as SQLite's
// TRIM does; the first row of a code wins; a description that is not text
// reads as the empty text.
class CodeTables {
public:
    // Reads the four description tables; false (with SQLite's message) when
    // one of them cannot be read.
    bool Load(sqlite3* db, std::string* error);

    std::string Country(const std::string& code) const { return Find(_country, code); }
    std::string Language(const std::string& code) const { return Find(_language, code); }
    std::string TargetArea(const std::string& code) const { return Find(_target, code); }
    std::string LanguageIso639_3(const std::string& code) const { return Find(_iso639, code); }

private:
    using Map = std::unordered_map<std::string, std::string>;
    static std::string Find(const Map& map, const std::string& code);
    static bool LoadTable(sqlite3* db, const char* sql, Map& map, std::string* error);

    Map _country, _language, _target, _iso639;
};

// The description of an ITU country code: the run of dots from the first
// pair of dots removed, then looked up; not trimmed.
std::string Lookup_Country(const std::string& code, const CodeTables& codes);
