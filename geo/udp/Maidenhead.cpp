#include "geo/udp/Maidenhead.h"

#include <cstring>

namespace {

constexpr char kCompletion[] = "LL55LL55LL";
constexpr int kMaxLength = 10;

// Values of the ten completed characters: letters count from 'A', digits
// from '0'. Positions 2, 3, 6 and 7 are the digit pairs. No range checks:
// other characters give positions outside the square. False when the text
// is too long.
bool CharacterValues(const char* locator, int (&c)[kMaxLength])
{
    if (locator == nullptr)
        return false;
    const std::size_t n = std::strlen(locator);
    if (n > kMaxLength)
        return false;
    for (int i = 0; i < kMaxLength; ++i) {
        const char ch = static_cast<std::size_t>(i) < n ? locator[i] : kCompletion[i];
        const bool digitPair = (i / 2) % 2 == 1;
        c[i] = static_cast<unsigned char>(ch) - (digitPair ? '0' : 'A');
    }
    return true;
}

}  // namespace

double LocatorToLongitude(const char* locator)
{
    int c[kMaxLength];
    if (!CharacterValues(locator, c))
        return 0.0;
    return c[0] * 20.0 + c[2] * 2.0 + c[4] / 12.0 + c[6] / 120.0 + c[8] / 2880.0 - 180.0;
}

double LocatorToLatitude(const char* locator)
{
    int c[kMaxLength];
    if (!CharacterValues(locator, c))
        return 0.0;
    return c[1] * 10.0 + c[3] + c[5] / 24.0 + c[7] / 240.0 + c[9] / 5760.0 - 90.0;
}
