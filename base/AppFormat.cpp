/*
 * Stateless text and number helpers: duration strings, longitude and latitude split into unsigned
 * degrees, minutes and seconds with hemisphere letters, scans of value tables, in-place trimming
 * and digit-grouped numbers. The value-table functions all stop at the first entry whose label is
 * null. CopyValueLabels allocates with new[] what FreeValueLabels releases with delete[].
 */
#include "base/AppFormat.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>


namespace {

// Whole degrees, minutes and seconds of one coordinate, computed in float
// arithmetic like the values they come from.
struct Dms {
    int32_t degrees = 0;
    int32_t minutes = 0;
    float seconds = 0.0f;
};

// The fraction keeps its sign through minutes and seconds, so each truncation goes toward zero;
// only magnitudes are stored. Example: -12.5 gives d = -12, m = -30, mi = -30, so 12 degrees, 30
// minutes, 0 seconds.
Dms SplitDegrees(float v)
{
    Dms r;
    if (!std::isfinite(v)) {
        return r;
    }
    // Keeps the integer conversion defined for absurd inputs.
    constexpr float kLimit = 2.0e9f;
    if (v > kLimit) {
        v = kLimit;
    } else if (v < -kLimit) {
        v = -kLimit;
    }
    const int32_t d = static_cast<int32_t>(v);
    const float m = (v - static_cast<float>(d)) * 60.0f;
    const int32_t mi = static_cast<int32_t>(m);
    r.seconds = std::fabs((m - static_cast<float>(mi)) * 60.0f);
    r.degrees = d < 0 ? -d : d;
    r.minutes = mi < 0 ? -mi : mi;
    return r;
}

// Integer part, truncated towards zero, without undefined conversions.
double IntegerPart(float v)
{
    // Used only in the range tests of LonLatToDms; NaN gives 0, so a NaN coordinate is never
    // shifted.
    return std::isfinite(v) ? std::trunc(static_cast<double>(v)) : 0.0;
}

bool IsEnd(const AppValueLabel& entry)
{
    return entry.label == nullptr;
}

} // namespace

void FormatMilliseconds(uint64_t milliseconds, char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0) {
        return;
    }
    // Example: 90061001 ms is 86400000 + 3600000 + 60000 + 1000 + 1, giving "1d 1h 1m 1s 1ms".
    // snprintf cuts the text to fit a small buffer.
    const unsigned long long days = milliseconds / 86400000ull;
    const unsigned hours = static_cast<unsigned>(milliseconds / 3600000ull % 24);
    const unsigned minutes = static_cast<unsigned>(milliseconds / 60000ull % 60);
    const unsigned seconds = static_cast<unsigned>(milliseconds / 1000ull % 60);
    const unsigned rest = static_cast<unsigned>(milliseconds % 1000ull);
    if (days >= 1) {
        snprintf(buffer, bufferSize, "%llud %uh %um %us %ums", days, hours, minutes, seconds, rest);
    } else if (hours >= 1) {
        snprintf(buffer, bufferSize, "%uh %um %us %ums", hours, minutes, seconds, rest);
    } else if (minutes >= 1) {
        snprintf(buffer, bufferSize, "%um %us %ums", minutes, seconds, rest);
    } else {
        snprintf(buffer, bufferSize, "%us %ums", seconds, rest);
    }
}

DmsPosition LonLatToDms(float longitude, float latitude)
{
    // The tests use the truncated integer part: 190.5 becomes -169.5 (169 degrees 30 minutes W),
    // while 180.7 stays as it is.
    if (IntegerPart(longitude) < -180.0) {
        longitude += 360.0f;
    }
    if (IntegerPart(longitude) > 180.0) {
        longitude -= 360.0f;
    }
    if (IntegerPart(latitude) < -90.0) {
        latitude += 180.0f;
    }
    if (IntegerPart(latitude) > 90.0) {
        latitude -= 180.0f;
    }
    // DmsPosition is packed: its fields are assigned, never bound to references.
    const Dms lon = SplitDegrees(longitude);
    const Dms lat = SplitDegrees(latitude);
    DmsPosition p{};
    p.nLonDegrees = lon.degrees;
    p.nLonMinutes = lon.minutes;
    p.fLonSeconds = lon.seconds;
    p.nLatDegrees = lat.degrees;
    p.nLatMinutes = lat.minutes;
    p.fLatSeconds = lat.seconds;
    // The hemisphere comes from the shifted float's sign, so -0.3 gives 0 degrees with W.
    p.cLonHemisphere = longitude < 0.0f ? 'W' : 'E';
    p.cLatHemisphere = latitude < 0.0f ? 'S' : 'N';
    return p;
}

