// The per-frame management of the WSJT-X listeners and forwarders on
// 127.0.0.1: status bits, byte-equal forwarding, a port in use (reported
// once, tried again on a change or after the back-off), refused forward
// destinations (0.0.0.0, an address of this computer at a listening port),
// datagrams from our own forwarders dropped, and the shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <ifaddrs.h>
#include <net/if.h>
#include <thread>

#include "geo/UdpTestUtil.h"
#include "geo/WsjtxTestEncoder.h"
#include "app/settings/AppSettings.h"
#include "geo/udp/GeoUdpManager.h"
#include "geo/udp/JvUdpInput.h"
#include "geo/udp/JvUdpOutput.h"
#include "geo/udp/WsjtxCallerTable.h"
#include "geo/udp/WsjtxMessage.h"

namespace {

using namespace std::chrono_literals;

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

class GeoUdpManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = AppGuiSettingsDefaults();
        // Four free ports for the listeners.
        for (int ch = 0; ch < 4; ++ch) {
            AppGuiWsjtxUdp* b = AppGuiWsjtxBlock(&settings, ch);
            b->nPort = TestFreeUdpPort();
            b->nForwardPort = b->nPort;
        }
        manager.Init();
        for (WsjtxMessage* r : wsjtxMessageReaders)
            r->printMessages = false;
    }
    void TearDown() override
    {
        manager.Shutdown();
        for (WsjtxCallerTable& t : tables) {
            t.callers.clear();
            t.dialFrequency = 0;
        }
    }
    // One frame, its console output returned.
    std::string Frame()
    {
        testing::internal::CaptureStdout();
        GeoUdpManageFrame(&manager, settings, tables, &bits);
        return testing::internal::GetCapturedStdout();
    }
    AppGuiWsjtxUdp* Block(int ch) { return AppGuiWsjtxBlock(&settings, ch); }
    // The callers of a channel's table, read under its busy flag; -1 when
    // the flag was not had.
    int CallerCount(int ch)
    {
        if (WaitWithTimeout(&tables[ch]) != 0)
            return -1;
        const int n = static_cast<int>(tables[ch].callers.size());
        WsjtxReleaseTable(&tables[ch]);
        return n;
    }

    AppGuiSettings settings{};
    GeoUdpManager manager;
    WsjtxCallerTable tables[4];
    uint16_t bits = 0;
};

TEST_F(GeoUdpManagerTest, ListenerAndForwarderCarryTrafficByteForByte)
{
    TestUdpSocket target;
    AppGuiWsjtxUdp* b = Block(1);
    b->bListen = true;
    b->bForward = true;
    std::strcpy(b->szForwardAddr, "127.0.0.1");
    b->nForwardPort = target.Port();
    const std::string out = Frame();
    EXPECT_EQ(out, "UDP client. Listening to port " + std::to_string(b->nPort) +
                       "\nUDP fwd client CH2. Forwarding to 127.0.0.1 port " + std::to_string(target.Port()) + "\n");
    EXPECT_EQ(bits, (1u << 1) | (1u << 5));
    EXPECT_EQ(Frame(), "");   // nothing changes in the next frame

    TestUdpSocket wsjtx;
    const std::vector<WsjtxTestEncoder> sent = {EncodeStatus(TestStatus{}), EncodeDecode(TestDecode{}),
                                               EncodeDecode(TestDecode{})};
    for (const auto& e : sent)
        ASSERT_TRUE(wsjtx.SendTo(static_cast<uint16_t>(b->nPort), e.bytes));
    for (const auto& e : sent) {
        std::vector<uint8_t> got;
        ASSERT_TRUE(target.Receive(&got, 2000));
        EXPECT_EQ(got, e.bytes);
    }
    ASSERT_TRUE(WaitFor([&] {
        if (WaitWithTimeout(&tables[1]) != 0)
            return false;
        const bool done = tables[1].callers.size() == 1 && tables[1].callers[0].count == 2;
        WsjtxReleaseTable(&tables[1]);
        return done;
    }));
    EXPECT_EQ(tables[1].dialFrequency.load(), 14074000u);
    EXPECT_TRUE(tables[0].callers.empty());

    // Listening off: the dial frequency is forgotten, the bit cleared; the
    // forwarder stays open until it is switched off too.
    b->bListen = false;
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(tables[1].dialFrequency.load(), 0u);
    EXPECT_EQ(bits, 1u << 5);
    b->bForward = false;
    Frame();
    EXPECT_EQ(bits, 0u);
    EXPECT_FALSE(manager.slots[1].forwarder->IsOpen());
}

