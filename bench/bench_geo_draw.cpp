// Geo Plotter costs: one map drawing of 2000 x 1000 pixels with the world
// map and 1000 WSJT-X callers (the drawing worker's job, target below
// 60 ms); one Geo Plotter frame on the GUI thread with 1000 callers in the
// caller table, and with 10,000 rows in the broadcast list filtered every
// frame, reported as a share of a 16.7 ms frame (target below 10 %; the
// draw lists are built, not rasterised); the copy of a finished image for
// its texture upload.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/map/GeoMapRenderer.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "ui/ImGuiHeadless.h"

namespace {

// One caller row per count; FillCallers also gives every fourth caller a locator link, so the
// table gets 250 links beside the 1000 callers.
constexpr int kCallers = 1000;
constexpr int kWrthRows = 10000;

// Read once, into a function-local static, on the first call; later calls return the same vector,
// and a read that leaves it empty is tried again on the next call. The renderer and the plot keep
// pointers to this vector, so it has to outlive them.
const std::vector<GeoPolygon>& WorldMap()
{
    static std::vector<GeoPolygon> polygons;
    if (polygons.empty())
        AppGuiGeoShapeRead(&polygons, ORVANE_SOURCE_DIR "/geo/GeoFiles/mappe.csv");
    return polygons;
}

// Seeded with 5, so every call builds the same table, and the clears make a second call replace
// the rows rather than add to them. Call signs run from i: for i = 703, i / 676 = 1, (703 / 26) %
// 26 = 1 and 703 % 26 = 1 give "K1XBB".
void FillCallers(WsjtxCallerTable& table)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> lon(-180, 180), lat(-80, 80);
    table.callers.clear();
    table.links.clear();
    for (int i = 0; i < kCallers; ++i) {
        WsjtxCallerRecord r{};
        r.id = i + 1;
        r.type = WSJTX_TYPE_DECODE;
        std::snprintf(r.caller, sizeof(r.caller), "K%dX%c%c", i / 676, 'A' + (i / 26) % 26, 'A' + i % 26);
        std::snprintf(r.locator, sizeof(r.locator), "FN%02d", i % 100);
        std::snprintf(r.called, sizeof(r.called), "CQ");
        r.longitude = lon(rng);
        r.latitude = lat(rng);
        r.dialFrequency = 14074000;
        r.lastCall = r.firstCall = WsjtxCallTime{12, i % 60, i % 60};
        r.count = 1 + i % 7;
        table.callers.push_back(r);
        // Every fourth caller (i = 0, 4, 8, ...) gets a link carrying its id. The link's position
        // comes from the same generator, so the callers after it get different positions than they
        // would without links.
        if (i % 4 == 0) {
            WsjtxLocatorLink l{};
            std::snprintf(l.callsign, sizeof(l.callsign), "DL%dABC", i % 10);
            l.longitude = lon(rng);
            l.latitude = lat(rng);
            l.id = r.id;
            table.links.push_back(l);
        }
    }
}

