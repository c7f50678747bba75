// The emulated board's bulk stream through the USB layer's transfer ring:
// packet layout of tagged words, real-time pacing, overrun, injected transfer
// errors, refused submissions and abort, a packet made across the host's
// cancel, a pipe refused as the I/Q file, and the stream faults of
// ORVANE_USB_EMU_FAIL (their text, failing until the host cancels, dropping
// off the bus and coming back).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EmuBringUp.h"
#include "EmuPacketRuns.h"
#include "FifoGuard.h"
#include "platform/usb/UsbDevice.h"
#include "platform/usb/UsbEmuBoard.h"

namespace {

using Clock = std::chrono::steady_clock;
const int32_t kNco[4] = {0, 0, 0, 0};

struct Ring {
    CUsbBulkEndpoint* ep = nullptr;
    uint32_t len = 0;
    std::vector<std::vector<uint8_t>> bufs;

    bool Start(CUsbDevice* dev, int slots, uint32_t length)
    {
        ep = dev->EndPointOf(0x81);
        if (ep == nullptr || !ep->SetSlots(slots))
            return false;
        len = length;
        bufs.assign(static_cast<size_t>(slots), std::vector<uint8_t>(length));
        for (int i = 0; i < slots; ++i)
            if (!ep->Submit(i, bufs[static_cast<size_t>(i)].data(), len))
                return false;
        return true;
    }
};

class EmuBulkTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("ORVANE_USB", "emulator", 1); }
    void TearDown() override
    {
        dev.reset();
        CEmuBoard::Instance().Reset();
    }
    void Up(const EmuBoardConfig& cfg, uint32_t ctl)
    {
        CEmuBoard::Instance().Reset(cfg);
        dev = UsbOpenDevice(0x1721, 0x0822);
        ASSERT_NE(dev, nullptr);
        ASSERT_TRUE(EmuBringUp(dev.get(), 250, ctl, kNco));
    }
    std::unique_ptr<CUsbDevice> dev;
};

// Checks one packet of tagged words; returns the counter of its first sample.
uint32_t checkTaggedPacket(const uint8_t* p, uint32_t ctl)
{
    const unsigned mask = (ctl >> 4) & 0xF;
    const uint32_t spp = 2048u << EmuRateIndexOf(ctl);
    const uint32_t stride = 2 * static_cast<uint32_t>(std::popcount(mask));
    const int32_t* w = reinterpret_cast<const int32_t*>(p);
    const uint32_t first = EmuTagCounter(w[0]);
    for (uint32_t t = 0; t < spp; ++t) {
        uint32_t k = 0;
        for (int d = 0; d < 4; ++d) {
            if (!(mask & (1u << d)))
                continue;
            const int32_t i = w[t * stride + 2 * k];
            const int32_t q = w[t * stride + 2 * k + 1];
            if (i != EmuTaggedWord(d, 0, first + t) || q != EmuTaggedWord(d, 1, first + t)) {
                ADD_FAILURE() << "step " << t << " ddc " << d << " word " << std::hex << i;
                return first;
            }
            ++k;
        }
    }
    return first;
}

TEST_F(EmuBulkTest, TaggedPacketsHaveTheLayoutOfTheControlWord)
{
    const uint32_t ctls[] = {0x17, 0x130, 0xF1, 0xF0, 0x43, 0x283};
    for (uint32_t ctl : ctls) {
        SCOPED_TRACE(ctl);
        EmuBoardConfig cfg;
        cfg.pacing = EmuPacing::HostPaced;
        Up(cfg, ctl);
        const uint32_t bytes = EmuPacketBytes(ctl);
        Ring ring;
        ASSERT_TRUE(ring.Start(dev.get(), 4, bytes));
        ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
        const uint32_t spp = 2048u << EmuRateIndexOf(ctl);
        for (int n = 0; n < 12; ++n) {
            const int b = n % 4;
            ASSERT_TRUE(ring.ep->Wait(b, 2000));
            uint32_t got = 0;
            ASSERT_EQ(ring.ep->Finish(b, &got), UsbXferStatus::Completed);
            ASSERT_EQ(got, bytes);
            EXPECT_EQ(checkTaggedPacket(ring.bufs[static_cast<size_t>(b)].data(), ctl), n * spp);
            ASSERT_TRUE(ring.ep->Submit(b, ring.bufs[static_cast<size_t>(b)].data(), bytes));
        }
        ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x0C));
        ring.ep->Abort();
        EXPECT_EQ(ring.ep->Outstanding(), 0);
    }
}