TEST_F(GeoUdpManagerTest, PortInUseIsReportedOnceAndTriedAgainOnAChangeOrAfterTheBackOff)
{
    manager.retryBackoff = std::chrono::hours(1);
    auto taken = std::make_unique<TestUdpSocket>();
    const int takenPort = taken->Port();
    AppGuiWsjtxUdp* b = Block(0);
    b->nPort = takenPort;
    b->bListen = true;
    EXPECT_EQ(Frame(), "UDP CH1 client. Listening to port " + std::to_string(takenPort) + "\nError in UDP CH1 start\n");
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(bits & 1u, 0u);

    // The port comes free: within the back-off the same port is not tried.
    taken.reset();
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(bits & 1u, 0u);

    // Switching it off and on is a change: tried (and reported) at once.
    b->bListen = false;
    EXPECT_EQ(Frame(), "");
    b->bListen = true;
    EXPECT_EQ(Frame(), "UDP CH1 client. Listening to port " + std::to_string(takenPort) + "\n");
    EXPECT_EQ(bits & 1u, 1u);
    b->bListen = false;
    Frame();

    // Another port: tried at once, its failure reported once.
    TestUdpSocket other;
    b->nPort = other.Port();
    b->bListen = true;
    EXPECT_EQ(Frame(), "UDP CH1 client. Listening to port " + std::to_string(other.Port()) + "\nError in UDP CH1 start\n");
    EXPECT_EQ(Frame(), "");
}

TEST_F(GeoUdpManagerTest, AfterTheBackOffTheSamePortIsTriedQuietlyAndItsStartReported)
{
    manager.retryBackoff = std::chrono::milliseconds(0);
    auto taken = std::make_unique<TestUdpSocket>();
    const int port = taken->Port();
    AppGuiWsjtxUdp* b = Block(2);
    b->nPort = port;
    b->bListen = true;
    EXPECT_EQ(Frame(), "UDP CH3 client. Listening to port " + std::to_string(port) + "\nError in UDP CH3 start\n");
    EXPECT_EQ(Frame(), "");   // tried again, quietly
    taken.reset();
    EXPECT_EQ(Frame(), "UDP CH3 client. Listening to port " + std::to_string(port) + "\n");
    EXPECT_EQ(bits & (1u << 2), 1u << 2);
}

TEST_F(GeoUdpManagerTest, ForwardingToAnyAddressIsRefusedAndLoopsNothing)
{
    AppGuiWsjtxUdp* b = Block(2);
    b->bListen = true;
    b->bForward = true;   // default address 0.0.0.0, forward port = listening port
    ASSERT_STREQ(b->szForwardAddr, "0.0.0.0");
    const std::string out = Frame();
    EXPECT_EQ(out, "UDP CH3 client. Listening to port " + std::to_string(b->nPort) +
                       "\nUDP fwd client CH3. Forwarding to 0.0.0.0 port " + std::to_string(b->nForwardPort) +
                       "\nUDP forwarding of channel 3 refused: 0.0.0.0 would reach this computer's own listeners"
                       "\nError in UDP CH3 start\n");
    EXPECT_EQ(bits, 1u << 2);
    // Said once, not every frame.
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "");
    EXPECT_FALSE(manager.slots[2].forwarder->IsOpen());

    TestUdpSocket wsjtx;
    ASSERT_TRUE(wsjtx.SendTo(static_cast<uint16_t>(b->nPort), EncodeStatus(TestStatus{}).bytes));
    TestDecode d;
    ASSERT_TRUE(wsjtx.SendTo(static_cast<uint16_t>(b->nPort), EncodeDecode(d).bytes));
    ASSERT_TRUE(WaitFor([&] { return CallerCount(2) == 1; }));
    // A copy of the decode looped back by a forwarder would have been sent
    // while the decode was handled, so it waits in the listener's queue
    // before a status sent now; once that status is taken, the copy would
    // have been handled too.
    TestStatus last;
    last.dialFrequency = 7074000;
    ASSERT_TRUE(wsjtx.SendTo(static_cast<uint16_t>(b->nPort), EncodeStatus(last).bytes));
    ASSERT_TRUE(WaitFor([&] { return tables[2].dialFrequency.load() == 7074000u; }));
    ASSERT_EQ(WaitWithTimeout(&tables[2]), 0);
    ASSERT_EQ(tables[2].callers.size(), 1u);
    EXPECT_EQ(tables[2].callers[0].count, 1);   // heard once, never again
    WsjtxReleaseTable(&tables[2]);
    EXPECT_EQ(manager.slots[2].forwarder->BytesSent(), 0u);
}

