/*
 * Draws the DAB sub-panel of a channel window: a page child on the left, whose column of seven
 * buttons selects the list, spectrum, TII, impulse response, SNR distribution, constellation or
 * memory page, and an information area on the right with the ensemble and service labels, the
 * channel line, sync, FIB and audio indicators, SNR, frequency error, mute and volume.
 * DrawDabPanels is the entry point: it takes one snapshot of w.dabCopy for the frame, sizes the
 * page child from DabInfoAreaNeed and DabInfoAreaLeast, then draws the selected page and InfoArea
 * from that same snapshot. The two width functions measure the texts InfoArea draws, in its wide
 * and narrow fonts, and expect w.dabCopy to point at a copy. InfoArea takes its narrow form when
 * its room is below the need, and scrolls sideways when it is below the least. DabItem and
 * VisibleRect report item names and visible rectangles to the state dump only when state items are
 * enabled.
 */
#include "channel/dab/AppGuiDabPanels.h"

#include "ui/plot/implot.h"
#include "ui/plot/implot_internal.h"
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/style/AppGuiFonts.h"
#include "app/core/AppGuiFrameShared.h"
#include "app/style/AppGuiStyle.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "memories/AppGuiMemories.h"
#include "ui/ImGuiCompat.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/dab/ChannelDabCopies.h"
#include "channel/subchannel/ConstellationPlot.h"
#include "channel/dab/DabPanelModel.h"
#include "channel/subchannel/SubPanelLayout.h"
#include "channel/window/TuningTables.h"

// Indexed by w.subView.dabPage, in the same order as the switch in DrawDabPanels. Index 6 is drawn
// apart from the others, at the bottom of the page column.
const char* const kDabPageNames[kDabPageCount] = {"List", "FFT", "TII", "CIR", "Stats", "IQ", "M-List"};

namespace {

// Library or program colour (the program colours lie past the library table).
ImVec4 Col(int idx) { return AppGuiGetColorVec4(idx); }

// The window's decimal and digit-group separators (its frequency
// selector's, taken from the user's locale).
void Separators(const CAppGuiChannelSingle& w, char* decimal, char* group)
{
    *decimal = w.freqSel.DecimalPoint() != 0 ? w.freqSel.DecimalPoint() : '.';
    // A missing group separator, or one equal to the decimal point, is replaced by whichever of
    // '.' and ',' the decimal point is not. For example, decimal ',' with group 0 gives '.', and
    // decimal '.' with group '.' gives ','.
    const char g = w.freqSel.GroupSeparator();
    *group = g != 0 && g != *decimal ? g : (*decimal == ',' ? '.' : ',');
}

// Called right after the item it names. The name string is only built when state items are
// enabled, so normal frames pay nothing for it.
void DabItem(const CAppGuiChannelSingle& w, const char* what)
{
    if (AppStateItemsEnabled())
        AppStateItem((w.name + "/dab/" + what).c_str());
}

// An indicator of the information area: a button drawn entirely in one
// colour, the state, not an action. While lit it is named
// "<window>/dab/<label> on" in the state dump.
void StatusButton(const CAppGuiChannelSingle& w, const char* label, bool on, float width)
{
    // All three button states get the same colour, so hovering or pressing never changes the look
    // of the indicator.
    const ImVec4 c = Col(on ? AppGuiCol_ValueStatusOn : AppGuiCol_ValueStatusOff);
    ImGui::PushStyleColor(ImGuiCol_Button, c);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, c);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, c);
    ImGui::Button(label, ImVec2(width, 0.0f));
    ImGui::PopStyleColor(3);
    if (on)
        DabItem(w, (std::string(label) + " on").c_str());
}

// The title is centred on the window width; the x position is clamped at 0 so a title wider than
// the window starts at the left edge. The font is pushed only when it was loaded.
void CenteredTitle(const char* title)
{
    ImFont* f = AppGuiFonts.fontConsola14;
    if (f)
        ImGui::PushFont(f);
    const float w = ImGui::CalcTextSize(title).x;
    ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetWindowWidth() - w) * 0.5f));
    ImGui::TextUnformatted(title);
    if (f)
        ImGui::PopFont();
}

// Linear search over the first serviceCount rows, clamped to 0..DAB_MAX_SERVICES, returning the
// first row whose id matches. Returns nullptr when nothing matches or the count is zero or
// negative.
const ChannelDabServiceRow* CurrentRow(const ChannelDabCopies& c, uint32_t service)
{
    for (int k = 0; k < std::clamp(c.serviceCount, 0, DAB_MAX_SERVICES); ++k)
        if (c.services[k].id == service)
            return &c.services[k];
    return nullptr;
}

