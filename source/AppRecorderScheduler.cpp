/*
 * A recording scheduler: schedule records are loaded from a store, each one's next occurrence is
 * worked out in UTC, the list is sorted by it, and the first pending record becomes nextSchedule
 * while overlapping records are listed in each record's conflicts text. RecSchedulerManage is
 * meant to be called often; after Init it refreshes the free disk space every DISK_PERIOD_MS and,
 * while the scheduler runs, checks at most once per nCheckPeriodMs whether to start the next
 * schedule or end the current one. The methods share now/nNowMs (refreshed by _RefreshNow),
 * schedules, currentSchedule and nextSchedule, so each reads the time the last refresh left.
 * Without a clock most methods return at once.
 */
#include "source/AppRecorderScheduler.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Folders.h"
#include "platform/WinBase.h"
#include "source/Kx4File.h"
#include "source/RecSchedTime.h"

// The one scheduler instance; Init must be called before it can read time, store, recorder or
// disk.
CAppRecorderScheduler appRecorderScheduler;

namespace {

// Used to step a daily schedule from today's occurrence to tomorrow's.
constexpr int64_t kDaySeconds = 86400;

bool isDaily(const RecScheduleRecord& r) { return (r.Status & RECSCHED_STATUS_DAILY) != 0; }
bool isEnabled(const RecScheduleRecord& r) { return (r.Status & RECSCHED_STATUS_DISABLED) == 0; }

bool anyChannelEnabled(const GuiStatus& s)
{
    return s.hf1Enable || s.hf2Enable || s.hf12Enable || s.vhf1Enable || s.vhf2Enable || s.vhf12Enable;
}

// Maps the negative codes of StartRecFile to status bits; success and any unlisted code give 0, so
// no bit is set.
uint16_t startErrorBit(int code)
{
    switch (code) {
    case -1: return RECSCHED_ST_ALREADY_RECORDING;
    case -2: return RECSCHED_ST_OPEN_ERROR;
    case -3: return RECSCHED_ST_ALLOC_ERROR;
    case -4: return RECSCHED_ST_WRITE_ERROR;
    case -5: return RECSCHED_ST_NOT_STREAMING;
    default: return 0;
    }
}

// A normalised reading as one number ordered as RecCompare orders readings
// (year, month, day, hour, minute, second).
int64_t orderKey(const AppDateTime& t)
{
    // Each field takes two decimal digits above the next, so comparing keys orders as the fields
    // do, e.g. Y-03-07 12:05:09 gives Y0307120509.
    return ((((static_cast<int64_t>(t.nYear) * 100 + t.nMonth) * 100 + t.nDay) * 100 + t.nHour) * 100 + t.nMinute) *
               100 +
           t.nSecond;
}

// What the overlap test reads of one schedule, taken once per evaluation
// (the test runs for every pair).
struct OverlapSpan {
    // usable is RecScheduleUsable of the record, so unusable spans are skipped on both sides of
    // the pair test.
    bool usable, daily;
    int64_t start, stop;    // orderKey of the next start and stop
    int32_t startDay, stopDay;  // seconds of the day of the same
};

// Built once per evaluation, so the pair loop does not recompute keys n x n times.
OverlapSpan spanOf(const RecScheduleRecord& r)
{
    return {RecScheduleUsable(r), isDaily(r), orderKey(r.nextStart), orderKey(r.nextStop),
            RecSecondOfDay(r.nextStart), RecSecondOfDay(r.nextStop)};
}

// j overlaps i: equal starts, or one starts strictly inside the other. For
// a daily i only the times of day count.
bool overlaps(const OverlapSpan& i, const OverlapSpan& j)
{
    // Only i's daily flag is read: j's seconds of day are used even when j is not daily. Example:
    // i from 3600 to 7200 and j starting at 5400 overlap; j starting at 7200 does not, as
    // back-to-back occurrences are no conflict.
    if (i.daily) {
        const int32_t is = i.startDay, ie = i.stopDay, js = j.startDay, je = j.stopDay;
        return is == js || (js > is && js < ie) || (is > js && is < je);
    }
    return i.start == j.start || (j.start > i.start && j.start < i.stop) || (i.start > j.start && i.start < j.stop);
}

} // namespace

