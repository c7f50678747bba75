/*
 * Bins a list of values into a histogram. PlotComputeHistogram settles the range (the given one,
 * or the data's extent), asks PlotHistogramBinCount for the number of bins, then drops each value
 * into one of the equal-width bins. The counts can then be made cumulative, scaled to a density,
 * or both, in that order.
 */
#include "PlotHistogram.h"

#include <cmath>

int PlotHistogramBinCount(int bins, const std::vector<double>& values, double width) {
    const double n = double(values.size());
    int count = bins;
    // A bins value of zero or less picks a rule, and unknown rules fall back to Sturges. For 100
    // values: Sqrt gives 10, Rice gives ceil(9.28) = 10, and Sturges gives ceil(7.64) = 8.
    if (bins <= 0) {
        switch (bins) {
            case ImPlotBin_Sqrt: count = int(std::ceil(std::sqrt(n))); break;
            case ImPlotBin_Rice: count = int(std::ceil(2.0 * std::cbrt(n))); break;
            case ImPlotBin_Scott: {
                double mean = 0;
                for (double v : values) mean += v;
                mean = n > 0 ? mean / n : 0;
                double var = 0;
                for (double v : values) var += (v - mean) * (v - mean);
                const double sd = n > 1 ? std::sqrt(var / (n - 1)) : 0;
                const double h = 3.49 * sd / std::cbrt(n > 0 ? n : 1);
                // A zero spread, from one value or all values equal, makes h zero and yields one
                // bin.
                count = h > 0 && std::isfinite(width / h) ? int(std::ceil(width / h)) : 1;
                break;
            }
            case ImPlotBin_Sturges:
            default: count = int(std::ceil(1.0 + std::log2(n > 0 ? n : 1))); break;
        }
    }
    if (count < 1) count = 1;
    if (count > 1000000) count = 1000000;
    return count;
}

bool PlotComputeHistogram(const std::vector<double>& values, int bins, ImPlotRange range, ImPlotHistogramFlags flags,
                          PlotHistogramResult* out) {
    if (out == nullptr) return false;
    *out = PlotHistogramResult();
    double lo = range.Min, hi = range.Max;
    if (!(std::isfinite(lo) && std::isfinite(hi) && hi > lo)) {
        if (values.empty()) return false;
        lo = HUGE_VAL;
        hi = -HUGE_VAL;
        for (double v : values) {
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
        // Only when every value is NaN do lo and hi stay at their start values, failing this test.
        if (!(lo <= hi)) return false;
        if (lo == hi) {
            lo -= 0.5;
            hi += 0.5;
        }
    }
    const int n = PlotHistogramBinCount(bins, values, hi - lo);
    out->Min = lo;
    out->Max = hi;
    out->Width = (hi - lo) / n;
    out->Counts.assign(size_t(n), 0.0);
    // Edges as evenly spaced values from lo to hi; a value on an inner edge
    // belongs to the bin on its right, the right edge to the last bin.
    std::vector<double> edges(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) edges[size_t(i)] = i == n ? hi : lo + (hi - lo) * (double(i) / n);
    const double norm = n / (hi - lo);
    double total = 0;
    for (double v : values) {
        if (v < lo || v > hi) {
            // Outliers add nothing to the bins, only to the total used for density.
            if (!(flags & ImPlotHistogramFlags_NoOutliers)) total += 1;
            continue;
        }
        int k = int((v - lo) * norm);
        if (k >= n) k = n - 1;
        if (k < 0) k = 0;
        // The scaled index can miss by one through rounding, so the stored edges decide the final
        // bin.
        if (v < edges[size_t(k)] && k > 0) --k;
        else if (k < n - 1 && v >= edges[size_t(k) + 1]) ++k;
        out->Counts[size_t(k)] += 1;
        total += 1;
    }
    if (flags & ImPlotHistogramFlags_Cumulative) {
        for (int i = 1; i < n; ++i) out->Counts[size_t(i)] += out->Counts[size_t(i) - 1];
    }
    if ((flags & ImPlotHistogramFlags_Density) && total > 0) {
        // With every value inside the range, the bar areas then sum to 1.
        const double scale = 1.0 / (total * out->Width);
        for (double& c : out->Counts) c *= scale;
    }
    return true;
}
