#include "platform/XmlNesting.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// rapidxml's element names: anything but blanks, '/', '>', '?' and NUL.
bool IsNameChar(char c) { return c != '\0' && !IsSpace(c) && c != '/' && c != '>' && c != '?'; }

// rapidxml's attribute names: besides, no '!', '<' or '='.
bool IsAttributeNameChar(char c) { return IsNameChar(c) && c != '!' && c != '<' && c != '='; }

class Scanner {
public:
    explicit Scanner(std::string_view text) : _p(text.data()), _end(text.data() + text.size())
    {
        // rapidxml reads up to the first NUL.
        if (const void* nul = std::memchr(_p, '\0', text.size()))
            _end = static_cast<const char*>(nul);
    }

    int Depth(int limit)
    {
        if (Starts("\xEF\xBB\xBF"))
            _p += 3;
        int depth = 0, deepest = 0;
        for (;;) {
            if (depth == 0) {
                // Between top-level nodes only blanks may stand.
                SkipSpace();
                if (_p == _end || *_p != '<')
                    return deepest;
            } else {
                // Character data up to the next markup.
                _p = std::find(_p, _end, '<');
                if (_p == _end)
                    return deepest;
            }
            ++_p;
            const char c = At(0);
            if (c == '/') {
                // At the top rapidxml reads "</" as a start tag without a
                // name: it enters the level, then stops.
                if (depth == 0)
                    return std::max(deepest, 1);
                ++_p;
                SkipWhile(IsNameChar);
                SkipSpace();
                if (At(0) != '>')
                    return deepest;
                ++_p;
                --depth;
            } else if (c == '?') {
                ++_p;
                if (!SkipPast("?>"))
                    return deepest;
            } else if (c == '!') {
                if (!SkipDeclaration())
                    return deepest;
            } else {
                // rapidxml enters the element's level before it reads the
                // start tag, so a tag it then refuses still counts; so does
                // an empty element, a level without content.
                deepest = std::max(deepest, depth + 1);
                bool opens = false;
                if (!SkipStartTag(opens))
                    return deepest;
                if (opens && ++depth > limit)
                    return depth;
            }
        }
    }

private:
    char At(size_t k) const { return static_cast<size_t>(_end - _p) > k ? _p[k] : '\0'; }
    bool Starts(std::string_view s) const
    {
        return static_cast<size_t>(_end - _p) >= s.size() && std::memcmp(_p, s.data(), s.size()) == 0;
    }
    void SkipSpace()
    {
        while (_p != _end && IsSpace(*_p))
            ++_p;
    }
    void SkipWhile(bool (*pred)(char))
    {
        while (_p != _end && pred(*_p))
            ++_p;
    }
    bool SkipPast(std::string_view terminator)
    {
        const char* at = std::search(_p, _end, terminator.begin(), terminator.end());
        if (at == _end)
            return false;
        _p = at + terminator.size();
        return true;
    }

    // After "<!": comment, CDATA section, DOCTYPE, or anything else up to '>'.
    bool SkipDeclaration()
    {
        if (At(1) == '-' && At(2) == '-') {
            _p += 3;
            return SkipPast("-->");
        }
        if (Starts("![CDATA[")) {
            _p += 8;
            return SkipPast("]]>");
        }
        if (Starts("!DOCTYPE") && IsSpace(At(8))) {
            _p += 9;
            while (At(0) != '>') {
                if (_p == _end)
                    return false;
                if (*_p++ != '[')
                    continue;
                // The internal subset: brackets counted, nothing else read.
                for (int level = 1; level > 0; ++_p) {
                    if (_p == _end)
                        return false;
                    level += *_p == '[' ? 1 : *_p == ']' ? -1 : 0;
                }
            }
            ++_p;
            return true;
        }
        ++_p;
        return SkipPast(">");
    }

    // After '<': name, attributes, then '>' (opens = true) or "/>".
    bool SkipStartTag(bool& opens)
    {
        const char* name = _p;
        SkipWhile(IsNameChar);
        if (_p == name)
            return false;
        SkipSpace();
        while (IsAttributeNameChar(At(0))) {
            SkipWhile(IsAttributeNameChar);
            SkipSpace();
            if (At(0) != '=')
                return false;
            ++_p;
            SkipSpace();
            const char quote = At(0);
            if (quote != '"' && quote != '\'')
                return false;
            ++_p;
            _p = std::find(_p, _end, quote);
            if (_p == _end)
                return false;
            ++_p;
            SkipSpace();
        }
        if (At(0) == '>') {
            ++_p;
            opens = true;
            return true;
        }
        if (At(0) == '/' && At(1) == '>') {
            _p += 2;
            opens = false;
            return true;
        }
        return false;
    }

    const char* _p;
    const char* _end;
};

} // namespace

int XmlNestingDepth(std::string_view text, int limit)
{
    // An empty view may carry no buffer at all.
    if (text.empty())
        return 0;
    return Scanner(text).Depth(limit);
}
