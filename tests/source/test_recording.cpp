// Recording from the emulated board: the file's payload is byte-equal to the
// packets the demultiplexer received, its header reads back with an
// independent reader, and the recorder's failures (not streaming, no file,
// header refused, disk full in the middle) are reported and stop it. Also
// one scheduled recording end to end.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <memory>
#include <thread>

#include "base/AppDateTime.h"
#include "board_fixture.h"
#include "kx4_test_util.h"
#include "platform/usb/UsbEmuSignal.h"
#include "source/AppPlaybackThread.h"
#include "source/AppRecorderScheduler.h"
#include "source/RecSchedTime.h"

namespace {

using namespace kx4test;
using boardtest::BoardTest;
using boardtest::BoardDropsBetween;
using boardtest::FirstHandedOverAfter;
using boardtest::kGiveUpMs;
using boardtest::MissingRuns;
using boardtest::PacketRuns;
using boardtest::RunsTotal;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void setEnables(GuiStatus& s, unsigned mask, int rate)
{
    uint8_t* en[LOGCH_COUNT] = {&s.hf1Enable, &s.hf2Enable, &s.hf12Enable, &s.vhf1Enable, &s.vhf2Enable,
                                &s.vhf12Enable};
    for (int l = 0; l < LOGCH_COUNT; ++l)
        *en[l] = (mask >> l) & 1u;
    s.srchanidx = rate;
}

class RecordTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        hf1 = std::make_unique<CaptureChannel>(0, true);
        vhf2 = std::make_unique<CaptureChannel>(3, true);
        ds->_pUserCB = UserCallback;
        ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_HF1, hf1.get()));
        ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_VHF2, vhf2.get()));
    }
    void TearDown() override
    {
        BoardTest::TearDown();
        hf1.reset();
        vhf2.reset();
    }

    // HF 1 and VHF 2 at rate index 0: two DDCs, packets of 32768 bytes.
    void StartStream(EmuPacing pacing = EmuPacing::RealTime)
    {
        EmuBoardConfig cfg;
        cfg.dataMode = EmuDataMode::Tagged;
        cfg.pacing = pacing;
        OpenBoard(cfg);
        setEnables(gs, (1u << LOGCH_HF1) | (1u << LOGCH_VHF2), 0);
        ASSERT_TRUE(ds->Start());
        ASSERT_TRUE(ds->IsStreaming());
    }

    bool WaitBlocks(size_t n, int timeoutMs)
    {
        for (int t = 0; t < timeoutMs; t += 5) {
            if (hf1->Count() >= n)
                return true;
            sleepMs(5);
        }
        return false;
    }

    // Waits until the recording holds at least `packets` packets: a loaded
    // machine may deliver them later than the stream's own pace.
    bool WaitRecorded(uint64_t packets, int timeoutMs)
    {
        for (int t = 0; t < timeoutMs; t += 5) {
            if (ds->RecBytesWritten() >= packets * 32768u)
                return true;
            sleepMs(5);
        }
        return false;
    }

    std::unique_ptr<CaptureChannel> hf1, vhf2;
    ScratchDir dir;
};

constexpr uint32_t kPacket = 32768;
// About a second of the stream: enough packets for a recording with a
// middle, whatever time a loaded machine takes to deliver them.
constexpr size_t kRecordedPackets = 120;

