/*
 * Picks tick values for an axis. PlotNiceStep rounds span/target to 1, 2 or 5 times a power of
 * ten, and PlotMinorDivisions splits that step into 4 or 5. PlotGenerateTicks walks the minor
 * multiples across the range and marks every ndiv-th one as major.
 */
#include "PlotTicks.h"

#include <cmath>
#include <cstdio>

double PlotNiceStep(double span, int target) {
    if (!std::isfinite(span) || span <= 0 || target <= 0) return 0;
    const double raw = span / target;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;  // 1 <= f < 10
    double nice;
    // For example span 7 and target 5 give raw 1.4, mag 1, f 1.4, so the step is 1; span 30 and
    // target 10 give f 3, so the step is 2.
    if (f < 1.5) nice = 1;
    else if (f < 3.5) nice = 2;
    else if (f < 7.5) nice = 5;
    else nice = 10;
    return nice * mag;
}

int PlotMinorDivisions(double step) {
    if (!std::isfinite(step) || step <= 0) return 5;
    const double mag = std::pow(10.0, std::floor(std::log10(step)));
    const double f = step / mag;
    // A step of 2 splits into four minors of 0.5; steps of 1 or 5 split into five.
    return (f > 1.5 && f < 3.5) ? 4 : 5;
}

void PlotGenerateTicks(double min, double max, int target_majors, std::vector<PlotTickSpec>& out) {
    out.clear();
    if (!std::isfinite(min) || !std::isfinite(max) || !(max > min)) return;
    const double step = PlotNiceStep(max - min, target_majors);
    if (step <= 0) return;
    const int ndiv = PlotMinorDivisions(step);
    const double minor = step / ndiv;
    // Walk in minor steps from the first minor multiple at or above min.
    const double first = std::ceil(min / minor - 1e-9);
    const double last = std::floor(max / minor + 1e-9);
    if (!std::isfinite(first) || !std::isfinite(last) || last - first + 1 > kPlotMaxTicks) {
        // Too fine for the precision of the values: majors only, if any fit.
        const double f = std::ceil(min / step - 1e-9), l = std::floor(max / step + 1e-9);
        if (!std::isfinite(f) || !std::isfinite(l) || l - f + 1 > kPlotMaxTicks) return;
        for (double k = f; k <= l; k += 1) {
            double v = k * step;
            // Snaps k * step that should be zero but carries rounding error to exactly 0.
            if (std::fabs(v) < step * 1e-6) v = 0;
            out.push_back({v, true});
        }
        return;
    }
    for (double k = first; k <= last; k += 1) {
        double v = k * minor;
        if (std::fabs(v) < minor * 1e-6) v = 0;
        const long long ik = (long long)k;
        // The k-th minor is major when k is a multiple of ndiv, since step = ndiv * minor; this
        // holds for negative k too.
        const bool major = (ik % ndiv) == 0;
        out.push_back({v, major});
    }
}

int PlotTargetMajorCount(float pixels, float label_extent, bool vertical) {
    if (!(pixels > 0)) return 1;
    // For example a horizontal label 40 pixels wide gives 100 pixels per interval, so 5 on a
    // 500-pixel axis. A vertical label 12 high gives 36, which is raised to the 40 floor.
    float spacing = vertical ? label_extent * 3.0f : label_extent * 2.0f + 20.0f;
    const float floor_spacing = vertical ? 40.0f : 80.0f;
    if (!(spacing > floor_spacing)) spacing = floor_spacing;
    int n = int(pixels / spacing);
    if (n < 1) n = 1;
    if (n > 50) n = 50;
    return n;
}

void PlotEvenTicks(double vmin, double vmax, int n, std::vector<double>& out) {
    out.clear();
    if (n <= 0) return;
    if (n == 1) {
        out.push_back(vmin);
        return;
    }
    const double step = (vmax - vmin) / (n - 1);
    // The last value is set to vmax itself so accumulated rounding cannot move the end tick.
    for (int i = 0; i < n; ++i) out.push_back(i == n - 1 ? vmax : vmin + i * step);
}

void PlotFormatTickValue(double value, char* out, int size) {
    if (out == nullptr || size <= 0) return;
    // -0.0 compares equal to 0, so this assignment drops the sign.
    if (value == 0) value = 0;  // no "-0"
    std::snprintf(out, size_t(size), "%g", value);
}
