// Number texts of the plots: the grouped-number formatter the program
// installs, the rewrite of tick labels under the number format, and the values
// of the cursor text.
#pragma once

#include "implot.h"

// Default grouped-number formatter: plain "%g" of the value, no grouping.
void PlotDefaultGroupedFormatter(char* dest, double value, char decimal_sep, char group_sep, bool one_decimal);

// Tick label under the number format: the generated label is read back as a
// number ("%lf") and written by `formatter` with one decimal when the label
// held a '.', else none; the result is cut to 31 characters. Returns false and
// leaves `out` (32 characters) empty when the label does not read as a number.
bool PlotNumberFormatLabel(ImPlotGroupedNumberFormatter formatter, const char* label, char decimal_sep,
                           char group_sep, char* out);

// Decimals that show a value to the resolution of one pixel (units per pixel),
// 0 to 10; non-finite or non-positive resolutions give 0.
int PlotValuePrecision(double units_per_pixel);

// One value of the cursor text into `out` (at least 32 characters):
// - number format on: `formatter` with one decimal;
// - no_format: "%g";
// - otherwise fixed notation with the precision of one pixel.
void PlotFormatMouseValue(double value, double units_per_pixel, bool number_format, bool no_format,
                          ImPlotGroupedNumberFormatter formatter, char decimal_sep, char group_sep, char* out);
