// The database worker of one channel window: a thread of its own with its
// own connection to "db/dborvane.db". The window posts requests (an optional
// command plus the count and list queries of its memory table) and copies
// the results on a later frame, so the GUI thread never waits for SQLite.
//
// Hand-over (one mutex guards the waiting requests and the results):
//  - Post (GUI thread, SetParams): a request that is not forced and equals
//    the last one posted is dropped. Commands are queued in order and never
//    dropped. The list/count part is coalesced: the last one posted wins.
//  - Take (worker thread, after each idle sleep of one period): everything
//    waiting is taken at once; the state becomes 1.
//  - Work: the queued commands in order (each in one transaction), the bank
//    list when a command asked for it, then the count and the list of the
//    latest list request in one read transaction; results are published under the mutex with the
//    ready flag, then the state goes back to 2.
//  - Collect (GUI thread): only while the state is 2 and results are ready;
//    copies the rows read plus one zero row, the banks when some came, and
//    the figures; clears ready.
//
// Connections wait up to DB_BUSY_TIMEOUT_MS for a lock held by another
// connection (another window's worker, the schedule importer).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "db/DbConnection.h"
#include "db/ZeroedArray.h"
#include "memories/AppDbRequest.h"
#include "dsp/kalvexdsp/threading/WinActiveObject.h"

class CAppGuiDatabase : public CWinActiveObject {
public:
    static constexpr int32_t kPeriodMs = 100;

    // slot: the owning window (0 HF 1, 1 HF 2, 2 VHF 1, 3 VHF 2, 4 HF 1 & 2,
    // 5 VHF 1 & 2). Period 100 ms, no auto-start: the owner calls Start().
    explicit CAppGuiDatabase(int32_t slot, int32_t periodMs = kPeriodMs);
    ~CAppGuiDatabase() override;

    // Posts one request (GUI thread). Returns the request's sequence number
    // (above 0), or 0 when it was dropped as a repeat of the last request or
    // because it carries no list query.
    uint64_t SetParams(bool force, const AppDbRequest& request);

    // Copies a finished result (GUI thread): rows[0 .. rowsRead] (the rows
    // read and one zero row; rows must hold kMemoryRowsBuffer records), the
    // banks into banks (kBankRowsMax records) when the result carries some,
    // and the figures into info. Returns false, copying nothing, unless the
    // worker is idle with a result ready.
    bool CollectResults(AppMemoryRecord* rows, AppBankRecord* banks, AppDbResultInfo* info);

    // True while requests wait or run (for tests and the state dump).
    bool Busy();
    // Sequence number of the last request posted (0 before the first).
    uint64_t LastSeq();
    // Accumulated error bits.
    int16_t Errors();

    int32_t Slot() const { return _slot; }

    void OnStart() override;
    void OnStop() override {}
    void OnRunning() override;
    void OnIdle() override;
    void Initialize() override;
    void Flush() override;
    void Loop() override;

    // ---- operations on the worker's connection (worker thread) ----
    // Runs the statements in one transaction; 0, or -1 (error 0x200 set;
    // SQLite's message in *error when given).
    int ExecSQL(const std::vector<AppDbStatement>& command, std::string* error = nullptr);
    // Last INTEGER value (FLOAT truncated, NULL -1) over all rows and
    // columns; -1 when the open failed, the query does not prepare or gives
    // no row.
    int64_t GetScalar(const AppDbStatement& query);
    // The count query's value. The count ignores filters and search, so a
    // retune asks the same count again: the last value is reused while the
    // query is the same and the file's data version says that no other
    // connection has changed the database since (commands of this worker
    // forget it). Run inside the read transaction of the list.
    int64_t CountMemories(const AppDbStatement& count);
    // PRAGMA data_version of the worker's connection, -1 when unreadable.
    int64_t DataVersion();
    // Reads the list into rows (at most kMemoryRowsMax) and updates the
    // selected row and the passband ids; returns the rows stored.
    int32_t LoadMemories(const AppDbStatement& list, AppMemoryRecord* rows);
    // Reads tbl_DescBanchi ordered by id into banks; returns the count.
    int32_t LoadBanks(AppBankRecord* banks);

private:
    struct QueuedCommand {
        int16_t op = APPDB_OP_REFRESH;
        AppDbRequest request;
        uint64_t seq = 0;        // of the request that carried it
    };
    struct Job {
        std::vector<QueuedCommand> commands;                     // queued commands in order
        AppDbRequest list;                                       // latest list request
        uint64_t listSeq = 0;
        bool hasList = false;
    };

    int32_t _slot;
    CDbConnection _db;
    int _openResult = 0;

    std::mutex _lock;            // guards everything below up to the working data
    AppDbRequest _lastPosted;    // for the repeat test
    bool _anyPosted = false;
    Job _waiting;                // posted, not yet taken
    bool _requestWaiting = false;
    uint64_t _seq = 0;

    // Results (written by the worker under _lock, read by CollectResults).
    std::atomic<bool> _resultReady{false};
    ZeroedArray<AppMemoryRecord> _rows;
    ZeroedArray<AppBankRecord> _banks;
    AppDbResultInfo _result;
    int16_t _errors = 0;         // accumulated (under _lock)

    // Worker thread only.
    Job _work;
    ZeroedArray<AppMemoryRecord> _workRows;
    ZeroedArray<AppBankRecord> _workBanks;
    int64_t _selectedRow = -1;   // kept across results when nothing matches
    std::vector<int64_t> _passbandIds;
    struct CountCache {
        AppDbStatement query;
        int64_t version = -1;
        int64_t value = -1;
        bool valid = false;
    } _count;
    int16_t _workErrors = 0;
    int32_t _workRowsRead = 0;   // rows of the previous result (to clear only those)
};
