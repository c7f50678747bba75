/*
 * Turns the scheduler window's edits into schedule rows and writes them through the SQL helpers,
 * keeping the scheduler's vector and selection in step. Reset or Load fills the editor, UpdateStop
 * derives the stop from start plus duration, and Check must pass before Record builds the row that
 * Add or Save writes. Every write goes to the table first; memory changes only after it succeeded,
 * Failed sets the database-error bit on any nonzero code, and each success clears it. UpdateSpace
 * and the flags feed the warning line, and HeaderSort reorders the vector on a header click.
 */
#include "app/recording/AppRecSchedEditor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <imgui.h>

#include "app/panels/AppSortCompare.h"
#include "base/AppTextUtf8.h"
#include "db/AppGuiRecSched.h"
#include "source/RecSchedTime.h"

namespace {

// Check accepts a duration up to 3600 s (60:00) and rejects 60:01; Load clamps to 3659 s so a
// longer row shows as 60:59.
constexpr int64_t kMaxDurationSeconds = 60 * 60;

// Index and ID move together; any index outside the vector, -1 included, sets both to -1.
void Select(CAppRecorderScheduler& s, int32_t index)
{
    if (index >= 0 && index < static_cast<int32_t>(s.schedules.size())) {
        s.nSelectedIndex = index;
        s.nSelectedID = s.schedules[static_cast<std::size_t>(index)].ID;
    } else {
        s.nSelectedIndex = -1;
        s.nSelectedID = -1;
    }
}

// Passes the code through so callers can return it; 0 leaves the flags alone, so success must
// clear the bit itself.
int Failed(RecSchedEditor& e, int rc)
{
    if (rc != 0)
        e.flags |= RECSCHED_WIN_DB_ERROR;
    return rc;
}

}  // namespace

// A null pointer or empty text leaves the loop at once.
void RecSchedNoApostrophe(char* text)
{
    for (char* p = text; p != nullptr && *p != '\0'; ++p)
        if (*p == '\'')
            *p = ' ';
}

// The month is clamped first because the day's limit depends on it: February 31 in a leap year
// becomes February 29, month 13 becomes 12, and day 0 becomes 1.
void RecSchedClampDate(AppDateTime& d)
{
    // Copies: the record is packed, its fields are not bound to references.
    const int32_t month = std::clamp<int32_t>(int32_t{d.nMonth}, 1, 12);
    const int32_t len = AppDaysInMonth(d.nYear, month);
    d.nMonth = month;
    d.nDay = std::clamp<int32_t>(int32_t{d.nDay}, 1, len > 0 ? len : 31);
}

void RecSchedEditorUpdateStop(RecSchedEditor& e)
{
    // RecAddSeconds does the carry: 1 minute 45 seconds adds 105 seconds to the start.
    e.stop = RecAddSeconds(e.start, static_cast<int64_t>(e.durationMinutes) * 60 + e.durationSeconds);
    e.stop.nWeekday = 0;
}

void RecSchedEditorReset(RecSchedEditor& e, const AppDateTime& nowLocal)
{
    e.start = nowLocal;
    e.start.nWeekday = 0;
    e.durationMinutes = 1;
    e.durationSeconds = 0;
    e.utc = false;
    e.fullDate = true;
    std::memset(e.label, 0, sizeof e.label);
    std::memset(e.note, 0, sizeof e.note);
    // Leaves the stop at start + 60 s, matching the one-minute duration.
    RecSchedEditorUpdateStop(e);
}

void RecSchedEditorLoad(RecSchedEditor& e, const RecScheduleRecord& r)
{
    e.start = r.start;
    e.stop = r.stop;
    // The duration comes from the stored stop, not from the record's duration fields.
    int64_t d = RecToSeconds(r.stop) - RecToSeconds(r.start);
    // Example: start 23:50:00, stop 00:10:00 on the same date gives -85200, plus 86400 = 1200 s,
    // 20 minutes.
    if ((r.Status & RECSCHED_STATUS_DAILY) != 0 && d < 0)
        d += 86400;  // a daily schedule may run over midnight
    // A negative gap of a non-daily row shows as 0:00; Check then rejects the edit until it is
    // changed.
    d = std::clamp<int64_t>(d, 0, kMaxDurationSeconds + 59);
    e.durationMinutes = static_cast<int32_t>(d / 60);
    e.durationSeconds = static_cast<int32_t>(d % 60);
    e.utc = r.TimeType == RECSCHED_TIME_UTC;
    e.fullDate = (r.Status & RECSCHED_STATUS_DAILY) == 0;
    AppCopyTextCut(e.label, sizeof e.label, r.NameRec);
    AppCopyTextCut(e.note, sizeof e.note, r.Note);
}

