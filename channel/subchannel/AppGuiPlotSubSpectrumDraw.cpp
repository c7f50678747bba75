// Drawing of the sub-spectrum plot "SUB": the line, the passband, the
// cursor read-out, the edge and bandwidth labels, and the pointer state each
// frame hands to the state machine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/style/AppGuiStyle.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "base/AppUserLocale.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "ui/ImGuiCompat.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/subchannel/AppGuiPlotSubSpectrum.h"
#include "channel/subchannel/AppGuiSubchannelView.h"
#include "channel/subchannel/SubSpectrumMath.h"
#include "ui/plot/implot.h"
#include "ui/plot/implot_internal.h"

namespace {

// DrawPlot clamps the level-unit setting to 0..3 before indexing this table, so it must keep four
// entries in this order.
const char* const kLevelUnits[] = {"dBm", "dB", "dBuV", "dBFs"};

// Decimal and digit-group separators of the user's locale.
void Separators(char* decimal, char* group)
{
    // Both separators are read from the user locale on the first call only and kept in function
    // statics. A zero decimal point marks them as not yet read, so a later change of locale is not
    // picked up.
    static char d = 0, g = 0;
    if (d == 0) {
        const std::locale loc = AppGuiUserLocale();
        const auto& np = std::use_facet<std::numpunct<char>>(loc);
        d = np.decimal_point();
        g = np.thousands_sep();
        // A locale without a decimal point falls back to '.'.
        if (d == 0)
            d = '.';
        // The group separator must differ from the decimal point. With ',' as decimal and no group
        // separator, the group becomes '.'; with '.' as decimal it becomes ','.
        if (g == 0 || g == d)
            g = d == ',' ? '.' : ',';
    }
    *decimal = d;
    *group = g;
}

// Centres only horizontally: y is the top edge of the text.
void CentredText(ImDrawList* dl, float x, float y, ImU32 col, const char* text)
{
    const float w = ImGui::CalcTextSize(text).x;
    dl->AddText(ImVec2(x - w * 0.5f, y), col, text);
}

}  // namespace

