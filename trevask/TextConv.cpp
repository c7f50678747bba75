#include "TextConv.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "base/DemodCode.h"
#include "platform/RegularFile.h"

namespace {

const char* const kTrimSet = "\t\n\v\f\r ";

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string Text_Trim(std::string text)
{
    const size_t first = text.find_first_not_of(kTrimSet);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(kTrimSet);
    return text.substr(first, last - first + 1);
}

std::string Text_TrimBlanks(std::string text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string Text_EscapeQuotes(std::string text)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

bool Text_IsUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned int cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string Text_Latin1ToUtf8(std::string text)
{
    if (Text_IsUtf8(text))
        return text;
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += ch;
        }
    }
    return out;
}

std::string Text_FromLine(std::string text)
{
    const size_t nl = text.find('\n');
    return nl == std::string::npos ? text : text.substr(0, nl);
}

std::string Text_FormatTimeRange(std::string text)
{
    std::string t = Text_Trim(std::move(text));
    t.insert(2, ":");   // std::out_of_range below 2 characters
    t.insert(8, ":");   // and below 7 characters of the trimmed text
    return t;
}

std::string Text_EraseDots(std::string text)
{
    if (text.size() < 2)
        return text;
    const size_t start = text.find("..");
    if (start == std::string::npos)
        return text;
    size_t end = start;
    while (end < text.size() && text[end] == '.')
        ++end;
    text.erase(start, end - start);
    return text;
}

std::string Text_CutAtDot(std::string text)
{
    if (text.find('.') == std::string::npos)
        return text;
    // The text is looked at through a buffer of 99 characters.
    std::string copy = text.substr(0, 99);
    const size_t dot = copy.find('.');
    return dot == std::string::npos ? copy : copy.substr(0, dot);
}

bool Text_IsAllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

std::vector<std::string> Text_Split(const std::string& delimiter, const std::string& text)
{
    std::vector<std::string> pieces;
    if (delimiter.empty())
        return pieces;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(delimiter, from);
        if (at == std::string::npos)
            break;
        pieces.push_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

std::vector<std::string> Csv_Split(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    int quotes = 0;
    for (char c : line) {
        if (c == '"') {
            ++quotes;
            field += c;
        } else if (c == ',' && quotes % 2 == 0) {
            fields.push_back(field);
            field.clear();
            quotes = 0;
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

std::string Path_FileName(const std::string& path)
{
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool File_ReadLine(std::FILE* f, std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    if (!any)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::unique_ptr<std::FILE, int (*)(std::FILE*)> File_OpenRead(const std::string& path)
{
    std::string error;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(FopenRegularFile(path.c_str(), "rb", &error), &std::fclose);
    if (!file)
        throw std::runtime_error(errno == EINVAL ? error : path + " not found");
    return file;
}

std::string File_ReadAll(const std::string& path)
{
    const auto file = File_OpenRead(path);
    std::string raw;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, file.get())) > 0)
        raw.append(buf, got);
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text += raw[i];
    }
    return text;
}

bool File_Exists(const std::string& path)
{
    return CheckRegularFile(path.c_str());
}

int32_t Freq_ToHz(std::string text, const std::string& typeName)
{
    if (typeName == "KALVEX") {
        std::string noCommas;
        for (char c : text)
            if (c != ',')
                noCommas += c;
        text = noCommas;
    }
    // A decimal number at the start: blanks, sign, digits with one optional
    // point, optional exponent. Nothing readable gives 0.
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const std::string number = text.substr(start, i - start);
    const double v = std::strtod(number.c_str(), nullptr) * 1000.0;
    if (!std::isfinite(v))
        return 0;
    const double r = std::floor(v + 0.5);
    if (r < 0.0 || r > 2147483647.0)
        return 0;
    return static_cast<int32_t>(r);
}

std::string Date_DdMmYyToIso(std::string text)
{
    const std::string t = Text_Trim(std::move(text));
    if (t.size() < 4)
        return std::string();
    return "20" + t.substr(4, 2) + "-" + t.substr(2, 2) + "-" + t.substr(0, 2);
}

int Mode_FromName(const std::string& text)
{
    struct ModeName {
        const char* name;
        int code;
    };
    static const ModeName names[] = {
        {"AM", EDEMOD_AM},      {"DRM", EDEMOD_AM},     {"SYNC AM", EDEMOD_AM}, {"ECSS", EDEMOD_AM},
        {"SAM", EDEMOD_SAM},    {"-CW", EDEMOD_CW},     {"CW", EDEMOD_CW},      {"CW SH+", EDEMOD_CW},
        {"CW SH-", EDEMOD_CW},  {"CW NW", EDEMOD_CW},   {"-TY", EDEMOD_RTTY},   {"RTTY", EDEMOD_RTTY},
        {"RTY", EDEMOD_RTTY},   {"LSB", EDEMOD_LSB},    {"USB", EDEMOD_USB},    {"FM", EDEMOD_FM},
        {"WFM", EDEMOD_WFM},    {"WB FM", EDEMOD_WFM},  {"DSB", EDEMOD_DSB},    {"IQ", EDEMOD_IQ},
        {"DAB+", EDEMOD_DAB},
    };
    for (const ModeName& m : names)
        if (text == m.name)
            return m.code;
    return EDEMOD_AM;
}

int Day_FromName(const std::string& text)
{
    static const char* const days[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    for (int i = 0; i < 7; ++i)
        if (text == days[i])
            return i + 1;
    return 0;
}

std::string Days_FromDigits(const std::string& text, bool weekStartsSunday)
{
    static const char* const mondayFirst[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    static const char* const sundayFirst[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    const char* const* names = weekStartsSunday ? sundayFirst : mondayFirst;
    std::string out;
    for (int d = 1; d <= 7; ++d) {
        if (text.find(static_cast<char>('0' + d)) == std::string::npos)
            continue;
        if (!out.empty())
            out += ',';
        out += names[d - 1];
    }
    return out;
}

bool Text_ToInt64(const std::string& text, int64_t& value)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !IsDigit(text[i]))
        return false;
    // Accumulated as a negative number so that INT64_MIN fits.
    int64_t acc = 0;
    while (i < text.size() && IsDigit(text[i])) {
        const int d = text[i] - '0';
        if (acc < (INT64_MIN + d) / 10)
            return false;
        acc = acc * 10 - d;
        ++i;
    }
    if (!negative) {
        if (acc == INT64_MIN)
            return false;
        acc = -acc;
    }
    value = acc;
    return true;
}

bool Text_ToInt(const std::string& text, int32_t& value)
{
    int64_t v;
    if (!Text_ToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

std::string Text_Cut(const std::string& text, size_t pos, size_t len)
{
    return text.substr(pos, len);   // std::out_of_range beyond the end
}
