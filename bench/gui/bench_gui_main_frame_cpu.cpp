// CPU time of the program's main frame without a window or renderer: the
// General Settings column with every panel open (Debug and Testing
// Features included) and the Settings, About and Help windows shown, built by the GUI library up to its draw lists. The
// median CPU time of the repetitions, divided by a 16.7 ms frame, is the
// main frame's share of a frame at 60 Hz (the target is below 5 %).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "ui/ImGuiHeadless.h"
#include "ui/plot/implot.h"

#include "app/panels/AppGuiAboutWindow.h"
#include "app/style/AppGuiBuiltinStyles.h"
#include "shell/AppGuiMainFrame.h"
#include "app/core/AppGuiMainGlobals.h"
#include "app/dialogs/AppGuiSettingsWindow.h"
#include "app/style/AppGuiStyleFiles.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "source/DataSourceOrvane.h"

namespace {

void BM_MainFrameCpu(benchmark::State& state)
{
    ImGuiHeadless gui(ImVec2(1360, 820));
    ImPlot::CreateContext();
    AppGuiBindLiveStyles();
    AppGuiBuiltinStyle(3, AppGuiLiveStyleRefs());
    appGuiSettings = AppGuiSettingsDefaults();
    appGuiSettings.bPanelSourceOpen = true;
    appGuiSettings.bPanelAdcChannelsOpen = true;
    appGuiSettings.bPanelMiscOpen = true;
    bOptDebugFeatures = true;
    bOptTestingFeatures = true;
    guiStatus = GuiStatusDefaults();
    guiStatus.bDevicePresent = 1;
    guiStatus.biasOn[2] = 1;  // the "Bias On" note too
    bStartupPopupPending = false;
    auto frame = [&] {
        gui.BeginFrame();
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        AppGuiMainFrame(vp, vp->WorkSize);
        gui.EndFrame();
    };
    // Debug starts folded (and stays as it was in an earlier repetition):
    // unfold it with a click when it is folded.
    AppStateEnableItems(true);
    AppStateClearItems();
    frame();
    ImVec2 mn, mx;
    if (!AppStateFindItem("General Settings/Show Demo Window", nullptr, nullptr)) {
        if (!AppStateFindItem("General Settings/Debug", &mn, &mx)) {
            state.SkipWithError("no Debug panel");
            return;
        }
        gui.MoveMouse(ImVec2((mn.x + mx.x) / 2, (mn.y + mx.y) / 2));
        gui.PressMouse(ImGuiMouseButton_Left);
        frame();
        gui.ReleaseMouse(ImGuiMouseButton_Left);
        frame();
    }
    // The windows of the Miscellaneous panel open once the column is
    // unfolded (they lie over part of it).
    bAppGuiSettingsOpen = true;
    bAppGuiAboutOpen = true;
    bAppGuiHelpOpen = true;
    gui.MoveMouse(ImVec2(-FLT_MAX, -FLT_MAX));
    frame();   // new windows are laid out hidden in their first frame
    AppStateClearItems();
    frame();
    for (const char* item : {"General Settings/Show Demo Window", "General Settings/KX4", "General Settings/HF 1",
                             "General Settings/LEDs Test", "Settings/tab/General", "About/Copy Info"}) {
        if (!AppStateFindItem(item, nullptr, nullptr)) {
            std::fprintf(stderr, "not drawn: %s\n", item);
            state.SkipWithError(item);
            return;
        }
    }
    AppStateEnableItems(false);
    for (auto _ : state)
        frame();
    ImPlot::DestroyContext();
}
BENCHMARK(BM_MainFrameCpu)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
