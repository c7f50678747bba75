// A small JSON reader (RFC 8259) for the program's state dump: the tests
// read the dumps with it, and the script's "wait state" reads the program's
// state through it. Parses a document into a tree of values, with path
// look-ups.
//
//   json_read::Value doc;
//   ASSERT_TRUE(json_read::Parse(text, &doc));
//   doc["guiStatus"]["srchanidx"].Num();
//   doc.Find("popup.title");     // null value when missing
//   const json_read::Value* v = doc.Select("memories[name=HF 1].busy");
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace json_read {

struct Member;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool b = false;
    double n = 0.0;
    std::string s;
    std::vector<Value> items;
    // An object's members in their order. Member is defined below, once
    // Value is complete: a std::pair<std::string, Value> here would be
    // instantiated while Value is not, which Clang refuses.
    std::vector<Member> members;

    bool IsNull() const { return kind == Kind::Null; }
    double Num() const { return n; }
    const std::string& Str() const { return s; }
    bool Bool() const { return b; }

    // A missing member or item reads as null.
    const Value& operator[](const std::string& key) const;
    const Value& operator[](std::size_t i) const;
    bool Has(const std::string& key) const;
    // "a.b.c": member names separated by points (names holding a point are
    // reached with operator[]).
    const Value& Find(const std::string& path) const;
    // As Find, and an array's item is chosen by its index, "[2]", or as
    // the first object item whose member has a value, "[name=HF 1]" (a
    // string member equal to the text, or a number or boolean written as
    // JSON writes it): "memories[name=HF 1].importerRunning". Null pointer
    // when the path leads nowhere or is malformed (a null value found is
    // a value).
    const Value* Select(const std::string& path) const;
};

// The same JSON value: same kind, and the same number, text, items or
// members (in any order).
bool Equal(const Value& a, const Value& b);

struct Member {
    Member(std::string key, Value value) : first(std::move(key)), second(std::move(value)) {}
    std::string first;
    Value second;
};

inline const Value& Value::operator[](const std::string& key) const
{
    static const Value null;
    for (const auto& [k, v] : members)
        if (k == key)
            return v;
    return null;
}

inline const Value& Value::operator[](std::size_t i) const
{
    static const Value null;
    return i < items.size() ? items[i] : null;
}

inline bool Value::Has(const std::string& key) const
{
    for (const auto& m : members)
        if (m.first == key)
            return true;
    return false;
}

inline const Value& Value::Find(const std::string& path) const
{
    const Value* v = this;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        v = &(*v)[path.substr(start, dot == std::string::npos ? std::string::npos : dot - start)];
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return *v;
}

namespace detail {

// A number as the selector "[key=value]" and the JSON writer write it.
inline bool SameNumberText(double n, const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0' && v == n;
}

// True when item is an object whose member key holds the value written.
inline bool Matches(const Value& item, const std::string& key, const std::string& value)
{
    if (item.kind != Value::Kind::Object || !item.Has(key))
        return false;
    const Value& m = item[key];
    switch (m.kind) {
    case Value::Kind::String: return m.s == value;
    case Value::Kind::Number: return SameNumberText(m.n, value);
    case Value::Kind::Bool: return value == (m.b ? "true" : "false");
    case Value::Kind::Null: return value == "null";
    default: return false;
    }
}

}  // namespace detail

inline const Value* Value::Select(const std::string& path) const
{
    const Value* v = this;
    std::size_t i = 0;
    bool member = true;  // a member name is due (at the start, after a point)
    while (i < path.size()) {
        if (path[i] == '[') {
            const std::size_t close = path.find(']', i);
            if (close == std::string::npos || v->kind != Kind::Array)
                return nullptr;
            const std::string sel = path.substr(i + 1, close - i - 1);
            const std::size_t eq = sel.find('=');
            const Value* found = nullptr;
            if (eq == std::string::npos) {
                char* end = nullptr;
                const unsigned long index = std::strtoul(sel.c_str(), &end, 10);
                if (sel.empty() || sel[0] < '0' || sel[0] > '9' || *end != '\0' || index >= v->items.size())
                    return nullptr;
                found = &v->items[index];
            } else {
                for (const Value& item : v->items)
                    if (detail::Matches(item, sel.substr(0, eq), sel.substr(eq + 1))) {
                        found = &item;
                        break;
                    }
            }
            if (found == nullptr)
                return nullptr;
            v = found;
            i = close + 1;
            member = false;
            continue;
        }
        if (path[i] == '.') {
            if (member)
                return nullptr;  // an empty name
            ++i;
            member = true;
            continue;
        }
        if (!member)
            return nullptr;  // a name right after "]"
        std::size_t end = i;
        while (end < path.size() && path[end] != '.' && path[end] != '[')
            ++end;
        const std::string key = path.substr(i, end - i);
        if (v->kind != Kind::Object || !v->Has(key))
            return nullptr;
        v = &(*v)[key];
        i = end;
        member = false;
    }
    return member ? nullptr : v;
}