TEST_F(GeoUdpManagerTest, LoopbackAtAnyListeningPortIsRefused)
{
    for (int listener = 0; listener < 4; ++listener) {
        SCOPED_TRACE(listener);
        AppGuiWsjtxUdp* b = Block(3);
        b->bForward = true;
        std::strcpy(b->szForwardAddr, "127.0.0.1");
        b->nForwardPort = Block(listener)->nPort;
        Frame();
        EXPECT_EQ(bits & (1u << 7), 0u);
        EXPECT_NE(GeoForwardRefusal("127.8.9.10", b->nForwardPort, settings), nullptr);
    }
    EXPECT_NE(GeoForwardRefusal("localhost", 2000, settings), nullptr);
    EXPECT_NE(GeoForwardRefusal("10.0.0.1", 0, settings), nullptr);
    // Another port on loopback is fine.
    TestUdpSocket target;
    Block(3)->nForwardPort = target.Port();
    Frame();
    EXPECT_EQ(bits & (1u << 7), 1u << 7);
}

TEST_F(GeoUdpManagerTest, AnyAddressOfThisComputerAtAListeningPortIsRefused)
{
    for (int ch = 0; ch < 4; ++ch)
        Block(ch)->nPort = 2237 + ch;   // nothing listens in this test
    const int listening = 2238;
    const auto addr = [](const char* text) {
        in_addr a{};
        inet_pton(AF_INET, text, &a);
        return a;
    };
    const std::vector<in_addr> local = {addr("127.0.0.1"), addr("192.0.2.7"), addr("10.20.30.40")};
    struct Case {
        const char* address;
        int port;
        bool refused;
    };
    const Case cases[] = {
        {"192.0.2.7", 2237, true},   {"192.0.2.7", 2240, true},  {"10.20.30.40", 2238, true},
        {"127.0.0.1", 2239, true},   {"127.0.0.2", 2238, true},  {"192.0.2.7", 2300, false},
        {"192.0.2.8", 2238, false},  {"10.20.30.41", 2237, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeoForwardRefusal(c.address, c.port, settings, local) != nullptr, c.refused)
            << c.address << ":" << c.port;

    // The computer's own interfaces, read independently.
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    int tried = 0;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        SCOPED_TRACE(text);
        EXPECT_NE(GeoForwardRefusal(text, listening, settings), nullptr);
        // Through the frame: the forwarder of channel 1 stays closed.
        AppGuiWsjtxUdp* b = Block(0);
        b->bForward = true;
        std::strcpy(b->szForwardAddr, text);
        b->nForwardPort = listening;
        const std::string out = Frame();
        EXPECT_NE(out.find("refused"), std::string::npos) << out;
        EXPECT_EQ(bits & (1u << 4), 0u);
        b->bForward = false;
        Frame();
        ++tried;
    }
    freeifaddrs(list);
    EXPECT_GT(tried, 0);
}

