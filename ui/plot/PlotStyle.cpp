/*
 * Holds the plot style defaults and the colour logic behind them. The constructor fills in sizes
 * and marks every colour automatic, and each preset writes a whole colour table.
 * PlotResolveStyleColor returns an entry's own colour when it is set, otherwise the one
 * PlotAutoColor derives. PlotAutoColor takes most entries from the GUI style and some from other
 * plot entries, resolved again through PlotResolveStyleColor. No entry derives from itself, so
 * chains such as AxisTick to AxisGrid to AxisText always end at a GUI colour or the colormap.
 * Colormaps are fixed 0xRRGGBB tables, turned into opaque float colours when asked for.
 */
#include "PlotStyle.h"

#include <cmath>

ImPlotStyle::ImPlotStyle() {
    LineWeight = 1;
    Marker = ImPlotMarker_None;
    MarkerSize = 4;
    MarkerWeight = 1;
    FillAlpha = 1;
    ErrorBarSize = 5;
    ErrorBarWeight = 1.5f;
    DigitalBitHeight = 8;
    DigitalBitGap = 4;
    PlotBorderSize = 1;
    MinorAlpha = 0.25f;
    MajorTickLen = ImVec2(10, 10);
    MinorTickLen = ImVec2(5, 5);
    MajorTickSize = ImVec2(1, 1);
    MinorTickSize = ImVec2(1, 1);
    MajorGridSize = ImVec2(1, 1);
    MinorGridSize = ImVec2(1, 1);
    PlotPadding = ImVec2(10, 10);
    LabelPadding = ImVec2(5, 5);
    LegendPadding = ImVec2(10, 10);
    LegendInnerPadding = ImVec2(5, 5);
    LegendSpacing = ImVec2(5, 0);
    MousePosPadding = ImVec2(10, 10);
    AnnotationPadding = ImVec2(2, 2);
    FitPadding = ImVec2(0, 0);
    PlotDefaultSize = ImVec2(400, 300);
    PlotMinSize = ImVec2(200, 150);
    // Every colour starts automatic, so an unset style follows the current GUI style and colormap
    // until an entry is given its own colour.
    PlotStylePresetAuto(Colors);
    Colormap = ImPlotColormap_Deep;
    UseLocalTime = false;
    UseISO8601 = false;
    Use24HourClock = false;
}

namespace {

// The value written into colour entries that should follow their automatic colour; PlotColorIsAuto
// recognises such entries by their alpha alone.
const ImVec4 kAuto = IMPLOT_AUTO_COL;

// Starts from all-automatic, so entries not passed here (Line, Fill, the marker colours, ErrorBar,
// AxisTick and the three AxisBg entries) stay automatic under every preset. The one `text` colour
// goes to all four text entries.
void SetPlotColors(ImVec4* c, ImVec4 frame, ImVec4 plot, ImVec4 border, ImVec4 legend_bg, ImVec4 legend_border,
                   ImVec4 text, ImVec4 grid, ImVec4 selection, ImVec4 crosshairs) {
    PlotStylePresetAuto(c);
    c[ImPlotCol_FrameBg] = frame;
    c[ImPlotCol_PlotBg] = plot;
    c[ImPlotCol_PlotBorder] = border;
    c[ImPlotCol_LegendBg] = legend_bg;
    c[ImPlotCol_LegendBorder] = legend_border;
    c[ImPlotCol_LegendText] = text;
    c[ImPlotCol_TitleText] = text;
    c[ImPlotCol_InlayText] = text;
    c[ImPlotCol_AxisText] = text;
    c[ImPlotCol_AxisGrid] = grid;
    c[ImPlotCol_Selection] = selection;
    c[ImPlotCol_Crosshairs] = crosshairs;
}

// Unpacks 0xRRGGBB into an opaque colour with channels in 0..1; for example 0x336699 gives (0.2,
// 0.4, 0.6, 1).
ImVec4 Rgb(unsigned rgb) {
    return ImVec4(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
                  1.0f);
}

// Muted qualitative palette (the default item colours).
const unsigned kDeep[] = {0x4C72B0, 0xDD8452, 0x55A868, 0xC44E52, 0x8172B3,
                          0x937860, 0xDA8BC3, 0x8C8C8C, 0xCCB974, 0x64B5CD};
// Saturated qualitative palette.
const unsigned kDark[] = {0xE41A1C, 0x377EB8, 0x4DAF4A, 0x984EA3, 0xFF7F00, 0xFFFF33, 0xA65628, 0xF781BF, 0x999999};

// Indexed directly by ImPlotCol, so the order of these names must follow the enum order; the same
// holds for kMarkerNames and ImPlotMarker.
const char* const kColorNames[ImPlotCol_COUNT] = {
    "Line",     "Fill",      "MarkerOutline", "MarkerFill", "ErrorBar",      "FrameBg",      "PlotBg",
    "PlotBorder", "LegendBg", "LegendBorder", "LegendText", "TitleText",     "InlayText",    "AxisText",
    "AxisGrid", "AxisTick",  "AxisBg",        "AxisBgHovered", "AxisBgActive", "Selection",  "Crosshairs"};

const char* const kMarkerNames[ImPlotMarker_COUNT] = {"Circle", "Square", "Diamond", "Up",   "Down",
                                                      "Left",   "Right",  "Cross",   "Plus", "Asterisk"};

}  // namespace

