// Playback of recordings: opening (errors, status taken over safely),
// real-time pacing, the blocks delivered, pause, loop, seeks (also beyond
// 2 GiB in a sparse file), the marker grid, segment export and the
// playback start and stop rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "kx4_test_util.h"
#include "source/AcquisitionBlock.h"
#include "source/AppPlaybackThread.h"
#include "source/DataSourceOrvane.h"

namespace {

using namespace kx4test;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPb = 16384;  // HF 1 at rate index 0

template <class Pred>
bool waitFor(Pred pred, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The thread's 100 ms end-of-file pause, measured between two arrival
// stamps, may read a little short of its length by the clock's grain.
constexpr int64_t kClockSlackNs = 1'000'000;

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gs = GuiStatusDefaults();
        gs.bDevicePresent = 0;
        ch = std::make_unique<CaptureChannel>(0, keepData);
        ds = std::make_unique<CDataSourceOrvane>(&gs);
        ds->_pUserCB = UserCallback;
        ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_HF1, ch.get()));
    }
    void TearDown() override
    {
        ds.reset();
        ch.reset();
    }

    CAppPlaybackThread& th() { return *ds->_pPlaybackThread; }

    // Waits until the thread has ended n rounds of its loop from now: it
    // clears bFresh at the end of every round.
    bool waitRounds(int n)
    {
        for (int i = 0; i < n; ++i) {
            th().bFresh = true;
            if (!waitFor([&] { return !th().bFresh.load(); }, 20000))
                return false;
        }
        return true;
    }
    PlaybackFileInfo& info() { return *ds->_pPlaybackInfo; }

    // Packet numbers delivered so far.
    std::vector<uint32_t> Delivered()
    {
        std::vector<uint32_t> out;
        ch->With([&](CaptureChannel& c) {
            for (int32_t w : c.firstWords)
                out.push_back(PacketOfWord(w));
        });
        return out;
    }

    void OpenAndStart(const std::string& path)
    {
        ASSERT_EQ(ds->OpenPlaybackFile(path.c_str()), 0);
        ASSERT_EQ(th().Start(), 0);
        ASSERT_TRUE(ds->_bPlayback);
    }

    bool keepData = false;
    GuiStatus gs{};
    std::unique_ptr<CaptureChannel> ch;
    std::unique_ptr<CDataSourceOrvane> ds;
    ScratchDir dir;
};

TEST_F(PlaybackTest, OpenErrorsLeaveTheLiveStatusAlone)
{
    GuiStatus st = Hf1Status(0);
    const char other[8] = {'K', 'X', '4', 'R', 'E', 'C', '9', '9'};
    std::vector<uint8_t> shortStatus = Header(KX4_MAGIC_REC01, 1, 90, st, 0, 0);
    shortStatus.resize(60);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int rc;
    } cases[] = {
        {"10 bytes", std::vector<uint8_t>(10, 'K'), -3},
        {"other magic", Header(other, 1, 90, st, 18, 0x55), -4},
        {"L=91", Header(KX4_MAGIC_REC01, 1, 91, st, 18, 0x55), -5},
        {"L=-5", Header(KX4_MAGIC_REC01, 1, -5, st, 18, 0x55), -5},
        {"status short", shortStatus, -6},
        {"padding short", Header(KX4_MAGIC_REC01, 1, 90, st, 7, 0x55), -7},
    };
    const GuiStatus before = gs;
    EXPECT_EQ(ds->OpenPlaybackFile(nullptr), -2);  // nothing opened before
    EXPECT_EQ(ds->OpenPlaybackFile(dir.file("missing.kx4").c_str()), -1);
    EXPECT_EQ(ds->OpenPlaybackFile(nullptr), -2);  // the missing file again
    const std::string tooLong = dir.file(std::string(600, 'x') + ".kx4");
    EXPECT_EQ(ds->OpenPlaybackFile(tooLong.c_str()), -1);
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.kx4");
        WriteAll(path, c.bytes);
        EXPECT_EQ(ds->OpenPlaybackFile(path.c_str()), c.rc) << c.what;
        EXPECT_EQ(std::memcmp(&gs, &before, sizeof gs), 0) << c.what;
        EXPECT_EQ(ds->_pAcqBlock->pPlayFile.load(), nullptr) << c.what;
    }
    // Nothing to play.
    EXPECT_EQ(th().Start(), -3);
    EXPECT_FALSE(ds->_bPlayback);
}

