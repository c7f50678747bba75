// One recording schedule: a row of the database table tbl_RecSchedule plus
// the values the scheduler computes for its next occurrence. Packed: it is
// copied whole between the schedule vector and the current/next schedule.
#pragma once

#include <cstdint>

#include "base/AppDateTime.h"

// Bits of RecScheduleRecord::Status.
constexpr int32_t RECSCHED_STATUS_DISABLED = 0x1;
constexpr int32_t RECSCHED_STATUS_DAILY = 0x2;

// RecScheduleRecord::TimeType.
constexpr uint8_t RECSCHED_TIME_LOCAL = 0;
constexpr uint8_t RECSCHED_TIME_UTC = 1;

#pragma pack(push, 1)
struct RecScheduleRecord {
    int64_t ID;                 // table row id; -1 = no schedule
    int32_t idx;                // stored column, not interpreted
    int32_t Status;             // RECSCHED_STATUS_* bits
    AppDateTime start;          // StartTime and StartDate as stored (weekday 0)
    AppDateTime stop;           // StopTime and StopDate as stored
    uint8_t TimeType;           // RECSCHED_TIME_UTC or RECSCHED_TIME_LOCAL
    AppDateTime nextStart;      // next occurrence's start in UTC (computed)
    AppDateTime nextStop;       // next occurrence's stop in UTC (computed)
    int32_t durationMinutes;    // nextStop - nextStart (computed)
    int32_t durationSeconds;
    int32_t FreqHz;             // stored column; carried, not used
    uint8_t Channels;           // stored column; 0 after loading
    int32_t SampleRate;         // stored column; carried, not used
    uint8_t done;               // ran (or its start passed) since the last reload
    char NameRec[128];          // label, used in the file name
    char Note[512];             // free text
    uint8_t pending;            // enabled and its occurrence not over yet (computed)
    char conflicts[128];        // " ID<n>" for every overlapping schedule (computed)
    uint8_t tooLong;            // duration above the Max Recording Time (computed)
};
#pragma pack(pop)
