/*
 * Keeps one process-wide number format, read from the environment's LC_NUMERIC on first use or
 * replaced by a setter. It is shared as an immutable shared_ptr under a mutex, so a formatter
 * keeps its snapshot even while another thread swaps it. Formatting writes C-form fixed digits
 * with to_chars, then inserts the locale's separators through AppGroupDigits. Parsing does the
 * reverse: it drops the thousands separators, rebuilds the text with '.', and converts it with
 * strtod_l in the C locale, so the global setlocale has no effect. Every format read or set passes
 * through Sanitize.
 */
#include "base/AppLocaleFormat.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kParseBufferChars = 128;
constexpr int32_t kMaxDecimals = 64;
// Separators longer than this many bytes are dropped by Sanitize.
constexpr size_t kMaxSeparatorBytes = 16;

std::mutex gFormatMutex;
// Stays null until CurrentFormat first builds it.
std::shared_ptr<const AppNumberFormat> gFormat;

AppNumberFormat CFormat()
{
    return AppNumberFormat{".", "", ""};
}

// Makes a locale's separators usable: a decimal point is always present and a
// thousands separator that equals it (or is absurdly long) is dropped.
AppNumberFormat Sanitize(AppNumberFormat f)
{
    if (f.decimalPoint.empty() || f.decimalPoint.size() > kMaxSeparatorBytes) {
        f.decimalPoint = ".";
    }
    // Parsing strips thousands separators before it looks for the decimal point, so a separator
    // equal to the point would erase the point.
    if (f.thousandsSep.size() > kMaxSeparatorBytes || f.thousandsSep == f.decimalPoint) {
        f.thousandsSep.clear();
    }
    return f;
}

std::shared_ptr<const AppNumberFormat> CurrentFormat()
{
    // The environment is read under the lock, so only one thread builds the format. Callers keep
    // their own pointer, so a later set does not free a format that is in use.
    std::lock_guard<std::mutex> lock(gFormatMutex);
    if (!gFormat) {
        gFormat = std::make_shared<const AppNumberFormat>(AppNumberFormatFromEnvironment());
    }
    return gFormat;
}

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsWith(const std::string& s, size_t pos, const std::string& prefix)
{
    // An empty prefix never matches, so an empty separator is never consumed, and the parse loop
    // always advances.
    return !prefix.empty() && s.compare(pos, prefix.size(), prefix) == 0;
}

locale_t CLocale()
{
    // Created once; if newlocale fails it stays 0, and every later parse returns false.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

} // namespace

std::string AppGroupDigits(const std::string& digits, const std::string& sep, const std::string& grouping)
{
    if (sep.empty() || grouping.empty()) {
        return digits;
    }
    // Group sizes from the right; the last size repeats, 0 or CHAR_MAX (or a
    // negative value where char is signed) ends the grouping.
    std::vector<size_t> cuts;  // number of digits left of each separator
    size_t remaining = digits.size();
    size_t gi = 0;
    while (true) {
        // For example, "1234567" with grouping "\3" gives cuts 4 and then 1, so the result is
        // 1,234,567. With "\3\2" the cuts are 4 and 2, giving 12,34,567.
        const int g = static_cast<signed char>(grouping[gi]);
        // A run no longer than the group gets no separator, so "123" is returned unchanged.
        if (g <= 0 || g >= CHAR_MAX || remaining <= static_cast<size_t>(g)) {
            break;
        }
        remaining -= static_cast<size_t>(g);
        cuts.push_back(remaining);
        // The index stops at the last size, which then repeats.
        if (gi + 1 < grouping.size()) {
            ++gi;
        }
    }
    std::string out;
    out.reserve(digits.size() + cuts.size() * sep.size());
    size_t from = 0;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        out.append(digits, from, *it - from);
        out += sep;
        from = *it;
    }
    out.append(digits, from, std::string::npos);
    return out;
}