TEST_F(GeoUdpManagerTest, DatagramsFromOurOwnForwardersAreDroppedByTheListeners)
{
    // Channel 2's forwarder opens towards a port no listener uses yet; then
    // channel 1 is moved to that port: a loop the refusal could not see.
    AppGuiWsjtxUdp* from = Block(1);
    AppGuiWsjtxUdp* to = Block(0);
    const int loopPort = TestFreeUdpPort();
    from->bListen = true;
    from->bForward = true;
    std::strcpy(from->szForwardAddr, "127.0.0.1");
    from->nForwardPort = loopPort;
    Frame();
    ASSERT_EQ(bits, (1u << 1) | (1u << 5));
    to->nPort = loopPort;
    to->bListen = true;
    Frame();
    ASSERT_EQ(bits & 1u, 1u);

    TestUdpSocket wsjtx;
    TestStatus status;
    ASSERT_TRUE(wsjtx.SendTo(static_cast<uint16_t>(from->nPort), EncodeStatus(status).bytes));
    ASSERT_TRUE(WaitFor([&] { return tables[1].dialFrequency.load() == 14074000u; }));
    ASSERT_TRUE(WaitFor([&] { return manager.slots[1].forwarder->BytesSent() > 0; }));
    // Channel 1 handled the forwarded copy by dropping it.
    ASSERT_TRUE(WaitFor([&] { return manager.slots[0].context.ownDropped.load() == 1u; }));
    EXPECT_EQ(tables[0].dialFrequency.load(), 0u);   // channel 1 did not take it

    // WSJT-X itself still reaches channel 1 at that port; its status comes
    // after the forwarded copy, which was dropped once and only once.
    TestStatus own;
    own.dialFrequency = 7074000;
    ASSERT_TRUE(wsjtx.SendTo(static_cast<uint16_t>(loopPort), EncodeStatus(own).bytes));
    EXPECT_TRUE(WaitFor([&] { return tables[0].dialFrequency.load() == 7074000u; }));
    EXPECT_EQ(manager.slots[0].context.ownDropped.load(), 1u);
}

TEST_F(GeoUdpManagerTest, NewForwardDestinationNeedsOffAndOn)
{
    TestUdpSocket first, second;
    AppGuiWsjtxUdp* b = Block(0);
    b->bForward = true;
    std::strcpy(b->szForwardAddr, "127.0.0.1");
    b->nForwardPort = first.Port();
    Frame();
    b->nForwardPort = second.Port();
    Frame();
    EXPECT_EQ(ntohs(manager.slots[0].forwarder->Destination().sin_port), first.Port());
    b->bForward = false;
    Frame();
    b->bForward = true;
    Frame();
    EXPECT_EQ(ntohs(manager.slots[0].forwarder->Destination().sin_port), second.Port());
}

TEST_F(GeoUdpManagerTest, ShutdownStopsEverythingAndForgetsTheDialFrequency)
{
    for (int ch = 0; ch < 4; ++ch)
        Block(ch)->bListen = true;
    Frame();
    ASSERT_EQ(bits, 0x0Fu);
    TestUdpSocket wsjtx;
    ASSERT_TRUE(wsjtx.SendTo(static_cast<uint16_t>(Block(3)->nPort), EncodeStatus(TestStatus{}).bytes));
    ASSERT_TRUE(WaitFor([&] { return tables[3].dialFrequency.load() == 14074000u; }));
    const auto t0 = std::chrono::steady_clock::now();
    manager.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_EQ(tables[3].dialFrequency.load(), 0u);
    for (const UdpChannelSlot& s : manager.slots) {
        EXPECT_EQ(s.input, nullptr);
        EXPECT_EQ(s.forwarder, nullptr);
    }
    for (WsjtxMessage* r : wsjtxMessageReaders)
        EXPECT_EQ(r, nullptr);
    // The ports are free again.
    TestUdpSocket again(static_cast<uint16_t>(Block(3)->nPort));
    EXPECT_TRUE(again.Bound());
}

}  // namespace