// The child is 60 pixels wide and five item spacings shorter than the panel. The first six page
// buttons sit in a one-column table at the top, and M-List is pushed towards the bottom.
void PageColumn(CAppGuiChannelSingle& w, float height)
{
    const ImGuiStyle& st = ImGui::GetStyle();
    if (ImGui::BeginChild("STYLE2child", ImVec2(60.0f, height - 5.0f * st.ItemSpacing.y), false,
                          ImGuiWindowFlags_NoScrollbar)) {
        int32_t& page = w.subView.dabPage;
        auto button = [&](int i) {
            const bool cur = page == i;
            // cur is taken before the button is drawn. A click that changes page this frame still
            // pops exactly the three colours that were pushed.
            if (cur) {
                ImGui::PushStyleColor(ImGuiCol_Button, Col(AppGuiCol_CustomButton));
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, Col(AppGuiCol_CustomButtonHovered));
                ImGui::PushStyleColor(ImGuiCol_ButtonActive, Col(AppGuiCol_CustomButtonActive));
            }
            if (ImGui::Button(kDabPageNames[i], ImVec2(60.0f, 20.0f))) {
                page = i;
                // The memory list is reloaded once, on the click that opens the M-List page, not
                // on every frame the page is shown.
                if (i == 6)
                    w.ReloadMemoryList();
            }
            DabItem(w, kDabPageNames[i]);
            if (cur)
                ImGui::PopStyleColor(3);
        };
        if (ImGui::BeginTable("STYLE", 1)) {
            for (int i = 0; i < 6; ++i) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                button(i);
            }
            ImGui::EndTable();
        }
        // Moves M-List near the bottom of the child, but never above where the table ended, so the
        // two never overlap when the child is short.
        ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(),
                                      ImGui::GetWindowHeight() - 6.0f * st.ItemSpacing.y - 20.0f));
        button(6);
    }
    ImGui::EndChild();
}

// One table row per service. A left click selects that service, and a right click opens a popup
// offering to add the tuned service to the memories.
void ListPage(CAppGuiChannelSingle& w, const ChannelDabCopies& c)
{
    // 400 wide, or what the page child leaves (the table then scrolls
    // sideways).
    if (!ImGui::BeginChild("EnsambleChild", ImVec2(std::min(400.0f, ImGui::GetContentRegionAvail().x), 0.0f))) {
        ImGui::EndChild();
        return;
    }
    ImFont* f = AppGuiFonts.fontConsola13;
    if (f)
        ImGui::PushFont(f);
    const ImGuiTableFlags tf = ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX | ImGuiTableFlags_RowBg |
                               ImGuiTableFlags_BordersOuter | ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("tableDABensemble", 6, tf)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Id #", ImGuiTableColumnFlags_NoHide | ImGuiTableColumnFlags_WidthFixed, 30.0f);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, 120.0f);
        ImGui::TableSetupColumn("PType", ImGuiTableColumnFlags_WidthFixed, 60.0f);
        ImGui::TableSetupColumn("CU", ImGuiTableColumnFlags_WidthFixed, 20.0f);
        ImGui::TableSetupColumn("Rate", ImGuiTableColumnFlags_WidthFixed, 50.0f);
        ImGui::TableSetupColumn("FEC", ImGuiTableColumnFlags_WidthFixed, 40.0f);
        ImGui::TableHeadersRow();
        ImGui::PushStyleColor(ImGuiCol_Header, Col(AppGuiCol_NotifyText));
        const int n = std::clamp(c.serviceCount, 0, DAB_MAX_SERVICES);
        for (int k = 0; k < n; ++k) {
            const ChannelDabServiceRow& row = c.services[k];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            char id[24];
            // The visible text is the low 16 bits of the id in hex. The hidden "##dabrow<k>"
            // suffix keeps each row's ImGui id unique even when two ids share their low 16 bits.
            // For example, id 0xC221 in row 3 shows "C221" with the id "C221##dabrow3".
            std::snprintf(id, sizeof id, "%X##dabrow%d", row.id & 0xFFFF, k);
            const bool selected = row.id == w.currentDabService;
            if (ImGui::Selectable(id, selected, ImGuiSelectableFlags_SpanAllColumns))
                w.SetDabService(row.id); // ids above 0xFFFF are refused there
            // A right click opens the popup without selecting the row. The popup's label comes
            // from currentDabService, the selected service.
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
                ImGui::OpenPopup("EntryDABListpopup");
            if (AppStateItemsEnabled()) {
                char name[48];
                std::snprintf(name, sizeof name, "row%X", row.id & 0xFFFF);
                DabItem(w, name);
            }
            ImGui::TableNextColumn();
            char text[300];
            // "%-16s" pads the name to 16 characters so the name column lines up in the
            // fixed-width font.
            std::snprintf(text, sizeof text, "%-16s", DabLabelToUtf8(row.label).c_str());
            ImGui::TextUnformatted(text);
            ImGui::TableNextColumn();
            std::snprintf(text, sizeof text, "%-8s", DabProgrammeTypeName(row.programmeType));
            ImGui::TextUnformatted(text);
            // The CU, Rate and FEC cells stay empty unless the row has a valid subchannel.
            // TableNextColumn is still called for them, so later rows stay in their columns.
            const bool sub = row.hasSubchannel != 0 && row.subchannel.valid != 0;
            ImGui::TableNextColumn();
            if (sub) {
                std::snprintf(text, sizeof text, "%3d", row.subchannel.size);
                ImGui::TextUnformatted(text);
            }
            ImGui::TableNextColumn();
            if (sub) {
                std::snprintf(text, sizeof text, "%3dkbps", row.subchannel.bitRate);
                ImGui::TextUnformatted(text);
            }
            ImGui::TableNextColumn();
            if (sub) {
                std::snprintf(text, sizeof text, "Rc=%-4s", DabCodeRateName(row.subchannel.codeRateIdx));
                ImGui::TextUnformatted(text);
            }
        }
        // Pops the NotifyText header colour that was pushed before the rows.
        ImGui::PopStyleColor();
        if (ImGui::BeginPopup("EntryDABListpopup")) {
            if (const ChannelDabServiceRow* cur = CurrentRow(c, w.currentDabService))
                ImGui::TextUnformatted(DabPopupLabel(DabLabelToUtf8(cur->label)).c_str());
            // MenuItem returns true on the click. When the window has no memories object, nothing
            // happens.
            if (ImGui::MenuItem("Add to Memories") && w.memories)
                w.memories->ResetMemorySelection();
            ImGui::EndPopup();
        }
        ImGui::EndTable();
    }
    if (f)
        ImGui::PopFont();
    ImGui::EndChild();
}

