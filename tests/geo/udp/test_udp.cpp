// UDP listener and forwarder on 127.0.0.1: datagrams reach the callback and
// the forward destination byte for byte; refused destinations, ports in use,
// restarts and oversize datagrams.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include "geo/UdpTestUtil.h"
#include "geo/udp/JvUdpInput.h"
#include "geo/udp/JvUdpOutput.h"

namespace {

using namespace std::chrono_literals;

// Records every datagram the listener hands over, and the byte after it.
struct Recorder {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<int> bytesAfterWritable;
    std::atomic<int> count{0};

    static void Callback(void* user, CJvUdpInput*, char* data, int32_t length)
    {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->datagrams.emplace_back(data, data + length);
        data[length] = '\0';   // the byte after the datagram is ours
        self->bytesAfterWritable.push_back(1);
        self->count.fetch_add(1);
    }
};

template <class Pred>
bool WaitFor(Pred pred, int ms = 3000)
{
    for (int i = 0; i < ms; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}

std::vector<uint8_t> Bytes(std::size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

TEST(UdpListener, ReceivesDatagramsByteForByte)
{
    Recorder rec;
    CJvUdpInput in;
    ASSERT_EQ(in.Start(0, &Recorder::Callback, &rec), 1);
    ASSERT_TRUE(in.IsOpen());
    const uint16_t port = in.BoundPort();
    ASSERT_NE(port, 0);

    TestUdpSocket sender;
    const std::vector<std::vector<uint8_t>> sent = {Bytes(1, 3), Bytes(0, 0), Bytes(1400, 9), Bytes(65507, 1)};
    for (const auto& d : sent)
        ASSERT_TRUE(sender.SendTo(port, d));
    ASSERT_TRUE(WaitFor([&] { return rec.count.load() == 4; }));
    std::lock_guard<std::mutex> guard(rec.lock);
    ASSERT_EQ(rec.datagrams.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(rec.datagrams[i], sent[i]) << "datagram " << i;
    EXPECT_EQ(ntohs(in.FromAddress().sin_port), sender.Port());
    EXPECT_EQ(in.DroppedOversize(), 0u);
}

TEST(UdpListener, PortInUseFailsAndStaysClosed)
{
    TestUdpSocket other;   // bound to 127.0.0.1 only: a wildcard bind still conflicts
    ASSERT_TRUE(other.Bound());
    CJvUdpInput in;
    Recorder rec;
    EXPECT_EQ(in.Start(other.Port(), &Recorder::Callback, &rec), 0);
    EXPECT_FALSE(in.IsOpen());
    in.Stop();   // nothing to stop
}

TEST(UdpListener, StartOnOpenListenerEndsItAndFails)
{
    Recorder rec;
    CJvUdpInput in;
    ASSERT_EQ(in.Start(0, &Recorder::Callback, &rec), 1);
    const uint16_t port = in.BoundPort();
    EXPECT_EQ(in.Start(port, &Recorder::Callback, &rec), 0);
    EXPECT_FALSE(in.IsOpen());
    // It can be started again afterwards, on the same port.
    ASSERT_EQ(in.Start(port, &Recorder::Callback, &rec), 1);
    TestUdpSocket sender;
    ASSERT_TRUE(sender.SendTo(port, Bytes(10, 1)));
    EXPECT_TRUE(WaitFor([&] { return rec.count.load() == 1; }));
}

TEST(UdpListener, StopWakesTheReceiveThreadAndFreesThePort)
{
    // The receive thread waits up to half an hour for a datagram: a stop
    // that returns before that woke it (a stop left to the wait's end would
    // hold the test beyond its time-out).
    constexpr int32_t kWaitMicroseconds = 1800 * 1000000;
    Recorder rec;
    CJvUdpInput in(CJvUdpInput::kDefaultBufferSize, kWaitMicroseconds);
    ASSERT_EQ(in.Start(0, &Recorder::Callback, &rec), 1);
    const uint16_t port = in.BoundPort();
    // The thread is in its wait once it has handled a datagram.
    TestUdpSocket sender;
    ASSERT_TRUE(sender.SendTo(port, Bytes(10, 1)));
    ASSERT_TRUE(WaitFor([&] { return rec.count.load() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    in.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::microseconds(kWaitMicroseconds));
    EXPECT_FALSE(in.IsOpen());
    in.Stop();   // again: nothing to do
    TestUdpSocket rebind(port);
    EXPECT_TRUE(rebind.Bound());
}

TEST(UdpListener, OversizeDatagramIsDroppedAndListeningGoesOn)
{
    Recorder rec;
    CJvUdpInput in(101);   // 100 bytes and the terminator
    ASSERT_EQ(in.Start(0, &Recorder::Callback, &rec), 1);
    TestUdpSocket sender;
    ASSERT_TRUE(sender.SendTo(in.BoundPort(), Bytes(101, 1)));
    ASSERT_TRUE(sender.SendTo(in.BoundPort(), Bytes(100, 2)));
    ASSERT_TRUE(WaitFor([&] { return rec.count.load() == 1; }));
    EXPECT_EQ(in.DroppedOversize(), 1u);
    EXPECT_TRUE(in.IsOpen());
    std::lock_guard<std::mutex> guard(rec.lock);
    EXPECT_EQ(rec.datagrams[0], Bytes(100, 2));
}

TEST(UdpForwarder, SendsByteEqualToTheDestination)
{
    TestUdpSocket target;
    CJvUdpOutput out;
    ASSERT_EQ(out.Init("127.0.0.1", target.Port()), 1);
    const auto d = Bytes(777, 5);
    EXPECT_EQ(out.Send(d.data(), static_cast<int32_t>(d.size())), 1);
    std::vector<uint8_t> got;
    ASSERT_TRUE(target.Receive(&got, 2000));
    EXPECT_EQ(got, d);
    EXPECT_EQ(out.BytesSent(), 777u);
}

TEST(UdpForwarder, InitOnOpenForwarderKeepsTheOldDestination)
{
    TestUdpSocket first, second;
    CJvUdpOutput out;
    ASSERT_EQ(out.Init("127.0.0.1", first.Port()), 1);
    EXPECT_EQ(out.Init("127.0.0.1", second.Port()), 1);
    const auto d = Bytes(20, 1);
    ASSERT_EQ(out.Send(d.data(), 20), 1);
    std::vector<uint8_t> got;
    EXPECT_TRUE(first.Receive(&got, 2000));
    EXPECT_FALSE(second.Receive(&got, 100));
    // After Close the new destination takes effect.
    out.Close();
    ASSERT_EQ(out.Init("127.0.0.1", second.Port()), 1);
    ASSERT_EQ(out.Send(d.data(), 20), 1);
    EXPECT_TRUE(second.Receive(&got, 2000));
}

TEST(UdpForwarder, ClosedSendFailsAndCountsNothing)
{
    CJvUdpOutput out;
    const auto d = Bytes(20, 1);
    EXPECT_EQ(out.Send(d.data(), 20), 0);
    EXPECT_EQ(out.BytesSent(), 0u);
}

TEST(UdpForwarder, RefusesAddressesThatAreNotAUsableDottedIpv4)
{
    const char* refused[] = {"0.0.0.0", "", "localhost", "127.1", "1.2.3", "256.1.1.1", " 1.2.3.4", "1.2.3.4 ",
                             "0x7f.0.0.1", "1.2.3.4.5"};
    for (const char* a : refused) {
        CJvUdpOutput out;
        EXPECT_EQ(out.Init(a, 2237), 0) << a;
        EXPECT_FALSE(out.IsOpen()) << a;
    }
    CJvUdpOutput out;
    EXPECT_EQ(out.Init(nullptr, 2237), 0);
    EXPECT_EQ(out.Init("127.0.0.1", 0), 0);
    EXPECT_EQ(out.Init("127.0.0.1", 65536), 0);
    EXPECT_FALSE(out.IsOpen());
}

TEST(UdpForwarder, CloseWhileAnotherThreadSendsIsSafe)
{
    TestUdpSocket target;
    CJvUdpOutput out;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const auto d = Bytes(64, 1);
        while (!stop.load())
            out.Send(d.data(), 64);
    });
    for (int i = 0; i < 200; ++i) {
        out.Init("127.0.0.1", target.Port());
        out.Close();
    }
    stop = true;
    sender.join();
    EXPECT_FALSE(out.IsOpen());
}

}  // namespace
