#include "app/panels/AppGuiMiscPanel.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "app/panels/AppGuiColumnLayout.h"
#include "app/settings/AppChannelSettings.h"
#include "app/panels/AppGuiAboutWindow.h"
#include "app/core/AppGuiPopup.h"
#include "app/core/AppGuiPlacement.h"
#include "app/dialogs/AppGuiSettingsWindow.h"
#include "app/style/AppGuiStyleEditor.h"
#include "app/style/AppGuiStyleSave.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "ui/ImGuiCompat.h"

AppGuiMiscPanelState appGuiMiscPanel;

namespace {

// The style editor's first-use size: its controls take half the window's
// width, and at this width their labels show beside them.
const ImVec2 kStyleEditorSize(560, 680);

void CloseEditor(AppGuiMiscPanelState& p)
{
    p.editorOpen = false;
    p.editorFirstFrame = true;
}

// A check box that opens a window; a right-click on it asks to bring the
// window to the front.
void WindowBox(const char* label, bool* open, bool* toFront)
{
    ImGui::PushID(label);
    if (ImGui::Checkbox(label, open) && *open)
        *toFront = true;
    AppStateItemIn(kAppSettingsColumnTitle, label);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
        *toFront = true;
    ImGui::PopID();
}

// The style part of the panel on the current style index.
void StyleChoice(AppGuiMiscPanelState& p, int32_t& current)
{
    ImGui::SeparatorText("Style");
    const ImGuiStyle& style = ImGui::GetStyle();
    // The list is 90 pixels wide; beside a built-in style's "Save as..." it
    // gives up what the check box needs to end inside the column, but keeps
    // room for its longest name and its arrow. Where even that leaves the
    // check box no room (the column beside its scroll bar), the check box
    // goes to the next line.
    float width = 90.0f;
    bool boxBeside = true;
    if (current < kAppFirstUserStyle) {
        const float room = ImGui::GetContentRegionAvail().x;
        const float box = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize("Save as...").x;
        float longest = 0.0f;
        for (int i = 0; i < kAppStyleCount; ++i)
            longest = std::max(longest, ImGui::CalcTextSize(AppGuiStyleDisplayName(i)).x);
        const float least = longest + 2.0f * style.FramePadding.x + ImGui::GetFrameHeight();
        boxBeside = AppGuiFitsOnLine(least, style.ItemSpacing.x, box, room);
        width = boxBeside ? std::max(least, std::min(width, room - style.ItemSpacing.x - box)) : std::min(width, room);
    }
    ImGui::SetNextItemWidth(width);
    // The list shows all nine styles (rows of the font height and spacing).
    const float rows = (ImGui::GetFontSize() + style.ItemSpacing.y) * kAppStyleCount - style.ItemSpacing.y +
                       style.WindowPadding.y * 2.0f;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, rows));
    const bool listOpen = ImGui::BeginCombo("##Skin", AppGuiStyleDisplayName(current));
    AppStateItem("General Settings/Skin");
    if (listOpen) {
        int choice = current;
        for (int i = 0; i < kAppStyleCount; ++i) {
            if (ImGui::Selectable(AppGuiStyleDisplayName(i), i == current))
                choice = i;
            char item[48];
            std::snprintf(item, sizeof item, "General Settings/Skin/%s", AppGuiStyleDisplayName(i));
            AppStateItem(item);
        }
        ImGui::EndCombo();
        if (choice != current) {
            current = AppGuiLoadStyle(choice);
            CloseEditor(p);
            p.saveAs = false;
        }
    }
    const char* name = AppGuiStyleDisplayName(current);

    if (current >= kAppFirstUserStyle) {
        char label[64];
        std::snprintf(label, sizeof label, "Modify %s Style", name);
        ImGui::Checkbox(label, &p.editorOpen);
        AppStateItem("General Settings/Modify Style");
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
            p.editorToFront = true;
        std::snprintf(label, sizeof label, "Save %s Style", name);
        ImGui::BeginDisabled(!p.editorChanged);
        if (ImGui::Button(label, ImVec2(0, 20)))
            p.confirmSaveOwn = true;
        AppStateItem("General Settings/Save Style");
        ImGui::EndDisabled();
        if (p.confirmSaveOwn) {
            char message[256];
            std::snprintf(message, sizeof message,
                          "This will overwrite the %s style (file \"%s\").\n\nDo you want to continue?\n\n", name,
                          AppGuiStyleFileName(current).c_str());
            if (AppGuiPopup("Warning!", message, &p.confirmSaveOwn, kAppPopupYes | kAppPopupNo, false, "") ==
                kAppPopupYes)
                AppGuiSaveLiveStyleTo(current, false, &current);
        }
        return;
    }

    CloseEditor(p);
    if (boxBeside)
        ImGui::SameLine();
    ImGui::Checkbox("Save as...", &p.saveAs);
    AppStateItem("General Settings/Save as...");
    if (!p.saveAs)
        return;
    for (int u = 0; u < 3; ++u) {
        const int32_t target = kAppFirstUserStyle + u;
        char label[48];
        std::snprintf(label, sizeof label, "Save as %s Style", AppGuiStyleDisplayName(target));
        if (ImGui::Button(label, ImVec2(0, 20)))
            p.confirmSaveAs[u] = true;
        AppStateItemIn(kAppSettingsColumnTitle, label);
        if (p.confirmSaveAs[u]) {
            char message[128];
            std::snprintf(message, sizeof message, "This will overwrite the %s style.\n\nDo you want to continue?\n\n",
                          AppGuiStyleDisplayName(target));
            ImGui::PushID(u);
            const int pressed =
                AppGuiPopup("Warning!", message, &p.confirmSaveAs[u], kAppPopupYes | kAppPopupNo, false, "");
            ImGui::PopID();
            // The user style becomes current only once its file is written.
            if (pressed == kAppPopupYes && AppGuiSaveLiveStyleTo(target, true, &current))
                p.saveAs = false;
        }
    }
}

