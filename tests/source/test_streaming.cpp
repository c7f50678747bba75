// Streaming from the emulated board through the acquisition thread: every
// registered user gets every packet the board handed over, in order, missing
// only those the board itself dropped, at every rate (the board set to that
// rate's samples per packet); band changes reload the FPGA image; transfer errors
// are resubmitted; repeated failures end the stream with an error (a
// recording then keeps every packet received); stop and close return every
// transfer and switch the inputs off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "stream_fixture.h"

namespace {

using namespace boardtest;

constexpr unsigned bit(int logch) { return 1u << logch; }

// Under ThreadSanitizer the sample path runs many times slower than the
// board streams: the throughput runs then let the board wait for the host
// (every packet still checked).
#if defined(__SANITIZE_THREAD__)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif
constexpr EmuPacing kThroughputPacing = kSlowBuild ? EmuPacing::HostPaced : EmuPacing::RealTime;

void expectClean(TagCheckChannel& u, const char* what)
{
    EXPECT_EQ(u.errors.load(), 0u) << what;
    EXPECT_EQ(u.gaps.load(), 0u) << what;
}

TEST_F(StreamTest, TenSecondsOfAllFourDdcsInRealTime)
{
    OpenStreaming(kThroughputPacing);
    const unsigned mask = bit(LOGCH_HF1) | bit(LOGCH_HF2) | bit(LOGCH_VHF12);
    SetEnables(gs, mask, 3);
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    ASSERT_TRUE(ds->IsStreaming());
    EXPECT_EQ(ds->_pAcqBlock->nXferLen, 524288);
    // Ten seconds of stream; nothing below depends on how many packets that
    // is on this machine. What the board has handed over by then reaches
    // every user before the stop.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    ASSERT_TRUE(WaitHandedOver(mask, kGiveUpMs));
    ASSERT_TRUE(ds->Stop());
    const uint64_t delivered = Delivered();
    for (int l : {LOGCH_HF1, LOGCH_HF2, LOGCH_VHF12}) {
        SCOPED_TRACE(testing::Message() << "logch " << l);
        TagCheckChannel& u = *users[l];
        ExpectEveryHandedOverPacket(u, "10 s run");
        EXPECT_EQ(u.packets.load(), delivered);
        // For information only: the pace as the packets arrived.
        std::printf("10 s run, logch %d: %llu packets, %.2f packets/s\n", l,
                    static_cast<unsigned long long>(u.packets.load()), u.Rate());
    }
    for (int l : {LOGCH_HF12, LOGCH_VHF1, LOGCH_VHF2})
        EXPECT_EQ(users[l]->packets.load(), 0u);
    // No transfer came back failed. (A wait for a transfer that timed out,
    // the emulated board held back on a loaded machine, counts among the
    // data source's failures, and loses no packet: the count above shows.)
    EXPECT_EQ(board().TransfersFailed(), 0u);
}

struct RateCase {
    int rate;
    unsigned mask;
    int32_t xferLen;
};

class StreamRates : public StreamTest, public ::testing::WithParamInterface<RateCase> {};

// The board streams at the rate the data source set it to: its control word
// holds the rate index, so each packet (one transfer) carries 2048 << rate
// samples per down-converter, one packet per board packet period:
// 250 kS/s << rate. Every packet it hands over reaches every user.
TEST_P(StreamRates, EveryPacketAtTheRateTheBoardWasSetTo)
{
    const RateCase c = GetParam();
    OpenStreaming(kThroughputPacing);
    SetEnables(gs, c.mask, c.rate);
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    EXPECT_EQ(ds->_pAcqBlock->nXferLen, c.xferLen);
    const uint32_t ctl = board().FpgaRegister(7);
    EXPECT_EQ(EmuRateIndexOf(ctl), c.rate);
    EXPECT_EQ(EmuPacketBytes(ctl), static_cast<uint32_t>(c.xferLen));
    EXPECT_EQ(EmuSamplesPerPacket(ctl) * 1e6 / EMU_PACKET_PERIOD_US, 250000.0 * (1 << c.rate));
    ASSERT_TRUE(WaitPackets(c.mask, 100, kGiveUpMs));
    ASSERT_TRUE(WaitHandedOver(c.mask, kGiveUpMs));
    ds->Stop();
    for (int l = 0; l < LOGCH_COUNT; ++l) {
        if (!((c.mask >> l) & 1u))
            continue;
        SCOPED_TRACE(testing::Message() << "logch " << l);
        TagCheckChannel& u = *users[l];
        ExpectEveryHandedOverPacket(u, "rate run");
        EXPECT_EQ(u.packets.load(), Delivered());
        // For information only: the pace as the packets arrived.
        std::printf("rate index %d (%d samples/s), logch %d: %.2f packets/s\n", c.rate, 250000 << c.rate, l,
                    u.Rate());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRate, StreamRates,
                         ::testing::Values(RateCase{0, bit(LOGCH_HF1), 16384},
                                           RateCase{1, bit(LOGCH_HF2) | bit(LOGCH_VHF1) | bit(LOGCH_VHF2), 131072},
                                           RateCase{2, bit(LOGCH_HF12) | bit(LOGCH_VHF2), 262144},
                                           RateCase{3, bit(LOGCH_VHF1) | bit(LOGCH_VHF2), 262144}));

TEST_F(StreamTest, EveryEnableSetAtEveryRateDeliversEveryPacket)
{
    OpenStreaming(EmuPacing::HostPaced);
    // Per band: nothing, one single, the other single, both singles, the pair.
    const unsigned hf[5] = {0, bit(LOGCH_HF1), bit(LOGCH_HF2), bit(LOGCH_HF1) | bit(LOGCH_HF2), bit(LOGCH_HF12)};
    const unsigned vhf[5] = {0, bit(LOGCH_VHF1), bit(LOGCH_VHF2), bit(LOGCH_VHF1) | bit(LOGCH_VHF2),
                             bit(LOGCH_VHF12)};
    int runs = 0;
    for (int rate = 0; rate < 4; ++rate) {
        for (unsigned h : hf) {
            for (unsigned v : vhf) {
                const unsigned mask = h | v;
                if (mask == 0)
                    continue;
                SCOPED_TRACE(testing::Message() << "rate " << rate << " mask 0x" << std::hex << mask);
                SetEnables(gs, mask, rate);
                ResetUsers();
                ASSERT_TRUE(ds->Start());
                ASSERT_TRUE(WaitPackets(mask, 8, kGiveUpMs));
                ds->Stop();
                for (int l = 0; l < LOGCH_COUNT; ++l) {
                    if ((mask >> l) & 1u) {
                        expectClean(*users[l], "enable set");
                        EXPECT_EQ(users[l]->packets.load(), Delivered());
                    } else {
                        EXPECT_EQ(users[l]->packets.load(), 0u);
                    }
                }
                ++runs;
            }
        }
    }
    EXPECT_EQ(runs, 96);
}

TEST_F(StreamTest, TransferLengthFollowsTheStreamedDdcs)
{
    OpenStreaming(EmuPacing::HostPaced);
    struct Case {
        unsigned mask;
        int rate;
        int32_t len;
        uint32_t ctl;
    } cases[] = {
        {bit(LOGCH_HF1), 3, 131072, 0x10},
        {bit(LOGCH_HF12) | bit(LOGCH_VHF12), 3, 524288, 0x3F0},
        {bit(LOGCH_HF2) | bit(LOGCH_VHF1) | bit(LOGCH_VHF2), 0, 65536, 0xF7},
    };
    for (const Case& c : cases) {
        SetEnables(gs, c.mask, c.rate);
        ResetUsers();
        ASSERT_TRUE(ds->Start());
        EXPECT_EQ(ds->_pAcqBlock->nXferLen, c.len);
        EXPECT_EQ(ds->_pAcqBlock->uCtlReg, c.ctl);
        EXPECT_EQ(board().FpgaRegister(7), c.ctl);
        ASSERT_TRUE(WaitPackets(c.mask, 3, kGiveUpMs));
        ds->Stop();
    }
}

TEST_F(StreamTest, NoChannelEnabledStartsNothing)
{
    OpenStreaming(EmuPacing::HostPaced);
    SetEnables(gs, 0, 3);
    EXPECT_TRUE(ds->Start());
    EXPECT_FALSE(ds->_bStreaming);
    EXPECT_FALSE(ds->_acqThread.IsRunning());
    EXPECT_EQ(board().StreamStarts(), 0u);
    EXPECT_TRUE(ds->Stop());
}

TEST_F(StreamTest, StopReturnsEveryTransferAndSwitchesTheInputsOff)
{
    OpenStreaming(EmuPacing::RealTime);
    SetEnables(gs, bit(LOGCH_HF12) | bit(LOGCH_VHF1), 3);
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    ASSERT_TRUE(WaitPackets(bit(LOGCH_HF12), 5, kGiveUpMs));
    board().ClearTrace();
    ASSERT_TRUE(ds->Stop());
    EXPECT_FALSE(ds->_bStreaming);
    EXPECT_FALSE(ds->_acqThread.IsRunning());
    EXPECT_EQ(board().BulkOutstanding(), 0);
    EXPECT_EQ(board().FpgaRegister(0), 0x0Cu);
    EXPECT_FALSE(board().Streaming());
    const std::array<uint8_t, 6> off{0x00, 0x11, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(board().FrontEnd(), off);
    for (int32_t id : ds->_nPreselId)
        EXPECT_EQ(id, -1);
    const auto trace = board().Trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].data, (std::vector<uint8_t>{0, 0, 0, 0, 0x0C}));
    EXPECT_EQ(trace[1].request, 0xC8);
    // A second stop does not reach the board.
    board().ClearTrace();
    EXPECT_TRUE(ds->Stop());
    EXPECT_TRUE(board().Trace().empty());
    // And the next start rebuilds the block.
    ASSERT_TRUE(ds->Start());
    EXPECT_EQ(board().FrontEnd()[0] & 0x0F, 0x07);
    ds->Stop();
}

TEST_F(StreamTest, StartTraceSelectsTheEndpointAndStartsTheBoardLast)
{
    OpenStreaming(EmuPacing::HostPaced);
    SetEnables(gs, bit(LOGCH_HF1), 0);
    gs.dDDCFreq[0] = 14150000.0;
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    ASSERT_TRUE(WaitPackets(bit(LOGCH_HF1), 2, kGiveUpMs));
    ds->Stop();
    const auto t = board().Trace();
    std::vector<std::pair<uint8_t, uint8_t>> seq;
    for (const auto& r : t)
        seq.emplace_back(r.requestType, r.request);
    const std::vector<std::pair<uint8_t, uint8_t>> want = {
        {0x40, 0xC4},  // REG07
        {0x01, 0x0B},  // alternate setting 0
        {0x02, 0x01},  // clear halt of 0x81
        {0x02, 0x01},  // endpoint reset
        {0x40, 0xC8},  // front-end block
        {0x40, 0xC4},  // REG03, HF 1's NCO
        {0x40, 0xC4},  // REG00 = run, from the acquisition thread
        {0x40, 0xC4},  // REG00 = stop
        {0x40, 0xC8},  // inputs off
    };
    EXPECT_EQ(seq, want);
    ASSERT_EQ(t.size(), want.size());
    EXPECT_EQ(t[0].data, (std::vector<uint8_t>{0x07, 0, 0, 0, 0x17}));
    EXPECT_EQ(t[2].index, 0x81);
    EXPECT_EQ(t[5].data, (std::vector<uint8_t>{0x03, 0xF1, 0x82, 0xA9, 0x90}));
    EXPECT_EQ(t[6].data, (std::vector<uint8_t>{0, 0, 0, 0, 0x2E}));
}

TEST_F(StreamTest, VhfBandChangeReloadsTheFpgaForTheOtherClock)
{
    OpenStreaming(EmuPacing::RealTime);
    SetEnables(gs, bit(LOGCH_VHF1), 2);
    gs.dDDCFreq[KX4CH_VHF1] = 98.2e6;
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    ASSERT_TRUE(WaitPackets(bit(LOGCH_VHF1), 5, kGiveUpMs));
    EXPECT_EQ(board().AdcClockHz(), 250e6);
    // The shell's order on a band change: retune, stop, start.
    gs.dDDCFreq[KX4CH_VHF1] = 145e6;
    EXPECT_EQ(ds->SetChannelFrequency(KX4CH_VHF1), 6);
    EXPECT_EQ(gs.nVHFBandIdx, 1);
    ds->Stop();
    board().ClearTrace();
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    EXPECT_EQ(board().FpgaLoads(), 2);
    EXPECT_EQ(board().AdcClockHz(), 200e6);
    EXPECT_EQ(ds->_nFpgaAdcClock, 200000000);
    EXPECT_EQ(ds->_nFpgaVhfBandIdx, 1);
    // The image is loaded before REG07 and the NCO words go out.
    const auto t = board().Trace();
    size_t lastChunk = 0, firstReg = t.size();
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].request == 0xC2)
            lastChunk = i;
        if (t[i].request == 0xC4 && firstReg == t.size())
            firstReg = i;
    }
    EXPECT_LT(lastChunk, firstReg);
    EXPECT_EQ(t[firstReg].data[0], 0x07);
    ASSERT_TRUE(WaitPackets(bit(LOGCH_VHF1), 10, kGiveUpMs));
    ds->Stop();
    ExpectEveryHandedOverPacket(*users[LOGCH_VHF1], "after the band change");
    // Back to the other band.
    gs.dDDCFreq[KX4CH_VHF1] = 98.2e6;
    ds->SetChannelFrequency(KX4CH_VHF1);
    ASSERT_TRUE(ds->Start());
    EXPECT_EQ(board().FpgaLoads(), 3);
    EXPECT_EQ(board().AdcClockHz(), 250e6);
    ds->Stop();
}

