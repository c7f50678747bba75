// The demultiplexer under concurrency: one thread streams packets through
// __DemuxUser and UserCallback, one locks the channels as the GUI does, one
// swaps the user of a logical channel. Nothing is lost and no block is
// processed while the GUI holds the channel's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "demux_fakes.h"
#include "source/AcquisitionBlock.h"
#include "source/DataSourceOrvane.h"

using namespace demuxtest;

namespace {

constexpr int32_t kSamples = 2048; // rate index 0

// Checks every block as it arrives and keeps only counts: which packets it
// saw, whether the GUI was inside the lock, whether the content was wrong.
class CheckingChannel : public CDspChannel {
public:
    CheckingChannel(int32_t idx, int ddc, int32_t packets) : CDspChannel(idx), _ddc(ddc), seen(packets)
    {
        for (auto& s : seen)
            s.store(0);
    }

    bool IsSingleChannel() override { return true; }
    void ProcessInputData(int32_t* samples, uint32_t n, uint32_t inputs) override
    {
        if (guiInside.load())
            overlaps.fetch_add(1);
        if (n != static_cast<uint32_t>(kSamples) || inputs != 1) {
            badBlocks.fetch_add(1);
            return;
        }
        const uint32_t base = TagCounter(samples[0]);
        const int32_t packet = static_cast<int32_t>(base / kSamples);
        int bad = (base % kSamples != 0 || packet >= static_cast<int32_t>(seen.size())) ? 1 : 0;
        for (int32_t k = 0; k < kSamples && bad == 0; ++k) {
            bad += samples[2 * k] != Tag(_ddc, 0, base + static_cast<uint32_t>(k)) ? 1 : 0;
            bad += samples[2 * k + 1] != Tag(_ddc, 1, base + static_cast<uint32_t>(k)) ? 1 : 0;
        }
        if (bad != 0) {
            badBlocks.fetch_add(1);
            return;
        }
        if (packet <= lastPacket)
            outOfOrder.fetch_add(1);
        lastPacket = packet;
        seen[static_cast<size_t>(packet)].fetch_add(1);
        blocks.fetch_add(1);
    }

    // What the GUI does: take the lock, read, leave.
    void GuiRead()
    {
        Lock();
        guiInside.store(true);
        std::this_thread::yield();
        guiInside.store(false);
        Unlock();
    }

    std::atomic<bool> guiInside{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> badBlocks{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<int> blocks{0};
    int32_t lastPacket = -1; // only touched under the channel lock

private:
    int _ddc;

public:
    std::vector<std::atomic<int>> seen;
};

} // namespace

TEST(DemuxThreading, StreamWhileGuiLocksAndUsersSwap)
{
    constexpr int32_t kMinPackets = 400;
    constexpr int32_t kMaxPackets = 20000;
    constexpr int kSwaps = 200;

    GuiStatus status = GuiStatusDefaults();
    status.hf1Enable = 1;
    status.vhf1Enable = 1;
    status.srchanidx = 0;
    CDataSourceOrvane ds(&status);
    ASSERT_EQ(ds._AllocDemuxBuffers(), 0);
    ds._pUserCB = UserCallback;

    CheckingChannel stable(0, KX4CH_HF1, kMaxPackets);
    CheckingChannel swapA(2, KX4CH_VHF1, kMaxPackets);
    CheckingChannel swapB(2, KX4CH_VHF1, kMaxPackets);
    ASSERT_TRUE(ds._DemuxSetUser(LOGCH_HF1, &stable));
    ASSERT_TRUE(ds._DemuxSetUser(LOGCH_VHF1, &swapA));
    ASSERT_EQ(ds._DemuxSetup(), 2);
    AcquisitionBlock* block = ds._pAcqBlock;

    std::atomic<bool> swapsDone{false};
    std::atomic<bool> streamDone{false};
    std::atomic<int32_t> streamed{0};

    std::thread sampleThread([&] {
        std::vector<uint8_t> packet;
        int32_t p = 0;
        while (p < kMaxPackets && (p < kMinPackets || !swapsDone.load())) {
            packet = BuildPacket({KX4CH_HF1, KX4CH_VHF1}, kSamples, static_cast<uint32_t>(p) * kSamples);
            __DemuxUser(packet.data(), static_cast<uint32_t>(packet.size()), block->demuxTable, block->nDemuxRows,
                        block->pUserCB);
            ++p;
        }
        streamed.store(p);
        streamDone.store(true);
    });
    std::thread guiThread([&] {
        while (!streamDone.load()) {
            stable.GuiRead();
            swapA.GuiRead();
            swapB.GuiRead();
        }
    });
    std::thread swapThread([&] {
        for (int i = 0; i < kSwaps && !streamDone.load(); ++i) {
            ds._DemuxSetUser(LOGCH_VHF1, (i % 2 == 0) ? static_cast<CDspChannel*>(&swapB) : &swapA);
            // Spread the swaps over the stream.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        swapsDone.store(true);
    });
    sampleThread.join();
    swapThread.join();
    guiThread.join();

    const int32_t n = streamed.load();
    ASSERT_GE(n, kMinPackets);
    // The stable user got every packet once, in order, never beside the GUI.
    EXPECT_EQ(stable.blocks.load(), n);
    EXPECT_EQ(stable.outOfOrder.load(), 0);
    EXPECT_EQ(stable.badBlocks.load(), 0);
    EXPECT_EQ(stable.overlaps.load(), 0);
    int missing = 0;
    for (int32_t p = 0; p < n; ++p)
        missing += stable.seen[static_cast<size_t>(p)].load() == 1 ? 0 : 1;
    EXPECT_EQ(missing, 0);

    // The swapped channel's packets each went to exactly one of its users.
    EXPECT_EQ(swapA.blocks.load() + swapB.blocks.load(), n);
    EXPECT_EQ(swapA.badBlocks.load() + swapB.badBlocks.load(), 0);
    EXPECT_EQ(swapA.overlaps.load() + swapB.overlaps.load(), 0);
    int wrong = 0;
    for (int32_t p = 0; p < n; ++p)
        wrong += (swapA.seen[static_cast<size_t>(p)].load() + swapB.seen[static_cast<size_t>(p)].load()) == 1 ? 0 : 1;
    EXPECT_EQ(wrong, 0);
}
