// The geo plot's settings panel (left column of the Geo Plotter window) and
// its status line. The decisions are in GeoPlotPanelLogic.cpp.
#include <cstdio>
#include <string>

#include "app/style/AppGuiTooltip.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "app/style/AppGuiStyle.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "ui/ImGuiCompat.h"

namespace {

// The panel's tooltips show on disabled controls too: they say what the
// control would do.
constexpr ImGuiHoveredFlags kTipFlags = ImGuiHoveredFlags_AllowWhenDisabled;

bool Header(const char* label, uint8_t& open)
{
    // DefaultOpen only takes effect before ImGui has stored a state for the header; after that the
    // flag is rewritten from the result, so headerOpen follows what the user does.
    const bool r = ImGui::CollapsingHeader(label, open != 0 ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    open = r ? 1 : 0;
    return r;
}

// Wheel notches over the last item (which then owns the wheel), inverted
// when the settings say so; 0 when the item is neither hovered nor active.
float ItemWheel()
{
    if (!ImGui::IsItemHovered() && !ImGui::IsItemActive())
        return 0.0f;
    ImGuiCompat::ClaimMouseWheel();
    return ImGuiCompat::ItemMouseWheel(appGuiSettings.bInvertMouseWheel);
}

// While the button is held it reports repeated presses, so holding it keeps stepping.
bool RepeatArrow(const char* id, ImGuiDir dir)
{
    ImGui::PushButtonRepeat(true);
    const bool pressed = ImGui::ArrowButton(id, dir);
    ImGui::PopButtonRepeat();
    return pressed;
}

// One level row: read-only value, wheel, down and up buttons, label.
void LevelRow(const char* inputId, const char* downId, const char* upId, double* value, double step,
              const char* label)
{
    char text[32];
    // The field is read-only and shows the value rounded to a whole number; changes come only from
    // the wheel and the arrows.
    std::snprintf(text, sizeof(text), "%.0f", *value);
    ImGui::SetNextItemWidth(50.0f);
    ImGui::InputText(inputId, text, sizeof(text), ImGuiInputTextFlags_ReadOnly);
    const float w = ItemWheel();
    // Each notch moves by one step, so two notches with step 10 add 20; the value lands in the
    // caller's copy and is checked later by ApplyLevels.
    if (w != 0.0f)
        *value += step * w;
    ImGui::SameLine();
    if (RepeatArrow(downId, ImGuiDir_Down))
        *value -= step;
    ImGui::SameLine();
    if (RepeatArrow(upId, ImGuiDir_Up))
        *value += step;
    ImGui::SameLine();
    ImGui::TextUnformatted(label);
}

}  // namespace

void AppGuiGEOplot::SettingsPanel()
{
    // Records the last item for the test aids.
    const auto item = [this](const char* label) {
        // An item is recorded only when itemPrefix is set.
        if (!itemPrefix.empty())
            AppStateItem((itemPrefix + label).c_str());
    };
    const AppGuiSettings& s = appGuiSettings;
    bool changed = false;

    if (Header("General", headerOpen[0])) {
        ImGui::SeparatorText("View");
        static const char* const kFields[] = {"TEC", "foF2", "HmF2"};
        static const char* const kFieldTips[] = {"Total Electron Content of the ionosphere.\n",
                                                 "Plasma frequency (MHz) of the ionospheric F2-layer.\n",
                                                 "Maximum electron density height of the ionospheric F2-layer.\n"};
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                ImGui::SameLine();
            // The second test means clicking the field that is already shown does not count as a
            // change.
            if (ImGui::RadioButton(kFields[i], shownField == i) && shownField != i) {
                shownField = i;
                changed = true;
            }
            item(kFields[i]);
            AppGuiTooltip(kFieldTips[i], kTipFlags);
        }
        ImGui::SeparatorText("Projection");
        if (ImGui::RadioButton("Rect", projection == 0) && projection != 0) {
            projection = 0;
            changed = true;
        }
        AppGuiTooltip(
            "Equirectangular Projection\n\nMouse Drag to move Planisphere on Longitude.\nShift + Mouse Selection "
            "or Wheel Increment to Zoom.\nRight-Click to set Planisphere at initial settings.\nMouse on Caller "
            "Marker to view Tooltip.\nLeft-Click on Tooltip to view Lookup info.\n",
            kTipFlags);
        ImGui::SameLine();
        // The Azimuthal choice is always disabled, so projection never becomes 1 from this panel.
        ImGui::BeginDisabled(true);
        ImGui::RadioButton("Azimuthal", projection == 1);
        ImGui::EndDisabled();
        AppGuiTooltip("Azimuthal Projection\n\n", kTipFlags);
        ImGui::SeparatorText("Table");
        const int before = tableMode;
        if (ImGui::RadioButton("WSJT-X", tableMode == 0))
            tableMode = 0;
        item("WSJT-X");
        AppGuiTooltip("Show WSJT-X data read from UDP.\n", kTipFlags);
        // The WRTH choice is greyed out unless the WRTH list is enabled in the settings.
        ImGui::BeginDisabled(!s.bWrthList);
        if (ImGui::RadioButton("WRTH", tableMode == 1))
            tableMode = 1;
        item("WRTH");
        ImGui::EndDisabled();
        AppGuiTooltip("Show World Radio TV HandBook.\n", kTipFlags);
        if (ImGui::RadioButton("Memories", tableMode == 2))
            tableMode = 2;
        item("Memories");
        AppGuiTooltip("Show Memories.\n", kTipFlags);
        // The old mode is compared once after all three buttons, so OnTableModeChanged runs once
        // per switch.
        if (tableMode != before) {
            OnTableModeChanged();
            changed = true;
        }
    }

