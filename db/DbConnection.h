// Where the station database lives and how every part of the program opens
// it: read-write or read-only on an existing file only (an open never creates
// an empty database), always with a busy time-out so that a connection held by
// a channel worker or by the schedule importer delays a statement instead of
// failing it at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// Files and folders, relative to the base folder (the working directory
// unless DbSetBaseDir chose another one).
inline constexpr const char* DB_STATION_FILE = "db/dborvane.db";
inline constexpr const char* DB_DEFAULT_FILE = "db/default/.dborvane.db";
inline constexpr const char* DB_SCRIPT_DIR = "db/script/";
inline constexpr const char* DB_BACKUP_DIR = "db/backup/";

// How long a statement waits for a lock held by another connection: worker
// threads, the start-up update and the backups wait long; the one-shot
// helpers that the GUI thread calls during a frame wait briefly, so that a
// database locked by the schedule importer or a channel's worker costs one
// frame a little time instead of freezing it.
inline constexpr int DB_BUSY_TIMEOUT_MS = 3000;
inline constexpr int DB_GUI_BUSY_TIMEOUT_MS = 100;

// One pause of a connection's busy wait, as the connection counts it: the
// pauses it plans are what it waits, so the wait ends at the limit however
// late a busy machine wakes it.
struct DbBusyWaitStep {
    int limitMs = 0;    // the connection's busy time-out
    int waitedMs = 0;   // paused so far for this lock
    int stepMs = 0;     // the pause about to be taken; 0: the wait gives up
};

// Test seam: called on the waiting thread before each pause of any
// connection's busy wait, and when the wait gives up; null: none. Set it
// only while no connection waits.
using DbBusyWaitObserver = void (*)(const DbBusyWaitStep& step, void* context);
void DbSetBusyWaitObserver(DbBusyWaitObserver observer, void* context);

// The folder the paths above are taken from. Empty (the default) means the
// working directory. Set it once, before any database function runs.
void DbSetBaseDir(const std::filesystem::path& dir);

// A path below the base folder.
std::filesystem::path DbPath(const char* relative);

// One SQLite connection, closed by the destructor.
class CDbConnection {
public:
    CDbConnection() = default;
    ~CDbConnection();
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    // Opens an existing database file; a missing file is an error and is not
    // created. Statements wait up to busyTimeoutMs for another connection's
    // lock. Returns SQLITE_OK or SQLite's result code.
    int Open(const std::filesystem::path& file, bool readOnly = false, int busyTimeoutMs = DB_BUSY_TIMEOUT_MS);

    // As Open (read-write), for a connection that only one thread ever uses
    // (a worker's own): SQLite takes no lock of its own around each call on
    // it, and reads map the file instead of copying pages into a private
    // cache, so the six channel workers share the system's file cache.
    int OpenForOneThread(const std::filesystem::path& file, int busyTimeoutMs = DB_BUSY_TIMEOUT_MS);

    // Opens a file, creating it when it is missing. Only for files that this
    // program writes as a whole (backups, the copy of the default database).
    int OpenOrCreate(const std::filesystem::path& file);

    void Close();

    sqlite3* Get() const { return _db; }
    // SQLite's message for the last failure of this connection (also after a
    // failed open).
    std::string ErrMsg() const;

private:
    int _OpenWith(const std::filesystem::path& file, int flags, int busyTimeoutMs = DB_BUSY_TIMEOUT_MS);

    // The busy wait of the statement running now: its limit and what it
    // has paused so far.
    struct BusyWait {
        int limitMs = 0;
        int waitedMs = 0;
    };
    static int _BusyHandler(void* wait, int count);

    sqlite3* _db = nullptr;
    int _openRc = 0;
    BusyWait _busy;
    std::string _refusal;   // why the file was refused before SQLite saw it
};

// One prepared statement, finalized by the destructor.
class CDbStatement {
public:
    CDbStatement() = default;
    ~CDbStatement();
    CDbStatement(const CDbStatement&) = delete;
    CDbStatement& operator=(const CDbStatement&) = delete;

    // Prepares the first statement of the text; `tail`, when given, receives
    // the unused rest. Returns SQLITE_OK or SQLite's result code.
    int Prepare(sqlite3* db, const char* sql, const char** tail = nullptr);
    void Finalize();

    sqlite3_stmt* Get() const { return _stmt; }

private:
    sqlite3_stmt* _stmt = nullptr;
};
