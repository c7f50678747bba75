/*
 * Converts between UTF-8 and wide strings holding one code point per wchar_t, and builds or splits
 * the "<api>:<name>" device ids. AudioParseDeviceId converts the id to UTF-8 first and splits it
 * there.
 */
#include "AudioDeviceId.h"

#include <cstdint>

std::wstring AudioUtf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char c = (unsigned char)text[i];
        uint32_t cp = 0;
        size_t len = 0;
        // The lead byte sets the sequence length and its payload bits. A stray continuation byte
        // or a byte of 0xF8 or above takes the replacement branch, and only that byte is consumed.
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text yields one U+FFFD and ends the conversion.
        if (i + len > n) {
            out.push_back(L'\uFFFD');
            break;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = (unsigned char)text[i + k];
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid.
        static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // minimum is indexed by sequence length; for example C0 80 decodes to 0, below 0x80, and
        // becomes U+FFFD. After a bad continuation byte only the lead byte is skipped, so the
        // following byte is decoded afresh.
        if (!ok || cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(L'\uFFFD');
            i += ok ? len : 1;
            continue;
        }
        out.push_back((wchar_t)cp);
        i += len;
    }
    return out;
}

std::string AudioWideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        const uint32_t cp = (uint32_t)wc;
        if (cp < 0x80) {
            out.push_back((char)cp);
        } else if (cp < 0x800) {
            out.push_back((char)(0xC0 | (cp >> 6)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Surrogate values are dropped, not replaced.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            out.push_back((char)(0xE0 | (cp >> 12)));
            out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        } else if (cp <= 0x10FFFF) {
            out.push_back((char)(0xF0 | (cp >> 18)));
            out.push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::wstring AudioMakeDeviceId(const std::string& api, const std::string& name)
{
    return AudioUtf8ToWide(api + ":" + name);
}

bool AudioParseDeviceId(const wchar_t* id, std::string& api, std::string& name)
{
    api.clear();
    name.clear();
    if (AudioIsDefaultDeviceId(id))
        return false;
    const std::string text = AudioWideToUtf8(id);
    // The split is at the first colon, so the name may contain colons; "alsa:hw:PCH,0" gives api
    // "alsa" and name "hw:PCH,0".
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    api = text.substr(0, colon);
    name = text.substr(colon + 1);
    return true;
}

bool AudioIsDefaultDeviceId(const wchar_t* id)
{
    return id == nullptr || id[0] == L'\0';
}
