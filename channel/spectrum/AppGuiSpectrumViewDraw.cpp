// Drawing of the spectrum view: the channel spectrum plot, the waterfall
// image, the passband and tuning line, and the mouse input each child hands
// to the state machine.
#include <algorithm>
#include <cmath>

#include <GL/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/style/AppGuiStyle.h"
#include "app/testaids/AppStateDump.h"
#include "ui/ImGuiCompat.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/dab/DabPanelModel.h"
#include "ui/plot/implot.h"
#include "ui/plot/implot_internal.h"

namespace {

// The pointer counts as inside the plot area only above this many pixels from the bottom of the
// window's content region.
constexpr float kBelowColumn = 225.0f + 65.0f;

// Fills the state-machine input for one child from the window's content region and the GUI
// library's IO. The pointer position is always reported, while held and shift are reported only
// when the child's item is active.
SpectrumMouseInput GatherInput(const CAppGuiSpectrumViewChild& c, bool active)
{
    SpectrumMouseInput in;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 wmin = ImGui::GetWindowPos();
    const ImVec2 cmin{wmin.x + ImGui::GetWindowContentRegionMin().x, wmin.y + ImGui::GetWindowContentRegionMin().y};
    const ImVec2 cmax{wmin.x + ImGui::GetWindowContentRegionMax().x, wmin.y + ImGui::GetWindowContentRegionMax().y};
    const float y = io.MousePos.y;
    const float x = io.MousePos.x;
    // The bounds are truncated to whole pixels before comparing, so a pointer on the top edge
    // itself is outside.
    in.inArea = static_cast<int>(cmin.y) < y && y < static_cast<int>(cmax.y - kBelowColumn);
    // The horizontal limits apply only while idle. This leaves out a 160-pixel strip at the left,
    // and once a press has started, a drag may leave the area sideways.
    if (c.state == 0)
        in.inArea = in.inArea && static_cast<int>(cmin.x + 160.0f) < x && x < static_cast<int>(cmax.x);
    in.held = active && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    in.shift = active && io.KeyShift;
    // The child rectangle comes from origin and size as last drawn. For the spectrum these were
    // set earlier in the same frame.
    in.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                 ImGui::IsMouseHoveringRect(c.origin, ImVec2(c.origin.x + c.size.x, c.origin.y + c.size.y));
    in.wheel = in.hovered ? ImGuiCompat::ItemMouseWheel() : 0.0f;
    // Both children OR into this flag, and Draw clears it at the start of each frame.
    c.owner->pointerOver = c.owner->pointerOver || in.hovered;
    in.pointer = io.MousePos;
    in.clickPos = io.MouseClickedPos[0];
    return in;
}

// The labels an axis shows this frame and where (for the state dump):
// text, and the label's extent along the axis (pixels).
void CaptureTickLabels(const ImPlotPlot& plot, ImAxis axis, std::vector<SpectrumTickLabel>* out)
{
    // The list is cleared first, so an axis with nothing shown dumps an empty list.
    out->clear();
    const ImPlotAxis& a = plot.Axes[axis];
    ImVector<ImPlotShownTickLabel> shown;
    ImPlot::ShownTickLabels(plot, a, shown);
    for (const ImPlotShownTickLabel& l : shown) {
        const char* text = a.Ticker.GetText(l.Index);
        // Unlabelled level ticks carry empty strings and are skipped, so only visible texts are
        // dumped.
        if (text == nullptr || *text == '\0')
            continue;
        const ImPlotTick& t = a.Ticker.Ticks[l.Index];
        const float from = a.Vertical ? l.Pos.y : l.Pos.x;
        out->push_back({text, from, from + (a.Vertical ? t.LabelSize.y : t.LabelSize.x)});
    }
}

// Marks the sub-channel's passband and tuning line on one child, plus the zoom rectangle while one
// is visible. The marks arrive child-relative and are offset by the child's origin.
void DrawPassband(CAppGuiSpectrumViewChild& c, ImDrawList* dl)
{
    CAppGuiSpectrumView& v = *c.owner;
    CAppGuiChannelSingle& w = *v.owner;
    // No marks are drawn without an active sub-channel or in DAB code.
    if (!w.record->bSubChanActive || w.IsDabCode())
        return;
    // Sub-channel 0 uses the normal colours, and every other sub-channel uses the "Off" colours.
    const bool sel = w.record->nSubChannel == 0;
    ImVec2 a = c.PlotToScreen(v.marks[0]);
    ImVec2 b = c.PlotToScreen(v.marks[1]);
    ImVec2 t0 = c.PlotToScreen(v.marks[2]);
    ImVec2 t1 = c.PlotToScreen(v.marks[3]);
    auto add = [&](ImVec2 p) { return ImVec2(p.x + c.origin.x, p.y + c.origin.y); };
    dl->AddRectFilled(add(a), add(b), AppGuiGetColorU32(sel ? AppGuiCol_Bandwidth : AppGuiCol_BandwidthOff));
    dl->AddLine(add(t0), add(t1), AppGuiGetColorU32(sel ? AppGuiCol_TuningLine : AppGuiCol_TuningLineOff), 1.0f);
    // The rectangle runs from the press point to the corner's x and always reaches down to the
    // child's bottom edge.
    if (c.zoomVisible)
        dl->AddRect(c.pressPos, ImVec2(c.zoomCorner.x, c.origin.y + c.size.y), IM_COL32(255, 255, 255, 160));
}

void DrawSpectrum(CAppGuiSpectrumView& v, ImVec2 /*size*/, const float* values)
{
    CAppGuiChannelSingle& w = *v.owner;
    CAppGuiSpectrumViewChild& c = v.spectrumChild;
    const int n = v.n;
    // The impulse response shows its middle 1502 points.
    const bool cir = w.IsCirGraph();
    const bool carriers = w.IsDabCode() && w.dabGraph == 2;
    // From here on, values points into the impulse response, so the peak and the read-out below
    // use the shifted data too.
    if (cir)
        values += kDabCirFirstPoint;
    // plotValues must already hold at least n entries, because it is written by index rather than
    // grown.
    for (int i = 0; i < n; ++i)
        v.plotValues[i] = values[i];
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.05f, 0.05f, 0.05f, 1.0f));
    ImPlot::PushStyleVar(ImPlotStyleVar_PlotPadding, ImVec2(0, 0));
    double top = w.set.refLevel;
    // Fifteen ticks bound fourteen divisions below the reference level, e.g. -20 with 10 per
    // division gives a bottom of -160.
    double bottom = top - 14.0 * w.set.dbPerDiv;
    int ticks = 15;
    // Rounded and kept inside the points, e.g. n 2048, first 204.8 and span 1638.4 give first 205
    // and count 1638, capped at 1843.
    int first = std::clamp(static_cast<int>(v.first + 0.5f), 0, n - 1);
    int count = std::clamp(static_cast<int>(v.span + 0.5f), 1, n - first);
    if (cir) {
        const DabCirAxis a = DabCirAxisFor(values, n);
        bottom = a.bottom;
        top = a.top;
        ticks = a.ticks;
    } else if (carriers) {
        bottom = 0.0;
        top = 1.0;
        ticks = 6;
        first = 0;
        // The carrier graph shows every carrier from point 0 on a 0 to 1 scale, limited to n
        // points.
        count = std::min<int>(n, static_cast<int>(w.carriers.size()));
    }
    v.levelBottom = bottom;
    v.levelTop = top;
    // The peak of the shown part (read by the state dump).
    int peak = first;
    // A strict comparison keeps the earliest point among equal maxima.
    for (int i = first; i < first + count; ++i)
        if (values[i] > values[peak])
            peak = i;
    v.peakBin = peak;
    v.peakLevel = values[peak];
    bool active = false;
    const ImPlotFlags pf = ImPlotFlags_NoTitle | ImPlotFlags_NoLegend | ImPlotFlags_NoMouseText | ImPlotFlags_NoMenus;
    if (ImPlot::BeginPlot("FFT", ImVec2(-1, static_cast<float>(w.spectrumHeight)), pf)) {
        ImPlotAxisFlags xf = ImPlotAxisFlags_NoSideSwitch | ImPlotAxisFlags_NoInitialFit;
        if (w.set.scroll != 0.0f)
            xf |= ImPlotAxisFlags_Opposite;
        ImPlotAxisFlags yf = ImPlotAxisFlags_NoHighlight | ImPlotAxisFlags_NoSideSwitch;
        if (w.set.yAxis)
            yf |= ImPlotAxisFlags_Opposite;
        else
            yf |= ImPlotAxisFlags_NoTickLabels;
        ImPlot::SetupAxis(ImAxis_X1, nullptr, xf);
        ImPlot::SetupAxis(ImAxis_Y1, nullptr, yf);
        // X limits follow the shown points, shifted by a drag in progress
        // so that the trace follows the pointer at once.
        // The shown points run from the first shown point over span points.
        const double step = n > 1 ? v.axis[1] - v.axis[0] : 1.0;
        double x0 = v.axis[0] + v.first * step;
        double x1 = x0 + v.span * step;
        // Pixels are turned into axis units, e.g. a span of 1638400 over 800 px is 2048 per pixel,
        // so a 10 px drag shifts the limits by 20480.
        if (v.dragDelta != 0.0 && c.DataWidth() > 0.0f) {
            const double perPixel = (x1 - x0) / c.DataWidth();
            x0 -= v.dragDelta * perPixel;
            x1 -= v.dragDelta * perPixel;
        }
        v.axisMin = x0;
        v.axisMax = x1;
        ImPlot::SetupAxisLimits(ImAxis_X1, x0, x1, ImPlotCond_Always);
        // Custom labels need at least one tick between the two ends.
        if (w.set.yAxis && ticks > 2) {
            // Level labels that neither overlap nor leave the frame: every
            // k-th tick from the top, without the two ends (the top one would
            // stand half above the frame, the bottom one on the frequency
            // labels).
            const float textH = ImGui::GetTextLineHeight();
            // The label space is the plot height minus one text line and the padding around the
            // frequency labels.
            const float dataH = static_cast<float>(w.spectrumHeight) - textH -
                                2.0f * ImPlot::GetStyle().LabelPadding.y;
            v.levelLabelStep = SpectrumLevelLabelStep(dataH, ticks - 1, textH);
            v.levelLabels.assign(static_cast<size_t>(ticks), std::string());
            // With 15 ticks and step 2, ticks 12, 10, ..., 2 get labels. Tick i is labelled with
            // the level bottom + (top - bottom) x i / 14.
            for (int i = 1; i + 1 < ticks; ++i) {
                const int fromTop = ticks - 1 - i;
                if (fromTop % v.levelLabelStep == 0)
                    v.levelLabels[i] = SpectrumLevelLabel(bottom + (top - bottom) * i / (ticks - 1));
            }
            // The pointer array is rebuilt after the strings are assigned, so it points at this
            // frame's texts.
            v.levelLabelPtrs.clear();
            for (const std::string& l : v.levelLabels)
                v.levelLabelPtrs.push_back(l.c_str());
            ImPlot::SetupAxisTicks(ImAxis_Y1, bottom, top, ticks, v.levelLabelPtrs.data());
        } else {
            ImPlot::SetupAxisTicks(ImAxis_Y1, bottom, top, ticks);
        }
        ImPlot::SetupAxisLimits(ImAxis_Y1, bottom, top, ImPlotCond_Always);
        ImPlot::PlotLine("FFT", v.axis.data() + first, v.plotValues.data() + first, count);
        c.menuOpen = v.ShowSettingsPopUp();
        ImPlotPlot* plot = ImPlot::GetCurrentPlot();
        CaptureTickLabels(*plot, ImAxis_X1, &v.xTickLabels);
        CaptureTickLabels(*plot, ImAxis_Y1, &v.yTickLabels);
        // The frame and plot insets recorded here drive the mouse conversions, and Draw uses them
        // to line up the waterfall width.
        c.origin = plot->FrameRect.Min;
        c.size = ImVec2(plot->FrameRect.GetWidth(), plot->FrameRect.GetHeight());
        c.leftInset = plot->PlotRect.Min.x - plot->FrameRect.Min.x;
        c.rightInset = plot->FrameRect.Max.x - plot->PlotRect.Max.x;
        c.frameWidth = c.size.x;
        v.plotMin = plot->PlotRect.Min;
        v.plotMax = plot->PlotRect.Max;
        active = plot->Held;
        // Wheel tuning and the passband.
        v.dragDelta = 0.0;
        v.ApplyWheel();
        v.dragActive = false;
        v.DrawCursorReadout(values);
        v.FrequencyAxisInteraction();
        DrawPassband(c, ImPlot::GetPlotDrawList());
        ImPlot::EndPlot();
    }
    AppStateItemRect((w.name + "/spectrum").c_str(), v.plotMin, v.plotMax);
    ImPlot::PopStyleVar();
    // The state machine runs after EndPlot, using whether the plot held the press this frame.
    c.MouseManage(GatherInput(c, active));
    ImGui::PopStyleColor();
}