TEST_F(EmuBulkTest, RealTimePacingNeverRunsAheadOfTheBoardsSchedule)
{
    // In real time the board hands packet n over no earlier than n packet
    // periods (8192 us) after the stream's start, which the host's run
    // request sets. Every packet is checked against that schedule from a
    // clock read just before the request, so the bound holds exactly on any
    // machine: a slow machine only makes packets later. How close to the
    // schedule they come is the machine's business and a benchmark's
    // (bench_recorder streams from the board in real time). A host that falls behind finds the packets due
    // meanwhile dropped and counted, never delayed past their numbers.
    EmuBoardConfig cfg;
    const uint32_t ctl = 0x17;  // one down-converter at 250 kS/s: 2048 samples per packet
    Up(cfg, ctl);
    const uint32_t bytes = EmuPacketBytes(ctl);
    ASSERT_EQ(bytes, 16u * 1024u);
    constexpr int kSlots = 61;
    constexpr int kPackets = 150;
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), kSlots, bytes));
    const auto before = Clock::now();
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    const auto period = std::chrono::microseconds(static_cast<int64_t>(EMU_PACKET_PERIOD_US));
    std::vector<uint64_t> received;
    int b = 0;
    while (received.size() < static_cast<size_t>(kPackets)) {
        ASSERT_TRUE(ring.ep->Wait(b, 30000));
        uint32_t got = 0;
        ASSERT_EQ(ring.ep->Finish(b, &got), UsbXferStatus::Completed);
        const auto now = Clock::now();
        const uint32_t first = checkTaggedPacket(ring.bufs[static_cast<size_t>(b)].data(), ctl);
        ASSERT_EQ(first % 2048, 0u);
        const uint64_t n = first / 2048;
        ASSERT_GE(now - before, static_cast<int64_t>(n) * period) << "packet " << n << " came early";
        received.push_back(n);
        ASSERT_TRUE(ring.ep->Submit(b, ring.bufs[static_cast<size_t>(b)].data(), bytes));
        b = (b + 1) % kSlots;
    }
    ring.ep->Abort();
    // The numbers run from the stream's first packet on; whatever is missing
    // is exactly what the board counted as dropped.
    EXPECT_EQ(received.front(), emutest::FirstHandedOverAfter(-1));
    const emutest::PacketRuns missing = emutest::MissingRuns(received);
    EXPECT_EQ(missing, emutest::BoardDropsBetween(received.front(), received.back()));
    uint64_t last = 0;
    ASSERT_TRUE(CEmuBoard::Instance().LastSentPacket(&last));
    EXPECT_GE(last, received.back());
}

TEST_F(EmuBulkTest, SlowHostLosesWholePacketsAndTheyAreCounted)
{
    EmuBoardConfig cfg;
    const uint32_t ctl = 0x17;  // HF 1 at 250 kS/s: 2048 samples per packet
    Up(cfg, ctl);
    const uint32_t bytes = EmuPacketBytes(ctl);
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 2, bytes));
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    std::vector<uint64_t> received;
    for (int n = 0; n < 12; ++n) {
        const int b = n % 2;
        ASSERT_TRUE(ring.ep->Wait(b, 1000));
        uint32_t got = 0;
        ASSERT_EQ(ring.ep->Finish(b, &got), UsbXferStatus::Completed);
        const uint32_t first = checkTaggedPacket(ring.bufs[static_cast<size_t>(b)].data(), ctl);
        ASSERT_EQ(first % 2048, 0u) << "only whole packets are lost";
        received.push_back(first / 2048);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the host falls behind
        ASSERT_TRUE(ring.ep->Submit(b, ring.bufs[static_cast<size_t>(b)].data(), bytes));
    }
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x0C));
    ring.ep->Abort();
    const emutest::PacketRuns missing = emutest::MissingRuns(received);
    EXPECT_GT(emutest::RunsTotal(missing), 20u);
    // The packets missing from the received sequence are exactly the runs
    // the board counted as dropped in that stretch (it drops more after the
    // last one received, until the stop).
    EXPECT_EQ(received.front(), 0u);
    EXPECT_EQ(missing, emutest::BoardDropsBetween(received.front(), received.back()));
}

