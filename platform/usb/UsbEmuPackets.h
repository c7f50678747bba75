// The emulated board's packet numbering: packets are numbered from the start
// of each stream, dropped ones included, so that the host can tell from a
// transfer's first packet number what it missed. Packets that found no room
// are counted and kept as runs of the current stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A run of packets the board dropped: the number of the first (counted from
// the start of the stream) and how many in a row.
struct EmuDropRun {
    uint64_t first = 0;
    uint64_t count = 0;
};

class CEmuPacketCounter {
public:
    // The runs kept per stream; the dropped count goes on past them.
    static constexpr size_t kMaxDropRuns = 256;

    // Power-up: every count back to zero.
    void Clear();
    // A new stream: numbering starts again at 0, its drop runs empty; the
    // totals since power-up go on.
    void StartStream();

    // The number of the packet due next.
    uint64_t Next() const { return _next; }
    // The packet due next was handed to the host's transfers.
    void Sent();
    // The packet due next found no room and was dropped.
    void Dropped();
    // The packet due next was made, but the host cancelled its transfers
    // meanwhile: a host-paced board keeps it, with its number, for the host's
    // next transfers.
    void Held() { ++_held; }

    // The number of the last packet handed over in this stream; false while
    // none has been.
    bool LastSent(uint64_t* number) const
    {
        if (_lastSent < 0)
            return false;
        *number = static_cast<uint64_t>(_lastSent);
        return true;
    }

    uint64_t SentTotal() const { return _sent; }
    uint64_t DroppedTotal() const { return _dropped; }
    uint64_t HeldTotal() const { return _held; }
    const std::vector<EmuDropRun>& DropRuns() const { return _dropRuns; }

private:
    uint64_t _next = 0;
    int64_t _lastSent = -1;
    uint64_t _sent = 0;
    uint64_t _dropped = 0;
    uint64_t _held = 0;
    std::vector<EmuDropRun> _dropRuns;
};