// Returns the text of the first set bit in table order, so with several bits only the
// highest-listed one shows; with none of them set, "".
const char* RecSchedStatusText(uint16_t bits)
{
    static const struct {
        uint16_t bit;
        const char* text;
    } texts[] = {
        {RECSCHED_ST_NO_CHANNEL, "No channel selected!"},
        {RECSCHED_ST_NO_SCHEDULE, "No schedule found!"},
        {RECSCHED_ST_NO_VALID, "No valid schedule!"},
        {RECSCHED_ST_NO_SPACE, "Not enough space on disk!"},
        {RECSCHED_ST_ALREADY_RECORDING, "Already recording!"},
        {RECSCHED_ST_OPEN_ERROR, "Error opening file!"},
        {RECSCHED_ST_ALLOC_ERROR, "Alloc error!"},
        {RECSCHED_ST_WRITE_ERROR, "Error writing file!"},
        {RECSCHED_ST_NOT_STREAMING, "Receiver not streaming!"},
        {RECSCHED_ST_STREAM_FAILED, "Receiver stopped streaming!"},
    };
    for (const auto& t : texts)
        if (bits & t.bit)
            return t.text;
    return "";
}

// Both readings valid and the stop strictly after the start; a zero-length schedule is unusable.
bool RecScheduleUsable(const RecScheduleRecord& r)
{
    return RecDateTimeValid(r.start) && RecDateTimeValid(r.stop) && RecToSeconds(r.stop) > RecToSeconds(r.start);
}

// All bytes zeroed and ID -1, the value the code tests to mean no schedule.
RecScheduleRecord RecScheduleEmpty()
{
    RecScheduleRecord r;
    std::memset(&r, 0, sizeof r);
    r.ID = -1;
    return r;
}

CAppRecorderScheduler::CAppRecorderScheduler()
{
    currentSchedule = RecScheduleEmpty();
    nextSchedule = RecScheduleEmpty();
}

// Resets the whole run state. A missing recordings folder is created; a failure is only printed.
void CAppRecorderScheduler::Init(GuiStatus* status, IRecSchedClock* clock, IRecSchedRecorder* recorder,
                                 IRecScheduleStore* store, IRecSchedDisk* disk, const RecSchedSettings& settings)
{
    pGuiStatus = status;
    _clock = clock;
    _recorder = recorder;
    _store = store;
    _disk = disk;
    _settings = settings;
    nCheckPeriodMs = CHECK_PERIOD_MS;
    bRunning = bRecordingActive = bSwitchOffRequested = bConfirmPopupOpen = false;
    _bOwnRecording = false;
    nLastDay = -1;
    currentSchedule = RecScheduleEmpty();
    nextSchedule = RecScheduleEmpty();
    nMinutesToNext = -1;
    nStatusBits = 0;
    std::memset(szRecFileName, 0, sizeof szRecFileName);
    schedules.clear();
    nSelectedID = -1;
    nSelectedIndex = -1;

    std::error_code ec;
    const char* folder = _settings.szRecordingsFolder;
    if (folder[0] != '\0' && !std::filesystem::exists(folder, ec)) {
        MakeFolders(folder, kFolderShared, &ec);
        if (ec)
            printf("CAppRecorderScheduler::Init ERROR: cannot create the folder %s (%s)\n", folder,
                   ec.message().c_str());
    }
    // Without a clock the day, time and disk readings stay unset and RecSchedulerManage does
    // nothing.
    if (_clock == nullptr)
        return;
    _RefreshNow();
    nLastDay = now.nDay;
    _bCheckRunning = false;
    DiskCheck();
    // Recording the tick makes the next disk check wait a full DISK_PERIOD_MS.
    _diskCheckMs = _clock->TickMs();
    _bDiskChecked = true;
}

