// Style record defaults, colour presets, colour names, colormaps and the
// resolution of automatic colours. Pure functions: no plotting context or
// GUI frame is needed.
#pragma once

#include "implot.h"

// Colour presets written into a colour table of ImPlotCol_COUNT entries.
void PlotStylePresetAuto(ImVec4* colors);
void PlotStylePresetClassic(ImVec4* colors);
void PlotStylePresetDark(ImVec4* colors);
void PlotStylePresetLight(ImVec4* colors);

bool PlotColorIsAuto(const ImVec4& col);

// The colour an entry of `style` shows with the GUI style `gui`: its own
// colour when set, else the automatic colour it stands for. Item colours
// (Line, Fill, MarkerOutline, MarkerFill) resolve to the colormap's first
// colour. An index out of range gives opaque white.
ImVec4 PlotResolveStyleColor(const ImPlotStyle& style, const ImGuiStyle& gui, ImPlotCol idx);
// The automatic colour of an entry, ignoring what the style holds for it
// (entries it derives from are still taken from the style).
ImVec4 PlotAutoColor(const ImPlotStyle& style, const ImGuiStyle& gui, ImPlotCol idx);

// Name of a colour entry ("Line", "FrameBg", ...); "Unknown" out of range.
const char* PlotStyleColorName(ImPlotCol idx);
const char* PlotMarkerName(ImPlotMarker idx);

// Colormaps: a map index outside the provided ones uses Deep; colour indexes
// wrap around the map's size (negative ones too).
int PlotColormapSize(ImPlotColormap cmap);
ImVec4 PlotColormapColor(ImPlotColormap cmap, int idx);
