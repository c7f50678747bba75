/*
 * Holds the step tables, the airband raster and the DAB channel table, which end in negative
 * sentinels. The functions derive step sizes, nearest channels and snapped frequencies from them.
 * SnapToStep applies the raster only for the 8300 Hz step inside its band. The span helpers test
 * whether a frequency lies in the usable part of the channel span.
 */
#include "base/AppFormat.h"
#include "channel/window/TuningTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const StepEntry kStepsHz[] = {{1, "1"},   {5, "5"},     {10, "10"},   {25, "25"}, {50, "50"},
                              {100, "100"}, {250, "250"}, {500, "500"}, {-1, nullptr}};
const StepEntry kStepsKHz[] = {{1, "1"},     {2, "2"},     {3, "3"},     {4.5f, "4.5"}, {5, "5"},
                               {7.5f, "7.5"}, {8.3f, "8.3"}, {9, "9"},     {10, "10"},    {12.5f, "12.5"},
                               {25, "25"},   {50, "50"},   {100, "100"}, {125, "125"},  {150, "150"},
                               {200, "200"}, {250, "250"}, {500, "500"}, {-1, nullptr}};
const StepEntry kStepsMHz[] = {{1, "1"}, {2, "2"}, {5, "5"}, {10, "10"}, {-1, nullptr}};

}  // namespace

const int32_t kAirbandRaster[kAirbandRasterSize] = {0,     8300,  16700, 25000, 33300, 41700, 50000,
                                                    58300, 66700, 75000, 83300, 91700, 100000};

// Band III, blocks A-D of channels 5 to 12 and A-F of 13 (EN 300 401, the
// VHF frequency table of the transmission frames' annex).
const DabChannel kDabChannelTable[kDabChannelCount + 1] = {
    {174928000.0f, "5A"},  {176640000.0f, "5B"},  {178352000.0f, "5C"},  {180064000.0f, "5D"},
    {181936000.0f, "6A"},  {183648000.0f, "6B"},  {185360000.0f, "6C"},  {187072000.0f, "6D"},
    {188928000.0f, "7A"},  {190640000.0f, "7B"},  {192352000.0f, "7C"},  {194064000.0f, "7D"},
    {195936000.0f, "8A"},  {197648000.0f, "8B"},  {199360000.0f, "8C"},  {201072000.0f, "8D"},
    {202928000.0f, "9A"},  {204640000.0f, "9B"},  {206352000.0f, "9C"},  {208064000.0f, "9D"},
    {209936000.0f, "10A"}, {211648000.0f, "10B"}, {213360000.0f, "10C"}, {215072000.0f, "10D"},
    {216928000.0f, "11A"}, {218640000.0f, "11B"}, {220352000.0f, "11C"}, {222064000.0f, "11D"},
    {223936000.0f, "12A"}, {225648000.0f, "12B"}, {227360000.0f, "12C"}, {229072000.0f, "12D"},
    {230784000.0f, "13A"}, {232496000.0f, "13B"}, {234208000.0f, "13C"}, {235776000.0f, "13D"},
    {237488000.0f, "13E"}, {239200000.0f, "13F"}, {-1.0f, nullptr}};

const StepEntry* StepTable(int32_t unit)
{
    return unit == 1 ? kStepsKHz : unit == 2 ? kStepsMHz : kStepsHz;
}

int32_t StepTableSize(int32_t unit)
{
    const StepEntry* t = StepTable(unit);
    int32_t n = 0;
    // Counting stops at the -1 sentinel, giving 8 Hz, 18 kHz and 4 MHz entries.
    while (t[n].value >= 0)
        ++n;
    return n;
}

int32_t StepHz(int32_t unit, int32_t index)
{
    // Example: unit 1, index 3 is 4.5 kHz, which returns 4500 Hz. Out-of-range indices clamp to
    // the ends.
    const int32_t i = std::clamp(index, 0, StepTableSize(unit) - 1);
    const float v = StepTable(unit)[i].value;
    if (unit == 1)
        return static_cast<int32_t>(v * 1000.0f);
    if (unit == 2)
        return static_cast<int32_t>(v * 1000000.0f);
    return static_cast<int32_t>(v);
}

