// The lock-free buffer queue between the submitting thread and the device
// thread: order, whole frames, buffer accounting, flush, full queue, and a
// two-thread run that checks every byte arrives once and in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/audio/AudioBufferQueue.h"

namespace {

std::vector<uint8_t> Bytes(uint32_t n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = (uint8_t)(first + i);
    return v;
}

}  // namespace

TEST(AudioBufferQueue, ReadsBuffersInOrderAcrossBoundaries)
{
    CAudioBufferQueue q(64, 8, 4);
    ASSERT_TRUE(q.IsValid());
    const auto a = Bytes(8, 0);
    const auto b = Bytes(12, 100);
    ASSERT_EQ(q.Push(a.data(), 8), AUDIO_OK);
    ASSERT_EQ(q.Push(b.data(), 12), AUDIO_OK);
    EXPECT_EQ(q.Queued(), 2u);

    uint8_t out[32] = {};
    // 10 bytes asked: rounded down to whole frames (8).
    EXPECT_EQ(q.Read(out, 10), 8u);
    EXPECT_EQ(std::memcmp(out, a.data(), 8), 0);
    EXPECT_EQ(q.Queued(), 1u) << "the first buffer is played to its end";
    EXPECT_EQ(q.Read(out, 4), 4u);
    EXPECT_EQ(q.Queued(), 1u) << "a buffer partly played still counts";
    EXPECT_EQ(q.Read(out + 4, 32), 8u);
    EXPECT_EQ(std::memcmp(out, b.data(), 12), 0);
    EXPECT_EQ(q.Queued(), 0u);
    EXPECT_EQ(q.Read(out, 32), 0u);
    EXPECT_EQ(q.FramesRead(), 5u);
}

