/*
 * Holds the Recording/Playback panel's logic without drawing it. This covers the duration, size
 * and schedule texts, the enable rules of the buttons, starting a manual recording under an
 * automatic or chosen name, the per-frame checks that stop a recording, and opening a file for
 * playback. Failures are reported through errorText and bError, notices through warningText and
 * bWarning, for the panel to show. nRecStartMs is 0 whenever no recording is being timed; it is
 * set on the first frame a recording is seen or when one is started here.
 */
#include "app/recording/AppRecPanelModel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/panels/AppGuiChannelPanelModel.h"
#include "app/core/AppGuiStatusChange.h"
#include "base/AppLocaleFormat.h"
#include "app/recording/AppPlayerModel.h"
#include "source/Kx4File.h"

RecPanelState appRecPanel;

namespace {

constexpr const char* kMaxTimeText = "Max Recording Time reached! The recording was automatically stopped.";

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // Output longer than 511 characters is cut short.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

void Warn(RecPanelState& p, const char* text)
{
    p.warningText = std::string(text) + "\n\n";
    p.bWarning = true;
}

}  // namespace

// Example: 3725 s gives "1h 2m", and seconds are dropped from an hour upward.
std::string RecPanelRemainingText(int64_t s)
{
    if (s < 0)
        return "0s";
    if (s < 60)
        return Format("%ds", static_cast<int>(s));
    if (s < 3600)
        return Format("%dm %ds", static_cast<int>(s / 60), static_cast<int>(s % 60));
    if (s < 86400)
        return Format("%dh %dm", static_cast<int>(s / 3600), static_cast<int>((s % 3600) / 60));
    return Format("%dd %dh %dm", static_cast<int>(s / 86400), static_cast<int>((s % 86400) / 3600),
                  static_cast<int>((s % 3600) / 60));
}

std::string RecPanelRecordingText(int64_t kilobytes)
{
    char grouped[64];
    // Negative sizes count as 0, and kilobytes become whole megabytes. Example: 5,000,000 KB gives
    // 4882 MB, grouped by the locale.
    FormatU64WithGrouping(static_cast<uint64_t>(kilobytes < 0 ? 0 : kilobytes) / 1024, grouped, sizeof grouped);
    return Format("Recording... %sMB", grouped);
}