// Shared by the FFT, CIR and SNR plots.
constexpr ImPlotFlags kPlotFlags =
    ImPlotFlags_NoTitle | ImPlotFlags_NoLegend | ImPlotFlags_NoMenus | ImPlotFlags_NoBoxSelect;

void FftPage(CAppGuiChannelSingle& w, const float* data)
{
    if (ImGui::BeginChild("PLOT1child")) {
        CenteredTitle("Data Symbols FFT");
        if (ImPlot::BeginPlot("DABDataSpectrum", ImVec2(-1.0f, -1.0f), kPlotFlags)) {
            const ImPlotAxisFlags af = ImPlotAxisFlags_NoSideSwitch | ImPlotAxisFlags_NoHighlight;
            ImPlot::SetupAxis(ImAxis_X1, "kHz", af);
            ImPlot::SetupAxis(ImAxis_Y1, "dBm", af);
            // The Y axis spans 14 divisions below the reference level, and 15 ticks mark every
            // division boundary. For example, refLevel -20 and dbPerDiv 10 give -160 to -20 dBm,
            // with a tick every 10 dB.
            const double top = w.set.refLevel, bottom = w.set.refLevel - 14.0 * w.set.dbPerDiv;
            ImPlot::SetupAxisLimits(ImAxis_Y1, bottom, top, ImPlotCond_Always);
            ImPlot::SetupAxisTicks(ImAxis_Y1, bottom, top, 15);
            const std::vector<float>& axis = w.subView.axis;
            // points is limited by the axis length, so every index into the axis stays in range.
            // The count from DabSpectrumRange is then cut to end at points. For example, points
            // 1000, first 100 and count 950 give 900 plotted points.
            const int points = std::min<int>(static_cast<int>(axis.size()), w.subView.pointCount);
            int first = 0, count = 0;
            DabSpectrumRange(static_cast<float>(points), &first, &count);
            count = std::min(count, points - first);
            if (data != nullptr && count > 0)
                ImPlot::PlotLine("DABDataSpectrum", axis.data() + first, data + first, count);
            ImPlot::EndPlot();
        }
    }
    ImGui::EndChild();
}

