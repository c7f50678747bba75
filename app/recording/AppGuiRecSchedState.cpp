#include "app/recording/AppGuiRecSchedState.h"

#include <cstdio>

#include "app/recording/AppGuiRecSchedWindow.h"
#include "app/recording/AppRecPanelModel.h"
#include "app/testaids/AppStateDump.h"
#include "source/AppRecorderScheduler.h"

namespace {

std::string DateTimeText(const AppDateTime& t)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.nDay, t.nMonth, t.nYear, t.nHour, t.nMinute,
                  t.nSecond);
    return text;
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
        j.Bool("utc", r.TimeType == RECSCHED_TIME_UTC);
        j.String("label", r.NameRec);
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

void AppGuiRecSchedRegisterState() { AppStateAddSection("recSched", WriteRecSched); }
