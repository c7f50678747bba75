// Tuning rules of the channel windows that need no window: step tables, the
// airband 8.33 kHz raster, the Band III DAB channels, snapping, the usable
// part of the channel span and the tuning-range texts.
#pragma once

#include <cstdint>

struct StepEntry {
    float value;        // in the table's unit; -1 ends the table
    const char* label;
};
// Steps of a unit (0 Hz, 1 kHz, 2 MHz); any other unit uses the Hz table.
const StepEntry* StepTable(int32_t unit);
int32_t StepTableSize(int32_t unit);
// The step in Hz at `index` of the unit's table (index clamped to the table).
int32_t StepHz(int32_t unit, int32_t index);

// Offsets of the 8.33 kHz airband channels within each 100 kHz, in Hz.
constexpr int kAirbandRasterSize = 13;
extern const int32_t kAirbandRaster[kAirbandRasterSize];

struct DabChannel {
    float hz;           // -1 ends the table
    const char* label;
};
// Band III channels 5A ... 13F (ETSI EN 300 401 channel plan) without the
// N channels: 38 entries and the end marker.
constexpr int kDabChannelCount = 38;
extern const DabChannel kDabChannelTable[kDabChannelCount + 1];
// Index in kDabChannelTable of the channel nearest to hz (the first one on a
// tie).
int DabNearestChannelIndex(double hz);
// The channel frequency nearest to hz (the first one on a tie).
double NearestDabChannel(double hz);

// Rounds x to the step, or to the airband raster between 117.965 and
// 137.010 MHz with the 8.3 kHz step; x unchanged while snapping is
// suspended (and for values no 32-bit raster can hold).
double SnapToStep(double x, int32_t stepHz, bool suspended);

// The margin at each edge of the channel span that is not usable: the part
// of N points not shown at span fraction f, plus one point (single
// precision, as the spectrum view computes it).
float SpanEdgeMargin(int32_t points, float fraction, int32_t rateHz);
// centre - R/2 + M <= x <= centre + R/2 - M, R/2 an integer division.
bool IsInsideSpan(double x, double centre, int32_t rateHz, float margin);

// The value lies in 0 ... 500 MHz in the display unit, less half the channel
// rate when the centre is tuned.
bool FrequencyWithinLimit(double value, int32_t unit, bool centre, int32_t rateHz);

// The "Tuning Options" range text of a channel (0-1 HF, 2-3 VHF).
const char* TuningRangeText(int32_t channel, bool vhf1Enable, bool vhf2Enable, double otherVhfDdcHz);
