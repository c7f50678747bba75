// The sub-channel control panel drawn by the plot child every frame: mode
// row, IF-bandwidth column, averaging and level-scale column, the
// sub-spectrum plot, S-meter with squelch and peak/RMS choice, the AGC,
// noise reduction, notch and blanker groups and the audio group. The
// controls write the window's sub-channel settings; the window's per-frame
// step pushes them to the channel. Only the mode row and the IF column call
// the channel, through the view.
#include <algorithm>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "base/DemodCode.h"
#include "app/style/AppGuiStyle.h"
#include "app/style/AppGuiTooltip.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "app/core/AppGuiFrameShared.h"
#include "ui/ImGuiCompat.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/subchannel/AppGuiPlotSubSpectrum.h"
#include "channel/subchannel/AppGuiSubchannelView.h"
#include "channel/subchannel/RdsPanel.h"
#include "channel/dab/AppGuiDabPanels.h"
#include "channel/subchannel/SubPanelLayout.h"
#include "channel/subchannel/SubPanelModel.h"

namespace {

// A button drawn in the "Custom Button" colours while marked.
bool MarkedButton(const char* label, ImVec2 size, bool marked)
{
    // The three colours are pushed only when marked and popped with the same count, so the style
    // stack stays balanced.
    if (marked) {
        ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(AppGuiCol_CustomButton));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, AppGuiGetColorU32(AppGuiCol_CustomButtonHovered));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, AppGuiGetColorU32(AppGuiCol_CustomButtonActive));
    }
    const bool pressed = ImGui::Button(label, size);
    if (marked)
        ImGui::PopStyleColor(3);
    return pressed;
}

// A switch: toggles the flag.
bool Switch(const char* label, bool* flag, ImVec2 size = ImVec2(50, 20))
{
    // Returns true on the click that toggled the flag.
    if (MarkedButton(label, size, *flag)) {
        *flag = !*flag;
        return true;
    }
    return false;
}

// The wheel over the last item changes an integer within lo ... hi.
bool WheelInt(int32_t* value, int32_t lo, int32_t hi)
{
    // The wheel is claimed while the item is hovered or active. It changes the value only while
    // the item is hovered and the wheel moved. The function returns false when the clamped result
    // equals the old value, for example at hi.
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGuiCompat::ClaimMouseWheel();
    const float wheel = ImGuiCompat::ItemMouseWheel();
    if (!ImGui::IsItemHovered() || wheel == 0.0f)
        return false;
    const int32_t v = SubWheelClamp(*value, wheel, appGuiSettings.bInvertMouseWheel, lo, hi);
    if (v == *value)
        return false;
    *value = v;
    return true;
}

// Works on a plain int copy because ImGui's slider takes int. Typing is off and the value is
// always clamped. The wheel can change the value on the same frame, and either change returns
// true.
bool SliderInt(const char* id, int32_t* value, int32_t lo, int32_t hi, const char* format, float width)
{
    ImGui::SetNextItemWidth(width);
    int v = *value;
    bool changed = ImGui::SliderInt(id, &v, lo, hi, format, ImGuiSliderFlags_NoInput | ImGuiSliderFlags_AlwaysClamp);
    if (changed)
        *value = v;
    changed |= WheelInt(value, lo, hi);
    return changed;
}

// Item names take the form "<window name>/sub/<what>" and are recorded only while state-dump items
// are enabled.
void SubItem(const CAppGuiChannelSingle& w, const std::string& what)
{
    if (AppStateItemsEnabled())
        AppStateItem((w.name + "/sub/" + what).c_str());
}

// The visible rectangle of the current child window (its inner area cut to
// what its parents show), named for the state dump.
void PanelItem(const CAppGuiChannelSingle& w, const char* what)
{
    // Nothing is recorded for a hidden or skipped window, or when there is no current window.
    if (!AppStateItemsEnabled())
        return;
    const ImGuiWindow* win = ImGui::GetCurrentWindowRead();
    if (win == nullptr || win->Hidden || win->SkipItems)
        return;
    AppStateItemRect((w.name + "/sub/panel/" + what).c_str(), win->InnerClipRect.Min, win->InnerClipRect.Max);
}

// Copies the style values that the layout helpers need, so those helpers do no ImGui calls of
// their own.
SubPanelMetrics Metrics()
{
    const ImGuiStyle& st = ImGui::GetStyle();
    SubPanelMetrics m;
    m.itemSpacingX = st.ItemSpacing.x;
    m.itemSpacingY = st.ItemSpacing.y;
    m.windowPaddingX = st.WindowPadding.x;
    m.windowPaddingY = st.WindowPadding.y;
    m.framePaddingX = st.FramePadding.x;
    m.textHeight = ImGui::GetTextLineHeight();
    m.frameHeight = ImGui::GetFrameHeight();
    m.scrollbarSize = st.ScrollbarSize;
    return m;
}

// Stated widths of the AGC, NR, Notch and NB tabs in that order. SubTabWidth weighs each against
// its label's text width.
constexpr float kTabStatedWidths[4] = {85.0f, 55.0f, 70.0f, 55.0f};

}  // namespace

// ------------------------------------------------------------------ layout

