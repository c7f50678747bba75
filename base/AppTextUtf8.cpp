#include "base/AppTextUtf8.h"

#include <cstring>

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t AppUtf8CutLength(const char* text, std::size_t maxBytes)
{
    if (text == nullptr)
        return 0;
    const std::size_t len = std::strlen(text);
    if (len <= maxBytes)
        return len;
    // text[cut] is the first byte left out. When it continues a character
    // whose lead byte lies in the kept part, that character is dropped whole.
    // A character has at most three continuation bytes (RFC 3629).
    std::size_t cut = maxBytes;
    for (int back = 0; back < 3 && cut > 0 && IsContinuation(static_cast<unsigned char>(text[cut])); ++back)
        --cut;
    if (cut == maxBytes)
        return cut;
    // Only a lead byte starts the character that did not fit; anything else
    // is not UTF-8 and is cut where the limit falls.
    return static_cast<unsigned char>(text[cut]) >= 0xC0 ? cut : maxBytes;
}

void AppCopyTextCut(char* dest, std::size_t destSize, const char* src, std::size_t maxBytes)
{
    if (dest == nullptr || destSize == 0)
        return;
    const std::size_t limit = maxBytes < destSize - 1 ? maxBytes : destSize - 1;
    const std::size_t n = src != nullptr ? AppUtf8CutLength(src, limit) : 0;
    if (n > 0)
        std::memmove(dest, src, n);
    std::memset(dest + n, 0, destSize - n);
}
