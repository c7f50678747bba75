/*
 * Runs the memory-table database work of one window off the GUI thread. SetParams queues commands
 * and replaces the waiting list/count request under _lock; OnIdle moves that waiting job into
 * _work and sets the running state; OnRunning executes the commands in order, reloads banks when
 * asked, reads count and list inside one read transaction, then swaps its filled buffers with the
 * published ones under _lock and raises _resultReady. CollectResults copies a published result
 * only while the worker is idle. Because buffers are swapped rather than copied, each run fills
 * the buffer that held the result before last.
 */
#include "memories/AppGuiDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <time.h>

#include <sqlite3.h>

#include "base/AppTextUtf8.h"
#include "db/DbBind.h"

namespace {

// Processor time of the calling thread, ms.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Example: 2 s and 500000 ns give 2000.5 ms.
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Number of enabled memories of a bank, or -1 when the query fails.
int64_t EnabledInBank(sqlite3* db, int32_t bank)
{
    CDbStatement st;
    // Enabled is compared with the text 'true', so only rows that store that exact string are
    // counted.
    if (st.Prepare(db, "SELECT COUNT(*) FROM tbl_Memorie WHERE idBanco = ? AND Enabled = 'true';") != SQLITE_OK ||
        DbBindAll(st.Get(), {static_cast<int64_t>(bank)}) != SQLITE_OK)
        return -1;
    // No row, or a failing step, gives -1.
    if (sqlite3_step(st.Get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(st.Get(), 0);
}

// sqlite3_column_text gives a null pointer for an SQL NULL; that pointer goes to AppCopyTextCut as
// it is.
void ColumnText(sqlite3_stmt* st, int col, char* dst, size_t size)
{
    AppCopyTextCut(dst, size, reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
}

// An SQL NULL becomes MEMORY_NO_POSITION, so a missing coordinate is told apart from the 0.0 that
// sqlite3_column_double would return for it.
float ColumnPosition(sqlite3_stmt* st, int col)
{
    if (sqlite3_column_type(st, col) == SQLITE_NULL)
        return MEMORY_NO_POSITION;
    return static_cast<float>(sqlite3_column_double(st, col));
}

} // namespace

// The published buffers are allocated here so CollectResults has something to copy from before any
// run; the work buffers are allocated in Initialize. The rows buffer holds one record more than
// kMemoryRowsMax for the trailing zero row.
CAppGuiDatabase::CAppGuiDatabase(int32_t slot, int32_t periodMs)
    : CWinActiveObject(periodMs, false, false), _slot(slot)
{
    _rows = MakeZeroedArray<AppMemoryRecord>(kMemoryRowsBuffer);
    _banks = MakeZeroedArray<AppBankRecord>(kBankRowsMax);
    if (_verbose)
        std::printf("CAppGuiDatabase init\n");
}

// StopThread is called in the body, which runs before any member such as _db or the buffers is
// destroyed.
CAppGuiDatabase::~CAppGuiDatabase() { StopThread(); }

// A request without a list or count query is dropped with 0 before the lock is taken. The repeat
// test compares whole requests, command included, so posting the same insert twice without force
// drops the second one.
uint64_t CAppGuiDatabase::SetParams(bool force, const AppDbRequest& request)
{
    if (request.list.empty() || request.count.empty())
        return 0;
    std::lock_guard<std::mutex> guard(_lock);
    if (!force && _anyPosted && request == _lastPosted)
        return 0;
    if (_verbose)
        std::printf("CAppGuiDatabase::SetParams() %d\n", _slot);
    _lastPosted = request;
    _anyPosted = true;
    // Each accepted request gets a distinct number starting at 1, so 0 stays free to mean dropped.
    const uint64_t seq = ++_seq;
    // APPDB_OP_EXECUTE_BANKS counts as a command even with no statements, so that a bank reload is
    // queued.
    const bool isCommand = !request.command.empty() || request.op == APPDB_OP_EXECUTE_BANKS;
    if (isCommand) {
        // The queued copy keeps only command, op and insertBank; its list and count stay empty
        // because the job's list part carries them.
        AppDbRequest c;
        c.command = request.command;
        c.op = request.op;
        c.insertBank = request.insertBank;
        // If the worker has not yet taken the job, the commands of several requests wait here
        // together, in posting order.
        _waiting.commands.push_back({request.op, std::move(c), seq});
    }
    // The list part overwrites any waiting one, so only the latest list runs; its command is
    // cleared because the commands queue already holds it.
    _waiting.list = request;
    _waiting.list.command.clear();
    _waiting.listSeq = seq;
    _waiting.hasList = true;
    _requestWaiting = true;
    return seq;
}

bool CAppGuiDatabase::CollectResults(AppMemoryRecord* rows, AppBankRecord* banks, AppDbResultInfo* info)
{
    // Both tests are made before the lock; the copy itself runs under _lock, so the worker cannot
    // swap the buffers during it.
    if (GetState() != EACTIVE_IDLE || !_resultReady.load())
        return false;
    std::lock_guard<std::mutex> guard(_lock);
    // rows[n] is zeroed after the n rows, so the caller's buffer needs n + 1 records, at most
    // kMemoryRowsBuffer.
    const int32_t n = std::clamp(_result.rowsRead, 0, kMemoryRowsMax);
    if (rows != nullptr) {
        std::memcpy(rows, _rows.get(), sizeof(AppMemoryRecord) * static_cast<size_t>(n));
        std::memset(&rows[n], 0, sizeof(AppMemoryRecord));
    }
    // Banks are copied only when this result reloaded them; otherwise the caller's bank records
    // stay as they were.
    if (banks != nullptr && _result.bankCount > 0)
        std::memcpy(banks, _banks.get(), sizeof(AppBankRecord) * kBankRowsMax);
    if (info != nullptr)
        *info = _result;
    _resultReady = false;
    return true;
}

uint64_t CAppGuiDatabase::LastSeq()
{
    std::lock_guard<std::mutex> guard(_lock);
    return _seq;
}

bool CAppGuiDatabase::Busy()
{
    std::lock_guard<std::mutex> guard(_lock);
    // OnIdle clears _requestWaiting and sets the running state inside the same lock, so a taken
    // request is seen by one test or the other.
    return _requestWaiting || GetState() == EACTIVE_RUNNING;
}

int16_t CAppGuiDatabase::Errors()
{
    std::lock_guard<std::mutex> guard(_lock);
    return _errors;
}

void CAppGuiDatabase::OnStart()
{
    if (_verbose)
        std::printf("CAppGuiDatabase start\n");
}

// On failure _openResult stays non-OK; each later operation checks it and returns an empty result
// instead of using _db. The open bit goes both to this run's errors and to the accumulated ones.
void CAppGuiDatabase::Initialize()
{
    _workRows = MakeZeroedArray<AppMemoryRecord>(kMemoryRowsBuffer);
    _workBanks = MakeZeroedArray<AppBankRecord>(kBankRowsMax);
    _openResult = _db.OpenForOneThread(DbPath(DB_STATION_FILE), DB_BUSY_TIMEOUT_MS);
    if (_openResult != SQLITE_OK) {
        std::printf("CAppGuiDatabase: Can't open database: %s\n", _db.ErrMsg().c_str());
        _workErrors |= APPDB_ERR_OPEN;
        std::lock_guard<std::mutex> guard(_lock);
        _errors |= APPDB_ERR_OPEN;
    }
}

// Closes the connection and frees the work buffers; the published _rows and _banks are kept.
void CAppGuiDatabase::Flush()
{
    _db.Close();
    _workRows.reset();
    _workBanks.reset();
    _passbandIds.clear();
    _passbandIds.shrink_to_fit();
}

void CAppGuiDatabase::Loop()
{
    StepDrivenLoop();
}

void CAppGuiDatabase::OnIdle()
{
    std::lock_guard<std::mutex> guard(_lock);
    if (!_requestWaiting)
        return;
    // All queued commands and the one latest list are taken in one step; _waiting is reset
    // afterwards because a moved-from Job has unspecified contents.
    _work = std::move(_waiting);
    _waiting = Job{};
    _requestWaiting = false;
    _state = EACTIVE_RUNNING;
}

void CAppGuiDatabase::OnRunning()
{
    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = ThreadCpuMs();
    _workErrors = 0;
    int64_t lastInsertId = 0;
    int32_t bankCount = 0;
    bool reloadBanks = false;

    std::vector<std::pair<uint64_t, std::string>> commandErrors;
    // Commands run in posting order; a failure in one does not stop the ones after it.
    for (QueuedCommand& q : _work.commands) {
        const AppDbRequest& cmd = q.request;
        std::string error;
        // With no connection, each non-empty command is reported failed with this text; ExecSQL
        // would return 0 without running it.
        if (_openResult != SQLITE_OK && !cmd.command.empty())
            error = "the database did not open";
        switch (q.op) {
        case APPDB_OP_INSERT: {
            if (_openResult != SQLITE_OK)
                break;
            // insertBank 0 or less skips the check. EnabledInBank's -1 on failure is below
            // kMemoryRowsMax, so a failed count lets the insert go ahead. A refusal sets only
            // APPDB_ERR_BANK_FULL and leaves error empty, so it is not listed in commandErrors.
            if (cmd.insertBank > 0 && EnabledInBank(_db.Get(), cmd.insertBank) >= kMemoryRowsMax) {
                std::printf("CAppGuiDatabase: bank %d full, insert refused\n", cmd.insertBank);
                _workErrors |= APPDB_ERR_BANK_FULL;
                break;
            }
            if (ExecSQL(cmd.command, &error) != 0)
                break;
            // If several inserts run in one job, the result keeps the id of the last one.
            const int64_t id = sqlite3_last_insert_rowid(_db.Get());
            if (id <= 0)
                _workErrors |= APPDB_ERR_COMMAND;
            else
                lastInsertId = id;
            break;
        }
        case APPDB_OP_EXECUTE:
            ExecSQL(cmd.command, &error);
            break;
        case APPDB_OP_EXECUTE_BANKS:
            // The bank reload waits until all commands have run, and runs once however many
            // requests asked for it.
            if (!cmd.command.empty())
                ExecSQL(cmd.command, &error);
            reloadBanks = true;
            break;
        default:
            break;
        }
        if (!error.empty())
            commandErrors.emplace_back(q.seq, std::move(error));
    }
    if (reloadBanks) {
        // No banks counts as a command error; the published banks are then left unswapped.
        bankCount = LoadBanks(_workBanks.get());
        if (bankCount <= 0)
            _workErrors |= APPDB_ERR_COMMAND;
    }

    // Our own writes leave the data version as it is: forget the count.
    if (!_work.commands.empty())
        _count.valid = false;
    int64_t total = 0;
    int32_t rowsRead = 0;
    if (_work.hasList) {
        // Count and list read one snapshot of the file.
        const bool snapshot = _openResult == SQLITE_OK && sqlite3_exec(_db.Get(), "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
        total = CountMemories(_work.list.count);
        rowsRead = LoadMemories(_work.list.list, _workRows.get());
        if (snapshot)
            sqlite3_exec(_db.Get(), "COMMIT;", nullptr, nullptr, nullptr);
    }
    // Clear what remains of the previous result behind the rows just read
    // and the one zero row after them.
    if (_workRowsRead > rowsRead)
        std::memset(&_workRows[rowsRead], 0,
                    sizeof(AppMemoryRecord) * static_cast<size_t>(_workRowsRead - rowsRead));
    // Example: the buffer last held 120 rows and 80 were read now: records 80 to 119 were zeroed
    // above and record 80 again here. With 150 read, nothing above is cleared and only record 150
    // is zeroed.
    std::memset(&_workRows[rowsRead], 0, sizeof(AppMemoryRecord));

    int32_t publishedBefore = 0;
    {
        std::lock_guard<std::mutex> guard(_lock);
        publishedBefore = _result.rowsRead;
        // The filled buffer becomes _rows, and the previously published one comes back as the work
        // buffer, so no rows are copied here.
        std::swap(_rows, _workRows);
        if (bankCount > 0)
            std::swap(_banks, _workBanks);
        // APPDB_ERR_BANK_FULL never accumulates: it is masked out of _errors and added only to
        // this result's errors.
        _errors |= static_cast<int16_t>(_workErrors & ~APPDB_ERR_BANK_FULL);
        _result.rowsRead = rowsRead;
        // A failed count's -1 passes through the clamp unchanged.
        _result.total = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
        // _selectedRow keeps its previous value when the list matched neither the tuned frequency
        // nor the passband.
        _result.selectedRow = _selectedRow;
        _result.passbandIds = _passbandIds;
        _result.bankCount = bankCount;
        _result.errors = static_cast<int16_t>(_errors | (_workErrors & APPDB_ERR_BANK_FULL));
        _result.lastInsertId = lastInsertId;
        _result.listSeq = _work.listSeq;
        _result.commandErrors = std::move(commandErrors);
        _result.runMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        _result.runCpuMs = ThreadCpuMs() - cpuStarted;
        _resultReady = true;
    }
    // The swapped-in buffer holds the previous result: remember how far it
    // is filled so that the next run clears only what it does not overwrite.
    _workRowsRead = publishedBefore;
    _work = Job{};
    // The state goes idle only after publishing, so CollectResults, which needs the idle state,
    // cannot read a half-written result.
    _state = EACTIVE_IDLE;
}

int CAppGuiDatabase::ExecSQL(const std::vector<AppDbStatement>& command, std::string* error)
{
    if (_openResult != SQLITE_OK || command.empty())
        return 0;
    sqlite3* db = _db.Get();
    // Only a command of several statements gets an explicit BEGIN IMMEDIATE, which takes the write
    // lock at the start, so a busy database fails at BEGIN rather than midway; a single statement
    // runs in SQLite's implicit transaction.
    const bool transaction = command.size() > 1;
    auto fail = [&](const char* message) {
        std::printf("SQL error: %s\n", message);
        if (error != nullptr)
            *error = message;
        _workErrors |= APPDB_ERR_COMMAND;
    };
    if (transaction && sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(sqlite3_errmsg(db));
        return -1;
    }
    for (const AppDbStatement& s : command) {
        CDbStatement st;
        const char* tail = nullptr;
        int rc = st.Prepare(db, s.sql.c_str(), &tail);
        // SQLite compiles only the first statement of the text, so a non-blank tail would be
        // skipped unseen; that case, and text holding no statement (null handle), are refused as
        // misuse.
        if (rc == SQLITE_OK && (st.Get() == nullptr || !DbIsBlankTail(tail)))
            rc = SQLITE_MISUSE;     // empty text, or more than one statement
        if (rc == SQLITE_OK)
            rc = DbBindAll(st.Get(), s.params);
        if (rc == SQLITE_OK) {
            // Rows that a statement returns are stepped through and discarded.
            rc = sqlite3_step(st.Get());
            while (rc == SQLITE_ROW)
                rc = sqlite3_step(st.Get());
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            // Any SQLITE_MISUSE, also one from binding or stepping, is reported as "statement
            // refused".
            fail(rc == SQLITE_MISUSE ? "statement refused" : sqlite3_errmsg(db));
            if (transaction)
                sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            return -1;
        }
    }
    if (transaction && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(sqlite3_errmsg(db));
        // A failed COMMIT can leave the transaction open; ROLLBACK ends it so the connection does
        // not stay inside BEGIN.
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return -1;
    }
    return 0;
}

int64_t CAppGuiDatabase::GetScalar(const AppDbStatement& query)
{
    if (_openResult != SQLITE_OK)
        return -1;
    CDbStatement st;
    if (st.Prepare(_db.Get(), query.sql.c_str()) != SQLITE_OK || st.Get() == nullptr ||
        DbBindAll(st.Get(), query.params) != SQLITE_OK)
        return -1;
    int64_t value = -1;
    // Each INTEGER, FLOAT or NULL cell overwrites value, so the last such cell wins, while TEXT
    // and BLOB cells leave it. Example: rows (5) then (NULL) give -1. A step error ends the loop,
    // keeping what was read.
    while (sqlite3_step(st.Get()) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(st.Get());
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st.Get(), c)) {
            case SQLITE_INTEGER: value = sqlite3_column_int64(st.Get(), c); break;
            case SQLITE_FLOAT: value = static_cast<int64_t>(sqlite3_column_double(st.Get(), c)); break;
            case SQLITE_NULL: value = -1; break;
            default: break;
            }
        }
    }
    return value;
}

int64_t CAppGuiDatabase::DataVersion()
{
    if (_openResult != SQLITE_OK)
        return -1;
    CDbStatement st;
    // data_version changes when another connection commits to the file; this connection's own
    // commits leave it as it is.
    if (st.Prepare(_db.Get(), "PRAGMA data_version;") != SQLITE_OK || st.Get() == nullptr ||
        sqlite3_step(st.Get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(st.Get(), 0);
}

int64_t CAppGuiDatabase::CountMemories(const AppDbStatement& count)
{
    const int64_t version = DataVersion();
    // The cache is used only for the same SQL and parameters and a readable, unchanged version.
    if (version >= 0 && _count.valid && _count.version == version && _count.query == count)
        return _count.value;
    const int64_t value = GetScalar(count);
    // A failed query (-1) or an unreadable version leaves the cache invalid, so the next call asks
    // again.
    _count.valid = version >= 0 && value >= 0;
    _count.version = version;
    _count.query = count;
    _count.value = value;
    return value;
}

int32_t CAppGuiDatabase::LoadMemories(const AppDbStatement& list, AppMemoryRecord* rows)
{
    // Passband ids are cleared even when there is no connection, so a result never carries the
    // previous run's ids.
    _passbandIds.clear();
    if (_openResult != SQLITE_OK)
        return 0;
    CDbStatement st;
    if (st.Prepare(_db.Get(), list.sql.c_str()) != SQLITE_OK || st.Get() == nullptr ||
        DbBindAll(st.Get(), list.params) != SQLITE_OK) {
        std::printf("SQL error: %s\n", sqlite3_errmsg(_db.Get()));
        _workErrors |= APPDB_ERR_PREPARE;
        return 0;
    }
    sqlite3_stmt* s = st.Get();
    const int32_t tuned = _work.list.tuned;
    const int32_t low = _work.list.low, high = _work.list.high;
    int32_t n = 0;
    int64_t tunedRow = -1, firstPassband = -1;
    // n is tested before stepping, so no row past kMemoryRowsMax is fetched; the rest stay unread.
    while (n < kMemoryRowsMax && sqlite3_step(s) == SQLITE_ROW) {
        AppMemoryRecord& r = rows[n];
        // Zeroing first leaves every unread field of the record, including column 2's, at zero.
        std::memset(&r, 0, sizeof r);
        r.ID = sqlite3_column_int64(s, 0);
        r.idBanco = sqlite3_column_int(s, 1);
        r.FreqHz = sqlite3_column_int(s, 3);
        ColumnText(s, 4, r.Name, sizeof r.Name);
        ColumnText(s, 5, r.ChDescDab, sizeof r.ChDescDab);
        ColumnText(s, 6, r.ModeDesc, sizeof r.ModeDesc);
        r.idModo = sqlite3_column_int(s, 7);
        r.IdStazioneDab = sqlite3_column_int(s, 8);
        r.latitude = ColumnPosition(s, 9);
        r.longitude = ColumnPosition(s, 10);
        ColumnText(s, 11, r.TimeUTC, sizeof r.TimeUTC);
        ColumnText(s, 12, r.Days, sizeof r.Days);
        ColumnText(s, 13, r.ITU, sizeof r.ITU);
        ColumnText(s, 14, r.LANG, sizeof r.LANG);
        ColumnText(s, 15, r.TARGET, sizeof r.TARGET);
        ColumnText(s, 16, r.StartDate, sizeof r.StartDate);
        ColumnText(s, 17, r.StopDate, sizeof r.StopDate);
        // The first row at exactly the tuned frequency is the one kept.
        if (r.FreqHz == tuned && tunedRow < 0)
            tunedRow = n;
        // Both bounds are inclusive: with low 7000000 and high 7003000, rows at 7000000 and at
        // 7003000 both count.
        if (r.FreqHz >= low && r.FreqHz <= high) {
            _passbandIds.push_back(r.ID);
            if (firstPassband < 0)
                firstPassband = n;
        }
        ++n;
    }
    // The tuned frequency takes precedence over the passband.
    if (tunedRow >= 0)
        _selectedRow = tunedRow;
    else if (firstPassband >= 0)
        _selectedRow = firstPassband;
    return n;
}

int32_t CAppGuiDatabase::LoadBanks(AppBankRecord* banks)
{
    if (_openResult != SQLITE_OK)
        return 0;
    CDbStatement st;
    if (st.Prepare(_db.Get(), "SELECT idBanco,Desc,Type FROM tbl_DescBanchi ORDER BY idBanco;") != SQLITE_OK ||
        st.Get() == nullptr)
        return 0;
    // Zeroing comes only after prepare succeeds; on failure the 0 returned keeps this buffer from
    // being published.
    std::memset(banks, 0, sizeof(AppBankRecord) * kBankRowsMax);
    int32_t n = 0;
    while (n < kBankRowsMax && sqlite3_step(st.Get()) == SQLITE_ROW) {
        AppBankRecord& b = banks[n];
        b.idBanco = sqlite3_column_int(st.Get(), 0);
        ColumnText(st.Get(), 1, b.Desc, sizeof b.Desc);
        ColumnText(st.Get(), 2, b.Type, sizeof b.Type);
        // Example: bank 3 with an empty label reads as "Bank3".
        if (b.Desc[0] == '\0')
            std::snprintf(b.Desc, sizeof b.Desc, "Bank%d", b.idBanco);
        ++n;
    }
    return n;
}
