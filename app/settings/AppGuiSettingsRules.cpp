/*
 * Turns the Settings window's typed texts and button clicks into values to store. Text entries
 * parse with the locale-aware float reader, strtoll or sscanf, then check the range and compare
 * with the current value; an empty optional tells the caller to leave the field alone. The
 * calibration helpers convert between a frequency factor and ppm and derive a factor from a
 * measured signal or a DAB frequency error. The disk-limit helpers keep 0..1009 GB in steps of 10,
 * the audio side functions move a mask-and-mute pair between states, and the file-name helper
 * formats a recording name.
 */
#include "app/settings/AppGuiSettingsRules.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/AppLocaleFormat.h"

// Example: factor 1.0000125 gives 12.5 ppm.
double AppCalFactorToPpm(double factor) { return (factor - 1.0) * 1000000.0; }

std::optional<double> AppPpmEntry(const char* text, double currentFactor)
{
    double value = 0.0;
    if (text == nullptr || !ParseFloatWithLocalSetting(text, value) || !std::isfinite(value))
        return std::nullopt;
    // The input shows the ppm with 3 decimals: an unchanged text is no change.
    const double shown = std::round(AppCalFactorToPpm(currentFactor) * 1000.0) / 1000.0;
    // Example: with factor 1.0000125 the shown value is 12.500; typing 12.5 is no change, typing
    // 12.6 returns 1.0000126.
    if (value == shown || value < -kAppPpmLimit || value > kAppPpmLimit)
        return std::nullopt;
    return value * 0.000001 + 1.0;
}

std::optional<double> AppRefFreqEntry(const char* text)
{
    double value = 0.0;
    if (text == nullptr || !ParseFloatWithLocalSetting(text, value))
        return std::nullopt;
    // The negated test also rejects NaN, which fails both comparisons; the bounds themselves are
    // excluded.
    if (!(value > kAppRefFreqMinHz && value < kAppRefFreqMaxHz))
        return std::nullopt;
    return value;
}

std::optional<double> AppSignalAtFreqFactor(double reference, double measured)
{
    if (!std::isfinite(reference) || !std::isfinite(measured) || measured <= 0.0)
        return std::nullopt;
    // Example: reference 10,000,000 and measured 10,000,050 give about 0.999995; a measurement
    // equal to the reference, or 20,001 Hz away, gives nothing.
    if (measured == reference || std::fabs(measured - reference) > kAppSignalAtFreqSpanHz)
        return std::nullopt;
    return reference / measured;
}

std::optional<double> AppDabMuxFactor(double ddcFreq, double freqError)
{
    if (!std::isfinite(ddcFreq) || !std::isfinite(freqError) || ddcFreq == 0.0)
        return std::nullopt;
    // Example: F = 200,000,000 Hz and E = 1,000 Hz give 0.999995.
    return (ddcFreq - freqError) / ddcFreq;
}

int32_t AppWindowSlotDdc(int32_t slot)
{
    // Slots 4 and 5 map to the first down-converter of their pair.
    static constexpr int32_t kDdc[6] = {KX4CH_HF1, KX4CH_HF2, KX4CH_VHF1, KX4CH_VHF2, KX4CH_HF1, KX4CH_VHF1};
    return slot >= 0 && slot < 6 ? kDdc[slot] : -1;
}

std::optional<int32_t> AppPitchEntry(const char* text, int32_t current)
{
    double value = 0.0;
    if (text == nullptr || !ParseFloatWithLocalSetting(text, value))
        return std::nullopt;
    if (value == static_cast<double>(current) || value < -3000.0 || value > 3000.0)
        return std::nullopt;
    // The range check uses the untruncated value; the cast then truncates toward zero, so -2.7
    // stores -2.
    return static_cast<int32_t>(value);
}

std::optional<int64_t> AppParseInteger(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    // strtoll sets errno only on failure, so it is cleared first; a leftover ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // end == text means no digits were read; ERANGE means the value did not fit a long long.
    if (end == text || errno == ERANGE)
        return std::nullopt;
    // Trailing blanks and tabs are allowed; anything else after the digits, as in "12a" or "1.5",
    // rejects the text.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return std::nullopt;
    return static_cast<int64_t>(value);
}

