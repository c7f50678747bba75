// Plotting module of the receiver program.
//
// The program draws its spectra, sub-spectra and small graphs with the
// ImPlot programming interface (0.14 series). This module provides the part of
// that interface the program uses, under the same names, types and flags, so
// that the program's drawing code reads as written against the library and
// could be built against it unchanged. Only what is declared here exists: no
// legends, subplots, heat maps, images, drag tools, annotations, log or time
// axes, and only one X and one Y axis per plot (ImAxis_X1, ImAxis_Y1).
//
// Additions of this program (not part of the library): the grouped number
// format of tick labels and mouse text (SetupNumberFormat,
// SetupMouseTextNumberFormat, SetGroupedNumberFormatter).
#pragma once

#include <imgui.h>

#define IMPLOT_VERSION "0.14"
// "Automatic" value of a float or int style argument.
#define IMPLOT_AUTO -1
// "Automatic" colour: resolved from the GUI style or the colormap when used.
#define IMPLOT_AUTO_COL ImVec4(0, 0, 0, -1)

struct ImPlotContext;  // opaque here, defined in implot_internal.h

typedef int ImAxis;                // -> enum ImAxis_
typedef int ImPlotFlags;           // -> enum ImPlotFlags_
typedef int ImPlotAxisFlags;       // -> enum ImPlotAxisFlags_
typedef int ImPlotLineFlags;       // -> enum ImPlotLineFlags_
typedef int ImPlotScatterFlags;    // -> enum ImPlotScatterFlags_
typedef int ImPlotHistogramFlags;  // -> enum ImPlotHistogramFlags_
typedef int ImPlotCond;            // -> enum ImPlotCond_
typedef int ImPlotCol;             // -> enum ImPlotCol_
typedef int ImPlotStyleVar;        // -> enum ImPlotStyleVar_
typedef int ImPlotMarker;          // -> enum ImPlotMarker_
typedef int ImPlotColormap;        // -> enum ImPlotColormap_
typedef int ImPlotBin;             // -> enum ImPlotBin_

// Grouped-number formatter of this program: writes `value` into `dest` (at
// least 32 characters) with the given decimal and group separators and one
// decimal or none.
typedef void (*ImPlotGroupedNumberFormatter)(char* dest, double value, char decimal_sep, char group_sep,
                                             bool one_decimal);

// Axis indexes. Only X1 and Y1 are drawn; the others are accepted by the
// setup calls and ignored.
enum ImAxis_ {
    ImAxis_X1 = 0,
    ImAxis_X2,
    ImAxis_X3,
    ImAxis_Y1,
    ImAxis_Y2,
    ImAxis_Y3,
    ImAxis_COUNT
};

enum ImPlotFlags_ {
    ImPlotFlags_None        = 0,
    ImPlotFlags_NoTitle     = 1 << 0,  // no title above the plot
    ImPlotFlags_NoLegend    = 1 << 1,  // no legend (there is never one)
    ImPlotFlags_NoMouseText = 1 << 2,  // no cursor position text inside the plot
    ImPlotFlags_NoInputs    = 1 << 3,  // no pan, zoom or fit by the user
    ImPlotFlags_NoMenus     = 1 << 4,  // no context menus (there are none)
    ImPlotFlags_NoBoxSelect = 1 << 5,  // no box selection (there is none)
    ImPlotFlags_NoChild     = 1 << 6,  // accepted; the plot never uses a child window
    ImPlotFlags_NoFrame     = 1 << 7,  // no frame background
    ImPlotFlags_CanvasOnly  = ImPlotFlags_NoTitle | ImPlotFlags_NoLegend | ImPlotFlags_NoMenus |
                             ImPlotFlags_NoBoxSelect | ImPlotFlags_NoMouseText
};