// The recording holds exactly the packets the board handed over between its
// start and its stop, in order and byte for byte as the demultiplexer got
// them. Its ends are the data source's own record, in the board's packet
// numbers: the last packet handed over before the file was attached and the
// last one before it was detached. However many packets a loaded machine
// delivers meanwhile, these are the packets of the recording.
TEST_F(RecordTest, PayloadIsByteEqualToThePacketsDemultiplexed)
{
    StartStream();
    ASSERT_TRUE(WaitBlocks(10, kGiveUpMs));
    const std::string path = dir.file("rec.kx4");
    // The header's start second comes from the real-time clock; time()
    // reads a coarse copy of it that can still show the second before.
    const int64_t before = CAppDateTime::UnixSecondsNow();
    ASSERT_EQ(ds->StartRecFile(path.c_str()), 0);
    const int64_t after = CAppDateTime::UnixSecondsNow();
    EXPECT_TRUE(ds->_bRecording);
    EXPECT_EQ(ds->StartRecFile(dir.file("other.kx4").c_str()), -1);
    EXPECT_FALSE(fs::exists(dir.file("other.kx4")));
    ASSERT_TRUE(WaitRecorded(kRecordedPackets, kGiveUpMs));
    EXPECT_EQ(ds->StopRecFile(), 0);
    EXPECT_FALSE(ds->_bRecording);
    const uint64_t written = ds->RecBytesWritten();
    // The stream goes on past the stop: packets that the file must not get.
    const size_t atStop = hf1->Count();
    ASSERT_TRUE(WaitBlocks(atStop + 3, kGiveUpMs));
    ds->Stop();

    const std::vector<uint8_t> file = ReadAll(path);
    ASSERT_GE(file.size(), 128u);
    const size_t payload = file.size() - 128;
    EXPECT_EQ(payload, written);
    EXPECT_EQ(payload % kPacket, 0u);
    const size_t packets = payload / kPacket;
    ASSERT_GE(packets, kRecordedPackets);
    EXPECT_EQ(ds->_pAcqBlock->nKBytesWritten.load(), static_cast<int32_t>(payload >> 10));

    const std::string json = ReadHeaderWithPython(path);
    EXPECT_NE(json.find("\"magic\": \"KX4REC01\""), std::string::npos) << json;
    EXPECT_GE(JsonNumber(json, "start_time"), before);
    EXPECT_LE(JsonNumber(json, "start_time"), after);
    EXPECT_EQ(JsonNumber(json, "status_len"), 90);
    EXPECT_EQ(JsonNumber(json, "payload_offset"), 128);
    EXPECT_EQ(JsonNumber(json, "hf1Enable"), 1);
    EXPECT_EQ(JsonNumber(json, "vhf2Enable"), 1);
    EXPECT_EQ(JsonNumber(json, "srchanidx"), 0);
    EXPECT_EQ(JsonNumber(json, "packet_bytes"), kPacket);
    EXPECT_EQ(JsonNumber(json, "packets"), static_cast<double>(packets));
    EXPECT_EQ(JsonList(json, "padding").substr(0, 9), "[85, 85, ");

    // Rebuild every packet the demultiplexer got from its two blocks
    // (per time step: HF 1 I, Q, VHF 2 I, Q), with the board's number of
    // each (its first sample counter over the 2048 samples of a packet).
    std::vector<std::vector<int32_t>> a, b;
    hf1->With([&](CaptureChannel& c) { a = c.data; });
    vhf2->With([&](CaptureChannel& c) { b = c.data; });
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::vector<uint8_t>> delivered;
    std::vector<uint64_t> deliveredNumber;
    for (size_t i = 0; i < a.size(); ++i) {
        std::vector<uint8_t> p(kPacket);
        int32_t* w = reinterpret_cast<int32_t*>(p.data());
        for (size_t k = 0; k < 2048; ++k) {
            w[4 * k + 0] = a[i][2 * k];
            w[4 * k + 1] = a[i][2 * k + 1];
            w[4 * k + 2] = b[i][2 * k];
            w[4 * k + 3] = b[i][2 * k + 1];
        }
        delivered.push_back(std::move(p));
        deliveredNumber.push_back(EmuTagCounter(a[i][0]) / 2048);
    }

    // The file's packets by the board's numbers: rising, each a whole packet
    // of both down-converters.
    const int32_t* words = reinterpret_cast<const int32_t*>(file.data() + 128);
    std::vector<uint64_t> fileNumber;
    for (size_t k = 0; k < packets; ++k) {
        const int32_t* pw = words + k * (kPacket / 4);
        ASSERT_EQ(EmuTagCounter(pw[0]) % 2048, 0u) << "packet " << k;
        ASSERT_EQ(EmuTagDdc(pw[2]), 3) << "packet " << k;
        fileNumber.push_back(EmuTagCounter(pw[0]) / 2048);
        if (k > 0) {
            ASSERT_GT(fileNumber[k], fileNumber[k - 1]) << "packet " << k;
        }
    }

    // Its ends against the data source's record: the first packet handed
    // over after the last one before the attach, and the last one before
    // the detach, which the board did hand over.
    ASSERT_GE(ds->RecPacketBefore(), 0) << "packets flowed before the start";
    EXPECT_EQ(fileNumber.front(), FirstHandedOverAfter(ds->RecPacketBefore()))
        << "the file's first packet against the last one before the attach, " << ds->RecPacketBefore();
    EXPECT_EQ(static_cast<int64_t>(fileNumber.back()), ds->RecPacketAtStop())
        << "the file's last packet against the last one before the detach";
    uint64_t lastSent = 0;
    ASSERT_TRUE(board().LastSentPacket(&lastSent));
    EXPECT_LE(fileNumber.back(), lastSent);
    // In between, only what the board itself dropped is missing (nothing
    // while the host keeps up), and the recorder counted just that.
    const PacketRuns dropped = BoardDropsBetween(fileNumber.front(), fileNumber.back());
    EXPECT_EQ(MissingRuns(fileNumber), dropped) << "packets missing from the file (first, count) against the board's";
    EXPECT_EQ(ds->RecPacketsLost(), RunsTotal(dropped));

    // Byte for byte the demultiplexer's packets from just after the one
    // before the attach up to the one before the detach: nothing before the
    // start, nothing after the stop, none twice.
    const auto at = [&](int64_t number) {
        return static_cast<size_t>(std::find(deliveredNumber.begin(), deliveredNumber.end(),
                                             static_cast<uint64_t>(number)) -
                                   deliveredNumber.begin());
    };
    const size_t lastBefore = at(ds->RecPacketBefore()), lastIn = at(ds->RecPacketAtStop());
    ASSERT_LT(lastBefore, delivered.size()) << "the packet before the attach was demultiplexed";
    ASSERT_LT(lastIn, delivered.size()) << "the packet before the detach was demultiplexed";
    ASSERT_EQ(lastIn - lastBefore, packets) << "packets demultiplexed while the file was attached";
    for (size_t k = 0; k < packets; ++k)
        ASSERT_EQ(std::memcmp(delivered[lastBefore + 1 + k].data(), file.data() + 128 + k * kPacket, kPacket), 0)
            << "packet " << k;
    EXPECT_GT(delivered.size(), lastIn + 1) << "the stream went on after the stop";
}

