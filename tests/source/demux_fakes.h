// Test helpers for the demultiplexer: tagged sample words, packet building
// and a channel that records what it receives.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dsp/kalvexdsp/channel/DspChannel.h"

namespace demuxtest {

// A sample word that says where it came from: bits 31-30 down-converter,
// bit 29 Q (0 = I), bits 28-0 a counter (time step, plus packet number times
// the packet length in the threading test).
constexpr uint32_t kCounterMask = 0x1FFFFFFFu;

constexpr int32_t Tag(int ddc, int q, uint32_t counter)
{
    return static_cast<int32_t>((static_cast<uint32_t>(ddc) << 30) | (static_cast<uint32_t>(q) << 29) |
                                (counter & kCounterMask));
}
constexpr int TagDdc(int32_t w) { return static_cast<int>(static_cast<uint32_t>(w) >> 30); }
constexpr int TagQ(int32_t w) { return static_cast<int>((static_cast<uint32_t>(w) >> 29) & 1u); }
constexpr uint32_t TagCounter(int32_t w) { return static_cast<uint32_t>(w) & kCounterMask; }

// One packet: per time step, I and Q of each streamed down-converter in order,
// stored little-endian.
inline std::vector<uint8_t> BuildPacket(const std::vector<int>& ddcs, int32_t samples, uint32_t counterBase = 0)
{
    std::vector<uint8_t> packet(ddcs.size() * 2 * static_cast<size_t>(samples) * 4);
    size_t pos = 0;
    for (int32_t k = 0; k < samples; ++k) {
        for (int d : ddcs) {
            for (int q = 0; q < 2; ++q) {
                const uint32_t w = static_cast<uint32_t>(Tag(d, q, counterBase + static_cast<uint32_t>(k)));
                const uint8_t bytes[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                                          static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 24)};
                std::memcpy(&packet[pos], bytes, 4);
                pos += 4;
            }
        }
    }
    return packet;
}

// True when another thread cannot enter the lock, i.e. the lock is held (by
// the calling thread, in the tests that use it).
inline bool LockHeldByCaller(CRITICAL_SECTION* cs)
{
    bool entered = false;
    std::thread probe([&] {
        entered = TryEnterCriticalSection(cs) != FALSE;
        if (entered)
            LeaveCriticalSection(cs);
    });
    probe.join();
    return !entered;
}

struct ReceivedBlock {
    std::vector<int32_t> data;
    uint32_t samples = 0;
    uint32_t inputs = 0;
    bool lockHeld = false;
};

// Records blocks and Start/Stop calls (the latter into a shared event list).
class RecordingChannel : public CDspChannel {
public:
    RecordingChannel(int32_t idx, std::string name, std::vector<std::string>* events)
        : CDspChannel(idx), _name(std::move(name)), _events(events)
    {
    }

    void Start() override { Note("Start"); }
    void Stop() override { Note("Stop"); }
    bool IsSingleChannel() override { return true; }
    void ProcessInputData(int32_t* samples, uint32_t n, uint32_t inputs) override
    {
        ReceivedBlock b;
        b.data.assign(samples, samples + static_cast<size_t>(n) * 2 * inputs);
        b.samples = n;
        b.inputs = inputs;
        b.lockHeld = LockHeldByCaller(_pCritSec);
        blocks.push_back(std::move(b));
    }

    std::vector<ReceivedBlock> blocks;
    bool startStopLockHeld = true;

private:
    void Note(const char* what)
    {
        startStopLockHeld = startStopLockHeld && LockHeldByCaller(_pCritSec);
        if (_events != nullptr)
            _events->push_back(std::string(what) + " " + _name);
    }

    std::string _name;
    std::vector<std::string>* _events;
};

} // namespace demuxtest