TEST_F(PlaybackTest, OpenTakesTheFileStatusWithoutBiasAndKeepsTheBoardPresence)
{
    GuiStatus st = Hf1Status(0);
    st.vhf1Enable = 1;
    st.biasOn[KX4CH_VHF1] = 1;
    st.biasOn[KX4CH_VHF2] = 1;
    st.bDevicePresent = 1;
    st.nFileSource = 0;
    st.dDDCFreq[KX4CH_HF1] = 9.6e6;
    const std::string a = dir.file("2024_05_01-10_00_00-UTC-test.kx4");
    WriteNumberedRecording(a, st, 10, 1714557600);
    ASSERT_EQ(ds->OpenPlaybackFile(a.c_str()), 0);
    EXPECT_EQ(+gs.hf1Enable, 1);
    EXPECT_EQ(+gs.vhf1Enable, 1);
    EXPECT_EQ(+gs.dDDCFreq[KX4CH_HF1], 9.6e6);
    EXPECT_EQ(+gs.bDevicePresent, 0);  // kept from the live record
    EXPECT_EQ(+gs.nFileSource, 1);
    for (uint8_t b : gs.biasOn)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(+info().ulPayloadBytes, 10u * 2 * kPb);
    EXPECT_EQ(+info().llStartTime, 1714557600);
    EXPECT_EQ(ds->_pAcqBlock->nPayloadOffset, 128);
    EXPECT_STREQ(ds->_szRecDisplayName, "2024_05_01-10_00_00-UTC-test.kx4");
    EXPECT_TRUE(ds->bNewFile);

    ds->bNewFile = false;
    ASSERT_EQ(ds->OpenPlaybackFile(a.c_str()), 0);
    EXPECT_FALSE(ds->bNewFile);  // the same path
    ASSERT_EQ(ds->OpenPlaybackFile(nullptr), 0);
    EXPECT_FALSE(ds->bNewFile);
    const std::string b = dir.file("b.kx4");
    WriteNumberedRecording(b, st, 3);
    ASSERT_EQ(ds->OpenPlaybackFile(b.c_str()), 0);
    EXPECT_TRUE(ds->bNewFile);
}

TEST_F(PlaybackTest, RealTimePaceAndTheRecordedBlocks)
{
    keepData = true;
    TearDown();
    SetUp();
    const std::string path = dir.file("rate.kx4");
    WriteNumberedRecording(path, Hf1Status(0), 1000);
    // The thread earns one packet per packet period of time gone by since
    // its start and never more, so block k (0-based) cannot arrive before
    // (k + 1) packet periods after a clock read taken before the start. This
    // holds exactly on any machine: a slow one only delivers later. How
    // close to real time a machine keeps up is not the player's promise.
    const int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               Clock::now().time_since_epoch())
                               .count();
    OpenAndStart(path);
    ASSERT_TRUE(waitFor([&] { return ch->Count() >= 300; }, 60000));
    ds->StopPlayback();
    const std::vector<uint8_t> file = ReadAll(path);
    const double periodNs = info().dPacketUs * 1e3;
    EXPECT_DOUBLE_EQ(info().dPacketUs, 8192.0);
    ch->With([&](CaptureChannel& c) {
        const size_t n = c.firstWords.size();
        ASSERT_GE(n, 300u);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_GE(static_cast<double>(c.times[i] - before), static_cast<double>(i + 1) * periodNs)
                << "block " << i << " came ahead of its time";
            ASSERT_EQ(c.data[i].size() * 4, kPb);
            ASSERT_EQ(std::memcmp(c.data[i].data(), file.data() + 128 + i * kPb, kPb), 0) << "block " << i;
        }
    });
    EXPECT_EQ(ds->_pAcqBlock->pPlayFile.load(), nullptr);  // closed by the stop
}

TEST_F(PlaybackTest, PauseHoldsThePositionAndResumeContinues)
{
    const std::string path = dir.file("pause.kx4");
    WriteNumberedRecording(path, Hf1Status(0), 500);
    OpenAndStart(path);
    ASSERT_TRUE(waitFor([&] { return ch->Count() >= 20; }, 20000));
    th().bPause = true;
    // The round under way when the pause was asked for may still deliver;
    // the one after it has seen the pause. Past that, three more rounds of
    // the thread's loop prove that nothing comes while paused.
    ASSERT_TRUE(waitRounds(2));
    const size_t held = ch->Count();
    const uint64_t pos = th().GetPosition();
    ASSERT_TRUE(waitRounds(3));
    EXPECT_EQ(ch->Count(), held);
    EXPECT_EQ(th().GetPosition(), pos);
    EXPECT_EQ(pos, held * kPb);
    th().bPause = false;
    ASSERT_TRUE(waitFor([&] { return ch->Count() >= held + 20; }, 20000));
    ds->StopPlayback();
    const std::vector<uint32_t> seq = Delivered();
    for (size_t i = 0; i < seq.size(); ++i)
        ASSERT_EQ(seq[i], i) << "no packet lost or repeated across the pause";
}

