/*
 * Reads the stream-fault text and keeps the counters that decide when configured faults fire.
 * EmuParseStreamFault matches one of four prefixes and reads one or two bounded decimal counts
 * through parseCount, writing its outputs only once every check has passed. CEmuControlFaults
 * counts each control transfer by request and direction and returns the first configured fault
 * that takes that occurrence. CEmuStreamFaultSwitch is armed once per power-up and then asked
 * packet by packet whether a one-time fault or a drop is due; the caller marks a one-time fault as
 * fired.
 */
#include "platform/usb/UsbEmuFaults.h"

#include <cstring>

namespace {

// Decimal digits up to the end of the text or to `stop`, at most `limit`;
// *end gets the character after them.
bool parseCount(const char* text, char stop, uint64_t limit, uint64_t* value, const char** end)
{
    uint64_t v = 0;
    size_t digits = 0;
    const char* c = text;
    for (; *c != '\0' && *c != stop; ++c, ++digits) {
        // Rejecting an eleventh digit before it is added keeps v below 10^10, so it cannot
        // overflow; any non-digit before the stop character fails, so "12x" is refused.
        if (*c < '0' || *c > '9' || digits >= 10)
            return false;
        v = v * 10 + static_cast<uint64_t>(*c - '0');
    }
    // Empty text, or text starting with the stop character, has no digits and fails.
    if (digits == 0 || v > limit)
        return false;
    *value = v;
    *end = c;
    return true;
}

}  // namespace

bool EmuParseStreamFault(const char* text, EmuStreamFault* kind, uint64_t* afterPackets, uint64_t* dropCount)
{
    if (text == nullptr)
        return false;
    const struct {
        const char* prefix;
        EmuStreamFault kind;
    } kinds[] = {{"error:", EmuStreamFault::Error},
                 {"unplug:", EmuStreamFault::Unplug},
                 {"unplug-held:", EmuStreamFault::UnplugHeld},
                 {"drop:", EmuStreamFault::Drop}};
    // "unplug:" cannot match "unplug-held:..." because the seventh character differs, so the
    // table's order does not matter.
    for (const auto& k : kinds) {
        const size_t n = std::strlen(k.prefix);
        if (std::strncmp(text, k.prefix, n) != 0)
            continue;
        const bool drop = k.kind == EmuStreamFault::Drop;
        uint64_t after = 0, drops = 0;
        const char* end = nullptr;
        // A drop count stops at the colon, while every other kind must run to the end, e.g.
        // "drop:100:5" gives after 100 with end at the colon, then drops 5.
        if (!parseCount(text + n, drop ? ':' : '\0', 1000000000, &after, &end))
            return false;
        // The drop kind needs a second count of 1 to 10^6 after the colon.
        if (drop && (*end != ':' || !parseCount(end + 1, '\0', 1000000, &drops, &end) || drops == 0))
            return false;
        if (*end != '\0')
            return false;
        *kind = k.kind;
        *afterPackets = after;
        if (dropCount != nullptr)
            *dropCount = drops;
        return true;
    }
    return false;
}

const EmuFault* CEmuControlFaults::Match(const std::vector<EmuFault>& faults, uint8_t request, bool in)
{
    // Direction gets its own key, e.g. request 0x10 IN is counted under 0x110 and OUT under 0x10.
    const int key = request | (in ? 0x100 : 0);
    // The count advances on every call, matched or not, and the pre-increment value is used, so
    // the first transfer is occurrence 0: a fault {request 5, direction 1, occurrence 2} takes the
    // third IN transfer of request 5.
    const int occurrence = _counts[key]++;
    for (const EmuFault& f : faults) {
        if (f.request == request && (f.direction < 0 || f.direction == (in ? 1 : 0)) &&
            (f.occurrence < 0 || f.occurrence == occurrence))
            return &f;
    }
    return nullptr;
}

void CEmuStreamFaultSwitch::Arm(EmuStreamFault kind, uint64_t afterPackets, uint64_t dropCount)
{
    _kind = kind;
    _after = afterPackets;
    _drops = dropCount;
    _fired = false;
    _failUntilAbort = false;
    // The first drop run begins once afterPackets have been sent.
    _dropAt = afterPackets;
    _dropLeft = 0;
}

bool CEmuStreamFaultSwitch::OneTimeDue(uint64_t packetsSent) const
{
    // The one-time faults; a drop fault repeats and is taken packet by packet.
    const bool oneTime =
        _kind == EmuStreamFault::Error || _kind == EmuStreamFault::Unplug || _kind == EmuStreamFault::UnplugHeld;
    // It stays due on every call until MarkFired.
    return !_fired && oneTime && packetsSent >= _after;
}

bool CEmuStreamFaultSwitch::DropDue(uint64_t packetsSent)
{
    if (_kind != EmuStreamFault::Drop)
        return false;
    // With after 100 and drops 3, and packetsSent held at 100 through the run, three calls return
    // true; the third sets the next run to begin at 200, and a call at 100 then returns false.
    if (_dropLeft == 0 && packetsSent >= _dropAt)
        _dropLeft = _drops;
    if (_dropLeft == 0)
        return false;
    if (--_dropLeft == 0)
        _dropAt = packetsSent + _after;
    return true;
}
