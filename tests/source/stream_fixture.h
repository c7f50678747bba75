// Streaming tests: DSP channel stand-ins that check the emulated board's
// tagged words block by block (down-converter, I/Q, sample counter with no
// gap), and a fixture with one such user per logical channel.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "board_fixture.h"
#include "platform/usb/UsbEmuSignal.h"

namespace boardtest {

using Clock = std::chrono::steady_clock;

// First DDC and pair flag of each logical channel.
constexpr int kLogchDdc[LOGCH_COUNT] = {0, 1, 0, 2, 3, 2};
constexpr bool kLogchPair[LOGCH_COUNT] = {false, false, true, false, false, true};

class TagCheckChannel : public CDspChannel {
public:
    explicit TagCheckChannel(int32_t logch) : CDspChannel(kLogchDdc[logch]), _logch(logch) {}

    bool IsSingleChannel() override { return !kLogchPair[_logch]; }

    void ProcessInputData(int32_t* s, uint32_t n, uint32_t inputs) override
    {
        const uint32_t want = kLogchPair[_logch] ? 2u : 1u;
        if (inputs != want || n != expectedSamples.load()) {
            errors.fetch_add(1);
            return;
        }
        const uint32_t first = EmuTagCounter(s[0]);
        const uint64_t count = packets.load(std::memory_order_relaxed);
        if (count == 0) {
            _nextSample = first;
            firstPacket.store(static_cast<int64_t>(first / n));
        } else if (first != _next) {
            const uint32_t missing = (first - _next) & EMU_TAG_COUNTER_MASK;
            gaps.fetch_add(1);
            gapSamples.fetch_add(missing);
            gapRuns.emplace_back(_nextSample / n, missing / n);
            _nextSample += missing;
        }
        const int d0 = kLogchDdc[_logch];
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t k = 0; k < inputs; ++k) {
                const int32_t* w = s + (i * inputs + k) * 2;
                if (w[0] != EmuTaggedWord(d0 + static_cast<int>(k), 0, first + i) ||
                    w[1] != EmuTaggedWord(d0 + static_cast<int>(k), 1, first + i)) {
                    errors.fetch_add(1);
                    i = n;
                    break;
                }
            }
        }
        _next = (first + n) & EMU_TAG_COUNTER_MASK;
        lastPacket.store(static_cast<int64_t>(_nextSample / n));
        _nextSample += n;
        if (count < _arrivalNs.size())
            _arrivalNs[count] = Clock::now().time_since_epoch().count();
        packets.fetch_add(1, std::memory_order_release);
        if (count < delayedPackets.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
    }

    using CDspChannel::Reset;
    void Reset(uint32_t samples)
    {
        CCritSecGuard g(_pCritSec);
        expectedSamples.store(samples);
        packets.store(0);
        errors.store(0);
        gaps.store(0);
        gapSamples.store(0);
        firstPacket.store(-1);
        lastPacket.store(-1);
        gapRuns.clear();
        _next = 0;
        _nextSample = 0;
    }

    // Packets per second between two blocks that reached the user with the
    // least delay: one of the first third after the warm-up and one of the
    // last third. A block arrives when the transfer holding it completes,
    // some time after the board made it; the first blocks can come late and
    // then in a short catch-up burst, and on a busy machine any block can be
    // late by a scheduling delay. The block whose arrival lies lowest against
    // the nominal pace (the last of a transfer that completed at once) marks
    // the board's own time. Read after the stream has stopped.
    static constexpr uint64_t kRateWarmup = 8;
    double Rate() const
    {
        const uint64_t n = std::min<uint64_t>(packets.load(std::memory_order_acquire), _arrivalNs.size());
        if (n < kRateWarmup + 6)
            return 0.0;
        const uint64_t third = (n - kRateWarmup) / 3;
        const double packetNs = 8192.0 * 1e3;  // 2048 samples a packet at the nominal pace
        const auto lowest = [&](uint64_t from, uint64_t to) {
            uint64_t best = from;
            for (uint64_t k = from; k < to; ++k)
                if (static_cast<double>(_arrivalNs[k]) - k * packetNs <
                    static_cast<double>(_arrivalNs[best]) - best * packetNs)
                    best = k;
            return best;
        };
        const uint64_t k1 = lowest(kRateWarmup, kRateWarmup + third);
        const uint64_t k2 = lowest(n - third, n);
        const double secs = static_cast<double>(_arrivalNs[k2] - _arrivalNs[k1]) * 1e-9;
        return secs > 0 ? static_cast<double>(k2 - k1) / secs : 0.0;
    }