TEST_F(PlaybackTest, LoopGoesOnWithoutAGapAndWithoutLoopPausesFirst)
{
    // The callback of the file's last packet holds the thread for three
    // packet periods, so that the thread owes at least three packets when
    // it goes on. With loop on it pays them from the file's start in one
    // round of its loop: some packet among the first three after the wrap
    // comes in the same round as the one before it (no round ended between,
    // as the thread's bFresh flag shows). Without loop it pauses 100 ms at
    // the end and starts owing nothing.
    constexpr uint32_t kFilePackets = 20;
    const std::string path = dir.file("loop.kx4");
    WriteNumberedRecording(path, Hf1Status(0), kFilePackets);
    const auto hold = std::chrono::microseconds(3 * 8192);
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "loop" : "no loop");
        ch->Clear();
        std::vector<bool> sameRound;  // written by the delivering thread only
        ch->onBlock = [&](int32_t word) {
            sameRound.push_back(th().bFresh.exchange(true));
            if (PacketOfWord(word) == kFilePackets - 1)
                std::this_thread::sleep_for(hold);
        };
        th().bLoop = loop;
        OpenAndStart(path);
        ASSERT_TRUE(waitFor([&] { return ch->Count() >= 2 * kFilePackets + 5; }, 30000));
        ds->StopPlayback();
        ch->onBlock = nullptr;
        std::vector<uint32_t> seq = Delivered();
        std::vector<int64_t> times;
        ch->With([&](CaptureChannel& c) { times = c.times; });
        ASSERT_EQ(sameRound.size(), seq.size());
        for (size_t i = 0; i < seq.size(); ++i)
            ASSERT_EQ(seq[i], i % kFilePackets) << i;
        for (size_t wrap = kFilePackets; wrap + 3 <= seq.size(); wrap += kFilePackets) {
            if (loop) {
                EXPECT_TRUE(sameRound[wrap] || sameRound[wrap + 1] || sameRound[wrap + 2])
                    << "the packets owed at the wrap at " << wrap << " came one by one";
            } else {
                EXPECT_GE(times[wrap] - times[wrap - 1], 100'000'000 - kClockSlackNs) << "no pause at " << wrap;
            }
        }
    }
}

TEST_F(PlaybackTest, SeeksLandExactlyBeyondTwoAndThreeGiB)
{
    // A sparse 3.5 GiB recording with numbered packets at a few places.
    const std::string path = dir.file("big.kx4");
    const uint64_t packets = (3584ull << 20) / kPb;  // 229376
    const GuiStatus st = Hf1Status(0);
    {
        const std::vector<uint8_t> h = Header(KX4_MAGIC_REC01, 1700000000, 90, st, 18, 0x55);
        WriteAll(path, h);
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(128 + packets * kPb)), 0);
        std::vector<uint8_t> p(kPb);
        for (uint64_t k : {114688ull, 114689ull, 150000ull, 150001ull, 200000ull, 200001ull}) {
            FillPacket(p.data(), kPb, static_cast<uint32_t>(k));
            ASSERT_EQ(fseeko(f, static_cast<off_t>(128 + k * kPb), SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(p.data(), 1, kPb, f), kPb);
        }
        ASSERT_EQ(std::fclose(f), 0);
    }
    OpenAndStart(path);
    EXPECT_EQ(+info().ulPayloadBytes, packets * kPb);
    EXPECT_EQ(th().nMkStep, 1);
    EXPECT_EQ(th().nMkLast, 500);
    th().bPause = true;
    ASSERT_TRUE(waitRounds(2));

    // Marker 250 is the middle: packet 114688.
    int32_t mid = 250;
    const uint64_t midOffset = th().MarkerToOffset(&mid, info());
    EXPECT_EQ(midOffset, 114688ull * kPb);
    struct Case {
        uint64_t target;
        uint32_t packet;
    } cases[] = {{midOffset, 114688}, {150000ull * kPb, 150000}, {200000ull * kPb + 5, 200000}};
    for (const Case& c : cases) {
        th().bPause = true;
        ASSERT_TRUE(waitRounds(2));  // the round that saw the pause delivers nothing more
        ch->Clear();
        th().RequestSeek(c.target);
        // While paused the new position is published at once.
        ASSERT_TRUE(waitFor([&] { return th().GetPosition() == c.target / kPb * kPb; }, 20000)) << c.packet;
        th().bPause = false;
        ASSERT_TRUE(waitFor([&] { return ch->Count() >= 2; }, 20000));
        th().bPause = true;
        const std::vector<uint32_t> seq = Delivered();
        EXPECT_EQ(seq[0], c.packet);
        EXPECT_EQ(seq[1], c.packet + 1);
    }
    // A seek to the very start is carried out too.
    th().RequestSeek(0);
    ASSERT_TRUE(waitFor([&] { return th().GetPosition() == 0; }, 20000));
    ds->StopPlayback();
}

