// Error type of the DSP node and kernel library: a std::exception that
// carries its text. Nodes and kernels format the text into their own message
// member first and throw a copy of it.
#pragma once

#include <exception>
#include <string>

class CKalvexDspError : public std::exception {
public:
    explicit CKalvexDspError(const char* text) : _text(text ? text : "") {}
    explicit CKalvexDspError(std::string text) : _text(std::move(text)) {}
    const char* what() const noexcept override { return _text.c_str(); }

private:
    std::string _text;
};