// The true argument asks for UTC, as _StartDue shows by passing the schedule's UTC flag; the
// milliseconds go to nNowMs.
void CAppRecorderScheduler::_RefreshNow() { now = _clock->Now(true, &nNowMs); }

// UTC milliseconds since the epoch of the last refreshed reading.
int64_t CAppRecorderScheduler::_NowUtcMs() const { return RecToSeconds(now) * 1000 + nNowMs; }

// Snapshot of when an action happened and of the check and call before it, kept for display.
RecSchedActionTiming CAppRecorderScheduler::_ActionTiming() const
{
    RecSchedActionTiming t;
    t.utcMs = _NowUtcMs();
    t.tickMs = _callTickMs;
    t.checkBeforeUtcMs = _checkUtcMs;
    t.checkBeforeTickMs = _checkStartMs;
    t.frameBeforeTickMs = _callBeforeTickMs;
    return t;
}

// The clock's offset at that local moment, in minutes, times 60.
AppDateTime CAppRecorderScheduler::_LocalToUtc(const AppDateTime& local)
{
    return RecAddSeconds(local, static_cast<int64_t>(_clock->LocalToUtcMinutesAt(local)) * 60);
}

// Free space in GB rounded to one decimal, e.g. 1610612736 bytes gives 1.5. On failure fFreeGB and
// bFreeKnown keep their last values.
bool CAppRecorderScheduler::DiskCheck()
{
    if (_disk == nullptr)
        return false;
    const char* folder = _settings.szRecordingsFolder[0] != '\0' ? _settings.szRecordingsFolder : ".";
    std::snprintf(szDiskPath, sizeof szDiskPath, "%s", folder);
    uint64_t bytes = 0;
    if (!_disk->FreeBytes(folder, &bytes)) {
        printf("Error retrieving disk space: %d\n", static_cast<int>(GetLastError()));
        return false;
    }
    fFreeGB = static_cast<float>(std::round(static_cast<double>(bytes) / 1073741824.0 * 10.0) / 10.0);
    bFreeKnown = true;
    return true;
}

// Sets nextStart, nextStop, duration and tooLong of every record from the refreshed now and clears
// its conflicts text.
void CAppRecorderScheduler::ComputeNextOccurrences()
{
    if (_clock == nullptr)
        return;
    _RefreshNow();
    const int64_t nowS = RecToSeconds(now);
    const int64_t maxSeconds = static_cast<int64_t>(_settings.nMaxRecordingMinutes) * 60;
    bool haveLocalToday = false;
    AppDateTime localToday{};
    for (RecScheduleRecord& r : schedules) {
        r.conflicts[0] = '\0';
        // Unusable records keep their raw times and a zero duration, so RecsGB counts nothing for
        // them.
        if (!RecScheduleUsable(r)) {
            r.nextStart = r.start;
            r.nextStop = r.stop;
            r.durationMinutes = r.durationSeconds = 0;
            r.tooLong = 0;
            continue;
        }
        // Local schedules are converted with the offset valid at each converted moment, so a start
        // and stop across a clock change get different offsets.
        const bool utc = r.TimeType == RECSCHED_TIME_UTC;
        AppDateTime ns, ne;
        if (!isDaily(r)) {
            ns = utc ? r.start : _LocalToUtc(r.start);
            ne = utc ? r.stop : _LocalToUtc(r.stop);
        } else {
            // Today's occurrence (today of the schedule's own time), its
            // stop as far after its start as stored; when both lie behind
            // now, tomorrow's.
            const int64_t wall = RecToSeconds(r.stop) - RecToSeconds(r.start);
            // Daily local schedules take the date of the local today, read once for the whole
            // loop.
            AppDateTime day = now;
            if (!utc) {
                if (!haveLocalToday) {
                    localToday = _clock->Now(false, nullptr);
                    haveLocalToday = true;
                }
                day = localToday;
            }
            // k = 0 tries today, k = 1 tomorrow. Example: daily 22:00 to 23:00 and now 23:30, both
            // lie behind, so tomorrow's is used; the loop ends with tomorrow's even if that is
            // also past.
            for (int k = 0; k < 2; ++k) {
                const AppDateTime s = RecWithDate(r.start, RecAddSeconds(day, k * kDaySeconds));
                const AppDateTime e = RecAddSeconds(s, wall);
                ns = utc ? s : _LocalToUtc(s);
                ne = utc ? e : _LocalToUtc(e);
                if (!(nowS >= RecToSeconds(ns) && nowS >= RecToSeconds(ne)))
                    break;
            }
        }
        r.nextStart = ns;
        r.nextStop = ne;
        // Example: a maximum of 90 minutes gives 5400 s; a duration of 5401 s is 90 min 1 s and
        // tooLong.
        const int64_t dur = RecToSeconds(ne) - RecToSeconds(ns);
        r.durationMinutes = static_cast<int32_t>(dur / 60);
        r.durationSeconds = static_cast<int32_t>(dur % 60);
        r.tooLong = maxSeconds < dur ? 1 : 0;
    }
}