    std::atomic<uint32_t> expectedSamples{0};
    std::atomic<uint64_t> packets{0};
    std::atomic<uint64_t> errors{0};
    std::atomic<uint64_t> gaps{0};
    std::atomic<uint64_t> gapSamples{0};
    // The board's numbers of the first and the last packet received (-1:
    // none yet), counted past the wrap of the sample counter.
    std::atomic<int64_t> firstPacket{-1};
    std::atomic<int64_t> lastPacket{-1};
    // The runs of packets missing between them; read after the stream
    // stopped.
    PacketRuns gapRuns;
    // The first delayedPackets blocks each take delayMs: a host falling behind.
    std::atomic<int> delayMs{0};
    std::atomic<uint64_t> delayedPackets{0};

private:
    int32_t _logch;
    uint32_t _next = 0;
    uint64_t _nextSample = 0;  // _next, not wrapped
    // Arrival of each block (steady clock, ns), written by the block's
    // thread before the packet count that publishes it.
    std::array<int64_t, 4096> _arrivalNs{};
};

inline void SetEnables(GuiStatus& s, unsigned logchMask, int rate)
{
    uint8_t* en[LOGCH_COUNT] = {&s.hf1Enable, &s.hf2Enable, &s.hf12Enable, &s.vhf1Enable, &s.vhf2Enable,
                                &s.vhf12Enable};
    for (int l = 0; l < LOGCH_COUNT; ++l)
        *en[l] = (logchMask >> l) & 1u;
    s.srchanidx = rate;
}

class StreamTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        for (int l = 0; l < LOGCH_COUNT; ++l)
            users[l] = std::make_unique<TagCheckChannel>(l);
        ds->_pUserCB = UserCallback;
        for (int l = 0; l < LOGCH_COUNT; ++l)
            ASSERT_TRUE(ds->_DemuxSetUser(l, users[l].get()));
    }
    void TearDown() override
    {
        BoardTest::TearDown();  // the data source goes first: no block after this
        for (auto& u : users)
            u.reset();
    }

    void OpenStreaming(EmuPacing pacing, EmuBoardConfig cfg = {})
    {
        cfg.dataMode = EmuDataMode::Tagged;
        cfg.pacing = pacing;
        OpenBoard(cfg);
    }

    void ResetUsers()
    {
        for (auto& u : users)
            u->Reset(2048u << gs.srchanidx);
    }

    // Waits until the condition holds; false on time-out.
    template <class Pred>
    static bool WaitUntil(Pred holds, int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!holds()) {
            if (Clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Whether every user of the mask meets the condition.
    template <class Pred>
    bool AllUsers(unsigned mask, Pred meets) const
    {
        for (int l = 0; l < LOGCH_COUNT; ++l)
            if (((mask >> l) & 1u) && !meets(*users[l]))
                return false;
        return true;
    }

    // Waits until every enabled user has at least n packets.
    bool WaitPackets(unsigned mask, uint64_t n, int timeoutMs)
    {
        return WaitUntil([&] { return AllUsers(mask, [&](const TagCheckChannel& u) { return u.packets.load() >= n; }); },
                         timeoutMs);
    }

    // Waits until every enabled user has received the last packet the board
    // has handed over so far (however late a loaded machine delivers it).
    bool WaitHandedOver(unsigned mask, int timeoutMs)
    {
        uint64_t last = 0;
        if (!board().LastSentPacket(&last))
            return false;
        const auto reached = [&](const TagCheckChannel& u) {
            return u.lastPacket.load() >= static_cast<int64_t>(last);
        };
        return WaitUntil([&] { return AllUsers(mask, reached); }, timeoutMs);
    }

    // Read after the stream stopped: the user received, in order and
    // unchanged, every packet the board handed over from the stream's start
    // to the user's last packet. The packets missing in between are exactly
    // the runs the board itself dropped (none while the host keeps up), and
    // the data source counted just those as lost.
    void ExpectEveryHandedOverPacket(const TagCheckChannel& u, const char* what)
    {
        EXPECT_EQ(u.errors.load(), 0u) << what;
        const int64_t first = u.firstPacket.load(), last = u.lastPacket.load();
        ASSERT_GE(first, 0) << what << ": no packet";
        EXPECT_EQ(first, static_cast<int64_t>(FirstHandedOverAfter(-1))) << what << ": the stream's first packet";
        const PacketRuns dropped = BoardDropsBetween(static_cast<uint64_t>(first), static_cast<uint64_t>(last));
        EXPECT_EQ(u.gapRuns, dropped) << what << ": packets missing (first, count) against the board's drops";
        EXPECT_EQ(u.gapSamples.load(), RunsTotal(dropped) * u.expectedSamples.load()) << what;
        EXPECT_EQ(ds->PacketsLost(), RunsTotal(dropped)) << what << ": the data source's count of lost packets";
        EXPECT_EQ(u.packets.load(), static_cast<uint64_t>(last - first + 1) - RunsTotal(dropped)) << what;
    }

    uint64_t Delivered() const { return ds->_pAcqBlock->nPacketsDelivered.load(); }

    std::unique_ptr<TagCheckChannel> users[LOGCH_COUNT];
};

}  // namespace boardtest
