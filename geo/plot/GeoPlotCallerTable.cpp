// The WSJT-X caller table under the map: upkeep, sort, rows through a list
// clipper, selection and the scroll to the selected row.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/AppFormat.h"
#include "app/style/AppGuiFonts.h"
#include "app/style/AppGuiTooltip.h"
#include "app/style/AppGuiStyle.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "app/panels/AppSortCompare.h"
#include "app/testaids/AppStateDump.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/plot/GeoTableCell.h"
#include "geo/plot/GeoTableSort.h"
#include "ui/ImGuiCompat.h"

namespace {

// Formats a caller time stamp as HH:MM:SS. Only the time of day is printed, so the date fields
// only give Normalize a valid day to borrow from or carry into. When utc is false, localToUtc
// minutes are subtracted: 00:10:00 with localToUtc 60 gives minute -50, which Normalize must fold
// back into a valid hour and day before printing.
void CallTime(char* out, std::size_t n, const WsjtxCallTime& t, bool utc, int localToUtc)
{
    AppDateTime d{};
    d.nYear = 2000;
    d.nMonth = 1;
    d.nDay = 2;
    d.nHour = t.hour;
    d.nMinute = t.minute;
    d.nSecond = t.second;
    if (!utc) {
        d.nMinute -= localToUtc;
        d = CAppDateTime::Normalize(d);
    }
    std::snprintf(out, n, "%02d:%02d:%02d", d.nHour, d.nMinute, d.nSecond);
}

}  // namespace

