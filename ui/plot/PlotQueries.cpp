// Queries of the current plot (conversions, rectangles, mouse, hover), the
// plot clip rectangle and X-axis value tags.
#include <cstdarg>
#include <cstdio>

#include "PlotNumberFormat.h"
#include "implot_internal.h"

namespace ImPlot {

namespace {

// Every query starts here. In debug builds it asserts that a plot is current. In release builds it
// returns null so the caller can return a zero result. It calls SetupLock before handing out the
// current plot.
ImPlotPlot* LockedPlot() {
    IM_ASSERT(GImPlot != nullptr && GImPlot->CurrentPlot != nullptr && "plot query outside BeginPlot/EndPlot");
    if (GImPlot == nullptr || GImPlot->CurrentPlot == nullptr) return nullptr;
    SetupLock();
    return GImPlot->CurrentPlot;
}

// Only X1 and Y1 exist: IMPLOT_AUTO or any other index picks them.
const ImPlotAxis& XAxisOf(const ImPlotPlot& plot, ImAxis axis) {
    // Any index other than ImAxis_X1 resolves to plot.CurrentX, and YAxisOf does the same with
    // ImAxis_Y1 and plot.CurrentY.
    return plot.Axes[axis == ImAxis_X1 ? ImAxis_X1 : plot.CurrentX];
}
const ImPlotAxis& YAxisOf(const ImPlotPlot& plot, ImAxis axis) {
    return plot.Axes[axis == ImAxis_Y1 ? ImAxis_Y1 : plot.CurrentY];
}

}  // namespace

// Outside a plot this returns a default-constructed point instead of converting.
ImPlotPoint PixelsToPlot(float x, float y, ImAxis x_axis, ImAxis y_axis) {
    const ImPlotPlot* plot = LockedPlot();
    if (plot == nullptr) return ImPlotPoint();
    return ImPlotPoint(XAxisOf(*plot, x_axis).PixelsToPlot(x), YAxisOf(*plot, y_axis).PixelsToPlot(y));
}

ImPlotPoint PixelsToPlot(const ImVec2& pix, ImAxis x_axis, ImAxis y_axis) {
    return PixelsToPlot(pix.x, pix.y, x_axis, y_axis);
}

ImVec2 PlotToPixels(double x, double y, ImAxis x_axis, ImAxis y_axis) {
    const ImPlotPlot* plot = LockedPlot();
    if (plot == nullptr) return ImVec2(0, 0);
    return ImVec2(XAxisOf(*plot, x_axis).PlotToPixels(x), YAxisOf(*plot, y_axis).PlotToPixels(y));
}

ImVec2 PlotToPixels(const ImPlotPoint& plt, ImAxis x_axis, ImAxis y_axis) {
    return PlotToPixels(plt.x, plt.y, x_axis, y_axis);
}

ImVec2 GetPlotPos() {
    const ImPlotPlot* plot = LockedPlot();
    return plot ? plot->PlotRect.Min : ImVec2(0, 0);
}

ImVec2 GetPlotSize() {
    const ImPlotPlot* plot = LockedPlot();
    return plot ? plot->PlotRect.GetSize() : ImVec2(0, 0);
}

// Uses the raw mouse position from ImGui IO, so it gives plot values even when the mouse is
// outside the plot rectangle; callers wanting only hovered positions need IsPlotHovered too.
ImPlotPoint GetPlotMousePos(ImAxis x_axis, ImAxis y_axis) {
    return PixelsToPlot(ImGui::GetIO().MousePos, x_axis, y_axis);
}

ImPlotRect GetPlotLimits(ImAxis x_axis, ImAxis y_axis) {
    const ImPlotPlot* plot = LockedPlot();
    if (plot == nullptr) return ImPlotRect();
    const ImPlotRange& x = XAxisOf(*plot, x_axis).Range;
    const ImPlotRange& y = YAxisOf(*plot, y_axis).Range;
    return ImPlotRect(x.Min, x.Max, y.Min, y.Max);
}

bool IsPlotHovered() {
    const ImPlotPlot* plot = LockedPlot();
    return plot != nullptr && plot->Hovered;
}

// LockedPlot is called only for its assert and SetupLock; the current window's draw list is
// returned whether or not a plot is current.
ImDrawList* GetPlotDrawList() {
    LockedPlot();
    return ImGui::GetWindowDrawList();
}

// `expand` grows the plot rectangle by that many pixels on every side before it is pushed. Each
// push raises ClipRectDepth, which PopPlotClipRect needs to be above zero, so pushes and pops must
// pair.
void PushPlotClipRect(float expand) {
    const ImPlotPlot* plot = LockedPlot();
    if (plot == nullptr) return;
    ImRect r = plot->PlotRect;
    r.Expand(expand);
    ImGui::PushClipRect(r.Min, r.Max, true);
    ++GImPlot->ClipRectDepth;
}

void PopPlotClipRect() {
    IM_ASSERT(GImPlot != nullptr && GImPlot->ClipRectDepth > 0 && "PopPlotClipRect without PushPlotClipRect");
    // An unmatched pop returns here in release builds rather than popping a clip rectangle pushed
    // by other code.
    if (GImPlot == nullptr || GImPlot->ClipRectDepth <= 0) return;
    --GImPlot->ClipRectDepth;
    ImGui::PopClipRect();
}

void TagXV(double x, const ImVec4& col, const char* fmt, va_list args) {
    ImPlotPlot* plot = LockedPlot();
    if (plot == nullptr || fmt == nullptr) return;
    char buf[128];
    // vsnprintf truncates longer labels to 127 characters plus the terminator.
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    plot->Tags.push_back(ImPlotTagEntry{x, col, buf});
}

void TagX(double x, const ImVec4& col, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    TagXV(x, col, fmt, args);
    va_end(args);
}

void TagX(double x, const ImVec4& col, bool round) {
    ImPlotPlot* plot = LockedPlot();
    if (plot == nullptr) return;
    const ImPlotAxis& a = plot->Axes[ImAxis_X1];
    char buf[32];
    // Plot units covered by one pixel, with the width clamped to at least 1 so an empty plot does
    // not divide by zero; for example a range of 0..100 over 400 pixels gives 0.25.
    const double units_per_pixel = a.Range.Size() / ImMax(1.0f, plot->PlotRect.GetWidth());
    // Grouped number formatting uses the plot's own separators. Otherwise `round` formats by pixel
    // resolution with '.' and ',', and the last fallback is plain "%g".
    if (plot->NumberFormat)
        PlotFormatMouseValue(x, units_per_pixel, true, false, GetGroupedNumberFormatter(), plot->DecimalSep,
                             plot->GroupSep, buf);
    else if (round)
        PlotFormatMouseValue(x, units_per_pixel, false, false, nullptr, '.', ',', buf);
    else
        std::snprintf(buf, sizeof(buf), "%g", x);
    plot->Tags.push_back(ImPlotTagEntry{x, col, buf});
}

}  // namespace ImPlot