TEST_F(PlaybackTest, MarkerGridFollowsTheRecordingLength)
{
    struct Case {
        uint32_t packets;
        int32_t step, last;
    } cases[] = {{100, 5, 500}, {300, 2, 600}, {1000, 1, 1000}, {1001, 1, 500}, {1, 500, 500}, {2, 250, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packets);
        const std::string path = dir.file("grid.kx4");
        WriteNumberedRecording(path, Hf1Status(0), c.packets);
        th().bPause = true;
        OpenAndStart(path);
        EXPECT_EQ(th().nMkFirst, 0);
        EXPECT_EQ(th().nMkStep, c.step);
        EXPECT_EQ(th().nMkLast, c.last);
        EXPECT_EQ(+info().ulTotalMs, static_cast<uint64_t>(c.packets) * 8192 / 1000);
        // The last marker is the end of the payload.
        int32_t last = th().nMkLast;
        EXPECT_EQ(th().MarkerToOffset(&last, info()), static_cast<uint64_t>(c.packets) * kPb);
        if (c.packets == 100) {
            int32_t m = 7;
            EXPECT_EQ(th().MarkerToOffset(&m, info()), kPb);
            EXPECT_EQ(m, 5);
            m = 8;
            EXPECT_EQ(th().MarkerToOffset(&m, info()), 2 * kPb);
            EXPECT_EQ(m, 10);
            m = 5;
            EXPECT_EQ(th().MarkerToOffset(&m, info()), kPb);
            m = -1;  // a player without a running thread uses -1
            EXPECT_EQ(th().MarkerToOffset(&m, info()), 0u);
            m = 900;  // beyond the range: the end, not past it
            EXPECT_EQ(th().MarkerToOffset(&m, info()), 100u * kPb);
        }
        ds->StopPlayback();
        th().bPause = false;
    }
    // Less than one packet: nothing to play.
    const std::string tiny = dir.file("tiny.kx4");
    std::vector<uint8_t> bytes = Header(KX4_MAGIC_REC01, 1, 90, Hf1Status(0), 18, 0x55);
    bytes.resize(bytes.size() + 1000, 1);
    WriteAll(tiny, bytes);
    ASSERT_EQ(ds->OpenPlaybackFile(tiny.c_str()), 0);
    EXPECT_EQ(th().Start(), -2);
    EXPECT_FALSE(ds->_bPlayback);
}

TEST_F(PlaybackTest, SegmentExportIsByteEqualToItsRange)
{
    const std::string src = dir.file("src.kx4");
    GuiStatus st = Hf1Status(0);
    st.dDDCFreq[KX4CH_HF1] = 5.0e6;
    WriteNumberedRecording(src, st, 1000, 1714892400);
    th().bPause = true;
    OpenAndStart(src);
    gs.dDDCFreq[KX4CH_HF1] = 6.0e6;  // retuned after opening: the export keeps the file's status
    const std::string seg = dir.file("seg.kx4");
    ASSERT_EQ(ds->SaveSegmentFile(seg.c_str(), 500, 740), 1);
    EXPECT_EQ(+info().llSegStartByte, 500 * static_cast<int64_t>(kPb));
    EXPECT_EQ(+info().llSegEndByte, 740 * static_cast<int64_t>(kPb));
    EXPECT_EQ(+info().llSegStartMs, 4096);
    ASSERT_TRUE(waitFor([&] { return th().bSegmentSaved.load(); }, 5000));
    th().bSegmentSaved = false;

    const std::vector<uint8_t> a = ReadAll(src);
    const std::vector<uint8_t> b = ReadAll(seg);
    ASSERT_EQ(b.size(), 128u + 240u * kPb);
    EXPECT_EQ(std::memcmp(b.data() + 128, a.data() + 128 + 500 * kPb, 240 * kPb), 0);
    const std::string json = ReadHeaderWithPython(seg);
    EXPECT_EQ(JsonNumber(json, "start_time"), 1714892400 + 4) << json;  // 4.096 s in
    EXPECT_EQ(JsonList(json, "padding").substr(0, 10), "[170, 170,");
    EXPECT_EQ(JsonList(json, "dDDCFreq"), "[5000000.0, 14150000.0, 98200000.0, 105000000.0]");
    EXPECT_EQ(JsonNumber(json, "nFileSource"), 0);
    EXPECT_EQ(JsonNumber(json, "packets"), 240);

    // The played file's position is where it was.
    EXPECT_EQ(th().GetPosition(), 0u);
    ds->StopPlayback();
}