    // While the WSJT-X table is not shown, its header is forced shut and disabled, and Header then
    // stores it as closed.
    if (tableMode != 0)
        ImGui::SetNextItemOpen(false);
    ImGui::BeginDisabled(tableMode != 0);
    if (Header("WSJT-X", headerOpen[1])) {
        bool v = viewAllMsg != 0;
        if (ImGui::Checkbox("View all Msg", &v)) {
            viewAllMsg = v;
            changed = true;
        }
        AppGuiTooltip(
            "If checked, all Callers in the table are displayed.\nOtherwise, only the selected Caller on table is "
            "displayed.\n",
            kTipFlags);
        v = updateFreq != 0;
        if (ImGui::Checkbox("Update Freq", &v))
            updateFreq = v;
        item("Update Freq");
        AppGuiTooltip("Update the frequency with the latest frequency decoded by WSJT-X.\n", kTipFlags);
        v = clearMsgOnFreq != 0;
        if (ImGui::Checkbox("Clear Msg on Freq", &v))
            clearMsgOnFreq = v;
        item("Clear Msg on Freq");
        AppGuiTooltip("Clear the table when the frequency changes.\n", kTipFlags);
        v = deleteMsg != 0;
        if (ImGui::Checkbox("Delete Msg ", &v)) {
            deleteMsg = v;
            changed = true;
        }
        item("Delete Msg");
        AppGuiTooltip(
            "Delete callers from table if timeout is reached\nafter no further messages have been received.\n",
            kTipFlags);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(50.0f);
        int index = deleteTimeoutIndex;
        // The combo keeps an index from 0 to 6 into the listed minute values, not the minutes
        // themselves.
        if (ImGui::Combo("Min", &index, "1\0" "2\0" "5\0" "10\0" "20\0" "30\0" "60\0"))
            deleteTimeoutIndex = index;
        if (ImGui::Button("Delete All"))
            ResetWSJTXTable();
        ImGui::BeginDisabled(!s.bQrzLookup);
        bool undocked = lookupDocked == 0;
        // The check box shows the opposite of lookupDocked, so checking it sets lookupDocked to 0.
        if (ImGui::Checkbox("Undock QRZ Lookup", &undocked))
            lookupDocked = undocked ? 0 : 1;
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
            lookupWindowToFront = 1;
        ImGui::EndDisabled();
        // The tooltip text changes with the dock state, and the right-click hint only appears
        // while the lookup is undocked.
        AppGuiTooltip(lookupDocked == 0 ? "Right-click to bring window to front.\n"
                                        : "Undock the lookup section from the Geo Plotter window.\n",
                      kTipFlags);
    }
    ImGui::EndDisabled();

