/*
 * Numbers the board's packets per stream and totals them since power-up; Sent and Dropped each use
 * up the next number, and Dropped grows the current run or opens a new one while fewer than
 * kMaxDropRuns are kept.
 */
#include "platform/usb/UsbEmuPackets.h"

void CEmuPacketCounter::Clear()
{
    _next = 0;
    _lastSent = -1;
    _sent = 0;
    _dropped = 0;
    _held = 0;
    _dropRuns.clear();
}

void CEmuPacketCounter::StartStream()
{
    _next = 0;
    _lastSent = -1;
    _dropRuns.clear();
}

void CEmuPacketCounter::Sent()
{
    ++_sent;
    _lastSent = static_cast<int64_t>(_next);
    ++_next;
}

void CEmuPacketCounter::Dropped()
{
    ++_dropped;
    // A drop right after the last run extends it, e.g. drops of 5 and 6 make {5, 2}, while a drop
    // of 9 after 7 and 8 were sent opens {9, 1}.
    if (!_dropRuns.empty() && _dropRuns.back().first + _dropRuns.back().count == _next)
        ++_dropRuns.back().count;
    else if (_dropRuns.size() < kMaxDropRuns)
        _dropRuns.push_back({_next, 1});
    ++_next;
}
