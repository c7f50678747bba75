// Formatting and conversion helpers shared by the windows: durations,
// degree/minute/second positions, value tables for combo boxes, text
// trimming, digit-grouped plot numbers and frequency display units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/DmsPosition.h"

// "%ud %uh %um %us %ums" down to "%us %ums", the first form whose largest
// unit is not zero. Nothing for a null buffer; never writes more than
// bufferSize bytes (FORMAT_MS_BUFFER holds every value).
constexpr size_t FORMAT_MS_BUFFER = 32;
void FormatMilliseconds(uint64_t milliseconds, char* buffer, size_t bufferSize);

// Degrees, minutes and seconds without sign plus hemisphere letters. A
// longitude below -180 or above 180 (integer part) is shifted by 360 once, a
// latitude beyond +-90 by 180. Non-finite input gives 0 degrees.
DmsPosition LonLatToDms(float longitude, float latitude);

#pragma pack(push, 1)
// One entry of a value table: a run of entries ending with {-1, nullptr}.
struct AppValueLabel {
    float value;
    const char* label;
};
#pragma pack(pop)

// Entries before the end entry; -1 for a null table.
int32_t CountValueEntries(const AppValueLabel* table);

// Index of the entry nearest to x (the first of equally near ones); -1 for a
// null or empty table.
int32_t FindNearestValue(const AppValueLabel* table, float x);

// Allocates one buffer of `size` bytes per entry into out[0..count) and copies
// the labels (cut to size - 1 characters). Returns the count; 0 for an empty
// table; -1 for a null table, or when out cannot take every label (nothing is
// allocated then). Free with FreeValueLabels.
int32_t CopyValueLabels(const AppValueLabel* table, char** out, int32_t outCapacity, int32_t size);
void FreeValueLabels(char** labels, int32_t count);

// Removes leading and trailing white space in place; null is ignored.
void TrimSpaces(char* text);

// Plot number with digit grouping: "%.1f" (oneDecimal) or "%.0f", the point
// replaced by decimalSep and groupSep before every third integer digit from
// the right; at most 31 characters plus the terminator are written. A group
// separator of '\0' writes no grouping.
constexpr size_t FORMAT_GROUPED_BUFFER = 32;
void FormatGroupedNumber(char* dest, double value, char decimalSep, char groupSep, bool oneDecimal);

// Frequency display units of the channel windows: 0 Hz, 1 kHz, 2 MHz. Hz in
// one unit (any other unit counts as Hz), and its inverse, units in one Hz.
double DisplayUnitHz(int32_t unit);
inline double DisplayUnitsPerHz(int32_t unit) { return 1.0 / DisplayUnitHz(unit); }
