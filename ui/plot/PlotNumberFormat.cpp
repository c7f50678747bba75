/*
 * Keeps the process-wide grouped-number formatter and builds the plots' number texts with it: tick
 * labels are read back as doubles and rewritten, and cursor values are grouped, written with %g,
 * or fixed to one pixel's precision.
 */
#include "PlotNumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

ImPlotGroupedNumberFormatter g_formatter = PlotDefaultGroupedFormatter;

}  // namespace

namespace ImPlot {

void SetGroupedNumberFormatter(ImPlotGroupedNumberFormatter formatter) {
    // Null restores the default, so the stored formatter is never null.
    g_formatter = formatter ? formatter : PlotDefaultGroupedFormatter;
}

ImPlotGroupedNumberFormatter GetGroupedNumberFormatter() { return g_formatter; }

}  // namespace ImPlot

void PlotDefaultGroupedFormatter(char* dest, double value, char, char, bool) {
    if (dest == nullptr) return;
    std::snprintf(dest, 32, "%g", value);
}

bool PlotNumberFormatLabel(ImPlotGroupedNumberFormatter formatter, const char* label, char decimal_sep,
                           char group_sep, char* out) {
    out[0] = '\0';
    if (label == nullptr) return false;
    double value = 0;
    if (std::sscanf(label, "%lf", &value) != 1) return false;
    if (formatter == nullptr) formatter = PlotDefaultGroupedFormatter;
    char buf[64] = {};
    formatter(buf, value, decimal_sep, group_sep, std::strchr(label, '.') != nullptr);
    // The result is cut to 31 characters plus the terminator before it is copied into the
    // 32-character out buffer.
    buf[31] = '\0';
    std::memcpy(out, buf, 32);
    return true;
}

int PlotValuePrecision(double units_per_pixel) {
    if (!std::isfinite(units_per_pixel) || units_per_pixel <= 0) return 0;
    // Example: 0.004 units per pixel gives log10 ≈ -2.4, floor -3, so 3 decimals; 5 units per
    // pixel gives no decimals.
    const double digits = -std::floor(std::log10(units_per_pixel));
    if (digits <= 0) return 0;
    return digits > 10 ? 10 : int(digits);
}

void PlotFormatMouseValue(double value, double units_per_pixel, bool number_format, bool no_format,
                          ImPlotGroupedNumberFormatter formatter, char decimal_sep, char group_sep, char* out) {
    // The number format applies only while no_format is off.
    if (number_format && !no_format) {
        char buf[64] = {};
        (formatter ? formatter : PlotDefaultGroupedFormatter)(buf, value, decimal_sep, group_sep, true);
        buf[31] = '\0';
        std::memcpy(out, buf, 32);
        return;
    }
    if (no_format) {
        std::snprintf(out, 32, "%g", value);
        return;
    }
    std::snprintf(out, 32, "%.*f", PlotValuePrecision(units_per_pixel), value);
}