TEST_F(StreamTest, FpgaLoadFailureAtStartIsAFailureAndTheNextStartRetries)
{
    OpenStreaming(EmuPacing::HostPaced);
    SetEnables(gs, bit(LOGCH_VHF1), 2);
    gs.nVHFBandIdx = 1;
    const std::string bin = "top_qd310_200p.bin";
    std::filesystem::rename(bin, bin + ".aside");
    EXPECT_FALSE(ds->Start());
    EXPECT_EQ(ds->StartError(), -2) << "the load's code: no bitstream file";
    EXPECT_FALSE(ds->_bStreaming);
    EXPECT_FALSE(ds->IsStreaming());
    EXPECT_FALSE(board().Streaming());
    std::filesystem::rename(bin + ".aside", bin);
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    EXPECT_EQ(board().AdcClockHz(), 200e6);
    ASSERT_TRUE(WaitPackets(bit(LOGCH_VHF1), 3, kGiveUpMs));
    ds->Stop();
}

TEST_F(StreamTest, FpgaChunkFailureAtStartIsAFailure)
{
    EmuBoardConfig cfg;
    // The open sends the 250 MHz image in two chunks; the first chunk of the
    // next load fails.
    cfg.faults = {{0xC2, 0, 2}};
    OpenStreaming(EmuPacing::HostPaced, cfg);
    SetEnables(gs, bit(LOGCH_VHF1), 2);
    gs.nVHFBandIdx = 1;
    EXPECT_FALSE(ds->Start());
    EXPECT_FALSE(ds->_bStreaming);
    EXPECT_FALSE(board().Streaming());
    EXPECT_FALSE(board().FpgaConfigured());
    EXPECT_EQ(ds->_nFpgaAdcClock, 0);
    ResetUsers();
    ASSERT_TRUE(ds->Start()) << "the next start loads the image again";
    EXPECT_TRUE(board().FpgaConfigured());
    ASSERT_TRUE(WaitPackets(bit(LOGCH_VHF1), 3, kGiveUpMs));
    ds->Stop();
}

