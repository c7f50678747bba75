#include "DbConnection.h"

#include <sqlite3.h>

#include "platform/RegularFile.h"

namespace {

std::filesystem::path& BaseDirStorage()
{
    static std::filesystem::path dir;
    return dir;
}

// SQLite's memory statistics take a process-wide lock around every
// allocation; nothing here reads them, and a list of 50,000 memories makes
// some hundred thousand allocations. They can only be switched off before
// the library starts, so this runs while static objects are built, before
// any thread exists.
struct SqliteProcessSetup {
    SqliteProcessSetup() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }
};
const SqliteProcessSetup kSqliteProcessSetup;

// Upper bound of the file mapping of a one-thread connection.
constexpr const char* kMapPragma = "PRAGMA mmap_size = 268435456;";

} // namespace

void DbSetBaseDir(const std::filesystem::path& dir)
{
    BaseDirStorage() = dir;
}

std::filesystem::path DbPath(const char* relative)
{
    const std::filesystem::path& base = BaseDirStorage();
    if (base.empty())
        return std::filesystem::path(relative);
    return base / relative;
}

CDbConnection::~CDbConnection()
{
    Close();
}

int CDbConnection::Open(const std::filesystem::path& file, bool readOnly, int busyTimeoutMs)
{
    return _OpenWith(file, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, busyTimeoutMs);
}

int CDbConnection::OpenForOneThread(const std::filesystem::path& file, int busyTimeoutMs)
{
    const int rc = _OpenWith(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, busyTimeoutMs);
    if (rc == SQLITE_OK)
        sqlite3_exec(_db, kMapPragma, nullptr, nullptr, nullptr);    // a refusal only costs speed
    return rc;
}

int CDbConnection::OpenOrCreate(const std::filesystem::path& file)
{
    return _OpenWith(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

int CDbConnection::_OpenWith(const std::filesystem::path& file, int flags, int busyTimeoutMs)
{
    Close();
    // SQLite would open a pipe or device at the name and wait in its first
    // read for ever: only a regular file (or none, to be created) is handed on.
    _refusal.clear();
    if (!NothingOrRegularFileAt(file.c_str(), &_refusal)) {
        _openRc = SQLITE_CANTOPEN;
        return _openRc;
    }
    _openRc = sqlite3_open_v2(file.string().c_str(), &_db, flags, nullptr);
    if (_openRc == SQLITE_OK)
        _openRc = sqlite3_busy_timeout(_db, busyTimeoutMs);
    return _openRc;
}

void CDbConnection::Close()
{
    if (_db != nullptr) {
        sqlite3_close(_db);
        _db = nullptr;
    }
}

std::string CDbConnection::ErrMsg() const
{
    if (_db != nullptr)
        return sqlite3_errmsg(_db);
    if (!_refusal.empty())
        return _refusal;
    return sqlite3_errstr(_openRc);
}

CDbStatement::~CDbStatement()
{
    Finalize();
}

int CDbStatement::Prepare(sqlite3* db, const char* sql, const char** tail)
{
    Finalize();
    if (db == nullptr || sql == nullptr)
        return SQLITE_MISUSE;
    return sqlite3_prepare_v2(db, sql, -1, &_stmt, tail);
}

void CDbStatement::Finalize()
{
    if (_stmt != nullptr) {
        sqlite3_finalize(_stmt);
        _stmt = nullptr;
    }
}