enum ImPlotAxisFlags_ {
    ImPlotAxisFlags_None          = 0,
    ImPlotAxisFlags_NoLabel       = 1 << 0,   // no axis label
    ImPlotAxisFlags_NoGridLines   = 1 << 1,   // no grid lines
    ImPlotAxisFlags_NoTickMarks   = 1 << 2,   // no tick marks
    ImPlotAxisFlags_NoTickLabels  = 1 << 3,   // no tick labels
    ImPlotAxisFlags_NoInitialFit  = 1 << 4,   // no fit to the data on the first frame
    ImPlotAxisFlags_NoMenus       = 1 << 5,   // accepted (there are no menus)
    ImPlotAxisFlags_NoSideSwitch  = 1 << 6,   // accepted (axes never switch sides by dragging)
    ImPlotAxisFlags_NoHighlight   = 1 << 7,   // no background highlight while hovered or held
    ImPlotAxisFlags_Opposite      = 1 << 8,   // ticks and labels on the top (X) or right (Y)
    ImPlotAxisFlags_Foreground    = 1 << 9,   // grid lines drawn over the items
    ImPlotAxisFlags_Invert        = 1 << 10,  // axis runs from max to min
    ImPlotAxisFlags_AutoFit       = 1 << 11,  // fit to the data extents every frame
    ImPlotAxisFlags_RangeFit      = 1 << 12,  // fit only to points inside the other axis's range
    ImPlotAxisFlags_PanStretch    = 1 << 13,  // accepted, no effect
    ImPlotAxisFlags_LockMin       = 1 << 14,  // minimum kept while panning or zooming
    ImPlotAxisFlags_LockMax       = 1 << 15,  // maximum kept while panning or zooming
    ImPlotAxisFlags_Lock          = ImPlotAxisFlags_LockMin | ImPlotAxisFlags_LockMax,
    ImPlotAxisFlags_NoDecorations = ImPlotAxisFlags_NoLabel | ImPlotAxisFlags_NoGridLines |
                                    ImPlotAxisFlags_NoTickMarks | ImPlotAxisFlags_NoTickLabels,
};

enum ImPlotLineFlags_ {
    ImPlotLineFlags_None     = 0,
    ImPlotLineFlags_Segments = 1 << 10,  // pairs of points form separate segments
    ImPlotLineFlags_Loop     = 1 << 11,  // the last point connects back to the first
    ImPlotLineFlags_SkipNaN  = 1 << 12,  // NaN points are skipped instead of breaking the line
    ImPlotLineFlags_NoClip   = 1 << 13,  // accepted (items are always clipped to the plot area)
};

enum ImPlotScatterFlags_ {
    ImPlotScatterFlags_None   = 0,
    ImPlotScatterFlags_NoClip = 1 << 10,  // accepted (items are always clipped)
};

enum ImPlotHistogramFlags_ {
    ImPlotHistogramFlags_None       = 0,
    ImPlotHistogramFlags_Horizontal = 1 << 10,  // bars grow along X
    ImPlotHistogramFlags_Cumulative = 1 << 11,  // each bin holds the running count
    ImPlotHistogramFlags_Density    = 1 << 12,  // counts divided by (total x bin width)
    ImPlotHistogramFlags_NoOutliers = 1 << 13,  // values outside the range are left out of the total
};

enum ImPlotCond_ {
    ImPlotCond_None   = ImGuiCond_None,    // same as Always
    ImPlotCond_Always = ImGuiCond_Always,  // applied every frame; the user cannot change it
    ImPlotCond_Once   = ImGuiCond_Once,    // applied on the plot's first frame only
};