float CAppGuiPlotSubSpectrum::PanelHeight(float width)
{
    // Works out the panel height for a given width. As a side effect it stores tabWidths, tabRows
    // and agcRows, which DrawParameterArea reads later. The tabs therefore follow the last width
    // passed here.
    CAppGuiChannelSingle& w = Window();
    const SubPanelMetrics m = Metrics();
    // DAB has its own layout. A scroll bar's height is added when the info area is narrower than
    // its least width.
    if (w.record->nDemodCode == EDEMOD_DAB)
    {
        const float need = DabInfoAreaNeed(w), least = DabInfoAreaLeast(w);
        const float info = SubDabInfoWidth(m, width, need, least);
        return SubDabPanelHeight(m, info < need) + (info < least ? m.scrollbarSize : 0.0f);
    }
    const float sp = m.itemSpacingX;
    const FirSetRow* rows = w.GetFilterSet(0);
    const int32_t count = SubIfRowCount(rows);
    const int32_t cur = w.record->nIfBwRow;
    // The current row is null when the IF row index lies outside the table. SubRdsSwitchShown then
    // decides without it.
    const FirSetRow* row = (count > 0 && cur >= 0 && cur < count) ? &rows[cur] : nullptr;
    const bool rds = SubRdsSwitchShown(w.record->nDemodCode, row);
    // A column narrower than it needs scrolls sideways: its content keeps
    // the needed width and the panel grows by the scroll bar.
    const SubAnalogSplit aw = AnalogWidths(width);
    // Below its needed width the demod column scrolls. The tab and AGC layouts are then worked out
    // for the needed width, not the visible one.
    const bool scrolls = aw.demod < aw.demodNeed;
    const float demod = std::max(aw.demod, aw.demodNeed);
    // These labels must match the ones DrawParameterArea draws, or the tab widths measured here
    // will not fit the buttons.
    const std::string labels[4] = {
        SubAgcTabLabel(parameterTab == 0, w.set.agcMode, w.set.agcThreshold, w.set.agcManualGain),
        SubGroupTabLabel("NR", parameterTab == 1, w.nrOn, w.nrLevel),
        SubGroupTabLabel("Notch", parameterTab == 2, w.notchOn, w.notchLevel),
        SubGroupTabLabel("NB", parameterTab == 3, w.subNbOn, w.subNbLevel),
    };
    for (int k = 0; k < 4; ++k)
        tabWidths[k] = SubTabWidth(kTabStatedWidths[k], ImGui::CalcTextSize(labels[k].c_str()).x, m.framePaddingX);
    // tabRows[3] + 1 is passed as the row count, taking the last tab's row as the highest.
    const std::vector<int32_t> r = SubTabRows(tabWidths, 4, m.frameHeight, sp, demod);
    for (int k = 0; k < 4; ++k)
        tabRows[k] = r[static_cast<size_t>(k)];
    agcRows = SubAgcButtonRows(m, demod);
    return SubPanelHeight(m, count, rds, tabRows[3] + 1, agcRows) + (scrolls ? m.scrollbarSize : 0.0f);
}

SubAnalogSplit CAppGuiPlotSubSpectrum::AnalogWidths(float width) const
{
    // Splits the width right of the IF column among the optional middle part and the demod column.
    const CAppGuiChannelSingle& w = Window();
    const SubPanelMetrics m = Metrics();
    const float sp = m.itemSpacingX;
    SubAnalogParts p;
    // Right of the IF column and its spacing.
    p.room = width - (4.0f * sp + 60.0f) - sp;
    // Room for the RDS text is asked for only in WFM.
    p.rdsText = w.record->nDemodCode == EDEMOD_WFM ? RdsTextMinWidth() : 0.0f;
    // The middle part is the memory list, the RDS constellation, or the averaging column plus the
    // plot, in that order of precedence, as in DrawAnalogPanel.
    if (w.memoryListShown) {
        p.stated = 330.0f + 35.0f + sp;
    } else if (view->rdsShown) {
        p.stated = 250.0f + 35.0f + sp;
        p.least = kSubRdsConstellationMinWidth;
        p.textFirst = true;
    } else {
        // The fixed part is the averaging column at its collapsed or full width, plus a spacing,
        // matching DrawAvgColumn's child width.
        p.fixed = (levelColumnCollapsed ? static_cast<float>(static_cast<int>(3.0f * sp + 35.0f)) : 120.0f) + sp;
        p.stated = 250.0f;
        // The plot can be read while its bandwidth label fits, with a
        // spacing either side.
        p.least = ImGui::CalcTextSize(BandwidthLabel().c_str()).x + 2.0f * sp;
    }
    return SubSplitAnalog(m, p);
}

void CAppGuiPlotSubSpectrum::Draw(ImVec2 size, float* data)
{
    CAppGuiChannelSingle& w = Window();
    // The root window's visible rectangle is recorded for the state dump before anything is drawn.
    if (AppStateItemsEnabled()) {
        const ImGuiWindow* root = ImGui::GetCurrentWindowRead();
        if (root != nullptr && (root = root->RootWindow) != nullptr)
            AppStateItemRect((w.name + "/sub/panel/window").c_str(), root->InnerClipRect.Min,
                             root->InnerClipRect.Max);
    }
    // Mode row.
    DrawModeRow();
    // DAB panels or the analog panel.
    if (w.record->nDemodCode == EDEMOD_DAB) {
        // The DAB branch returns before panelMax is set.
        rects.panelMin = ImGui::GetCursorScreenPos();
        DrawDabPanels(w, size, data);
        return;
    }
    // The panel takes the given height, or what is left of the window.
    const float h = std::max(60.0f, std::min(size.y, ImGui::GetContentRegionAvail().y));
    // The rounding is pushed around the whole analog panel, so every child window inside it is
    // rounded.
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 5.0f);
    rects.panelMin = ImGui::GetCursorScreenPos();
    DrawAnalogPanel(ImVec2(size.x, h), data);
    // The panel's right edge comes from the last item, the demod column. Its bottom is the top
    // plus the height used.
    rects.panelMax = ImVec2(ImGui::GetItemRectMax().x, rects.panelMin.y + h);
    ImGui::PopStyleVar();
    if (AppStateItemsEnabled())
        AppStateItemRect((w.name + "/sub/panel/all").c_str(), rects.panelMin, rects.panelMax);
}

