// The emulated board's packets by its numbering, for the tests that check a
// stream against the board's own record: runs missing from what the host
// received, and the runs the board itself dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/usb/UsbEmuBoard.h"

namespace emutest {

// Runs of packets by the board's numbering: (first packet, how many).
using PacketRuns = std::vector<std::pair<uint64_t, uint64_t>>;

// The runs missing from a rising sequence of packet numbers.
inline PacketRuns MissingRuns(const std::vector<uint64_t>& numbers)
{
    PacketRuns out;
    for (size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] > numbers[i - 1] + 1)
            out.emplace_back(numbers[i - 1] + 1, numbers[i] - numbers[i - 1] - 1);
    return out;
}

// The runs of packets the board dropped in the current stream between the
// packets first and last, which it handed over.
inline PacketRuns BoardDropsBetween(uint64_t first, uint64_t last)
{
    PacketRuns out;
    for (const EmuDropRun& r : CEmuBoard::Instance().DropRuns())
        if (r.first > first && r.first < last)
            out.emplace_back(r.first, r.count);
    return out;
}

inline uint64_t RunsTotal(const PacketRuns& runs)
{
    uint64_t n = 0;
    for (const auto& r : runs)
        n += r.second;
    return n;
}

// The first packet the board handed over after packet `after` (-1: from
// the stream's start on), past any run of packets it dropped there.
inline uint64_t FirstHandedOverAfter(int64_t after)
{
    uint64_t next = static_cast<uint64_t>(after + 1);
    // The runs come in order and never touch: one pass moves past them.
    for (const EmuDropRun& r : CEmuBoard::Instance().DropRuns())
        if (next >= r.first && next < r.first + r.count)
            next = r.first + r.count;
    return next;
}

}  // namespace emutest