std::optional<AppNumberFormat> AppNumberFormatFromLocale(const char* name)
{
    if (name == nullptr) {
        return std::nullopt;
    }
    locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        return std::nullopt;
    }
    AppNumberFormat f;
    const char* dp = nl_langinfo_l(RADIXCHAR, loc);
    const char* ts = nl_langinfo_l(THOUSEP, loc);
    const char* gr = nl_langinfo_l(GROUPING, loc);
    f.decimalPoint = dp != nullptr ? dp : "";
    f.thousandsSep = ts != nullptr ? ts : "";
    f.grouping = gr != nullptr ? gr : "";
    // The strings from nl_langinfo_l belong to loc, so they are copied into f before it is freed.
    freelocale(loc);
    return Sanitize(f);
}

AppNumberFormat AppNumberFormatFromEnvironment()
{
    std::optional<AppNumberFormat> env = AppNumberFormatFromLocale("");
    if (!env) {
        printf("AppNumberFormatFromEnvironment: the locale named by the environment is not installed, using \"C\"\n");
        return CFormat();
    }
    return *env;
}

AppNumberFormat AppGetNumberFormat()
{
    return *CurrentFormat();
}

void AppSetNumberFormat(const AppNumberFormat& format)
{
    // Sanitizing and allocating happen outside the lock; only the pointer swap is locked.
    auto next = std::make_shared<const AppNumberFormat>(Sanitize(format));
    std::lock_guard<std::mutex> lock(gFormatMutex);
    gFormat = std::move(next);
}

bool AppSetNumberLocale(const char* name)
{
    std::optional<AppNumberFormat> f = AppNumberFormatFromLocale(name);
    if (!f) {
        return false;
    }
    AppSetNumberFormat(*f);
    return true;
}

char* FormatFloatWithLocalSetting(char* dest, int32_t destSize, double value, int32_t decimals, bool keepPoint)
{
    if (dest == nullptr || destSize <= 0) {
        printf("FormatFloatWithLocalSetting error!!\n");
        return dest;
    }
    if (decimals < 0) {
        decimals = 0;
    } else if (decimals > kMaxDecimals) {
        decimals = kMaxDecimals;
    }
    // One snapshot is used for the whole call, so separators cannot change partway through.
    const std::shared_ptr<const AppNumberFormat> fmt = CurrentFormat();

    std::string text;
    bool hasPoint = false;
    if (!std::isfinite(value)) {
        // Non-finite values get no separators; hasPoint stays false, so keepPoint has no effect on
        // them.
        text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");
    } else {
        // The largest double has 309 integer digits.
        char raw[400 + kMaxDecimals];
        // For example, 1234.0 with 0 decimals, sep "." and point "," gives "1234", then "1.234,",
        // then "1.234" when keepPoint is false.
        const auto res = std::to_chars(raw, raw + sizeof(raw), value, std::chars_format::fixed, decimals);
        if (res.ec != std::errc()) {
            printf("FormatFloatWithLocalSetting error!!\n");
            return dest;
        }
        std::string plain(raw, res.ptr);
        std::string sign;
        if (!plain.empty() && plain[0] == '-') {
            sign = "-";
            plain.erase(0, 1);
        }
        const size_t point = plain.find('.');
        const std::string intDigits = plain.substr(0, point);
        const std::string fraction = point == std::string::npos ? std::string() : plain.substr(point + 1);
        text = sign + AppGroupDigits(intDigits, fmt->thousandsSep, fmt->grouping) + fmt->decimalPoint + fraction;
        hasPoint = true;
    }

    // The size check counts the decimal point even when it is dropped below.
    if (text.size() + 1 > static_cast<size_t>(destSize)) {
        printf("FormatFloatWithLocalSetting error!!\n");
        return dest;
    }
    if (hasPoint && decimals == 0 && !keepPoint) {
        // The removal uses the point's byte length, because the point may be multibyte.
        text.erase(text.size() - fmt->decimalPoint.size());
    }
    memcpy(dest, text.c_str(), text.size() + 1);
    return dest;
}