void CAppGuiPlotSubSpectrum::DrawModeRow()
{
    CAppGuiChannelSingle& w = Window();
    // The button rectangles, labels and enabled flags are rebuilt every frame at n entries. When
    // the table cannot begin, they stay zeroed.
    const int32_t n = std::clamp<int32_t>(w.modeCount, 0, kChannelModeListMax);
    rects.modeButtons.assign(static_cast<size_t>(n), ImVec4(0, 0, 0, 0));
    rects.modeLabels.assign(static_cast<size_t>(n), std::string());
    rects.modeEnabled.assign(static_cast<size_t>(n), false);
    if (n == 0 || !ImGui::BeginTable("Mode", n))
        return;
    const int32_t current = w.record->nDemodCode;
    for (int32_t i = 0; i < n; ++i) {
        ImGui::TableNextColumn();
        const int32_t code = w.modeList[i];
        const std::string label = SubModeLabel(code, w.cwReversed, w.rttyReversed, w.quadratureSam);
        // DAB is offered only when SubDabAllowed accepts the pair state and the sample rate.
        const bool enabled = code != EDEMOD_DAB || SubDabAllowed(w.IsPair(), w.record->nSampleRate);
        // IDs are pushed per index so buttons with equal labels stay distinct.
        ImGui::PushID(i);
        if (!enabled)
            ImGui::BeginDisabled();
        // A width of -FLT_MIN fills the table column.
        const bool clicked = MarkedButton(label.c_str(), ImVec2(-FLT_MIN, 0), code == current);
        if (!enabled)
            ImGui::EndDisabled();
        rects.modeButtons[static_cast<size_t>(i)] =
            ImVec4(ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                   ImGui::GetItemRectMax().y);
        rects.modeLabels[static_cast<size_t>(i)] = label;
        rects.modeEnabled[static_cast<size_t>(i)] = enabled;
        SubItem(w, std::string("mode/") + EDemodCodeName(code));
        // Right click: the popup that updates the selected memory's mode.
        if (enabled && !appGuiSettings.bAutoUpdateMemoryMode && ImGui::IsItemClicked(ImGuiMouseButton_Right))
            modePopupEntry = i;
        if (enabled)
            w.MemoryModeButtonMenu(code, label.c_str());
        if (clicked) {
            // A second click on the active CW, RTTY or SAM button toggles its
            // variant.
            if (code == current) {
                if (code == EDEMOD_CW)
                    w.cwReversed = !w.cwReversed;
                else if (code == EDEMOD_RTTY)
                    w.rttyReversed = !w.rttyReversed;
                else if (code == EDEMOD_SAM)
                    w.quadratureSam = !w.quadratureSam;
            }
            // The memory is told of the mode only when SetModo reports success.
            if (view->SetModo(i))
                w.MemoryModeChosen(code);
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void CAppGuiPlotSubSpectrum::DrawAnalogPanel(ImVec2 size, float* data)
{
    CAppGuiChannelSingle& w = Window();
    const float height = size.y;
    // The optional parts give way in a narrow window (AnalogWidths, the
    // rule in SubPanelLayout.h).
    const SubAnalogSplit widths = AnalogWidths(ImGui::GetContentRegionAvail().x);
    // These flags are reset every frame and set only for the parts actually drawn. Other code can
    // then tell what is on screen.
    rdsTextShown = widths.rdsText;
    constellationShown = false;
    plotShown = false;
    DrawIfColumn(height);
    ImGui::SameLine();
    // Only one middle part is drawn. The constellation and the plot are left out when the split
    // gives them no width.
    if (w.memoryListShown) {
        const ImVec2 sz(widths.middle, height);
        ImGui::BeginChild("MEMchild", sz, false, ImGuiWindowFlags_NoScrollbar);
        w.DrawMemoryPanel(ImGui::GetContentRegionAvail());
        ImGui::EndChild();
        ImGui::SameLine();
    } else if (view->rdsShown) {
        constellationShown = widths.middle > 0.0f;
        if (constellationShown) {
            DrawRdsConstellation(w.rds, ImVec2(widths.middle, height), w.freqSel.DecimalPoint(),
                                 w.freqSel.GroupSeparator());
            ImGui::SameLine();
        }
    } else {
        DrawAvgColumn(height);
        ImGui::SameLine();
        plotShown = widths.middle > 0.0f;
        if (plotShown) {
            DrawSubSpectrum(ImVec2(widths.middle, height), data);
            ImGui::SameLine();
        }
    }
    // The demod column takes whatever width remains. It is told its needed width so it can scroll
    // when narrower.
    DrawDemodColumn(ImVec2(ImGui::GetContentRegionAvail().x, height), widths.demodNeed);
}

// --------------------------------------------------------------- IF column

void CAppGuiPlotSubSpectrum::DrawIfColumn(float height)
{
    // The column width of 4 spacings plus 60 must stay equal to the one AnalogWidths subtracts.
    CAppGuiChannelSingle& w = Window();
    const ImGuiStyle& st = ImGui::GetStyle();
    ImGui::BeginChild("BWchild", ImVec2(4.0f * st.ItemSpacing.x + 60.0f, height), true,
                      ImGuiWindowFlags_NoScrollbar);
    const float tw = ImGui::CalcTextSize("IFBW").x;
    ImGui::SetCursorPosX((ImGui::GetWindowWidth() - tw) * 0.5f);
    ImGui::TextUnformatted("IFBW");
    const FirSetRow* rows = w.GetFilterSet(0);
    const int32_t count = SubIfRowCount(rows);
    rects.ifRows.assign(static_cast<size_t>(count), ImVec4(0, 0, 0, 0));
    rects.ifLabels.assign(static_cast<size_t>(count), std::string());
    PanelItem(w, "BW");
    // The rows sit close together so that seven of them stay clear of the
    // switches at the bottom.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(st.CellPadding.x, kSubIfRowPadding));
    // The tight cell padding is popped right after BeginTable, so it applies to this table alone.
    const bool table = ImGui::BeginTable("BW", 1);
    ImGui::PopStyleVar();
    if (table) {
        // With no rows, one placeholder button is drawn, and the loop breaks before any rectangle
        // is recorded. The row vectors then stay empty.
        for (int32_t r = 0; r < count || (count == 0 && r == 0); ++r) {
            ImGui::TableNextColumn();
            const std::string label = count > 0 ? SubIfRowLabel(&rows[r]) : SubIfRowLabel(nullptr);
            ImGui::PushID(r);
            // The marked row is the window's current IF row.
            const bool clicked = MarkedButton(label.c_str(), ImVec2(60, 20), count > 0 && r == w.record->nIfBwRow);
            ImGui::PopID();
            if (count == 0)
                break;
            rects.ifRows[static_cast<size_t>(r)] = ImVec4(ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                                         ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y);
            rects.ifLabels[static_cast<size_t>(r)] = label;
            SubItem(w, "ifbw/" + std::to_string(r));
            // A row click hides the memory list and RDS view. The bandwidth is applied only when
            // there is a rate index and the channel accepts that row for it.
            if (clicked) {
                w.memoryListShown = false;
                view->rdsShown = false;
                const int32_t rate = view->RateIndex();
                if (rate >= 0 && w.Dsp()->CheckSubchIFBandwidth(rate, 0, r))
                    view->SetIFBandwidth(r);
            }
        }
        ImGui::EndTable();
    }
    const SubPanelMetrics m = Metrics();
    const float columnHeight = ImGui::GetWindowHeight();
    const int32_t cur = w.record->nIfBwRow;
    const FirSetRow* row = (count > 0 && cur >= 0 && cur < count) ? &rows[cur] : nullptr;
    // When the RDS switch turns on or off, the memory list is hidden.
    if (SubRdsSwitchShown(w.record->nDemodCode, row)) {
        // The RDS switch and M-List button are placed by the column height so they sit at its
        // bottom whatever the row count.
        ImGui::SetCursorPosY(SubRdsTop(m, columnHeight));
        if (Switch("RDS", &view->rdsShown, ImVec2(60, 20)))
            w.memoryListShown = false;
        SubItem(w, "rds");
    }
    ImGui::SetCursorPosY(SubMListTop(m, columnHeight));
    // The memory list is reloaded on every click, including the one that hides it.
    if (MarkedButton("M-List", ImVec2(60, 20), w.memoryListShown)) {
        w.ReloadMemoryList();
        w.memoryListShown = !w.memoryListShown;
        view->rdsShown = false;
    }
    SubItem(w, "mlist");
    ImGui::EndChild();
}

// ------------------------------------------------- averaging and level scale

void CAppGuiPlotSubSpectrum::DrawAvgColumn(float height)
{
    // The collapsed width is truncated to whole pixels. For example, 8 px spacing gives 59.
    CAppGuiChannelSingle& w = Window();
    const ImGuiStyle& st = ImGui::GetStyle();
    const float narrow = static_cast<float>(static_cast<int>(3.0f * st.ItemSpacing.x + 35.0f));
    ImGui::BeginChild("AVGchild", ImVec2(levelColumnCollapsed ? narrow : 120.0f, height), false,
                      ImGuiWindowFlags_NoScrollbar);
    // The collapse toggle flips the state after this frame's width has been chosen, so the new
    // width shows on the next frame.
    if (ImGui::ArrowButton("Down", levelColumnCollapsed ? ImGuiDir_Right : ImGuiDir_Left))
        levelColumnCollapsed = !levelColumnCollapsed;
    SubItem(w, "avgToggle");
    ImGui::BeginChild("AVGchild2", ImVec2(0, 0), true, ImGuiWindowFlags_NoScrollbar);
    if (ImGui::BeginTable("tabsubchild", 2)) {
        // When collapsed, only the averaging column is filled, and the second column gets no
        // initial width.
        ImGui::TableSetupColumn("1", ImGuiTableColumnFlags_WidthFixed, levelColumnCollapsed ? narrow : 30.0f);
        ImGui::TableSetupColumn("2", ImGuiTableColumnFlags_WidthStretch,
                                levelColumnCollapsed ? 0.0f
                                                     : static_cast<float>(static_cast<int>(120.0f - st.ItemSpacing.x)));
        ImGui::TableNextColumn();
        ImGui::TextUnformatted("AVG");
        // Averaging is stored as a float but edited as an integer from 1 to 20.
        int avg = static_cast<int>(w.set.subSpectrumAveraging);
        const float sh = std::max(20.0f, ImGui::GetContentRegionAvail().y);
        if (ImGui::VSliderInt("##avg", ImVec2(20, sh), &avg, 1, 20, "%d", ImGuiSliderFlags_NoInput))
            w.set.subSpectrumAveraging = static_cast<float>(avg);
        // The wheel starts from the value the slider left, so a drag and a wheel step on the same
        // frame combine.
        int32_t a = avg;
        if (WheelInt(&a, 1, 20))
            w.set.subSpectrumAveraging = static_cast<float>(a);
        if (!levelColumnCollapsed) {
            ImGui::TableNextColumn();
            ImGui::TextUnformatted("Graphics");
            ImGui::TextUnformatted("Ref(dBm)");
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.0f", w.set.subRefLevel);
            ImGui::SetNextItemWidth(40);
            ImGui::InputText("##reflev", buf, sizeof buf, ImGuiInputTextFlags_ReadOnly);
            if (ImGui::IsItemHovered()) {
                ImGuiCompat::ClaimMouseWheel();
                // Each wheel notch moves the reference level by 10 dB. Fractions are truncated, so
                // a half notch gives a step of 0.
                const float wheel = ImGuiCompat::ItemMouseWheel(appGuiSettings.bInvertMouseWheel);
                if (wheel != 0.0f)
                    w.set.subRefLevel = SubRefLevelStep(w.set.subRefLevel, 10.0f * static_cast<float>(
                                                                                     static_cast<int>(wheel)));
            }
            // Held arrows repeat, stepping 10 dB per repeat through SubRefLevelStep.
            ImGui::PushButtonRepeat(true);
            if (ImGui::ArrowButton("Down", ImGuiDir_Down))
                w.set.subRefLevel = SubRefLevelStep(w.set.subRefLevel, -10.0f);
            ImGui::SameLine();
            if (ImGui::ArrowButton("Up", ImGuiDir_Up))
                w.set.subRefLevel = SubRefLevelStep(w.set.subRefLevel, 10.0f);
            ImGui::PopButtonRepeat();
            ImGui::TextUnformatted("dB/div");
            std::snprintf(buf, sizeof buf, "%.0f", w.set.subDbPerDiv);
            ImGui::SetNextItemWidth(40);
            ImGui::InputText("##scale", buf, sizeof buf, ImGuiInputTextFlags_ReadOnly);
            if (ImGui::IsItemHovered()) {
                ImGuiCompat::ClaimMouseWheel();
                const float wheel = ImGuiCompat::ItemMouseWheel(appGuiSettings.bInvertMouseWheel);
                // The scale moves one step per wheel notch through SubDbPerDivStep, also
                // truncated.
                if (wheel != 0.0f)
                    w.set.subDbPerDiv = SubDbPerDivStep(w.set.subDbPerDiv, static_cast<int>(wheel));
            }
            ImGui::PushButtonRepeat(true);
            // The "_Down" and "_Up" IDs keep these arrows apart from the reference-level arrows in
            // the same table.
            if (ImGui::ArrowButton("_Down", ImGuiDir_Down))
                w.set.subDbPerDiv = SubDbPerDivStep(w.set.subDbPerDiv, -1);
            ImGui::SameLine();
            if (ImGui::ArrowButton("_Up", ImGuiDir_Up))
                w.set.subDbPerDiv = SubDbPerDivStep(w.set.subDbPerDiv, 1);
            ImGui::PopButtonRepeat();
            ImGui::Checkbox("Y Axis", &w.set.subYAxis);
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    ImGui::EndChild();
}

// ----------------------------------------------------- S-meter and groups

void CAppGuiPlotSubSpectrum::DrawDemodColumn(ImVec2 size, float need)
{
    // need is the column's needed width from AnalogWidths.
    CAppGuiChannelSingle& w = Window();
    const ImGuiStyle& st = ImGui::GetStyle();
    // Narrower than its controls need (a very narrow window): the column
    // scrolls sideways over content of the needed width, above its scroll
    // bar (PanelHeight added its height).
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar;
    // When narrower than needed, the content is set to the needed width, and to the height less a
    // scroll bar. A horizontal scroll bar replaces the no-scrollbar flag.
    if (size.x < need) {
        ImGui::SetNextWindowContentSize(ImVec2(need, std::max(1.0f, size.y - st.ScrollbarSize)));
        flags = ImGuiWindowFlags_HorizontalScrollbar;
    }
    ImGui::BeginChild("DEM1child", size, false, flags);
    PanelItem(w, "DEM1");
    // S-meter and its squelch.
    const float mw = ImGui::GetContentRegionAvail().x - 50.0f - 4.0f * st.ItemSpacing.x;
    const ImVec2 before = ImGui::GetCursorScreenPos();
    DrawSMeter(smeter, "##smeter", ImVec2(mw, 65.0f), w.smeter, w.channel);
    // Below the meter's least width, no bar rectangle or tooltip is recorded. The cursor is moved
    // past the reserved width so the buttons keep their place.
    if (mw >= kSubSMeterMinWidth) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const float my = (b.y - a.y) * 0.25f;
        // The recorded bar spans the meter's bar horizontally, and vertically from half to three
        // quarters of the item. For example, an item from 100 to 165 gives 132.5 to 148.75.
        rects.smeterBarMin = ImVec2(smeter.barLeft, a.y + 2.0f * my);
        rects.smeterBarMax = ImVec2(smeter.barRight, b.y - my);
        SubItem(w, "smeter");
        AppGuiTooltip("Left-click to enable or move the squelch.\nRight-click to disable it.");
        ImGui::SameLine();
    } else {
        ImGui::SetCursorScreenPos(ImVec2(before.x + std::max(mw, 0.0f), before.y));
    }
    // The meter widget owns the squelch edits. Any difference is copied to the window and flagged
    // for its per-frame step.
    if (smeter.squelchOn != w.squelchOn || smeter.squelchLevel != w.squelchLevel) {
        w.squelchOn = smeter.squelchOn;
        w.squelchLevel = smeter.squelchLevel;
        w.squelchChanged = true;
    }
    ImGui::BeginChild("BTNSMETERchild", ImVec2(2.0f * st.ItemSpacing.x + 50.0f, 65.0f), false,
                      ImGuiWindowFlags_NoScrollbar);
    PanelItem(w, "SMETERBTN");
    ImGui::TextUnformatted("S-meter");
    // smeterMode 0 is peak and 1 is RMS.
    if (MarkedButton("PK", ImVec2(50, 20), w.set.smeterMode == 0))
        w.set.smeterMode = 0;
    SubItem(w, "pk");
    if (MarkedButton("RMS", ImVec2(50, 20), w.set.smeterMode == 1))
        w.set.smeterMode = 1;
    SubItem(w, "rms");
    ImGui::EndChild();
    DrawParameterArea(ImGui::GetContentRegionAvail());
    ImGui::EndChild();
}

void CAppGuiPlotSubSpectrum::DrawParameterArea(ImVec2 size)
{
    CAppGuiChannelSingle& w = Window();
    const ImGuiStyle& st = ImGui::GetStyle();
    ImGui::BeginChild("DEM2child", size, false, ImGuiWindowFlags_NoScrollbar);
    const SubPanelMetrics m = Metrics();
    // Each group's height is 40 plus three spacings, and the separators share it.
    const float groupH = 40.0f + 3.0f * st.ItemSpacing.y;
    // The group area uses the same row counts PanelHeight used. The panel height and this child
    // therefore agree.
    ImGui::BeginChild("PARAMchild",
                      ImVec2(ImGui::GetContentRegionAvail().x, SubParameterAreaHeight(m, tabRows[3] + 1, agcRows)),
                      false,
                      ImGuiWindowFlags_HorizontalScrollbar);
    PanelItem(w, "PARAM");
    // The arrow switches between all groups side by side and one group under tabs.
    if (ImGui::ArrowButton("AllDemodParams", allParametersShown ? ImGuiDir_Left : ImGuiDir_Right))
        allParametersShown = !allParametersShown;
    SubItem(w, "allParams");
    ImGui::SameLine();
    // A separator is a one-pixel bordered child followed by SameLine.
    auto separator = [&](const char* id) {
        ImGui::BeginChild(id, ImVec2(1.0f, groupH), true);
        ImGui::EndChild();
        ImGui::SameLine();
    };
    // With all groups shown, they sit in one row: AGC is 200 plus 7 spacings wide, the others 150
    // plus 6. The area scrolls sideways when they do not fit.
    if (allParametersShown) {
        separator("sep0");
        ImGui::BeginChild("AGCchild", ImVec2(200.0f + 7.0f * st.ItemSpacing.x, groupH), false);
        DrawAgcGroup();
        ImGui::EndChild();
        ImGui::SameLine();
        separator("sep1");
        ImGui::BeginChild("NRchild", ImVec2(150.0f + 6.0f * st.ItemSpacing.x, groupH), false);
        DrawNrGroup();
        ImGui::EndChild();
        ImGui::SameLine();
        separator("sep2");
        ImGui::BeginChild("NOTCHchild", ImVec2(150.0f + 6.0f * st.ItemSpacing.x, groupH), false);
        DrawNotchGroup();
        ImGui::EndChild();
        ImGui::SameLine();
        separator("sep3");
        ImGui::BeginChild("NBchild", ImVec2(150.0f + 6.0f * st.ItemSpacing.x, groupH), false);
        DrawNbGroup();
        ImGui::EndChild();
        ImGui::SameLine();
        separator("sep4");
        ImGui::NewLine();
    } else {
        const std::string labels[4] = {
            SubAgcTabLabel(parameterTab == 0, w.set.agcMode, w.set.agcThreshold, w.set.agcManualGain),
            SubGroupTabLabel("NR", parameterTab == 1, w.nrOn, w.nrLevel),
            SubGroupTabLabel("Notch", parameterTab == 2, w.notchOn, w.notchLevel),
            SubGroupTabLabel("NB", parameterTab == 3, w.subNbOn, w.subNbLevel),
        };
        const ImU32 active = ImGui::GetColorU32(ImGuiCol_TabActive);
        // Tabs that do not fit beside each other continue on a row below,
        // under the first tab (rows settled by PanelHeight).
        const float tabsX = ImGui::GetCursorPosX();
        float firstRow = 0.0f;
        for (int k = 0; k < 4; ++k) {
            // A tab that starts a new row goes back to the x of the first tab.
            if (k > 0 && tabRows[k] != tabRows[k - 1])
                ImGui::SetCursorPosX(tabsX);
            ImGui::PushStyleColor(ImGuiCol_Button, k == parameterTab ? active : ImGui::GetColorU32(ImGuiCol_Tab));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetColorU32(ImGuiCol_TabHovered));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, active);
            ImGui::PushID(k);
            if (ImGui::Button(labels[k].c_str(), ImVec2(tabWidths[k], 20)))
                parameterTab = k;
            ImGui::PopID();
            ImGui::PopStyleColor(3);
            static const char* kTabItems[4] = {"tab/agc", "tab/nr", "tab/notch", "tab/nb"};
            SubItem(w, kTabItems[k]);
            // Only the widths of the first-row tabs are summed, giving the length of the underline
            // below the tabs.
            if (tabRows[k] == 0)
                firstRow += tabWidths[k];
            // Tabs on the same row touch, with no spacing between them.
            if (k < 3 && tabRows[k + 1] == tabRows[k])
                ImGui::SameLine(0.0f, 0.0f);
        }
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + tabsX + firstRow, p.y), active, 1.0f);
        ImGui::Dummy(ImVec2(1, 1));
        // Any tab value other than 0 to 2 shows the NB group.
        switch (parameterTab) {
        case 0:
            DrawAgcGroup();
            break;
        case 1:
            DrawNrGroup();
            break;
        case 2:
            DrawNotchGroup();
            break;
        default:
            DrawNbGroup();
        }
    }
    ImGui::EndChild();
    // Audio group and the RDS text.
    ImGui::BeginChild("DEMVchild", ImGui::GetContentRegionAvail(), true, ImGuiWindowFlags_NoScrollWithMouse);
    const float vh = ImGui::GetContentRegionAvail().y;
    ImGui::BeginChild("VOLchild", ImVec2(150.0f + 3.0f * st.ItemSpacing.x, vh), false, ImGuiWindowFlags_NoScrollbar);
    PanelItem(w, "VOL");
    DrawAudioGroup(vh);
    ImGui::EndChild();
    ImGui::SameLine();
    RdsTextRects rdsRects;
    // The RDS text is drawn only in WFM and when the split left room for it. Its rectangles are
    // recorded only when it was drawn.
    DrawRdsText(w.rds, ImVec2(0, vh), w.record->nDemodCode == EDEMOD_WFM && rdsTextShown, &rdsRects);
    if (rdsRects.drawn && AppStateItemsEnabled()) {
        AppStateItemRect((w.name + "/sub/panel/RDS").c_str(), rdsRects.childMin, rdsRects.childMax);
        AppStateItemRect((w.name + "/sub/rdsPi").c_str(), rdsRects.piMin, rdsRects.piMax);
    }
    ImGui::EndChild();
    ImGui::EndChild();
}