TEST_F(StreamTest, InjectedTransferErrorsAreResubmittedAndStreamingGoesOn)
{
    EmuBoardConfig cfg;
    cfg.failBulkFrom = 100;
    cfg.failBulkCount = 5;
    OpenStreaming(EmuPacing::HostPaced, cfg);
    SetEnables(gs, bit(LOGCH_HF1) | bit(LOGCH_VHF2), 1);
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    ASSERT_TRUE(WaitPackets(bit(LOGCH_HF1), 200, kGiveUpMs));
    EXPECT_TRUE(ds->IsStreaming());
    EXPECT_EQ(ds->StreamingError(), 0);
    ds->Stop();
    EXPECT_EQ(ds->_pAcqBlock->nXferFailures.load(), 5u);
    EXPECT_EQ(board().TransfersFailed(), 5u);
    expectClean(*users[LOGCH_HF1], "with failed transfers");
    expectClean(*users[LOGCH_VHF2], "with failed transfers");
}

TEST_F(StreamTest, RepeatedFailuresEndTheStreamWithAnError)
{
    EmuBoardConfig cfg;
    cfg.failBulkFrom = 30;
    cfg.failBulkCount = 1000000;
    OpenStreaming(EmuPacing::HostPaced, cfg);
    SetEnables(gs, bit(LOGCH_HF1), 3);
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    WaitUntil([&] { return ds->StreamingError() != 0; }, kGiveUpMs);
    EXPECT_EQ(ds->StreamingError(), -3);
    EXPECT_FALSE(ds->IsStreaming());
    EXPECT_TRUE(ds->_bStreaming) << "the flag stays until the shell stops";
    EXPECT_EQ(board().BulkOutstanding(), 0) << "the ring was cancelled when the thread gave up";
    EXPECT_EQ(board().FpgaRegister(0), 0x0Cu);
    EXPECT_TRUE(ds->Stop());
    EXPECT_EQ(ds->StreamingError(), 0);
    expectClean(*users[LOGCH_HF1], "before the failures");
    EXPECT_EQ(users[LOGCH_HF1]->packets.load(), 30u);
}