TEST_F(RecordTest, PlaybackDeliversTheBlocksThatWereRecorded)
{
    StartStream();
    ASSERT_TRUE(WaitBlocks(5, kGiveUpMs));
    const std::string path = dir.file("round.kx4");
    ASSERT_EQ(ds->StartRecFile(path.c_str()), 0);
    ASSERT_TRUE(WaitRecorded(60, kGiveUpMs));
    ASSERT_EQ(ds->StopRecFile(), 0);
    ds->Stop();
    std::vector<std::vector<int32_t>> liveHf, liveVhf;
    hf1->With([&](CaptureChannel& c) { liveHf = c.data; });
    vhf2->With([&](CaptureChannel& c) { liveVhf = c.data; });
    const size_t packets = static_cast<size_t>(ds->RecBytesWritten() / kPacket);
    ASSERT_GT(packets, 50u);

    // File mode: the receiver's settings are replaced by the recording's.
    setEnables(gs, 1u << LOGCH_HF1, 3);
    hf1->Clear();
    vhf2->Clear();
    ASSERT_EQ(ds->OpenPlaybackFile(path.c_str()), 0);
    EXPECT_EQ(+gs.srchanidx, 0);
    EXPECT_EQ(+gs.vhf2Enable, 1);
    ds->_pPlaybackThread->bLoop = false;
    ASSERT_EQ(ds->_pPlaybackThread->Start(), 0);
    ASSERT_TRUE(WaitBlocks(packets, kGiveUpMs));
    ds->StopPlayback();
    std::vector<std::vector<int32_t>> playHf, playVhf;
    hf1->With([&](CaptureChannel& c) { playHf = c.data; });
    vhf2->With([&](CaptureChannel& c) { playVhf = c.data; });
    ASSERT_GE(playHf.size(), packets);
    size_t first = 0;
    while (first < liveHf.size() && liveHf[first] != playHf[0])
        ++first;
    ASSERT_LT(first + packets, liveHf.size() + 1);
    for (size_t k = 0; k < packets; ++k) {
        ASSERT_EQ(playHf[k], liveHf[first + k]) << "HF 1 block " << k;
        ASSERT_EQ(playVhf[k], liveVhf[first + k]) << "VHF 2 block " << k;
    }
}