// One row per TII entry, with the count clamped to 0..DAB_MAX_TII. The six cells are the texts
// DabTiiRow formats.
void TiiPage(CAppGuiChannelSingle& w, const ChannelDabCopies& c)
{
    (void)w;
    if (!ImGui::BeginChild("TiiChild", ImVec2(std::min(400.0f, ImGui::GetContentRegionAvail().x), 0.0f))) {
        ImGui::EndChild();
        return;
    }
    const ImGuiTableFlags tf = ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX | ImGuiTableFlags_RowBg |
                               ImGuiTableFlags_BordersOuter | ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("tableDABTii", 6, tf)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Main", ImGuiTableColumnFlags_NoHide | ImGuiTableColumnFlags_WidthFixed, 30.0f);
        ImGui::TableSetupColumn("Sub", ImGuiTableColumnFlags_WidthFixed, 30.0f);
        ImGui::TableSetupColumn("Patt", ImGuiTableColumnFlags_WidthFixed, 30.0f);
        ImGui::TableSetupColumn("SNR", ImGuiTableColumnFlags_WidthFixed, 60.0f);
        ImGui::TableSetupColumn("Dly", ImGuiTableColumnFlags_WidthFixed, 40.0f);
        ImGui::TableSetupColumn("Note", ImGuiTableColumnFlags_WidthFixed, 180.0f);
        ImGui::TableHeadersRow();
        for (int k = 0; k < std::clamp(c.tiiCount, 0, DAB_MAX_TII); ++k) {
            const DabTiiRowText t = DabTiiRow(c.tii[k]);
            // Each row gets its own ID scope from mainId*100+subId; for example, main 3 and sub 12
            // give 312.
            ImGui::PushID(c.tii[k].mainId * 100 + c.tii[k].subId);
            ImGui::TableNextRow();
            char main[16];
            // Right-aligns the main id in three characters.
            std::snprintf(main, sizeof main, "%3s", t.main);
            for (const char* s : {static_cast<const char*>(main), static_cast<const char*>(t.sub),
                                  static_cast<const char*>(t.pattern), static_cast<const char*>(t.snr),
                                  static_cast<const char*>(t.delay), t.note}) {
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(s);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

// The line is plotted only when both the impulse response and its axis hold at least 2048 values.
// Otherwise the Y axis uses a default-constructed DabCirAxis and the plot stays empty.
void CirPage(CAppGuiChannelSingle& w)
{
    if (ImGui::BeginChild("CIRchild")) {
        CenteredTitle("Channel Impulse Response");
        if (ImPlot::BeginPlot("CIR", ImVec2(-1.0f, -1.0f), kPlotFlags)) {
            ImPlot::SetupAxis(ImAxis_X1, "dT/Tc");
            ImPlot::SetupAxis(ImAxis_Y1, nullptr);
            const bool filled = w.cir.size() >= 2048 && w.cirAxis.size() >= 2048;
            const DabCirAxis a =
                filled ? DabCirAxisFor(w.cir.data() + kDabCirFirstPoint, kDabCirPoints) : DabCirAxis{};
            ImPlot::SetupAxisLimits(ImAxis_Y1, a.bottom, a.top, ImPlotCond_Always);
            ImPlot::SetupAxisTicks(ImAxis_Y1, a.bottom, a.top, a.ticks);
            if (filled)
                ImPlot::PlotLine("DABimpulse", w.cirAxis.data() + kDabCirFirstPoint, w.cir.data() + kDabCirFirstPoint,
                                 kDabCirPoints);
            ImPlot::EndPlot();
        }
    }
    ImGui::EndChild();
}

void StatsPage(CAppGuiChannelSingle& w)
{
    if (ImGui::BeginChild("SNRchild")) {
        CenteredTitle("(S+N)/N Cumulative Distrib");
        // At most 1536 carrier values feed the statistics.
        const int n = std::min<int>(static_cast<int>(w.carriers.size()), 1536);
        const DabSnrStats s = DabComputeSnrStats(w.carriers.data(), n);
        if (ImPlot::BeginPlot("DABSNR", ImVec2(-1.0f, -1.0f), kPlotFlags)) {
            char decimal = '.', group = ',';
            Separators(w, &decimal, &group);
            // Axis numbers use the window's own decimal and group separators, the same ones the
            // frequency selector uses.
            ImPlot::SetupNumberFormat(true, decimal, group);
            ImPlot::SetupAxis(ImAxis_X1, "dB");
            ImPlot::SetupAxis(ImAxis_Y1, "CDF");
            ImPlot::SetupAxisLimits(ImAxis_X1, 0.0, s.xMax, ImPlotCond_Always);
            // The Y range runs 0..n because the cumulative histogram climbs to n.
            ImPlot::SetupAxisLimits(ImAxis_Y1, 0.0, s.n, ImPlotCond_Always);
            if (s.n > 0) {
                // The histogram of the values with the first one replaced
                // by the x range's end (64 bins, cumulative, bar = bin).
                ImPlot::SetNextFillStyle(ImPlot::GetColormapColor(0), 1.0f);
                ImPlot::PlotHistogram("CDF", s.values.data(), s.n, 64, 1.0, ImPlotRange(s.lo, s.hi),
                                      ImPlotHistogramFlags_Cumulative);
                const ImVec4 tc = ImGui::GetStyleColorVec4(ImGuiCol_Text);
                // A vertical line at the mean SNR, spanning the full height.
                const float mx[2] = {s.mean, s.mean}, my[2] = {0.0f, static_cast<float>(s.n)};
                ImPlot::SetNextLineStyle(tc);
                ImPlot::PlotLine("MeanX", mx, my, 2);
                // A horizontal line at half the count, using integer division (for example, n 1535
                // gives 767). Where the cumulative bars cross this line is the median.
                const float hx[2] = {0.0f, s.xMax}, half = static_cast<float>(s.n / 2), hy[2] = {half, half};
                ImPlot::SetNextLineStyle(tc);
                ImPlot::PlotLine("MeanY", hx, hy, 2);
            }
            ImPlot::EndPlot();
        }
    }
    ImGui::EndChild();
}

// The constellation shows at most 1536 I/Q points from the snapshot. Its side equals the child's
// height less one item spacing, and its labels run from -1 to 1.
void IqPage(CAppGuiChannelSingle& w, const ChannelDabCopies& c)
{
    if (ImGui::BeginChild("IQchild")) {
        if (ImGui::BeginChild("IQchildPlot", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoScrollbar)) {
            ConstellationPlotSpec spec;
            spec.plotId = "DABIQ";
            spec.title = "Demod IQ Output";
            spec.i = c.i;
            spec.q = c.q;
            spec.count = std::clamp(c.iqCount, 0, 1536);
            spec.side = ImGui::GetWindowHeight() - ImGui::GetStyle().ItemSpacing.y;
            spec.mouseText = true;
            Separators(w, &spec.decimal, &spec.group);
            spec.firstLabel = -1;
            spec.lastLabel = 1;
            spec.axisNames = true;
            DrawConstellationPlot(spec);
        }
        ImGui::EndChild();
    }
    ImGui::EndChild();
}

// Uses the same width as the list page, 400 or what is left, and the full remaining height. The
// tuned frequency in Hz is passed as int32 so the memory list can select the matching entry.
void MemoryPage(CAppGuiChannelSingle& w)
{
    if (w.memories) {
        const ImVec2 size(std::min(400.0f, ImGui::GetContentRegionAvail().x), ImGui::GetContentRegionAvail().y);
        w.memories->LoadMemorieAndSelect(size, static_cast<int32_t>(w.TunedHz()), false);
    }
}

// With a null font the width is measured in the current font.
float TextWidth(ImFont* font, const char* text)
{
    if (font != nullptr)
        ImGui::PushFont(font);
    const float x = ImGui::CalcTextSize(text).x;
    if (font != nullptr)
        ImGui::PopFont();
    return x;
}

// Returns the channel line and passes the frequency text back through freq. Both come from one
// DabChannelLine call, so they always describe the same channel.
std::string ChannelLine(const CAppGuiChannelSingle& w, std::string* freq)
{
    DabChannelLineText t = DabChannelLine(w.InfoDabChannelIndex(), w.TunedHz());
    *freq = std::move(t.freq);
    return std::move(t.line);
}

// Records the inner clip rectangle of the current window, which is the part actually visible,
// under "<window>/dab/<what>".
void VisibleRect(const CAppGuiChannelSingle& w, const char* what)
{
    if (!AppStateItemsEnabled())
        return;
    const ImGuiWindow* box = ImGui::GetCurrentWindowRead();
    AppStateItemRect((w.name + "/dab/" + what).c_str(), box->InnerClipRect.Min, box->InnerClipRect.Max);
}

void InfoArea(CAppGuiChannelSingle& w, const ChannelDabCopies& c, float height)
{
    const ImGuiStyle& st = ImGui::GetStyle();
    // Narrower than its values need in the wide form, the area takes its
    // narrow form; narrower than that too, it scrolls sideways over content
    // of the narrow form's width, above its scroll bar (the panel's height
    // holds the bar).
    const float least = DabInfoAreaLeast(w);
    // For example, with need 320 and least 230, a room of 250 gives the narrow form without
    // scrolling. A room of 200 gives the narrow form, 230 pixels wide, with a horizontal scroll
    // bar.
    const bool narrow = ImGui::GetContentRegionAvail().x < DabInfoAreaNeed(w);
    ImGuiWindowFlags flags = 0;
    if (ImGui::GetContentRegionAvail().x < least) {
        // The content is made shorter by the scroll bar's size, and at least 1, so the bar fits
        // below it without a vertical scroll bar appearing.
        ImGui::SetNextWindowContentSize(ImVec2(least, std::max(1.0f, height - st.ScrollbarSize)));
        flags = ImGuiWindowFlags_HorizontalScrollbar;
    }
    if (!ImGui::BeginChild("DABchildInfo", ImVec2(0.0f, height), false, flags)) {
        ImGui::EndChild();
        return;
    }
    VisibleRect(w, "panel/info");
    {
        const ImGuiWindow* area = ImGui::GetCurrentWindowRead();
        // The ideal content width and the usable inner width are stored on the window every frame
        // the area is drawn.
        w.dabInfoContent = area->ContentSizeIdeal.x;
        w.dabInfoRoom = area->InnerRect.GetWidth() - 2.0f * area->WindowPadding.x;
    }
    SubPanelMetrics m;
    m.itemSpacingY = st.ItemSpacing.y;
    m.windowPaddingY = st.WindowPadding.y;
    // The box height depends on the form, matching the label fonts chosen below.
    if (ImGui::BeginChild("DABCHchildInfo", ImVec2(0.0f, SubDabChannelBoxHeight(m, narrow)), true)) {
        VisibleRect(w, "panel/channel");
        // The narrow form: four lines in the 16-pixel font fit the box
        // where the two labels in the 20-pixel font and one channel line did.
        ImFont* labelFont = narrow ? AppGuiFonts.fontConsola16 : AppGuiFonts.fontConsola20;
        if (labelFont)
            ImGui::PushFont(labelFont);
        ImGui::TextUnformatted(DabLabelToUtf8(c.label).c_str());
        DabItem(w, "info/ensemble");
        const ChannelDabServiceRow* cur = CurrentRow(c, w.currentDabService);
        ImGui::TextUnformatted(cur ? DabLabelToUtf8(cur->label).c_str() : "- - -");
        DabItem(w, "info/service");
        if (labelFont)
            ImGui::PopFont();
        if (AppGuiFonts.fontConsola16)
            ImGui::PushFont(AppGuiFonts.fontConsola16);
        std::string freq;
        ImGui::BeginGroup();
        ImGui::TextUnformatted(ChannelLine(w, &freq).c_str());
        // The wide form puts the channel and frequency on one line. The narrow form stacks them,
        // which makes its four lines.
        if (!narrow)
            ImGui::SameLine();
        ImGui::TextUnformatted(freq.c_str());
        DabItem(w, "info/channelFreq");
        ImGui::EndGroup();
        DabItem(w, "info/channel");
        // The channel the line names, for a script to wait on.
        const int named = w.InfoDabChannelIndex();
        // InfoDabChannelIndex is negative when no table channel is named; only then is the table
        // lookup skipped.
        if (named >= 0)
            DabItem(w, (std::string("info/channel/") + kDabChannelTable[named].label).c_str());
        if (AppGuiFonts.fontConsola16)
            ImGui::PopFont();
    }
    ImGui::EndChild();
    if (ImGui::BeginChild("DABAAUDIOchildInfo", ImVec2(0.0f, 0.0f), true)) {
        VisibleRect(w, "panel/audio");
        StatusButton(w, "Sync", w.dabSync, 50.0f);
        ImGui::SameLine();
        // FIB lights at a count of 7 or more.
        StatusButton(w, "FIB", c.fibCount >= 7, 50.0f);
        const float x0 = ImGui::GetCursorPosX();
        // The values end 200 pixels from the left edge, or at the box's
        // edge when that is nearer.
        const float valueEnd = x0 + std::min(200.0f, ImGui::GetContentRegionAvail().x);
        auto row = [&](const char* label, const std::string& value) {
            ImGui::BeginGroup();
            ImGui::TextUnformatted(label);
            ImGui::SameLine();
            // Right-aligns the value at valueEnd, but never left of where the label ended, so a
            // long value runs past valueEnd instead of overlapping its label.
            ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), valueEnd - ImGui::CalcTextSize(value.c_str()).x));
            ImGui::TextUnformatted(value.c_str());
            ImGui::EndGroup();
            DabItem(w, (std::string("info/") + label).c_str());
        };
        row("SNR", DabSnrText(w.dabSnr));
        row("Freq.Error", DabFreqErrorText(w.dabFreqError));
        row("FIB ok", DabFibText(c.fibCount));
        const bool synced = c.superframeSynced != 0;
        // Audio is lit only with superframe sync and at least one audio unit. Stereo is drawn only
        // in that case, and is lit when channelMode is nonzero.
        StatusButton(w, "Audio", synced && c.audioUnits > 0, 0.0f);
        if (synced && c.audioUnits > 0) {
            ImGui::SameLine();
            StatusButton(w, "Stereo", c.channelMode != 0, 0.0f);
        }
        if (synced)
            ImGui::TextUnformatted(DabAudioModeText(c.sbr, c.dacRate, c.channelMode).c_str());
        else
            ImGui::TextUnformatted("");
        // Mute: the window's mute flag, marked as the analog audio group
        // marks it.
        const bool autoMuted = appGuiSettings.bChannelsAutoMute && w.Slot() != AppGuiFocusList.requested;
        const bool effective = w.closed || w.muteButton || autoMuted;
        if (effective) {
            ImGui::PushStyleColor(ImGuiCol_Button, Col(AppGuiCol_CustomButton));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, Col(AppGuiCol_CustomButtonHovered));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, Col(AppGuiCol_CustomButtonActive));
        }
        // The button is always drawn. A click toggles the hand mute only when the window is
        // focused or already muted, so an unfocused window can be unmuted but not muted.
        if (ImGui::Button("Mute", ImVec2(50.0f, 0.0f)) && (w.focused || w.muteButton))
            w.muteButton = !w.muteButton;
        DabItem(w, "Mute");
        if (effective)
            ImGui::PopStyleColor(3);
        ImGui::SetNextItemWidth(140.0f);
        float& vol = w.set.dabVolume;
        const std::string fmt = DabVolumeText(vol);
        // The value is already written into the label: '%' must not reach
        // the slider's formatting.
        std::string safe;
        // For example, a text "50%" becomes "50%%", which the slider's printf-style formatting
        // shows as "50%".
        for (char ch2 : fmt) {
            safe += ch2;
            if (ch2 == '%')
                safe += '%';
        }
        // The range is -50 to 0; NoInput stops text entry, so the value changes only by dragging
        // or with the wheel.
        ImGui::SliderFloat("##VolDAB", &vol, -50.0f, 0.0f, safe.c_str(), ImGuiSliderFlags_NoInput);
        if (ImGui::IsItemHovered()) {
            ImGuiCompat::ClaimMouseWheel();  // the wheel sets the volume, the panel does not scroll
            const float notches = ImGuiCompat::ItemMouseWheel(appGuiSettings.bInvertMouseWheel);
            if (notches != 0.0f)
                vol = std::clamp(vol + notches, -50.0f, 0.0f);
        }
        DabItem(w, "Volume");
    }
    ImGui::EndChild();
    ImGui::EndChild();
}

} // namespace

