#include "ImportRun.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <sqlite3.h>
#include <thread>

#include "ConsoleHelpers.h"
#include "ConsoleIO.h"
#include "ProgressTimer.h"
#include "TextConv.h"
#include "db/DbBind.h"
#include "db/DbConnection.h"

namespace {

ImportRunTimes g_lastTimes;

// Columns of an imported memory, in the order they are bound.
#define TREVASK_ROW_COLUMNS                                                                                     \
    "idBanco, FreqHz, TimeUTC, Name, idModo, latitude, longitude, Days, ITU, ITUdsc, LANG, LANGdsc, TARGET, " \
    "TARGETdsc, StartDate, StopDate, LastHeard, Note"

// The rows are staged in a temporary table without constraints or
// triggers, then copied into tbl_Memorie by one statement in their order.
// Inserted one statement per row, every row would fire the triggers that
// keep the bank counts as a statement of its own, and each such statement
// saves every page it touches for its own rollback; one statement saves
// each page once.
const char* const kCreateStage = "CREATE TEMP TABLE IF NOT EXISTS trevask_rows (" TREVASK_ROW_COLUMNS ")";
const char* const kClearStage = "DELETE FROM temp.trevask_rows";
const char* const kStageRow =
    "INSERT INTO temp.trevask_rows (" TREVASK_ROW_COLUMNS ") "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";
const char* const kCopyStage = "INSERT INTO main.tbl_Memorie (" TREVASK_ROW_COLUMNS ") SELECT " TREVASK_ROW_COLUMNS
                               " FROM temp.trevask_rows ORDER BY rowid";

// Rolls an open transaction back unless it was committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : _db(db) {}
    ~Transaction() { Rollback(); }
    int Begin()
    {
        const int rc = Db_Exec(_db, "BEGIN IMMEDIATE");
        _open = rc == SQLITE_OK;
        return rc;
    }
    int Commit()
    {
        const int rc = Db_Exec(_db, "COMMIT");
        if (rc == SQLITE_OK)
            _open = false;
        return rc;
    }
    void Rollback()
    {
        if (_open && !sqlite3_get_autocommit(_db))
            Db_Exec(_db, "ROLLBACK");
        _open = false;
    }

private:
    sqlite3* _db;
    bool _open = false;
};

// Stops the progress thread whatever way the run ends.
struct TimerGuard {
    ~TimerGuard() { Timer_Stop(); }
};