TEST_F(RecordTest, StopOfTheStreamEndsTheRecordingCleanly)
{
    StartStream(EmuPacing::HostPaced);
    const std::string path = dir.file("stop.kx4");
    ASSERT_EQ(ds->StartRecFile(path.c_str()), 0);
    ASSERT_TRUE(WaitRecorded(1, kGiveUpMs));
    ds->Stop();
    EXPECT_FALSE(ds->_bRecording);
    const std::vector<uint8_t> file = ReadAll(path);
    ASSERT_GT(file.size(), 128u);
    EXPECT_EQ((file.size() - 128) % kPacket, 0u);
    EXPECT_EQ(file.size() - 128, ds->RecBytesWritten());
    EXPECT_EQ(ds->StopRecFile(), 0);  // nothing left to stop
}

// A recording with packets missing (the board drops 3 after every 20 it
// sends): the console says where the first ones went missing while it runs,
// and their total once it ends, whether the recorder stops it or the
// stream's stop does; the total is the recorder's count, the panel's.
TEST_F(RecordTest, TheEndOfARecordingWithPacketsMissingSaysTheirTotal)
{
    for (const bool byStreamStop : {false, true}) {
        SCOPED_TRACE(byStreamStop ? "ended by the stream's stop" : "ended by the recorder");
        EmuBoardConfig cfg;
        cfg.dataMode = EmuDataMode::Tagged;
        cfg.pacing = EmuPacing::HostPaced;
        cfg.streamFault = EmuStreamFault::Drop;
        cfg.streamFaultAfter = 20;
        cfg.streamFaultDrops = 3;
        OpenBoard(cfg);
        setEnables(gs, (1u << LOGCH_HF1) | (1u << LOGCH_VHF2), 0);
        ASSERT_TRUE(ds->Start());
        const std::string path = dir.file(byStreamStop ? "stream.kx4" : "recorder.kx4");
        testing::internal::CaptureStdout();
        ASSERT_EQ(ds->StartRecFile(path.c_str()), 0);
        for (int t = 0; t < kGiveUpMs && ds->RecPacketsLost() < 6; t += 5)
            sleepMs(5);
        if (byStreamStop)
            ds->Stop();
        else
            EXPECT_EQ(ds->StopRecFile(), 0);
        const uint64_t lost = ds->RecPacketsLost();
        const std::string out = testing::internal::GetCapturedStdout();
        ds->Stop();
        ds->Close();
        EXPECT_GE(lost, 6u);
        const std::size_t first = out.find("packets lost before packet");
        const std::string total = "the recording ended with " + std::to_string(lost) + " packets lost in all\n";
        const std::size_t end = out.find(total);
        EXPECT_NE(first, std::string::npos) << out;
        EXPECT_NE(end, std::string::npos) << out;
        EXPECT_LT(first, end) << out;
        EXPECT_EQ(out.find("the recording ended with", end + 1), std::string::npos) << "said twice: " << out;
    }
}

TEST_F(RecordTest, StartRefusalsCreateNoRecording)
{
    // Not streaming (receiver closed, or a file being played): no recording.
    const std::string path = dir.file("idle.kx4");
    EXPECT_EQ(ds->StartRecFile(path.c_str()), -5);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(ds->_bRecording);

    StartStream(EmuPacing::HostPaced);
    EXPECT_EQ(ds->StartRecFile(dir.file("no/such/folder/r.kx4").c_str()), -2);
    EXPECT_EQ(ds->StartRecFile(""), -2);
    EXPECT_EQ(ds->StartRecFile(nullptr), -2);
    // A device that takes no byte: the header write fails.
    EXPECT_EQ(ds->StartRecFile("/dev/full"), -4);
    EXPECT_FALSE(ds->_bRecording);
    EXPECT_EQ(ds->_pAcqBlock->pFile.load(), nullptr);
    ds->Stop();
}

TEST_F(RecordTest, HeaderCutShortLeavesNoFileBehind)
{
    StartStream(EmuPacing::HostPaced);
    const std::string path = dir.file("nohead.kx4");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 100;  // less than the 128-byte header
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    const int rc = ds->StartRecFile(path.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, -4);
    EXPECT_FALSE(ds->_bRecording);
    EXPECT_FALSE(fs::exists(path));
    ds->Stop();
}

