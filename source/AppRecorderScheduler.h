// The recording scheduler: starts and stops recordings at planned times.
// Schedules are rows of the station database's table tbl_RecSchedule, held
// as a vector of RecScheduleRecord; each has a start and a stop in local
// time or UTC, may repeat daily, and may be disabled. The engine
// RecSchedulerManage runs once per GUI frame; it records whatever the
// receiver streams at that moment.
//
// Everything runs on the GUI thread. The clock, the recorder, the schedule
// table and the disk are reached through the interfaces of RecSchedEnv.h.
#pragma once

#include <cstdint>
#include <vector>

#include "base/GuiStatus.h"
#include "source/RecSchedEnv.h"
#include "db/RecScheduleRecord.h"

// Status bits shown by the Recording/Playback panel (the lowest set bit).
enum : uint16_t {
    RECSCHED_ST_NO_CHANNEL = 0x1,         // "No channel selected!"
    RECSCHED_ST_NO_SCHEDULE = 0x2,        // "No schedule found!"
    RECSCHED_ST_NO_VALID = 0x4,           // "No valid schedule!"
    RECSCHED_ST_NO_SPACE = 0x8,           // "Not enough space on disk!"
    RECSCHED_ST_ALREADY_RECORDING = 0x100, // StartRecFile -1
    RECSCHED_ST_OPEN_ERROR = 0x200,       // -2
    RECSCHED_ST_ALLOC_ERROR = 0x400,      // -3
    RECSCHED_ST_WRITE_ERROR = 0x800,      // -4, or the appends failed
    RECSCHED_ST_NOT_STREAMING = 0x1000,   // -5
    RECSCHED_ST_STREAM_FAILED = 0x2000,   // the stream failed under the recording
};

// Text of the lowest set status bit, or "" when none is set.
const char* RecSchedStatusText(uint16_t bits);

// Texts appended to a recording's error-log companion.
constexpr const char* RECSCHED_LOG_LOW_DISK = "Low Disk Space Limit reached! The recording was automatically stopped.";

// When the engine acted on a schedule (started or stopped its recording),
// as the engine itself saw it: the moment of the check that acted, as UTC
// milliseconds since 1970 and on the engine's tick, the check before it
// (which found nothing to do), and the tick of the engine's call in the
// frame before (which did not check, its period not yet over). So the
// lateness of an action is told by the program: at most the check period
// and the frame it ran in. -1: not yet.
struct RecSchedActionTiming {
    int64_t utcMs = -1;
    int64_t tickMs = -1;
    int64_t checkBeforeUtcMs = -1;
    int64_t checkBeforeTickMs = -1;
    int64_t frameBeforeTickMs = -1;
};

// A free-space measure of the recordings folder: its tick and its value.
struct RecSchedDiskReading {
    int64_t tickMs = -1;
    float freeGB = 0.0f;
};

class CAppRecorderScheduler {
public:
    static constexpr int32_t CHECK_PERIOD_MS = 250;
    static constexpr int32_t DISK_PERIOD_MS = 1000;

    CAppRecorderScheduler();

    // Binds the scheduler to the live status and its environment (not
    // owned), takes the settings, creates the recordings folder when it is
    // missing, reads the clock and measures the disk. Until Init the engine
    // does nothing.
    void Init(GuiStatus* status, IRecSchedClock* clock, IRecSchedRecorder* recorder, IRecScheduleStore* store,
              IRecSchedDisk* disk, const RecSchedSettings& settings);
    // New settings (recordings folder, maximum recording time, low-disk limit).
    void SetSettings(const RecSchedSettings& settings) { _settings = settings; }
    const RecSchedSettings& Settings() const { return _settings; }

    // The engine: call once per frame.
    void RecSchedulerManage();
    // The "Run" action: switches on (when a channel is enabled, a valid
    // schedule exists and the space suffices) or asks to switch off.
    void ToggleScheduler();
    // The answer to "A recording is active. Stop recording now?": Yes stops
    // the recording and switches off, No keeps both running.
    void ConfirmSwitchOff(bool yes);
    // The panel stopped a scheduled recording by hand ("Stop Rec"): the
    // occurrence counts as done and the next one is chosen.
    void StopScheduledRecordingByHand();

    // Reloads the vector from the table, computes, sorts and chooses the
    // next schedule; keeps the window's selection on its ID when it still
    // exists. Clears the status bits. With resetEditor the window is asked to
    // clear its editor.
    void ReloadSchedules(bool resetEditor);
    // SortAndFindNext keeping the window's selection, the given ID left out
    // of the choice of the next schedule.
    void SelectNextSchedule(int64_t excludedID);
    // Marks the current schedule done, then every schedule that began
    // before now (and before the current one's stop): those that overlapped
    // it are not started late.
    void MarkScheduleDone();
    // ComputeNextOccurrences, sort by next start, FindNextScheduleRec;
    // returns the index of selectedID in the new order, or -1.
    int32_t SortAndFindNext(int64_t selectedID, int64_t excludedID);
    // Next start and stop (UTC) of every schedule, duration, too-long flag.
    void ComputeNextOccurrences();
    // Pending flags, the next schedule, conflicts; index of selectedID or -1.
    int32_t FindNextScheduleRec(int64_t excludedID, int64_t selectedID);
    // True when the next schedule's start is due (it becomes the current one).
    bool VerifyNextStartRec();
    // True when the current schedule's recording was stopped.
    bool VerifyNextStopRec();
    bool AllSchedulesOver();

