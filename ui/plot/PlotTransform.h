// Linear mapping between axis values and screen pixels.
#pragma once

// One axis: the value range [Min, Max] maps onto the pixel positions
// [PixMin, PixMax] (PixMin > PixMax for a Y axis, whose pixels grow downward,
// or for an inverted axis). A degenerate range (Min == Max) or pixel span maps
// everything to PixMin and back to Min instead of dividing by zero.
struct PlotAxisTransform {
    double Min = 0, Max = 1;
    float PixMin = 0, PixMax = 1;

    double Scale() const;  // pixels per unit, 0 when degenerate
    float ToPixel(double v) const;
    double ToPixelExact(double v) const;  // unrounded, in double
    double ToPlot(float pix) const;
};

// Pixel span of an axis over a rectangle side: X runs left to right, Y bottom
// to top; `inverted` swaps the ends.
PlotAxisTransform MakeAxisTransform(double min, double max, float pix_lo, float pix_hi, bool vertical, bool inverted);
