// Texture upload of the Geo Plotter's map image on the GUI thread, with a
// real OpenGL context (needs an X display: xvfb-run -a bench_geo_texture
// for Mesa's software renderer). Each measured step ends with glFinish, so
// the driver's copy of the image is inside the time.
//  - BM_GeoUploadMapImage/W/H: the upload of one W x H RGBA image
//    (GeoUploadMapImage), for the largest rectangular map, a typical one,
//    the azimuthal 350 x 350 and the 2000 x 2000 ceiling.
//  - BM_GeoUpdateTexture2000x1000: the whole step per new image as the
//    plot runs it (AppGuiGEOplot::UpdateTexture: the copy out of the
//    drawing worker, then the upload); the drawing itself is not timed.
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>
#include <GL/gl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/core/AppGuiPlatform.h"
#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/map/GeoMapTexture.h"
#include "geo/downloads/NoaaFileExchange.h"

namespace {

// A hidden window whose OpenGL context is current on this thread.
class GlContext {
public:
    GlContext()
    {
        if (!AppGuiInitGlfw())
            return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        _window = glfwCreateWindow(64, 64, "bench_geo_texture", nullptr, nullptr);
        if (_window != nullptr)
            glfwMakeContextCurrent(_window);
    }
    ~GlContext()
    {
        if (_window != nullptr)
            glfwDestroyWindow(_window);
        glfwTerminate();
    }
    bool Ready() const { return _window != nullptr; }

private:
    GLFWwindow* _window = nullptr;
};

// An image that is not one colour, so no driver path can shortcut it.
std::vector<uint8_t> Pattern(int w, int h)
{
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>((i * 37u) ^ (i >> 11));
    return rgba;
}

void BM_GeoUploadMapImage(benchmark::State& state)
{
    GlContext gl;
    if (!gl.Ready()) {
        state.SkipWithError("no OpenGL context (no display?)");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<uint8_t> image = Pattern(w, h);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GeoUploadMapImage(texture, w, h, image.data());   // first storage outside the loop
    glFinish();
    for (auto _ : state) {
        GeoUploadMapImage(texture, w, h, image.data());
        glFinish();
    }
    state.counters["glError"] = static_cast<double>(glGetError());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
    glDeleteTextures(1, &texture);
}
BENCHMARK(BM_GeoUploadMapImage)
    ->Args({2000, 1000})
    ->Args({1000, 500})
    ->Args({350, 350})
    ->Args({2000, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GeoUpdateTexture2000x1000(benchmark::State& state)
{
    GlContext gl;
    if (!gl.Ready()) {
        state.SkipWithError("no OpenGL context (no display?)");
        return;
    }
    static std::vector<GeoPolygon> map;
    if (map.empty())
        AppGuiGeoShapeRead(&map, ORVANE_SOURCE_DIR "/geo/GeoFiles/mappe.csv");
    WsjtxCallerTable table;
    NoaaFileExchange exchange;
    WrthList list;
    appGuiSettings.bQrzLookup = false;
    auto plot = std::make_unique<AppGuiGEOplot>(0, &map, &exchange, &table, &list);
    std::vector<float> grid(FORECAST_GRID_SIZE);
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = static_cast<float>(i % 1000) / 10.0f;
    const DmsPosition home{10, 0, 0.0f, 'E', 45, 0, 0.0f, 'N'};
    int failures = 0;
    float lastW = 0, lastH = 0;
    for (auto _ : state) {
        // A new image from the worker, untimed: each request differs in
        // its mark, so none is dropped as a repeat.
        state.PauseTiming();
        const int before = plot->drawer->drawCount.load();
        GeoDrawRequest r = plot->MakeDrawRequest(home);
        r.markLon = static_cast<float>(before % 360 - 180);
        plot->drawer->Resize(2000, 1000, grid.data(), r, true);
        for (int i = 0; i < 20000 && (plot->drawer->drawCount.load() == before ||
                                      plot->drawer->GetState() != EACTIVE_IDLE);
             ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        state.ResumeTiming();
        if (!plot->UpdateTexture(&lastW, &lastH))
            ++failures;
        glFinish();
    }
    state.counters["failures"] = failures;
    state.counters["width"] = lastW;
    state.counters["height"] = lastH;
    state.counters["glError"] = static_cast<double>(glGetError());
    plot.reset();
}
BENCHMARK(BM_GeoUpdateTexture2000x1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