// The wide form's width: the largest of 200, both labels in the 20-pixel font, and the channel
// line plus a spacing plus the frequency in the 16-pixel font. Padding and border are added on
// both sides and the result is rounded up. For example, inner 250 with padding 8 and border 1
// gives 268, never less than DabInfoAreaLeast.
float DabInfoAreaNeed(const CAppGuiChannelSingle& w)
{
    const ImGuiStyle& st = ImGui::GetStyle();
    const ChannelDabCopies& c = *w.dabCopy;
    // The value rows end 200 pixels from the audio box's left edge; the
    // volume slider is 140 wide.
    float inner = 200.0f;
    inner = std::max(inner, TextWidth(AppGuiFonts.fontConsola20, DabLabelToUtf8(c.label).c_str()));
    const ChannelDabServiceRow* cur = CurrentRow(c, w.currentDabService);
    inner = std::max(inner, TextWidth(AppGuiFonts.fontConsola20, cur ? DabLabelToUtf8(cur->label).c_str() : "- - -"));
    std::string freq;
    const std::string line = ChannelLine(w, &freq);
    inner = std::max(inner, TextWidth(AppGuiFonts.fontConsola16, line.c_str()) + st.ItemSpacing.x +
                                TextWidth(AppGuiFonts.fontConsola16, freq.c_str()));
    // Each box: its padding and border on both sides; never less than the
    // narrow form.
    return std::max(std::ceil(inner + 2.0f * (st.WindowPadding.x + st.ChildBorderSize)), DabInfoAreaLeast(w));
}