bool RecSchedEditorCheck(RecSchedEditor& e)
{
    // Works on the stored stop, so UpdateStop must run after every start or duration edit.
    const int64_t d = RecToSeconds(e.stop) - RecToSeconds(e.start);
    // The strict comparison rejects a zero-length schedule.
    const bool ok = RecDateTimeValid(e.start) && RecDateTimeValid(e.stop) && RecCompare(e.stop, e.start) > 0 &&
                    d <= kMaxDurationSeconds;
    if (ok)
        e.flags &= static_cast<uint16_t>(~RECSCHED_WIN_INVALID);
    else
        e.flags |= RECSCHED_WIN_INVALID;
    return ok;
}

int32_t RecSchedSpinValue(int32_t value, int32_t delta, int32_t minimum, int32_t maximumExcl)
{
    // Summed in 64 bits so extreme inputs cannot overflow; value 59, delta 1, range [0, 60) gives
    // 60, outside, so 59 stays.
    const int64_t v = static_cast<int64_t>(value) + delta;
    return (v >= minimum && v < maximumExcl) ? static_cast<int32_t>(v) : value;
}

RecScheduleRecord RecSchedEditorRecord(const RecSchedEditor& e, int32_t status)
{
    // ID stays -1 until the insert hands one back.
    RecScheduleRecord r = RecScheduleEmpty();
    r.ID = -1;
    r.Status = status;
    r.start = e.start;
    r.stop = e.stop;
    r.start.nWeekday = r.stop.nWeekday = 0;
    r.TimeType = e.utc ? RECSCHED_TIME_UTC : RECSCHED_TIME_LOCAL;
    r.durationMinutes = e.durationMinutes;
    r.durationSeconds = e.durationSeconds;
    AppCopyTextCut(r.NameRec, sizeof r.NameRec, e.label);
    AppCopyTextCut(r.Note, sizeof r.Note, e.note);
    // Done after the cut copy, so the text actually stored holds no apostrophe.
    RecSchedNoApostrophe(r.NameRec);
    RecSchedNoApostrophe(r.Note);
    return r;
}

int RecSchedEditorAdd(RecSchedEditor& e, CAppRecorderScheduler& s)
{
    if (!RecSchedEditorCheck(e))
        return -2;
    // A new row starts with Status 0.
    RecScheduleRecord r = RecSchedEditorRecord(e, 0);
    int64_t id = -1;
    const int rc = AppGuiSQLliteInsertRecSched(r, &id);
    if (rc != 0)
        return Failed(e, rc);
    e.flags &= static_cast<uint16_t>(~RECSCHED_WIN_DB_ERROR);
    r.ID = id;
    s.schedules.push_back(r);
    // The appended row is the last one, so its index is size - 1.
    Select(s, static_cast<int32_t>(s.schedules.size()) - 1);
    // Reloads from the stored row so the editor shows the cut, apostrophe-free text.
    RecSchedEditorLoad(e, r);
    e.reevaluate = true;
    return 0;
}

int RecSchedEditorSave(RecSchedEditor& e, CAppRecorderScheduler& s)
{
    if (!RecSchedEditorCheck(e))
        return -2;
    // Save needs a valid selection; without one it returns -2 like an invalid edit.
    if (s.nSelectedIndex < 0 || s.nSelectedIndex >= static_cast<int32_t>(s.schedules.size()))
        return -2;
    RecScheduleRecord& sel = s.schedules[static_cast<std::size_t>(s.nSelectedIndex)];
    // The row keeps its own Status bits; only the edited fields change.
    RecScheduleRecord r = RecSchedEditorRecord(e, sel.Status);
    r.ID = sel.ID;
    const int rc = AppGuiSQLliteUpdateRecSched(r);
    // Set before the result check, so a failed write still asks for the table's re-evaluation.
    e.reevaluate = true;
    if (rc != 0)
        return Failed(e, rc);
    e.flags &= static_cast<uint16_t>(~RECSCHED_WIN_DB_ERROR);
    sel.start = r.start;
    sel.stop = r.stop;
    sel.TimeType = r.TimeType;
    sel.durationMinutes = r.durationMinutes;
    sel.durationSeconds = r.durationSeconds;
    std::memcpy(sel.NameRec, r.NameRec, sizeof sel.NameRec);
    std::memcpy(sel.Note, r.Note, sizeof sel.Note);
    return 0;
}

