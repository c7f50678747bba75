// Counts the packets missing from a stream whose packets carry the board's
// running packet number (modulo 2^32): a number more than one past the last
// one means the packets in between never arrived, as when the host had no
// transfer queued and the board could not hand them over.
#pragma once

#include <cstdint>

class CPacketGapCounter {
public:
    // The next packet is taken as the first: nothing before it is missing.
    void Reset();
    // The packet with this number arrived: returns how many packets before
    // it are missing. A number that is not after the last one (the board
    // counted from zero again) starts over from it without a loss.
    uint32_t Take(uint32_t number);
    // Packets missing since the last Reset.
    uint64_t Lost() const { return _lost; }

private:
    bool _any = false;
    uint32_t _last = 0;
    uint64_t _lost = 0;
};
