#include "TrevaskDb.h"

#include <ctime>
#include <filesystem>
#include <sqlite3.h>

#include "ConsoleHelpers.h"
#include "TextConv.h"
#include "db/DbBackup.h"
#include "db/DbBind.h"
#include "db/DbConnection.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

DbScalar Db_QueryScalar(sqlite3* db, const char* sql, const std::vector<DbValue>& params)
{
    DbScalar r;
    CDbStatement st;
    if (st.Prepare(db, sql) != SQLITE_OK || st.Get() == nullptr)
        return r;
    if (DbBindAll(st.Get(), params) != SQLITE_OK)
        return r;
    if (sqlite3_step(st.Get()) != SQLITE_ROW)
        return r;
    switch (sqlite3_column_type(st.Get(), 0)) {
    case SQLITE_INTEGER:
        r.kind = 1;
        r.value = sqlite3_column_int64(st.Get(), 0);
        break;
    case SQLITE_TEXT: {
        r.kind = 2;
        const unsigned char* t = sqlite3_column_text(st.Get(), 0);
        const int n = sqlite3_column_bytes(st.Get(), 0);
        if (t != nullptr)
            r.text.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
        // The integer SQLite's conversion gives for the text.
        r.value = sqlite3_column_int64(st.Get(), 0);
        break;
    }
    default:
        break;
    }
    return r;
}

int Db_ExecBound(sqlite3* db, const char* sql, const std::vector<DbValue>& params)
{
    CDbStatement st;
    int rc = st.Prepare(db, sql);
    if (rc != SQLITE_OK)
        return rc;
    if (st.Get() == nullptr)
        return SQLITE_OK;
    rc = DbBindAll(st.Get(), params);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(st.Get())) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Db_Exec(sqlite3* db, const char* sql, std::string* error)
{
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (msg != nullptr) {
        if (error != nullptr)
            *error = msg;
        sqlite3_free(msg);
    }
    return rc;
}

int64_t Bank_IdForName(const std::string& name)
{
    if (!File_Exists(TREVASK_STATION_DB)) {
        Console_ReportDbError("not found", DB_STATION_ERROR_FMT);
        return -1;
    }
    CDbConnection db;
    if (db.Open(TREVASK_STATION_DB) != SQLITE_OK) {
        Console_ReportDbError("open error", DB_STATION_ERROR_FMT);
        return -1;
    }
    const DbScalar own = Db_QueryScalar(db.Get(), "SELECT idBanco FROM tbl_DescBanchi WHERE Desc = ?", {name});
    if (own.kind == 1)
        return own.value;
    const DbScalar top = Db_QueryScalar(db.Get(), "SELECT MAX(idBanco) FROM tbl_DescBanchi");
    if (top.kind == 0) {
        // An empty bank table answers NULL: the first custom id.
        const DbScalar count = Db_QueryScalar(db.Get(), "SELECT COUNT(*) FROM tbl_DescBanchi");
        if (count.kind == 1 && count.value == 0)
            return 200;
        Console_Print("Calculate bank error ", CONSOLE_RED, true);
        Console_WaitEnter();
        return -1;
    }
    const int64_t highest = top.value > 199 ? top.value : 199;
    if (highest == INT64_MAX) {
        Console_Print("Calculate bank error ", CONSOLE_RED, true);
        Console_WaitEnter();
        return -1;
    }
    return highest + 1;
}

bool Bank_IsFixedName(const std::string& name)
{
    if (!File_Exists(TREVASK_STATION_DB))
        return false;
    CDbConnection db;
    if (db.Open(TREVASK_STATION_DB, true) != SQLITE_OK)
        return false;
    const DbScalar fixed =
        Db_QueryScalar(db.Get(), "SELECT COUNT(*) FROM tbl_DescBanchi WHERE Desc = ? AND idBanco < 100", {name});
    return fixed.kind == 1 && fixed.value > 0;
}

std::string Backup_FileName(const struct tm& local, int serial)
{
    char name[160];
    if (serial > 0)
        std::snprintf(name, sizeof name, "ibak-%d_%02d_%02d-%02d_%02d_%02d_%d.db", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, serial);
    else
        std::snprintf(name, sizeof name, "ibak-%d_%02d_%02d-%02d_%02d_%02d.db", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

bool Db_Backup(std::string* error)
{
    const fs::path dir(TREVASK_BACKUP_DIR);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        MakeFolders(dir.string(), kFolderShared, &ec);
        if (ec || !fs::is_directory(dir, ec)) {
            if (error != nullptr)
                *error = ec ? ec.message() : std::string("not a folder");
            return false;
        }
    }
    // A run killed during its copy left the copy's side files behind.
    DbRemoveStaleCopies(dir);
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    fs::path target;
    for (int serial = 0;; ++serial) {
        target = dir / Backup_FileName(local, serial);
        if (!fs::exists(target, ec) && !ec)
            break;
        if (serial >= 999) {
            if (error != nullptr)
                *error = "no free backup name";
            return false;
        }
    }
    std::string why;
    if (DbCopyDatabase(TREVASK_STATION_DB, target, &why) != DbCopyResult::Ok) {
        if (error != nullptr)
            *error = why;
        return false;
    }
    return true;
}

std::string CodeTables::Find(const Map& map, const std::string& code)
{
    const auto it = map.find(Text_TrimBlanks(code));
    return it == map.end() ? std::string() : it->second;
}

bool CodeTables::LoadTable(sqlite3* db, const char* sql, Map& map, std::string* error)
{
    map.clear();
    CDbStatement st;
    if (st.Prepare(db, sql) != SQLITE_OK) {
        if (error != nullptr)
            *error = sqlite3_errmsg(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st.Get())) == SQLITE_ROW) {
        if (sqlite3_column_type(st.Get(), 0) == SQLITE_NULL)
            continue;   // NULL never equals a code
        const char* code = reinterpret_cast<const char*>(sqlite3_column_text(st.Get(), 0));
        std::string key = code != nullptr
                              ? std::string(code, static_cast<size_t>(sqlite3_column_bytes(st.Get(), 0)))
                              : std::string();
        std::string dsc;
        if (sqlite3_column_type(st.Get(), 1) == SQLITE_TEXT) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st.Get(), 1));
            dsc.assign(t, static_cast<size_t>(sqlite3_column_bytes(st.Get(), 1)));
        }
        map.emplace(Text_TrimBlanks(key), std::move(dsc));
    }
    if (rc != SQLITE_DONE) {
        if (error != nullptr)
            *error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

bool CodeTables::Load(sqlite3* db, std::string* error)
{
    return LoadTable(db, "SELECT code, dsc FROM tbl_Country_Codes ORDER BY rowid", _country, error) &&
           LoadTable(db, "SELECT code, dsc FROM tbl_Language_Codes ORDER BY rowid", _language, error) &&
           LoadTable(db, "SELECT code, dsc FROM tbl_Target_Area_Codes ORDER BY rowid", _target, error) &&
           LoadTable(db, "SELECT code, dsc FROM tbl_Language_ISO639_3 ORDER BY rowid", _iso639, error);
}

std::string Lookup_Country(const std::string& code, const CodeTables& codes)
{
    return codes.Country(Text_EraseDots(code));
}