void PlotStylePresetAuto(ImVec4* colors) {
    for (int i = 0; i < ImPlotCol_COUNT; ++i) colors[i] = kAuto;
}

void PlotStylePresetClassic(ImVec4* c) {
    SetPlotColors(c, ImVec4(0.43f, 0.43f, 0.43f, 0.39f), ImVec4(0.00f, 0.00f, 0.00f, 0.35f),
                  ImVec4(0.50f, 0.50f, 0.50f, 0.50f), ImVec4(0.11f, 0.11f, 0.14f, 0.92f),
                  ImVec4(0.50f, 0.50f, 0.50f, 0.50f), ImVec4(0.90f, 0.90f, 0.90f, 1.00f),
                  ImVec4(0.90f, 0.90f, 0.90f, 0.25f), ImVec4(0.97f, 0.97f, 0.39f, 1.00f),
                  ImVec4(0.50f, 0.50f, 0.50f, 0.75f));
}

void PlotStylePresetDark(ImVec4* c) {
    SetPlotColors(c, ImVec4(1.00f, 1.00f, 1.00f, 0.07f), ImVec4(0.00f, 0.00f, 0.00f, 0.50f),
                  ImVec4(0.43f, 0.43f, 0.50f, 0.50f), ImVec4(0.08f, 0.08f, 0.08f, 0.94f),
                  ImVec4(0.43f, 0.43f, 0.50f, 0.50f), ImVec4(1.00f, 1.00f, 1.00f, 1.00f),
                  ImVec4(1.00f, 1.00f, 1.00f, 0.25f), ImVec4(1.00f, 0.60f, 0.00f, 1.00f),
                  ImVec4(1.00f, 1.00f, 1.00f, 0.50f));
}

void PlotStylePresetLight(ImVec4* c) {
    SetPlotColors(c, ImVec4(1.00f, 1.00f, 1.00f, 1.00f), ImVec4(0.42f, 0.57f, 1.00f, 0.13f),
                  ImVec4(0.00f, 0.00f, 0.00f, 0.00f), ImVec4(1.00f, 1.00f, 1.00f, 0.98f),
                  ImVec4(0.82f, 0.82f, 0.82f, 0.80f), ImVec4(0.00f, 0.00f, 0.00f, 1.00f),
                  ImVec4(1.00f, 1.00f, 1.00f, 1.00f), ImVec4(0.82f, 0.64f, 0.03f, 1.00f),
                  ImVec4(0.00f, 0.00f, 0.00f, 0.50f));
}

// Only alpha is tested, so any colour whose alpha is exactly -1 counts as automatic, whatever its
// RGB.
bool PlotColorIsAuto(const ImVec4& col) { return col.w == -1.0f; }