// Returns the index of the first record whose ID is selectedID, or -1. nextSchedule becomes the
// first pending record in list order that is not excludedID, which after SortAndFindNext is the
// earliest start.
int32_t CAppRecorderScheduler::FindNextScheduleRec(int64_t excludedID, int64_t selectedID)
{
    nextSchedule = RecScheduleEmpty();
    if (_clock == nullptr)
        return -1;
    _RefreshNow();
    int32_t selected = -1;
    const size_t n = schedules.size();
    std::vector<OverlapSpan> spans(n);
    for (size_t i = 0; i < n; ++i)
        spans[i] = spanOf(schedules[i]);
    for (size_t i = 0; i < n; ++i) {
        RecScheduleRecord& r = schedules[i];
        if (r.ID == selectedID && selected < 0)
            selected = static_cast<int32_t>(i);
        const bool usable = spans[i].usable;
        // A usable daily record is always upcoming; a one-off is upcoming while its start or stop
        // lies after now.
        const bool upcoming =
            usable && (isDaily(r) || RecCompare(r.nextStart, now) > 0 || RecCompare(r.nextStop, now) > 0);
        // Records already done keep their pending flag, so a done daily record stays pending but
        // never becomes next.
        if (!r.done) {
            r.pending = (isEnabled(r) && upcoming) ? 1 : 0;
            if (r.pending && r.ID != excludedID && nextSchedule.ID == -1) {
                nextSchedule = r;
                printf("CAppRecorderScheduler::FindNextScheduleRec (ID %" PRId64 ")\n", r.ID);
                _SetMinutesToNext();
            }
        }
        if (!usable)
            continue;
        // Appends after any text already there; only ComputeNextOccurrences clears it.
        size_t len = std::strlen(r.conflicts);
        for (size_t j = 0; j < n; ++j) {
            // " ID" and one digit no longer fit: the text is complete.
            if (len + 4 > sizeof r.conflicts - 1)
                break;
            if (j == i || !spans[j].usable || !overlaps(spans[i], spans[j]))
                continue;
            char item[32];
            const int w = std::snprintf(item, sizeof item, " ID%" PRId64, schedules[j].ID);
            // An ID that does not fit is left out and later, shorter IDs may still be added.
            if (w > 0 && len + static_cast<size_t>(w) <= sizeof r.conflicts - 1) {
                std::memcpy(r.conflicts + len, item, static_cast<size_t>(w) + 1);
                len += static_cast<size_t>(w);
            }
        }
    }
    return selected;
}

// Truncates toward zero: 125 s gives 2 min 5 s, and -90 s gives -1 min -30 s.
void CAppRecorderScheduler::_SetMinutesToNext()
{
    if (nextSchedule.ID == -1) {
        nMinutesToNext = -1;
        nSecondsToNext = 0;
        return;
    }
    const int64_t d = RecToSeconds(nextSchedule.nextStart) - RecToSeconds(now);
    nMinutesToNext = static_cast<int32_t>(d / 60);
    nSecondsToNext = static_cast<int32_t>(d % 60);
}