    // Space estimate shown by the scheduler window: bytes per second of the streamed
    // configuration, GB that the pending schedules need, GB left after them.
    double BytesPerSecond() const;
    float RecsGB() const;
    float AfterGB() const;
    // The low-space warning: the limit is set and After is below it.
    bool LowSpaceWarning() const;
    // Measures the free space of the recordings folder now.
    bool DiskCheck();

    // --- state read by the panel and the window
    GuiStatus* pGuiStatus = nullptr;
    int32_t nCheckPeriodMs = CHECK_PERIOD_MS;
    bool bRunning = false;
    bool bRecordingActive = false;     // a scheduled occurrence runs (also after a failed start)
    bool bSwitchOffRequested = false;
    bool bConfirmPopupOpen = false;    // the panel shows the switch-off question
    int32_t nLastDay = -1;
    alignas(8) RecScheduleRecord currentSchedule{};
    alignas(8) RecScheduleRecord nextSchedule{};
    int32_t nStartPhaseMs = 0;
    AppDateTime now{};                 // UTC
    uint32_t nNowMs = 0;
    int32_t nMinutesToNext = -1;
    int32_t nSecondsToNext = 0;
    uint16_t nStatusBits = 0;
    char szDiskPath[512] = {};         // the folder whose free space is shown
    float fFreeGB = 0.0f;
    bool bFreeKnown = false;
    char szRecFileName[512] = {};
    std::vector<RecScheduleRecord> schedules;
    // The window's selection and its editor-reset request.
    int64_t nSelectedID = -1;
    int32_t nSelectedIndex = -1;
    bool bEditorResetRequested = false;
    // Set when a scheduled recording was stopped for low disk space; the
    // panel shows its warning and clears it.
    bool bLowDiskStopped = false;
    // The last start and stop of a scheduled recording by its times, and the
    // stop's millisecond limit (the start phase + 50, at most 500).
    RecSchedActionTiming startTiming;
    RecSchedActionTiming stopTiming;
    // The engine's last reload of its own accord (every schedule over, or
    // a new day), by the check that made it.
    RecSchedActionTiming reloadTiming;
    int32_t nStopLimitMs = -1;
    // The last free-space measure and the one before it, and the tick of the
    // engine's call in the frame before the last measure (a measure runs in
    // the first frame after DISK_PERIOD_MS).
    RecSchedDiskReading diskReading;
    RecSchedDiskReading diskReadingBefore;
    int64_t nDiskFrameBeforeTickMs = -1;

private:
    void _RefreshNow();
    // A local wall-clock reading to UTC, with the offset of its own day.
    AppDateTime _LocalToUtc(const AppDateTime& local);
    void _StartDue();
    // Ends the current occurrence: stops the recording the scheduler
    // started, marks it done, chooses the next one.
    void _EndOccurrence();
    void _SwitchOff();
    // A reload the engine makes by itself (every schedule over, a new day):
    // no act of the user's, so a failed stream's line stays until the user
    // acts on the scheduler or the next start comes.
    void _ReloadOnItsOwn();
    void _LowDiskStop();
    // The running recording ended by itself (failed appends, a failed
    // stream): the reason goes to the log and the occurrence ends now.
    void _PollRecordingEnd();
    void _SetMinutesToNext();
    // The moment of the check running now, for the action timings.
    RecSchedActionTiming _ActionTiming() const;
    int64_t _NowUtcMs() const;

    IRecSchedClock* _clock = nullptr;
    IRecSchedRecorder* _recorder = nullptr;
    IRecScheduleStore* _store = nullptr;
    IRecSchedDisk* _disk = nullptr;
    RecSchedSettings _settings{};
    bool _bOwnRecording = false;       // the running recording was started here
    bool _bCheckRunning = false;
    int64_t _checkStartMs = 0;
    int64_t _checkUtcMs = -1;          // the last check's moment (UTC ms)
    int64_t _callTickMs = -1;          // the engine's call running now
    int64_t _callBeforeTickMs = -1;    // the engine's call in the frame before
    int64_t _diskCheckMs = 0;
    bool _bDiskChecked = false;
};

// The program's scheduler.
extern CAppRecorderScheduler appRecorderScheduler;

// Whether a schedule can run at all: valid start and stop readings, the
// stop after the start.
bool RecScheduleUsable(const RecScheduleRecord& r);
// An empty schedule (ID -1, everything else zero).
RecScheduleRecord RecScheduleEmpty();
