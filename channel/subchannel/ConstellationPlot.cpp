#include "channel/subchannel/ConstellationPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/style/AppGuiFonts.h"
#include "ui/plot/implot.h"
#include "ui/plot/implot_internal.h"

namespace {

ImVec2 GuiTextSize(const char* text) { return ImGui::CalcTextSize(text); }

// Labels for the ticks whose values are, in order, first ... last.
// horizontal: along the x axis below the area; else along y, left of it.
void TickLabels(const ConstellationPlotSpec& spec, ImVec2 pmin, ImVec2 pmax, const std::vector<double>& ticks,
                const std::vector<float>& pixels, float th, bool horizontal, ConstellationMeasure measure,
                std::vector<ConstellationText>& out)
{
    int next = spec.firstLabel;
    for (size_t k = 0; k < ticks.size() && k < pixels.size() && next <= spec.lastLabel; ++k) {
        if (std::fabs(ticks[k] - static_cast<double>(next)) > 1e-9)
            continue;
        char label[16];
        std::snprintf(label, sizeof label, "%d", next);
        const ImVec2 ls = measure(label);
        const ImVec2 pos = horizontal ? ImVec2(pixels[k] - ls.x * 0.5f, pmax.y + 0.5f * th)
                                      : ImVec2(pmin.x - 1.5f * ls.x - ls.x, pixels[k] - ls.y * 0.5f);
        out.push_back({label, pos});
        ++next;
    }
}

// Tick values and pixel positions of one axis of the current plot.
void AxisTicks(const ImPlotAxis& axis, bool horizontal, std::vector<double>& values, std::vector<float>& pixels)
{
    for (int k = 0; k < axis.Ticker.TickCount(); ++k) {
        const double v = axis.Ticker.Ticks[k].PlotPos;
        values.push_back(v);
        const ImVec2 p = horizontal ? ImPlot::PlotToPixels(v, 0.0) : ImPlot::PlotToPixels(0.0, v);
        pixels.push_back(horizontal ? p.x : p.y);
    }
}

} // namespace

std::vector<ConstellationText> ConstellationOverlayLayout(const ConstellationPlotSpec& spec, ImVec2 pmin,
                                                          ImVec2 pmax, const std::vector<double>& xTicks,
                                                          const std::vector<float>& xPixels,
                                                          const std::vector<double>& yTicks,
                                                          const std::vector<float>& yPixels, float th,
                                                          ConstellationMeasure measure)
{
    std::vector<ConstellationText> out;
    const char* title = spec.title != nullptr ? spec.title : "";
    const ImVec2 ts = measure(title);
    const float centred = (pmin.x + pmax.x - ts.x) * 0.5f;
    const float x = std::max(std::min(centred, pmax.x + kConstellationOverlayRight - ts.x),
                             pmin.x - kConstellationOverlayLeft);
    out.push_back({title, ImVec2(x, pmin.y - 1.5f * th)});
    TickLabels(spec, pmin, pmax, xTicks, xPixels, th, true, measure, out);
    // The y ticks run bottom to top in value; the rule takes them in value
    // order as well.
    TickLabels(spec, pmin, pmax, yTicks, yPixels, th, false, measure, out);
    if (spec.axisNames) {
        const ImVec2 is = measure("(I)");
        out.push_back({"(I)", ImVec2(pmax.x - is.x, pmax.y + 0.5f * th)});
        out.push_back({"(Q)", ImVec2(pmin.x, pmin.y - th)});
    }
    return out;
}

float ConstellationLabelIndent(const ConstellationPlotSpec& spec, float plotPadding, ConstellationMeasure measure)
{
    float widest = 0.0f;
    for (int v = spec.firstLabel; v <= spec.lastLabel; ++v) {
        char label[16];
        std::snprintf(label, sizeof label, "%d", v);
        widest = std::fmax(widest, measure(label).x);
    }
    return std::fmax(0.0f, std::ceil(2.5f * widest - plotPadding));
}

