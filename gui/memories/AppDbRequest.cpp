#include "gui/memories/AppDbRequest.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Length of the longest prefix of s[0, n) that ends at a character
// boundary: a cut may not leave a lead byte without all its continuation
// bytes.
size_t Utf8Boundary(const char* s, size_t len, size_t maxBytes)
{
    if (len <= maxBytes)
        return len;
    size_t cut = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the
    // character that the cut would split.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

void CopyTextField(char* dst, size_t size, const char* src)
{
    if (dst == nullptr || size == 0)
        return;
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    const size_t n = Utf8Boundary(src, std::strlen(src), size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

std::string Utf8Truncate(const std::string& text, size_t maxBytes)
{
    return text.substr(0, Utf8Boundary(text.data(), text.size(), maxBytes));
}

int32_t FreqHzFromDouble(double hz)
{
    if (std::isnan(hz))
        return 0;
    const double r = std::round(hz);
    double v = std::fabs(hz - r) <= 1e-6 ? r : std::trunc(hz);
    if (v > static_cast<double>(INT32_MAX))
        v = INT32_MAX;
    if (v < static_cast<double>(INT32_MIN))
        v = INT32_MIN;
    return static_cast<int32_t>(v);
}