enum ImPlotCol_ {
    // item colours
    ImPlotCol_Line,           // line colour (auto: next colour of the colormap)
    ImPlotCol_Fill,           // fill colour (auto: the line colour)
    ImPlotCol_MarkerOutline,  // marker outline (auto: the line colour)
    ImPlotCol_MarkerFill,     // marker fill (auto: the line colour)
    ImPlotCol_ErrorBar,       // error bars (auto: ImGuiCol_Text)
    // plot colours
    ImPlotCol_FrameBg,        // frame background (auto: ImGuiCol_FrameBg)
    ImPlotCol_PlotBg,         // plot area background (auto: ImGuiCol_WindowBg)
    ImPlotCol_PlotBorder,     // plot area border (auto: ImGuiCol_Border)
    ImPlotCol_LegendBg,       // legend background (auto: ImGuiCol_PopupBg)
    ImPlotCol_LegendBorder,   // legend border (auto: PlotBorder)
    ImPlotCol_LegendText,     // legend text (auto: InlayText)
    ImPlotCol_TitleText,      // title (auto: ImGuiCol_Text)
    ImPlotCol_InlayText,      // text inside the plot (auto: ImGuiCol_Text)
    ImPlotCol_AxisText,       // axis and tick labels (auto: ImGuiCol_Text)
    ImPlotCol_AxisGrid,       // grid lines (auto: AxisText at 25 % alpha)
    ImPlotCol_AxisTick,       // tick marks (auto: AxisGrid)
    ImPlotCol_AxisBg,         // axis area background (auto: transparent)
    ImPlotCol_AxisBgHovered,  // axis area hovered (auto: ImGuiCol_ButtonHovered)
    ImPlotCol_AxisBgActive,   // axis area held (auto: ImGuiCol_ButtonActive)
    ImPlotCol_Selection,      // box selection (auto: yellow)
    ImPlotCol_Crosshairs,     // crosshairs (auto: PlotBorder)
    ImPlotCol_COUNT
};

enum ImPlotStyleVar_ {
    ImPlotStyleVar_LineWeight,          // float
    ImPlotStyleVar_Marker,              // int
    ImPlotStyleVar_MarkerSize,          // float
    ImPlotStyleVar_MarkerWeight,        // float
    ImPlotStyleVar_FillAlpha,           // float
    ImPlotStyleVar_ErrorBarSize,        // float
    ImPlotStyleVar_ErrorBarWeight,      // float
    ImPlotStyleVar_DigitalBitHeight,    // float
    ImPlotStyleVar_DigitalBitGap,       // float
    ImPlotStyleVar_PlotBorderSize,      // float
    ImPlotStyleVar_MinorAlpha,          // float
    ImPlotStyleVar_MajorTickLen,        // ImVec2
    ImPlotStyleVar_MinorTickLen,        // ImVec2
    ImPlotStyleVar_MajorTickSize,       // ImVec2
    ImPlotStyleVar_MinorTickSize,       // ImVec2
    ImPlotStyleVar_MajorGridSize,       // ImVec2
    ImPlotStyleVar_MinorGridSize,       // ImVec2
    ImPlotStyleVar_PlotPadding,         // ImVec2
    ImPlotStyleVar_LabelPadding,        // ImVec2
    ImPlotStyleVar_LegendPadding,       // ImVec2
    ImPlotStyleVar_LegendInnerPadding,  // ImVec2
    ImPlotStyleVar_LegendSpacing,       // ImVec2
    ImPlotStyleVar_MousePosPadding,     // ImVec2
    ImPlotStyleVar_AnnotationPadding,   // ImVec2
    ImPlotStyleVar_FitPadding,          // ImVec2
    ImPlotStyleVar_PlotDefaultSize,     // ImVec2
    ImPlotStyleVar_PlotMinSize,         // ImVec2
    ImPlotStyleVar_COUNT
};

enum ImPlotMarker_ {
    ImPlotMarker_None = -1,
    ImPlotMarker_Circle = 0,
    ImPlotMarker_Square,
    ImPlotMarker_Diamond,
    ImPlotMarker_Up,
    ImPlotMarker_Down,
    ImPlotMarker_Left,
    ImPlotMarker_Right,
    ImPlotMarker_Cross,
    ImPlotMarker_Plus,
    ImPlotMarker_Asterisk,
    ImPlotMarker_COUNT
};

