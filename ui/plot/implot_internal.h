// Records behind the plotting interface: the context, the per-plot record
// with its axes and tick lists, and the small internal helpers that the
// program's spectrum views reach into.
//
// What the program may use from here:
//   ImPlot::GetCurrentPlot()            the plot between BeginPlot and EndPlot
//   plot->Axes[ImAxis_X1].ID            the axis's GUI item id (for KeepAliveID,
//                                       ButtonBehavior on the axis area)
//   plot->Axes[ImAxis_X1].HoverRect     the axis area beside the plot area
//   plot->Axes[a].Ticker.Ticks          the ticks of the frame (PlotPos, PixelPos,
//                                       Major, label via Ticker.GetText(i))
//   axis.SetRange / PixelsToPlot / PlotToPixels / IsInverted
//   plot->PlotRect, plot->FrameRect     pixel rectangles of the frame
//   ImPlot::BustItemCache()             forget the items' automatic colours
//   ImPlot::GetStyleColorVec4 / IsColorAuto / GetAutoColor
#pragma once

#include "implot.h"

#include <imgui_internal.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "PlotFit.h"
#include "PlotLayout.h"
#include "PlotTransform.h"

// One tick of an axis.
struct ImPlotTick {
    double PlotPos = 0;     // value on the axis
    float PixelPos = 0;     // screen position along the axis (set by the layout)
    ImVec2 LabelSize{0, 0}; // measured label size (0,0 when there is none)
    int TextOffset = -1;    // label start in the ticker's text buffer, -1 none
    bool Major = true;      // major (labelled, full grid) or minor tick
    bool ShowLabel = true;  // label drawn
    int Level = 0;          // 0 for generated and custom ticks
    int Idx = 0;            // index in the list
};

// The ticks of one axis and their label texts.
struct ImPlotTicker {
    ImVector<ImPlotTick> Ticks;
    ImGuiTextBuffer TextBuffer;
    ImVec2 MaxSize{0, 0};  // largest label size
    int Levels = 1;

    // Adds a tick with an optional label (nullptr: no label).
    ImPlotTick& AddTick(double value, bool major, bool show_label, const char* label);
    const char* GetText(int idx) const;
    // Replaces the label text of tick idx (used by the number format).
    void SetText(int idx, const char* label);
    int TickCount() const { return Ticks.Size; }
    void Reset();
};

struct ImPlotAxis {
    ImGuiID ID = 0;                  // GUI item id: plot id + axis index + 1
    ImPlotAxisFlags Flags = 0;       // flags of this frame
    ImPlotAxisFlags PreviousFlags = 0;
    ImPlotRange Range{0, 1};         // current limits (Min < Max)
    ImPlotCond RangeCond = ImPlotCond_None;
    bool HasRange = false;           // limits set by SetupAxisLimits this frame
    bool Enabled = false;
    bool Vertical = false;           // Y axis
    std::string Label;               // empty: no label
    bool FitThisFrame = false;
    PlotExtents FitExtents;          // data seen this frame while fitting
    // Custom ticks (SetupAxisTicks) of this frame.
    bool HasCustomTicks = false;
    bool KeepDefaultTicks = false;
    std::vector<double> CustomValues;
    std::vector<std::string> CustomLabels;  // empty: labels made by the formatter
    ImPlotTicker Ticker;
    float PixelMin = 0, PixelMax = 1;  // screen positions of Range.Min and Range.Max
    ImRect HoverRect;                  // axis area (tick labels and label)
    bool Hovered = false, Held = false;

    bool IsInverted() const { return (Flags & ImPlotAxisFlags_Invert) != 0; }
    bool IsOpposite() const { return (Flags & ImPlotAxisFlags_Opposite) != 0; }
    bool IsAutoFitting() const { return (Flags & ImPlotAxisFlags_AutoFit) != 0; }
    bool IsRangeLocked() const { return HasRange && RangeCond == ImPlotCond_Always; }
    bool HasLabel() const { return !Label.empty() && !(Flags & ImPlotAxisFlags_NoLabel); }
    bool HasTickLabels() const { return !(Flags & ImPlotAxisFlags_NoTickLabels); }
    bool HasGridLines() const { return !(Flags & ImPlotAxisFlags_NoGridLines); }
    bool HasTickMarks() const { return !(Flags & ImPlotAxisFlags_NoTickMarks); }

