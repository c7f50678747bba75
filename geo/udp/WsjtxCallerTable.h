// The stations WSJT-X heard on one receiver channel: written by the
// channel's UDP receive thread, shown, sorted and expired by the geo plot on
// the GUI thread and read by its map drawing thread. The vectors are guarded
// by the table's timed busy flag; the dial frequency is a single word read
// and written without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/kalvexdsp/threading/LargeTs.h"
#include "base/WsjtxCallerRecord.h"

// A called station whose locator is being looked up.
struct WsjtxLocatorLink {
    char callsign[16];   // the called station
    char locator[16];    // from the callsign lookup, empty until known
    float longitude;     // -361 until known
    float latitude;      // -361 until known
    int32_t id;          // id of the caller record whose called station this is
};

struct WsjtxCallerTable {
    // At most this many callers per table: a station heard when the table
    // is full is dropped (one message until the table has room again).
    static constexpr std::size_t kMaxCallers = 5000;

    TimedBusyFlag lock{};                         // busy flag and its wait fields
    std::vector<WsjtxCallerRecord> callers;       // in arrival order
    std::vector<WsjtxLocatorLink> links;          // called stations being looked up
    std::atomic<uint32_t> dialFrequency{0};       // WSJT-X's dial frequency, Hz; 0 = not reported
    bool fullReported = false;                    // the cap message was printed (under the flag)
};

// Takes the table's busy flag: 0 (taken), 121 (still busy after 1000 ms),
// 160 (null table). Release a taken table with WsjtxReleaseTable.
int WaitWithTimeout(WsjtxCallerTable* table);
void WsjtxReleaseTable(WsjtxCallerTable* table);

// Merges a caller record into a table whose flag the caller holds: every
// record with the same 16 caller bytes counts one more message and takes
// the new last-call time, SNR, dF, delta time, type, WSPR frequency and
// power; without a match the record is appended with the smallest free
// positive id, count 1 and its first call = its last call. Returns the
// number of records updated, 1 for an append, 0 when the table is full.
int WsjtxMergeCaller(WsjtxCallerTable* table, const WsjtxCallerRecord& record);

// The smallest positive id no record of the vector uses.
int32_t WsjtxFreeCallerId(const std::vector<WsjtxCallerRecord>& callers);

// The four tables, one per receiver channel index (HF 1, HF 2, VHF 1,
// VHF 2), for the whole run.
extern WsjtxCallerTable wsjtxCallerTables[4];
