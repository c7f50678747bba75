// The channel window's Geo Plotter: the geo plot built with the window, the
// "Geo Plotter" section of the control column ("Show", the warning while the
// world map is not ready) and the "Geo Plotter - <name>" window that lays out
// the plot's panels, retunes from the WSJT-X and broadcast tables and decides
// at the end of its frame whether the map is drawn again.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "base/DemodCode.h"
#include "base/AppTextUtf8.h"
#include "app/core/AppGuiPlacement.h"
#include "app/core/AppGuiPopup.h"
#include "app/style/AppGuiStyle.h"
#include "app/settings/AppSettings.h"
#include "app/style/AppGuiTooltip.h"
#include "app/testaids/AppStateDump.h"
#include "base/AppFormat.h"
#include "memories/AppDbRequest.h"
#include "memories/AppGuiMemories.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/downloads/AppGuiWRTH.h"
#include "geo/downloads/GeoDownloads.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "geo/udp/WsjtxCallerTable.h"
#include "ui/ImGuiCompat.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/geo/ChannelGeoOptions.h"
#include "channel/geo/GeoPlotterLayout.h"
#include "channel/window/TuningTables.h"

namespace {

// The index of the Geo Plotter header in set.headerOpen.
constexpr int kHeaderGeo = 4;

// Where a plotter whose place lies outside the stored main window opens.
const ImVec2 kGeoFallbackPlace(100.0f, 100.0f);

// One warning box for all windows.
bool geoPopupFlag = false;

// 0 ready, 1 still loading, 2 failed.
int LoaderState()
{
    // A missing loader counts as still loading. A non-zero load status counts as failed even
    // before loadDone is set.
    CAppGuiLoadFiles* loader = GeoMapLoader();
    if (loader == nullptr)
        return 1;
    if (loader->loadStatus.load() != 0)
        return 2;
    return loader->loadDone.load() == 1 ? 0 : 1;
}

}  // namespace

// The channel is clamped to 0..3 and picks one of the four NOAA exchanges and WSJT-X caller
// tables. The polygons and the WRTH list are shared by all plots. The window's stored options are
// applied next, and the local-to-UTC offset is read once, at creation.
void CAppGuiChannelSingle::CreateGeoPlot()
{
    const int index = std::clamp<int>(channel, 0, 3);
    geoPlot = std::make_unique<AppGuiGEOplot>(static_cast<uint32_t>(index), &g_geoPolygons, &g_noaaExchange[index],
                                              &wsjtxCallerTables[index], &g_wrthList);
    GeoPlotLoadOptions(*geoPlot, set);
    geoPlot->localToUtcMinutes = CAppDateTime::GetLocalToUtcMinutes();
}

bool CAppGuiChannelSingle::GeoPlotterOpen() const
{
    return geoShown && geoPlot != nullptr;
}

// The memory becomes the caller mark, with its name cut to the field's size. The called mark is
// cleared, and redrawRequest asks the plot to draw the map again.
void CAppGuiChannelSingle::MarkMemoryOnMap(const char* name, float longitude, float latitude)
{
    if (geoPlot == nullptr)
        return;
    AppGuiGEOplot& plot = *geoPlot;
    plot.markCaller.ClearKeepId();
    AppCopyTextCut(plot.markCaller.name, sizeof plot.markCaller.name, name);
    plot.markCaller.longitude = longitude;
    plot.markCaller.latitude = latitude;
    plot.markCalled.ClearKeepId();
    plot.redrawRequest = 1;
}

// Toggles the plotter window. While the map loader is not ready, the window stays shut and
// geoWarning is raised instead; DrawGeoPlotterSection then opens the window once loading finishes.
void CAppGuiChannelSingle::ShowGeoPlotter()
{
    if (LoaderState() != 0) {
        geoWarning = true;
        return;
    }
    if (memories)
        memories->geoHandedId = -1;   // the memory selection handed to the plotter
    geoShown = !geoShown;
    if (geoShown) {
        RenameBank(0, "--");          // reload the banks and rows
        // Starts the clear-on-frequency-change rule from the dial as it is at opening, so the
        // WSJT-X table is not cleared merely because the window opened.
        geoLastWsjtxFreq = wsjtxCallerTables[std::clamp<int>(channel, 0, 3)].dialFrequency.load();
    }
}