void DrawWaterfall(CAppGuiSpectrumView& v, ImVec2 size)
{
    CAppGuiChannelSingle& w = *v.owner;
    CAppGuiSpectrumViewChild& c = v.waterfallChild;
    // Below 2 px nothing is drawn, and the child's origin and input are not updated.
    if (size.y < 2.0f)
        return;
    c.size = size;
    // The image needs a GL context, so it is created on first use rather than in the constructor.
    if (!v.imageCreated)
        v.CreateImage(v.imageWidth);
    v.image.Upload();
    // Texture x covers the same points as the spectrum, e.g. invPoints 1/2048, centre 1024 and
    // span 1638.4 give 0.1 to 0.9.
    const float u0 = v.invPoints * (v.centrePoint - v.span / 2);
    const float u1 = v.invPoints * (v.centrePoint + v.span / 2);
    // The texture is a ring: its v is shifted by the ring position.
    ImVec2 uvA, uvB;
    // The v range is flipped with the scroll direction, matching the order in which Draw stacks
    // the two children.
    if (w.set.scroll == 0.0f) {
        uvA = ImVec2(u0, v.image.TexV(1.0f));
        uvB = ImVec2(u1, v.image.TexV(0.0f));
    } else {
        uvA = ImVec2(u0, v.image.TexV(0.0f));
        uvB = ImVec2(u1, v.image.TexV(1.0f));
    }
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    // A 1 px border is drawn only when the border colour is not fully transparent. The item then
    // grows by 2 px and the image sits inside it.
    const bool hasBorder = (border >> IM_COL32_A_SHIFT) != 0;
    const ImVec2 itemSize = hasBorder ? ImVec2(size.x + 2, size.y + 2) : size;
    // Any of the three buttons makes the item active, so presses on the image reach the state
    // machine.
    ImGui::InvisibleButton("Waterfall", itemSize,
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    const bool active = ImGui::IsItemActive();
    // The wheel tunes here: the item holds it, so the window does not scroll.
    if (active || ImGui::IsItemHovered())
        ImGuiCompat::ClaimMouseWheel();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 a = pos, b(pos.x + itemSize.x, pos.y + itemSize.y);
    if (hasBorder) {
        dl->AddRect(a, b, border);
        a = ImVec2(a.x + 1, a.y + 1);
        b = ImVec2(b.x - 1, b.y - 1);
    }
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(v.image.Texture())), a, b, uvA, uvB);
    // The origin is the image's top-left inside the border, so the passband marks line up with the
    // picture.
    c.origin = a;
    v.waterfallMin = a;
    v.waterfallMax = b;
    AppStateItemRect((w.name + "/waterfall").c_str(), a, b);
    DrawPassband(c, dl);
    c.MouseManage(GatherInput(c, active));
}

}  // namespace