TEST_F(StreamTest, RefusedSubmissionsEndTheStream)
{
    struct Case {
        int64_t from;
        int32_t error;
    } cases[] = {{10, -1}, {61 + 20, -2}};
    for (const Case& c : cases) {
        EmuBoardConfig cfg;
        cfg.rejectSubmitFrom = c.from;
        OpenStreaming(EmuPacing::HostPaced, cfg);
        SetEnables(gs, bit(LOGCH_VHF12), 3);
        ResetUsers();
        ASSERT_TRUE(ds->Start());
        WaitUntil([&] { return ds->StreamingError() != 0; }, kGiveUpMs);
        EXPECT_EQ(ds->StreamingError(), c.error);
        EXPECT_EQ(board().BulkOutstanding(), 0) << "queued transfers are cancelled on every exit";
        ds->Stop();
        expectClean(*users[LOGCH_VHF12], "refused submissions");
        ds->Close();
    }
}

// The board's stream fails after N packets, with a recording attached from
// the start: the thread ends with its error and waits; Stop closes the file
// holding exactly the N packets the board sent. After transfer errors the
// next Start streams again; a board that dropped off the bus is opened
// again by the next Start once it is back, and while it is away Start
// fails and leaves the data source closed.
TEST_F(StreamTest, FailedStreamKeepsEveryPacketInTheRecording)
{
    const struct {
        EmuStreamFault fault;
        int32_t error;
    } cases[] = {{EmuStreamFault::Error, -3}, {EmuStreamFault::Unplug, -2}};
    constexpr uint64_t kPackets = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EmuBoardConfig cfg;
        cfg.streamFault = c.fault;
        cfg.streamFaultAfter = kPackets;
        cfg.reenumerateDelayMs = 600000;  // unplugged: back when the test says so
        OpenStreaming(EmuPacing::HostPaced, cfg);
        SetEnables(gs, bit(LOGCH_HF1), 0);
        ResetUsers();
        const std::string path = "failed-stream.raw";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ds->_pAcqBlock->pFile.store(f);
        ds->_bRecording = true;
        ASSERT_TRUE(ds->Start());
        WaitUntil([&] { return ds->StreamingError() != 0; }, kGiveUpMs);
        EXPECT_EQ(ds->StreamingError(), c.error);
        EXPECT_FALSE(ds->IsStreaming());
        EXPECT_EQ(ds->RecStreamError(), 0) << "still recording";
        EXPECT_TRUE(ds->Stop());
        EXPECT_FALSE(ds->_bRecording);
        EXPECT_EQ(ds->_pAcqBlock->pFile.load(), nullptr) << "closed by Stop";
        EXPECT_EQ(ds->StreamingError(), 0);
        EXPECT_EQ(ds->RecStreamError(), c.error) << "the recording was closed by the failure";
        EXPECT_EQ(users[LOGCH_HF1]->packets.load(), kPackets);
        expectClean(*users[LOGCH_HF1], "before the failure");

        const std::vector<uint8_t> bytes = [&] {
            std::vector<uint8_t> b(std::filesystem::file_size(path));
            FILE* r = std::fopen(path.c_str(), "rb");
            EXPECT_NE(r, nullptr);
            if (r != nullptr) {
                EXPECT_EQ(std::fread(b.data(), 1, b.size(), r), b.size());
                std::fclose(r);
            }
            return b;
        }();
        ASSERT_EQ(bytes.size(), kPackets * 16384u);
        for (uint64_t p = 0; p < kPackets; ++p) {
            int32_t word;
            std::memcpy(&word, bytes.data() + p * 16384, sizeof word);
            EXPECT_EQ(EmuTagCounter(word), p * 2048) << "packet " << p;
        }
        std::filesystem::remove(path);

        if (c.fault == EmuStreamFault::Unplug) {
            EXPECT_FALSE(ds->Start()) << "the board is away";
            EXPECT_EQ(ds->StartError(), -10) << "not on the bus";
            EXPECT_FALSE(ds->_bOpened);
            EXPECT_TRUE(ds->_bBoardLost);
            EXPECT_FALSE(ds->Start()) << "still away";
            EXPECT_EQ(ds->StartError(), -10);
            EmuBoardConfig back;
            back.dataMode = EmuDataMode::Tagged;
            board().Reset(back);  // plugged in again
        }
        ResetUsers();
        ASSERT_TRUE(ds->Start());
        EXPECT_EQ(ds->StartError(), 0);
        EXPECT_TRUE(ds->_bOpened);
        EXPECT_FALSE(ds->_bBoardLost);
        ASSERT_TRUE(WaitPackets(bit(LOGCH_HF1), 20, kGiveUpMs));
        EXPECT_EQ(ds->StreamingError(), 0);
        EXPECT_TRUE(ds->IsStreaming());
        expectClean(*users[LOGCH_HF1], "started again");
        // A recording stopped with a running stream owes nothing to a failure.
        ASSERT_EQ(ds->StartRecFile(path.c_str()), 0);
        EXPECT_EQ(ds->RecStreamError(), 0) << "a new recording";
        ds->Stop();
        EXPECT_EQ(ds->RecStreamError(), 0);
        std::filesystem::remove(path);
        ds->Close();
    }
}

