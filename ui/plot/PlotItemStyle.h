// Resolved style of one item from the next-item styles, the plot style and
// the item's automatic colour.
#pragma once

#include "implot_internal.h"

struct PlotItemStyle {
    ImVec4 Line, Fill, MarkerOutline, MarkerFill;
    float LineWeight = 1;
    ImPlotMarker Marker = ImPlotMarker_None;
    float MarkerSize = 4;
    float MarkerWeight = 1;
    bool RenderLine = true;
    bool RenderFill = true;
    bool RenderMarkerLine = true;
    bool RenderMarkerFill = true;
};

// `primary` is the colour the item is known by (ImPlotCol_Line for lines and
// scatters, ImPlotCol_Fill for histograms): its next-item colour, when set,
// replaces the automatic `item_color`. Then each colour is taken from the
// next-item styles, else from the plot style when not automatic, else Line
// from the item colour and Fill and the marker colours from Line. The fill
// alpha multiplies the fill colour's alpha.
PlotItemStyle PlotResolveItemStyle(const ImPlotNextItemData& next, const ImPlotStyle& style, ImVec4 item_color,
                                   ImPlotCol primary);
