// The broadcast list under the map: the filtered rows, the tuned-frequency
// and passband highlights, selection by click, sorting and the "Add to
// Memories" menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/AppTextUtf8.h"
#include "base/AppFormat.h"
#include "app/style/AppGuiFonts.h"
#include "app/style/AppGuiStyle.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/plot/GeoTableCell.h"
#include "geo/plot/GeoTableSort.h"
#include "ui/ImGuiCompat.h"

void AppGuiGEOplot::WrthTable(ImVec2 size, double tunedKHz, double viewLow, double viewHigh, double passLow,
                              double passHigh)
{
    // Falls back to the atlas's first font when Consola 13 is not loaded.
    ImFont* font = AppGuiFonts.fontConsola13 != nullptr ? AppGuiFonts.fontConsola13 : ImGui::GetIO().Fonts->Fonts[0];
    ImGui::PushFont(font);
    ImGui::BeginChild("GeoWrthChild", size, true);
    // Rebuilt before drawing, so wrthShown and wrthPassbandIds match this frame's view, passband
    // and clock; the clipper and the popup both index into wrthShown.
    FilterWrthTable(viewLow, viewHigh, passLow, passHigh);
    // Shown only when the list is empty and its result code carries either of the tested bits.
    if (wrthShown.empty() && wrthList != nullptr && (wrthList->resultCode & (0x2 | 0x100)) != 0)
        ImGui::TextColored(AppGuiGetColorVec4(AppGuiCol_NotifyText), "%s",
                           "WRTH table not downloaded! Check internet connection.");
    // Rows count as tuned when their frequency truncates to the same whole kHz: a tuned 9420.7 and
    // a row at 9420.0 both give 9420.
    const double f = std::trunc(tunedKHz);
    // selectedWrthFreq is held in Hz, so it is divided back to kHz and compared exactly. The
    // header color pushed here is popped after the table under the same flag, which keeps the
    // style stack balanced.
    const bool headerReplaced = selectedWrthFreq / 1000.0 == f;
    if (headerReplaced)
        ImGui::PushStyleColor(ImGuiCol_Header, AppGuiGetColorU32(AppGuiCol_NotifyText));
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_Sortable | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter;
    // Each column's user ID equals its declared index, so it matches the column that GeoSortRowsBy
    // rebuilds from the stored index.
    if (ImGui::BeginTable("##tableWrth", 9, flags, ImVec2(0, 0))) {
        const ImGuiTableColumnFlags fixed = ImGuiTableColumnFlags_WidthFixed;
        const ImGuiTableColumnFlags noHide = ImGuiTableColumnFlags_NoHide;
        ImGui::TableSetupColumn("Freq.(kHz)", fixed | noHide, 50, 0);
        ImGui::TableSetupColumn("From To", fixed | noHide, 50, 1);
        ImGui::TableSetupColumn("Program", fixed | noHide, 50, 2);
        ImGui::TableSetupColumn("Language", fixed | noHide, 50, 3);
        ImGui::TableSetupColumn("Location", fixed, 50, 4);
        ImGui::TableSetupColumn("Pwr(kW)", fixed, 20, 5);
        ImGui::TableSetupColumn("Latitude", fixed | noHide, 40, 6);
        ImGui::TableSetupColumn("Longitude", fixed | noHide, 40, 7);
        ImGui::TableSetupColumn("ID", fixed | noHide, 30, 8);
        // The header row stays visible while the table scrolls.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableHeadersRow();
        // The order is kept for the next rebuild of the rows.
        GeoSortTableRows(ImGui::TableGetSortSpecs(), false, wrthShown, CompareWrthRecords, &wrthSortColumn,
                         &wrthSortDirection);
        const bool highlight = appGuiSettings.bHighlightMemories;
        const ImU32 tunedBg = ImGui::GetColorU32(ImGuiCol_HeaderActive);
        const ImU32 passBg = ImGui::GetColorU32(ImGuiCol_HeaderHovered);
        // Only visible rows are submitted. firstShown and lastShown record the visible range that
        // the centering below needs.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(wrthShown.size()));
        int firstShown = -1, lastShown = -1;
        int clicked = -1;
        while (clipper.Step()) {
            if (firstShown < 0)
                firstShown = clipper.DisplayStart;
            lastShown = clipper.DisplayEnd - 1;
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const WrthRecord& r = wrthShown[static_cast<std::size_t>(row)];
                ImGui::TableNextRow();
                const bool tuned = std::trunc(r.frequency) == f;
                const bool inPass =
                    std::find(wrthPassbandIds.begin(), wrthPassbandIds.end(), r.id) != wrthPassbandIds.end();
                // A tuned row takes the selection when it holds another frequency. It does not
                // while the selection still equals the last click's tune request, so a clicked row
                // keeps the selection until the tuning changes. Rows the clipper skips are never
                // checked.
                if (tuned && selectedWrthFreq != r.frequency * 1000.0f && selectedWrthFreq != wrthTuneRequest) {
                    // The list follows the channel's tuning to a station.
                    selectedWrthRow = row;
                    selectedWrthId = r.id;
                    selectedWrthFreq = r.frequency * 1000.0f;
                    redrawRequest = 1;
                }
                char cell[160];
                for (int col = 0; col < 9; ++col) {
                    // Hidden or clipped columns return false and draw nothing.
                    if (!ImGui::TableSetColumnIndex(col))
                        continue;
                    // The passband shade depends on wrthPassbandIds, which FilterWrthTable fills
                    // only with the highlight option, so both shades follow that option.
                    if (tuned && highlight)
                        ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, tunedBg);
                    else if (!tuned && inPass)
                        ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, passBg);
                    switch (col) {
                    case 0:
                        FormatFloatWithLocalSetting(cell, sizeof(cell), r.frequency, 1, false);
                        GeoTextRightAligned(cell);
                        break;
                    case 1:
                        std::snprintf(cell, sizeof(cell), "%02d:%02d-%02d:%02d | %s", r.startHour, r.startMinute,
                                      r.endHour, r.endMinute, r.days.c_str());
                        ImGui::TextUnformatted(cell);
                        break;
                    case 2:
                        ImGui::TextUnformatted(r.program.c_str());
                        break;
                    case 3:
                        ImGui::TextUnformatted(r.language.c_str());
                        break;
                    case 4:
                        ImGui::TextUnformatted(r.location.c_str());
                        break;
                    case 5:
                        // Powers of 1 kW and more print truncated to whole kW, so 250.7 gives 250;
                        // smaller ones go through the locale formatter with one decimal.
                        if (r.power < 1.0f)
                            FormatFloatWithLocalSetting(cell, sizeof(cell), r.power, 1, false);
                        else
                            std::snprintf(cell, sizeof(cell), "%d", static_cast<int>(r.power));
                        GeoTextRightAligned(cell);
                        break;
                    case 6:
                    case 7: {
                        // Both halves are converted together, and column 6 prints the latitude
                        // half.
                        const DmsPosition p = LonLatToDms(r.longitude, r.latitude);
                        if (col == 6)
                            std::snprintf(cell, sizeof(cell), "%3d\xC2\xB0%2d'%c ", p.nLatDegrees, p.nLatMinutes,
                                          p.cLatHemisphere);
                        else
                            std::snprintf(cell, sizeof(cell), "%3d\xC2\xB0%2d'%c", p.nLonDegrees, p.nLonMinutes,
                                          p.cLonHemisphere);
                        ImGui::TextUnformatted(cell);
                        break;
                    }
                    case 8:
                        std::snprintf(cell, sizeof(cell), "%5d", r.id);
                        ImGui::PushID(row);
                        // The ID cell's selectable spans all columns, so a click anywhere in the
                        // row selects it. PushID keeps the widget IDs unique when two rows show
                        // the same text.
                        if (ImGui::Selectable(cell, r.id == selectedWrthId,
                                              ImGuiSelectableFlags_SpanAllColumns |
                                                  ImGuiSelectableFlags_AllowDoubleClick))
                            clicked = row;
                        ImGui::PopID();
                        break;
                    default:
                        break;
                    }
                    // A right click over a cell records its row for the popup, which opens on
                    // release below.
                    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
                        wrthPopupRow = row;
                }
            }
        }
        // The selection is applied only after all rows have been drawn.
        if (clicked >= 0)
            SelectWrthRow(clicked);
        // Scrolls once for each newly selected row, and wrthScrollRow remembers the last one. With
        // row 50 selected, 20 rows visible and 17 pixel lines, the scroll becomes (50 - 10) × 17 =
        // 680.
        if (appGuiSettings.bCenterSelectedMemory && selectedWrthRow >= 0 && selectedWrthRow != wrthScrollRow) {
            const int shown = std::max(1, lastShown - firstShown + 1);
            ImGui::SetScrollY(std::max(0.0f, (selectedWrthRow - static_cast<int>(shown * 0.5)) *
                                                 ImGui::GetTextLineHeightWithSpacing()));
            wrthScrollRow = selectedWrthRow;
        }
        ImGui::EndTable();
    }
    if (headerReplaced)
        ImGui::PopStyleColor();
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
        ImGui::OpenPopup("EntryWRTHPopup");
    if (ImGui::BeginPopup("EntryWRTHPopup", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                                ImGuiWindowFlags_NoSavedSettings)) {
        // The stored row may be gone after a refilter, so it is checked against the current list.
        if (wrthPopupRow >= 0 && wrthPopupRow < static_cast<int>(wrthShown.size())) {
            const WrthRecord& r = wrthShown[static_cast<std::size_t>(wrthPopupRow)];
            ImGui::SeparatorText(r.program.c_str());
            // Raises memoryRequest with the frequency in kHz, unlike the Hz of the tune request,
            // and with the name cut to fit the buffer.
            if (ImGui::MenuItem("Add to Memories")) {
                memoryRequestFreq = r.frequency;
                memoryRequestPos = LonLatToDms(r.longitude, r.latitude);
                AppCopyTextCut(memoryRequestName, sizeof memoryRequestName, r.program.c_str());
                memoryRequest = 1;
            }
        }
        ImGui::EndPopup();
    }
    // EndChild and PopFont always run, pairing with the push and the BeginChild at the top.
    ImGui::EndChild();
    ImGui::PopFont();
}