// The narrow form's width: the 16-pixel texts, which are stacked in this form, the value rows in
// the current font, the Audio and Stereo buttons, and the audio mode line when there is sync.
// Padding and border are added on both sides and the result is rounded up.
float DabInfoAreaLeast(const CAppGuiChannelSingle& w)
{
    const ImGuiStyle& st = ImGui::GetStyle();
    const ChannelDabCopies& c = *w.dabCopy;
    ImFont* f16 = AppGuiFonts.fontConsola16;
    // The volume slider, the two 50-pixel status buttons side by side.
    float inner = std::max(140.0f, 100.0f + st.ItemSpacing.x);
    inner = std::max(inner, TextWidth(f16, DabLabelToUtf8(c.label).c_str()));
    const ChannelDabServiceRow* cur = CurrentRow(c, w.currentDabService);
    inner = std::max(inner, TextWidth(f16, cur ? DabLabelToUtf8(cur->label).c_str() : "- - -"));
    std::string freq;
    const std::string line = ChannelLine(w, &freq);
    inner = std::max({inner, TextWidth(f16, line.c_str()), TextWidth(f16, freq.c_str())});
    // Each value row: its label, a spacing and the value.
    auto row = [&](const char* label, const std::string& value) {
        inner = std::max(inner, TextWidth(nullptr, label) + st.ItemSpacing.x + TextWidth(nullptr, value.c_str()));
    };
    row("SNR", DabSnrText(w.dabSnr));
    row("Freq.Error", DabFreqErrorText(w.dabFreqError));
    row("FIB ok", DabFibText(c.fibCount));
    // The audio status buttons and the audio mode line.
    const float pad = 2.0f * st.FramePadding.x;
    inner = std::max(inner, TextWidth(nullptr, "Audio") + TextWidth(nullptr, "Stereo") + 2.0f * pad + st.ItemSpacing.x);
    if (c.superframeSynced != 0)
        inner = std::max(inner, TextWidth(nullptr, DabAudioModeText(c.sbr, c.dacRate, c.channelMode).c_str()));
    return std::ceil(inner + 2.0f * (st.WindowPadding.x + st.ChildBorderSize));
}