int32_t CAppRecorderScheduler::SortAndFindNext(int64_t selectedID, int64_t excludedID)
{
    ComputeNextOccurrences();
    // Stable, so records with equal starts keep their store order.
    std::stable_sort(schedules.begin(), schedules.end(), [](const RecScheduleRecord& a, const RecScheduleRecord& b) {
        return RecCompare(a.nextStart, b.nextStart) < 0;
    });
    return FindNextScheduleRec(excludedID, selectedID);
}

// A failed load is only printed and leaves the list as the store filled it. The selection is kept
// by ID when that ID is still loaded.
void CAppRecorderScheduler::ReloadSchedules(bool resetEditor)
{
    if (resetEditor)
        bEditorResetRequested = true;
    schedules.clear();
    if (_store != nullptr) {
        const int rc = _store->LoadSchedules(&schedules);
        if (rc != 0)
            printf("CAppRecorderScheduler::ReloadSchedules: schedules not read (%d)\n", rc);
    }
    const int32_t idx = SortAndFindNext(nSelectedID, -1);
    if (idx < 0) {
        nSelectedID = -1;
        nSelectedIndex = -1;
    } else {
        nSelectedIndex = idx;
    }
    // Reloading clears every status bit; callers that keep one must save it first.
    nStatusBits = 0;
    if (_clock != nullptr)
        nLastDay = now.nDay;
}

// Used on a new day or once all schedules are over; the reload also clears the done marks, and the
// stream-failure bit is carried across.
void CAppRecorderScheduler::_ReloadOnItsOwn()
{
    const uint16_t kept = nStatusBits & RECSCHED_ST_STREAM_FAILED;
    ReloadSchedules(false);
    nStatusBits |= kept;
    reloadTiming = _ActionTiming();
}

void CAppRecorderScheduler::SelectNextSchedule(int64_t excludedID)
{
    const int32_t idx = SortAndFindNext(nSelectedID, excludedID);
    if (idx < 0) {
        nSelectedID = -1;
        nSelectedIndex = -1;
    } else {
        nSelectedIndex = idx;
    }
}

// Daily records stay pending when done.
void CAppRecorderScheduler::MarkScheduleDone()
{
    for (RecScheduleRecord& r : schedules) {
        if (r.ID == currentSchedule.ID) {
            r.done = 1;
            if (!isDaily(r))
                r.pending = 0;
        }
    }
    if (_clock == nullptr)
        return;
    _RefreshNow();
    // Schedules that began while this one ran are consumed; one that begins
    // in the very second this one ends (back to back, no conflict) is not.
    AppDateTime limit = now;
    // Limit is the current stop if it already passed, else now. Records starting strictly before
    // it are consumed; one starting exactly at it, back to back, stays.
    if (currentSchedule.ID != -1 && RecCompare(currentSchedule.nextStop, now) < 0)
        limit = currentSchedule.nextStop;
    for (RecScheduleRecord& r : schedules) {
        if (!r.done && RecCompare(r.nextStart, limit) < 0) {
            r.done = 1;
            if (!isDaily(r))
                r.pending = 0;
        }
    }
}

// True when no enabled, done record has its stop still ahead of now (for daily ones by time of
// day); an empty list counts as over.
bool CAppRecorderScheduler::AllSchedulesOver()
{
    if (schedules.empty())
        return true;
    for (const RecScheduleRecord& r : schedules) {
        if (!isEnabled(r) || !r.done)
            continue;
        const bool after = isDaily(r) ? RecCompareTimeOfDay(r.nextStop, now) > 0 : RecCompare(r.nextStop, now) > 0;
        if (after)
            return false;
    }
    return true;
}