void CAppGuiPlotSubSpectrum::DrawAgcGroup()
{
    CAppGuiChannelSingle& w = Window();
    const int32_t code = w.record->nDemodCode;
    // AGC is disabled in FM and WFM, but its values stay visible.
    const bool off = code == EDEMOD_FM || code == EDEMOD_WFM;
    if (off)
        ImGui::BeginDisabled();
    static const char* kNames[4] = {"Fast", "Medium", "Slow", "Manual"};
    // Buttons run from Fast to Manual, while agcMode stores 3 for Fast down to 0 for Manual.
    static const int32_t kModes[4] = {3, 2, 1, 0};
    // In a narrow column the buttons continue on a second row.
    const int32_t perRow = SubAgcButtonsPerRow(Metrics(), ImGui::GetContentRegionAvail().x);
    for (int k = 0; k < 4; ++k) {
        if (MarkedButton(kNames[k], ImVec2(50, 20), w.set.agcMode == kModes[k])) {
            w.set.agcMode = kModes[k];
            w.agcChanged = true;
        }
        SubItem(w, std::string("agc/") + kNames[k]);
        // A new row starts after every perRow buttons. For example, perRow 2 gives two rows of
        // two.
        if (k < 3 && (k + 1) % perRow != 0)
            ImGui::SameLine();
    }
    const float width = 150.0f + 2.0f * ImGui::GetStyle().ItemSpacing.x;
    // Manual mode edits the manual gain, and every other mode edits the threshold. Either edit
    // sets agcChanged.
    if (w.set.agcMode != 0) {
        if (SliderInt("##AGCThr", &w.set.agcThreshold, 0, 100, "Threshold %d", width))
            w.agcChanged = true;
    } else {
        if (SliderInt("##AGCMan", &w.set.agcManualGain, 0, 100, "Manual %d", width))
            w.agcChanged = true;
    }
    SubItem(w, "agc/slider");
    if (off)
        ImGui::EndDisabled();
}

