// Axis limits: data extents and fits, the SetupAxisLimits conditions, and the
// user's pan and zoom, with the rule that decides which axes take input.
#pragma once

#include <cmath>

#include "PlotTransform.h"
#include "implot.h"

// Extent of the data seen on one axis; non-finite values are ignored.
struct PlotExtents {
    double Min = HUGE_VAL;
    double Max = -HUGE_VAL;
    void Extend(double v) {
        if (!(v - v == 0)) return;  // NaN or infinite
        if (v < Min) Min = v;
        if (v > Max) Max = v;
    }
    bool Valid() const { return Min <= Max; }
};

// Limits for a fit to `e`, widened on each side by `padding` times the extent
// (0: exactly the data range). A single value (zero extent) is widened to
// +-0.5 around it. Returns false, leaving `out` untouched, when nothing was
// seen.
bool PlotFitRange(const PlotExtents& e, float padding, ImPlotRange* out);

// Whether SetupAxisLimits applies its values this frame.
bool PlotLimitsApply(ImPlotCond cond, bool plot_initialized);

// What decides whether the user may move an axis.
struct PlotAxisInputState {
    bool AlwaysLimits = false;  // limits set with ImPlotCond_Always this frame
    bool AutoFit = false;       // ImPlotAxisFlags_AutoFit
    bool NoInputs = false;      // ImPlotFlags_NoInputs on the plot
    bool LockMin = false;
    bool LockMax = false;
};

// Pan, wheel zoom and double-click fit act only on axes that neither have
// Always limits nor auto-fit (and are not fully locked).
bool PlotAxisAcceptsInput(const PlotAxisInputState& s);

// Limits after dragging the content by `delta_pix` pixels along the axis. A
// locked end stays; when both are locked or the result would be empty the
// limits are unchanged.
ImPlotRange PlotPanRange(const PlotAxisTransform& t, float delta_pix, bool lock_min, bool lock_max);

// Limits after `wheel` notches of the mouse wheel at pixel `pivot_pix` (the
// value under the pointer stays put). Positive notches zoom in by 10 % each.
ImPlotRange PlotZoomRange(const PlotAxisTransform& t, float pivot_pix, float wheel, bool lock_min, bool lock_max);