ImVec4 PlotAutoColor(const ImPlotStyle& style, const ImGuiStyle& gui, ImPlotCol idx) {
    switch (idx) {
        case ImPlotCol_Line: return PlotColormapColor(style.Colormap, 0);
        case ImPlotCol_Fill:
        case ImPlotCol_MarkerOutline:
        // Fill and both marker colours follow the resolved Line colour, so setting Line alone
        // recolours them unless they have colours of their own.
        case ImPlotCol_MarkerFill: return PlotResolveStyleColor(style, gui, ImPlotCol_Line);
        case ImPlotCol_ErrorBar: return gui.Colors[ImGuiCol_Text];
        case ImPlotCol_FrameBg: return gui.Colors[ImGuiCol_FrameBg];
        case ImPlotCol_PlotBg: return gui.Colors[ImGuiCol_WindowBg];
        case ImPlotCol_PlotBorder: return gui.Colors[ImGuiCol_Border];
        case ImPlotCol_LegendBg: return gui.Colors[ImGuiCol_PopupBg];
        case ImPlotCol_LegendBorder: return PlotResolveStyleColor(style, gui, ImPlotCol_PlotBorder);
        case ImPlotCol_LegendText: return PlotResolveStyleColor(style, gui, ImPlotCol_InlayText);
        case ImPlotCol_TitleText:
        case ImPlotCol_InlayText:
        case ImPlotCol_AxisText: return gui.Colors[ImGuiCol_Text];
        case ImPlotCol_AxisGrid: {
            ImVec4 c = PlotResolveStyleColor(style, gui, ImPlotCol_AxisText);
            // The grid is the axis text colour at a quarter of its alpha: opaque text gives a grid
            // alpha of 0.25.
            c.w *= 0.25f;
            return c;
        }
        case ImPlotCol_AxisTick: return PlotResolveStyleColor(style, gui, ImPlotCol_AxisGrid);
        case ImPlotCol_AxisBg: return ImVec4(0, 0, 0, 0);
        case ImPlotCol_AxisBgHovered: return gui.Colors[ImGuiCol_ButtonHovered];
        case ImPlotCol_AxisBgActive: return gui.Colors[ImGuiCol_ButtonActive];
        case ImPlotCol_Selection: return ImVec4(1, 1, 0, 1);
        case ImPlotCol_Crosshairs: return PlotResolveStyleColor(style, gui, ImPlotCol_PlotBorder);
        default: return ImVec4(1, 1, 1, 1);
    }
}

ImVec4 PlotResolveStyleColor(const ImPlotStyle& style, const ImGuiStyle& gui, ImPlotCol idx) {
    // Checked before indexing Colors, since callers may pass any integer.
    if (idx < 0 || idx >= ImPlotCol_COUNT) return ImVec4(1, 1, 1, 1);
    const ImVec4& c = style.Colors[idx];
    if (!PlotColorIsAuto(c)) return c;
    return PlotAutoColor(style, gui, idx);
}

const char* PlotStyleColorName(ImPlotCol idx) {
    // Out-of-range indexes get a fixed string instead of reading past kColorNames.
    if (idx < 0 || idx >= ImPlotCol_COUNT) return "Unknown";
    return kColorNames[idx];
}

const char* PlotMarkerName(ImPlotMarker idx) {
    // Negative or too-large indexes, ImPlotMarker_None among them if it is negative, give "None".
    if (idx < 0 || idx >= ImPlotMarker_COUNT) return "None";
    return kMarkerNames[idx];
}

int PlotColormapSize(ImPlotColormap cmap) {
    // Any map other than Dark falls back to Deep, so this gives 9 for Dark and 10 for everything
    // else.
    if (cmap == ImPlotColormap_Dark) return int(sizeof(kDark) / sizeof(kDark[0]));
    return int(sizeof(kDeep) / sizeof(kDeep[0]));
}

ImVec4 PlotColormapColor(ImPlotColormap cmap, int idx) {
    const int n = PlotColormapSize(cmap);
    // The double modulo wraps negative indexes too: with n = 10, idx = -1 gives (-1 % 10) = -1,
    // then (-1 + 10) % 10 = 9, the map's last colour; idx = 23 gives 3.
    const int i = ((idx % n) + n) % n;
    return Rgb(cmap == ImPlotColormap_Dark ? kDark[i] : kDeep[i]);
}