TEST_F(EmuBulkTest, InjectedTransferErrorsComeBackWithoutData)
{
    EmuBoardConfig cfg;
    cfg.pacing = EmuPacing::HostPaced;
    cfg.failBulkFrom = 3;
    cfg.failBulkCount = 2;
    const uint32_t ctl = 0x130;
    Up(cfg, ctl);
    const uint32_t bytes = EmuPacketBytes(ctl);
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 4, bytes));
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    std::vector<UsbXferStatus> seen;
    uint32_t expect = 0;
    for (int n = 0; n < 10; ++n) {
        const int b = n % 4;
        ASSERT_TRUE(ring.ep->Wait(b, 2000));
        uint32_t got = 0;
        const UsbXferStatus st = ring.ep->Finish(b, &got);
        seen.push_back(st);
        if (st == UsbXferStatus::Completed) {
            EXPECT_EQ(checkTaggedPacket(ring.bufs[static_cast<size_t>(b)].data(), ctl), expect);
            expect += 16384;
        } else {
            EXPECT_EQ(got, 0u);
        }
        ASSERT_TRUE(ring.ep->Submit(b, ring.bufs[static_cast<size_t>(b)].data(), bytes));
    }
    ring.ep->Abort();
    ASSERT_EQ(seen.size(), 10u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (i == 3 || i == 4) ? UsbXferStatus::Error : UsbXferStatus::Completed) << i;
    EXPECT_EQ(CEmuBoard::Instance().TransfersFailed(), 2u);
}

TEST_F(EmuBulkTest, RefusedSubmissionQueuesNothing)
{
    EmuBoardConfig cfg;
    cfg.rejectSubmitFrom = 5;
    Up(cfg, 0x17);
    CUsbBulkEndpoint* ep = dev->EndPointOf(0x81);
    ASSERT_NE(ep, nullptr);
    ASSERT_TRUE(ep->SetSlots(8));
    std::vector<uint8_t> buf(8 * 16384);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ep->Submit(i, buf.data() + i * 16384, 16384));
    EXPECT_FALSE(ep->Submit(5, buf.data() + 5 * 16384, 16384));
    EXPECT_EQ(ep->Outstanding(), 5);
    EXPECT_FALSE(ep->Submit(0, buf.data(), 16384)) << "slot still busy";
    EXPECT_FALSE(ep->SetSlots(4)) << "transfers outstanding";
    ep->Abort();
    EXPECT_EQ(ep->Outstanding(), 0);
}

TEST_F(EmuBulkTest, AbortReturnsEveryTransferAndNothingIsWrittenAfterwards)
{
    EmuBoardConfig cfg;
    const uint32_t ctl = 0xF0;
    Up(cfg, ctl);
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 61, EmuPacketBytes(ctl)));
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    ASSERT_TRUE(CEmuBoard::Instance().WaitPackets(3, 10000));
    ring.ep->Abort();
    EXPECT_EQ(ring.ep->Outstanding(), 0);
    for (auto& b : ring.bufs)
        std::memset(b.data(), 0x55, b.size());
    // The board makes seven more packets, with no transfer to put them in.
    const uint64_t made = CEmuBoard::Instance().PacketsSent() + CEmuBoard::Instance().PacketsDropped();
    ASSERT_TRUE(CEmuBoard::Instance().WaitPackets(made + 7, 10000));
    for (int i = 0; i < 61; ++i) {
        uint32_t got = 1;
        EXPECT_EQ(ring.ep->Finish(i, &got), UsbXferStatus::Idle);
        for (uint8_t x : ring.bufs[static_cast<size_t>(i)])
            if (x != 0x55) {
                ADD_FAILURE() << "buffer " << i << " written after abort";
                break;
            }
    }
    // The stream goes on dropping packets: there is no transfer to fill.
    EXPECT_GT(CEmuBoard::Instance().PacketsDropped(), 0u);
}

