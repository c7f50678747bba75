#include "source/PacketGapCounter.h"

void CPacketGapCounter::Reset()
{
    _any = false;
    _last = 0;
    _lost = 0;
}

uint32_t CPacketGapCounter::Take(uint32_t number)
{
    // Differences are taken modulo 2^32, so a number that wrapped past zero
    // still follows the last one; half the range and more counts as going
    // back.
    const uint32_t step = number - _last;
    const bool follows = _any && step != 0 && step < 0x80000000u;
    _any = true;
    _last = number;
    if (!follows)
        return 0;
    const uint32_t missing = step - 1;
    _lost += missing;
    return missing;
}
