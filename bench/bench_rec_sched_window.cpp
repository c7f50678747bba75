// The "Recordings Scheduler" window with 500 schedules, built by the GUI
// library up to its draw lists without a window or renderer: one frame of
// the window as the program draws it while it is open (with the scheduler
// off, so that the editor and every button are live).
//
// BM_SchedWindowFrame/0: a plain frame (nothing changed).
// BM_SchedWindowFrame/1: a re-evaluating frame (a switch toggled or a row
//   added: next occurrences, the sort by start with "Auto Sort", the choice
//   of the next schedule and the conflict marks of all 500 rows).
// Counter `frame_share_pct`: CPU time per frame as a share of a 16.7 ms
// frame at 60 Hz (target below 2 % plain, below 10 % re-evaluating).
//
// The schedules: one a minute from 08:00 on 1 March 2026, 1 to 30 minutes
// long, every seventh daily, every eleventh disabled, half in UTC; they
// overlap, so that many carry conflict marks as a real table does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "ui/ImGuiHeadless.h"

#include "app/style/AppGuiBuiltinStyles.h"
#include "app/recording/AppGuiRecSchedWindow.h"
#include "app/style/AppGuiStyle.h"
#include "app/settings/AppSettings.h"
#include "source/AppRecorderScheduler.h"
#include "source/RecSchedTime.h"

namespace {

AppDateTime At(int y, int mo, int d, int h, int mi, int s) { return AppDateTime{h, mi, s, y, mo, d, 0}; }

class FixedClock : public IRecSchedClock {
public:
    AppDateTime Now(bool, uint32_t* ms) override
    {
        if (ms != nullptr)
            *ms = 0;
        return RecFromSeconds(seconds);
    }
    int32_t LocalToUtcMinutesAt(const AppDateTime&) override { return -60; }
    int64_t TickMs() override { return seconds * 1000; }
    int64_t seconds = RecToSeconds(At(2026, 3, 1, 7, 0, 0));
};

class NoRecorder : public IRecSchedRecorder {
public:
    int StartRecFile(const char*) override { return 0; }
    void StopRecFile() override {}
    int PollWriteError() override { return 0; }
    int PollStreamFailure() override { return 0; }
};

class Table : public IRecScheduleStore {
public:
    int LoadSchedules(std::vector<RecScheduleRecord>* out) override
    {
        *out = rows;
        return 0;
    }
    std::vector<RecScheduleRecord> rows;
};

class BigDisk : public IRecSchedDisk {
public:
    bool FreeBytes(const char*, uint64_t* b) override
    {
        *b = 500ull << 30;
        return true;
    }
};

void BM_SchedWindowFrame(benchmark::State& state)
{
    const bool reevaluate = state.range(0) != 0;
    ImGuiHeadless gui(ImVec2(1360, 820));
    AppGuiBindLiveStyles();
    AppGuiBuiltinStyle(3, AppGuiLiveStyleRefs());
    appGuiSettings = AppGuiSettingsDefaults();
    appGuiSettings.bSchedulerAutoSort = true;
    appGuiSettings.bShowTooltips = true;

    FixedClock clock;
    NoRecorder recorder;
    Table table;
    BigDisk disk;
    const int64_t base = RecToSeconds(At(2026, 3, 1, 8, 0, 0));
    for (int i = 0; i < 500; ++i) {
        RecScheduleRecord r = RecScheduleEmpty();
        r.ID = i + 1;
        r.Status = (i % 7 == 0 ? RECSCHED_STATUS_DAILY : 0) | (i % 11 == 0 ? RECSCHED_STATUS_DISABLED : 0);
        // Stored in reverse order of start, so that the sort has work to do.
        r.start = RecFromSeconds(base + static_cast<int64_t>(499 - i) * 60);
        r.stop = RecFromSeconds(RecToSeconds(r.start) + (1 + i % 30) * 60);
        r.TimeType = i % 2 ? RECSCHED_TIME_UTC : RECSCHED_TIME_LOCAL;
        std::snprintf(r.NameRec, sizeof r.NameRec, "sched-%d", i + 1);
        table.rows.push_back(r);
    }
    RecSchedSettings settings;
    settings.nLowDiskLimitGB = 10;
    GuiStatus status = GuiStatusDefaults();
    CAppRecorderScheduler sched;
    sched.Init(&status, &clock, &recorder, &table, &disk, settings);
    sched.ReloadSchedules(false);
    if (sched.schedules.size() != 500) {
        state.SkipWithError("schedules not loaded");
        return;
    }
    bool open = true;
    auto frame = [&] {
        gui.BeginFrame();
        AppGuiRecSchedWindow(sched, &open, nullptr, false);
        gui.EndFrame();
    };
    // New windows are laid out hidden in their first frame.
    frame();
    frame();
    for (auto _ : state) {
        if (reevaluate)
            appRecSchedEditor.reevaluate = true;
        frame();
    }
    // Per-frame CPU time / 16.7 ms x 100: the inverse of a rate.
    state.counters["frame_share_pct"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.7e-3 / 100.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["conflicts"] = [&] {
        int n = 0;
        for (const RecScheduleRecord& r : sched.schedules)
            n += r.conflicts[0] != '\0';
        return n;
    }();
}
BENCHMARK(BM_SchedWindowFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
