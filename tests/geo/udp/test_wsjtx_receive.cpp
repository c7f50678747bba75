// Receive callbacks and caller tables: forwarding, dial frequency, merging
// of repeated callers, table-wide ids, the busy-flag time-out and the table
// cap. Datagrams come from the test encoder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "geo/UdpTestUtil.h"
#include "geo/WsjtxTestEncoder.h"
#include "geo/udp/JvUdpOutput.h"
#include "geo/udp/WsjtxCallerTable.h"
#include "geo/udp/WsjtxMessage.h"
#include "geo/udp/WsjtxReceive.h"

namespace {

// One channel's receive path without sockets: the datagram is copied into a
// buffer with the spare byte after it, as the listener hands it over.
struct Channel {
    WsjtxMessage reader;
    WsjtxCallerTable table;
    std::atomic<bool> forwarding{false};
    CJvUdpOutput forwarder;
    UdpReceiveContext context;
    int index;

    explicit Channel(int i) : index(i)
    {
        reader.printMessages = false;
        context.callerTable = &table;
        context.forwardingOpen = &forwarding;
        context.forwarder = &forwarder;
    }

    void Receive(const WsjtxTestEncoder& e)
    {
        std::vector<char> buf(e.bytes.begin(), e.bytes.end());
        buf.push_back('\x55');
        WsjtxReceiveDatagram(index, &reader, &context, buf.data(), e.Length());
        EXPECT_EQ(buf.back(), '\0');   // the terminator after the datagram
    }
};

WsjtxTestEncoder Decode(const std::string& message, int h, int m, int s, int snr)
{
    TestDecode d;
    d.message = message;
    d.hour = h;
    d.minute = m;
    d.second = s;
    d.snr = snr;
    return EncodeDecode(d);
}

TEST(WsjtxReceive, StatusAloneSetsOnlyTheDialFrequency)
{
    Channel ch(0);
    ch.Receive(EncodeStatus(TestStatus{}));
    EXPECT_EQ(ch.table.dialFrequency.load(), 14074000u);
    EXPECT_TRUE(ch.table.callers.empty());
    // A heartbeat leaves it as the last status set it.
    ch.Receive(EncodeHeartbeat(3, std::string("x"), std::nullopt));
    EXPECT_EQ(ch.table.dialFrequency.load(), 14074000u);
}

TEST(WsjtxReceive, SameCallerTwiceIsOneRecordCountingTwo)
{
    Channel ch(0);
    ch.Receive(EncodeStatus(TestStatus{}));
    ch.Receive(Decode("CQ K1ABC FN42", 10, 0, 0, -10));
    ch.Receive(Decode("W9XYZ K1ABC FN42", 10, 0, 15, -3));
    ASSERT_EQ(ch.table.callers.size(), 1u);
    const WsjtxCallerRecord& r = ch.table.callers[0];
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.firstCall.second, 0);
    EXPECT_EQ(r.lastCall.second, 15);
    EXPECT_EQ(r.snr, -3);
    EXPECT_STREQ(r.called, "CQ");   // kept from the first message
    EXPECT_EQ(r.dialFrequency, 14074000u);
}

TEST(WsjtxReceive, IdsAreTheSmallestFreeNumber)
{
    Channel ch(1);
    ch.Receive(EncodeStatus(TestStatus{}));
    ch.Receive(Decode("CQ K1AAA FN42", 1, 0, 0, 0));
    ch.Receive(Decode("CQ K1BBB FN42", 1, 0, 0, 0));
    ch.Receive(Decode("CQ K1CCC FN42", 1, 0, 0, 0));
    ASSERT_EQ(ch.table.callers.size(), 3u);
    EXPECT_EQ(ch.table.callers[2].id, 3);
    // The plot removes the record with id 2.
    ch.table.callers.erase(ch.table.callers.begin() + 1);
    ch.Receive(Decode("CQ K1DDD FN42", 1, 0, 0, 0));
    ASSERT_EQ(ch.table.callers.size(), 3u);
    EXPECT_STREQ(ch.table.callers[2].caller, "K1DDD");
    EXPECT_EQ(ch.table.callers[2].id, 2);
}

TEST(WsjtxReceive, EveryChannelUpdatesTypeWsprFrequencyAndPower)
{
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        Channel ch(index);
        ch.Receive(EncodeStatus(TestStatus{}));
        ch.Receive(Decode("CQ G4ABC IO91", 1, 0, 0, -5));
        ch.Receive(EncodeWspr(TestWspr{}));
        ASSERT_EQ(ch.table.callers.size(), 1u);
        const WsjtxCallerRecord& r = ch.table.callers[0];
        EXPECT_EQ(r.count, 2);
        EXPECT_EQ(r.type, WSJTX_TYPE_WSPR);
        EXPECT_EQ(r.wsprFrequency, 14097071);
        EXPECT_EQ(r.power, 37);
        EXPECT_EQ(r.snr, -21);
    }
}