// A host that cancels its transfers while the board is making a packet: a
// board paced by the host keeps that packet, with its number, and hands it to
// the next transfer the host queues; nothing is dropped. The board's I/Q file
// hook holds it inside the making of packet 0, before the packet's samples
// are read, for as long as the test likes.
TEST_F(EmuBulkTest, HostPacedBoardKeepsAPacketMadeWhileTheHostCancelled)
{
    const std::string path = ::testing::TempDir() + "emu_bulk_iq_" + std::to_string(getpid()) + ".raw";
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        int reads = 0;
        bool released = false;
    };
    const auto gate = std::make_shared<Gate>();
    struct Cleanup {
        std::shared_ptr<Gate> gate;
        std::string path;
        ~Cleanup()
        {
            {
                std::lock_guard lk(gate->m);
                gate->released = true;
            }
            gate->cv.notify_all();
            unlink(path.c_str());
        }
    } cleanup{gate, path};

    EmuBoardConfig cfg;
    cfg.pacing = EmuPacing::HostPaced;
    cfg.dataMode = EmuDataMode::IqFile;
    cfg.iqFile = path;
    // Packet 0's read waits until the test lets it go; later reads do not.
    cfg.iqReadHook = [gate] {
        std::unique_lock lk(gate->m);
        if (++gate->reads == 1) {
            gate->cv.notify_all();
            gate->cv.wait(lk, [&] { return gate->released; });
        }
    };
    const uint32_t ctl = 0x47;  // VHF 1 alone at 250 kS/s: its samples come from the file
    const uint32_t bytes = EmuPacketBytes(ctl);
    const uint32_t spp = EmuSamplesPerPacket(ctl);
    ASSERT_EQ(bytes, spp * 8) << "one I/Q pair of words per sample";
    // Two packets of file samples, each word telling its place.
    std::vector<int32_t> words(2 * static_cast<size_t>(spp) * 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<int32_t>(0x10000 + i);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
        ASSERT_TRUE(out.good()) << path;
    }
    Up(cfg, ctl);

    CEmuBoard& board = CEmuBoard::Instance();
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 1, bytes));
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    {
        // The board is making packet 0 and waits for the test.
        std::unique_lock lk(gate->m);
        ASSERT_TRUE(gate->cv.wait_for(lk, std::chrono::seconds(10), [&] { return gate->reads >= 1; }))
            << "the board never read the file";
    }
    ring.ep->Abort();
    ASSERT_EQ(ring.ep->Outstanding(), 0);
    {
        std::lock_guard lk(gate->m);
        gate->released = true;
    }
    gate->cv.notify_all();
    ASSERT_TRUE(board.WaitPacketsHeldOrDropped(1, 10000)) << "the board never finished packet 0";
    EXPECT_EQ(board.PacketsHeld(), 1u);
    EXPECT_EQ(board.PacketsDropped(), 0u);
    EXPECT_EQ(board.PacketsSent(), 0u);

    std::fill(ring.bufs[0].begin(), ring.bufs[0].end(), uint8_t{0x55});
    ASSERT_TRUE(ring.ep->Submit(0, ring.bufs[0].data(), bytes));
    ASSERT_TRUE(ring.ep->Wait(0, 10000));
    uint32_t got = 0;
    ASSERT_EQ(ring.ep->Finish(0, &got), UsbXferStatus::Completed);
    ASSERT_EQ(got, bytes);
    uint32_t number = 99;
    ASSERT_TRUE(ring.ep->LastPacketNumber(&number));
    EXPECT_EQ(number, 0u);
    const auto* w = reinterpret_cast<const int32_t*>(ring.bufs[0].data());
    EXPECT_TRUE(std::equal(w, w + 2 * spp, words.begin())) << "first word " << std::hex << w[0];
    EXPECT_EQ(board.PacketsDropped(), 0u);
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x0C));
    ring.ep->Abort();
}