TEST_F(StreamTest, SlowUserLosesWholePacketsCountedByTheBoard)
{
    OpenStreaming(EmuPacing::RealTime);
    SetEnables(gs, bit(LOGCH_HF2), 0);
    ResetUsers();
    // 0.75 s behind: more than the 61 queued transfers (0.5 s) can hold.
    users[LOGCH_HF2]->delayMs.store(150);
    users[LOGCH_HF2]->delayedPackets.store(5);
    ASSERT_TRUE(ds->Start());
    // The stall lasts at least 0.75 s however busy the machine is, so the
    // board drops packets; the user sees the gap at the first packet after
    // them.
    TagCheckChannel& u = *users[LOGCH_HF2];
    ASSERT_TRUE(WaitUntil([&] { return u.gaps.load() > 0; }, kGiveUpMs));
    ASSERT_TRUE(WaitHandedOver(bit(LOGCH_HF2), kGiveUpMs));
    ds->Stop();
    EXPECT_GT(board().PacketsDropped(), 0u);
    EXPECT_EQ(u.gapSamples.load() % 2048, 0u) << "only whole packets are lost";
    // Exactly the packets the board dropped are missing, and counted.
    ExpectEveryHandedOverPacket(u, "slow user");
}

TEST_F(StreamTest, FpgaReloadWhileStreamingStopsAndRestartsTheThread)
{
    OpenStreaming(EmuPacing::HostPaced);
    SetEnables(gs, bit(LOGCH_HF1), 2);
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    ASSERT_TRUE(WaitPackets(bit(LOGCH_HF1), 5, kGiveUpMs));
    gs.nVHFBandIdx = 1;
    EXPECT_EQ(ds->_FpgaLoad(), 0);
    EXPECT_TRUE(ds->IsStreaming());
    EXPECT_EQ(board().AdcClockHz(), 200e6);
    ResetUsers();
    ASSERT_TRUE(WaitPackets(bit(LOGCH_HF1), 5, kGiveUpMs));
    ds->Stop();
    EXPECT_EQ(users[LOGCH_HF1]->errors.load(), 0u);
}