// Draws one channel's caller table inside a bordered child window. The table's busy flag is taken
// once and held across UpdateCallerTable, the sort, the drawing and the scroll step. tableHeld
// tells SelectCaller, which is called from a row click, not to wait for the flag again.
void AppGuiGEOplot::GeoLocatorTable(ImVec2 size, const char* channelName)
{
    ImFont* font = AppGuiFonts.fontConsola13 != nullptr ? AppGuiFonts.fontConsola13 : ImGui::GetIO().Fonts->Fonts[0];
    ImGui::PushFont(font);
    ImGui::BeginChild("GeoLocatorChild", size, true);
    // When the wait times out, nothing of the table is drawn this frame. The lookup window and the
    // EndChild and PopFont below still run, so the ImGui push and pop pairs stay balanced.
    if (callerTable != nullptr && WaitWithTimeout(callerTable) != 0) {
        std::printf("AppGuiGEOplot::GeoLocatorTable %d. Wait Semaphoro timeout error.\n",
                    static_cast<int>(channelIndex));
    } else if (callerTable != nullptr) {
        tableHeld = true;
        // Expiry, link scans and lookup results are applied here, under the lock, before the rows
        // are read. n is the caller count after those changes.
        const int n = UpdateCallerTable();
        ImGui::PushStyleColor(ImGuiCol_Header, AppGuiGetColorU32(AppGuiCol_NotifyText));
        const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                      ImGuiTableFlags_Hideable | ImGuiTableFlags_Sortable |
                                      ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                      ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter;
        // The column count 14 must match the number of TableSetupColumn calls and the column loop
        // below. The last argument of each setup call is that column's user id.
        if (ImGui::BeginTable("##tableGeolocator", 14, flags, ImVec2(0, 0))) {
            const ImGuiTableColumnFlags fixed = ImGuiTableColumnFlags_WidthFixed;
            const ImGuiTableColumnFlags noHide = ImGuiTableColumnFlags_NoHide;
            ImGui::TableSetupColumn("ID", fixed | ImGuiTableColumnFlags_NoReorder, 30, 0);
            ImGui::TableSetupColumn("Type", fixed | noHide, 50, 1);
            ImGui::TableSetupColumn("Freq.(kHz)", fixed | noHide, 50, 2);
            ImGui::TableSetupColumn("First Call", fixed | noHide, 50, 3);
            ImGui::TableSetupColumn("Last Call", fixed | noHide, 50, 4);
            ImGui::TableSetupColumn("Caller", fixed | noHide, 50, 5);
            ImGui::TableSetupColumn("Locator", fixed | noHide, 40, 6);
            ImGui::TableSetupColumn("Called", fixed, 40, 7);
            ImGui::TableSetupColumn("dF", fixed, 40, 8);
            ImGui::TableSetupColumn("Pwr(dBm)", fixed, 20, 9);
            ImGui::TableSetupColumn("Snr", fixed, 20, 10);
            ImGui::TableSetupColumn("Counter", fixed, 20, 11);
            ImGui::TableSetupColumn("Latitude", fixed, 70, 12);
            ImGui::TableSetupColumn("Longitude", fixed, 70, 13);
            // Freezes the header row so it stays visible while the rows scroll vertically.
            ImGui::TableSetupScrollFreeze(0, 1);
            ImGui::TableHeadersRow();

            auto& callers = callerTable->callers;
            // A new or dropped caller is sorted in with the same specs.
            GeoSortTableRows(ImGui::TableGetSortSpecs(), n != lastCallerCount, callers, AppGuiCompareLocators);
            // Updated only after both UpdateCallerTable and the sort have compared n with the
            // previous count, so each change of count gives one re-sort and one redraw request.
            lastCallerCount = n;

            const bool qrz = appGuiSettings.bQrzLookup;
            const ImU32 linkedBg = ImGui::GetColorU32(ImGuiCol_HeaderActive);
            // The clipper submits only the visible rows. firstShown and lastShown collect the
            // range it reports across all its steps, and both stay -1 when the table is empty.
            ImGuiListClipper clipper;
            clipper.Begin(n);
            int firstShown = -1, lastShown = -1;
            while (clipper.Step()) {
                if (firstShown < 0)
                    firstShown = clipper.DisplayStart;
                lastShown = clipper.DisplayEnd - 1;
                for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                    const WsjtxCallerRecord& c = callers[static_cast<std::size_t>(row)];
                    const bool selected = c.id == selectedCallerId;
                    bool linked = false;
                    // A row is linked when its id is in locatorLinks, the callers and called
                    // stations that share the selected caller's locator.
                    for (const GeoMapMark& m : locatorLinks)
                        linked = linked || m.id == c.id;
                    char linkText[96] = "";
                    // The count adds one for the selected caller itself, so two other stations in
                    // its square give 3. The text is built only for linked or selected rows; an
                    // empty text means no tooltip below.
                    if (linked || selected)
                        std::snprintf(linkText, sizeof(linkText), "Links found on locator '%s': %d", markCaller.locator,
                                      static_cast<int>(locatorLinks.size()) + 1);
                    ImGui::TableNextRow();
                    char cell[64];
                    for (int col = 0; col < 14; ++col) {
                        // Returns false for hidden or clipped columns, which then get no content.
                        if (!ImGui::TableSetColumnIndex(col))
                            continue;
                        if (linked)
                            ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, linkedBg);
                        switch (col) {
                        case 0: {
                            std::snprintf(cell, sizeof(cell), "%d", c.id);
                            // The row index gives each "##row" selectable its own id, and
                            // SpanAllColumns makes the whole row the click target.
                            ImGui::PushID(row);
                            if (ImGui::Selectable("##row", selected,
                                                  ImGuiSelectableFlags_SpanAllColumns |
                                                      ImGuiSelectableFlags_AllowDoubleClick)) {
                                const WsjtxCallerRecord copy = c;
                                // Selecting sets selectedCallerRow to this row's index, which the
                                // scroll step below compares with callerScrollRow.
                                SelectCaller(copy, row);
                            }
                            // With a test-aid prefix set, the row is recorded under the caller's
                            // callsign. strnlen keeps the read within the fixed field when the
                            // field has no terminator.
                            if (!itemPrefix.empty())
                                AppStateItem((itemPrefix + "caller/" +
                                              std::string(c.caller, strnlen(c.caller, sizeof(c.caller))))
                                                 .c_str());
                            ImGui::PopID();
                            ImGui::SameLine();
                            // Right-aligns the id on the same line as the selectable, offset by
                            // the item spacing.
                            GeoTextRightAligned(cell, ImGui::GetStyle().ItemSpacing.x);
                            break;
                        }
                        case 1:
                            ImGui::TextUnformatted(c.type == WSJTX_TYPE_WSPR ? "WSPR" : "FT8");
                            break;
                        case 2:
                            // dialFrequency is divided by 1000 for the kHz column and printed with
                            // three decimals in the locale's format, so 14074000 becomes
                            // 14074.000.
                            FormatFloatWithLocalSetting(cell, sizeof(cell), c.dialFrequency / 1000.0, 3, false);
                            GeoTextRightAligned(cell);
                            break;
                        case 3:
                        case 4:
                            // A nonzero utcTime shows the stamps as received; otherwise CallTime
                            // shifts them by localToUtcMinutes.
                            CallTime(cell, sizeof(cell), col == 3 ? c.firstCall : c.lastCall, utcTime != 0,
                                     localToUtcMinutes);
                            ImGui::TextUnformatted(cell);
                            break;
                        case 5:
                            ImGui::TextUnformatted(c.caller, c.caller + strnlen(c.caller, sizeof(c.caller)));
                            if (!itemPrefix.empty())
                                AppStateItem((itemPrefix + "callsign/" +
                                              std::string(c.caller, strnlen(c.caller, sizeof(c.caller))))
                                                 .c_str());
                            // The count of callers in the square is shown nowhere
                            // else: a read-out, whatever the tooltip setting says.
                            if (linkText[0] != '\0' && ImGui::IsItemHovered())
                                ImGui::SetTooltip("%s", linkText);
                            break;
                        case 6:
                            ImGui::TextUnformatted(c.locator, c.locator + strnlen(c.locator, sizeof(c.locator)));
                            // The locator item is keyed by the caller's callsign, the same key as
                            // the row's other two items.
                            if (!itemPrefix.empty())
                                AppStateItem((itemPrefix + "locator/" +
                                              std::string(c.caller, strnlen(c.caller, sizeof(c.caller))))
                                                 .c_str());
                            // The '?' and '!' suffixes explained here are appended to the locator
                            // by ApplyLookupToCallers.
                            if (qrz)
                                AppGuiTooltip("Notes about Locator.\n'?': locator not found on QRZ.\n'!': locator "
                                              "received from WSJT-X does not match the locator found on QRZ.");
                            break;
                        case 7:
                            ImGui::TextUnformatted(c.called, c.called + strnlen(c.called, sizeof(c.called)));
                            break;
                        case 8:
                        case 9:
                        case 10:
                        case 11: {
                            // Columns 8 to 11 share one integer format and right alignment; only
                            // the field that is read differs.
                            const int v = col == 8 ? c.deltaFrequency : col == 9 ? c.power : col == 10 ? c.snr : c.count;
                            std::snprintf(cell, sizeof(cell), "%d", v);
                            GeoTextRightAligned(cell);
                            break;
                        }
                        case 12:
                        case 13: {
                            // LonLatToDms takes longitude first; both coordinate columns use the
                            // same conversion.
                            const DmsPosition p = LonLatToDms(c.longitude, c.latitude);
                            if (col == 12)
                                std::snprintf(cell, sizeof(cell), " %3d\xC2\xB0%2d'%c ", p.nLatDegrees, p.nLatMinutes,
                                              p.cLatHemisphere);
                            else
                                std::snprintf(cell, sizeof(cell), " %3d\xC2\xB0%2d'%c", p.nLonDegrees, p.nLonMinutes,
                                              p.cLonHemisphere);
                            ImGui::TextUnformatted(cell);
                            break;
                        }
                        default:
                            break;
                        }
                    }
                }
            }
            // Scrolls only when the selection has changed since the last scroll, so the user can
            // scroll freely afterwards. With bCenterSelectedMemory the selected row is always
            // centred; otherwise it is scrolled to only when it lies outside the rows drawn this
            // frame. A row of -1 means no selection and never scrolls.
            if (selectedCallerRow != callerScrollRow) {
                const bool centre = appGuiSettings.bCenterSelectedMemory;
                const bool outside = selectedCallerRow < firstShown || selectedCallerRow > lastShown;
                if ((centre && selectedCallerRow >= 0) || (!centre && outside && selectedCallerRow >= 0)) {
                    const int shown = std::max(1, lastShown - firstShown + 1);
                    const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
                    // Puts the selected row half a view below the top. Row 40 with rows 20 to 39
                    // shown (20 rows) scrolls to 30 row heights. The row height is taken as the
                    // text line height with spacing, and negative offsets clamp to 0.
                    ImGui::SetScrollY(std::max(0.0f, (selectedCallerRow - static_cast<int>(shown * 0.5)) * rowHeight));
                }
                // Recorded even when no scroll was needed, so an unchanged selection is not
                // checked again.
                callerScrollRow = selectedCallerRow;
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleColor();
        tableHeld = false;
        // tableHeld is cleared before the release so that later SelectCaller calls take the lock
        // themselves.
        WsjtxReleaseTable(callerTable);
    }
    // An undocked lookup window is drawn from inside this child, once per frame, whenever lookups
    // are on.
    if (appGuiSettings.bQrzLookup && lookupDocked == 0)
        LookupWindow(&lookupWindowOpen, channelName);
    ImGui::EndChild();
    ImGui::PopFont();
}
