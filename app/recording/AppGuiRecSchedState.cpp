/*
 * Builds the "recSched" state-dump section and writes the low-disk readings that the "recPanel"
 * section also uses. WriteRecSched reads appRecorderScheduler and appRecSchedEditor only when the
 * dump is written. It emits the scheduler flags and texts, the space estimate, the engine's
 * timings, the editor fields and one object per schedule in list order.
 * AppGuiRecSchedRegisterState hooks it into the dump, and AppGuiWriteLowDiskReadings is public for
 * the panel's section.
 */
#include "app/recording/AppGuiRecSchedState.h"

#include <cstdio>

#include "app/recording/AppGuiRecSchedWindow.h"
#include "app/recording/AppRecPanelModel.h"
#include "app/testaids/AppStateDump.h"
#include "source/AppRecorderScheduler.h"
#include "source/RecSchedTime.h"

namespace {

// Formats the date day first, as the window shows it, for example 05/03/2026 07:04:09.
std::string DateTimeText(const AppDateTime& t)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.nDay, t.nMonth, t.nYear, t.nHour, t.nMinute,
                  t.nSecond);
    return text;
}

void WriteTiming(AppJsonWriter& j, const char* key, const RecSchedActionTiming& t)
{
    // A negative utcMs means the action has not happened yet, so the key is written as null
    // instead of an object.
    if (t.utcMs < 0) {
        j.Null(key);
        return;
    }
    j.BeginObject(key);
    j.Int("utcMs", t.utcMs);
    j.Int("tickMs", t.tickMs);
    j.Int("checkBeforeUtcMs", t.checkBeforeUtcMs);
    j.Int("checkBeforeTickMs", t.checkBeforeTickMs);
    j.Int("frameBeforeTickMs", t.frameBeforeTickMs);
    j.EndObject();
}

void WriteRecSched(AppJsonWriter& j)
{
    const CAppRecorderScheduler& s = appRecorderScheduler;
    const RecSchedEditor& e = appRecSchedEditor;
    j.BeginObject();
    j.Bool("windowOpen", appRecPanel.bSchedWindowOpen);
    j.Bool("running", s.bRunning);
    j.Bool("recordingActive", s.bRecordingActive);
    j.Int("statusBits", s.nStatusBits);
    j.String("statusText", RecSchedStatusText(s.nStatusBits));
    j.Int("nextId", s.nextSchedule.ID);
    j.Int("selectedId", s.nSelectedID);
    j.Int("selectedIndex", s.nSelectedIndex);
    j.String("recFileName", s.szRecFileName);
    j.Double("freeGB", static_cast<double>(s.fFreeGB));
    // The space estimate as the window shows it.
    j.Double("recsGB", static_cast<double>(e.recsGB));
    j.Double("afterGB", static_cast<double>(e.afterGB));
    // When the engine started and stopped the last scheduled recording, by
    // its own checks.
    j.Int("checkPeriodMs", s.nCheckPeriodMs);
    // The engine's clock as it last read it (UTC milliseconds since 1970).
    j.Int("nowUtcMs", RecToSeconds(s.now) * 1000 + s.nNowMs);
    WriteTiming(j, "started", s.startTiming);
    WriteTiming(j, "stopped", s.stopTiming);
    // The engine's last reload of its own accord (every schedule over, a
    // new day).
    WriteTiming(j, "reloaded", s.reloadTiming);
    j.Int("startPhaseMs", s.nStartPhaseMs);
    j.Int("stopLimitMs", s.nStopLimitMs);
    j.Int("windowFlags", e.flags);
    j.String("warning", RecSchedWindowWarning(e, s));
    j.BeginObject("editor");
    j.String("start", DateTimeText(e.start));
    j.String("stop", DateTimeText(e.stop));
    j.Int("durationMinutes", e.durationMinutes);
    j.Int("durationSeconds", e.durationSeconds);
    j.Bool("utc", e.utc);
    j.Bool("fullDate", e.fullDate);
    j.String("label", e.label);
    j.EndObject();
    j.BeginArray("schedules");
    for (const RecScheduleRecord& r : s.schedules) {
        j.BeginObject();
        j.Int("id", r.ID);
        j.Int("status", r.Status);
        j.String("start", DateTimeText(r.start));
        j.String("stop", DateTimeText(r.stop));
        // Only the UTC time type is distinguished; any other type is written as false.
        j.Bool("utc", r.TimeType == RECSCHED_TIME_UTC);
        j.String("label", r.NameRec);
        // These integer flags are written as booleans, so any nonzero value becomes true.
        j.Bool("pending", r.pending != 0);
        j.Bool("done", r.done != 0);
        j.String("conflicts", r.conflicts);
        j.Bool("tooLong", r.tooLong != 0);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
}

}  // namespace

void AppGuiWriteLowDiskReadings(AppJsonWriter& j, const char* key, const RecSchedDiskReading& reading,
                                const RecSchedDiskReading& before, int64_t frameBeforeTickMs)
{
    // A negative tickMs means no low-disk measurement has been taken, and the key is written as
    // null.
    if (reading.tickMs < 0) {
        j.Null(key);
        return;
    }
    j.BeginObject(key);
    // The measuring period is the scheduler's constant, written alongside the readings so the gap
    // between the two ticks can be judged.
    j.Int("periodMs", CAppRecorderScheduler::DISK_PERIOD_MS);
    j.Int("tickMs", reading.tickMs);
    j.Double("freeGB", static_cast<double>(reading.freeGB));
    j.Int("beforeTickMs", before.tickMs);
    j.Double("beforeFreeGB", static_cast<double>(before.freeGB));
    j.Int("frameBeforeTickMs", frameBeforeTickMs);
    j.EndObject();
}

void AppGuiRecSchedRegisterState() { AppStateAddSection("recSched", WriteRecSched); }