TEST_F(RecordTest, DiskFullStopsTheRecordingAndCountsWhatWasWritten)
{
    StartStream(EmuPacing::HostPaced);
    const std::string path = dir.file("full.kx4");
    // The file may grow to the header, five packets and 1000 bytes.
    const rlim_t limit = 128 + 5 * kPacket + 1000;
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    ASSERT_EQ(ds->StartRecFile(path.c_str()), 0);
    bool failed = false;
    for (int t = 0; t < kGiveUpMs && !failed; t += 5) {
        failed = ds->RecWriteError() != 0;
        sleepMs(5);
    }
    const int poll = ds->RecPoll();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(failed);
    EXPECT_EQ(poll, -EFBIG);
    EXPECT_FALSE(ds->_bRecording);
    EXPECT_EQ(ds->_pAcqBlock->pFile.load(), nullptr);
    // The sixth packet reached the file only in part: it is cut off again,
    // and only whole packets are counted.
    EXPECT_EQ(ds->RecBytesWritten(), 5u * kPacket);
    EXPECT_EQ(ds->_pAcqBlock->nKBytesWritten.load(), static_cast<int32_t>((5 * kPacket) >> 10));
    EXPECT_EQ(fs::file_size(path), 128u + 5u * kPacket);
    EXPECT_EQ(ds->RecPoll(), 0);
    // The stream itself goes on.
    const size_t n = hf1->Count();
    EXPECT_TRUE(WaitBlocks(n + 1, kGiveUpMs));
    ds->Stop();
}

// A clock that the test sets; TickMs follows the set time.
class SetClock : public IRecSchedClock {
public:
    AppDateTime Now(bool, uint32_t* ms) override
    {
        if (ms != nullptr)
            *ms = msPart;
        return RecFromSeconds(seconds);
    }
    int32_t LocalToUtcMinutesAt(const AppDateTime&) override { return 0; }
    int64_t TickMs() override { return seconds * 1000 + msPart; }
    int64_t seconds = 0;
    uint32_t msPart = 0;
};

class VectorStore : public IRecScheduleStore {
public:
    int LoadSchedules(std::vector<RecScheduleRecord>* out) override
    {
        *out = rows;
        return 0;
    }
    std::vector<RecScheduleRecord> rows;
};

TEST_F(RecordTest, ScheduledRecordingFromTheBoard)
{
    StartStream();
    SetClock clock;
    clock.seconds = RecToSeconds(AppDateTime{9, 59, 58, 2025, 6, 1, 0});
    VectorStore store;
    RecScheduleRecord r = RecScheduleEmpty();
    r.ID = 7;
    r.TimeType = RECSCHED_TIME_UTC;
    r.start = AppDateTime{10, 0, 0, 2025, 6, 1, 0};
    r.stop = AppDateTime{10, 0, 1, 2025, 6, 1, 0};
    std::strcpy(r.NameRec, "board test");
    store.rows.push_back(r);
    CDataSourceRecSchedRecorder recorder(ds.get());
    CRecSchedDisk disk;
    RecSchedSettings settings;
    std::snprintf(settings.szRecordingsFolder, sizeof settings.szRecordingsFolder, "%s/Rec/", dir.path().c_str());
    CAppRecorderScheduler sched;
    sched.Init(&gs, &clock, &recorder, &store, &disk, settings);
    EXPECT_TRUE(fs::is_directory(dir.path() / "Rec"));
    sched.ToggleScheduler();
    ASSERT_TRUE(sched.bRunning) << sched.nStatusBits;

    clock.seconds += 2;  // 10:00:00
    clock.msPart = 100;
    sched.RecSchedulerManage();
    ASSERT_TRUE(sched.bRecordingActive);
    ASSERT_TRUE(ds->_bRecording);
    const std::string path = dir.file("Rec/2025_06_01-10_00_00-UTC-board test.kx4");
    EXPECT_STREQ(sched.szRecFileName, path.c_str());
    ASSERT_TRUE(WaitRecorded(21, kGiveUpMs));
    clock.seconds += 1;  // 10:00:01, past the start phase + 50 ms
    clock.msPart = 200;
    sched.RecSchedulerManage();
    EXPECT_FALSE(sched.bRecordingActive);
    EXPECT_FALSE(ds->_bRecording);
    ds->Stop();
    const std::vector<uint8_t> file = ReadAll(path);
    ASSERT_GT(file.size(), 128u + 20u * kPacket);
    EXPECT_EQ((file.size() - 128) % kPacket, 0u);
}

} // namespace