void StyleSection(AppGuiMiscPanelState& p)
{
    // The settings block is packed: the index is worked on as a copy.
    int32_t current = appGuiChannelSettings.nStyleIndex;
    StyleChoice(p, current);
    appGuiChannelSettings.nStyleIndex = current;
}

void StyleEditorWindow(AppGuiMiscPanelState& p)
{
    if (!p.editorOpen) {
        p.editorFirstFrame = true;
        return;
    }
    char title[64];
    std::snprintf(title, sizeof title, "%s Style", AppGuiStyleDisplayName(appGuiChannelSettings.nStyleIndex));
    AppGuiPlaceBesideColumn(kAppGuiSlotStyleEditor, kStyleEditorSize, kStyleEditorSize);
    if (ImGui::Begin(title, &p.editorOpen)) {
        if (p.editorToFront) {
            ImGui::SetWindowFocus();
            p.editorToFront = false;
        }
        const AppGuiStyleRefs live = AppGuiLiveStyleRefs();
        AppGuiShowStyleEditor(live.gui, live.ext, live.plot, &p.editorFirstFrame, &p.editorChanged);
    }
    ImGui::End();
}

}  // namespace

void AppGuiMiscPanel()
{
    AppGuiMiscPanelState& p = appGuiMiscPanel;
    ImGui::SetNextItemOpen(appGuiSettings.bPanelMiscOpen, ImGuiCond_Once);
    appGuiSettings.bPanelMiscOpen = AppGuiColumnHeader("Miscellaneous");
    AppStateItem("General Settings/Miscellaneous");
    if (appGuiSettings.bPanelMiscOpen) {
        StyleSection(p);
        ImGui::SeparatorText("Other Windows");
        WindowBox("Settings", &bAppGuiSettingsOpen, &bAppGuiSettingsFocus);
        WindowBox("About", &bAppGuiAboutOpen, &bAppGuiAboutFocus);
        WindowBox("Help", &bAppGuiHelpOpen, &bAppGuiHelpFocus);
    }

    StyleEditorWindow(p);
    if (bAppGuiSettingsOpen)
        AppGuiShowSettings(&appGuiSettings);
    if (bAppGuiAboutOpen)
        AppGuiShowAbout();
    if (bAppGuiHelpOpen)
        AppGuiShowHelp();
}
