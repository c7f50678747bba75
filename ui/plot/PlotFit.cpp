/*
 * Pure arithmetic for axis limits: a fit range from data extents, whether SetupAxisLimits applies
 * this frame, whether an axis takes user input, and the limits after a pan or a wheel zoom. Pan
 * and zoom return the current limits whenever the result would be empty or not finite.
 */
#include "PlotFit.h"

#include <cmath>

bool PlotFitRange(const PlotExtents& e, float padding, ImPlotRange* out) {
    if (!e.Valid() || out == nullptr) return false;
    double lo = e.Min, hi = e.Max;
    // A lone value 3 becomes 2.5..3.5; padding is skipped in this case.
    if (lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    } else if (padding > 0 && std::isfinite(padding)) {
        // Padding 0.1 on 0..10 gives -1..11.
        const double pad = (hi - lo) * double(padding);
        lo -= pad;
        hi += pad;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
    out->Min = lo;
    out->Max = hi;
    return true;
}

bool PlotLimitsApply(ImPlotCond cond, bool plot_initialized) {
    return cond == ImPlotCond_Always || cond == ImPlotCond_None || !plot_initialized;
}

bool PlotAxisAcceptsInput(const PlotAxisInputState& s) {
    return !s.AlwaysLimits && !s.AutoFit && !s.NoInputs && !(s.LockMin && s.LockMax);
}

ImPlotRange PlotPanRange(const PlotAxisTransform& t, float delta_pix, bool lock_min, bool lock_max) {
    const ImPlotRange keep(t.Min, t.Max);
    if (lock_min && lock_max) return keep;
    const double scale = t.Scale();
    if (scale == 0.0 || !std::isfinite(delta_pix)) return keep;
    // The drag in plot units: at 10 pixels per unit, a 20-pixel drag shifts both unlocked ends by
    // 2 units, against the sign of the drag.
    const double dv = double(delta_pix) / scale;
    ImPlotRange r(lock_min ? t.Min : t.Min - dv, lock_max ? t.Max : t.Max - dv);
    if (!(r.Max > r.Min) || !std::isfinite(r.Min) || !std::isfinite(r.Max)) return keep;
    return r;
}

ImPlotRange PlotZoomRange(const PlotAxisTransform& t, float pivot_pix, float wheel, bool lock_min, bool lock_max) {
    const ImPlotRange keep(t.Min, t.Max);
    if ((lock_min && lock_max) || wheel == 0 || !std::isfinite(wheel) || !std::isfinite(pivot_pix)) return keep;
    // One notch gives a factor of 0.9, so 0..10 about a pivot at 5 becomes 0.5..9.5; negative
    // notches give factors above 1 and zoom out.
    const double factor = std::pow(0.9, double(wheel));
    const double pivot = t.ToPlot(pivot_pix);
    ImPlotRange r(lock_min ? t.Min : pivot - (pivot - t.Min) * factor,
                  lock_max ? t.Max : pivot + (t.Max - pivot) * factor);
    if (!(r.Max > r.Min) || !std::isfinite(r.Min) || !std::isfinite(r.Max)) return keep;
    return r;
}