TEST_F(PlaybackTest, RefusedExportsLeaveNoFile)
{
    const std::string src = dir.file("src.kx4");
    WriteNumberedRecording(src, Hf1Status(0), 100);
    ASSERT_EQ(ds->OpenPlaybackFile(src.c_str()), 0);
    const std::string seg = dir.file("seg.kx4");
    // Opened but not playing: the thread cannot copy.
    EXPECT_EQ(ds->SaveSegmentFile(seg.c_str(), 0, 100), -2);
    EXPECT_FALSE(fs::exists(seg));

    ASSERT_EQ(th().Start(), 0);
    struct Case {
        int32_t a, b;
    } bad[] = {{500, 600}, {-1, 100}, {0, 0}, {0, 501}, {500, 500}};
    for (const Case& c : bad) {
        EXPECT_EQ(ds->SaveSegmentFile(seg.c_str(), c.a, c.b), -2) << c.a << ".." << c.b;
        EXPECT_FALSE(fs::exists(seg));
    }
    EXPECT_EQ(ds->SaveSegmentFile(nullptr, 0, 100), -2);
    // Over its own source: refused, the source intact.
    const std::vector<uint8_t> before = ReadAll(src);
    EXPECT_EQ(ds->SaveSegmentFile(src.c_str(), 0, 100), -4);
    EXPECT_EQ(ReadAll(src), before);
    // Into a folder that does not exist.
    EXPECT_EQ(ds->SaveSegmentFile(dir.file("no/such/seg.kx4").c_str(), 0, 100), -4);

    // While playing the request waits for a pause; a second export meanwhile
    // is refused and writes nothing.
    ASSERT_EQ(ds->SaveSegmentFile(seg.c_str(), 0, 100), 1);
    const std::string seg2 = dir.file("seg2.kx4");
    EXPECT_EQ(ds->SaveSegmentFile(seg2.c_str(), 0, 50), -3);
    EXPECT_FALSE(fs::exists(seg2));
    // Stopped before it was copied: the unfinished file is removed.
    ds->StopPlayback();
    EXPECT_FALSE(fs::exists(seg));
    EXPECT_EQ(th().pSegmentFile.load(), nullptr);
}

TEST_F(PlaybackTest, OlderFormatAndRaggedPayloadPlay)
{
    const std::string legacy = dir.file("old.kx4");
    WriteNumberedRecording(legacy, Hf1Status(0), 30, 1600000000, true);
    OpenAndStart(legacy);
    EXPECT_EQ(ds->_pAcqBlock->nPayloadOffset, 110);
    ASSERT_TRUE(waitFor([&] { return ch->Count() >= 35; }, 3000));
    ds->StopPlayback();
    std::vector<uint32_t> seq = Delivered();
    for (size_t i = 0; i < seq.size(); ++i)
        ASSERT_EQ(seq[i], i % 30);

    // A payload cut inside a packet: the partial packet is never delivered.
    const std::string ragged = dir.file("ragged.kx4");
    WriteNumberedRecording(ragged, Hf1Status(0), 10);
    {
        FILE* f = std::fopen(ragged.c_str(), "ab");
        std::vector<uint8_t> half(kPb / 2, 0xEE);
        std::fwrite(half.data(), 1, half.size(), f);
        std::fclose(f);
    }
    ch->Clear();
    OpenAndStart(ragged);
    ASSERT_TRUE(waitFor([&] { return ch->Count() >= 25; }, 3000));
    ds->StopPlayback();
    seq = Delivered();
    for (size_t i = 0; i < seq.size(); ++i)
        ASSERT_EQ(seq[i], i % 10);
}