// A named pipe as the board's I/Q file (ORVANE_USB_EMU_DATA=iqfile:<pipe>):
// refused at once with its reason, never waiting for a writer while the
// board holds its lock; the board streams on with its VHF channels silent.
TEST_F(EmuBulkTest, APipeAsTheIqFileIsRefusedAndTheBoardStreamsOn)
{
    const std::string fifo = ::testing::TempDir() + "emu_bulk_iq_" + std::to_string(getpid()) + ".fifo";
    unlink(fifo.c_str());
    ASSERT_TRUE(test_aids::MakeFifo(fifo)) << std::strerror(errno);
    struct Cleanup {
        std::string path;
        ~Cleanup() { unlink(path.c_str()); }
    } cleanup{fifo};

    EmuBoardConfig cfg;
    cfg.pacing = EmuPacing::HostPaced;
    cfg.dataMode = EmuDataMode::IqFile;
    cfg.iqFile = fifo;
    const uint32_t ctl = 0x47;  // VHF 1 alone: its samples would come from the file
    const uint32_t bytes = EmuPacketBytes(ctl);
    Up(cfg, ctl);
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 1, bytes));
    std::fill(ring.bufs[0].begin(), ring.bufs[0].end(), uint8_t{0x55});

    testing::internal::CaptureStderr();
    bool hung = false;
    const UsbXferStatus status = test_aids::WithFifoGuard(
        fifo,
        [&] {
            uint32_t got = 0;
            if (!EmuWriteReg(dev.get(), 0, 0x2E) || !ring.ep->Wait(0, 10000))
                return UsbXferStatus::Idle;
            const UsbXferStatus st = ring.ep->Finish(0, &got);
            return got == bytes ? st : UsbXferStatus::Error;
        },
        &hung);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(hung) << "the board waited for a writer";
    EXPECT_EQ(status, UsbXferStatus::Completed) << UsbXferStatusText(status);
    EXPECT_NE(printed.find("Emulated board: cannot open I/Q file " + fifo +
                           ": not a regular file, VHF channels stay silent"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(std::all_of(ring.bufs[0].begin(), ring.bufs[0].end(), [](uint8_t b) { return b == 0; }))
        << "the VHF channel is silent";
    EXPECT_TRUE(EmuWriteReg(dev.get(), 0, 0x0C));
    ring.ep->Abort();
}

TEST_F(EmuBulkTest, PowerCycleReturnsQueuedTransfersAsGone)
{
    EmuBoardConfig cfg;
    Up(cfg, 0x17);
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 4, 16384 * 8));
    std::thread t([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        CEmuBoard::Instance().Reset();
    });
    EXPECT_TRUE(ring.ep->Wait(0, 2000));
    t.join();
    uint32_t got = 0;
    const UsbXferStatus st = ring.ep->Finish(0, &got);
    EXPECT_TRUE(st == UsbXferStatus::NoDevice || st == UsbXferStatus::Idle) << UsbXferStatusText(st);
    EXPECT_FALSE(ring.ep->Submit(0, ring.bufs[0].data(), ring.len));
}

TEST_F(EmuBulkTest, StopRegisterEndsTheStream)
{
    EmuBoardConfig cfg;
    cfg.pacing = EmuPacing::HostPaced;
    Up(cfg, 0x17);
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    EXPECT_TRUE(CEmuBoard::Instance().Streaming());
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x0C));
    EXPECT_FALSE(CEmuBoard::Instance().Streaming());
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 2, EmuPacketBytes(0x17)));
    EXPECT_FALSE(ring.ep->Wait(0, 100)) << "no data without the run value";
    ring.ep->Abort();
}

