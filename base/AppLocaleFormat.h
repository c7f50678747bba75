// Numbers written and read in the user's locale: decimal point, thousands
// separator and digit grouping as the locale's LC_NUMERIC category gives them
// (separators may be multibyte UTF-8, such as U+202F).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct AppNumberFormat {
    std::string decimalPoint;   // never empty
    std::string thousandsSep;   // empty: no grouping
    std::string grouping;       // localeconv() form: group sizes from the right,
                                // the last one repeats; 0 or CHAR_MAX stops
};

// The number format of a named locale ("" = the one the environment names
// through LC_ALL, LC_NUMERIC and LANG); nothing when it is not installed.
std::optional<AppNumberFormat> AppNumberFormatFromLocale(const char* name);

// The number format of the locale the environment names, or "C" (with a
// message) when that locale is not installed or the names are not valid.
AppNumberFormat AppNumberFormatFromEnvironment();

// The process-wide number format all helpers below use. Read from the
// environment at first use; falls back to "C" when the environment names no
// installed locale.
AppNumberFormat AppGetNumberFormat();
void AppSetNumberFormat(const AppNumberFormat& format);

// Switches to a named locale's number format; false (format unchanged) when
// that locale is not installed. "" re-reads the environment.
bool AppSetNumberLocale(const char* name);

// Fixed notation with `decimals` digits (0..3 in use), the locale's decimal
// point and grouping. With 0 decimals the decimal point is dropped unless
// keepPoint. When the text with its decimal point and terminator does not fit
// in destSize bytes, prints "FormatFloatWithLocalSetting error!!" and leaves
// the destination untouched. Returns dest.
char* FormatFloatWithLocalSetting(char* dest, int32_t destSize, double value, int32_t decimals, bool keepPoint);
// The same as a string; empty when the text would not fit in 64 bytes.
std::string LocalFloatText(double value, int32_t decimals, bool keepPoint);

// Reads one whole number written in the locale (thousands separators are
// dropped, at most 128 bytes). Sets value to 0 first; false and 0 for
// anything else (empty, letters, trailing characters, out of range).
bool ParseFloatWithLocalSetting(const char* text, double& value);

// Decimal digits of the value with the locale's thousands separator after
// every third digit from the right. Never writes more than bufferSize bytes:
// when the grouped text does not fit, the plain digits are written.
constexpr size_t FORMAT_U64_BUFFER = 27;
void FormatU64WithGrouping(uint64_t value, char* buffer, size_t bufferSize);

// Inserts `sep` into a run of digits following a localeconv() grouping.
std::string AppGroupDigits(const std::string& digits, const std::string& sep, const std::string& grouping);