std::optional<int32_t> AppPortEntry(const char* text, int32_t current)
{
    const std::optional<int64_t> value = AppParseInteger(text);
    // The settings reader's range (AppSettings): 0 would bind a port the
    // system picks and be reset at the next start.
    if (!value || *value < 1 || *value > 65535 || *value == current)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

std::optional<std::string> AppForwardAddressEntry(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    // inet_pton takes exactly the dotted-decimal form "d.d.d.d" with each
    // part 0..255 (POSIX.1-2017, inet_pton), so the text is at most 15
    // characters long.
    in_addr addr{};
    // Only a return of 1 is a parsed address; 0 and -1 are both rejected.
    if (inet_pton(AF_INET, text, &addr) != 1)
        return std::nullopt;
    return std::string(text);
}

std::optional<int32_t> AppMaxRecMinutesEntry(const char* text, int32_t current)
{
    const std::optional<int64_t> value = AppParseInteger(text);
    if (!value || *value < 1 || *value > 60 || *value == current)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

namespace {

int32_t DiskLimitChecked(int64_t value, int32_t current)
{
    // An out-of-range value keeps current rather than clamping, so 2000 leaves the limit as it
    // was.
    return value >= 0 && value <= kAppDiskLimitMax ? static_cast<int32_t>(value) : current;
}

}  // namespace

int32_t AppDiskLimitFromText(const char* text, int32_t current)
{
    if (text == nullptr)
        return current;
    // atoi's reading (leading digits, 0 for none) without its undefined
    // behaviour on overflow.
    errno = 0;
    // Example: "25GB" reads as 25 and "abc" as 0, which is in range and stored; "-5" keeps
    // current.
    const long long value = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE)
        return current;
    return DiskLimitChecked(value, current);
}

int32_t AppDiskLimitDown(int32_t value)
{
    // Widened to 64 bits before subtracting; example: 7 gives -3, clamped to 0.
    const int64_t next = static_cast<int64_t>(value) - kAppDiskLimitStep;
    return DiskLimitChecked(next < 0 ? 0 : next, value);
}

int32_t AppDiskLimitUp(int32_t value)
{
    int64_t next = static_cast<int64_t>(value) + kAppDiskLimitStep;
    // Example: 1005 + 10 = 1015 passes 1009 and becomes 1000, while 999 + 10 = 1009 is kept.
    if (next > kAppDiskLimitMax)
        next = 1000;
    return DiskLimitChecked(next, value);
}

int32_t AppDiskLimitWheel(int32_t value, float wheel, bool invert)
{
    if (wheel == 0.0f || !std::isfinite(wheel))
        return value;
    // invert flips the wheel's direction; fractional notches scale the step, so half a notch from
    // 100 gives 105, and the result is truncated toward zero.
    const double notches = invert ? -wheel : wheel;
    const double next = static_cast<double>(value) + notches * kAppDiskLimitStep;
    // A move past either end is ignored rather than clamped: 5 with one notch down stays 5.
    if (next < 0.0 || next > kAppDiskLimitMax)
        return value;
    return static_cast<int32_t>(next);
}

double AppDmsFieldValue(const DmsPosition& pos, AppDmsField field)
{
    switch (field) {
    case AppDms_LatDegrees: return pos.nLatDegrees;
    case AppDms_LatMinutes: return pos.nLatMinutes;
    case AppDms_LatSeconds: return pos.fLatSeconds;
    case AppDms_LonDegrees: return pos.nLonDegrees;
    case AppDms_LonMinutes: return pos.nLonMinutes;
    case AppDms_LonSeconds: return pos.fLonSeconds;
    }
    // Reached only for a value outside the named fields.
    return 0.0;
}

bool AppDmsEntry(const char* text, AppDmsField field, DmsPosition* pos)
{
    if (text == nullptr || pos == nullptr)
        return false;
    float value = 0.0f;
    // Only the leading number is read; trailing text is ignored, so "12abc" reads as 12.
    if (std::sscanf(text, "%f", &value) != 1 || !std::isfinite(value))
        return false;
    // An unchanged value is no edit: false is returned and pos is left as it was.
    if (static_cast<double>(value) == AppDmsFieldValue(*pos, field))
        return false;
    switch (field) {
    case AppDms_LatDegrees:
    case AppDms_LonDegrees: {
        // Degrees accept the maximum itself; 179.6 of longitude stores 179.
        const float max = field == AppDms_LatDegrees ? 90.0f : 180.0f;
        if (value < 0.0f || value > max)
            return false;
        (field == AppDms_LatDegrees ? pos->nLatDegrees : pos->nLonDegrees) = static_cast<int32_t>(value);
        return true;
    }
    case AppDms_LatMinutes:
    case AppDms_LonMinutes:
        // Minutes exclude 60 and are truncated, so 59.9 stores 59; seconds below keep the
        // fraction.
        if (value < 0.0f || value >= 60.0f)
            return false;
        (field == AppDms_LatMinutes ? pos->nLatMinutes : pos->nLonMinutes) = static_cast<int32_t>(value);
        return true;
    case AppDms_LatSeconds:
    case AppDms_LonSeconds:
        if (value < 0.0f || value >= 60.0f)
            return false;
        (field == AppDms_LatSeconds ? pos->fLatSeconds : pos->fLonSeconds) = value;
        return true;
    }
    return false;
}

namespace {

// Bit values of AppAudioSides::mask, named for the side they silence.
constexpr int32_t kLeftSilent = 2;
constexpr int32_t kRightSilent = 1;

}  // namespace

AppAudioSides AppAudioClickLeft(AppAudioSides s)
{
    // A click on a muted channel unmutes it; if the left side was the silenced one, the mask is
    // also cleared so both sides sound, otherwise the right-side silence stays.
    if (s.mute) {
        s.mute = false;
        if (s.mask & kLeftSilent)
            s.mask = 0;
    } else if (s.mask & kLeftSilent) {
        s.mask = 0;
    } else if (s.mask & kRightSilent) {
        // Silencing the left side too would leave nothing to hear.
        s.mute = true;
    } else {
        // Example from both heard: a left click sets mask 2 so only the right side sounds; a
        // second left click clears it.
        s.mask = kLeftSilent;
    }
    return s;
}

AppAudioSides AppAudioClickRight(AppAudioSides s)
{
    // Mirrors AppAudioClickLeft with the roles of the two bits swapped.
    if (s.mute) {
        s.mute = false;
        if (s.mask & kRightSilent)
            s.mask = 0;
    } else if (s.mask & kRightSilent) {
        s.mask = 0;
    } else if (s.mask & kLeftSilent) {
        s.mute = true;
    } else {
        s.mask = kRightSilent;
    }
    return s;
}

// Mute silences both sides whatever the mask says.
bool AppAudioLeftHeard(const AppAudioSides& s) { return !s.mute && (s.mask & kLeftSilent) == 0; }
bool AppAudioRightHeard(const AppAudioSides& s) { return !s.mute && (s.mask & kRightSilent) == 0; }

int32_t AppAudioAuxSide(const AppAudioSides& s)
{
    // Mask 2 alone gives 2 (right only), mask 1 alone gives 1 (left only); 0 or 3 give 0. Mute is
    // not considered.
    if ((s.mask & kLeftSilent) != 0 && (s.mask & kRightSilent) == 0)
        return 2;
    if ((s.mask & kRightSilent) != 0 && (s.mask & kLeftSilent) == 0)
        return 1;
    return 0;
}

std::string AppRecExampleFileName(const AppDateTime& t, bool utc, const char* label)
{
    char stamp[64];
    // Every field is zero-padded to a fixed width, so in-range date fields give a 19-character
    // stamp well inside the 64-byte buffer.
    std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d-%02d_%02d_%02d", t.nYear, t.nMonth, t.nDay, t.nHour,
                  t.nMinute, t.nSecond);
    std::string name = stamp;
    name += utc ? "-UTC" : "-LOC";
    // A null or empty label adds nothing, so the name then ends in "-UTC.kx4" or "-LOC.kx4".
    if (label != nullptr && label[0] != '\0') {
        name += '-';
        name += label;
    }
    name += ".kx4";
    return name;
}

// Starts null; a caller has to test it before calling.
bool (*AppVhf1DabReading)(double* freqErrorHz) = nullptr;