    if (tableMode != 1)
        ImGui::SetNextItemOpen(false);
    ImGui::BeginDisabled(tableMode != 1);
    if (Header("WRTH", headerOpen[2])) {
        bool v = wrthTimeFilter != 0;
        if (ImGui::Checkbox("Time Filter", &v)) {
            wrthTimeFilter = v;
            wrthRefilter = 1;
            changed = true;
        }
        AppGuiTooltip("If checked Program is filtered by Time and Day Of Week.\n", kTipFlags);
        v = wrthFreqFilter != 0;
        if (ImGui::Checkbox("Frequency Filter", &v)) {
            wrthFreqFilter = v;
            wrthRefilter = 1;
            changed = true;
        }
        AppGuiTooltip("If checked Program is filtered by Frequency.\n", kTipFlags);
    }
    ImGui::EndDisabled();

    if (Header("Data Time", headerOpen[3]) && noaaExchange != nullptr) {
        // liveAtStart is captured before the check boxes run, so the UTC box is enabled or
        // disabled by the mode this frame began with, even if Browse Time is toggled in this
        // frame.
        const uint8_t liveAtStart = noaaExchange->live;
        // The section edits local copies and sends them once through CommitDataTime when anything
        // changed.
        uint8_t live = noaaExchange->live, keep = noaaExchange->keepAllFiles, utc = utcTime;
        bool sectionChanged = false;
        bool keepBox = keep != 0;
        if (ImGui::Checkbox("Save all nc files", &keepBox)) {
            keep = keepBox;
            sectionChanged = true;
        }
        AppGuiTooltip("Save previous forecast files.\n", kTipFlags);
        bool browse = live == 0;
        if (ImGui::Checkbox("Browse Time", &browse)) {
            live = browse ? 0 : 1;
            sectionChanged = true;
        }
        AppGuiTooltip(
            "Allows you to explore data over time (UTC used).\nNew nc files may be downloaded and this may take "
            "time.\n",
            kTipFlags);
        ImGui::BeginDisabled(live == 1);
        ImGui::SetNextItemWidth(50.0f);
        ImGui::Combo("Step Minutes", &timeStepIndex, "5\0" "15\0" "30\0" "60\0" "180\0");
        // An index outside the table falls back to the first step.
        const int step = kGeoTimeStepMinutes[timeStepIndex >= 0 && timeStepIndex < kGeoTimeStepCount ? timeStepIndex : 0];
        const float frame = ImGui::GetFrameHeight();
        char text[64];
        const AppDateTime& t = plotTime->dt;
        std::snprintf(text, sizeof(text), "%02d:%02d", t.nHour, t.nMinute);
        ImGui::SetNextItemWidth(80.0f);
        if (ImGui::InputText("##TimeNetCDF", text, sizeof(text), ImGuiInputTextFlags_EnterReturnsTrue)) {
            // The section counts as changed even when EnterTimeText rejects the text;
            // CommitDataTime then sends the unchanged time again.
            EnterTimeText(text);
            sectionChanged = true;
        }
        item("##TimeNetCDF");
        float w = ItemWheel();
        if (w != 0.0f) {
            // A notch while the field is being edited only ends the edit; the next notch steps the
            // time. The step is truncated toward zero, so 15 minutes times a half notch steps 7.
            if (ImGui::IsItemActive()) {
                ImGui::ClearActiveID();
            } else {
                StepPlotTime(static_cast<int>(step * w));
                sectionChanged = true;
            }
        }
        ImGui::SameLine();
        ImGui::PushButtonRepeat(true);
        if (ImGui::ArrowButton("##Downtime", ImGuiDir_Down)) {
            StepPlotTime(-step);
            sectionChanged = true;
        }
        ImGui::SameLine();
        if (ImGui::ArrowButton("##Uptime", ImGuiDir_Up)) {
            StepPlotTime(step);
            sectionChanged = true;
        }
        ImGui::PopButtonRepeat();
        ImGui::SameLine();
        ImGui::TextUnformatted("Time");
        // %02d is only a minimum width, so a four-digit year prints in full and EnterDateText can
        // read it back at offset 6.
        std::snprintf(text, sizeof(text), "%02d/%02d/%02d", plotTime->dt.nDay, plotTime->dt.nMonth, plotTime->dt.nYear);
        ImGui::SetNextItemWidth(80.0f);
        if (ImGui::InputText("##DateNetCDF", text, sizeof(text), ImGuiInputTextFlags_EnterReturnsTrue)) {
            EnterDateText(text);
            sectionChanged = true;
        }
        item("##DateNetCDF");
        w = ItemWheel();
        if (w != 0.0f) {
            if (ImGui::IsItemActive()) {
                ImGui::ClearActiveID();
            } else {
                // 1440 minutes is one day per notch.
                StepPlotTime(static_cast<int>(1440 * w));
                sectionChanged = true;
            }
        }
        ImGui::SameLine();
        ImGui::PushButtonRepeat(true);
        if (ImGui::ArrowButton("##Downdate", ImGuiDir_Down)) {
            StepPlotTime(-1440);
            sectionChanged = true;
        }
        ImGui::SameLine();
        if (ImGui::ArrowButton("##Update", ImGuiDir_Up)) {
            StepPlotTime(1440);
            sectionChanged = true;
        }
        ImGui::PopButtonRepeat();
        ImGui::SameLine();
        ImGui::TextUnformatted("Date");
        (void)frame;
        ImGui::EndDisabled();
        ImGui::BeginDisabled(liveAtStart == 0);
        bool utcBox = utc != 0;
        if (ImGui::Checkbox(utcTime != 0 ? "UTC Time" : "Local Time", &utcBox)) {
            utc = utcBox;
            sectionChanged = true;
        }
        ImGui::EndDisabled();
        AppGuiTooltip("Type of time to use.\nUTC Time is used when browsing time.\n ", kTipFlags);
        if (sectionChanged)
            CommitDataTime(live, keep, utc);
        if ((noaaExchange->lastResult & 0x2) != 0)
            ImGui::TextColored(AppGuiGetColorVec4(AppGuiCol_NotifyText), "Forecast not available!");
    }