std::string RecPanelElapsedText(int64_t ms)
{
    const int64_t s = ms < 0 ? 0 : ms / 1000;
    if (s < 60)
        return Format("Elapsed: 00:%02d", static_cast<int>(s));
    // Minutes do not roll over into hours. Example: 3725 s gives "Elapsed: 62:05".
    return Format("Elapsed: %02d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
}

std::string RecPanelScheduleLengthText(const RecScheduleRecord& r, int32_t maxMinutes, bool* tooLong)
{
    const bool longer = r.tooLong != 0;
    if (tooLong != nullptr)
        *tooLong = longer;
    // A schedule longer than the limit shows the maximum minutes with ":00".
    if (longer)
        return Format("/%02d:00", maxMinutes);
    return Format("/%02d:%02d", static_cast<int>(r.durationMinutes), static_cast<int>(r.durationSeconds));
}

std::string RecPanelNextStartText(const RecScheduleRecord& r)
{
    const AppDateTime t = r.start;
    std::string s;
    if ((r.Status & RECSCHED_STATUS_DAILY) != 0)
        s = Format("%02d:%02d:%02d", t.nHour, t.nMinute, t.nSecond);
    else
        s = Format("%02d/%02d/%02d %02d:%02d:%02d", t.nDay, t.nMonth, t.nYear, t.nHour, t.nMinute, t.nSecond);
    return s + (r.TimeType == RECSCHED_TIME_UTC ? " UTC" : " Local");
}

bool RecPanelAnyChannel(const GuiStatus& s)
{
    return s.hf1Enable || s.hf2Enable || s.hf12Enable || s.vhf1Enable || s.vhf2Enable || s.vhf12Enable;
}

bool RecPanelStartEnabled(const GuiStatus& s, bool manualRunning, bool schedulerOn)
{
    // The button needs no manual recording running, the scheduler off, and at least one channel
    // enabled.
    return !manualRunning && !schedulerOn && RecPanelAnyChannel(s);
}

bool RecPanelRunEnabled(bool manualRunning, bool schedulerOn) { return schedulerOn || !manualRunning; }

// Only the stream-failed bit is kept.
uint16_t RecPanelFileModeStatusBits(uint16_t bits) { return bits & RECSCHED_ST_STREAM_FAILED; }

namespace {

int Start(RecPanelState& p, CDataSourceOrvane& ds, int64_t nowMs)
{
    // Timing starts only when the start succeeds (a result of 0 or more).
    const int rc = ds.StartRecFile(p.szRecPath);
    if (rc < 0) {
        p.errorText = Format("Error starting recording (%s).\n\n", Kx4StartRecErrorText(rc));
        p.bError = true;
        return rc;
    }
    p.nRecStartMs = nowMs;
    // The length seen by the last frame starts from 0.
    p.nRecSeenMs = 0;
    return rc;
}

// The recording stops in this frame: its length now and as the frame before
// saw it.
void StopSeen(RecPanelState& p, int64_t nowMs)
{
    p.nLastRecMs = nowMs - p.nRecStartMs;
    p.nLastRecSeenMs = p.nRecSeenMs;
}

}  // namespace

int RecPanelStartAutomatic(RecPanelState& p, CDataSourceOrvane& ds, const CAppRecorderScheduler& sched,
                           const AppGuiSettings& settings, const AppDateTime& now, int64_t nowMs)
{
    const int32_t limit = settings.nLowDiskLimitGB;
    // A limit of 0 turns the check off, and the check needs a known free-space reading.
    if (limit != 0 && sched.bFreeKnown && sched.fFreeGB < static_cast<float>(limit)) {
        p.errorText = Format("Insufficient space on disk %s to start recording.\nFree space (%.1fGB) below low "
                             "disk space limit (%.1fGB).\n\n",
                             settings.szRecordingsFolder, static_cast<double>(sched.fFreeGB),
                             static_cast<double>(limit));
        p.bError = true;
        // -100 and -101 are this function's own codes, kept apart from the data source's codes.
        return -100;
    }
    if (!MakeRecFileName(p.szRecPath, sizeof p.szRecPath, settings.szRecFileLabel, now, settings.bRecFileTimeUtc,
                         false, settings.szRecordingsFolder)) {
        p.errorText = "Error starting recording (Open WR Err).\n\n";
        p.bError = true;
        return -101;
    }
    p.bUserChosen = false;
    return Start(p, ds, nowMs);
}

int RecPanelStartChosen(RecPanelState& p, CDataSourceOrvane& ds, const char* path, int64_t nowMs)
{
    // -2 is returned for a null path or one that does not fit together with its terminator.
    if (path == nullptr || std::strlen(path) >= sizeof p.szRecPath)
        return -2;
    std::snprintf(p.szRecPath, sizeof p.szRecPath, "%s", path);
    p.bUserChosen = true;
    return Start(p, ds, nowMs);
}

void RecPanelStop(RecPanelState& p, CDataSourceOrvane& ds, CAppRecorderScheduler& sched)
{
    (void)p;
    // A running scheduled recording is stopped through the engine rather than the data source.
    if (sched.bRunning && sched.bRecordingActive)
        sched.StopScheduledRecordingByHand();  // closes its file, marks it done, chooses the next
    else
        ds.StopRecFile();
}

bool RecPanelFrameChecks(RecPanelState& p, CDataSourceOrvane& ds, CAppRecorderScheduler& sched,
                         const AppGuiSettings& settings, int64_t nowMs)
{
    // The engine stopped its recording for low disk space: show why.
    if (sched.bLowDiskStopped) {
        sched.bLowDiskStopped = false;
        Warn(p, RECSCHED_LOG_LOW_DISK);
    }
    if (!ds._bRecording) {
        // A timed recording that has stopped has its lengths kept for the panel.
        if (p.nRecStartMs != 0)
            StopSeen(p, nowMs);
        p.nRecStartMs = 0;
        return false;
    }
    const bool scheduled = sched.bRunning && sched.bRecordingActive;
    if (p.nRecStartMs == 0) {
        // The start is taken as the first frame that sees the recording.
        p.nRecStartMs = nowMs;  // started elsewhere (by the scheduler): timed from now on
        p.nRecSeenMs = 0;
    }
    if (!scheduled) {
        // A failed append of the manual recording (the engine polls its own).
        if (ds.RecPoll() < 0) {
            StopSeen(p, nowMs);
            p.nRecStartMs = 0;
            p.errorText = std::string(RecSchedStatusText(RECSCHED_ST_WRITE_ERROR)) + "\n\n";
            p.bError = true;
            return true;
        }
    }
    // The limit has a 300 ms margin. Example: 60 minutes gives 3,600,300 ms.
    const int64_t maxMs = static_cast<int64_t>(settings.nMaxRecordingMinutes) * 60000 + 300;
    if (nowMs - p.nRecStartMs > maxMs) {
        StopSeen(p, nowMs);
        p.nRecStartMs = 0;
        if (scheduled) {
            // The file name is copied before the engine stops the recording, and the log line goes
            // to that file afterwards.
            const std::string path = sched.szRecFileName;
            sched.StopScheduledRecordingByHand();
            Kx4AppendLog(path.c_str(), kMaxTimeText);
        } else {
            ds.StopRecFile();
            Warn(p, kMaxTimeText);
        }
        return true;
    }
    const int32_t limit = settings.nLowDiskLimitGB;
    // Only a manual recording with an automatic name, with the scheduler off, is stopped for low
    // disk; a chosen path is never stopped here.
    if (!scheduled && !sched.bRunning && !p.bUserChosen && limit != 0 && sched.bFreeKnown &&
        sched.fFreeGB < static_cast<float>(limit)) {
        StopSeen(p, nowMs);
        p.nRecStartMs = 0;
        ds.StopRecFile();
        // The readings that triggered the stop are copied for the warning to show.
        p.lowDiskReading = sched.diskReading;
        p.lowDiskReadingBefore = sched.diskReadingBefore;
        p.nLowDiskFrameBeforeTickMs = sched.nDiskFrameBeforeTickMs;
        Warn(p, RECSCHED_LOG_LOW_DISK);
        return true;
    }
    // Reached only while the recording goes on; this is the length the next frame's StopSeen
    // keeps.
    p.nRecSeenMs = nowMs - p.nRecStartMs;
    return false;
}

int RecPanelOpenPlayback(RecPanelState& p, CDataSourceOrvane& ds, const char* path)
{
    const int rc = ds.OpenPlaybackFile(path);
    if (rc != 0) {
        std::printf("ERRORE APERTURA FILE %s\n", path != nullptr ? path : "");
        p.errorText = Format("Error opening file (%s).\n\n", Kx4OpenErrorText(rc));
        p.bError = true;
        return rc;
    }
    // OpenPlaybackFile has stopped a running playback already; stopping
    // again here would give the user's calibration back while the file's
    // status is live.
    GuiStatus loaded = *ds._pGuiStatus;
    for (int slot = 0; slot < kAppChannelSlots; ++slot)
        AppGuiChannelSelectable[slot] = *AppGuiChannelEnable(loaded, slot) != 0;
    bAppGuiPlayerOpen = true;
    bForceStatusChange = true;
    appPlayer.bFrontRequest = true;
    return 0;
}
