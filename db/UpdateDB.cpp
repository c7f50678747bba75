/*
 * Brings the station database to the current schema at start-up. UpdateDB copies the default
 * database in when the file is missing and reads the stored version. It then lists the numbered
 * scripts of the script folder through DbListScripts and runs each newer one, in ascending order,
 * through UpadateDBWCurScript, after one backup taken before the first. Each script commits
 * together with its StoreVersion update, so a failure leaves the stored version at the last
 * committed script and the next start resumes from there. The version is read again at the end
 * into nDbVersion, and each problem becomes a bit of the returned flags.
 */
#include "UpdateDB.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>

#include <sqlite3.h>

#include "AppGuiSQLite.h"
#include "DbBackup.h"
#include "DbConnection.h"
#include "platform/RegularFile.h"

namespace fs = std::filesystem;

int32_t nDbVersion = 0;

namespace {

// The version value as the float query returns it, truncated to an integer;
// values outside the int32 range (or not a number) cannot be versions.
int32_t VersionFromFloat(float v)
{
    if (std::isnan(v))
        return 0;
    // 2147483648 is 2^31 and exact as a float; the range is checked before the cast because
    // converting an out-of-range float to int32_t is undefined. For example, 3e9 gives INT32_MAX
    // and 7.9 gives 7.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Raised by the backup step when the backup folder cannot be created; the
// guard around the script run reports it as a file-system failure.
struct BackupFolderError {
    std::error_code code;
};

// Refuses transaction statements inside a script: they would end the
// transaction that keeps a script all-or-nothing.
int DenyTransactions(void*, int action, const char*, const char*, const char*, const char*)
{
    // BEGIN, COMMIT and ROLLBACK reach the authorizer as SQLITE_TRANSACTION; denying them makes
    // that statement fail with an authorization error, so ExecLogged fails the script.
    return action == SQLITE_TRANSACTION ? SQLITE_DENY : SQLITE_OK;
}

bool ExecLogged(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // sqlite3_exec can return an error without a message text, so the connection's message is
        // printed instead; sqlite3_free accepts null.
        fprintf(stderr, "SQL error: %s\n", err != nullptr ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        return false;
    }
    return true;
}

// Stores the script number as the schema version; inserts the version row
// when the database has none, so that the same scripts do not run again.
bool StoreVersion(sqlite3* db, int32_t version)
{
    CDbStatement upd;
    if (upd.Prepare(db, "UPDATE tbl_Configurazioni SET valore = ?1 WHERE Proprieta = 'VersioneDB'") != SQLITE_OK ||
        sqlite3_bind_int(upd.Get(), 1, version) != SQLITE_OK || sqlite3_step(upd.Get()) != SQLITE_DONE) {
        fprintf(stderr, "SQL error: %s\n", sqlite3_errmsg(db));
        return false;
    }
    // No change means the table has no 'VersioneDB' row yet, even though the update itself
    // succeeded; when several such rows exist, all of them get the new value.
    if (sqlite3_changes(db) > 0)
        return true;
    CDbStatement ins;
    if (ins.Prepare(db, "INSERT INTO tbl_Configurazioni (Proprieta, valore) VALUES ('VersioneDB', ?1)") != SQLITE_OK ||
        sqlite3_bind_int(ins.Get(), 1, version) != SQLITE_OK || sqlite3_step(ins.Get()) != SQLITE_DONE) {
        fprintf(stderr, "SQL error: %s\n", sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// Keeps the name inside the script folder when it is appended to it: no separator of either kind,
// no dot names, and no embedded NUL that c_str() would cut short.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

std::vector<std::string> DbSplitScript(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        // The search is case-sensitive and ignores context. For example, "A GO B" gives "A " and "
        // B". Text without GO gives one piece. Adjacent GOs give an empty piece, which
        // sqlite3_exec runs as no statement.
        const size_t at = text.find("GO", from);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + 2;
    }
}

std::vector<DbScriptFile> DbListScripts(const std::vector<std::string>& fileNames)
{
    std::vector<DbScriptFile> scripts;
    for (const std::string& name : fileNames) {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.compare(dot, std::string::npos, ".sql") != 0)
            continue;
        size_t i = 0;
        // The first character must be a digit, so "v12.sql" is skipped.
        if (i >= dot || name[i] < '0' || name[i] > '9')
            continue;
        // Leading zeros are skipped so that they do not count toward the digit limit; "0007.sql"
        // gives 7, and "0.sql" gives 0.
        while (i < dot && name[i] == '0')
            ++i;
        int64_t n = 0;
        int digits = 0;
        // A tenth digit is read only to detect it, since nine digits (at most 999,999,999) fit in
        // int32. Anything after the digits is allowed, so "12_fix.sql" gives 12.
        while (i < dot && name[i] >= '0' && name[i] <= '9' && digits <= 9) {
            n = n * 10 + (name[i] - '0');
            ++i;
            ++digits;
        }
        if (digits > 9)         // beyond any version number
            continue;
        scripts.push_back({static_cast<int32_t>(n), name});
    }
    // Equal numbers are ordered by name, so the run order does not depend on the order the
    // directory listing gives.
    std::sort(scripts.begin(), scripts.end(), [](const DbScriptFile& a, const DbScriptFile& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    return scripts;
}

bool UpadateDBWCurScript(const std::string& fileName, int32_t scriptNumber)
{
    CDbConnection db;
    // Opens read-write on the existing file, with the long busy wait; the connection closes on
    // every return below.
    if (db.Open(DbPath(DB_STATION_FILE)) != SQLITE_OK) {
        printf("SQL: Can't open database: %s\n", db.ErrMsg().c_str());
        return false;
    }

    std::string text;
    {
        std::string refusal;
        if (!IsPlainFileName(fileName) ||
            !ReadRegularFile((DbPath(DB_SCRIPT_DIR) / fileName).c_str(), &text, &refusal)) {
            // The refusal text is printed only when ReadRegularFile has left errno at EINVAL; any
            // other failure, and a name that is not plain, print the generic message.
            if (IsPlainFileName(fileName) && errno == EINVAL)
                printf("UpadateDBWCurScript : %s\n", refusal.c_str());
            else
                printf("UpadateDBWCurScript : Impossibile aprire il file %s\n", fileName.c_str());
            return false;
        }
    }
    // A NUL byte would silently end a statement text early.
    if (text.find('\0') != std::string::npos) {
        printf("UpadateDBWCurScript : script %s holds a NUL byte\n", fileName.c_str());
        return false;
    }

    // IMMEDIATE takes the write lock before any script statement, so another writer makes this
    // step wait in the busy handler instead of failing partway through the script.
    if (!ExecLogged(db.Get(), "BEGIN IMMEDIATE TRANSACTION;"))
        return false;

    bool ok = true;
    // Installed after BEGIN and removed before COMMIT or ROLLBACK, because the authorizer would
    // deny those statements too.
    sqlite3_set_authorizer(db.Get(), DenyTransactions, nullptr);
    for (const std::string& piece : DbSplitScript(text)) {
        printf("cmd script:%s\n", piece.c_str());
        if (!ExecLogged(db.Get(), piece.c_str())) {
            ok = false;
            break;
        }
    }
    sqlite3_set_authorizer(db.Get(), nullptr, nullptr);

    // Some failures (I/O, full disk) end the transaction by themselves.
    if (ok && sqlite3_get_autocommit(db.Get()) != 0) {
        fprintf(stderr, "SQL error: %s\n", "the script's transaction ended early");
        ok = false;
    }
    // The version update runs inside the script's transaction, so the script and its number commit
    // together or not at all.
    if (ok)
        ok = StoreVersion(db.Get(), scriptNumber);
    if (ok)
        ok = ExecLogged(db.Get(), "COMMIT TRANSACTION;");
    // Rolls back only while a transaction is still open, because a failed COMMIT or an early end
    // may already have returned the connection to autocommit.
    if (!ok && sqlite3_get_autocommit(db.Get()) == 0)
        sqlite3_exec(db.Get(), "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
    return ok;
}

uint32_t UpdateDB()
{
    uint32_t flags = UPDATEDB_OK;
    // Reset on every call, so a database that cannot be found or created leaves the version at 0.
    nDbVersion = 0;

    const fs::path dbFile = DbPath(DB_STATION_FILE);
    const fs::path defaultFile = DbPath(DB_DEFAULT_FILE);
    const fs::path scriptDir = DbPath(DB_SCRIPT_DIR);

    bool present = true;
    {
        std::error_code ec;
        const fs::file_status st = fs::status(dbFile, ec);
        // Any other status error keeps present true, so no copy is written over a file that may
        // exist.
        if (st.type() == fs::file_type::not_found) {
            present = false;
        } else if (ec) {
            printf("UpdateDB error dir %s\n", ec.message().c_str());
            flags |= UPDATEDB_FILE_ACCESS_ERROR;
        }
    }
    if (!present) {
        std::string error;
        if (DbCopyDatabase(defaultFile, dbFile, &error) != DbCopyResult::Ok) {
            printf("UpdateDB: can't create the database from %s: %s\n", defaultFile.string().c_str(),
                   error.c_str());
            flags |= UPDATEDB_DB_MISSING;
        }
    }

    // When the database could be neither found nor created, only the default-file check below
    // still runs.
    if ((flags & UPDATEDB_DB_MISSING) == 0) {
        try {
            if (!fs::is_directory(scriptDir)) {
                printf("UpdateDB: script dir not found!!\n");
                flags |= UPDATEDB_SCRIPT_DIR_MISSING;
            } else {
                float v = 0.0f;
                if (AppGuiSQLliteGetScalarWaiting(DB_VERSION_QUERY, &v, DB_BUSY_TIMEOUT_MS) != 0) {
                    // Without a readable version no script can be placed;
                    // the version check below reports the database.
                    printf("UpdateDB: version read error!!\n");
                } else {
                    int32_t current = VersionFromFloat(v);
                    std::vector<std::string> names;
                    // directory_iterator throws filesystem_error when it fails; that error is
                    // caught below and reported as a file-access error.
                    for (const fs::directory_entry& e : fs::directory_iterator(scriptDir)) {
                        if (e.is_regular_file())
                            names.push_back(e.path().filename().string());
                    }
                    bool backedUp = false;
                    for (const DbScriptFile& s : DbListScripts(names)) {
                        // Scripts at or below the version have already run. Because current
                        // follows each script that ran, a repeated number runs only once. For
                        // example, at version 8 with scripts 7, 9_a, 9_b and 10, only 9_a and 10
                        // run.
                        if (s.number <= current)
                            continue;
                        // One backup covers the whole run and is taken only when a script is due,
                        // so a database that is already up to date is not copied.
                        if (!backedUp) {
                            std::error_code fsError;
                            // An error code means the backup folder itself failed; throwing leaves
                            // both branches so that this is reported as a file-access error rather
                            // than as a backup failure.
                            if (!BackupSingleDB("bks", fsError)) {
                                if (fsError)
                                    throw BackupFolderError{fsError};
                                printf("UpdateDB: backup error!!\n");
                                flags |= UPDATEDB_BACKUP_FAILED;
                                break;
                            }
                            backedUp = true;
                        }
                        // The loop stops at the first failure, since later scripts may build on
                        // this one; the stored version still names the last script that committed.
                        if (!UpadateDBWCurScript(s.name, s.number)) {
                            printf("UpdateDB: execute script error!!\n");
                            flags |= UPDATEDB_SCRIPT_FAILED;
                            break;
                        }
                        current = s.number;
                    }
                }
            }
        } catch (const BackupFolderError& e) {
            printf("UpdateDB error dir %s\n", e.code.message().c_str());
            flags |= UPDATEDB_FILE_ACCESS_ERROR;
        } catch (const std::exception& e) {
            printf("UpdateDB error dir %s\n", e.what());
            flags |= UPDATEDB_FILE_ACCESS_ERROR;
        }

        // The version is read again whatever happened above, so nDbVersion includes the scripts
        // that committed. A failed read leaves v at 0, which is below DB_MIN_VERSION and therefore
        // sets the version error.
        float v = 0.0f;
        AppGuiSQLliteGetScalarWaiting(DB_VERSION_QUERY, &v, DB_BUSY_TIMEOUT_MS);
        nDbVersion = VersionFromFloat(v);
        printf("SQL: DATABASE version %d\n", nDbVersion);
        if (nDbVersion < DB_MIN_VERSION)
            flags |= UPDATEDB_VERSION_ERROR;
    }

    std::error_code ec;
    // Checked on every path; an error from exists counts as missing.
    if (!fs::exists(defaultFile, ec))
        flags |= UPDATEDB_DEFAULT_MISSING;
    return flags;
}
