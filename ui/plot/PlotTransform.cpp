/*
 * Maps axis values linearly to pixels and back, with MakeAxisTransform choosing which pixel end
 * holds Min. Example: a Y axis over 0..10 on pixels 100..300, not inverted, gets PixMin 300 and
 * PixMax 100. Its Scale is -20, so value 5 maps to pixel 200.
 */
#include "PlotTransform.h"

#include <cmath>

double PlotAxisTransform::Scale() const {
    const double range = Max - Min;
    // A non-finite range, such as an overflowing difference, is treated as degenerate like a zero
    // range.
    if (range == 0.0 || !std::isfinite(range)) return 0.0;
    return (double(PixMax) - double(PixMin)) / range;
}

float PlotAxisTransform::ToPixel(double v) const {
    const double s = Scale();
    if (s == 0.0) return PixMin;
    return float(double(PixMin) + s * (v - Min));
}

double PlotAxisTransform::ToPixelExact(double v) const {
    const double s = Scale();
    if (s == 0.0) return PixMin;
    return double(PixMin) + s * (v - Min);
}

double PlotAxisTransform::ToPlot(float pix) const {
    const double span = double(PixMax) - double(PixMin);
    // Tests the pixel span instead of Scale, so a zero value range still maps back, always to Min.
    if (span == 0.0) return Min;
    return Min + (double(pix) - double(PixMin)) * (Max - Min) / span;
}

PlotAxisTransform MakeAxisTransform(double min, double max, float pix_lo, float pix_hi, bool vertical, bool inverted) {
    PlotAxisTransform t;
    t.Min = min;
    t.Max = max;
    // X: Min at the left (pix_lo); Y: Min at the bottom (pix_hi).
    bool min_at_lo = !vertical;
    if (inverted) min_at_lo = !min_at_lo;
    t.PixMin = min_at_lo ? pix_lo : pix_hi;
    t.PixMax = min_at_lo ? pix_hi : pix_lo;
    return t;
}