int32_t CountValueEntries(const AppValueLabel* table)
{
    if (table == nullptr) {
        return -1;
    }
    int32_t n = 0;
    // There is no bound here: the table must end with a null label.
    while (!IsEnd(table[n])) {
        ++n;
    }
    return n;
}

int32_t FindNearestValue(const AppValueLabel* table, float x)
{
    if (table == nullptr || IsEnd(table[0])) {
        return -1;
    }
    int32_t best = 0;
    double bestDiff = std::fabs(static_cast<double>(x) - table[0].value);
    for (int32_t i = 1; !IsEnd(table[i]); ++i) {
        const double diff = std::fabs(static_cast<double>(x) - table[i].value);
        // Strict < keeps the first of equally near entries. Differences are taken in double.
        if (diff < bestDiff) {
            best = i;
            bestDiff = diff;
        }
    }
    return best;
}

int32_t CopyValueLabels(const AppValueLabel* table, char** out, int32_t outCapacity, int32_t size)
{
    const int32_t count = CountValueEntries(table);
    if (count <= 0) {
        return count;
    }
    // Capacity is checked before any allocation, so a failure allocates nothing and leaves out
    // unchanged.
    if (out == nullptr || size < 1 || count > outCapacity) {
        printf("CopyValueLabels: %d labels do not fit (capacity %d, size %d)\n", count, outCapacity, size);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        out[i] = new char[size];
        // Example: size 8 caps the length at 7, so "Automatic" is copied as "Automat".
        const size_t len = strnlen(table[i].label, static_cast<size_t>(size) - 1);
        memcpy(out[i], table[i].label, len);
        out[i][len] = '\0';
    }
    return count;
}

void FreeValueLabels(char** labels, int32_t count)
{
    if (labels == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        delete[] labels[i];
        // Each pointer is nulled so that a second call deletes nothing again.
        labels[i] = nullptr;
    }
}

void TrimSpaces(char* text)
{
    if (text == nullptr) {
        return;
    }
    size_t len = strlen(text);
    // The end is trimmed first, so an all-space string gives len 0 and start 0 and ends empty.
    // memmove is needed because source and destination overlap.
    while (len > 0 && isspace(static_cast<unsigned char>(text[len - 1]))) {
        --len;
    }
    size_t start = 0;
    while (start < len && isspace(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    memmove(text, text + start, len - start);
    text[len - start] = '\0';
}

void FormatGroupedNumber(char* dest, double value, char decimalSep, char groupSep, bool oneDecimal)
{
    if (dest == nullptr) {
        return;
    }
    constexpr size_t kMaxDigits = 31;
    constexpr size_t kMaxChars = FORMAT_GROUPED_BUFFER - 1;

    // Wide enough for every double in fixed notation (309 integer digits).
    char work[400];
    const auto res = std::to_chars(work, work + sizeof(work), value, std::chars_format::fixed, oneDecimal ? 1 : 0);
    // If to_chars fails, text is empty and dest receives an empty string.
    const std::string text(work, res.ec == std::errc() ? res.ptr : work);

    const bool negative = !text.empty() && text[0] == '-';
    const size_t start = negative ? 1 : 0;
    const size_t point = text.find('.');
    const size_t intEnd = point == std::string::npos ? text.size() : point;
    size_t digits = intEnd - start;
    // Only the leading 31 integer digits are kept; the result is then cut to 31 characters.
    if (digits > kMaxDigits) {
        digits = kMaxDigits;
    }

    std::string out;
    if (negative) {
        out += '-';
    }
    for (size_t i = 0; i < digits; ++i) {
        // Example: 1234567.0 with oneDecimal, groupSep '.' and decimalSep ',' inserts separators
        // at i = 1 and i = 4, giving "1.234.567,0".
        if (i > 0 && groupSep != '\0' && (digits - i) % 3 == 0) {
            out += groupSep;
        }
        out += text[start + i];
    }
    if (point != std::string::npos) {
        out += decimalSep;
        out.append(text, point + 1, std::string::npos);
    }
    if (out.size() > kMaxChars) {
        out.resize(kMaxChars);
    }
    // The +1 copies the terminator; dest must hold FORMAT_GROUPED_BUFFER bytes.
    memcpy(dest, out.c_str(), out.size() + 1);
}

double DisplayUnitHz(int32_t unit)
{
    // Every other unit returns 1.0, so DisplayUnitsPerHz never divides by zero.
    return unit == 2 ? 1e6 : unit == 1 ? 1e3 : 1.0;
}