std::string LocalFloatText(double value, int32_t decimals, bool keepPoint)
{
    // Starts empty, so a failed format returns an empty string.
    char buf[64] = "";
    FormatFloatWithLocalSetting(buf, sizeof buf, value, decimals, keepPoint);
    return buf;
}

bool ParseFloatWithLocalSetting(const char* text, double& value)
{
    value = 0.0;
    if (text == nullptr) {
        return false;
    }
    // Reading at most one byte past the limit finds over-long text without scanning it all.
    const size_t len = strnlen(text, kParseBufferChars + 1);
    if (len > kParseBufferChars) {
        // Longer texts would be read cut short: not a number we can read.
        return false;
    }
    const std::shared_ptr<const AppNumberFormat> fmt = CurrentFormat();
    const std::string input(text, len);

    std::string work;
    // Separators are dropped wherever they appear, so "1,2,3" reads as 123 when "," is the
    // separator.
    for (size_t i = 0; i < input.size();) {
        if (StartsWith(input, i, fmt->thousandsSep)) {
            i += fmt->thousandsSep.size();
        } else {
            work += input[i++];
        }
    }

    // One number as a stream in the locale reads it: leading white space,
    // sign, digits, the locale's decimal point, digits, exponent; nothing after.
    std::string canonical;
    size_t i = 0;
    while (i < work.size() && IsCSpace(work[i])) {
        ++i;
    }
    if (i < work.size() && (work[i] == '+' || work[i] == '-')) {
        canonical += work[i++];
    }
    size_t digits = 0;
    while (i < work.size() && IsDigit(work[i])) {
        canonical += work[i++];
        ++digits;
    }
    // The locale's decimal point becomes '.' so that strtod_l in the C locale can read it.
    if (StartsWith(work, i, fmt->decimalPoint)) {
        i += fmt->decimalPoint.size();
        canonical += '.';
        while (i < work.size() && IsDigit(work[i])) {
            canonical += work[i++];
            ++digits;
        }
    }
    // Digits are counted on both sides of the point, so "5." and ".5" are accepted but a lone
    // point is not.
    if (digits == 0) {
        return false;
    }
    if (i < work.size() && (work[i] == 'e' || work[i] == 'E')) {
        canonical += work[i++];
        if (i < work.size() && (work[i] == '+' || work[i] == '-')) {
            canonical += work[i++];
        }
        size_t expDigits = 0;
        while (i < work.size() && IsDigit(work[i])) {
            canonical += work[i++];
            ++expDigits;
        }
        if (expDigits == 0) {
            return false;
        }
    }
    // Anything after the number, trailing spaces included, rejects the whole text.
    if (i != work.size()) {
        return false;
    }

    locale_t c = CLocale();
    if (c == static_cast<locale_t>(0)) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double v = strtod_l(canonical.c_str(), &end, c);
    if (end == canonical.c_str() || *end != '\0') {
        return false;
    }
    // Overflow to infinity is rejected; underflow, where v is not infinite, is accepted.
    if (errno == ERANGE && std::isinf(v)) {
        return false;
    }
    value = v;
    return true;
}

void FormatU64WithGrouping(uint64_t value, char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0) {
        return;
    }
    char digits[24];
    // At most 20 digits plus the terminator, which fits in 24.
    snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(value));
    const std::shared_ptr<const AppNumberFormat> fmt = CurrentFormat();
    // Groups of three are used whatever the locale's own grouping says.
    std::string text = AppGroupDigits(digits, fmt->thousandsSep, "\3");
    if (text.size() + 1 > bufferSize) {
        text = digits;
    }
    if (text.size() + 1 > bufferSize) {
        printf("FormatU64WithGrouping: buffer of %zu bytes too small\n", bufferSize);
        // The buffer is left holding an empty string.
        buffer[0] = '\0';
        return;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
}