TEST(EmuStreamFaultText, KindAndPacketCountOrNothing)
{
    const struct {
        const char* text;
        bool ok;
        EmuStreamFault kind;
        uint64_t after;
    } cases[] = {
        {"error:0", true, EmuStreamFault::Error, 0},
        {"error:250", true, EmuStreamFault::Error, 250},
        {"unplug:7", true, EmuStreamFault::Unplug, 7},
        {"unplug-held:400", true, EmuStreamFault::UnplugHeld, 400},
        {"unplug-held:", false, {}, 0},
        {"unplug-hold:4", false, {}, 0},
        {"error:1000000000", true, EmuStreamFault::Error, 1000000000},
        {"error:1000000001", false, {}, 0},
        {"unplug:99999999999", false, {}, 0},
        {"error:", false, {}, 0},
        {"error", false, {}, 0},
        {"error:12x", false, {}, 0},
        {"error:-1", false, {}, 0},
        {"error: 5", false, {}, 0},
        {"stall:5", false, {}, 0},
        {"drop:5", false, {}, 0},
        {"drop:5:", false, {}, 0},
        {"drop:5:0", false, {}, 0},
        {"drop::3", false, {}, 0},
        {"drop:5:1000001", false, {}, 0},
        {"drop:5:3x", false, {}, 0},
        {"error:5:3", false, {}, 0},
        {"", false, {}, 0},
        {nullptr, false, {}, 0},
    };
    for (const auto& c : cases) {
        EmuStreamFault kind = EmuStreamFault::None;
        uint64_t after = 42, drops = 42;
        EXPECT_EQ(EmuParseStreamFault(c.text, &kind, &after, &drops), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(kind, c.ok ? c.kind : EmuStreamFault::None) << (c.text ? c.text : "null");
        EXPECT_EQ(after, c.ok ? c.after : 42u) << (c.text ? c.text : "null");
        EXPECT_EQ(drops, c.ok ? 0u : 42u) << (c.text ? c.text : "null");
    }
    const struct {
        const char* text;
        uint64_t after, drops;
    } drops[] = {{"drop:0:1", 0, 1}, {"drop:200:3", 200, 3}, {"drop:1000000000:1000000", 1000000000, 1000000}};
    for (const auto& c : drops) {
        EmuStreamFault kind = EmuStreamFault::None;
        uint64_t after = 42, count = 42;
        EXPECT_TRUE(EmuParseStreamFault(c.text, &kind, &after, &count)) << c.text;
        EXPECT_EQ(kind, EmuStreamFault::Drop) << c.text;
        EXPECT_EQ(after, c.after) << c.text;
        EXPECT_EQ(count, c.drops) << c.text;
    }
}

// Takes the next transfer of a ring of four in order; resubmits it when
// resubmit is set. Returns its status.
UsbXferStatus NextTransfer(Ring& ring, int n, uint32_t* got, bool resubmit = true)
{
    const int b = n % 4;
    EXPECT_TRUE(ring.ep->Wait(b, 2000));
    const UsbXferStatus st = ring.ep->Finish(b, got);
    if (resubmit) {
        EXPECT_TRUE(ring.ep->Submit(b, ring.bufs[static_cast<size_t>(b)].data(), ring.len));
    }
    return st;
}

TEST_F(EmuBulkTest, ErrorFaultFailsTransfersUntilTheHostCancelsOnce)
{
    EmuBoardConfig cfg;
    cfg.pacing = EmuPacing::HostPaced;
    cfg.streamFault = EmuStreamFault::Error;
    cfg.streamFaultAfter = 5;
    const uint32_t ctl = 0x130;
    Up(cfg, ctl);
    const uint32_t bytes = EmuPacketBytes(ctl);
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 4, bytes));
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    int n = 0;
    for (; n < 5; ++n) {
        uint32_t got = 0;
        ASSERT_EQ(NextTransfer(ring, n, &got, false), UsbXferStatus::Completed) << n;
        uint8_t* buf = ring.bufs[static_cast<size_t>(n % 4)].data();
        EXPECT_EQ(checkTaggedPacket(buf, ctl), n * 16384u);
        ASSERT_TRUE(ring.ep->Submit(n % 4, buf, bytes));
    }
    // Failing, also the transfers queued again, until the host cancels.
    for (; n < 13; ++n) {
        uint32_t got = 1;
        EXPECT_EQ(NextTransfer(ring, n, &got), UsbXferStatus::Error) << n;
        EXPECT_EQ(got, 0u);
    }
    EXPECT_TRUE(CEmuBoard::Instance().StreamFaultFired());
    ring.ep->Abort();
    const uint64_t failed = CEmuBoard::Instance().TransfersFailed();
    EXPECT_GE(failed, 8u);
    // A new ring gets whole packets again, and the fault does not return.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(ring.ep->Submit(i, ring.bufs[static_cast<size_t>(i)].data(), bytes));
    for (int k = 0; k < 20; ++k) {
        uint32_t got = 0;
        ASSERT_EQ(NextTransfer(ring, k, &got), UsbXferStatus::Completed) << k;
        EXPECT_EQ(got, bytes);
    }
    ring.ep->Abort();
    EXPECT_EQ(CEmuBoard::Instance().TransfersFailed(), failed);
}

