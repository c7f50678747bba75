// The channel window's memory-table requests: each posts one request to the
// window's database worker with the tuned frequency, the passband of the
// current IF row, the queries of the memories object for the visible span,
// and an optional command whose values are bound parameters. Also the copy
// of the worker's results each frame and the "Mem" button.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui.h>

#include "app/core/AppGuiPlacement.h"
#include "app/style/AppGuiStyle.h"
#include "app/style/AppGuiTooltip.h"
#include "app/settings/AppSettings.h"
#include "memories/AppGuiDatabase.h"
#include "memories/AppGuiMemories.h"
#include "memories/MemoryCommands.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "channel/window/AppGuiChannel.h"

namespace {

// Request skeleton of a window: tuned frequency, passband and queries.
AppDbRequest WindowRequest(const CAppGuiChannelSingle& w, int16_t op)
{
    // The request starts from AppDbRequest's defaults. low and high keep those defaults when the
    // window has no filter set.
    AppDbRequest r;
    r.op = op;
    const double tuned = w.TunedHz();
    r.tuned = static_cast<int32_t>(tuned);
    // The passband uses row nIfBwRow of filter set 0, with row 0 used for anything outside 0..6.
    // The casts truncate. Example: tuned 7,100,000 Hz, offset 1,500, bandwidth 2,400 gives low
    // 7,100,300 and high 7,102,700.
    if (const FirSetRow* rows = w.GetFilterSet(0)) {
        const int32_t row = w.record->nIfBwRow >= 0 && w.record->nIfBwRow < 7 ? w.record->nIfBwRow : 0;
        const FirSetRow& f = rows[row];
        r.low = static_cast<int32_t>(tuned + f.ifOffset - f.ifBandwidth / 2.0);
        r.high = static_cast<int32_t>(tuned + f.ifOffset + f.ifBandwidth / 2.0);
    }
    // Queries cover the DDC centre plus or minus half the sample rate. For example, centre
    // 7,000,000 at 192,000 samples/s covers 6,904,000 to 7,096,000.
    const int32_t centre = static_cast<int32_t>(w.DdcHz());
    const int32_t half = w.record->nSampleRate / 2;
    w.memories->BuildQueries(&r.list, &r.count, centre - half, centre + half);
    return r;
}

} // namespace

// force is passed straight to SetParams. resetSelection drops the pinned row before the refresh is
// posted.
void CAppGuiChannelSingle::RefreshMemories(bool force, bool resetSelection)
{
    if (!database || !memories)
        return;
    if (resetSelection)
        memories->pinnedRow = -1;
    database->SetParams(force, WindowRequest(*this, APPDB_OP_REFRESH));
}

int CAppGuiChannelSingle::AddMemory(double freqHz, const char* name, const char* chDesc, int32_t mode, int32_t bank,
                                    float longitude, float latitude)
{
    if (!database || !memories)
        return -1;
    // The check is strictly greater than, so the list is rejected only once rowsShown exceeds
    // kMemoryRowsMax.
    if (memories->rowsShown > kMemoryRowsMax) {
        std::printf("Mem Bank full. Please Free memory.");
        return -1;
    }
    AppDbRequest r = WindowRequest(*this, APPDB_OP_INSERT);
    // The DAB service is stored only in DAB mode; in any other mode it is 0.
    const int32_t service = IsDabCode() ? static_cast<int32_t>(currentDabService) : 0;
    r.command = MemoryAddCommand(bank, freqHz, name, chDesc, mode, service, longitude, latitude);
    r.insertBank = bank;
    database->SetParams(true, r);
    return -1;
}

void CAppGuiChannelSingle::UpdateMemory(int64_t id, double freqHz, const char* name, const char* chDesc, int32_t mode,
                                        int32_t bank, int32_t dabService, float longitude, float latitude)
{
    if (!database || !memories)
        return;
    // In DAB mode an update that carries no service (0 or less) keeps the service currently tuned.
    if (IsDabCode() && dabService <= 0)
        dabService = static_cast<int32_t>(currentDabService);
    AppDbRequest r = WindowRequest(*this, APPDB_OP_EXECUTE);
    r.command = MemoryUpdateCommand(id, freqHz, name, chDesc, mode, bank, dabService, longitude, latitude);
    database->SetParams(true, r);
}

void CAppGuiChannelSingle::SetMemoryMode(int64_t id, int32_t mode)
{
    if (!database || !memories)
        return;
    AppDbRequest r = WindowRequest(*this, APPDB_OP_EXECUTE);
    r.command = MemoryModeCommand(id, mode);
    database->SetParams(true, r);
}

void CAppGuiChannelSingle::RenameBank(int32_t bank, const char* text)
{
    if (!database || !memories)
        return;
    // Bank commands use APPDB_OP_EXECUTE_BANKS rather than APPDB_OP_EXECUTE. Renaming also clears
    // the pinned row; DeleteBank leaves it.
    AppDbRequest r = WindowRequest(*this, APPDB_OP_EXECUTE_BANKS);
    r.command = BankRenameCommand(bank, text);
    memories->pinnedRow = -1;
    database->SetParams(true, r);
}

void CAppGuiChannelSingle::DeleteBank(int32_t bank, int32_t kind)
{
    if (!database || !memories)
        return;
    AppDbRequest r = WindowRequest(*this, APPDB_OP_EXECUTE_BANKS);
    r.command = BankDeleteCommand(bank, kind);
    database->SetParams(true, r);
}