    if (Header("Graphics", headerOpen[4])) {
        ImGui::SeparatorText("Levels");
        // The panel works on a copy of all six levels, LevelRow edits the pair for the shown
        // field, and ApplyLevels stores the copy only if all six values are in range; for example,
        // TEC Max stepped from 100 to 101 is dropped and shows 100 again on the next frame.
        double c[6] = {tecMin, tecMax, fof2Min, fof2Max, hmf2Min, hmf2Max};
        char heading[32];
        if (shownField == 0) {
            std::snprintf(heading, sizeof(heading), "%s (TECu)", "TEC");
            ImGui::TextUnformatted(heading);
            LevelRow("##maxtec", "TecMaxP", "TecMaxU", &c[1], 1.0, "Max");
            LevelRow("##mintec", "TecMinP", "TecMinU", &c[0], 1.0, "Min");
        } else if (shownField == 1) {
            std::snprintf(heading, sizeof(heading), "%s (MHz)", "foF2");
            ImGui::TextUnformatted(heading);
            LevelRow("##maxNMF2", "NMF2MaxP", "NMF2MaxU", &c[3], 1.0, "Max");
            LevelRow("##minNMF2", "NMF2MinP", "NMF2MinU", &c[2], 1.0, "Min");
        } else {
            std::snprintf(heading, sizeof(heading), "%s (km)", "HmF2");
            ImGui::TextUnformatted(heading);
            LevelRow("##maxHMF2", "HMF2MaxP", "HMF2MaxU", &c[5], 10.0, "Max");
            LevelRow("##minHMF2", "HMF2MinP", "HMF2MinU", &c[4], 10.0, "Min");
        }
        if (ApplyLevels(c))
            changed = true;
        ImGui::SeparatorText("Color");
        if (ImGui::RadioButton("Blue to Red", paletteChoice == 0) && paletteChoice != 0) {
            paletteChoice = 0;
            changed = true;
        }
        if (ImGui::RadioButton("Green to Red", paletteChoice == 1) && paletteChoice != 1) {
            paletteChoice = 1;
            changed = true;
        }
        ImGui::SeparatorText("Background");
        // A background change only asks for a redraw; it does not set changed.
        if (ImGui::RadioButton("Dark", backgroundLevel == 0) && backgroundLevel != 0) {
            backgroundLevel = 0;
            redrawRequest = 1;
        }
        if (ImGui::RadioButton("Light", backgroundLevel == 255) && backgroundLevel != 255) {
            backgroundLevel = 255;
            redrawRequest = 1;
        }
    }
    if (changed)
        redrawRequest = 1;
}