TEST_F(EmuBulkTest, UnplugFaultKillsTheHandleAndTheBoardComesBackUnconfigured)
{
    EmuBoardConfig cfg;
    cfg.pacing = EmuPacing::HostPaced;
    cfg.streamFault = EmuStreamFault::Unplug;
    cfg.streamFaultAfter = 3;
    const uint32_t ctl = 0x17;
    Up(cfg, ctl);
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 4, EmuPacketBytes(ctl)));
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    for (int n = 0; n < 3; ++n) {
        uint32_t got = 0;
        ASSERT_EQ(NextTransfer(ring, n, &got, false), UsbXferStatus::Completed) << n;
    }
    uint32_t got = 1;
    EXPECT_EQ(NextTransfer(ring, 3, &got, false), UsbXferStatus::NoDevice);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(ring.ep->Submit(3, ring.bufs[3].data(), ring.len)) << "the handle is dead";
    EXPECT_FALSE(EmuWriteReg(dev.get(), 0, 0x2E));
    EXPECT_EQ(CEmuBoard::Instance().PacketsSent(), 3u);

    // Back on the bus as a new connection, its FPGA to be loaded again.
    std::unique_ptr<CUsbDevice> again;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (again == nullptr && Clock::now() < until) {
        again = UsbOpenDevice(0x1721, 0x0822);
        if (again == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(CEmuBoard::Instance().FpgaConfigured());
    ASSERT_TRUE(EmuBringUp(again.get(), 250, ctl, kNco));
    ring.ep->Abort();
    Ring fresh;
    ASSERT_TRUE(fresh.Start(again.get(), 4, EmuPacketBytes(ctl)));
    ASSERT_TRUE(EmuWriteReg(again.get(), 0, 0x2E));
    for (int n = 0; n < 8; ++n) {
        uint32_t len = 0;
        ASSERT_EQ(NextTransfer(fresh, n, &len), UsbXferStatus::Completed) << "fired once: " << n;
    }
    fresh.ep->Abort();
}

TEST_F(EmuBulkTest, DropFaultDropsRunsThatThePacketNumbersShow)
{
    // After every 3 packets sent, 2 are dropped: the host sees packets
    // 0, 1, 2, 5, 6, 7, 10, ... with the counters of the tagged words and
    // the packet numbers of the transfers agreeing.
    EmuBoardConfig cfg;
    cfg.pacing = EmuPacing::HostPaced;
    cfg.streamFault = EmuStreamFault::Drop;
    cfg.streamFaultAfter = 3;
    cfg.streamFaultDrops = 2;
    const uint32_t ctl = 0x130;
    Up(cfg, ctl);
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 4, EmuPacketBytes(ctl)));
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    const uint32_t spp = 2048u << EmuRateIndexOf(ctl);
    for (int n = 0; n < 9; ++n) {
        uint32_t got = 0;
        ASSERT_EQ(NextTransfer(ring, n, &got, false), UsbXferStatus::Completed) << n;
        const uint32_t expect = static_cast<uint32_t>(n / 3 * 5 + n % 3);
        uint32_t number = 0;
        ASSERT_TRUE(ring.ep->LastPacketNumber(&number));
        EXPECT_EQ(number, expect) << n;
        uint8_t* buf = ring.bufs[static_cast<size_t>(n % 4)].data();
        EXPECT_EQ(checkTaggedPacket(buf, ctl), expect * spp) << n;
        ASSERT_TRUE(ring.ep->Submit(n % 4, buf, ring.len));
    }
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x0C));
    ring.ep->Abort();
    const std::vector<EmuDropRun> runs = CEmuBoard::Instance().DropRuns();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, 3u);
    EXPECT_EQ(runs[0].count, 2u);
    EXPECT_EQ(runs[1].first, 8u);
    EXPECT_EQ(runs[1].count, 2u);
    uint64_t dropped = 0;
    for (const EmuDropRun& r : runs)
        dropped += r.count;
    EXPECT_EQ(CEmuBoard::Instance().PacketsDropped(), dropped);
}