// The user's calibration (2.5 ppm, applied) survives playing a recording
// made at -3 ppm on another receiver (calibration cleared there): kept aside
// when the first file opens, untouched by a second file, and back in the
// live status once the receiver is selected again, played or not.
TEST_F(PlaybackTest, UserCalibrationReturnsWhenTheReceiverIsSelectedAgain)
{
    GuiStatus theirs = Hf1Status(0);
    theirs.dFreqCalFactor = 1.0 - 3e-6;
    theirs.fCalCleared = 1.0f;
    const std::string a = dir.file("a.kx4");
    const std::string b = dir.file("b.kx4");
    WriteNumberedRecording(a, theirs, 200);
    theirs.dFreqCalFactor = 1.0 + 7e-6;
    WriteNumberedRecording(b, theirs, 200);
    const double mine = 1.0 + 2.5e-6;
    for (const bool play : {false, true}) {
        SCOPED_TRACE(play ? "played" : "never played");
        gs.dFreqCalFactor = mine;
        gs.fCalCleared = 0.0f;
        gs.nFileSource = 0;
        ASSERT_EQ(ds->OpenPlaybackFile(a.c_str()), 0);
        EXPECT_EQ(+gs.dFreqCalFactor, 1.0 - 3e-6) << "the file's own status while it is open";
        if (play) {
            ASSERT_EQ(th().Start(), 0);
            ASSERT_TRUE(waitFor([&] { return ch->Count() >= 3; }, 20000));
        }
        // The player opens another file: the kept value stays the user's.
        ASSERT_EQ(ds->OpenPlaybackFile(b.c_str()), 0);
        EXPECT_EQ(+gs.dFreqCalFactor, 1.0 + 7e-6);
        if (play) {
            ASSERT_EQ(th().Start(), 0);
        }
        // Back to the receiver: the status change stops playback.
        gs.nFileSource = 0;
        EXPECT_EQ(ds->StopPlayback(), 0);
        EXPECT_EQ(+gs.dFreqCalFactor, mine);
        EXPECT_EQ(+gs.fCalCleared, 0.0f);
        EXPECT_FALSE(ds->_bPlayback);
        // Nothing is kept any more: a later stop changes nothing.
        gs.dFreqCalFactor = 1.0 + 1e-6;
        EXPECT_EQ(ds->StopPlayback(), 0);
        EXPECT_EQ(+gs.dFreqCalFactor, 1.0 + 1e-6);
    }
}

TEST_F(PlaybackTest, StartAndStopRules)
{
    const std::string path = dir.file("cal.kx4");
    GuiStatus st = Hf1Status(0);
    st.dFreqCalFactor = 1.000001;
    WriteNumberedRecording(path, st, 50);
    ASSERT_EQ(ds->OpenPlaybackFile(path.c_str()), 0);
    // Never while the receiver streams (the transfer buffers are in use).
    ds->_bStreaming = true;
    EXPECT_EQ(th().Start(), -4);
    ds->_bStreaming = false;
    EXPECT_THROW(th().Start(&CAppPlaybackThread::OrvanePlaybackThread), std::exception);
    ASSERT_EQ(th().Start(), 0);
    EXPECT_EQ(th().Start(), 0);  // already playing
    // Streaming cannot start while a file plays.
    EXPECT_FALSE(ds->Start());
    gs.dFreqCalFactor = 1.000002;
    EXPECT_EQ(ds->StopPlayback(), 0);
    EXPECT_EQ(+gs.dFreqCalFactor, 1.0) << "the user's factor from before the file was opened";
    EXPECT_FALSE(th().IsRunning());
    EXPECT_EQ(ds->StopPlayback(), 0);

    // A recording without any enabled channel.
    GuiStatus none = Hf1Status(0);
    none.hf1Enable = 0;
    const std::string empty = dir.file("none.kx4");
    WriteNumberedRecording(empty, Hf1Status(0), 5);
    {
        FILE* f = std::fopen(empty.c_str(), "r+b");
        std::fseek(f, 20, SEEK_SET);
        std::fwrite(&none, 1, sizeof none, f);
        std::fclose(f);
    }
    ASSERT_EQ(ds->OpenPlaybackFile(empty.c_str()), 0);
    EXPECT_EQ(th().Start(), 1);
    EXPECT_FALSE(ds->_bPlayback);
}

} // namespace