namespace {

// Text right-aligned to end at x (window coordinates of the content).
void TextEndingAt(const std::string& text, float startX, float endX)
{
    const float w = ImGui::CalcTextSize(text.c_str()).x;
    // The text is placed so that it ends at endX, but it never starts left of startX; with endX
    // 300 and a width of 120 it starts at 180.
    ImGui::SetCursorPosX(std::max(startX, endX - w));
    ImGui::TextUnformatted(text.c_str());
}

}  // namespace

void AppGuiGEOplot::StatusLine()
{
    // Following the live file runs first, so the time shown below is already the followed one.
    LiveFollow();
    const float start = ImGui::GetCursorPosX();
    const float full = ImGui::GetContentRegionAvail().x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The line has two columns: the value and the position end just before the middle, and the
    // time and the frequency end at the right edge.
    const float half = start + full * 0.5f - spacing;
    const std::string value = StatusValueText(appGuiSettings.bNoaaDownload);
    const std::string time = PlotTimeText() + (utcTime != 0 ? " UTC" : " Local");
    TextEndingAt(value, start, half);
    // Where the forecast read stands, for the test aids (a script waits for
    // the grids of a file to come): asked for and not come back, or to be
    // asked for at this frame's end (a new file, or a window shown again
    // after its read was stopped), and then whether the reader holds the
    // program's one read at a time ("turn") or waits for it ("queued"), and
    // whether its forked copy reads the file ("copy"); or the last read
    // asked for come back and taken ("read"), never before.
    if (!itemPrefix.empty() && forecastPosted != 0) {
        // ForecastReading is asked once, and the same answer is used for both tests below.
        const bool reading = ForecastReading();
        if (reading || ForecastReadDue())
            AppStateItem((itemPrefix + "forecast/reading").c_str());
        else if (forecastTaken == forecastPosted)
            AppStateItem((itemPrefix + "forecast/read").c_str());
        if (reading) {
            AppStateItem((itemPrefix + (forecastReader->reading.load() ? "forecast/turn" : "forecast/queued")).c_str());
            if (forecastReader->readerPid.load() != 0)
                AppStateItem((itemPrefix + "forecast/copy").c_str());
        }
    }
    ImGui::SameLine();
    TextEndingAt(time, start, start + full);
    char number[64] = "";
    // Without a caller table the frequency shows as 0; otherwise the dial frequency is loaded from
    // the atomic and shown in kHz with 3 decimals.
    const uint32_t dial = callerTable != nullptr ? callerTable->dialFrequency.load() : 0;
    FormatFloatWithLocalSetting(number, sizeof(number), dial / 1000.0, 3, false);
    TextEndingAt(StatusPositionText(), start, half);
    ImGui::SameLine();
    TextEndingAt(std::string(number) + "kHz", start, start + full);
}
