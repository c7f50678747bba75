// Frame time of the program's main frame as the frame loop runs it: events,
// new frame, the main frame, render, clear, draw, swap. Needs an X display
// with OpenGL (xvfb-run -a -s "-screen 0 1600x1000x24" bench_gui_frame for
// Mesa's software renderer). The swap interval is 0, so the time is the cost
// of the frame, not the display's refresh.
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/style/AppGuiBuiltinStyles.h"
#include "shell/AppGuiMainFrame.h"
#include "app/core/AppGuiPlatform.h"
#include "app/settings/AppSettings.h"

namespace {

void BM_MainFrame(benchmark::State& state)
{
    if (!AppGuiInitGlfw()) {
        state.SkipWithError("GLFW cannot be initialised (no display?)");
        return;
    }
    AppGuiSettings settings = AppGuiSettingsDefaults();
    GLFWwindow* window = AppGuiCreateMainWindow(settings, "bench");
    if (window == nullptr) {
        glfwTerminate();
        state.SkipWithError("no window");
        return;
    }
    glfwSwapInterval(0);
    AppGuiCreateGuiContexts(window);
    ImGui::GetIO().IniFilename = nullptr;
    AppGuiBindLiveStyles();
    AppGuiBuiltinStyle(3, AppGuiLiveStyleRefs());
    AppGuiFrameState frame;
    for (auto _ : state) {
        AppGuiBeginFrame();
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        AppGuiMainFrame(viewport, viewport->WorkSize);
        AppGuiDrawFrame(window, &frame);
        AppGuiPresentFrame(window, &frame);
    }
    state.counters["width"] = frame.fbWidth;
    state.counters["height"] = frame.fbHeight;
    AppGuiDestroyGuiContexts();
    glfwDestroyWindow(window);
    glfwTerminate();
}
BENCHMARK(BM_MainFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