// Colormaps. Only the qualitative "Deep" and "Dark" maps carry colours of
// their own; any other index falls back to Deep.
enum ImPlotColormap_ {
    ImPlotColormap_Deep = 0,
    ImPlotColormap_Dark = 1,
    ImPlotColormap_Pastel = 2,
    ImPlotColormap_Paired = 3,
    ImPlotColormap_Viridis = 4,
    ImPlotColormap_Plasma = 5,
    ImPlotColormap_Hot = 6,
    ImPlotColormap_Cool = 7,
    ImPlotColormap_Pink = 8,
    ImPlotColormap_Jet = 9,
    ImPlotColormap_Twilight = 10,
    ImPlotColormap_RdBu = 11,
    ImPlotColormap_BrBG = 12,
    ImPlotColormap_PiYG = 13,
    ImPlotColormap_Spectral = 14,
    ImPlotColormap_Greys = 15,
};

// Automatic bin counts of PlotHistogram (a positive value is a count).
enum ImPlotBin_ {
    ImPlotBin_Sqrt = -1,      // sqrt(n)
    ImPlotBin_Sturges = -2,   // 1 + log2(n)
    ImPlotBin_Rice = -3,      // 2 cbrt(n)
    ImPlotBin_Scott = -4,     // 3.49 sigma / cbrt(n)
};

struct ImPlotPoint {
    double x, y;
    constexpr ImPlotPoint() : x(0.0), y(0.0) {}
    constexpr ImPlotPoint(double _x, double _y) : x(_x), y(_y) {}
    constexpr ImPlotPoint(const ImVec2& p) : x((double)p.x), y((double)p.y) {}
    double& operator[](size_t idx) { return idx == 0 ? x : y; }
    double operator[](size_t idx) const { return idx == 0 ? x : y; }
};

struct ImPlotRange {
    double Min, Max;
    constexpr ImPlotRange() : Min(0.0), Max(0.0) {}
    constexpr ImPlotRange(double _min, double _max) : Min(_min), Max(_max) {}
    bool Contains(double value) const { return value >= Min && value <= Max; }
    double Size() const { return Max - Min; }
};

struct ImPlotRect {
    ImPlotRange X, Y;
    constexpr ImPlotRect() {}
    constexpr ImPlotRect(double x_min, double x_max, double y_min, double y_max)
        : X(x_min, x_max), Y(y_min, y_max) {}
    bool Contains(const ImPlotPoint& p) const { return X.Contains(p.x) && Y.Contains(p.y); }
    ImPlotPoint Size() const { return ImPlotPoint(X.Size(), Y.Size()); }
};

// The plot style record. Its layout is that of the library's 0.14 series
// (516 bytes): the style files store it byte for byte.
struct ImPlotStyle {
    // item styling
    float LineWeight;        // = 1    line weight in pixels
    int Marker;              // = ImPlotMarker_None
    float MarkerSize;        // = 4    marker "radius" in pixels
    float MarkerWeight;      // = 1    marker outline weight
    float FillAlpha;         // = 1    alpha multiplier of fills
    float ErrorBarSize;      // = 5
    float ErrorBarWeight;    // = 1.5
    float DigitalBitHeight;  // = 8
    float DigitalBitGap;     // = 4
    // plot styling
    float PlotBorderSize;       // = 1      border around the plot area
    float MinorAlpha;           // = 0.25   alpha multiplier of minor grid lines
    ImVec2 MajorTickLen;        // = 10,10
    ImVec2 MinorTickLen;        // = 5,5
    ImVec2 MajorTickSize;       // = 1,1
    ImVec2 MinorTickSize;       // = 1,1
    ImVec2 MajorGridSize;       // = 1,1
    ImVec2 MinorGridSize;       // = 1,1
    ImVec2 PlotPadding;         // = 10,10  frame to plot area, labels
    ImVec2 LabelPadding;        // = 5,5    between axis labels, tick labels and plot edge
    ImVec2 LegendPadding;       // = 10,10
    ImVec2 LegendInnerPadding;  // = 5,5
    ImVec2 LegendSpacing;       // = 5,0
    ImVec2 MousePosPadding;     // = 10,10  plot edge to mouse text
    ImVec2 AnnotationPadding;   // = 2,2
    ImVec2 FitPadding;          // = 0,0    extra fit margin, fraction of the data extent
    ImVec2 PlotDefaultSize;     // = 400,300 size used for a 0 width or height
    ImVec2 PlotMinSize;         // = 200,150
    // colours, IMPLOT_AUTO_COL for "automatic"
    ImVec4 Colors[ImPlotCol_COUNT];
    // colormap of the items
    ImPlotColormap Colormap;  // = ImPlotColormap_Deep
    // time axes (not provided; kept for the record's layout)
    bool UseLocalTime;
    bool UseISO8601;
    bool Use24HourClock;
    ImPlotStyle();
};
static_assert(sizeof(ImPlotStyle) == 516, "the plot style record is stored whole in the style files");