int RecSchedEditorToggle(RecSchedEditor& e, CAppRecorderScheduler& s, int32_t index, int32_t bit)
{
    if (index < 0 || index >= static_cast<int32_t>(s.schedules.size()))
        return -2;
    RecScheduleRecord& r = s.schedules[static_cast<std::size_t>(index)];
    // XOR flips only the given bit and leaves the other status bits as they were.
    const int32_t status = r.Status ^ bit;
    // The row is selected even when the write then fails.
    Select(s, index);
    const int rc = AppGuiSQLliteSetRecSchedStatus(r.ID, status);
    e.reevaluate = true;
    if (rc == 0) {
        e.flags &= static_cast<uint16_t>(~RECSCHED_WIN_DB_ERROR);
        r.Status = status;
    }
    // On failure r still holds the old Status, so the editor shows the row as stored.
    RecSchedEditorLoad(e, r);
    return Failed(e, rc);
}

int RecSchedEditorDelete(RecSchedEditor& e, CAppRecorderScheduler& s)
{
    const int32_t index = s.nSelectedIndex;
    if (index < 0 || index >= static_cast<int32_t>(s.schedules.size()))
        return -2;
    const int rc = AppGuiSQLliteDeleteRecSched(s.schedules[static_cast<std::size_t>(index)].ID);
    if (rc != 0)
        return Failed(e, rc);
    e.flags &= static_cast<uint16_t>(~RECSCHED_WIN_DB_ERROR);
    // Reloaded from the table rather than erased in place, so the vector matches what the database
    // now holds.
    s.ReloadSchedules(false);
    if (!s.schedules.empty()) {
        // Deleting index 2 of 3 rows leaves 2, so keep is 1, the new last row; deleting index 0
        // keeps 0, the former second row.
        const int32_t keep = std::min(index, static_cast<int32_t>(s.schedules.size()) - 1);
        Select(s, keep);
        RecSchedEditorLoad(e, s.schedules[static_cast<std::size_t>(keep)]);
    } else {
        Select(s, -1);
    }
    return 0;
}

int RecSchedEditorDeleteAll(RecSchedEditor& e, CAppRecorderScheduler& s)
{
    const int rc = AppGuiSQLliteDeleteAllRecSched();
    if (rc != 0)
        return Failed(e, rc);
    e.flags &= static_cast<uint16_t>(~RECSCHED_WIN_DB_ERROR);
    s.ReloadSchedules(false);
    // The editor's fields stay as they were; only the selection is cleared.
    Select(s, -1);
    return 0;
}

std::string RecSchedWindowWarning(const RecSchedEditor& e, const CAppRecorderScheduler& s)
{
    // The bits are checked in a fixed order, so only the first set one is shown.
    if ((e.flags & RECSCHED_WIN_INVALID) != 0)
        return "Warning! Parameter not valid.";
    if ((e.flags & RECSCHED_WIN_DB_ERROR) != 0)
        return "Warning! Error saving data into Database.";
    if ((e.flags & RECSCHED_WIN_LOW_SPACE) != 0) {
        char text[700];
        // snprintf cuts the text at the buffer's end rather than overrunning it.
        std::snprintf(text, sizeof text, "Space on drive %s after recordings (%.1fGB) below low disk limit (%.1fGB)!",
                      s.szDiskPath, static_cast<double>(e.afterGB),
                      static_cast<double>(s.Settings().nLowDiskLimitGB));
        return text;
    }
    return {};
}

void RecSchedEditorUpdateSpace(RecSchedEditor& e, const CAppRecorderScheduler& s, bool manualRecording)
{
    // While a manual recording runs, the shown values and the low-space bit keep their last state.
    if (manualRecording)
        return;
    e.recsGB = s.RecsGB();
    e.afterGB = s.AfterGB();
    const int32_t limit = s.Settings().nLowDiskLimitGB;
    // A limit of 0 turns the check off.
    if (limit != 0 && e.afterGB < static_cast<float>(limit))
        e.flags |= RECSCHED_WIN_LOW_SPACE;
    else
        e.flags &= static_cast<uint16_t>(~RECSCHED_WIN_LOW_SPACE);
}

bool RecSchedEditorHeaderSort(RecSchedEditor& e, CAppRecorderScheduler& s, ImGuiTableSortSpecs* specs)
{
    const bool firstFrame = !e.tableShown;
    // Marked before any early return, so even a call with null specs ends the first frame.
    e.tableShown = true;
    if (specs == nullptr || !specs->SpecsDirty)
        return false;
    // Cleared before the other checks, so a refused sort does not come back in later frames.
    specs->SpecsDirty = false;
    if (firstFrame)
        return false;
    if (s.bRunning || s.schedules.size() < 2)
        return false;
    AppGuiSortRows(s.schedules, specs, AppGuiCompareSchedules);
    // Indices no longer point at the same rows after the sort, so the selection is dropped.
    s.nSelectedID = -1;
    s.nSelectedIndex = -1;
    return true;
}