int DabNearestChannelIndex(double hz)
{
    int best = 0;
    // The sentinel is skipped. Strict < keeps the earlier channel on a tie.
    for (int i = 1; i < kDabChannelCount; ++i)
        if (std::fabs(static_cast<double>(kDabChannelTable[i].hz) - hz) <
            std::fabs(static_cast<double>(kDabChannelTable[best].hz) - hz))
            best = i;
    return best;
}

double NearestDabChannel(double hz)
{
    return kDabChannelTable[DabNearestChannelIndex(hz)].hz;
}

double SnapToStep(double x, int32_t stepHz, bool suspended)
{
    // The 2e9 bound keeps x within int32_t for the casts below. NaN also fails this test and is
    // returned unchanged.
    if (suspended || stepHz <= 0 || !(std::fabs(x) < 2.0e9))
        return x;
    if (x >= 117965000.0 && x <= 137010000.0 && stepHz == 8300) {
        // base is x truncated to 100 kHz, and d is the whole-Hz offset within it. Example:
        // 118012000 gives d=12000, which lies between 8300 and 16700. It is 3700 from the lower
        // point and 4700 from the upper, so the result is 118008300. An offset above 91700 can
        // round up to the next 100 kHz.
        const int32_t base = static_cast<int32_t>(x / 100000.0) * 100000;
        const int32_t d = static_cast<int32_t>(x - base);
        for (int i = 0; i < kAirbandRasterSize; ++i)
            if (d == kAirbandRaster[i])
                return base + d;
        for (int i = 0; i + 1 < kAirbandRasterSize; ++i) {
            const int32_t lo = kAirbandRaster[i], hi = kAirbandRaster[i + 1];
            if (lo < d && d < hi)
                return base + (d - lo <= hi - d ? lo : hi);
        }
        return std::trunc(x);
    }
    // Truncation toward zero gives lo <= x < hi for positive x, and a tie goes to lo. Example:
    // step 5, x=1003 snaps to 1005.
    const int32_t lo = static_cast<int32_t>(x / stepHz) * stepHz;
    const int32_t hi = static_cast<int32_t>(x / stepHz + 1) * stepHz;
    return (x - lo <= hi - x) ? lo : hi;
}

float SpanEdgeMargin(int32_t points, float fraction, int32_t rateHz)
{
    const float n = static_cast<float>(points);
    // Example: 1000 points, fraction 0.8 at 1 MHz gives (100 + 1) points times 1000 Hz, which is
    // 101000 Hz.
    return ((n - n * fraction) / 2.0f + 1.0f) * (static_cast<float>(rateHz) / n);
}

bool IsInsideSpan(double x, double centre, int32_t rateHz, float margin)
{
    const int32_t half = rateHz / 2;
    return centre - half + margin <= x && x <= centre + half - margin;
}

bool FrequencyWithinLimit(double value, int32_t unit, bool centre, int32_t rateHz)
{
    const double mult = DisplayUnitHz(unit);
    // The limit is 500 MHz in the display unit. A centre frequency also loses half the rate, so
    // its whole span stays below 500 MHz.
    double limit = 500000000.0 / mult;
    if (centre)
        limit -= static_cast<double>(rateHz / 2) / mult;
    return value >= 0.0 && value <= limit;
}

const char* TuningRangeText(int32_t channel, bool vhf1Enable, bool vhf2Enable, double otherVhfDdcHz)
{
    if (channel < 2)
        return "0-70MHz";
    if (vhf1Enable && vhf2Enable)
        return (otherVhfDdcHz >= 112e6 && otherVhfDdcHz <= 162e6) ? "112-162MHz" : "70-112MHz / 162-240MHz";
    return "70-240MHz";
}