namespace ImPlot {

//-----------------------------------------------------------------------------
// Contexts. One context holds the style, the colormap and the record of every
// plot seen so far. CreateContext makes the new context current when there is
// none; DestroyContext(nullptr) destroys the current one.
//-----------------------------------------------------------------------------
ImPlotContext* CreateContext();
void DestroyContext(ImPlotContext* ctx = nullptr);
ImPlotContext* GetCurrentContext();
void SetCurrentContext(ImPlotContext* ctx);

//-----------------------------------------------------------------------------
// Plots. BeginPlot returns false when the plot is not visible (clipped or of
// zero size); EndPlot must then not be called. Setup calls come right after
// BeginPlot; the first item, query or SetupFinish locks the setup.
//-----------------------------------------------------------------------------
bool BeginPlot(const char* title_id, const ImVec2& size = ImVec2(-1, 0), ImPlotFlags flags = 0);
void EndPlot();

void SetupAxis(ImAxis axis, const char* label = nullptr, ImPlotAxisFlags flags = 0);
void SetupAxisLimits(ImAxis axis, double v_min, double v_max, ImPlotCond cond = ImPlotCond_Once);
// Custom ticks: n_ticks values (or n_ticks evenly spaced values from v_min to
// v_max), labelled by `labels` or by the axis's formatter. keep_default also
// keeps the generated ticks.
void SetupAxisTicks(ImAxis axis, const double* values, int n_ticks, const char* const labels[] = nullptr,
                    bool keep_default = false);
void SetupAxisTicks(ImAxis axis, double v_min, double v_max, int n_ticks, const char* const labels[] = nullptr,
                    bool keep_default = false);
void SetupAxes(const char* x_label, const char* y_label, ImPlotAxisFlags x_flags = 0, ImPlotAxisFlags y_flags = 0);
void SetupFinish();

// Grouped number format of this program. Per plot settings that persist over
// frames: tick labels and mouse text are written with digit grouping by the
// grouped-number formatter.
void SetupNumberFormat(bool enable, char decimal_sep, char group_sep);
void SetupMouseTextNumberFormat(char decimal_sep, char group_sep);
// The formatter used for grouped numbers (process-wide). The default writes
// "%g"; the program installs its own at start-up.
void SetGroupedNumberFormatter(ImPlotGroupedNumberFormatter formatter);
ImPlotGroupedNumberFormatter GetGroupedNumberFormatter();

//-----------------------------------------------------------------------------
// Items (provided for float and double). Non-finite values are skipped: a NaN
// or infinite point breaks a line, and is left out of fits and histograms.
//-----------------------------------------------------------------------------
template <typename T>
void PlotLine(const char* label_id, const T* values, int count, double xscale = 1, double xstart = 0,
              ImPlotLineFlags flags = 0, int offset = 0, int stride = sizeof(T));
template <typename T>
void PlotLine(const char* label_id, const T* xs, const T* ys, int count, ImPlotLineFlags flags = 0, int offset = 0,
              int stride = sizeof(T));
template <typename T>
void PlotScatter(const char* label_id, const T* xs, const T* ys, int count, ImPlotScatterFlags flags = 0,
                 int offset = 0, int stride = sizeof(T));
// Returns the largest bin count (or density); 0 when nothing is drawn.
template <typename T>
double PlotHistogram(const char* label_id, const T* values, int count, int bins = ImPlotBin_Sturges,
                     double bar_scale = 1.0, ImPlotRange range = ImPlotRange(), ImPlotHistogramFlags flags = 0);

//-----------------------------------------------------------------------------
// Queries, valid between BeginPlot and EndPlot. IMPLOT_AUTO axes mean X1, Y1.
//-----------------------------------------------------------------------------
ImPlotPoint PixelsToPlot(const ImVec2& pix, ImAxis x_axis = IMPLOT_AUTO, ImAxis y_axis = IMPLOT_AUTO);
ImPlotPoint PixelsToPlot(float x, float y, ImAxis x_axis = IMPLOT_AUTO, ImAxis y_axis = IMPLOT_AUTO);
ImVec2 PlotToPixels(const ImPlotPoint& plt, ImAxis x_axis = IMPLOT_AUTO, ImAxis y_axis = IMPLOT_AUTO);
ImVec2 PlotToPixels(double x, double y, ImAxis x_axis = IMPLOT_AUTO, ImAxis y_axis = IMPLOT_AUTO);
ImVec2 GetPlotPos();
ImVec2 GetPlotSize();
ImPlotPoint GetPlotMousePos(ImAxis x_axis = IMPLOT_AUTO, ImAxis y_axis = IMPLOT_AUTO);
ImPlotRect GetPlotLimits(ImAxis x_axis = IMPLOT_AUTO, ImAxis y_axis = IMPLOT_AUTO);
bool IsPlotHovered();
// Draw list of the current window, clipped to the plot area.
ImDrawList* GetPlotDrawList();
void PushPlotClipRect(float expand = 0);
void PopPlotClipRect();

// A value tag on the X axis at x, in col, with the formatted value or text.
void TagX(double x, const ImVec4& col, bool round = false);
void TagX(double x, const ImVec4& col, const char* fmt, ...) IM_FMTARGS(3);
void TagXV(double x, const ImVec4& col, const char* fmt, va_list args) IM_FMTLIST(3);

//-----------------------------------------------------------------------------
// Style.
//-----------------------------------------------------------------------------
ImPlotStyle& GetStyle();
void StyleColorsAuto(ImPlotStyle* dst = nullptr);
void StyleColorsClassic(ImPlotStyle* dst = nullptr);
void StyleColorsDark(ImPlotStyle* dst = nullptr);
void StyleColorsLight(ImPlotStyle* dst = nullptr);

void PushStyleColor(ImPlotCol idx, ImU32 col);
void PushStyleColor(ImPlotCol idx, const ImVec4& col);
void PopStyleColor(int count = 1);
void PushStyleVar(ImPlotStyleVar idx, float val);
void PushStyleVar(ImPlotStyleVar idx, int val);
void PushStyleVar(ImPlotStyleVar idx, const ImVec2& val);
void PopStyleVar(int count = 1);

// Styles of the next item only.
void SetNextLineStyle(const ImVec4& col = IMPLOT_AUTO_COL, float weight = IMPLOT_AUTO);
void SetNextFillStyle(const ImVec4& col = IMPLOT_AUTO_COL, float alpha_mod = IMPLOT_AUTO);
void SetNextMarkerStyle(ImPlotMarker marker = IMPLOT_AUTO, float size = IMPLOT_AUTO,
                        const ImVec4& fill = IMPLOT_AUTO_COL, float weight = IMPLOT_AUTO,
                        const ImVec4& outline = IMPLOT_AUTO_COL);

ImVec4 GetLastItemColor();
const char* GetStyleColorName(ImPlotCol idx);
ImVec4 GetColormapColor(int idx, ImPlotColormap cmap = IMPLOT_AUTO);

//-----------------------------------------------------------------------------
// Tools.
//-----------------------------------------------------------------------------
// Style editor content for the given style (nullptr: the current style).
void ShowStyleEditor(ImPlotStyle* ref = nullptr);
// A small window with example plots.
void ShowDemoWindow(bool* p_open = nullptr);

}  // namespace ImPlot
