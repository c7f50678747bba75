// A small streaming JSON writer (RFC 8259) for the program's state dump:
// objects, arrays, strings, numbers, booleans and null, written into a
// string with two-space indentation. Keys are given with the value they name
// inside objects; inside arrays the key is left out.
//
//   AppJsonWriter j;
//   j.BeginObject();
//   j.Int("frame", 30);
//   j.BeginArray("windows");
//   j.String(nullptr, "HF 1");
//   j.EndArray();
//   j.EndObject();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AppJsonWriter {
public:
    void BeginObject(const char* key = nullptr);
    void EndObject();
    void BeginArray(const char* key = nullptr);
    void EndArray();

    void String(const char* key, const char* value);
    void String(const char* key, const std::string& value) { String(key, value.c_str()); }
    // A fixed-size text field of a record: up to the first zero or size bytes.
    void Text(const char* key, const char* field, std::size_t size);
    void Int(const char* key, int64_t value);
    void Uint(const char* key, uint64_t value);
    // Non-finite values are written as null (JSON has no NaN or infinity).
    void Double(const char* key, double value);
    void Bool(const char* key, bool value);
    void Null(const char* key);
    // A value already written as JSON (by another writer), placed at the
    // current depth.
    void Raw(const char* key, const std::string& json);
    // [x, y] or [x0, y0, x1, y1] as numbers, on one line.
    void Floats(const char* key, const float* values, int count);

    const std::string& Str() const { return _out; }

    // The text as a JSON string literal with quotes; invalid UTF-8 bytes
    // become U+FFFD, control characters \u escapes.
    static std::string Quote(const char* text, std::size_t length);

private:
    void Prefix(const char* key);
    void Indent();

    struct Level {
        bool array = false;
        int count = 0;
    };
    std::string _out;
    std::vector<Level> _stack;
};
