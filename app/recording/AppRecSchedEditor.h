// The editor and the actions of the "Recordings Scheduler" window without
// its drawing: the edited schedule (start, duration, time type, label,
// note), its checks and date rules, the table writes (add, save, enable
// and daily toggles, delete, delete all) through the bound SQL helpers, with
// the scheduler's vector kept in step, the space estimate the window shows,
// and the sort of the schedule table by a column header.
#pragma once

#include <cstdint>
#include <string>

#include "base/AppDateTime.h"
#include "source/AppRecorderScheduler.h"
#include "db/RecScheduleRecord.h"

struct ImGuiTableSortSpecs;

// Window flag bits.
enum : uint16_t {
    RECSCHED_WIN_INVALID = 0x1,     // "Warning! Parameter not valid."
    RECSCHED_WIN_DB_ERROR = 0x2,    // "Warning! Error saving data into Database."
    RECSCHED_WIN_LOW_SPACE = 0x4,   // space after the recordings below the limit
};

// Longest label the editor keeps (the label input allows 22 characters).
inline constexpr int kRecSchedLabelChars = 22;

struct RecSchedEditor {
    AppDateTime start{};            // as typed, in the chosen time type
    AppDateTime stop{};             // start + duration
    int32_t durationMinutes = 1;    // 0..60
    int32_t durationSeconds = 0;    // 0..59
    bool utc = false;
    bool fullDate = true;           // false for a daily schedule: no date fields
    char label[128] = {};
    char note[128] = {};
    uint16_t flags = 0;             // RECSCHED_WIN_* bits
    bool reevaluate = false;        // re-evaluate the table at the end of the frame
    // The space estimate as shown: GB the pending schedules need and GB left
    // after them, held while a manual recording runs (its file eats the
    // free space the estimate starts from).
    float recsGB = 0.0f;
    float afterGB = 0.0f;
    // The schedule table was drawn before (the sort order it starts with,
    // from the saved settings, is not a click).
    bool tableShown = false;
};

// The "Clear" action: start at nowLocal, one minute long, local time, full
// date, label and note empty. The selection stays.
void RecSchedEditorReset(RecSchedEditor& e, const AppDateTime& nowLocal);

// Copies a schedule into the editor (its stop gives the duration).
void RecSchedEditorLoad(RecSchedEditor& e, const RecScheduleRecord& r);

// The date rule after an edit: month into 1..12, day into 1..the month's
// length (February 29 days in leap years).
void RecSchedClampDate(AppDateTime& d);

// stop := start + duration, carried into range.
void RecSchedEditorUpdateStop(RecSchedEditor& e);

// The edit is valid when the stop lies after the start and the duration is
// at most 60 minutes 0 seconds; sets or clears RECSCHED_WIN_INVALID.
bool RecSchedEditorCheck(RecSchedEditor& e);

// A two-digit field stepped by delta (or typed: value 0 and delta the typed
// number): the new value, or the old one when the result lies outside
// [minimum, maximumExcl).
int32_t RecSchedSpinValue(int32_t value, int32_t delta, int32_t minimum, int32_t maximumExcl);

// The record the editor would store (ID -1, Status 0 or the given bits).
RecScheduleRecord RecSchedEditorRecord(const RecSchedEditor& e, int32_t status = 0);

// The actions. Each returns 0 on success, else the helper's code (a failed
// write sets RECSCHED_WIN_DB_ERROR and leaves the vector as it was; an
// invalid edit returns -2 without touching the table).
//   Add: insert the edited schedule, append it to the vector with its new
//   ID and select it.
int RecSchedEditorAdd(RecSchedEditor& e, CAppRecorderScheduler& s);
//   Save: write the edited fields into the selected schedule.
int RecSchedEditorSave(RecSchedEditor& e, CAppRecorderScheduler& s);
//   Enable (RECSCHED_STATUS_DISABLED) or Daily (RECSCHED_STATUS_DAILY) of
//   row `index` flipped: the row is loaded into the editor and its Status
//   written; memory changes only after the write succeeded.
int RecSchedEditorToggle(RecSchedEditor& e, CAppRecorderScheduler& s, int32_t index, int32_t bit);
//   Delete the selected schedule; reload, keep the selection's place (the
//   row now at the same index, or the last row) and load it.
int RecSchedEditorDelete(RecSchedEditor& e, CAppRecorderScheduler& s);
//   Delete every schedule (and the ID sequence) and reload.
int RecSchedEditorDeleteAll(RecSchedEditor& e, CAppRecorderScheduler& s);

// The space estimate at the start of a frame: with no manual recording
// running, Recs and After are taken from the scheduler and the low-space
// bit (RECSCHED_WIN_LOW_SPACE) is set when the limit is not 0 and After is
// below it, else cleared; while one runs, all three keep their values.
void RecSchedEditorUpdateSpace(RecSchedEditor& e, const CAppRecorderScheduler& s, bool manualRecording);

// The schedule table's header, called in every frame the table is drawn
// (its sort specs this frame, null when the table is not sortable). Specs
// dirty in the table's first frame (an order restored from the saved
// settings) are only taken note of: the rows keep the scheduler's order by
// start. Later specs made dirty by a click on a header sort the vector
// with AppGuiCompareSchedules by that column and direction and clear the
// selection, while the scheduler is off and with more than one row. The
// dirty mark is cleared in every case, so once the scheduler has sorted the
// vector by start again (Auto Sort, Sort, a reload), the header's order
// stays unused until the next click. Returns whether the rows were sorted.
bool RecSchedEditorHeaderSort(RecSchedEditor& e, CAppRecorderScheduler& s, ImGuiTableSortSpecs* specs);

// The window's warning line: "Warning! Parameter not valid.", else
// "Warning! Error saving data into Database.", else the low-space text with
// the drive, After and the limit; "" when no flag is set.
std::string RecSchedWindowWarning(const RecSchedEditor& e, const CAppRecorderScheduler& s);

// Apostrophes become spaces (the stored label and note never hold one).
void RecSchedNoApostrophe(char* text);
