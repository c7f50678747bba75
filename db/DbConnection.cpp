#include "DbConnection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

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

// Pauses of a busy wait: 1 ms at first, doubled after each try, so that a
// lock let go soon costs little, and at most kBusyLongestStepMs, so that
// one let go later is not slept past long.
constexpr int kBusyFirstStepMs = 1;
constexpr int kBusyLongestStepMs = 25;
constexpr int kBusyDoublings = 5;

std::atomic<DbBusyWaitObserver> gBusyObserver{nullptr};
std::atomic<void*> gBusyObserverContext{nullptr};

} // namespace

void DbSetBusyWaitObserver(DbBusyWaitObserver observer, void* context)
{
    gBusyObserverContext = context;
    gBusyObserver = observer;
}

// SQLite calls this while another connection holds the lock a statement
// needs; count is how often it did for this lock before. Returning 1 tries
// again, 0 gives up (the statement fails with SQLITE_BUSY).
int CDbConnection::_BusyHandler(void* wait, int count)
{
    BusyWait& w = *static_cast<BusyWait*>(wait);
    if (count == 0)
        w.waitedMs = 0;
    const int grown = kBusyFirstStepMs << std::min(count, kBusyDoublings);
    DbBusyWaitStep step;
    step.limitMs = w.limitMs;
    step.waitedMs = w.waitedMs;
    step.stepMs = std::max(0, std::min({grown, kBusyLongestStepMs, w.limitMs - w.waitedMs}));
    if (const DbBusyWaitObserver observer = gBusyObserver.load())
        observer(step, gBusyObserverContext.load());
    if (step.stepMs == 0)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(step.stepMs));
    w.waitedMs += step.stepMs;
    return 1;
}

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
    // SQLite opens a pipe or device at the name and fails only at its first
    // read, with a bare "disk I/O error": only a regular file (or none, to be
    // created) is handed on, and a refusal names the reason.
    _refusal.clear();
    if (!NothingOrRegularFileAt(file.c_str(), &_refusal)) {
        _openRc = SQLITE_CANTOPEN;
        return _openRc;
    }
    _openRc = sqlite3_open_v2(file.string().c_str(), &_db, flags, nullptr);
    if (_openRc == SQLITE_OK) {
        _busy = BusyWait{busyTimeoutMs, 0};
        _openRc = busyTimeoutMs > 0 ? sqlite3_busy_handler(_db, &CDbConnection::_BusyHandler, &_busy)
                                    : sqlite3_busy_handler(_db, nullptr, nullptr);
    }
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
