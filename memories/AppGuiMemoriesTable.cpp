// Drawing of the memory table: filter button, counts, bank buttons with
// their menu, the table with its row menu, and the bank-delete
// confirmation. The decisions are made by CAppGuiMemories' logic.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/style/AppGuiTooltip.h"
#include "base/AppTextUtf8.h"
#include "base/AppFormat.h"
#include "app/style/AppGuiFonts.h"
#include "app/core/AppGuiPopup.h"
#include "app/style/AppGuiStyle.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "memories/AppGuiMemories.h"
#include "memories/AppMemoriesHost.h"

namespace {

// Pushes the three button colours of the highlighted style. Each caller pops them with
// PopStyleColor(3), so every push here must stay matched by a pop of three.
void PushCustomButton()
{
    ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(AppGuiCol_CustomButton));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, AppGuiGetColorU32(AppGuiCol_CustomButtonHovered));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, AppGuiGetColorU32(AppGuiCol_CustomButtonActive));
}

// Draws the divider that comes before bank j in the bank menus. Group label 1 or 2 gives a titled
// separator, 3 a plain line, and any other value nothing.
void SeparatorForBank(const CAppGuiMemories& m, int32_t j)
{
    switch (m.BankGroupLabel(j)) {
    case 1: ImGui::SeparatorText("Orvane"); break;
    case 2: ImGui::SeparatorText("Imported"); break;
    case 3: ImGui::Separator(); break;
    default: break;
    }
}

// Item names of the state dump for the cells of the table drawn in the
// current window: "<window>/mem/<ID>/<column>", where <window> is the
// window's name after "###" or before "##" (the channel window "HF 1", the
// "Memories Manager - HF 1").
std::string CellItemPrefix()
{
    // An empty prefix turns CellItem and MenuItemName into no-ops, so no item names are built
    // while state items are off.
    if (!AppStateItemsEnabled())
        return {};
    const ImGuiWindow* w = ImGui::GetCurrentWindowRead();
    std::string name = w != nullptr && w->RootWindow != nullptr ? w->RootWindow->Name : "";
    // "###" is looked for first because it also contains "##": a root window "A##b" gives
    // "A/mem/", while "A###b" gives "b/mem/".
    const std::size_t id = name.find("###");
    if (id != std::string::npos)
        name = name.substr(id + 3);
    else if (const std::size_t hash = name.find("##"); hash != std::string::npos)
        name.resize(hash);
    return name + "/mem/";
}

// For example, prefix "HF 1/mem/", ID 42 and column "Name" register "HF 1/mem/42/Name".
void CellItem(const std::string& prefix, int64_t id, const char* column)
{
    if (!prefix.empty())
        AppStateItem((prefix + std::to_string(id) + "/" + column).c_str());
}

// An entry of a row's menu: "<window>/mem/menu/<label>".
void MenuItemName(const std::string& prefix, const char* label)
{
    if (!prefix.empty())
        AppStateItem((prefix + "menu/" + label).c_str());
}

// The enumerators serve both as the column user IDs and as the indices given to
// TableSetColumnIndex, so their order must follow the order the columns are set up in. kColCount
// is the column count.
enum MemColumn { kColFreq, kColName, kColCh, kColMode, kColLat, kColLon, kColFromTo, kColItu, kColLang, kColTarget,
                 kColStart, kColStop, kColId, kColCount };

} // namespace