// Held off the bus: however long the host waits, the board is not there
// until a connection to it is asked for and missed; right after that miss it
// is back (under its firmware identity, FPGA unconfigured), so the next
// search finds it.
TEST_F(EmuBulkTest, HeldUnplugComesBackOnlyAfterAMissedConnect)
{
    EmuBoardConfig cfg;
    cfg.pacing = EmuPacing::HostPaced;
    cfg.streamFault = EmuStreamFault::UnplugHeld;
    cfg.streamFaultAfter = 2;
    cfg.reenumerateDelayMs = 0;  // not a matter of time
    const uint32_t ctl = 0x17;
    Up(cfg, ctl);
    CEmuBoard& board = CEmuBoard::Instance();
    Ring ring;
    ASSERT_TRUE(ring.Start(dev.get(), 4, EmuPacketBytes(ctl)));
    ASSERT_TRUE(EmuWriteReg(dev.get(), 0, 0x2E));
    for (int n = 0; n < 2; ++n) {
        uint32_t got = 0;
        ASSERT_EQ(NextTransfer(ring, n, &got, false), UsbXferStatus::Completed) << n;
    }
    uint32_t got = 1;
    EXPECT_EQ(NextTransfer(ring, 2, &got, false), UsbXferStatus::NoDevice);
    ring.ep->Abort();

    // Off the bus, and it stays off (a plain unplug with no delay would be
    // back at the first look): the dead handle's traffic does not count.
    EXPECT_FALSE(EmuWriteReg(dev.get(), 0, 0x2E));
    EXPECT_FALSE(board.OnBus());
    EXPECT_EQ(board.MissedConnects(), 0u);

    // The search that misses it fails; the board is back right after.
    EXPECT_EQ(UsbOpenDevice(0x1721, 0x0822), nullptr);
    EXPECT_EQ(board.MissedConnects(), 1u);
    EXPECT_TRUE(board.OnBus());
    EXPECT_EQ(UsbOpenDevice(0x1721, 0x0B22), nullptr) << "back with its firmware running";
    EXPECT_EQ(board.MissedConnects(), 2u);
    std::unique_ptr<CUsbDevice> again = UsbOpenDevice(0x1721, 0x0822);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(board.MissedConnects(), 2u);
    EXPECT_FALSE(board.FpgaConfigured());
    ASSERT_TRUE(EmuBringUp(again.get(), 250, ctl, kNco));
    Ring fresh;
    ASSERT_TRUE(fresh.Start(again.get(), 4, EmuPacketBytes(ctl)));
    ASSERT_TRUE(EmuWriteReg(again.get(), 0, 0x2E));
    for (int n = 0; n < 4; ++n) {
        uint32_t len = 0;
        ASSERT_EQ(NextTransfer(fresh, n, &len), UsbXferStatus::Completed) << "fired once: " << n;
    }
    fresh.ep->Abort();
}

}  // namespace