void CAppGuiChannelSingle::DrawGeoPlotterSection()
{
    // Taken before the header's button or the window's close box can change geoShown.
    const bool wasShown = geoShown;
    // The stored open state is applied only at first display; afterwards the header's own state is
    // written back every frame.
    ImGui::SetNextItemOpen(set.headerOpen[kHeaderGeo], ImGuiCond_Once);
    set.headerOpen[kHeaderGeo] = ImGui::CollapsingHeader("Geo Plotter");
    AppStateItem((name + "/Geo Plotter").c_str());
    if (set.headerOpen[kHeaderGeo]) {
        // A copy of geoShown, because ShowGeoPlotter can flip it between the push and the pop,
        // which would unbalance the colour stack.
        const bool on = geoShown;
        if (on) {
            ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(AppGuiCol_CustomButton));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, AppGuiGetColorU32(AppGuiCol_CustomButtonHovered));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, AppGuiGetColorU32(AppGuiCol_CustomButtonActive));
        }
        if (ImGui::Button("Show", ImVec2(60, 20)))
            ShowGeoPlotter();
        AppStateItem((name + "/Geo Show").c_str());
        // A right click sets geoToFront, which the plotter window consumes the next time it is
        // visible.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
            geoToFront = true;
        if (on) {
            ImGui::PopStyleColor(3);
            AppGuiTooltip("Right-click to bring window to front.\n");
        }
    }
    // Drawn whether or not the header is expanded.
    GuiShowGeoPlotter(&geoShown);
    // Closed this frame (its close box or "Show"): a forecast read under way
    // is of no use any more.
    if (wasShown && !geoShown && geoPlot != nullptr)
        geoPlot->StopForecastRead();
    // While a warning is pending and the window is shut, the loader is polled every frame. When
    // ready, the window opens without another click; otherwise the popup stays up, and dismissing
    // it drops the pending open.
    if (geoWarning && !geoShown) {
        const int state = LoaderState();
        if (state == 0) {
            geoWarning = false;
            geoShown = true;
            geoLastWsjtxFreq = wsjtxCallerTables[std::clamp<int>(channel, 0, 3)].dialFrequency.load();
        } else {
            geoPopupFlag = true;
            const char* text = state == 2 ? "Geo Plotter initialization error!\n\nPlease restart the application.\n\n"
                                          : "Geo Plotter initialization.\n\nPlease Wait...\n\n";
            if (AppGuiPopup("Warning!", text, &geoPopupFlag, kAppPopupOk) != 0)
                geoWarning = false;
        }
    }
}