// Draws the whole memory panel in a child window of the given size and hands user actions to the
// class's own handlers. It returns true on every path, including the error path.
bool CAppGuiMemories::LoadMemorie(const ImVec2& size, int32_t tunedHz, bool arrow)
{
    // Negative counts are rejected before the font or child window is pushed, so this early return
    // leaves ImGui's stacks balanced.
    if (rowsShown < 0 || total < 0) {
        std::printf("CAppGuiSubchannelView::LoadMemorie ERROR! NRowMemories %i %i\n", rowsShown, total);
        return true;
    }
    if (AppGuiFonts.fontConsola13 != nullptr)
        ImGui::PushFont(AppGuiFonts.fontConsola13);
    ImGui::BeginChild("MemChild", size);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float childWidth = ImGui::GetContentRegionAvail().x;

    if (arrow) {
        if (ImGui::ArrowButton("Down", panelLarge ? ImGuiDir_Left : ImGuiDir_Right))
            panelLarge = !panelLarge;
        ImGui::SameLine();
    }
    // Filter button.
    float width = childWidth * 0.5f - style.ItemSpacing.x - (arrow ? 25.0f : 0.0f);
    const bool filtered = filter != MEMFILTER_NONE;
    if (filtered)
        PushCustomButton();
    // Width is half the child less one item spacing, less 25 more with the arrow: a 400-wide child
    // with spacing 8 gives 200 - 8 - 25 = 167. It is clamped to at least 1.
    if (ImGui::Button(MemFilterButtonLabel(filter), ImVec2(width > 1.0f ? width : 1.0f, 20.0f)))
        AdvanceFilter();
    // `filtered` was taken before the click, so the pop still matches the push when AdvanceFilter
    // changes the filter this frame.
    if (filtered)
        ImGui::PopStyleColor(3);
    // Counts, right-aligned.
    char counts[64];
    std::snprintf(counts, sizeof counts, "Shown/Total: %d/%d", rowsShown, total);
    // Starting the text at the content region's right edge minus its own width right-aligns it on
    // the filter button's line.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize(counts).x);
    ImGui::TextUnformatted(counts);
    AppGuiTooltip("Shown: number of memories displayed based on active filters (Time,\nSpan, Time+Span, "
                  "HF/VHF channel) and limitations (max bank size).\n\nTotal: total number of memories "
                  "loaded.\n");

    // Bank buttons.
    ReplaceMissingBanks();
    if (ImGui::BeginTable("Bank", kButtons)) {
        ImGui::TableNextRow();
        for (int i = 0; i < kButtons; ++i) {
            ImGui::TableSetColumnIndex(i);
            ImGui::PushID(i);
            // Captured before the button so the colours are popped even if ClickBankButton moves
            // currentButton.
            const bool current = i == currentButton;
            if (current)
                PushCustomButton();
            if (ImGui::Button(BankLabel(bankIds[i]), ImVec2(-FLT_MIN, 20.0f)))
                ClickBankButton(i);
            if (current)
                ImGui::PopStyleColor(3);
            // A right-click opens the menu only for a bank that is present (BankIndex at least 0).
            // It records the button and seeds the rename buffer with the label. RenameBank with
            // bank 0 asks the host only to reload banks and rows. Otherwise bankPopupButton
            // becomes -1 and no button draws the menu.
            if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
                if (BankIndex(bankIds[i]) >= 0) {
                    ImGui::OpenPopup("EntryBtnPopupBank");
                    bankPopupButton = i;
                    AppCopyTextCut(renameText, sizeof renameText, BankLabel(bankIds[i]));
                    host->RenameBank(0, "--");
                } else {
                    bankPopupButton = -1;
                }
            }
            // The popup ID lives under PushID(i), and bankPopupButton must equal i, so only the
            // right-clicked button draws this menu.
            if (bankPopupButton == i && ImGui::BeginPopup("EntryBtnPopupBank")) {
                const int32_t bank = bankIds[i];
                const char* label = BankLabel(bank);
                ImGui::Text("Button %i - %s", i + 1, label);
                if (ImGui::BeginMenu("Select Bank")) {
                    for (int32_t j = 0; j < bankCount; ++j) {
                        SeparatorForBank(*this, j);
                        ImGui::PushID(j);
                        if (ImGui::MenuItem(banks[j].Desc))
                            SelectBankForButton(i, j);
                        ImGui::PopID();
                    }
                    ImGui::EndMenu();
                }
                if (ImGui::BeginMenu("Rename Bank")) {
                    ImGui::TextUnformatted("Press ENTER to set.");
                    // Size 11 limits the name to 10 characters, and the rename is applied only
                    // when Enter is pressed.
                    if (ImGui::InputText("##Value", renameText, 11, ImGuiInputTextFlags_EnterReturnsTrue))
                        RenameBankOfButton(i, renameText);
                    ImGui::EndMenu();
                }
                // The codes match the host's DeleteBank kinds and ConfirmBankDelete's texts: 2
                // clears the memories, 1 removes the bank with them. Deleting the bank is offered
                // only for bank IDs above 99.
                if (ImGui::MenuItem("Delete Memories"))
                    RequestBankAction(i, 2);
                if (bank > 99 && ImGui::MenuItem("Delete Bank"))
                    RequestBankAction(i, 1);
                ImGui::EndPopup();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }

    // The table.
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_Sortable | ImGuiTableFlags_SortMulti | ImGuiTableFlags_ScrollX |
                                  ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter |
                                  ImGuiTableFlags_BordersV | ImGuiTableFlags_SizingFixedFit;
    // When a row is selected and its frequency equals the tuned one, the header colour used for
    // the selected row is swapped until the table ends.
    const bool sameSelected = selectedFreq == tunedHz && selectedId != -1;
    if (sameSelected)
        ImGui::PushStyleColor(ImGuiCol_Header, AppGuiGetColorU32(AppGuiCol_NotifyText));
    if (ImGui::BeginTable("##tableMemorie", kColCount, flags, ImVec2(0.0f, 0.0f))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        // The frequency column cannot be moved and the ID column cannot be hidden; each row's
        // selectable is submitted in the ID column.
        ImGui::TableSetupColumn("Freq.(kHz)", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoReorder,
                                100.0f, kColFreq);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, 100.0f, kColName);
        ImGui::TableSetupColumn("Ch", ImGuiTableColumnFlags_WidthFixed, 100.0f, kColCh);
        ImGui::TableSetupColumn("Mode", ImGuiTableColumnFlags_WidthFixed, 80.0f, kColMode);
        ImGui::TableSetupColumn("Latitude", ImGuiTableColumnFlags_WidthFixed, 80.0f, kColLat);
        ImGui::TableSetupColumn("Longitude", ImGuiTableColumnFlags_WidthFixed, 80.0f, kColLon);
        ImGui::TableSetupColumn("From To", ImGuiTableColumnFlags_WidthFixed, 80.0f, kColFromTo);
        ImGui::TableSetupColumn("Itu", ImGuiTableColumnFlags_WidthFixed, 80.0f, kColItu);
        ImGui::TableSetupColumn("Lang", ImGuiTableColumnFlags_WidthFixed, 80.0f, kColLang);
        ImGui::TableSetupColumn("Target", ImGuiTableColumnFlags_WidthFixed, 80.0f, kColTarget);
        ImGui::TableSetupColumn("Start Date", ImGuiTableColumnFlags_WidthFixed, 80.0f, kColStart);
        ImGui::TableSetupColumn("Stop Date", ImGuiTableColumnFlags_WidthFixed, 80.0f, kColStop);
        ImGui::TableSetupColumn("ID", ImGuiTableColumnFlags_NoHide, 0.0f, kColId);
        ImGui::TableHeadersRow();

        // SortRows runs only when ImGui reports changed sort specs. Clearing the flag keeps the
        // rows from being sorted again every frame.
        if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs()) {
            if (specs->SpecsDirty) {
                SortRows(specs);
                specs->SpecsDirty = false;
            }
        }

        const std::string cellItems = CellItemPrefix();
        // The clipper submits only the rows in view, indexing rows[0..rowsShown-1], so rows must
        // hold at least rowsShown entries.
        ImGuiListClipper clipper;
        clipper.Begin(rowsShown);
        while (clipper.Step()) {
            for (int32_t row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                // A MarkRow result of 1 paints every cell in the active-header colour, and any
                // other non-zero value in the hovered-header colour. A result of 0, or the setting
                // being off, leaves the background alone.
                const int32_t mark = MarkRow(row, tunedHz);
                const AppMemoryRecord& r = rows[row];
                const bool selected = r.ID == selectedId;
                ImGui::TableNextRow();
                if (appGuiSettings.bHighlightMemories && mark != 0)
                    for (int c = 0; c < kColCount; ++c)
                        ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg,
                                               ImGui::GetColorU32(mark == 1 ? ImGuiCol_HeaderActive
                                                                            : ImGuiCol_HeaderHovered),
                                               c);
                ImGui::PushID(row);
                char text[64];
                // TableSetColumnIndex returns false for a hidden or clipped column, so that
                // column's text is skipped.
                if (ImGui::TableSetColumnIndex(kColFreq)) {
                    // Hz to kHz with three decimals, e.g. 7100500 becomes 7100.500. Moving the
                    // cursor by column width minus text width minus padding right-aligns the
                    // value.
                    FormatFloatWithLocalSetting(text, sizeof text, r.FreqHz / 1000.0, 3, true);
                    const float w = ImGui::CalcTextSize(text).x;
                    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetColumnWidth() - w -
                                         style.CellPadding.x);
                    ImGui::TextUnformatted(text);
                }
                if (ImGui::TableSetColumnIndex(kColName)) {
                    ImGui::TextUnformatted(r.Name);
                    CellItem(cellItems, r.ID, "Name");
                }
                if (ImGui::TableSetColumnIndex(kColCh))
                    ImGui::TextUnformatted(r.ChDescDab);
                if (ImGui::TableSetColumnIndex(kColMode))
                    ImGui::TextUnformatted(r.ModeDesc);
                // Each coordinate shows when it has a value.
                const bool hasLat = r.latitude > MEMORY_NO_POSITION, hasLon = r.longitude > MEMORY_NO_POSITION;
                // A missing coordinate is passed as 0 only to give the conversion a value; that
                // half of the result is never drawn.
                const DmsPosition dms = LonLatToDms(hasLon ? r.longitude : 0.0f, hasLat ? r.latitude : 0.0f);
                // The has-value test follows TableSetColumnIndex, so the column is still entered
                // and the cell is left blank.
                if (ImGui::TableSetColumnIndex(kColLat) && hasLat)
                    ImGui::Text("%3d\xC2\xB0%2d'%c ", dms.nLatDegrees, dms.nLatMinutes, dms.cLatHemisphere);
                if (ImGui::TableSetColumnIndex(kColLon) && hasLon)
                    ImGui::Text(" %3d\xC2\xB0%2d'%c", dms.nLonDegrees, dms.nLonMinutes, dms.cLonHemisphere);
                if (ImGui::TableSetColumnIndex(kColFromTo) && (r.TimeUTC[0] != '\0' || r.Days[0] != '\0'))
                    ImGui::Text("%s|%s", r.TimeUTC, r.Days);
                if (ImGui::TableSetColumnIndex(kColItu))
                    ImGui::TextUnformatted(r.ITU);
                if (ImGui::TableSetColumnIndex(kColLang))
                    ImGui::TextUnformatted(r.LANG);
                if (ImGui::TableSetColumnIndex(kColTarget)) {
                    ImGui::TextUnformatted(r.TARGET);
                    CellItem(cellItems, r.ID, "Target");
                }
                if (ImGui::TableSetColumnIndex(kColStart))
                    ImGui::TextUnformatted(r.StartDate);
                if (ImGui::TableSetColumnIndex(kColStop))
                    ImGui::TextUnformatted(r.StopDate);
                // The row's selectable spans every column. It is submitted
                // in the "ID" column (which cannot be hidden) even when that
                // column is scrolled out of view: the row then reacts on every
                // cell, whichever columns are shown.
                ImGui::TableSetColumnIndex(kColId);
                {
                    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(r.ID));
                    if (ImGui::Selectable(text, selected, ImGuiSelectableFlags_SpanAllColumns))
                        ClickRow(row);
                    // Right-clicking records the row, so only that row's iteration begins the
                    // "EntryPopup" opened under its PushID.
                    if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
                        ImGui::OpenPopup("EntryPopup");
                        rowPopupRow = row;
                    }
                    if (rowPopupRow == row && ImGui::BeginPopup("EntryPopup")) {
                        ImGui::SeparatorText(r.Name);
                        // Each menu is named right after BeginMenu and before the open test, so it
                        // is registered whether or not its submenu is open.
                        const bool moveOpen = ImGui::BeginMenu("Move to");
                        MenuItemName(cellItems, "Move to");
                        if (moveOpen) {
                            searchMode = false;
                            for (int32_t j = 0; j < bankCount; ++j) {
                                SeparatorForBank(*this, j);
                                ImGui::PushID(j);
                                // The current bank's entry is disabled, so a row cannot be moved
                                // or copied into the bank it is already in.
                                if (ImGui::MenuItem(banks[j].Desc, nullptr, false, banks[j].idBanco != CurrentBank()))
                                    MoveRowTo(row, j);
                                ImGui::PopID();
                            }
                            ImGui::EndMenu();
                        }
                        const bool copyOpen = ImGui::BeginMenu("Copy to");
                        MenuItemName(cellItems, "Copy to");
                        if (copyOpen) {
                            for (int32_t j = 0; j < bankCount; ++j) {
                                SeparatorForBank(*this, j);
                                ImGui::PushID(j);
                                if (ImGui::MenuItem(banks[j].Desc, nullptr, false, banks[j].idBanco != CurrentBank()))
                                    CopyRowTo(row, j);
                                ImGui::PopID();
                            }
                            ImGui::EndMenu();
                        }
                        ImGui::Separator();
                        const bool filterOpen = ImGui::BeginMenu("Filter Memories on");
                        MenuItemName(cellItems, "Filter Memories on");
                        if (filterOpen) {
                            for (int32_t f = 0; f < kMemFilterCount; ++f)
                                if (ImGui::MenuItem(MemFilterMenuLabel(f), nullptr, f == filter))
                                    SetFilter(f);
                            ImGui::EndMenu();
                        }
                        // Offered only while the manager is closed; choosing it selects the
                        // memory, opens the manager and clears confirmOpen.
                        if (!managerOpen) {
                            const bool chosen = ImGui::MenuItem("Open Memory Manager");
                            MenuItemName(cellItems, "Open Memory Manager");
                            if (chosen) {
                                SelectMemory();
                                managerOpen = true;
                                confirmOpen = false;
                            }
                        }
                        ImGui::EndPopup();
                    }
                }
                ImGui::PopID();
            }
        }
        // Scrolls once per new selection, since scrolledRow remembers the last row centred. Row 40
        // with row height 17 and window height 300 gives 680 - 150 = 530, and rows near the top
        // clamp to 0.
        if (appGuiSettings.bCenterSelectedMemory && selectedRow >= 0 && selectedRow != scrolledRow) {
            const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
            ImGui::SetScrollY(std::max(0.0f, selectedRow * rowHeight - ImGui::GetWindowHeight() * 0.5f));
            scrolledRow = selectedRow;
        }
        ImGui::EndTable();
    }
    if (sameSelected)
        ImGui::PopStyleColor();
    ImGui::EndChild();
    if (AppGuiFonts.fontConsola13 != nullptr)
        ImGui::PopFont();
    return true;
}