inline bool Equal(const Value& a, const Value& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.b == b.b;
    case Value::Kind::Number: return a.n == b.n;
    case Value::Kind::String: return a.s == b.s;
    case Value::Kind::Array:
        if (a.items.size() != b.items.size())
            return false;
        for (std::size_t k = 0; k < a.items.size(); ++k)
            if (!Equal(a.items[k], b.items[k]))
                return false;
        return true;
    case Value::Kind::Object:
        if (a.members.size() != b.members.size())
            return false;
        for (const Member& m : a.members)
            if (!b.Has(m.first) || !Equal(m.second, b[m.first]))
                return false;
        return true;
    }
    return false;
}

namespace detail {

struct Parser {
    const std::string& t;
    std::size_t i = 0;

    void Ws()
    {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t'))
            ++i;
    }
    bool Lit(const char* w)
    {
        const std::string s(w);
        if (t.compare(i, s.size(), s) != 0)
            return false;
        i += s.size();
        return true;
    }
    static void Utf8(uint32_t cp, std::string* out)
    {
        if (cp < 0x80) {
            *out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out += static_cast<char>(0xC0 | (cp >> 6));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out += static_cast<char>(0xE0 | (cp >> 12));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (cp >> 18));
            *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool Hex4(uint32_t* v)
    {
        if (i + 4 > t.size())
            return false;
        *v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = t[i++];
            *v <<= 4;
            if (c >= '0' && c <= '9')
                *v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                *v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                *v |= c - 'A' + 10;
            else
                return false;
        }
        return true;
    }
    bool Str(std::string* out)
    {
        if (i >= t.size() || t[i] != '"')
            return false;
        ++i;
        while (i < t.size() && t[i] != '"') {
            const char c = t[i++];
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (i >= t.size())
                return false;
            const char e = t[i++];
            switch (e) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!Hex4(&cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00 && Lit("\\u")) {
                    uint32_t lo = 0;
                    if (!Hex4(&lo) || lo < 0xDC00 || lo > 0xDFFF)
                        return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                Utf8(cp, out);
                break;
            }
            default: return false;
            }
        }
        if (i >= t.size())
            return false;
        ++i;
        return true;
    }
    bool Val(Value* v, int depth)
    {
        if (depth > 64)
            return false;
        Ws();
        if (i >= t.size())
            return false;
        const char c = t[i];
        if (c == '{') {
            ++i;
            v->kind = Value::Kind::Object;
            Ws();
            if (i < t.size() && t[i] == '}') {
                ++i;
                return true;
            }
            for (;;) {
                Ws();
                std::string key;
                if (!Str(&key))
                    return false;
                Ws();
                if (i >= t.size() || t[i++] != ':')
                    return false;
                Value m;
                if (!Val(&m, depth + 1))
                    return false;
                v->members.emplace_back(std::move(key), std::move(m));
                Ws();
                if (i < t.size() && t[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < t.size() && t[i] == '}') {
                    ++i;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            ++i;
            v->kind = Value::Kind::Array;
            Ws();
            if (i < t.size() && t[i] == ']') {
                ++i;
                return true;
            }
            for (;;) {
                Value m;
                if (!Val(&m, depth + 1))
                    return false;
                v->items.push_back(std::move(m));
                Ws();
                if (i < t.size() && t[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < t.size() && t[i] == ']') {
                    ++i;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            v->kind = Value::Kind::String;
            return Str(&v->s);
        }
        if (Lit("true")) {
            v->kind = Value::Kind::Bool;
            v->b = true;
            return true;
        }
        if (Lit("false")) {
            v->kind = Value::Kind::Bool;
            return true;
        }
        if (Lit("null"))
            return true;
        // Number: the C locale's strtod reads the JSON form.
        const std::size_t start = i;
        if (i < t.size() && t[i] == '-')
            ++i;
        while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '.' || t[i] == 'e' || t[i] == 'E' ||
                                t[i] == '+' || t[i] == '-'))
            ++i;
        if (i == start)
            return false;
        const std::string num = t.substr(start, i - start);
        char* end = nullptr;
        v->kind = Value::Kind::Number;
        v->n = std::strtod(num.c_str(), &end);
        return end != nullptr && *end == '\0';
    }
};

}  // namespace detail

inline bool Parse(const std::string& text, Value* out)
{
    detail::Parser p{text};
    *out = Value{};
    if (!p.Val(out, 0))
        return false;
    p.Ws();
    return p.i == text.size();
}

}  // namespace json_read
