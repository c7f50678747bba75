// Tick values of an axis: "nice" steps (1, 2 or 5 times a power of ten) with
// minor ticks between the majors, evenly spaced custom ticks, tick counts for
// an axis length, and the default label text.
#pragma once

#include <vector>

struct PlotTickSpec {
    double Value;
    bool Major;
};

// Step of 1, 2 or 5 x 10^k that divides `span` into about `target` intervals;
// 0 for a non-finite or non-positive span or target.
double PlotNiceStep(double span, int target);

// Minor intervals per major interval: 4 for a step of 2 x 10^k, else 5.
int PlotMinorDivisions(double step);

// Major and minor ticks inside [min, max] for about `target_majors` major
// intervals, in increasing order. Values are whole multiples of the step, with
// values within a millionth of a step of zero written as 0. A range that is
// not finite, empty or reversed gives no ticks; the list never exceeds
// kPlotMaxTicks entries.
constexpr int kPlotMaxTicks = 2000;
void PlotGenerateTicks(double min, double max, int target_majors, std::vector<PlotTickSpec>& out);

// Number of major intervals for an axis `pixels` long whose labels take
// `label_extent` pixels along it (width on X, height on Y): at least 1, at
// most 50.
int PlotTargetMajorCount(float pixels, float label_extent, bool vertical);

// n values from vmin to vmax evenly spaced (n == 1: vmin; n <= 0: none).
void PlotEvenTicks(double vmin, double vmax, int n, std::vector<double>& out);

// Default tick label: "%g" of the value, negative zero written as "0".
// `size` includes the terminator.
void PlotFormatTickValue(double value, char* out, int size);
