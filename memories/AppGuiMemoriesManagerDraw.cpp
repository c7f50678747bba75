// The Memories Manager window: the memory table, the form, the six buttons
// and the warning line. The rules behind it are in AppGuiMemoriesManager.cpp
// and MemManagerForm.cpp.
#include <imgui.h>

#include <cstdio>
#include <string>

#include "app/core/AppGuiMainGlobals.h"
#include "app/core/AppGuiPopup.h"
#include "app/style/AppGuiStyle.h"
#include "app/settings/AppSettings.h"
#include "app/style/AppGuiTooltip.h"
#include "app/testaids/AppStateDump.h"
#include "db/TrevaskLauncher.h"
#include "db/UpdateDB.h"
#include "memories/AppGuiMemories.h"
#include "memories/AppMemoriesHost.h"
#include "base/DemodCode.h"
#include "ui/ImGuiCompat.h"

namespace {

// A field with its label after it, as the form shows them; the field is
// recorded as item.
bool Field(const char* label, const char* id, char* buffer, size_t size, float width, const std::string& item)
{
    ImGui::SetNextItemWidth(width);
    // The item is recorded right after the input, so the state dump names the field and not its
    // label.
    const bool changed = ImGui::InputText(id, buffer, size);
    AppStateItem(item.c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(label);
    return changed;
}

// One position field of 40 pixels with its unit mark.
void PositionField(const char* id, char* buffer, size_t size, const char* mark, const std::string& item)
{
    ImGui::SetNextItemWidth(40.0f);
    // The input is capped at 16 bytes even for a larger buffer, and only decimal characters are
    // accepted.
    ImGui::InputText(id, buffer, size < 16 ? size : 16, ImGuiInputTextFlags_CharsDecimal);
    AppStateItem(item.c_str());
    ImGui::SameLine(0.0f, 1.0f);
    ImGui::TextUnformatted(mark);
    ImGui::SameLine();
}

}  // namespace

// The frame's order matters. The table is drawn first, then the fields, then ManagerModeChoice, so
// this frame's combo pick applies. The importer is polled before the buttons so their states use
// the current run, and the pressed button acts only after its table and child are closed.
void CAppGuiMemories::GuiShowMemoriesManager(const char* windowName, bool* open)
{
    if (open == nullptr || !*open)
        return;
    char title[128];
    std::snprintf(title, sizeof title, "Memories Manager - %s", windowName != nullptr ? windowName : "");
    // The prefix of every state-dump item of this window, one per window name.
    const std::string items = std::string("Memories Manager - ") + (windowName != nullptr ? windowName : "") + "/";
    ImGui::SetNextWindowSize(ImVec2(550, 435), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(550, 250), ImVec2(2000, 1000));
    // Begin returns false while the window is collapsed; End is still required.
    if (!ImGui::Begin(title, open)) {
        ImGui::End();
        return;
    }
    const ImVec4 notify = ImGui::ColorConvertU32ToFloat4(AppGuiGetColorU32(AppGuiCol_NotifyText));
    // Database state.
    managerDbLineShown = (nDbErrorFlags & UPDATEDB_UNUSABLE) != 0;
    if (managerDbLineShown)
        ImGui::TextColored(notify, "Memories database not available.");
    // Focus request.
    if (managerFocus) {
        ImGui::SetWindowFocus();
        managerFocus = false;
    }
    // The memory table.
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // About 185 pixels are kept for the form below the table, with at least 50 for the table.
    // Example: 435 available gives 250, and 200 gives 50.
    LoadMemorieAndSelect(ImVec2(avail.x, avail.y - 185.0f > 50.0f ? avail.y - 185.0f : 50.0f),
                         static_cast<int32_t>(host->TunedHz()), false);

    // Mode line.
    if (searchMode)
        ImGui::TextColored(notify, "Search mode");
    else
        ImGui::TextUnformatted("Edit mode");

    // Fields.
    Field(" Frequency (kHz)", "##memfreq", form.freqText, sizeof form.freqText, 350.0f, items + "Frequency");
    Field(" Name", "##memname", form.name, sizeof form.name, 350.0f, items + "Name");
    // In DAB a channel field replaces the mode combo; ManagerModeChoice forces the DAB mode
    // anyway.
    if (host->DemodCode() == EDEMOD_DAB) {
        Field(" Channel", "##memchannel", form.channelText, sizeof form.channelText, 350.0f, items + "Channel");
    } else {
        const int32_t count = host->ModeCount();
        const char* preview = "-";
        // Index 0 or an index past the host's modes shows "-".
        if (managerModeIndex >= 1 && managerModeIndex <= count)
            preview = EDemodCodeName(host->ModeAt(managerModeIndex - 1));
        ImGui::SetNextItemWidth(350.0f);
        if (ImGui::BeginCombo("##memmode", preview)) {
            // The loop runs to count inclusive: entry 0 is "-" and entry i is ModeAt(i - 1).
            for (int32_t i = 0; i <= count; ++i) {
                const char* label = i == 0 ? "-" : EDemodCodeName(host->ModeAt(i - 1));
                // PushID keeps the entries' ids distinct even when two labels are the same.
                ImGui::PushID(i);
                if (ImGui::Selectable(label, managerModeIndex == i))
                    managerModeIndex = i;
                AppStateItem((items + "Mode/" + label).c_str());
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        AppStateItem((items + "Mode").c_str());
        ImGui::SameLine();
        ImGui::TextUnformatted(" Mode");
    }
    // Mode choice and search conditions.
    ManagerModeChoice();

    // Position: latitude and longitude in degrees, minutes and seconds.
    PositionField("##latdeg", form.latDeg, sizeof form.latDeg, "\xC2\xB0", items + "LatDeg");
    PositionField("##homelatprimi", form.latMin, sizeof form.latMin, "'", items + "LatMin");
    PositionField("##homelatsec", form.latSec, sizeof form.latSec, "\"", items + "LatSec");
    ImGui::RadioButton("N", &form.latHemisphere, 'N');
    ImGui::SameLine();
    ImGui::RadioButton("S", &form.latHemisphere, 'S');
    AppStateItem((items + "S").c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(" Latitude");
    PositionField("##londeg", form.lonDeg, sizeof form.lonDeg, "\xC2\xB0", items + "LonDeg");
    PositionField("##lonprimi", form.lonMin, sizeof form.lonMin, "'", items + "LonMin");
    PositionField("##lonsec", form.lonSec, sizeof form.lonSec, "\"", items + "LonSec");
    ImGui::RadioButton("E", &form.lonHemisphere, 'E');
    ImGui::SameLine();
    ImGui::RadioButton("W", &form.lonHemisphere, 'W');
    AppStateItem((items + "W").c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(" Longitude");

    // Importer state; the bank-full warning is worked out afresh each frame.
    trevaskFound = CTrevaskLauncher::Exists();
    // The bank-full bit is cleared and then set again from this frame's states or the last
    // result's error bits.
    managerWarnings &= ~kMemWarnBankFull;
    PollImporter();

    // The buttons, and the question before a delete.
    const MemManagerButtonStates states = MemManagerButtons(searchMode, total, managerSelectedRow, importerRunning);
    // Full: by the table's total, or the worker refused the last insert.
    if (states.bankFull || (lastErrors & APPDB_ERR_BANK_FULL) != 0)
        managerWarnings |= kMemWarnBankFull;
    int32_t pressed = -1;
    const float rowHeight = 20.0f + ImGui::GetFontSize();
    // EndChild below runs whatever BeginChild returned, as ImGui requires; the table is only
    // opened and closed inside the child.
    if (ImGui::BeginChild("STYLEchild", ImVec2(0.0f, rowHeight), false, ImGuiWindowFlags_NoScrollbar) &&
        ImGui::BeginTable("STYLE", kMemBtnCount, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextRow();
        for (int32_t b = 0; b < kMemBtnCount; ++b) {
            ImGui::TableNextColumn();
            const bool highlight = states.highlighted[b];
            if (highlight) {
                // Three colours are pushed and popped together after the button.
                ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(AppGuiCol_CustomButton));
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, AppGuiGetColorU32(AppGuiCol_CustomButtonHovered));
                ImGui::PushStyleColor(ImGuiCol_ButtonActive, AppGuiGetColorU32(AppGuiCol_CustomButtonActive));
            }
            // Disabled buttons still show their tooltips because of AllowWhenDisabled.
            ImGui::BeginDisabled(!states.enabled[b]);
            if (ImGui::Button(MemManagerButtonLabel(b), ImVec2(-FLT_MIN, 20.0f)))
                pressed = b;
            ImGui::EndDisabled();
            AppStateItem((items + MemManagerButtonLabel(b)).c_str());
            if (highlight)
                ImGui::PopStyleColor(3);
            AppGuiTooltip(MemManagerButtonTooltip(b), ImGuiHoveredFlags_AllowWhenDisabled);
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();

    // At most one button is handled per frame.
    switch (pressed) {
    case kMemBtnSearch:
        ManagerToggleSearch();
        break;
    case kMemBtnClear:
        ManagerClear();
        break;
    case kMemBtnAdd:
        ManagerAdd();
        break;
    case kMemBtnSave:
        ManagerSave();
        break;
    case kMemBtnDelete:
        managerDeleteRequest = true;
        break;
    case kMemBtnImport:
        ManagerImport();
        // Polling again right away lets the highlight follow this frame's start or stop.
        PollImporter();
        break;
    default:
        break;
    }
    if (managerDeleteRequest) {
        const int answer = AppGuiPopup("Warning!", "\nDelete the selected memory?\n\n", &managerDeleteRequest,
                                       kAppPopupYes | kAppPopupNo);
        if (answer == kAppPopupYes)
            ManagerDeleteConfirmed();
        if (answer != 0)
            managerDeleteRequest = false;
    }

    // Warning line, dock space.
    const std::string warning = MemManagerWarningText(managerWarnings);
    if (!warning.empty())
        ImGui::TextColored(notify, "%s", warning.c_str());
    // A failed Add or Save, in SQLite's words.
    if (!managerWriteError.empty()) {
        ImGui::TextColored(notify, "%s", MemManagerWriteErrorText(managerWriteError).c_str());
        AppStateItem((items + "WriteError").c_str());
    }
    // DockSpace takes the space left under the warnings.
    ImGui::DockSpace(ImGui::GetID("dockSpaceMem"));
    ImGui::End();
}
