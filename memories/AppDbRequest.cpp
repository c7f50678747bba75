/*
 * Cuts text to a byte limit via AppUtf8CutLength and turns a frequency given as a double into
 * whole Hz.
 */
#include "memories/AppDbRequest.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/AppTextUtf8.h"

std::string Utf8Truncate(const std::string& text, size_t maxBytes)
{
    return text.substr(0, AppUtf8CutLength(text.c_str(), maxBytes));
}

int32_t FreqHzFromDouble(double hz)
{
    if (std::isnan(hz))
        return 0;
    const double r = std::round(hz);
    // Example: 7100.0000004 snaps to 7100; 7100.7 truncates to 7100, and -7100.7 to -7100.
    double v = std::fabs(hz - r) <= 1e-6 ? r : std::trunc(hz);
    if (v > static_cast<double>(INT32_MAX))
        v = INT32_MAX;
    if (v < static_cast<double>(INT32_MIN))
        v = INT32_MIN;
    return static_cast<int32_t>(v);
}
