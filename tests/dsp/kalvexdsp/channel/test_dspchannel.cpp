// The channel interface's lock: construction, re-entrancy for its owner,
// exclusion of other threads and the scoped guard.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dsp/kalvexdsp/channel/DspChannel.h"

namespace {

// A channel that records the blocks it is given.
class RecordingChannel : public CDspChannelSingle {
public:
    explicit RecordingChannel(int32_t idx) : CDspChannelSingle(idx) {}

    void Reset() override { resets++; }
    void ProcessInputData(int32_t* samples, uint32_t nSamplesPerInput, uint32_t nInputs) override
    {
        // Called with the lock held: another thread must not get it now.
        std::atomic<bool> otherGotIt{false};
        std::thread probe([&] {
            if (TryEnterCriticalSection(_pCritSec)) {
                otherGotIt = true;
                LeaveCriticalSection(_pCritSec);
            }
        });
        probe.join();
        if (otherGotIt)
            lockViolations++;
        blocks++;
        lastSamplesPerInput = nSamplesPerInput;
        lastInputs = nInputs;
        lastFirst = samples != nullptr ? samples[0] : 0;
    }
    void ReservedOp7() override {}
    void ReservedOp8() override {}
    void UpdateSubchDemodulator(int, bool) override {}
    void UpdateSubchFrequencyShift(int, double) override {}

    int resets = 0;
    int blocks = 0;
    int lockViolations = 0;
    uint32_t lastSamplesPerInput = 0;
    uint32_t lastInputs = 0;
    int32_t lastFirst = 0;
};

TEST(DspChannel, ConstructionStoresTheIndexAndCreatesTheLock)
{
    for (int32_t idx : {0, 1, 2, 3}) {
        SCOPED_TRACE(idx);
        auto ch = std::make_unique<RecordingChannel>(idx);
        EXPECT_EQ(ch->_channelIdx, idx);
        ASSERT_NE(ch->_pCritSec, nullptr);
        EXPECT_TRUE(ch->IsSingleChannel());
        // Free after construction.
        EXPECT_TRUE(TryEnterCriticalSection(ch->_pCritSec));
        LeaveCriticalSection(ch->_pCritSec);
    }
    // Many channels built and destroyed, each with a lock of its own.
    std::vector<std::unique_ptr<RecordingChannel>> channels;
    for (int i = 0; i < 64; ++i)
        channels.push_back(std::make_unique<RecordingChannel>(i % 4));
    for (size_t i = 1; i < channels.size(); ++i)
        EXPECT_NE(channels[i]->_pCritSec, channels[i - 1]->_pCritSec);
    channels.clear();
}

TEST(DspChannel, DefaultOperationsDoNothing)
{
    RecordingChannel ch(2);
    CDspChannel& base = ch;
    base.Start();
    base.Stop();
    std::vector<float> cir(2048, 1.5f);
    base.GetCIR(cir.data());
    for (float v : cir)
        ASSERT_EQ(v, 1.5f);
    base.Reset();
    EXPECT_EQ(ch.resets, 1);
    EXPECT_EQ(ch.blocks, 0);
}

TEST(DspChannel, LockIsReentrantForItsOwner)
{
    RecordingChannel ch(0);
    ch.Lock();
    ch.Lock();
    EnterCriticalSection(ch._pCritSec);
    EXPECT_TRUE(TryEnterCriticalSection(ch._pCritSec));
    LeaveCriticalSection(ch._pCritSec);
    LeaveCriticalSection(ch._pCritSec);
    ch.Unlock();

    // Still held once: another thread cannot enter.
    std::atomic<bool> other{true};
    std::thread t([&] { other = TryEnterCriticalSection(ch._pCritSec) != FALSE; });
    t.join();
    EXPECT_FALSE(other.load());

    ch.Unlock();
    std::thread t2([&] {
        other = TryEnterCriticalSection(ch._pCritSec) != FALSE;
        if (other)
            LeaveCriticalSection(ch._pCritSec);
    });
    t2.join();
    EXPECT_TRUE(other.load());
}

// Whether a thread other than the caller can take the channel's lock now.
bool OtherThreadCanEnter(CDspChannel& ch)
{
    std::atomic<bool> entered{false};
    std::thread t([&] {
        entered = TryEnterCriticalSection(ch._pCritSec) != FALSE;
        if (entered)
            LeaveCriticalSection(ch._pCritSec);
    });
    t.join();
    return entered.load();
}

TEST(DspChannel, ScopedGuardHoldsTheLockUntilItsScopeEndsAlsoByAnException)
{
    RecordingChannel ch(2);
    {
        KalvexChannelLock outer(&ch);
        EXPECT_FALSE(OtherThreadCanEnter(ch));
        {
            // Nested on the same thread (a setter calling another setter).
            KalvexChannelLock inner(&ch);
            EXPECT_FALSE(OtherThreadCanEnter(ch));
        }
        // The inner guard left once; the outer one still holds the lock.
        EXPECT_FALSE(OtherThreadCanEnter(ch));
    }
    EXPECT_TRUE(OtherThreadCanEnter(ch));
    // A scope left by an exception releases the lock too.
    try {
        KalvexChannelLock lock(&ch);
        throw std::runtime_error("processing failed");
    } catch (const std::runtime_error&) {
        EXPECT_TRUE(OtherThreadCanEnter(ch));
    }
}

TEST(DspChannel, SecondThreadWaitsWhileTheLockIsHeld)
{
    RecordingChannel ch(1);
    ch.Lock();
    std::atomic<bool> entered{false};
    std::thread gui([&] {
        CCritSecGuard guard(ch._pCritSec);
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(entered.load());
    ch.Unlock();
    gui.join();
    EXPECT_TRUE(entered.load());
}

TEST(DspChannel, BlocksDeliveredUnderTheLockAreSerialisedWithOtherCallers)
{
    RecordingChannel ch(3);
    std::vector<int32_t> block(2 * 2048, 0);
    block[0] = 1234;

    // One thread delivers blocks as the data source does (enter, process,
    // leave) while another reads the channel under the same lock.
    std::atomic<bool> stop{false};
    std::atomic<int> readerOverlaps{0};
    std::atomic<bool> inBlock{false};
    std::thread reader([&] {
        while (!stop.load()) {
            EnterCriticalSection(ch._pCritSec);
            if (inBlock.load())
                readerOverlaps++;
            (void)ch.blocks;
            LeaveCriticalSection(ch._pCritSec);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 50; ++i) {
        EnterCriticalSection(ch._pCritSec);
        inBlock = true;
        ch.ProcessInputData(block.data(), 2048, 1);
        inBlock = false;
        LeaveCriticalSection(ch._pCritSec);
    }
    stop = true;
    reader.join();

    EXPECT_EQ(ch.blocks, 50);
    EXPECT_EQ(ch.lockViolations, 0);
    EXPECT_EQ(readerOverlaps.load(), 0);
    EXPECT_EQ(ch.lastSamplesPerInput, 2048u);
    EXPECT_EQ(ch.lastInputs, 1u);
    EXPECT_EQ(ch.lastFirst, 1234);
}

} // namespace
