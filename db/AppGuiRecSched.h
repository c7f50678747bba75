// The recording schedule in the station database (table tbl_RecSchedule):
// the loader of the scheduler's vector and the writes of the scheduler
// window, with every value bound as a parameter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/RecScheduleRecord.h"

// The scheduler's schedule vector, filled by AppGuiSQLliteGetRecSched().
extern std::vector<RecScheduleRecord> AppRecSchedules;

// Empties `schedules`; returns 1 without reading while nDbVersion is 0.
// Otherwise reads every row of tbl_RecSchedule in ID order and appends one
// record per row (cleared, ID -1, then the stored columns; times and dates
// read by character position, texts cut to 127 and 511 characters, NULL as
// empty text or 0). Returns 0 on success, -1 when the database cannot be
// opened, else SQLite's result code; after a failure the vector is empty.
int AppGuiSQLliteGetRecSched(std::vector<RecScheduleRecord>& schedules);

// The same for AppRecSchedules.
int AppGuiSQLliteGetRecSched();

// Reads a text hh:mm:ss into hour, minute and second: characters 1-2, 4-5
// and 7-8, each as a decimal number (leading blanks and a sign allowed, 0
// without digits); characters beyond the end of the text read as 0.
void RecSchedReadTime(const char* text, size_t len, AppDateTime& t);

// Reads a text yyyy/mm/dd (any separator) into year, month and day:
// characters 1-4, 6-7 and 9-10, as RecSchedReadTime reads its fields. The
// weekday is set to 0.
void RecSchedReadDate(const char* text, size_t len, AppDateTime& t);

// The stored text forms: "%02d:%02d:%02d" and "%04d/%02d/%02d".
std::string RecSchedFormatTime(const AppDateTime& t);
std::string RecSchedFormatDate(const AppDateTime& t);

// True when start and stop fit the stored forms (hour 0-23, minute and
// second 0-59, year 0-9999, month 1-12, day 1-31), so that the texts read
// back by position give the same values.
bool RecSchedTimesStorable(const RecScheduleRecord& rec);

// Inserts a schedule: idx 0, Status, the start and stop times and dates,
// TimeType, NameRec and Note of `rec` (the other columns take the table's
// defaults); *newId receives the new row's ID. Returns 0 on success,
// SQLITE_RANGE when a time or date does not fit its stored form, -1 when the
// database cannot be opened, else SQLite's result code.
int AppGuiSQLliteInsertRecSched(const RecScheduleRecord& rec, int64_t* newId);

// Writes start, stop, TimeType, NameRec and Note of `rec` into the row with
// rec.ID. SQLITE_NOTFOUND when no such row exists; else as the insert.
int AppGuiSQLliteUpdateRecSched(const RecScheduleRecord& rec);

// Sets Status of the row `id`. SQLITE_NOTFOUND when no such row exists.
int AppGuiSQLliteSetRecSchedStatus(int64_t id, int32_t status);

// Deletes the row `id`. SQLITE_NOTFOUND when no such row exists.
int AppGuiSQLliteDeleteRecSched(int64_t id);

// Deletes every schedule and the table's row in sqlite_sequence (so IDs
// start again at 1), both or neither.
int AppGuiSQLliteDeleteAllRecSched();