void BindText(sqlite3_stmt* st, int n, const std::string& s)
{
    sqlite3_bind_text64(st, n, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int StageRows(sqlite3* db, const std::vector<MemoryRow>& rows)
{
    CDbStatement st;
    int rc = st.Prepare(db, kStageRow);
    if (rc != SQLITE_OK)
        return rc;
    for (const MemoryRow& r : rows) {
        sqlite3_stmt* s = st.Get();
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, r.idBanco);
        sqlite3_bind_int64(s, 2, r.FreqHz);
        BindText(s, 3, r.TimeUTC);
        BindText(s, 4, r.Name);
        sqlite3_bind_int64(s, 5, r.idModo);
        sqlite3_bind_double(s, 6, r.latitude);
        sqlite3_bind_double(s, 7, r.longitude);
        BindText(s, 8, r.Days);
        BindText(s, 9, r.ITU);
        BindText(s, 10, r.ITUdsc);
        BindText(s, 11, r.LANG);
        BindText(s, 12, r.LANGdsc);
        BindText(s, 13, r.TARGET);
        BindText(s, 14, r.TARGETdsc);
        BindText(s, 15, r.StartDate);
        BindText(s, 16, r.StopDate);
        BindText(s, 17, r.LastHeard);
        BindText(s, 18, r.Note);
        rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            return rc;
    }
    return SQLITE_OK;
}

// Adds the rows to tbl_Memorie in their order, inside the caller's
// transaction (a failure leaves the rollback to the caller).
int InsertRows(sqlite3* db, const std::vector<MemoryRow>& rows)
{
    int rc = Db_Exec(db, kCreateStage);
    if (rc == SQLITE_OK)
        rc = Db_Exec(db, kClearStage);
    if (rc == SQLITE_OK)
        rc = StageRows(db, rows);
    if (rc == SQLITE_OK)
        rc = Db_Exec(db, kCopyStage);
    if (rc == SQLITE_OK)
        rc = Db_Exec(db, kClearStage);
    return rc;
}

// Test aid: keeps the finished transaction open this long before COMMIT.
void HoldBeforeCommit()
{
    const char* v = std::getenv("TREVASK_HOLD_BEFORE_COMMIT_MS");
    if (v == nullptr)
        return;
    const long ms = std::strtol(v, nullptr, 10);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

enum class ReplaceResult { Done, Stopped, BulkFailed };

// The detail of a failed step with SQLite's own message after it.
std::string WithSqliteMessage(const char* detail, sqlite3* db)
{
    const char* msg = sqlite3_errmsg(db);
    return std::string(detail) + ": " + (msg != nullptr ? msg : "unknown error");
}

// Why the new rows did not go in: SQLite's result code and message.
struct BulkError {
    int code = SQLITE_OK;
    std::string message;
};

// The rows themselves can be at fault only where SQLite refuses a value or
// a row (a constraint, a type, a size); a lock, a full disk or a failing
// device is the database's state, not the file's.
bool RowsMayBeAtFault(int code)
{
    switch (code & 0xFF) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

// Replaces the bank's memories in one transaction: the bank row when it is
// missing, the backup, the delete, the sequence and every new row. Any
// failure rolls everything back, so the bank stays as it was. A failed
// insert or commit leaves SQLite's code and message in *bulkError.
ReplaceResult ReplaceBank(sqlite3* db, const ImportContext& ctx, const std::string& bankName,
                          std::chrono::steady_clock::time_point started, BulkError* bulkError)
{
    Transaction tx(db);
    if (tx.Begin() != SQLITE_OK) {
        // Most often another program holds the database ("database is
        // locked"): SQLite's message says so.
        const std::string detail = WithSqliteMessage("tbl_Memorie: memories deleting", db);
        Console_ReportDbError(detail, DB_STATION_ERROR_FMT);
        return ReplaceResult::Stopped;
    }
    // The copy is taken under the write lock, so it holds exactly the state
    // that is being replaced.
    std::string why;
    if (!Db_Backup(&why)) {
        tx.Rollback();
        Console_ReportDbError("backup failed: " + why, DB_STATION_ERROR_FMT);
        return ReplaceResult::Stopped;
    }
    const DbScalar count =
        Db_QueryScalar(db, "SELECT COUNT(*) FROM tbl_DescBanchi WHERE idBanco = ?", {ctx.idBanco});
    if (count.kind != 1) {
        const std::string detail = WithSqliteMessage("tbl_DescBanchi: bank evaluation", db);
        tx.Rollback();
        Console_ReportDbError(detail, DB_STATION_ERROR_FMT);
        return ReplaceResult::Stopped;
    }
    if (count.value == 0 &&
        Db_ExecBound(db, "INSERT INTO tbl_DescBanchi(idBanco, Desc, Type) VALUES(?, ?, ?)",
                     {ctx.idBanco, bankName, std::string(ctx.type.name)}) != SQLITE_OK) {
        const std::string detail = WithSqliteMessage("tbl_DescBanchi: bank inserting", db);
        tx.Rollback();
        Console_ReportDbError(detail, DB_STATION_ERROR_FMT);
        return ReplaceResult::Stopped;
    }
    if (Db_ExecBound(db, "DELETE FROM tbl_Memorie WHERE idBanco = ?", {ctx.idBanco}) != SQLITE_OK) {
        const std::string detail = WithSqliteMessage("tbl_Memorie: memories deleting", db);
        tx.Rollback();
        Console_ReportDbError(detail, DB_STATION_ERROR_FMT);
        return ReplaceResult::Stopped;
    }
    // New rows take the numbers right after the highest ID left.
    const DbScalar top = Db_QueryScalar(db, "SELECT MAX(ID) FROM tbl_Memorie");
    if (top.kind == 1 &&
        Db_ExecBound(db, "UPDATE SQLITE_SEQUENCE SET seq = ? WHERE name = 'tbl_Memorie'", {top.value}) !=
            SQLITE_OK)
        // Reported without waiting: the write lock is held here.
        Console_ReportDbError("tbl_Memorie: index reseed", DB_STATION_ERROR_FMT, true);

    if (const int rc = InsertRows(db, ctx.rows); rc != SQLITE_OK) {
        *bulkError = {rc, sqlite3_errmsg(db)};
        tx.Rollback();
        return ReplaceResult::BulkFailed;
    }
    HoldBeforeCommit();
    // Another connection still reading keeps the commit waiting, then
    // failing with SQLITE_BUSY ("database is locked").
    if (const int rc = tx.Commit(); rc != SQLITE_OK) {
        *bulkError = {rc, sqlite3_errmsg(db)};
        tx.Rollback();
        return ReplaceResult::BulkFailed;
    }
    g_lastTimes.openToCommit = std::chrono::steady_clock::now() - started;
    g_lastTimes.committed = true;
    return ReplaceResult::Done;
}

} // namespace

const ImportRunTimes& Import_LastRunTimes()
{
    return g_lastTimes;
}

double Import_SixDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return std::strtod(text, nullptr);
}

bool Import_CheckFiles(const std::string& path)
{
    if (!File_Exists(TREVASK_STATION_DB)) {
        Console_ReportDbError("not found", DB_STATION_ERROR_FMT);
        return false;
    }
    if (!File_Exists(path))
        return false;
    Console_Print("Import started.. ");
    Console_Print("File used: '" + Path_FileName(path) + "'");
    if (!File_Exists(TREVASK_CODES_DB)) {
        Console_ReportDbError("not found", DB_CODES_ERROR_FMT);
        return false;
    }
    return true;
}

void Import_Run(const ImportFileType& type, int64_t idBanco, const std::string& bankName, const std::string& path,
                bool& quit, const ImportLoop& loop)
{
    g_lastTimes = ImportRunTimes {};
    if (!Import_CheckFiles(path))
        return;
    TimerGuard timerGuard;
    try {
        CDbConnection station;
        if (station.Open(TREVASK_STATION_DB) != SQLITE_OK) {
            Console_ReportDbError("open", DB_STATION_ERROR_FMT);
            return;
        }
        CDbConnection codesDb;
        if (codesDb.Open(TREVASK_CODES_DB) != SQLITE_OK) {
            station.Close();
            Console_ReportDbError("open", DB_CODES_ERROR_FMT);
            return;
        }

        const DbScalar ver =
            Db_QueryScalar(station.Get(), "SELECT valore FROM tbl_Configurazioni WHERE Proprieta = 'VersioneDB' LIMIT 1");
        const int64_t version = ver.kind == 0 ? -1 : ver.value;
        const DbScalar lang =
            Db_QueryScalar(station.Get(), "SELECT valore FROM tbl_Configurazioni WHERE Proprieta = 'Language' LIMIT 1");
        const DbScalar company =
            Db_QueryScalar(station.Get(), "SELECT valore FROM tbl_Configurazioni WHERE Proprieta = 'Azienda' LIMIT 1");
        Console_Print("'dborvane.db' file information: ");
        Console_Print("\tVersion:  " + std::to_string(version));
        Console_Print("\tLanguage: " + (lang.kind == 2 ? lang.text : std::string()));
        Console_Print("\tCompany:  " + (company.kind == 2 ? company.text : std::string()));
        if (version < 6) {
            Console_ReportDbError("dborvane.db: wrong version", DB_STATION_ERROR_FMT);
            return;
        }
        const DbScalar count =
            Db_QueryScalar(station.Get(), "SELECT COUNT(*) FROM tbl_DescBanchi WHERE idBanco = ?", {idBanco});
        if (count.kind != 1 || count.value == -1) {
            Console_ReportDbError("tbl_DescBanchi: bank evaluation", DB_STATION_ERROR_FMT);
            return;
        }

        ImportContext ctx(type, idBanco, path, codesDb.Get());
        std::string why;
        if (!ctx.codes.Load(codesDb.Get(), &why)) {
            Console_ReportDbError("open", DB_CODES_ERROR_FMT);
            return;
        }

        try {
            Console_Print("Processing", CONSOLE_NORMAL, true);
            const auto started = std::chrono::steady_clock::now();
            Timer_Start(1000);
            loop(ctx);
            Timer_Stop();
            ConsoleIO_EndLine();

            if (ctx.inserted < 1) {
                // Nothing to import: the bank and its memories stay.
                Console_Print("No valid data to import, press ENTER to continue.", CONSOLE_RED, true);
                Console_WaitEnter();
                return;
            }
            Console_Print("Backing up file dbOrvane.db..");
            ReplaceResult result;
            BulkError bulkError;
            try {
                result = ReplaceBank(station.Get(), ctx, bankName, started, &bulkError);
            } catch (const std::exception& e) {
                // The transaction has been rolled back by then.
                Timer_Stop();
                Console_Print(e.what(), CONSOLE_RED);
                result = ReplaceResult::BulkFailed;
            }
            if (result == ReplaceResult::Stopped)
                return;
            if (result == ReplaceResult::BulkFailed) {
                ConsoleIO_EndLine();
                if (bulkError.code == SQLITE_OK || RowsMayBeAtFault(bulkError.code)) {
                    // Refused rows: the file may hold what SQLite refused.
                    Console_Print(bulkError.message.empty()
                                      ? std::string("Bulk insert failed.. check file.")
                                      : "Bulk insert failed.. check file. (" + bulkError.message + ")",
                                  CONSOLE_RED);
                } else {
                    // The database could not take the rows (another program
                    // reading it, a full disk): reported as every other
                    // failure of the database, with SQLite's message. The
                    // run goes on to its counts, so nothing waits here.
                    Console_ReportDbError("tbl_Memorie: memories inserting: " + bulkError.message,
                                          DB_STATION_ERROR_FMT, true);
                }
                ctx.inserted = 0;
            } else {
                // Gives the freed pages back; the rows are already committed.
                Db_Exec(station.Get(), "VACUUM");
            }
            ConsoleIO_EndLine();
            char line[100];
            std::snprintf(line, sizeof line, "%s%i", "File rows processed: ", ctx.processed);
            Console_Print(line);
            std::snprintf(line, sizeof line, "%s%i", "File rows inserted:  ", ctx.inserted);
            Console_Print(line);
            std::snprintf(line, sizeof line, "%s%i", "File rows skipped:   ", ctx.skipped);
            Console_Print(line);
            ConsoleIO_EndLine();
            Console_Print("Import finished, press 'm' (menu) to perform another import or 'c' to close the utility.",
                          CONSOLE_GREEN, true);
            Console_WaitMenuOrClose(quit);
        } catch (const std::exception& e) {
            Timer_Stop();
            ConsoleIO_Write(std::string(type.errorPrefix) + e.what());
            ConsoleIO_EndLine();
        }
    } catch (const std::exception& e) {
        Timer_Stop();
        Console_Print(e.what(), CONSOLE_RED);
    }
}

void Import_LinesAfterHeader(ImportContext& ctx, const std::string& header, bool echo,
                             const std::function<MemoryRow(const std::string&)>& convert)
{
    const auto file = File_OpenRead(ctx.path);
    std::string line;
    bool afterHeader = false;
    while (File_ReadLine(file.get(), line)) {
        ++ctx.processed;
        if (echo)
            ConsoleIO_Debug(line + "\n");
        if (line.compare(0, header.size(), header) == 0) {
            afterHeader = true;
            continue;
        }
        if (!afterHeader || line.empty())
            continue;
        ctx.Record([&] { return convert(line); });
    }
}