TEST(WsjtxReceive, CallerIsClearedAfterEachDatagram)
{
    Channel ch(0);
    ch.Receive(EncodeStatus(TestStatus{}));
    ch.Receive(Decode("CQ K1ABC FN42", 1, 0, 0, 0));
    EXPECT_EQ(ch.reader.callerRecord.caller[0], '\0');
    ch.Receive(EncodeStatus(TestStatus{}));
    ch.Receive(Decode("K1ABC W9XYZ RR73", 1, 0, 0, 0));
    ASSERT_EQ(ch.table.callers.size(), 1u);
    EXPECT_EQ(ch.table.callers[0].count, 1);
}

TEST(WsjtxReceive, BusyTableDropsTheRecordWithOneLinePerDatagram)
{
    Channel ch(2);
    ch.Receive(EncodeStatus(TestStatus{}));
    ASSERT_EQ(WaitWithTimeout(&ch.table), 0);   // another thread holds it
    testing::internal::CaptureStdout();
    const auto t0 = std::chrono::steady_clock::now();
    TestStatus s;
    s.dialFrequency = 7074000;
    ch.Receive(EncodeStatus(s));
    ch.Receive(Decode("CQ K1ABC FN42", 1, 0, 0, 0));
    const auto waited = std::chrono::steady_clock::now() - t0;
    const std::string out = testing::internal::GetCapturedStdout();
    WsjtxReleaseTable(&ch.table);
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(out, "onReceiveCb_CH3. Wait Semaphoro timeout error.\n");
    EXPECT_TRUE(ch.table.callers.empty());
    EXPECT_EQ(ch.table.dialFrequency.load(), 7074000u);   // set before the wait
    EXPECT_EQ(WaitWithTimeout(static_cast<WsjtxCallerTable*>(nullptr)), 160);
}

TEST(WsjtxReceive, FullTableDropsNewCallersWithOneMessage)
{
    Channel ch(0);
    ch.Receive(EncodeStatus(TestStatus{}));
    WsjtxCallerRecord r{};
    for (std::size_t i = 0; i < WsjtxCallerTable::kMaxCallers; ++i) {
        std::snprintf(r.caller, sizeof(r.caller), "C%zu", i);
        r.id = static_cast<int32_t>(i + 1);
        ch.table.callers.push_back(r);
    }
    testing::internal::CaptureStdout();
    ch.Receive(Decode("CQ K1ABC FN42", 1, 0, 0, 0));
    ch.Receive(Decode("CQ K1ABD FN42", 1, 0, 0, 0));
    ch.Receive(Decode("CQ C7 FN42", 1, 0, 0, 0));   // known callers still merge
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ch.table.callers.size(), WsjtxCallerTable::kMaxCallers);
    EXPECT_EQ(out, "WSJT-X caller table full (5000 callers): new callers are dropped\n");
    EXPECT_EQ(ch.table.callers[7].count, 1);
    // With room again the next caller is added.
    ch.table.callers.pop_back();
    ch.Receive(Decode("CQ K1ABC FN42", 1, 0, 0, 0));
    EXPECT_STREQ(ch.table.callers.back().caller, "K1ABC");
    EXPECT_EQ(ch.table.callers.back().id, 5000);
}

TEST(WsjtxReceive, ForwardsUnchangedOnlyWhileForwardingIsOpen)
{
    TestUdpSocket target;
    Channel ch(3);
    ASSERT_EQ(ch.forwarder.Init("127.0.0.1", target.Port()), 1);
    const WsjtxTestEncoder status = EncodeStatus(TestStatus{});
    ch.Receive(status);   // not forwarded: the flag is off
    std::vector<uint8_t> got;
    EXPECT_FALSE(target.Receive(&got, 100));
    ch.forwarding = true;
    const WsjtxTestEncoder decode = Decode("CQ K1ABC FN42", 1, 0, 0, 0);
    ch.Receive(decode);
    ASSERT_TRUE(target.Receive(&got, 2000));
    EXPECT_EQ(got, decode.bytes);
    // Not even a datagram the reader ignores is changed.
    std::vector<uint8_t> junk = {1, 2, 3, 0, 4};
    std::vector<char> buf(junk.begin(), junk.end());
    buf.push_back(0);
    WsjtxReceiveDatagram(3, &ch.reader, &ch.context, buf.data(), 5);
    ASSERT_TRUE(target.Receive(&got, 2000));
    EXPECT_EQ(got, junk);
}

}  // namespace