TEST(AudioBufferQueue, RefusesBadBuffers)
{
    CAudioBufferQueue q(64, 4, 4);
    const auto a = Bytes(6, 0);
    struct Case {
        const uint8_t* data;
        uint32_t bytes;
        AudioResult expected;
    } cases[] = {
        {nullptr, 4, AUDIO_E_INVALID_ARG},
        {a.data(), 0, AUDIO_E_INVALID_ARG},
        {a.data(), 6, AUDIO_E_INVALID_ARG},  // not whole frames
        {a.data(), 4, AUDIO_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q.Push(c.data, c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(q.Queued(), 1u);
}

TEST(AudioBufferQueue, FullByBytesOrByBuffers)
{
    {
        CAudioBufferQueue q(16, 16, 4);  // 16 bytes
        const auto a = Bytes(12, 0);
        EXPECT_EQ(q.Push(a.data(), 12), AUDIO_OK);
        EXPECT_EQ(q.Push(a.data(), 8), AUDIO_E_QUEUE_FULL);
        uint8_t out[16];
        EXPECT_EQ(q.Read(out, 8), 8u);
        EXPECT_EQ(q.Push(a.data(), 8), AUDIO_OK) << "room again after reading";
    }
    {
        CAudioBufferQueue q(1024, 2, 4);  // two buffers
        const auto a = Bytes(4, 0);
        EXPECT_EQ(q.Push(a.data(), 4), AUDIO_OK);
        EXPECT_EQ(q.Push(a.data(), 4), AUDIO_OK);
        EXPECT_EQ(q.Push(a.data(), 4), AUDIO_E_QUEUE_FULL);
        EXPECT_EQ(q.Queued(), 2u);
    }
}

TEST(AudioBufferQueue, FlushDropsQueuedBuffersAtOnce)
{
    CAudioBufferQueue q(256, 16, 4);
    const auto a = Bytes(16, 0);
    const auto b = Bytes(8, 200);
    ASSERT_EQ(q.Push(a.data(), 16), AUDIO_OK);
    ASSERT_EQ(q.Push(a.data(), 16), AUDIO_OK);
    uint8_t out[64];
    ASSERT_EQ(q.Read(out, 4), 4u);  // the consumer is inside the first buffer
    q.Flush();
    EXPECT_EQ(q.Queued(), 0u) << "flushed buffers stop counting before the consumer acts";
    ASSERT_EQ(q.Push(b.data(), 8), AUDIO_OK);
    EXPECT_EQ(q.Queued(), 1u);
    EXPECT_TRUE(q.TakeFlush());
    EXPECT_FALSE(q.TakeFlush()) << "one flush is taken once";
    EXPECT_EQ(q.Read(out, 64), 8u);
    EXPECT_EQ(std::memcmp(out, b.data(), 8), 0) << "only the buffer pushed after the flush plays";
    EXPECT_EQ(q.Queued(), 0u);
}

TEST(AudioBufferQueue, FlushOfAnEmptyQueueIsStillReported)
{
    CAudioBufferQueue q(64, 4, 4);
    q.Flush();
    EXPECT_TRUE(q.TakeFlush());
    EXPECT_EQ(q.Queued(), 0u);
}

// One thread pushes numbered bytes in buffers of varying size (retrying when
// full), another reads them in chunks of varying size; every byte must
// arrive exactly once and in order, and Queued never exceeds what was
// pushed and not yet read.
TEST(AudioBufferQueue, TwoThreadsMoveEveryByteOnceInOrder)
{
    CAudioBufferQueue q(4096, 64, 2);
    constexpr uint64_t kTotal = 4000000;  // bytes
    std::atomic<bool> producerDone{false};
    std::atomic<bool> failed{false};

    std::thread producer([&] {
        std::mt19937 rng(1);
        std::vector<uint8_t> buf(1024);
        uint64_t sent = 0;
        while (sent < kTotal) {
            uint32_t n = 2 * (1 + rng() % 400);
            if (sent + n > kTotal)
                n = (uint32_t)(kTotal - sent);
            for (uint32_t i = 0; i < n; ++i)
                buf[i] = (uint8_t)((sent + i) * 7);
            while (q.Push(buf.data(), n) == AUDIO_E_QUEUE_FULL)
                std::this_thread::yield();
            sent += n;
            if (q.Queued() > 64)
                failed = true;
        }
        producerDone = true;
    });

    std::mt19937 rng(2);
    std::vector<uint8_t> out(2048);
    uint64_t got = 0;
    while (got < kTotal) {
        const uint32_t want = 2 * (1 + rng() % 1000);
        const uint32_t n = q.Read(out.data(), want);
        for (uint32_t i = 0; i < n; ++i) {
            if (out[i] != (uint8_t)((got + i) * 7)) {
                failed = true;
                break;
            }
        }
        got += n;
        if (failed)
            break;
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(got, kTotal);
    EXPECT_TRUE(producerDone.load());
    EXPECT_EQ(q.Queued(), 0u);
    EXPECT_EQ(q.FramesRead(), kTotal / 2);
}

// Flushes from the producer while the consumer reads: after each flush and
// the consumer's TakeFlush, no byte pushed before the flush is read. Each
// run stamps its bytes with a generation 1..kRounds that never wraps, so an
// older stamp after a newer one is a replay however far the consumer lags.
TEST(AudioBufferQueue, FlushWhileReadingNeverReplaysOldBytes)
{
    constexpr int kRuns = 16;
    constexpr int kRounds = 250;
    for (int run = 0; run < kRuns; ++run) {
        CAudioBufferQueue q(8192, 128, 2);
        std::atomic<bool> stop{false};
        std::atomic<bool> failed{false};

        std::thread consumer([&] {
            std::vector<uint8_t> out(512);
            uint8_t lastGen = 0;
            while (!stop.load()) {
                q.TakeFlush();
                const uint32_t n = q.Read(out.data(), 512);
                for (uint32_t i = 0; i < n; ++i) {
                    if (out[i] < lastGen)
                        failed = true;
                    lastGen = out[i];
                }
                if (n == 0)
                    std::this_thread::yield();
            }
        });

        std::vector<uint8_t> buf(256);
        for (int round = 0; round < kRounds; ++round) {
            std::fill(buf.begin(), buf.end(), static_cast<uint8_t>(round + 1));
            for (int k = 0; k < 4; ++k)
                q.Push(buf.data(), 256);
            if (round % 3 == 0)
                q.Flush();
        }
        stop = true;
        consumer.join();
        EXPECT_FALSE(failed.load()) << "run " << run;
    }
}
