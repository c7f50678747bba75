#include <cstdio>
#include <string>

#include "app/panels/AppGuiColumnLayout.h"
#include "app/settings/AppChannelSettings.h"
#include "app/style/AppGuiFonts.h"
#include "app/core/AppGuiPlacement.h"
#include "app/core/AppGuiPopup.h"
#include "app/style/AppGuiStyleFiles.h"
#include "app/style/AppGuiStyleSave.h"
#include "app/panels/AppGuiTestingPanel.h"
#include "app/testaids/AppStateDump.h"
#include "ui/ImGuiCompat.h"
#include "ui/plot/implot.h"

namespace {

struct DebugState {
    bool open = false;  // the panel starts folded and is not saved
    bool demo = false;
    bool plotDemo = false;
    bool chars = false;
    bool style = false;
    bool metrics = false;
    bool stack = false;
    bool savePopup = false;
    std::string saveMessage;
};
DebugState gDebug;

// The character table's first-use size: a column of its lines, scrolled.
const ImVec2 kCharsSize(300, 500);

void CharsWindow()
{
    AppGuiPlaceBesideColumn(0, kCharsSize, kCharsSize);
    if (!ImGui::Begin("RDS/DAB Chars", &gDebug.chars)) {
        ImGui::End();
        return;
    }
    ImGui::DockSpace(ImGui::GetID("dockSpaceDebug"));
    if (AppGuiFonts.fontConsola13 != nullptr)
        ImGui::PushFont(AppGuiFonts.fontConsola13);
    // Code points 32..767: Basic Latin to the spacing modifier letters, as
    // RDS and DAB texts reach them after conversion to UTF-8.
    std::string text;
    for (unsigned cp = 32; cp <= 767; ++cp) {
        char utf8[4] = {};
        if (cp < 0x80) {
            utf8[0] = static_cast<char>(cp);
        } else {
            utf8[0] = static_cast<char>(0xC0 | (cp >> 6));
            utf8[1] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        char line[40];
        std::snprintf(line, sizeof line, "\n%04X (%05u): '%s'", cp, cp, utf8);
        text += line;
    }
    ImGui::TextUnformatted(text.c_str());
    if (AppGuiFonts.fontConsola13 != nullptr)
        ImGui::PopFont();
    ImGui::End();
}

// First-use sizes of the library windows, which would otherwise fit their
// first frame's content and cut labels later: both style editors make their
// sliders a share of the window's width (a half, and the library's default
// of 0.65), so that a narrower window cuts the labels beside them; the stack
// tool's table needs its three columns whole. The style editor is as tall as
// the first-start main window leaves room for.
const ImVec2 kStyleSize(480, 720);
const ImVec2 kPlotStyleSize(430, 600);
const ImVec2 kStackSize(440, 200);

void StyleWindows()
{
    AppGuiPlaceBesideColumn(1, kStyleSize, kStyleSize);
    if (ImGui::Begin("ImGui Style", &gDebug.style))
        ImGui::ShowStyleEditor();
    ImGui::End();
    if (gDebug.style) {
        AppGuiPlaceBesideColumn(2, kPlotStyleSize, kPlotStyleSize);
        if (ImGui::Begin("ImPlot Style", &gDebug.style))
            ImPlot::ShowStyleEditor();
        ImGui::End();
    }
}

}  // namespace

void AppGuiDebugPanel()
{
    ImGui::SetNextItemOpen(gDebug.open, ImGuiCond_Once);
    gDebug.open = AppGuiColumnHeader("Debug");
    AppStateItemIn(kAppSettingsColumnTitle, "Debug");
    if (gDebug.open) {
        ImGui::Checkbox("Show Demo Window", &gDebug.demo);
        AppStateItemIn(kAppSettingsColumnTitle, "Show Demo Window");
        ImGui::Checkbox("Show Demo Plot Window", &gDebug.plotDemo);
        AppStateItemIn(kAppSettingsColumnTitle, "Show Demo Plot Window");
        ImGui::Separator();
        ImGui::PushID("RdsDabChars");
        ImGui::Checkbox("Show RDS/DAB Chars", &gDebug.chars);
        AppStateItemIn(kAppSettingsColumnTitle, "Show RDS/DAB Chars");
        ImGui::PopID();
        ImGui::Separator();
        ImGui::Checkbox("Show Style Window", &gDebug.style);
        AppStateItemIn(kAppSettingsColumnTitle, "Show Style Window");
        ImGui::BeginDisabled(!gDebug.style);
        if (ImGui::Button("Save Current Style", ImVec2(0, 20))) {
            const std::string file = AppGuiStyleFileName(appGuiChannelSettings.nStyleIndex);
            char msg[512];
            std::snprintf(msg, sizeof msg,
                          "This will overwrite the file \"%s\".\n\nAre you sure you want to continue?\n\n",
                          file.c_str());
            gDebug.saveMessage = msg;
            gDebug.savePopup = true;
        }
        AppStateItemIn(kAppSettingsColumnTitle, "Save Current Style");
        ImGui::EndDisabled();
        ImGui::Separator();
        // The library version in use has no log window.
        ImGui::Checkbox("Show Metrics Window", &gDebug.metrics);
        AppStateItemIn(kAppSettingsColumnTitle, "Show Metrics Window");
        ImGui::Checkbox("Show Stack Window", &gDebug.stack);
        AppStateItemIn(kAppSettingsColumnTitle, "Show Stack Window");
        ImGui::Separator();
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::Text("Framerate: %.1f FPS", io.Framerate);
        ImGui::Text("Avg. time: %.1f ms/frame", io.Framerate > 0.0f ? 1000.0f / io.Framerate : 0.0f);
        ImGui::Text("DeltaTime: %.1f ms", io.DeltaTime * 1000.0f);
    }
    if (gDebug.savePopup &&
        AppGuiPopup("Warning!", gDebug.saveMessage.c_str(), &gDebug.savePopup, kAppPopupYes | kAppPopupNo) ==
            kAppPopupYes) {
        // The style as chosen, without the layout values the frame pushes.
        int32_t current = appGuiChannelSettings.nStyleIndex;
        AppGuiSaveLiveStyleTo(current, false, &current);
    }

    if (gDebug.demo) {
        // The library's demo window sets its own first-use place and size;
        // it is moved to the rule's once it has measured itself.
        AppGuiPlaceBesideColumn(2);
        ImGui::ShowDemoWindow(&gDebug.demo);
        AppGuiKeepMeasuredWindowInside("Dear ImGui Demo", 2);
    }
    if (gDebug.plotDemo) {
        AppGuiPlaceBesideColumn(3);
        ImPlot::ShowDemoWindow(&gDebug.plotDemo);
        AppGuiKeepMeasuredWindowInside("ImPlot Demo", 3);
    }
    if (gDebug.chars)
        CharsWindow();
    if (gDebug.style)
        StyleWindows();
    if (gDebug.metrics) {
        AppGuiPlaceBesideColumn(4);
        ImGui::ShowMetricsWindow(&gDebug.metrics);
        AppGuiKeepMeasuredWindowInside("Dear ImGui Metrics/Debugger", 4);
    }
    if (gDebug.stack) {
        AppGuiPlaceBesideColumn(5, kStackSize, kStackSize);
        ImGui::ShowStackToolWindow(&gDebug.stack);
    }
}