// Lays out the plotter window. A fixed 180-pixel settings column sits beside a column holding the
// map with optional lookup forms, the status lines and the table chosen by tableMode. Requests
// from those tables then retune the window, and the plot's EndOfFrame runs after End.
void CAppGuiChannelSingle::GuiShowGeoPlotter(bool* shown)
{
    if (shown == nullptr || !*shown || geoPlot == nullptr)
        return;
    AppGuiGEOplot& plot = *geoPlot;
    ImGuiWindowClass windowClass;
    ImGui::SetNextWindowClass(&windowClass);
    // The window can never be made smaller than 500 x 450.
    ImGui::SetNextWindowSizeConstraints(ImVec2(500, 450), ImVec2(FLT_MAX, FLT_MAX));
    // Beside the General Settings column, 1000 x 760 where the main window
    // has the room.
    AppGuiPlaceBesideColumn(AppGuiSlotGeoPlotter(Slot()), ImVec2(1000, 760), ImVec2(500, 450));
    char title[128];
    std::snprintf(title, sizeof(title), "Geo Plotter - %s", name.c_str());
    // A place right of or below the main window as it was stored falls back
    // to a fixed place. Read before Begin: at its first Begin the library
    // pulls a stored place beyond the main window's edge back to the edge,
    // where the rule would no longer see it.
    ImVec2 pos;
    // The test uses the place reported for this title before Begin, against the stored main window
    // size.
    if (AppGuiWindowPlace(title, &pos) &&
        GeoWindowOutsideMain(pos.x, pos.y, appGuiSettings.nWindowWidth, appGuiSettings.nWindowHeight))
        ImGui::SetNextWindowPos(kGeoFallbackPlace, ImGuiCond_Always);
    bool open = true;
    const bool visible = ImGui::Begin(title, &open);
    // The close box clears *shown, which is geoShown. End is still called for a collapsed window,
    // as every Begin needs it.
    if (!open)
        *shown = false;
    if (!visible) {
        ImGui::End();
        return;
    }
    // Handled only while visible, so a request made while the window is collapsed stays pending.
    if (geoToFront) {
        ImGui::SetWindowFocus();
        geoToFront = false;
    }
    // A prefix per title, so the state dump names items per window.
    plot.itemPrefix = std::string(title) + "/";
    plot.windowSlot = Slot();
    const ImGuiStyle& style = ImGui::GetStyle();
    const int wsjtxIndex = std::clamp<int>(channel, 0, 3);
    GeoPlotterLayout layout;
    if (ImGui::BeginTable("tabGEOform", 2, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableSetupColumn("1", ImGuiTableColumnFlags_WidthFixed, 180.0f);
        ImGui::TableSetupColumn("2", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        plot.SettingsPanel();
        ImGui::TableSetColumnIndex(1);
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        // The lookup forms sit beside the map only with QRZ lookup enabled, the forms docked, and
        // the WSJT-X table shown.
        const bool lookupBeside = appGuiSettings.bQrzLookup && plot.lookupDocked != 0 && plot.tableMode == 0;
        layout = ComputeGeoPlotterLayout(avail.x, avail.y, plot.projection, lookupBeside);
        // The width is at least 1 so that BeginChild does not read 0 as "fill the rest"; the item
        // spacing is added below the map.
        ImGui::BeginChild("GEOform1", ImVec2(std::max(layout.mapWidth, 1.0f), std::max(layout.mapHeight, 0.0f) +
                                                                               style.ItemSpacing.y));
        plot.DrawMap(ImVec2(0, 0), ImVec2(1, -1), ImVec4(1, 1, 1, 1), style.Colors[ImGuiCol_Border]);
        // The map rectangle includes 2 pixels for the border.
        AppStateItemRect((plot.itemPrefix + "Map").c_str(), plot.imageOrigin,
                         ImVec2(plot.imageOrigin.x + plot.shownSize.x + 2, plot.imageOrigin.y + plot.shownSize.y + 2));
        ImGui::EndChild();
        if (lookupBeside) {
            ImGui::SameLine();
            plot.LookupForms(ImVec2(layout.lookupWidth - style.ItemSpacing.x, layout.mapHeight + style.ItemSpacing.y),
                             layout.lookupNarrow, plot.itemPrefix);
        }
        const ImVec2 rest = ImGui::GetContentRegionAvail();
        // Three item spacings are left below, and the height is at least 1 pixel.
        ImGui::BeginChild("GEOform2", ImVec2(rest.x, std::max(rest.y - 3.0f * style.ItemSpacing.y, 1.0f)));
        // Tall enough for two lines of status text.
        ImGui::BeginChild("GeoLocatorInfo",
                          ImVec2(0, 2.0f * (ImGui::GetFontSize() + style.ItemSpacing.y) + 3.0f * style.ItemSpacing.y),
                          true);
        plot.StatusLine();
        ImGui::EndChild();

        // Tuned frequency, visible span and passband.
        const double tuned = std::trunc(TunedHz());
        // The sample rate doubles from 250 kHz per rate index, and a negative index gives a zero
        // span. Example: index 2 gives 1 MHz; a span fraction of 0.8 with zoom 2 then gives a 400
        // kHz span.
        const double rate = RateIndex() >= 0 ? 250000.0 * (1 << RateIndex()) : 0.0;
        const double span = rate * spanFraction / std::max(zoomFactor, 1);
        const double centre = DdcHz();
        double passLow = 0.0, passHigh = 0.0;
        if (const FirSetRow* rows = GetFilterSet(0)) {
            const int32_t bwRow = record->nIfBwRow;   // a packed field: read by value
            // The stored row is clamped into the filter table. The passband is tuned + offset ±
            // bandwidth/2, so an offset of 0 with a bandwidth of 10000 Hz gives tuned ± 5 kHz.
            const FirSetRow& r = rows[std::clamp<int32_t>(bwRow, 0, FIRSET_ROWS - 1)];
            passLow = tuned + r.ifOffset - r.ifBandwidth / 2.0;
            passHigh = tuned + r.ifOffset + r.ifBandwidth / 2.0;
        }
        // With the WRTH list disabled, the WRTH tab falls back to the memory tab. The change is
        // made on the plot itself, so a later save keeps it.
        if (plot.tableMode == 1 && !appGuiSettings.bWrthList)
            plot.tableMode = 2;
        double f = 0.0;
        bool retune = false, wsjtxRetune = false;
        const ImVec2 tableSize = ImGui::GetContentRegionAvail();
        if (plot.tableMode == 0) {
            plot.GeoLocatorTable(tableSize, name.c_str());
            const uint32_t dial = wsjtxCallerTables[wsjtxIndex].dialFrequency.load();
            // A dial of 0 means no WSJT-X frequency; the tuned value is used instead, which never
            // retunes.
            f = dial != 0 ? static_cast<double>(dial) : tuned;
            // WSJT-X retunes happen only with the plot's update-frequency option on.
            retune = wsjtxRetune = plot.updateFreq != 0;
        } else if (plot.tableMode == 1) {
            // The table takes every frequency in kHz.
            plot.WrthTable(tableSize, tuned / 1000.0, (centre - span / 2) / 1000.0, (centre + span / 2) / 1000.0,
                           passLow / 1000.0, passHigh / 1000.0);
            // A positive request is pending; setting it to -1 makes each request tune once.
            if (plot.wrthTuneRequest > 0.0f) {
                f = plot.wrthTuneRequest;
                plot.wrthTuneRequest = -1.0f;
                retune = true;
            }
        }
        // The memory request is cleared even when the window has no memory table.
        if (plot.memoryRequest != 0) {
            if (memories)
                memories->FillFromGeoSelection(plot.memoryRequestFreq, plot.memoryRequestName, plot.memoryRequestPos);
            plot.memoryRequest = 0;
        }
        if (plot.tableMode == 2) {
            ImGui::BeginChild("GeoMemChild", tableSize, true);
            if (memories)
                memories->LoadMemorieAndSelect(ImGui::GetContentRegionAvail(), static_cast<int32_t>(tuned), false);
            ImGui::EndChild();
        }
        // The target is converted into the window's display unit and checked against the centre
        // setting before tuning.
        if (retune && f != 0.0 && f != tuned) {
            const double value = f / DisplayUnitHz(displayUnit);
            if (CheckFrequency(value, set.center))
                TuneFrequency(value, set.center, set.tracking);
        }
        // A WSJT-X retune also switches to USB, choosing the first USB entry of modeList, when the
        // window is not already in USB.
        if (wsjtxRetune && f != 0.0 && f != tuned && DemodCode() != EDEMOD_USB) {
            for (int i = 0; i < modeCount; ++i)
                if (modeList[i] == EDEMOD_USB) {
                    subView.SetModo(i);
                    break;
                }
        }
        // In the WSJT-X tab, f is the dial, or the tuned frequency when there is no dial. A change
        // from the last one recorded clears the table, if clearMsgOnFreq is set.
        if (plot.tableMode == 0 && plot.clearMsgOnFreq != 0 && static_cast<uint32_t>(f) != geoLastWsjtxFreq) {
            plot.ResetWSJTXTable();
            geoLastWsjtxFreq = static_cast<uint32_t>(f);
        }
        ImGui::DockSpace(ImGui::GetID("dockSpaceGeo"), ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
        ImGui::EndChild();
        ImGui::EndTable();
    }
    ImGui::End();
    // Reached only for a visible window. When the table could not begin, the layout keeps its
    // defaults.
    plot.EndOfFrame(layout.mapWidth, layout.mapHeight, appGuiSettings.homePosition);
}