// True only when nextSchedule's start has come and its stop has not, having made it
// currentSchedule.
bool CAppRecorderScheduler::VerifyNextStartRec()
{
    if (nextSchedule.ID == -1) {
        if (!AllSchedulesOver())
            return false;
        // Reloads once when a schedule had run and nothing remains, then clears currentSchedule so
        // the reload is not repeated.
        if (currentSchedule.ID != -1) {
            printf("CAppRecorderScheduler::VerifyNextStartRec.NO REC. Reload all TAB\n");
            _ReloadOnItsOwn();
        }
        currentSchedule = RecScheduleEmpty();
        return false;
    }
    _SetMinutesToNext();
    if (RecCompare(now, nextSchedule.nextStart) < 0)
        return false;
    currentSchedule = nextSchedule;
    // An occurrence whose stop has passed as well (the program was held up)
    // is consumed without a recording of no length.
    if (RecCompare(now, nextSchedule.nextStop) >= 0) {
        printf("CAppRecorderScheduler::VerifyNextStartRec. MISSED: %" PRId64 " \n", currentSchedule.ID);
        MarkScheduleDone();
        SelectNextSchedule(currentSchedule.ID);
        return false;
    }
    printf("CAppRecorderScheduler::VerifyNextStartRec. START: %" PRId64 " \n", currentSchedule.ID);
    // The next schedule is searched without the one now starting.
    FindNextScheduleRec(currentSchedule.ID, nSelectedID);
    return true;
}

void CAppRecorderScheduler::_StartDue()
{
    nStatusBits = 0;
    const bool utc = currentSchedule.TimeType == RECSCHED_TIME_UTC;
    const AppDateTime t = _clock->Now(utc, nullptr);
    // Named with the current time in the schedule's own time type; too long a name is only
    // printed.
    if (!MakeRecFileName(szRecFileName, sizeof szRecFileName, currentSchedule.NameRec, t, utc, false,
                         _settings.szRecordingsFolder))
        printf("CAppRecorderScheduler: recording file name too long\n");
    _RefreshNow();
    startTiming = _ActionTiming();
    stopTiming = RecSchedActionTiming{};
    nStopLimitMs = -1;
    // Without a recorder the start counts as -2, an open error.
    const int rc = _recorder != nullptr ? _recorder->StartRecFile(szRecFileName) : -2;
    // The millisecond phase of the start, which VerifyNextStopRec uses to stop at about the same
    // phase.
    nStartPhaseMs = static_cast<int32_t>(nNowMs);
    if (rc < 0) {
        nStatusBits |= startErrorBit(rc);
        char text[96];
        std::snprintf(text, sizeof text, "Error starting recording (%s).", Kx4StartRecErrorText(rc));
        Kx4AppendLog(szRecFileName, text);
    }
    // Only a successful start owns a file that _EndOccurrence later stops.
    _bOwnRecording = rc == 0;
    // Also after a failure: the occurrence is consumed at its stop time.
    bRecordingActive = true;
}

// Closes an owned file, consumes the occurrence and picks the next schedule, excluding the one
// just ended.
void CAppRecorderScheduler::_EndOccurrence()
{
    if (_bOwnRecording && _recorder != nullptr)
        _recorder->StopRecFile();
    _bOwnRecording = false;
    MarkScheduleDone();
    SelectNextSchedule(currentSchedule.ID);
    bRecordingActive = false;
}

// At the stop second it waits until the milliseconds pass the start phase plus 50, capped at 500.
// Example: start at 120 ms gives 170, so a check at 150 ms waits and one at 180 ms stops; start at
// 470 gives 500.
bool CAppRecorderScheduler::VerifyNextStopRec()
{
    // No current schedule while recording: the occurrence is ended at once.
    if (currentSchedule.ID < 0) {
        printf("CAppRecorderScheduler::VerifyNextStopRec. Error stop index\n");
        _EndOccurrence();
        return true;
    }
    if (RecCompare(now, currentSchedule.nextStop) < 0)
        return false;
    int32_t limit = nStartPhaseMs + 50;
    if (limit > 500) {
        printf("CAppRecorderScheduler::VerifyNextStopRec. Error REC stop (maxMsstop > 500).\n");
        limit = 500;
    }
    nStopLimitMs = limit;
    if (static_cast<int32_t>(nNowMs) <= limit)
        return false;
    stopTiming = _ActionTiming();
    _EndOccurrence();
    return true;
}

