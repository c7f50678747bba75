// The zoom views of the channel spectrum: per channel-rate index (0..3 for
// 250 kHz, 500 kHz, 1 MHz, 2 MHz) eleven rows and a terminating row of
// zeros. Row 0 shows the whole channel (zoom 1, 2048 bins); rows 1 to 10 use
// the zoom factor 2^(row - 1) and show about 80 % of the zoomed band.
//
// A second, "wide" table offers only the two 2 MHz rows 0 and 1.
#pragma once

#include <cstdint>

inline constexpr int32_t ZOOMTABLE_RATES = 4;
inline constexpr int32_t ZOOMTABLE_ROWS = 11;     // rows in use per rate
inline constexpr int32_t ZOOMTABLE_LABELLEN = 13; // blank-padded label
inline constexpr int32_t ZOOMTABLE_FFTLEN = 2048;

struct ZoomTableRow {
    int32_t zoom;        // zoom factor, 0 in the terminating row
    float fraction;      // shown fraction of the zoomed band
    int32_t bins;        // shown bins of 2048
    float binWidth;      // Hz, rate / zoom / 2048 rounded to 1 mHz
    float span;          // Hz, the label's value
    char label[ZOOMTABLE_LABELLEN + 1]; // e.g. "200.0k/122.1 ", terminated
};

// The rows of a rate index (ZOOMTABLE_ROWS rows and the terminating row), or
// of the wide table when wide is set; nullptr for a rate index outside 0..3
// (the wide table is returned whatever the rate index).
const ZoomTableRow* ZoomTable(int32_t rateIdx, bool wide = false);

// Row of the first entry with the zoom factor: 0 for a rate index outside
// 0..3, -1 when no row matches.
int32_t FindZoomIndex(int32_t rateIdx, int32_t zoom, bool wide);
// Row of the first entry matching both the zoom factor and exactly the
// fraction; 0 for a rate index outside 0..3, -1 when none matches.
int32_t FindZoomIndexSpan(int32_t rateIdx, int32_t zoom, float fraction, bool wide);
