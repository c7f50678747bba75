/*
 * Builds on first use, once, a read-only table of spectrum zoom views for each channel rate index,
 * plus a two-row wide table, and answers lookups on them. ZoomTable hands out a row array whose
 * end is marked by a row with zoom 0. The two Find functions scan such an array for the first
 * match.
 */
#include "dsp/kalvexdsp/channel/ZoomTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/GuiStatus.h"

namespace {
// Example for rate 250000 Hz, zoom 1, span 200000 and fraction 0.8: bins is lround(1638.4) = 1638,
// binWidth is 122.0703125 rounded to 122.07, and the label is "200.0k/122.1" padded with blanks to
// 13 characters.
ZoomTableRow MakeRow(double rate, int32_t zoom, double span, double fraction)
{
    ZoomTableRow r{};
    r.zoom = zoom;
    r.fraction = static_cast<float>(fraction);
    r.bins = static_cast<int32_t>(std::lround(fraction * ZOOMTABLE_FFTLEN));
    r.binWidth = static_cast<float>(std::round(rate / zoom / ZOOMTABLE_FFTLEN * 1000.0) / 1000.0);
    r.span = static_cast<float>(span);
    char text[64];
    std::snprintf(text, sizeof text, "%.1fk/%.1f", span / 1000.0, static_cast<double>(r.binWidth));
    std::memset(r.label, ' ', ZOOMTABLE_LABELLEN);
    std::memcpy(r.label, text, std::min<size_t>(std::strlen(text), ZOOMTABLE_LABELLEN));
    r.label[ZOOMTABLE_LABELLEN] = '\0';
    return r;
}

struct ZoomTables {
    // The extra last row of each rate and wide[2] stay zero-initialised, so each scan stops there.
    ZoomTableRow rows[ZOOMTABLE_RATES][ZOOMTABLE_ROWS + 1] = {};
    ZoomTableRow wide[3] = {};
    ZoomTables()
    {
        for (int32_t ri = 0; ri < ZOOMTABLE_RATES; ++ri) {
            const double rate = GuiStatusSampleRate(ri);
            rows[ri][0] = MakeRow(rate, 1, rate, 1.0);
            for (int32_t row = 1; row < ZOOMTABLE_ROWS; ++row) {
                const int32_t zoom = 1 << (row - 1);
                const double band = rate / zoom;
                // 80 % of the zoomed band, named to 100 Hz; where that rounding
                // changes the span, the fraction follows the named span.
                const double nominal = 0.8 * band;
                const double span = std::round(nominal / 100.0) * 100.0;
                // Example at 250000 Hz, row 10: zoom 512, band 488.28125, nominal 390.625, span
                // 400. The fraction becomes 400 / 488.28125 = 0.8192 instead of 0.8.
                const double fraction = (span == nominal) ? 0.8 : span / band;
                rows[ri][row] = MakeRow(rate, zoom, span, fraction);
            }
        }
        wide[0] = rows[3][0];
        wide[1] = rows[3][1];
    }
};

const ZoomTables& GetTables()
{
    static const ZoomTables tables;
    return tables;
}
} // namespace

const ZoomTableRow* ZoomTable(int32_t rateIdx, bool wide)
{
    if (wide)
        return GetTables().wide;
    if (rateIdx < 0 || rateIdx >= ZOOMTABLE_RATES)
        return nullptr;
    return GetTables().rows[rateIdx];
}

int32_t FindZoomIndex(int32_t rateIdx, int32_t zoom, bool wide)
{
    if (rateIdx < 0 || rateIdx >= ZOOMTABLE_RATES)
        return 0;
    const ZoomTableRow* t = ZoomTable(rateIdx, wide);
    // Rows 0 and 1 both have zoom 1, so a zoom of 1 always yields row 0. Row 1 is found only
    // through FindZoomIndexSpan with row 1's fraction.
    for (int32_t row = 0; t[row].zoom != 0; ++row)
        if (t[row].zoom == zoom)
            return row;
    return -1;
}

int32_t FindZoomIndexSpan(int32_t rateIdx, int32_t zoom, float fraction, bool wide)
{
    if (rateIdx < 0 || rateIdx >= ZOOMTABLE_RATES)
        return 0;
    const ZoomTableRow* t = ZoomTable(rateIdx, wide);
    for (int32_t row = 0; t[row].zoom != 0; ++row)
        if (t[row].zoom == zoom && t[row].fraction == fraction)
            return row;
    return -1;
}