void CAppGuiPlotSubSpectrum::DrawNrGroup()
{
    CAppGuiChannelSingle& w = Window();
    // NR is disabled only in WFM. Its slider is also disabled while NR is off, and the disabled
    // blocks nest.
    const bool off = w.record->nDemodCode == EDEMOD_WFM;
    if (off)
        ImGui::BeginDisabled();
    Switch("NR", &w.nrOn);
    SubItem(w, "nr");
    if (!w.nrOn)
        ImGui::BeginDisabled();
    SliderInt("##NR", &w.nrLevel, 0, 100, "Noise Reduction %d", 150.0f);
    if (!w.nrOn)
        ImGui::EndDisabled();
    if (off)
        ImGui::EndDisabled();
}

void CAppGuiPlotSubSpectrum::DrawNotchGroup()
{
    CAppGuiChannelSingle& w = Window();
    const int32_t code = w.record->nDemodCode;
    // Notch is disabled in FM and WFM, like AGC.
    const bool off = code == EDEMOD_FM || code == EDEMOD_WFM;
    if (off)
        ImGui::BeginDisabled();
    Switch("Notch", &w.notchOn);
    SubItem(w, "notch");
    if (!w.notchOn)
        ImGui::BeginDisabled();
    SliderInt("##Notch", &w.notchLevel, 0, 100, "Notch %d", 150.0f);
    if (!w.notchOn)
        ImGui::EndDisabled();
    if (off)
        ImGui::EndDisabled();
}