// Reloading clears the done marks and status bits, so a later start begins afresh.
void CAppRecorderScheduler::_SwitchOff()
{
    _bCheckRunning = false;
    bRunning = false;
    bSwitchOffRequested = false;
    bConfirmPopupOpen = false;
    ReloadSchedules(false);
    nMinutesToNext = -1;
}

// While running it only requests a switch-off, with a confirm popup when recording. Otherwise the
// checks run in order and the first failure sets its bit and leaves the scheduler off.
void CAppRecorderScheduler::ToggleScheduler()
{
    if (bRunning) {
        bSwitchOffRequested = true;
        bConfirmPopupOpen = bRecordingActive;
        return;
    }
    if (_clock == nullptr)
        return;
    nStatusBits = 0;
    currentSchedule = RecScheduleEmpty();
    bRecordingActive = false;
    _bOwnRecording = false;
    ReloadSchedules(false);
    if (pGuiStatus == nullptr || !anyChannelEnabled(*pGuiStatus)) {
        nStatusBits |= RECSCHED_ST_NO_CHANNEL;
        return;
    }
    if (schedules.empty()) {
        nStatusBits |= RECSCHED_ST_NO_SCHEDULE;
        return;
    }
    if (nextSchedule.ID == -1) {
        nStatusBits |= RECSCHED_ST_NO_VALID;
        return;
    }
    DiskCheck();
    if (LowSpaceWarning()) {
        nStatusBits |= RECSCHED_ST_NO_SPACE;
        return;
    }
    // The first check runs one full period after switching on.
    _checkStartMs = _clock->TickMs();
    _checkUtcMs = _NowUtcMs();
    _bCheckRunning = true;
    bRunning = true;
}

// Ignored unless a switch-off was requested; "no" keeps the scheduler running.
void CAppRecorderScheduler::ConfirmSwitchOff(bool yes)
{
    if (!bSwitchOffRequested)
        return;
    bConfirmPopupOpen = false;
    if (!yes) {
        bSwitchOffRequested = false;
        return;
    }
    if (bRecordingActive)
        _EndOccurrence();
    _SwitchOff();
}

void CAppRecorderScheduler::StopScheduledRecordingByHand()
{
    if (!bRecordingActive)
        return;
    _EndOccurrence();
}

// The low-disk note is written only to a file this scheduler opened.
void CAppRecorderScheduler::_LowDiskStop()
{
    const bool hadFile = _bOwnRecording;
    _EndOccurrence();
    if (hadFile)
        Kx4AppendLog(szRecFileName, RECSCHED_LOG_LOW_DISK);
    _SwitchOff();
    bLowDiskStopped = true;
}

// A write error is checked first; a stream failure only when there is none; with neither nothing
// happens.
void CAppRecorderScheduler::_PollRecordingEnd()
{
    char text[128];
    if (const int err = _recorder->PollWriteError(); err != 0) {
        // The recorder has stopped it already (full disk, write error).
        nStatusBits |= RECSCHED_ST_WRITE_ERROR;
        std::snprintf(text, sizeof text, "Error writing recording (%s).", std::strerror(-err));
    } else if (const int code = _recorder->PollStreamFailure(); code != 0) {
        // The stream was stopped under the recording, which was closed with
        // it; waiting for the stop time would record nothing and keep the
        // next schedule from starting.
        nStatusBits |= RECSCHED_ST_STREAM_FAILED;
        std::snprintf(text, sizeof text, "Orvane receiver stopped streaming (code %d). The recording was stopped.",
                      code);
    } else {
        return;
    }
    // Cleared first so _EndOccurrence does not stop a file the recorder closed already.
    _bOwnRecording = false;
    Kx4AppendLog(szRecFileName, text);
    _EndOccurrence();
}

