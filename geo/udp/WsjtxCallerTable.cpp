/*
 * Defines the four per-channel caller tables and the helpers that lock them and merge stations
 * into them. WsjtxMergeCaller expects the table's flag to be held: take it with WaitWithTimeout
 * and release it with WsjtxReleaseTable.
 */
#include "geo/udp/WsjtxCallerTable.h"

#include <cstdio>
#include <cstring>

WsjtxCallerTable wsjtxCallerTables[4];

int WaitWithTimeout(WsjtxCallerTable* table)
{
    if (table == nullptr)
        return static_cast<int>(ERROR_BAD_ARGUMENTS);
    return WaitWithTimeout(&table->lock);
}

void WsjtxReleaseTable(WsjtxCallerTable* table)
{
    if (table != nullptr)
        ReleaseTimedBusyFlag(&table->lock);
}

int32_t WsjtxFreeCallerId(const std::vector<WsjtxCallerRecord>& callers)
{
    // Ids above the record count cannot all be taken: one of 1..n+1 is free.
    const std::size_t n = callers.size();
    // Sized n + 2 so that index n + 1 exists, and index 0 is never used. For example, ids {1, 2,
    // 4} with n = 3 mark 1, 2 and 4, so 3 is returned; ids {1, 2, 3} give 4.
    std::vector<bool> used(n + 2, false);
    for (const WsjtxCallerRecord& r : callers)
        if (r.id > 0 && static_cast<std::size_t>(r.id) <= n + 1)
            used[static_cast<std::size_t>(r.id)] = true;
    for (std::size_t id = 1; id <= n + 1; ++id)
        if (!used[id])
            return static_cast<int32_t>(id);
    return static_cast<int32_t>(n + 1);
}

int WsjtxMergeCaller(WsjtxCallerTable* table, const WsjtxCallerRecord& record)
{
    int updated = 0;
    // There is no break here: every record with the same caller bytes is updated, and the return
    // value counts them all.
    for (WsjtxCallerRecord& r : table->callers) {
        if (std::memcmp(r.caller, record.caller, sizeof(r.caller)) != 0)
            continue;
        ++r.count;
        r.lastCall = record.lastCall;
        r.snr = record.snr;
        r.deltaFrequency = record.deltaFrequency;
        r.deltaTime = record.deltaTime;
        r.type = record.type;
        r.wsprFrequency = record.wsprFrequency;
        r.power = record.power;
        ++updated;
    }
    if (updated > 0)
        return updated;
    if (table->callers.size() >= WsjtxCallerTable::kMaxCallers) {
        if (!table->fullReported)
            std::printf("WSJT-X caller table full (%zu callers): new callers are dropped\n",
                        WsjtxCallerTable::kMaxCallers);
        table->fullReported = true;
        return 0;
    }
    // The flag is cleared once there is room again, so the next time the table fills up the
    // message is printed again.
    table->fullReported = false;
    WsjtxCallerRecord added = record;
    added.id = WsjtxFreeCallerId(table->callers);
    added.count = 1;
    added.firstCall = added.lastCall;
    table->callers.push_back(added);
    return 1;
}
