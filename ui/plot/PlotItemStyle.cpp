/*
 * Resolves one plot item's drawing style: each colour and size comes from the next-item override,
 * then the plot style, then a fallback, and the alphas and widths that result decide which parts
 * are drawn at all.
 */
#include "PlotItemStyle.h"

#include "PlotStyle.h"

namespace {

ImVec4 Pick(const ImVec4& next, const ImVec4& style, const ImVec4& fallback) {
    if (!PlotColorIsAuto(next)) return next;
    if (!PlotColorIsAuto(style)) return style;
    return fallback;
}

// A negative value marks the next-item setting as unset, so 0 is a real override: a next
// LineWeight of 0 gives 0 and turns the line off below.
float PickValue(float next, float style) { return next >= 0 ? next : style; }

}  // namespace

PlotItemStyle PlotResolveItemStyle(const ImPlotNextItemData& next, const ImPlotStyle& style, ImVec4 item_color,
                                   ImPlotCol primary) {
    PlotItemStyle s;
    if (primary >= 0 && primary < 5 && !PlotColorIsAuto(next.Colors[primary])) item_color = next.Colors[primary];
    s.Line = Pick(next.Colors[ImPlotCol_Line], style.Colors[ImPlotCol_Line], item_color);
    s.Fill = Pick(next.Colors[ImPlotCol_Fill], style.Colors[ImPlotCol_Fill], s.Line);
    s.MarkerOutline = Pick(next.Colors[ImPlotCol_MarkerOutline], style.Colors[ImPlotCol_MarkerOutline], s.Line);
    s.MarkerFill = Pick(next.Colors[ImPlotCol_MarkerFill], style.Colors[ImPlotCol_MarkerFill], s.Line);
    // Example: a fill colour with alpha 1 and a FillAlpha of 0.25 ends with alpha 0.25; the marker
    // fill is scaled the same way.
    s.Fill.w *= PickValue(next.FillAlpha, style.FillAlpha);
    s.MarkerFill.w *= PickValue(next.FillAlpha, style.FillAlpha);
    s.LineWeight = PickValue(next.LineWeight, style.LineWeight);
    s.Marker = next.Marker != IMPLOT_AUTO ? next.Marker : style.Marker;
    s.MarkerSize = PickValue(next.MarkerSize, style.MarkerSize);
    s.MarkerWeight = PickValue(next.MarkerWeight, style.MarkerWeight);
    s.RenderLine = s.Line.w > 0 && s.LineWeight > 0;
    s.RenderFill = s.Fill.w > 0;
    s.RenderMarkerLine = s.MarkerOutline.w > 0 && s.MarkerWeight > 0;
    s.RenderMarkerFill = s.MarkerFill.w > 0;
    return s;
}