void CAppGuiPlotSubSpectrum::DrawNbGroup()
{
    CAppGuiChannelSingle& w = Window();
    // The blanker is never disabled by mode. Its level runs from 8 to 40.
    Switch("NB", &w.subNbOn);
    SubItem(w, "nb");
    if (!w.subNbOn)
        ImGui::BeginDisabled();
    SliderInt("##NB", &w.subNbLevel, 8, 40, "Noise Blanker %d", 150.0f);
    if (!w.subNbOn)
        ImGui::EndDisabled();
}

// ----------------------------------------------------------------- audio

void CAppGuiPlotSubSpectrum::DrawAudioGroup(float height)
{
    CAppGuiChannelSingle& w = Window();
    const ImGuiStyle& st = ImGui::GetStyle();
    // Auto-mute and whether this window's slot is the requested focus decide which buttons look on
    // and what a click does.
    const bool autoMute = appGuiSettings.bChannelsAutoMute;
    const bool focused = w.Slot() == AppGuiFocusList.requested;
    ImGui::TextUnformatted("Volume");
    // The buttons are pushed down so the button row and the slider end at the bottom of the group.
    // For example, a height of 100 with 4 px spacing starts them at 52.
    ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), height - 2.0f * (20.0f + st.ItemSpacing.y)));
    // Mute and side are edited in a copy and written back to the window after all three buttons.
    SubAudioState a{w.muteButton, w.set.audioSide};
    // Two side buttons and one spacing come to the 50 px of the Mute button: 2 × (25 - sp/2) + sp.
    const float sideW = 25.0f - st.ItemSpacing.x * 0.5f;
    if (MarkedButton("L", ImVec2(sideW, 20), SubSideShownOn(a, true, autoMute, focused)) &&
        SubSideClick(a, true, autoMute, focused))
        w.volumeChanged = true;
    SubItem(w, "L");
    ImGui::SameLine();
    if (MarkedButton("R", ImVec2(sideW, 20), SubSideShownOn(a, false, autoMute, focused)) &&
        SubSideClick(a, false, autoMute, focused))
        w.volumeChanged = true;
    SubItem(w, "R");
    ImGui::SameLine();
    // The Mute button shows the effective mute, including auto-mute. A click changes only the mute
    // state and does not set volumeChanged.
    if (MarkedButton("Mute", ImVec2(50, 20), SubEffectivelyMuted(a.mute, autoMute, focused)))
        SubMuteClick(a, autoMute, focused);
    SubItem(w, "mute");
    w.muteButton = a.mute;
    w.set.audioSide = a.side;
    if (w.record->nDemodCode == EDEMOD_WFM) {
        ImGui::SameLine();
        // The Stereo button is mid-coloured when forced mono. Otherwise it shows on when the
        // status is at least 1, and off otherwise.
        const int col = w.wfmMono ? AppGuiCol_ValueStatusMid
                                  : (w.wfmStatus >= 1 ? AppGuiCol_ValueStatusOn : AppGuiCol_ValueStatusOff);
        ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(col));
        if (ImGui::Button("Stereo", ImVec2(50, 20)))
            ImGui::OpenPopup("another popup");
        ImGui::PopStyleColor();
        SubItem(w, "stereo");
        if (ImGui::BeginPopup("another popup")) {
            ImGui::MenuItem("Force Mono", nullptr, &w.wfmMono);
            ImGui::EndPopup();
        }
    }
    char value[32], format[64];
    // The slider's format string carries the locale-formatted volume, so the shown value uses the
    // user's decimal separator.
    FormatFloatWithLocalSetting(value, sizeof value, w.set.audioVolume, 2, false);
    std::snprintf(format, sizeof format, "Volume %sdBFs", value);
    ImGui::SetNextItemWidth(150.0f + 2.0f * st.ItemSpacing.x);
    float vol = w.set.audioVolume;
    if (ImGui::SliderFloat("##Vol", &vol, -50.0f, 0.0f, format,
                           ImGuiSliderFlags_NoInput | ImGuiSliderFlags_AlwaysClamp)) {
        w.set.audioVolume = vol;
        w.volumeChanged = true;
    }
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGuiCompat::ClaimMouseWheel();
    const float wheel = ImGuiCompat::ItemMouseWheel();
    if (ImGui::IsItemHovered() && wheel != 0.0f) {
        // Each wheel notch changes the volume by 1 dB, truncated and clamped to -50..0. Any notch
        // sets volumeChanged, even at a limit.
        const float step = appGuiSettings.bInvertMouseWheel ? -wheel : wheel;
        w.set.audioVolume = std::clamp(w.set.audioVolume + static_cast<float>(static_cast<int>(step)), -50.0f, 0.0f);
        w.volumeChanged = true;
    }
    SubItem(w, "volume");
}
