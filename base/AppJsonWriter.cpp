/*
 * Builds indented JSON text into one string as calls arrive. Each value call first goes through
 * Prefix, which reads the top Level of the stack to decide on a comma, indents to the current
 * depth and writes the quoted key only inside objects. Begin calls push a Level and End calls pop
 * it, so Begin and End calls have to pair up in order for the text to be JSON. String data passes
 * through Quote, which escapes it and replaces bytes that are not UTF-8.
 */
#include "base/AppJsonWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Length of the valid UTF-8 sequence at p (RFC 3629 section 4), 0 when the
// bytes there are not one.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left)
{
    const unsigned char c = p[0];
    std::size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80)
        return 1;
    // The lead byte sets the length and its payload bits. For example, C3 A9 gives n = 2 and cp =
    // (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so 2 is returned.
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer counts as invalid, so Quote replaces only its
    // lead byte.
    if (n > left)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

std::string AppJsonWriter::Quote(const char* text, std::size_t length)
{
    std::string s;
    // The two extra bytes are for the quotes; escapes can still grow the string past this.
    s.reserve(length + 2);
    s += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
            ++i;
        } else if (c == '\n') {
            s += "\\n";
            ++i;
        } else if (c == '\r') {
            s += "\\r";
            ++i;
        } else if (c == '\t') {
            s += "\\t";
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            s += buf;
            ++i;
        } else {
            const std::size_t n = Utf8SequenceLength(p + i, length - i);
            // Only one byte is skipped after a bad sequence, so the bytes after it are checked
            // afresh and each stray continuation byte gets its own replacement.
            if (n == 0) {
                s += "\xEF\xBF\xBD";
                ++i;
            } else {
                s.append(text + i, n);
                i += n;
            }
        }
    }
    s += '"';
    return s;
}

void AppJsonWriter::Indent()
{
    _out += '\n';
    // Two spaces per open level: a value directly inside the outermost object is indented by 2.
    _out.append(_stack.size() * 2, ' ');
}

void AppJsonWriter::Prefix(const char* key)
{
    // A value with no open container gets no comma, indent or key.
    if (_stack.empty())
        return;
    Level& top = _stack.back();
    // The count goes up on every value, so every value except the first is preceded by a comma.
    if (top.count++ > 0)
        _out += ',';
    Indent();
    if (!top.array) {
        // Inside an object, a null key is written as an empty key.
        const char* k = key != nullptr ? key : "";
        _out += Quote(k, std::strlen(k));
        _out += ": ";
    }
}

void AppJsonWriter::BeginObject(const char* key)
{
    Prefix(key);
    _out += '{';
    _stack.push_back({false, 0});
}

void AppJsonWriter::EndObject()
{
    // Emptiness is read before the pop, so an empty container closes on its own line as {}. The
    // closing brace is indented to the parent depth because the pop happens first.
    const bool empty = _stack.empty() || _stack.back().count == 0;
    if (!_stack.empty())
        _stack.pop_back();
    if (!empty)
        Indent();
    _out += '}';
    // Only the outermost object gets a closing newline; EndArray adds none.
    if (_stack.empty())
        _out += '\n';
}

void AppJsonWriter::BeginArray(const char* key)
{
    Prefix(key);
    _out += '[';
    _stack.push_back({true, 0});
}

void AppJsonWriter::EndArray()
{
    const bool empty = _stack.empty() || _stack.back().count == 0;
    if (!_stack.empty())
        _stack.pop_back();
    if (!empty)
        Indent();
    _out += ']';
}

void AppJsonWriter::String(const char* key, const char* value)
{
    Prefix(key);
    if (value == nullptr)
        _out += "null";
    else
        _out += Quote(value, std::strlen(value));
}

void AppJsonWriter::Text(const char* key, const char* field, std::size_t size)
{
    Prefix(key);
    // The field need not be zero-terminated, because strnlen stops after size bytes.
    _out += Quote(field, strnlen(field, size));
}

void AppJsonWriter::Int(const char* key, int64_t value)
{
    Prefix(key);
    _out += std::to_string(value);
}

void AppJsonWriter::Uint(const char* key, uint64_t value)
{
    Prefix(key);
    _out += std::to_string(value);
}

void AppJsonWriter::Double(const char* key, double value)
{
    Prefix(key);
    if (!std::isfinite(value)) {
        _out += "null";
        return;
    }
    // 17 significant digits give the double back exactly; the C locale's
    // decimal point is not guaranteed under a user locale, so a comma is
    // turned back into a point.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    for (char* c = buf; *c != '\0'; ++c)
        if (*c == ',')
            *c = '.';
    _out += buf;
}

void AppJsonWriter::Bool(const char* key, bool value)
{
    Prefix(key);
    _out += value ? "true" : "false";
}

void AppJsonWriter::Null(const char* key)
{
    Prefix(key);
    _out += "null";
}

void AppJsonWriter::Raw(const char* key, const std::string& json)
{
    Prefix(key);
    std::size_t end = json.size();
    // Trailing newlines and spaces are stripped, such as the newline that another writer's closing
    // EndObject leaves.
    while (end > 0 && (json[end - 1] == '\n' || json[end - 1] == ' '))
        --end;
    const std::string pad(_stack.size() * 2, ' ');
    // Each inner line gets the current depth's padding, so text indented from column 0 lines up
    // under this level.
    for (std::size_t i = 0; i < end; ++i) {
        _out += json[i];
        if (json[i] == '\n')
            _out += pad;
    }
}

void AppJsonWriter::Floats(const char* key, const float* values, int count)
{
    // On one line: these are coordinates, read as a unit.
    Prefix(key);
    _out += '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            _out += ", ";
        // The float is widened to double and written with 9 significant digits. A comma is turned
        // into a point, as in Double.
        const double v = values[i];
        char buf[40];
        if (!std::isfinite(v))
            std::snprintf(buf, sizeof buf, "null");
        else
            std::snprintf(buf, sizeof buf, "%.9g", v);
        for (char* c = buf; *c != '\0'; ++c)
            if (*c == ',')
                *c = '.';
        _out += buf;
    }
    _out += ']';
}
