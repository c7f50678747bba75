// The Recording/Playback panel without its drawing: which buttons may be
// used, the state texts, starting and stopping a manual recording (chosen
// file or automatic name), the automatic stops (maximum recording time, low
// disk space, a failed append) and opening a recording for playback.
#pragma once

#include <cstdint>
#include <string>

#include "app/recording/AppRecLossReport.h"
#include "base/AppDateTime.h"
#include "app/settings/AppSettings.h"
#include "source/AppRecorderScheduler.h"
#include "source/DataSourceOrvane.h"
#include "db/RecScheduleRecord.h"

struct RecPanelState {
    char szRecPath[512] = {};       // the file being recorded
    bool bUserChosen = false;       // picked in the file dialog: no low-disk stop
    int64_t nRecStartMs = 0;        // when the manual recording began (panel clock)
    int64_t nLastRecMs = 0;         // how long the last recording ran, as the panel saw it
    int64_t nRecSeenMs = 0;         // how long it had run at the last frame that let it go on
    int64_t nLastRecSeenMs = 0;     // that, for the last recording: its stop came in the next frame
    bool bRecDialogOpen = false;    // the save dialog for a new recording
    bool bPlayDialogOpen = false;   // the open dialog for playback
    bool bWarning = false;          // the "Warning!" popup
    std::string warningText;
    bool bError = false;            // the "Error!" popup
    std::string errorText;
    bool bSchedWindowOpen = false;
    bool bSchedWindowToFront = false;  // right-click on "Scheduler": bring the window to the front
    bool bPlayerEnabled = false;
    RecLossState loss;              // packets missing from the current or last recording
    // The scheduler's free-space measures when the last manual recording was
    // stopped for low disk space (the one below the limit and the one before
    // it) and the tick of the frame before that measure.
    RecSchedDiskReading lowDiskReading;
    RecSchedDiskReading lowDiskReadingBefore;
    int64_t nLowDiskFrameBeforeTickMs = -1;
};

// --- texts

// Time to the next start: "0s" when negative, "%ds" below a minute, "%dm %ds"
// below an hour, "%dh %dm" below a day, else "%dd %dh %dm".
std::string RecPanelRemainingText(int64_t seconds);
// "Recording... %sMB" with the kilobytes / 1024 grouped in thousands.
std::string RecPanelRecordingText(int64_t kilobytes);
// "Elapsed: %02d:%02d" (minutes, seconds); below a minute "Elapsed: 00:%02d".
std::string RecPanelElapsedText(int64_t ms);
// A running schedule's length: "/%02d:%02d", or when it exceeds the maximum
// time "/%02d:00" with the maximum minutes (tooLong set).
std::string RecPanelScheduleLengthText(const RecScheduleRecord& r, int32_t maxMinutes, bool* tooLong);
// The next schedule's start: "%02d:%02d:%02d" for a daily one, else
// "%02d/%02d/%02d %02d:%02d:%02d" (day, month, year, time), then " UTC" or
// " Local".
std::string RecPanelNextStartText(const RecScheduleRecord& r);

// --- rules

bool RecPanelAnyChannel(const GuiStatus& s);
// "Start Rec": not while a manual recording runs or the scheduler is on,
// and only with a channel enabled.
bool RecPanelStartEnabled(const GuiStatus& s, bool manualRunning, bool schedulerOn);
// "Run": not while a manual recording runs without the scheduler.
bool RecPanelRunEnabled(bool manualRunning, bool schedulerOn);
// The scheduler's status bits kept in file mode: those of a start are
// void there and cleared, but a stream that failed under a scheduled
// recording is what put the source in file mode, so its bit stays (shown
// until the user switches the scheduler, opens or closes its window, or
// the next start).
uint16_t RecPanelFileModeStatusBits(uint16_t bits);

// --- actions (each sets the popup texts it needs)

// "Start Rec" with an automatic name: refused with the "Insufficient space"
// text when the low-disk limit is set and the last measured free space is
// below it; else the name from the settings (folder, time stamp of `now`,
// label) and StartRecFile. Returns StartRecFile's code, or -100 when
// refused for space, -101 when the name does not fit.
int RecPanelStartAutomatic(RecPanelState& p, CDataSourceOrvane& ds, const CAppRecorderScheduler& sched,
                           const AppGuiSettings& settings, const AppDateTime& now, int64_t nowMs);
// A file picked in the save dialog: started as it is.
int RecPanelStartChosen(RecPanelState& p, CDataSourceOrvane& ds, const char* path, int64_t nowMs);
// "Stop Rec"; with the scheduler on, its occurrence ends too.
void RecPanelStop(RecPanelState& p, CDataSourceOrvane& ds, CAppRecorderScheduler& sched);

// The per-frame checks of a running manual recording: a failed append
// (reported as "Error writing file!"), the maximum recording time (more
// than max x 60000 + 300 ms) and, for an automatically named file, the
// low-disk limit. The scheduler's own recordings are left to its engine.
// Returns true when the recording was stopped.
bool RecPanelFrameChecks(RecPanelState& p, CDataSourceOrvane& ds, CAppRecorderScheduler& sched,
                         const AppGuiSettings& settings, int64_t nowMs);

// A recording picked in the open dialog: OpenPlaybackFile; a failure sets
// "Error opening file (%s).\n\n"; success makes the stored channel enables
// selectable and asks for the player. Returns OpenPlaybackFile's code.
int RecPanelOpenPlayback(RecPanelState& p, CDataSourceOrvane& ds, const char* path);

// The panel's state.
extern RecPanelState appRecPanel;