void CAppRecorderScheduler::RecSchedulerManage()
{
    if (_clock == nullptr)
        return;
    const int64_t tick = _clock->TickMs();
    // The tick of the call before, kept for the timing snapshots.
    _callBeforeTickMs = _callTickMs;
    _callTickMs = tick;
    // A failed check still moves _diskCheckMs, so the retry waits a full period.
    if (!_bDiskChecked || tick - _diskCheckMs >= DISK_PERIOD_MS) {
        if (DiskCheck()) {
            diskReadingBefore = diskReading;
            diskReading = {tick, fFreeGB};
            nDiskFrameBeforeTickMs = _callBeforeTickMs;
        }
        _diskCheckMs = tick;
        _bDiskChecked = true;
    }
    if (!bRunning)
        return;
    if (bSwitchOffRequested) {
        if (bRecordingActive) {
            bConfirmPopupOpen = true;  // answered through ConfirmSwitchOff
            return;
        }
        _SwitchOff();
        return;
    }
    // Throttles every check to one per nCheckPeriodMs.
    if (_bCheckRunning && tick - _checkStartMs < nCheckPeriodMs)
        return;
    _RefreshNow();
    // The moment this check decides by, kept as the one before the next.
    const int64_t checkUtcMs = _NowUtcMs();

    if (bRecordingActive && _bOwnRecording && _recorder != nullptr)
        _PollRecordingEnd();
    // A limit of 0 disables the stop; the comparison uses the last known reading.
    if (bRecordingActive && _settings.nLowDiskLimitGB > 0 && bFreeKnown &&
        fFreeGB < static_cast<float>(_settings.nLowDiskLimitGB)) {
        _LowDiskStop();
        return;
    }

    // New-day reloads happen only between recordings, so an occurrence is never reloaded mid-run.
    if (!bRecordingActive) {
        if (now.nDay != nLastDay) {
            printf("CAppRecorderScheduler::RecSchedulerManage.New Day. Reload all TAB\n");
            _ReloadOnItsOwn();
            nLastDay = now.nDay;
        }
        if (VerifyNextStartRec())
            _StartDue();
    } else {
        VerifyNextStopRec();
    }
    // The moment decided by becomes the one before the next check.
    _checkStartMs = tick;
    _checkUtcMs = checkUtcMs;
    _bCheckRunning = true;
}

// Streamed DDCs times their sample rate times 8; 0 without a status.
double CAppRecorderScheduler::BytesPerSecond() const
{
    if (pGuiStatus == nullptr)
        return 0.0;
    return static_cast<double>(Kx4StreamedDdcs(*pGuiStatus)) *
           static_cast<double>(GuiStatusSampleRate(pGuiStatus->srchanidx)) * 8.0;
}

// Each pending record is rounded to 0.1 GB before summing; a tooLong one counts its maximum
// length, which is what limits a recording.
float CAppRecorderScheduler::RecsGB() const
{
    const double bps = BytesPerSecond();
    double total = 0.0;
    for (const RecScheduleRecord& r : schedules) {
        if (!r.pending)
            continue;
        const double seconds = r.tooLong ? static_cast<double>(_settings.nMaxRecordingMinutes) * 60.0
                                         : static_cast<double>(r.durationMinutes) * 60.0 + r.durationSeconds;
        total += std::round(seconds * bps / 1073741824.0 * 10.0) / 10.0;
    }
    return static_cast<float>(total);
}

float CAppRecorderScheduler::AfterGB() const
{
    // Clamped at 0 so the display never shows negative space.
    const float after = fFreeGB - RecsGB();
    return after > 0.0f ? after : 0.0f;
}

bool CAppRecorderScheduler::LowSpaceWarning() const
{
    // A limit of 0 disables the warning.
    return _settings.nLowDiskLimitGB != 0 && AfterGB() < static_cast<float>(_settings.nLowDiskLimitGB);
}