// Resets the hover flag and the passband marks, then draws both children in the order set by the
// scroll direction. Last, it pushes at most one waterfall line.
void CAppGuiSpectrumView::Draw(ImVec2 size, float* values)
{
    CAppGuiChannelSingle& w = *owner;
    pointerOver = false;
    // Passband marks.
    UpdatePassbandMarks();
    // Waterfall width lines up with the spectrum's data area.
    const ImVec2 wfSize(size.x - (static_cast<int>(size.x - spectrumChild.frameWidth) + spectrumChild.rightInset + 3),
                        size.y);
    // The waterfall line.
    const float* line = values + n;
    // DAB data carries its line at the start of values and forces a new line on every frame.
    // Otherwise the line follows the n spectrum points.
    if (w.dabSourceFlag) {
        line = values;
        w.newLine = true;
    }
    // Order by scroll direction.
    if (w.set.scroll == 0.0f) {
        // The waterfall width follows the spectrum's frame. Before the spectrum has been drawn,
        // frameWidth 0 makes the width negative, so the full size is used. For example, size 800,
        // frameWidth 800 and rightInset 10 give 787.
        DrawSpectrum(*this, size, values);
        DrawWaterfall(*this, wfSize.x > 2 ? wfSize : size);
    } else {
        DrawWaterfall(*this, wfSize.x > 2 ? wfSize : size);
        DrawSpectrum(*this, size, values);
    }
    // Push the new line; the impulse response's own, scaled to the
    // waterfall's colour range, in its graph.
    if (w.IsCirGraph()) {
        // In the impulse-response graph, a scaled line is pushed every frame whatever newLine
        // says, and the flag is cleared.
        cirLine.resize(kDabCirPoints);
        for (int i = 0; i < kDabCirPoints; ++i)
            cirLine[i] = values[kDabCirFirstPoint + i] * kDabCirWaterfallGain;
        PushWaterfallLine(cirLine.data(), kDabCirPoints);
        w.newLine = false;
    } else if (w.newLine) {
        PushWaterfallLine(line, n);
        w.newLine = false;
    }
}