void DrawConstellationPlot(const ConstellationPlotSpec& spec)
{
    ImPlotFlags pf = ImPlotFlags_NoTitle | ImPlotFlags_NoLegend | ImPlotFlags_NoMenus;
    if (!spec.mouseText)
        pf |= ImPlotFlags_NoMouseText;
    const float side = std::fmax(1.0f, spec.side);
    // The y labels end 1.5 label widths left of the plot area: the plot is
    // moved right by what of that does not fit in its padding, so they stay
    // in the plot's own child instead of over the controls beside it.
    {
        ImFont* font = AppGuiFonts.fontConsola14;
        if (font)
            ImGui::PushFont(font);
        const float indent =
            ConstellationLabelIndent(spec, ImPlot::GetStyle().PlotPadding.x, GuiTextSize);
        if (font)
            ImGui::PopFont();
        if (indent > 0.0f)
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    }
    // The square's side is the plot's, also below the plot library's
    // minimum size (a narrow panel).
    ImPlot::PushStyleVar(ImPlotStyleVar_PlotMinSize, ImVec2(1, 1));
    const bool open = ImPlot::BeginPlot(spec.plotId, ImVec2(side, side), pf);
    ImPlot::PopStyleVar();
    if (!open)
        return;
    const char decimal = spec.decimal != 0 ? spec.decimal : '.';
    const char group = spec.group != 0 && spec.group != decimal ? spec.group : (decimal == ',' ? '.' : ',');
    ImPlot::SetupMouseTextNumberFormat(decimal, group);
    const ImPlotAxisFlags af = ImPlotAxisFlags_NoLabel | ImPlotAxisFlags_NoTickLabels |
                               ImPlotAxisFlags_NoSideSwitch | ImPlotAxisFlags_NoHighlight;
    ImPlot::SetupAxis(ImAxis_X1, nullptr, af);
    ImPlot::SetupAxis(ImAxis_Y1, nullptr, af);
    ImPlot::SetupAxisLimits(ImAxis_X1, -2.0, 2.0, ImPlotCond_Always);
    ImPlot::SetupAxisLimits(ImAxis_Y1, -2.0, 2.0, ImPlotCond_Always);
    // One tick per integer, so every labelled value has its tick.
    ImPlot::SetupAxisTicks(ImAxis_X1, -2.0, 2.0, 5);
    ImPlot::SetupAxisTicks(ImAxis_Y1, -2.0, 2.0, 5);
    ImPlot::SetNextMarkerStyle(ImPlotMarker_Square, 0.2f);
    ImPlot::PlotScatter("Data 1", spec.i, spec.q, spec.count > 0 && spec.i && spec.q ? spec.count : 0);

    ImPlotPlot* plot = ImPlot::GetCurrentPlot();
    ImDrawList* dl = ImPlot::GetPlotDrawList();
    ImFont* font = AppGuiFonts.fontConsola14;
    if (font)
        ImGui::PushFont(font);
    const ImVec4 title = ImPlot::GetStyle().Colors[ImPlotCol_TitleText];
    const ImU32 col = ImGui::GetColorU32(title.w > 0.0f ? title : ImGui::GetStyleColorVec4(ImGuiCol_Text));
    const ImRect& pr = plot->PlotRect;
    const float th = ImGui::GetTextLineHeight();
    std::vector<double> xv, yv;
    std::vector<float> xp, yp;
    AxisTicks(plot->Axes[ImAxis_X1], true, xv, xp);
    AxisTicks(plot->Axes[ImAxis_Y1], false, yv, yp);
    ImGui::PushClipRect(ImVec2(pr.Min.x - kConstellationOverlayLeft, pr.Min.y - 3.0f * th),
                        ImVec2(pr.Max.x + kConstellationOverlayRight, pr.Max.y + 3.0f * th), false);
    for (const ConstellationText& t : ConstellationOverlayLayout(spec, pr.Min, pr.Max, xv, xp, yv, yp, th, GuiTextSize))
        dl->AddText(t.pos, col, t.text.c_str());
    ImGui::PopClipRect();
    if (font)
        ImGui::PopFont();
    ImPlot::EndPlot();
}