// Draws the panel via LoadMemorie, then calls HandSelectionToMap, and returns true.
bool CAppGuiMemories::LoadMemorieAndSelect(const ImVec2& size, int32_t tunedHz, bool arrow)
{
    LoadMemorie(size, tunedHz, arrow);
    HandSelectionToMap();
    return true;
}


// Shows the yes/no warning for the pending bank action: 1 deletes the bank, 2 clears its memories,
// and any other value draws nothing. The bank comes from bankPopupButton, or is -1 when that index
// is out of range. On Yes, confirmOpen stays set only if ConfirmBankAction succeeds, and the
// warning is closed.
void CAppGuiMemories::ConfirmBankDelete(bool* open)
{
    if (open == nullptr)
        return;
    const int32_t bank = bankPopupButton >= 0 && bankPopupButton < kButtons ? bankIds[bankPopupButton] : -1;
    const char* label = BankLabel(bank);
    char message[128], extra[160];
    if (pendingBankAction == 1) {
        std::snprintf(message, sizeof message, "Delete bank '%s' along with all its memories?\n", label);
        std::snprintf(extra, sizeof extra, "Warning! '%s' will no \nlonger be visible in all channels.", label);
    } else if (pendingBankAction == 2) {
        std::snprintf(message, sizeof message, "Clear all memories in bank '%s'?\n", label);
        std::snprintf(extra, sizeof extra, "Warning! Memories in '%s' will no \nlonger be visible in all channels.",
                      label);
    } else {
        return;
    }
    // The texts are built first, but nothing is drawn while *open is false.
    if (!*open)
        return;
    const int pressed = AppGuiPopup("Warning!", message, open, kAppPopupYes | kAppPopupNo, true, extra);
    if (pressed == kAppPopupYes) {
        confirmOpen = true;
        if (!ConfirmBankAction())
            confirmOpen = false;
        *open = false;
    }
}
