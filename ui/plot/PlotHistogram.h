// Histogram bins of PlotHistogram: bin count rules, equal-width bins with
// the last bin closed on the right (as numpy.histogram counts), cumulative
// and density forms.
#pragma once

#include <vector>

#include "implot.h"

struct PlotHistogramResult {
    double Min = 0;    // left edge of the first bin
    double Max = 0;    // right edge of the last bin
    double Width = 0;  // width of one bin
    std::vector<double> Counts;
};

// Bin count for `bins` (a count, or one of ImPlotBin_*) over `values`
// (finite values only) spanning `width`; at least 1.
int PlotHistogramBinCount(int bins, const std::vector<double>& values, double width);

// Bins of the finite `values`. The range is `range` when it is set
// (Min < Max), else the data's extent; an extent of one value is widened to
// +-0.5. Values outside the range are not counted (with Density they still
// count in the total unless NoOutliers is given). Returns false and leaves
// `out` empty when there is nothing to count.
bool PlotComputeHistogram(const std::vector<double>& values, int bins, ImPlotRange range, ImPlotHistogramFlags flags,
                          PlotHistogramResult* out);