void CAppGuiChannelSingle::DeleteMemory(int64_t id)
{
    if (!database || !memories)
        return;
    AppDbRequest r = WindowRequest(*this, APPDB_OP_EXECUTE);
    r.command = MemoryDeleteCommand(id);
    database->SetParams(true, r);
}

void CAppGuiChannelSingle::MemoriesIntake()
{
    // Called each frame to copy whatever the worker has finished into the memories object.
    if (database && memories)
        memories->TakeResult(*database);
}

void CAppGuiChannelSingle::DrawMemButton()
{
    if (!memories)
        return;
    // open is read before the button because a click toggles managerOpen. Testing it again at the
    // pop would pop three colours that were never pushed, or leave three pushed.
    const bool open = memories->managerOpen;
    if (open) {
        ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(AppGuiCol_CustomButton));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, AppGuiGetColorU32(AppGuiCol_CustomButtonHovered));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, AppGuiGetColorU32(AppGuiCol_CustomButtonActive));
    }
    if (ImGui::Button("Mem", ImVec2(40.0f, 20.0f))) {
        // A click first posts the same bank-0 request that ReloadMemoryList posts, then toggles
        // the manager. Opening the manager closes the bank-delete confirmation.
        RenameBank(0, "--");
        memories->SelectMemory();
        memories->managerOpen = !memories->managerOpen;
        if (memories->managerOpen)
            memories->confirmOpen = false;
    }
    if (open)
        ImGui::PopStyleColor(3);
    if (open) {
        // IsItemHovered refers to the Mem button, the last item drawn. A right-click only sets
        // managerToFront; DrawMemoriesWindows turns it into managerFocus.
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
            managerToFront = true;
        AppGuiTooltip("Right-click to bring window to front.\n");
    }
}

bool CAppGuiChannelSingle::MemoriesManagerOpen() const
{
    return memories && memories->managerOpen;
}

void CAppGuiChannelSingle::DrawMemoriesWindows()
{
    if (!memories)
        return;
    memories->PollImporter();
    if (managerToFront) {
        memories->managerFocus = true;
        managerToFront = false;
    }
    // wasOpen is taken before GuiShowMemoriesManager, which can clear managerOpen through the
    // pointer. Only a change from open to closed during this frame resets searchMode.
    const bool wasOpen = memories->managerOpen;
    // Beside the General Settings column, at the manager's own first size.
    if (wasOpen)
        AppGuiPlaceBesideColumn(AppGuiSlotMemoriesManager(Slot()), ImVec2(550, 435), ImVec2(550, 435));
    memories->GuiShowMemoriesManager(name.c_str(), &memories->managerOpen);
    if (wasOpen && !memories->managerOpen)
        memories->searchMode = false;   // closed by its own close button
    memories->ConfirmBankDelete(&memories->confirmOpen);
}

void CAppGuiChannelSingle::DrawMemoryPanel(const ImVec2& size)
{
    if (memories)
        memories->LoadMemorieAndSelect(size, static_cast<int32_t>(TunedHz()), true);
}

void CAppGuiChannelSingle::ReloadMemoryList()
{
    RenameBank(0, "--");
}

int64_t CAppGuiChannelSingle::SelectedMemoryAtTuning() const
{
    if (!memories || memories->selectedId <= 0)
        return -1;
    // The selection counts only if its stored frequency equals the tuned frequency in whole Hz
    // after truncation: tuned 7,100,000.6 matches a stored 7,100,000. An id of 0 or less means
    // nothing is selected.
    return static_cast<int32_t>(TunedHz()) == memories->selectedFreq ? memories->selectedId : -1;
}

void CAppGuiChannelSingle::MemoryModeChosen(int32_t code)
{
    // With auto-update on, a chosen mode is written at once. MemoryModeButtonMenu offers its popup
    // only when auto-update is off, so only one of the two paths acts.
    if (!appGuiSettings.bAutoUpdateMemoryMode)
        return;
    const int64_t id = SelectedMemoryAtTuning();
    if (id > 0)
        SetMemoryMode(id, code);
}

void CAppGuiChannelSingle::MemoryModeButtonMenu(int32_t code, const char* label)
{
    if (appGuiSettings.bAutoUpdateMemoryMode || !memories)
        return;
    // This must be called right after the mode button, so that IsItemHovered refers to that
    // button. PushID(code) gives each mode button its own popup id.
    ImGui::PushID(code);
    if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
        ImGui::OpenPopup("EntryBtnPopupMode");
    if (ImGui::BeginPopup("EntryBtnPopupMode")) {
        const int64_t id = SelectedMemoryAtTuning();
        // When the selected memory is not among the rows shown, RowOfId gives no row and the popup
        // stays empty.
        const int32_t row = id > 0 ? memories->RowOfId(id) : -1;
        if (row >= 0) {
            char text[160];
            std::snprintf(text, sizeof text, "Update selected memory to '%s' (%s)", label != nullptr ? label : "",
                          memories->rows[row].Name);
            if (ImGui::MenuItem(text))
                SetMemoryMode(id, code);
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

bool CAppGuiChannelSingle::SetModo(int index)
{
    return subView.SetModo(index);
}