void BM_GeoDraw2000x1000(benchmark::State& state)
{
    WsjtxCallerTable table;
    FillCallers(table);
    CGeoMapRenderer renderer(&table, &WorldMap());
    if (!renderer.Allocate()) {
        state.SkipWithError("no buffers");
        return;
    }
    std::vector<float> grid(FORECAST_GRID_SIZE);
    // i % 1000 / 10 keeps every value between 0.0 and 99.9, under valueMax 100; for example, i =
    // 1234 gives 23.4.
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = static_cast<float>(i % 1000) / 10.0f;
    GeoDrawRequest r;
    r.width = 2000;
    r.height = 1000;
    r.gridRows = FORECAST_GRID_ROWS;
    r.gridCols = FORECAST_GRID_COLS;
    r.latSpan = 180;
    r.lonSpan = 360;
    r.homeLon = 10;
    r.homeLat = 45;
    r.markLon = 20;
    r.markLat = 10;
    r.mark2Lon = -70;
    r.mark2Lat = 40;
    GeoPaletteKeys(0, &r.keyColors, &r.keyCount);
    r.valueMax = 100;
    r.showCallers = 1;
    double stage[6] = {};
    for (auto _ : state) {
        // Every iteration starts from the same request. The benchmark's own time is wall-clock
        // time over Begin and all five calls, while the stage counters use only this thread's
        // processor time.
        renderer.Begin(r, grid.data());
        // Render's steps one by one, each timed (CPU of this thread).
        const auto now = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            // Seconds and nanoseconds become milliseconds: 2 s and 500,000 ns give 2000.5.
            return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
        };
        double t0 = now();
        renderer.Render();
        stage[0] += now() - t0;
        t0 = now();
        renderer.DrawField();
        stage[1] += now() - t0;
        t0 = now();
        renderer.DrawLandLayer();
        stage[2] += now() - t0;
        t0 = now();
        renderer.BlendLayer();
        stage[3] += now() - t0;
        t0 = now();
        renderer.DrawMarkers();
        stage[4] += now() - t0;
        benchmark::DoNotOptimize(renderer.Pixels());
    }
    // Each counter is an average per iteration: for example, 50 ms of DrawField time over 10
    // iterations gives fieldMs 5.
    const double n = static_cast<double>(state.iterations());
    state.counters["renderCpuMs"] = stage[0] / n;
    state.counters["fieldMs"] = stage[1] / n;
    state.counters["landMs"] = stage[2] / n;
    state.counters["blendMs"] = stage[3] / n;
    state.counters["markersMs"] = stage[4] / n;
    state.counters["polygons"] = static_cast<double>(WorldMap().size());
}
// Timed by the wall clock in five repetitions, with only their aggregates reported.
BENCHMARK(BM_GeoDraw2000x1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The plot is given pointers to table, exchange and list. Members are destroyed in reverse order,
// so plot goes before the three objects it points to.
struct PlotSetup {
    WsjtxCallerTable table;
    NoaaFileExchange exchange;
    WrthList list;
    std::unique_ptr<AppGuiGEOplot> plot;
    ImGuiHeadless gui{ImVec2(1600, 1000)};
    PlotSetup()
    {
        FillCallers(table);
        std::mt19937 rng(9);
        for (int i = 0; i < kWrthRows; ++i) {
            WrthRecord w;
            w.id = i + 1;
            // Frequencies cycle through 2000 steps of 10 from 2300 (2300 to 22290); for example, i
            // = 710 gives 9400, inside the 9405 to 9415 range that WrthTable is passed below.
            w.frequency = 2300.0f + static_cast<float>(i % 2000) * 10.0f;
            w.startHour = i % 24;
            // The end hour is two hours after the start and wraps past midnight: i = 23 gives 23
            // to 1.
            w.endHour = (i + 2) % 24;
            w.program = "Programme " + std::to_string(i);
            w.language = "English";
            w.location = "Somewhere";
            w.power = static_cast<float>(i % 500);
            w.days = "daily";
            for (auto& d : w.dayFlags)
                d = 1;
            // Positions spread over -180 to 179 in longitude and -80 to 79 in latitude.
            w.longitude = static_cast<float>(i % 360 - 180);
            w.latitude = static_cast<float>(i % 160 - 80);
            list.records.push_back(w);
        }
        appGuiSettings.bQrzLookup = false;
        // The constructor takes a non-const map pointer, while WorldMap hands out a const
        // reference.
        plot = std::make_unique<AppGuiGEOplot>(0, const_cast<std::vector<GeoPolygon>*>(&WorldMap()), &exchange,
                                               &table, &list);
        plot->shownSize = ImVec2(1000, 500);
        plot->textureWidth = 1000;
        plot->textureHeight = 500;
        plot->wrthTimeFilter = 0;
        plot->wrthFreqFilter = 0;
    }
};

// A tableMode of 0 draws the caller table and 1 the broadcast list; the rest of the frame is the
// same for both.
void Frame(benchmark::State& state, int tableMode)
{
    PlotSetup s;
    s.plot->tableMode = tableMode;
    appGuiSettings.bHighlightMemories = tableMode == 1;   // the list rebuilt every frame
    s.gui.MoveMouse(ImVec2(400, 200));
    const auto body = [&] {
        ImGui::BeginChild("left", ImVec2(180, 0));
        s.plot->SettingsPanel();
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("right", ImVec2(0, 0));
        s.plot->DrawMap(ImVec2(0, 0), ImVec2(1, -1), ImVec4(1, 1, 1, 1), ImVec4(1, 1, 1, 1));
        s.plot->StatusLine();
        if (tableMode == 0)
            s.plot->GeoLocatorTable(ImVec2(1300, 400), "HF 1");
        else
            s.plot->WrthTable(ImVec2(1300, 400), 9410.0, 0.0, 30000.0, 9405.0, 9415.0);
        ImGui::EndChild();
    };
    // Three untimed frames run before the loop, so the first frames' work is not in the measured
    // ones.
    s.gui.Frames(3, body);
    for (auto _ : state)
        s.gui.Frame(body);
    // The global setting is put back, so later benchmarks in the same process start with it off.
    appGuiSettings.bHighlightMemories = false;
}

void BM_GeoPlotterFrameCallers(benchmark::State& state) { Frame(state, 0); }
void BM_GeoPlotterFrameBroadcastList(benchmark::State& state) { Frame(state, 1); }
BENCHMARK(BM_GeoPlotterFrameCallers)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GeoPlotterFrameBroadcastList)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The GUI thread's copy of a finished 2000 x 1000 image out of the worker
// (the part of the texture upload on our side).
void BM_GeoTextureCopy(benchmark::State& state)
{
    // A 2000 x 1000 RGBA image is 8,000,000 bytes, all set to 7.
    std::vector<uint8_t> from(2000 * 1000 * 4, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    // The bytes copied let the report show a rate: for example, 100 iterations give 800,000,000
    // bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_GeoTextureCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