TEST_F(StreamTest, CloseWhileStreamingReturnsEverythingFirst)
{
    OpenStreaming(EmuPacing::RealTime);
    SetEnables(gs, bit(LOGCH_HF12) | bit(LOGCH_VHF12), 3);
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    ASSERT_TRUE(WaitPackets(bit(LOGCH_HF12), 3, kGiveUpMs));
    EXPECT_TRUE(ds->Close());
    EXPECT_FALSE(ds->_bStreaming);
    EXPECT_FALSE(ds->_bOpened);
    EXPECT_EQ(ds->_pAcqBlock, nullptr);
    EXPECT_EQ(ds->_pUsbDevice, nullptr);
    EXPECT_EQ(board().BulkOutstanding(), 0);
    EXPECT_FALSE(ds->Start());
    EXPECT_EQ(ds->StartError(), DS_START_ERR_NOT_OPEN);
}

TEST_F(StreamTest, AttachedRecordingFileGetsEveryPacket)
{
    OpenStreaming(EmuPacing::HostPaced);
    SetEnables(gs, bit(LOGCH_HF1), 0);
    ResetUsers();
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ds->_pAcqBlock->pFile.store(f);
    ds->_bRecording = true;
    ASSERT_TRUE(ds->Start());
    ASSERT_TRUE(WaitPackets(bit(LOGCH_HF1), 10, kGiveUpMs));
    // Stop detaches and closes the file; count what reached it first.
    ds->_pAcqBlock->pFile.store(nullptr);
    ds->_bRecording = false;
    ds->Stop();
    std::fflush(f);
    const long size = std::ftell(f);
    std::fclose(f);
    EXPECT_GT(size, 0);
    EXPECT_EQ(size % 16384, 0);
    EXPECT_EQ(ds->_pAcqBlock->nKBytesWritten.load(), size / 1024);
}