// The panel height is the requested height, cut to the room available, and at least 60. The page
// child and the information area get the same height, one item spacing less.
void DrawDabPanels(CAppGuiChannelSingle& w, ImVec2 size, const float* data)
{
    const ImGuiStyle& st = ImGui::GetStyle();
    // One copy for the list page and the information area.
    const ChannelDabCopies c = *w.dabCopy;
    const float h = std::max(60.0f, std::min(size.y, ImGui::GetContentRegionAvail().y));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 5.0f);
    // The page child gives up width (down to its least) so that the
    // information area shows every value.
    SubPanelMetrics m;
    m.itemSpacingX = st.ItemSpacing.x;
    m.windowPaddingX = st.WindowPadding.x;
    const float pageWidth =
        SubDabPageWidth(m, ImGui::GetContentRegionAvail().x, DabInfoAreaNeed(w), DabInfoAreaLeast(w));
    if (ImGui::BeginChild("STYLEchild", ImVec2(pageWidth, h - st.ItemSpacing.y), true,
                          ImGuiWindowFlags_NoScrollbar)) {
        VisibleRect(w, "panel/pages");
        PageColumn(w, h);
        ImGui::SameLine();
        ImGui::BeginGroup();
        switch (w.subView.dabPage) {
        case 0: ListPage(w, c); break;
        case 1: FftPage(w, data); break;
        case 2: TiiPage(w, c); break;
        case 3: CirPage(w); break;
        case 4: StatsPage(w); break;
        case 5: IqPage(w, c); break;
        case 6: MemoryPage(w); break;
        // An out-of-range page index draws an empty page.
        default: break;
        }
        ImGui::EndGroup();
    }
    ImGui::EndChild();
    ImGui::SameLine();
    // The information area follows on the same line and takes the remaining width.
    InfoArea(w, c, h - st.ItemSpacing.y);
    ImGui::PopStyleVar();
}
