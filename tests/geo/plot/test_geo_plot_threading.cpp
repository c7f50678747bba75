// A WSJT-X sender at 1000 datagrams per second into a channel's listener
// while the geo plot runs its frames in the headless harness (caller table
// with upkeep and expiry, map item with tooltips, end-of-frame drawings on
// its worker): no busy-flag time-out is reported and the drawings arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "geo/UdpTestUtil.h"
#include "geo/WsjtxTestEncoder.h"
#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/udp/JvUdpInput.h"
#include "geo/udp/JvUdpOutput.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "geo/udp/WsjtxMessage.h"
#include "geo/udp/WsjtxReceive.h"
#include "ui/ImGuiHeadless.h"

namespace {
// Three seconds of datagrams at the sender's pace, drawn over at least this
// many frames.
constexpr int kDatagrams = 3000;
constexpr int kMinFrames = 50;
// The dial frequency the sender reports, and the one of the status sent last.
constexpr uint32_t kDialHz = 14074000;
constexpr uint32_t kLastDialHz = 7074000;
// Waits end here only when the program hangs.
constexpr auto kHangLimit = std::chrono::seconds(120);

std::atomic<int> gDatagrams{0};
void CountingCallback(void* user, CJvUdpInput* in, char* data, int32_t length)
{
    ++gDatagrams;
    onReceiveCb_CH1(user, in, data, length);
}
}  // namespace

TEST(GeoPlotThreading, SenderAtOneThousandDatagramsPerSecond)
{
    appGuiSettings.bQrzLookup = false;
    appGuiSettings.bInvertMouseWheel = false;
    WsjtxCallerTable table;
    NoaaFileExchange exchange;
    WrthList list;
    std::vector<GeoPolygon> polygons(1);
    polygons[0].rings.push_back({{-60, -30}, {60, -30}, {0, 50}});
    WsjtxMessage reader;
    reader.printMessages = false;
    std::atomic<bool> forwarding{false};
    CJvUdpOutput forwarder;
    UdpReceiveContext context;
    context.callerTable = &table;
    context.forwardingOpen = &forwarding;
    context.forwarder = &forwarder;
    CJvUdpInput input;
    ASSERT_EQ(input.Start(0, &CountingCallback, &context), 1);
    wsjtxMessageReaders[0] = &reader;

    auto plot = std::make_unique<AppGuiGEOplot>(0, &polygons, &exchange, &table, &list);
    plot->deleteMsg = 1;
    plot->deleteTimeoutIndex = 0;
    plot->shownSize = ImVec2(600, 300);
    plot->textureWidth = 600;
    plot->textureHeight = 300;

    testing::internal::CaptureStdout();
    std::atomic<bool> senderDone{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        TestUdpSocket socket;
        // Paced at one a millisecond; a sender held up catches up at once.
        auto next = std::chrono::steady_clock::now();
        TestStatus status;
        status.dialFrequency = kDialHz;
        for (int i = 0; i < kDatagrams; ++i) {
            if (i % 100 == 0)
                socket.SendTo(input.BoundPort(), EncodeStatus(status).bytes);
            TestDecode d;
            static const char* const kHeard[] = {"CQ K1ABC FN42", "CQ W9XYZ EN52", "DL1XYZ G4ABC IO91",
                                                 "CQ JA1AAA PM95", "CQ VK2BBB QF56", "CQ ZS6CCC KG33",
                                                 "CQ PY2DDD GG66", "CQ LU1EEE GF05", "CQ UA3FFF KO85",
                                                 "CQ EA1GGG IN53"};
            const char* msg = kHeard[i % 10];
            d.message = msg;
            const std::time_t now = std::time(nullptr);
            std::tm utc{};
            gmtime_r(&now, &utc);
            d.hour = utc.tm_hour;
            d.minute = utc.tm_min;
            d.second = utc.tm_sec;
            socket.SendTo(input.BoundPort(), EncodeDecode(d).bytes);
            ++sent;
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
        senderDone = true;
    });
    ImGuiHeadless gui(ImVec2(1000, 700));
    DmsPosition home{10, 0, 0.0f, 'E', 45, 0, 0.0f, 'N'};
    // Frames run for as long as the sender sends, and at least kMinFrames.
    int frame = 0;
    while (!senderDone || frame < kMinFrames) {
        gui.MoveMouse(ImVec2(static_cast<float>(frame * 7 % 600), static_cast<float>(frame * 3 % 300)));
        gui.Frame([&] {
            plot->DrawMap(ImVec2(0, 0), ImVec2(1, -1), ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
            plot->GeoLocatorTable(ImVec2(900, 300), "HF 1");
        });
        plot->EndOfFrame(600.0f, 300.0f, home);
        ++frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sender.join();
    // The listener has handled (or the kernel dropped) every datagram sent
    // above once it handles a later one: a status with another dial
    // frequency, repeated until seen (a datagram may be dropped).
    {
        TestUdpSocket socket;
        TestStatus last;
        last.dialFrequency = kLastDialHz;
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (table.dialFrequency.load() != kLastDialHz && std::chrono::steady_clock::now() < deadline) {
            socket.SendTo(input.BoundPort(), EncodeStatus(last).bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_EQ(table.dialFrequency.load(), kLastDialHz) << "the listener never handled its last datagram";
    const int port = input.BoundPort();
    size_t heard = 0;
    if (WaitWithTimeout(&table) == 0) {
        heard = table.callers.size();
        WsjtxReleaseTable(&table);
    }
    input.Stop();
    wsjtxMessageReaders[0] = nullptr;
    // The last drawing arrives once the senders are gone.
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (plot->drawer->drawCount.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        plot->EndOfFrame(600.0f, 300.0f, home);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("timeout error"), std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(sent.load(), kDatagrams);
    EXPECT_GT(plot->drawer->drawCount.load(), 0);
    EXPECT_GT(plot->textureUploads, 0);
    EXPECT_GT(heard, 0u) << "port " << port << " datagrams " << gDatagrams.load() << " dial " << table.dialFrequency.load();
}