// Draws the spectrum line in its own child window and records the plot margins on the view. It
// also records the cursor frequency and level, then draws the overlay before EndPlot. MouseManage
// runs after EndPlot but before EndChild, so the plot is still the last item and the child is
// still the current window.
void CAppGuiPlotSubSpectrum::DrawSubSpectrum(ImVec2 size, float* data)
{
    CAppGuiSubchannelView& v = *view;
    CAppGuiChannelSingle& w = Window();
    ImGui::BeginChild("PLOTchild", size, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Both style pushes are undone together by PopStyleVar(2) after the plot, whether or not
    // BeginPlot succeeds.
    ImPlot::PushStyleVar(ImPlotStyleVar_PlotPadding, ImVec2(0, 0));
    // The child's width is the plot's: no minimum of the plot library's own.
    ImPlot::PushStyleVar(ImPlotStyleVar_PlotMinSize, ImVec2(1, 1));
    const ImPlotFlags pf = ImPlotFlags_NoTitle | ImPlotFlags_NoLegend | ImPlotFlags_NoMouseText | ImPlotFlags_NoMenus;
    bool drawn = false;
    // When BeginPlot fails, drawn stays false, so neither the overlay nor MouseManage runs this
    // frame.
    if (ImPlot::BeginPlot("SUB", ImVec2(-1, -1), pf)) {
        drawn = true;
        char dec = '.', grp = ',';
        Separators(&dec, &grp);
        // Tick labels and the mouse read-out use the separators of the user locale.
        ImPlot::SetupNumberFormat(true, dec, grp);
        ImPlot::SetupMouseTextNumberFormat(dec, grp);
        ImPlot::SetupAxis(ImAxis_X1, nullptr, ImPlotAxisFlags_AutoFit | ImPlotAxisFlags_NoSideSwitch);
        ImPlotAxisFlags yf = ImPlotAxisFlags_NoSideSwitch | ImPlotAxisFlags_NoHighlight;
        // With the Y axis switched off, the axis keeps its ticks for the grid but shows no label
        // or tick text.
        if (!w.set.subYAxis)
            yf |= ImPlotAxisFlags_NoLabel | ImPlotAxisFlags_NoTickLabels;
        ImPlot::SetupAxis(ImAxis_Y1, nullptr, yf);
        const double top = w.set.subRefLevel;
        // Fourteen divisions below the reference level give 15 ticks. For example, a reference of
        // -20 dBm at 10 dB/div gives a bottom of -160 and a tick every 10 dB. ImPlotCond_Always
        // means the user cannot pan or zoom the Y axis.
        const double bottom = top - 14.0 * w.set.subDbPerDiv;
        ImPlot::SetupAxisTicks(ImAxis_Y1, bottom, top, 15);
        ImPlot::SetupAxisLimits(ImAxis_Y1, bottom, top, ImPlotCond_Always);
        // Only points that exist both on the view's axis and in the spectrum buffer are drawn.
        // shownPoints is rounded to the nearest integer and clamped to them. For example, 511.6
        // shown with an axis of 1024 and a buffer of 512 gives 512. The max keeps the clamp's
        // upper bound from falling below zero.
        const int avail = std::min<int>(static_cast<int>(v.axis.size()), w.subSpectrumN);
        const int count = std::clamp(static_cast<int>(v.shownPoints + 0.5f), 0, std::max(avail, 0));
        if (data != nullptr && count > 0)
            ImPlot::PlotLine("SUB", v.axis.data(), data, count);
        ImPlotPlot* plot = ImPlot::GetCurrentPlot();
        // These margins tell the view how far the plot area sits inside the frame. They are zeroed
        // when the Y axis is hidden, so the view then maps the whole frame.
        v.marginLeft = plot->PlotRect.Min.x - plot->FrameRect.Min.x;
        v.marginRight = plot->FrameRect.Max.x - plot->PlotRect.Max.x;
        v.frameWidth = plot->FrameRect.GetWidth();
        if (!w.set.subYAxis)
            v.marginLeft = v.marginRight = 0.0f;
        rects.plotMin = plot->PlotRect.Min;
        rects.plotMax = plot->PlotRect.Max;
        // Cursor read-out.
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        ImGuiWindow* child = ImGui::GetCurrentWindow();
        // The hit area is the child's inner rectangle, minus the Y-axis margin when that axis is
        // shown. It is closed on the left and top and open on the right and bottom.
        const float left = child->InnerRect.Min.x + (w.set.subYAxis ? v.marginLeft : 0.0f);
        cursorInside = mouse.x >= left && mouse.x < child->InnerRect.Max.x && mouse.y >= child->InnerRect.Min.y &&
                       mouse.y < child->InnerRect.Max.y;
        if (cursorInside) {
            // The plot X value is in kHz: the nearest-bin search and the Hz read-out both multiply
            // it by 1000. When the cursor is outside, the previous frequency and level are kept.
            cursorFrequency = ImPlot::GetPlotMousePos().x;
            const int32_t k = v.FindNearestBin(static_cast<int32_t>(cursorFrequency * 1000.0));
            // The level is 0 when the nearest bin is not among the drawn points.
            cursorLevel = (data != nullptr && k >= 0 && k < count) ? data[k] : 0.0;
        }
        // Drawing on the window draw list before EndPlot puts the overlay above the spectrum line.
        DrawPlot(ImGui::GetWindowDrawList());
        ImPlot::EndPlot();
    }
    ImPlot::PopStyleVar(2);
    if (drawn)
        MouseManage(size);
    ImGui::EndChild();
}

void CAppGuiPlotSubSpectrum::DrawPlot(ImDrawList* dl)
{
    CAppGuiSubchannelView& v = *view;
    CAppGuiChannelSingle& w = Window();
    // Another window's passband edit on the same rate, mode and row.
    v.AdoptFilterEdit();
    // Plot rectangle, current filter.
    ImPlotPlot* plot = ImPlot::GetCurrentPlot();
    // The frame rectangle is kept in members because MouseManage uses it afterwards to turn mouse
    // pixels into points and level units.
    plotX = plot->FrameRect.Min.x;
    plotY = plot->FrameRect.Min.y;
    plotW = plot->FrameRect.GetWidth();
    plotH = plot->FrameRect.GetHeight();
    const FirSetRow* rows = w.GetFilterSet(0);
    const int32_t r = w.record->nIfBwRow;
    // Without a valid row, bandwidth and offset are 0. The read-out and edge labels then fall back
    // to Hz.
    const bool haveRow = rows != nullptr && r >= 0 && r < FIRSET_ROWS;
    // The row values are scaled by 0.001, so bandwidth is compared against 1.0 as kHz.
    const float bandwidth = haveRow ? rows[r].ifBandwidth * 0.001f : 0.0f;
    const float offset = haveRow ? rows[r].ifOffset * 0.001f : 0.0f;
    // The passband of the current sub-channel holds four values: low point, top units, high point
    // and bottom units. They map to pixels through the view.
    const float* pb = v.passband[v.CurrentSub()];
    auto px = [&](float p) { return v.PixelOfPoint(p, plotX, plotW); };
    auto py = [&](float u) { return CAppGuiSubchannelView::PixelOfUnits(u, plotY, plotH); };
    // Passband.
    dl->AddRectFilled(ImVec2(px(pb[0]), py(pb[1])), ImVec2(px(pb[2]), py(pb[3])),
                      AppGuiGetColorU32(AppGuiCol_Bandwidth));
    // Cursor read-out.
    const ImU32 col = AppGuiGetColorU32(AppGuiCol_CursorBandwidthInfo);
    const float textH = ImGui::GetTextLineHeight();
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float left = plot->PlotRect.Min.x;
    if (cursorInside) {
        char f[32], lv[32], text[96];
        // Below 1 kHz of bandwidth the frequency is shown in Hz, so 0.35 kHz reads as 350 Hz with
        // one decimal.
        const bool hz = bandwidth < 1.0f;
        FormatFloatWithLocalSetting(f, sizeof f, hz ? cursorFrequency * 1000.0 : cursorFrequency, 1, true);
        FormatFloatWithLocalSetting(lv, sizeof lv, cursorLevel, 1, true);
        const int32_t lu = std::clamp<int32_t>(w.set.levelUnit, 0, 3);
        std::snprintf(text, sizeof text, hz ? "%sHz %s%s" : "%skHz %s%s", f, lv, kLevelUnits[lu]);
        // The read-out sits two text lines and two spacings above the bottom of the frame,
        // truncated to a whole pixel. For example, a height of 200 with 13 px text and 4 px
        // spacing gives an offset of 166.
        const float ty = plotY + static_cast<float>(static_cast<int>(plotH - 2.0f * textH - 2.0f * spacing));
        dl->AddText(ImVec2(left, ty), col, text);
        const ImVec2 c = ImPlot::PlotToPixels(cursorFrequency, cursorLevel);
        // A small downward triangle marks the point on the curve, its tip 3 px above it. It is
        // drawn only right of the plot's left edge.
        if (c.x > left)
            dl->AddTriangleFilled(ImVec2(c.x, c.y - 3.0f), ImVec2(c.x - 5.0f, c.y - 13.0f),
                                  ImVec2(c.x + 5.0f, c.y - 13.0f), col);
    }
    // Edge labels.
    const int32_t n = std::min<int32_t>(v.pointCount, static_cast<int32_t>(v.axis.size()));
    // Edge labels appear only when the passband spans more than 35 points. Each edge point is
    // truncated and clamped into 0..n-1 before reading the axis.
    if (pb[2] - pb[0] > 35.0f && n > 0) {
        char lo[32], hi[32];
        const float vl = v.axis[static_cast<size_t>(std::clamp(static_cast<int32_t>(pb[0]), 0, n - 1))];
        const float vh = v.axis[static_cast<size_t>(std::clamp(static_cast<int32_t>(pb[2]), 0, n - 1))];
        // Narrow filters get whole Hz, and wider ones get two decimals in kHz. Unlike the
        // read-out, these go through snprintf rather than the locale helper.
        if (bandwidth < 1.0f) {
            std::snprintf(lo, sizeof lo, "%d", static_cast<int>(vl * 1000.0f));
            std::snprintf(hi, sizeof hi, "%d", static_cast<int>(vh * 1000.0f));
        } else {
            std::snprintf(lo, sizeof lo, "%.02f", vl);
            std::snprintf(hi, sizeof hi, "%.02f", vh);
        }
        const float xl = px(pb[0]), xh = px(pb[2]);
        // The low and high labels are each checked against the plot's edges using half their text
        // width. The last argument tells the check whether the filter has no offset.
        const SubEdgeLabels shown =
            SubEdgeLabelsShown(xl, xh, plot->PlotRect.Min.x, plot->PlotRect.Max.x, ImGui::CalcTextSize(lo).x * 0.5f,
                               ImGui::CalcTextSize(hi).x * 0.5f, offset == 0.0f);
        auto label = [&](float x, const char* t) {
            // Each label is a tick from 30 to 15 level units with its text centred at 32 units.
            dl->AddLine(ImVec2(x, py(30.0f)), ImVec2(x, py(15.0f)), col, 1.0f);
            CentredText(dl, x, py(32.0f), col, t);
        };
        if (shown.low)
            label(xl, lo);
        if (shown.high)
            label(xh, hi);
    }
    // Bandwidth at the top left.
    const std::string bw = BandwidthLabel();
    // The bandwidth label sits at the pixel of point 0 on the top edge of the frame.
    dl->AddText(ImVec2(px(0.0f), plotY), col, bw.c_str());
}

// Uses the same row lookup as DrawPlot. A 500 Hz row gives "500Hz", and a 2400 Hz row gives
// "2.40kHz" with the locale's decimal separator. AnalogWidths also measures this text to find the
// plot's least width.
std::string CAppGuiPlotSubSpectrum::BandwidthLabel() const
{
    const CAppGuiChannelSingle& w = Window();
    const FirSetRow* rows = w.GetFilterSet(0);
    const int32_t r = w.record->nIfBwRow;
    const float bandwidth = (rows != nullptr && r >= 0 && r < FIRSET_ROWS) ? rows[r].ifBandwidth * 0.001f : 0.0f;
    char bw[48];
    if (bandwidth < 1.0f) {
        std::snprintf(bw, sizeof bw, "%dHz", static_cast<int>(bandwidth * 1000.0f));
    } else {
        char num[32];
        FormatFloatWithLocalSetting(num, sizeof num, bandwidth, 2, true);
        std::snprintf(bw, sizeof bw, "%skHz", num);
    }
    return bw;
}

// Packs this frame's pointer state into SubMouseInput, lets MouseStep decide, and applies only the
// effects it returns. It relies on plotX, plotY, plotW and plotH set by DrawPlot, and on the plot
// being the last item.
void CAppGuiPlotSubSpectrum::MouseManage(ImVec2 /*size*/)
{
    CAppGuiSubchannelView& v = *view;
    const ImGuiIO& io = ImGui::GetIO();
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    SubMouseInput in;
    in.mouse = io.MousePos;
    in.innerLeft = child->InnerRect.Min.x;
    in.innerTop = child->InnerRect.Min.y;
    in.innerBottom = child->InnerRect.Max.y;
    in.innerWidth = child->InnerRect.GetWidth();
    in.itemSpacing = ImGui::GetStyle().ItemSpacing.x;
    // After EndPlot the last item is the plot.
    in.plotHovered = ImGui::IsItemHovered();
    in.plotActive = ImGui::IsItemActive();
    in.wheel = ImGuiCompat::ItemMouseWheel();
    in.invertWheel = appGuiSettings.bInvertMouseWheel;
    in.shift = io.KeyShift;
    // A button counts as held only while the plot is the active item, so a drag that started
    // elsewhere is ignored.
    in.leftHeld = in.plotActive && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    in.rightHeld = in.plotActive && ImGui::IsMouseDown(ImGuiMouseButton_Right);
    // These are the positions where each button was last pressed, not the current pointer
    // position.
    in.leftClicked = io.MouseClickedPos[ImGuiMouseButton_Left];
    in.rightClicked = io.MouseClickedPos[ImGuiMouseButton_Right];
    in.point = v.PointOfPixel(io.MousePos.x, plotX, plotW);
    // A zero plot height is replaced by 1 so the conversion never divides by zero.
    in.units = CAppGuiSubchannelView::UnitsOfPixel(io.MousePos.y, plotY, plotH > 0.0f ? plotH : 1.0f);
    const float* pb = v.passband[v.CurrentSub()];
    in.low = pb[0];
    in.high = pb[2];
    in.points = v.pointCount;
    const SubMouseOutput out = MouseStep(in);
    if (out.claimWheel)
        ImGuiCompat::ClaimMouseWheel();
    if (out.clearActive)
        ImGui::ClearActiveID();
    // A cursor value of 1 asks for the horizontal resize cursor and 0 for the arrow. Any other
    // value leaves the cursor as it is.
    if (out.cursor == 1)
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    else if (out.cursor == 0)
        ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
}