TEST_F(StreamTest, UserReplacedWhileStreamingTakesOverAtTheNextPacket)
{
    OpenStreaming(EmuPacing::RealTime);
    SetEnables(gs, bit(LOGCH_VHF1), 1);
    ResetUsers();
    ASSERT_TRUE(ds->Start());
    ASSERT_TRUE(WaitPackets(bit(LOGCH_VHF1), 5, kGiveUpMs));
    TagCheckChannel other(LOGCH_VHF1);
    other.Reset(4096);
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_VHF1, &other));
    ASSERT_TRUE(WaitUntil([&] { return other.packets.load() >= 5; }, kGiveUpMs));
    const uint64_t before = users[LOGCH_VHF1]->packets.load();
    // More packets went through the demultiplexer; none reached the old user.
    ASSERT_TRUE(WaitUntil([&] { return other.packets.load() >= 8; }, kGiveUpMs));
    EXPECT_EQ(users[LOGCH_VHF1]->packets.load(), before);
    ds->Stop();
    EXPECT_EQ(other.errors.load(), 0u);
    EXPECT_EQ(other.gaps.load(), 0u);
    EXPECT_EQ(other.packets.load() + before, Delivered());
    // The data source must not keep a pointer to the local user.
    ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_VHF1, users[LOGCH_VHF1].get()));
}

}  // namespace