    // Sets the limits; a reversed pair is swapped, a non-finite or empty one
    // is widened to a usable range.
    void SetRange(double v1, double v2);
    PlotAxisTransform Transform() const { return PlotAxisTransform{Range.Min, Range.Max, PixelMin, PixelMax}; }
    float PlotToPixels(double v) const { return Transform().ToPixel(v); }
    double PixelsToPlot(float p) const { return Transform().ToPlot(p); }
};

// A value tag queued by TagX, drawn by EndPlot over the axis area.
struct ImPlotTagEntry {
    double Value = 0;
    ImVec4 Color{1, 1, 1, 1};
    std::string Text;
};

// Item state kept per plot: the automatic colour given to each label id.
struct ImPlotItemState {
    int ColorIndex = 0;
};

struct ImPlotPlot {
    ImGuiID ID = 0;
    ImPlotFlags Flags = 0;
    ImPlotFlags PreviousFlags = 0;
    std::string Title;
    ImPlotAxis Axes[ImAxis_COUNT];
    ImRect FrameRect;   // whole item
    ImRect CanvasRect;  // frame minus plot padding
    ImRect PlotRect;    // data area
    PlotLayoutResult Layout;  // areas of this frame (title, labels, axis areas)
    ImVec2 TitleSize{0, 0};   // 0,0 when no title is shown
    std::vector<ImPlotTagEntry> Tags;
    bool Initialized = false;   // has lived through one EndPlot
    bool SetupLocked = false;
    bool FitThisFrame = false;
    bool Hovered = false, Held = false;
    int CurrentX = ImAxis_X1, CurrentY = ImAxis_Y1;
    // Automatic item colours by item id, and the next colormap index.
    std::unordered_map<ImGuiID, ImPlotItemState> Items;
    int NextColorIndex = 0;
    // Grouped number format of this program (persists over frames).
    bool NumberFormat = false;
    char DecimalSep = '.';
    char GroupSep = ',';
    bool MouseTextNumberFormat = false;
    bool MouseTextNoFormat = false;  // cursor text always with "%g"
    // GUI item data of the frame, restored after EndPlot.
    ImGuiLastItemData FrameItem;
    bool FrameHovered = false;
    int LastFrame = -1;  // GUI frame count of the last BeginPlot

    ImPlotAxis& XAxis() { return Axes[CurrentX]; }
    ImPlotAxis& YAxis() { return Axes[CurrentY]; }
};

// Style of the next item (SetNext*Style), reset after each item.
struct ImPlotNextItemData {
    ImVec4 Colors[5];  // Line, Fill, MarkerOutline, MarkerFill, ErrorBar
    float LineWeight;
    ImPlotMarker Marker;
    float MarkerSize;
    float MarkerWeight;
    float FillAlpha;
    ImPlotNextItemData() { Reset(); }
    void Reset();
};

struct ImPlotContext {
    std::unordered_map<ImGuiID, std::unique_ptr<ImPlotPlot>> Plots;
    ImPlotPlot* CurrentPlot = nullptr;
    ImPlotStyle Style;
    ImVector<ImGuiColorMod> ColorModifiers;
    ImVector<ImGuiStyleMod> StyleModifiers;
    ImPlotNextItemData NextItemData;
    ImVec4 LastItemColor{0, 0, 0, 1};
    int ClipRectDepth = 0;
};

extern ImPlotContext* GImPlot;

// A tick label the axis shows: the tick's index and the label's top-left
// corner (unrounded).
struct ImPlotShownTickLabel {
    int Index;
    ImVec2 Pos;
};

namespace ImPlot {

// The plot between BeginPlot and EndPlot, else nullptr.
ImPlotPlot* GetCurrentPlot();
// Forgets every item's automatic colour: the next frame gives them colours
// again from the start of the colormap.
void BustItemCache();
// Locks the setup of the current plot (first item or query does it).
void SetupLock();

bool IsColorAuto(const ImVec4& col);
bool IsColorAuto(ImPlotCol idx);
// The colour an automatic entry stands for (GUI style of the current GUI
// context, or the default GUI style without one).
ImVec4 GetAutoColor(ImPlotCol idx);
// The style colour, resolved when automatic.
ImVec4 GetStyleColorVec4(ImPlotCol idx);
ImU32 GetStyleColorU32(ImPlotCol idx);

// The labels `axis` of `plot` shows, in tick order: those of ticks inside
// its range, and on a horizontal axis only those its label row keeps (one
// that would crowd the label before it is left out). The plot's rectangles
// and the ticks' pixel positions must be up to date.
void ShownTickLabels(const ImPlotPlot& plot, const ImPlotAxis& axis, ImVector<ImPlotShownTickLabel>& out);

}  // namespace ImPlot
