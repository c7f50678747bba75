// The player of recordings without its window, over the real data source
// and playback thread, on a 300-packet recording of numbered packets (grid
// step 2, range 0 ... 600): the BACKWARD and FORWARD step, seeks (also to
// payload offset 0), the end of the A-B range with and without loop, the A-B
// export against the independent reader's slice, the transport state around
// an export, and the grid of very short recordings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "source/kx4_test_util.h"

#include "app/recording/AppPlayerModel.h"
#include "source/AppPlaybackThread.h"
#include "source/DataSourceOrvane.h"

namespace {

using namespace kx4test;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPb = 16384;  // HF 1 alone at rate index 0
constexpr uint32_t kPackets = 300;

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gs = GuiStatusDefaults();
        gs.bDevicePresent = 0;
        ch = std::make_unique<CaptureChannel>(0);
        ds = std::make_unique<CDataSourceOrvane>(&gs);
        ds->_pUserCB = UserCallback;
        ASSERT_TRUE(ds->_DemuxSetUser(LOGCH_HF1, ch.get()));
        path = dir.file("p300.kx4");
        WriteNumberedRecording(path, Hf1Status(0), kPackets, 1714892400);
    }
    void TearDown() override
    {
        ds.reset();
        ch.reset();
    }
    CAppPlaybackThread& th() { return *ds->_pPlaybackThread; }

    // Opens the recording and runs the player's first frame, which starts
    // playback (the start request of a file just opened).
    void OpenAndStart()
    {
        ASSERT_EQ(ds->OpenPlaybackFile(path.c_str()), 0);
        Frame(true);
        ASSERT_TRUE(ds->_bPlayback);
    }

    // One frame of the player as the window runs it, then about one frame
    // period of 60 Hz. What the thread had delivered when the frame asked
    // for a seek or stopped is noted: a busy machine draws its frames late,
    // so the packets a frame lets through are counted, not assumed.
    void Frame(bool start = false, const std::function<void()>& controls = {})
    {
        const bool wasStopped = p.Stopped();
        const bool pastB = p.Looping() && p.Playing() && p.pos.index > p.markB.index;
        p.BeginFrame(*ds, start);
        if (controls)
            controls();
        p.Resolve(*ds);
        if (p.changed)
            seekCounts.push_back(ch->Count());
        else if (pastB)
            ++missedWraps;
        p.AfterSave(*ds);
        p.EndOfRange(*ds);
        if (p.Stopped() && !wasStopped)
            stopCount = ch->Count();
        else if (!p.Looping() && p.Playing() && p.pos.index >= p.markB.index)
            ++missedStops;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }

    // Forgets the packets delivered so far and the notes of seeks.
    void ClearDelivered()
    {
        ch->Clear();
        seekCounts.clear();
    }

    // Frames until pred holds (at most timeoutMs).
    bool FramesUntil(const std::function<bool()>& pred, int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (Clock::now() > until)
                return false;
            Frame();
        }
        return true;
    }

    std::vector<uint32_t> Delivered()
    {
        std::vector<uint32_t> out;
        ch->With([&](CaptureChannel& c) {
            for (int32_t w : c.firstWords)
                out.push_back(PacketOfWord(w));
        });
        return out;
    }

    GuiStatus gs{};
    std::unique_ptr<CaptureChannel> ch;
    std::unique_ptr<CDataSourceOrvane> ds;
    ScratchDir dir;
    std::string path;
    PlayerModel p;
    // Packets delivered (since ClearDelivered) when each seek was asked
    // for, and when the player stopped. The thread looks at a request
    // before every packet: one packet it had begun may still come after.
    std::vector<std::size_t> seekCounts;
    std::size_t stopCount = 0;
    // Frames that began with the looping cursor past B and did not seek, and
    // frames that saw the cursor at B without loop and did not stop.
    int missedWraps = 0;
    int missedStops = 0;
};

TEST_F(PlayerTest, StartNewFileMarkersAndTheStep)
{
    OpenAndStart();
    EXPECT_TRUE(p.Playing());
    EXPECT_FALSE(p.Stopped() || p.Paused());
    EXPECT_TRUE(p.Looping());
    EXPECT_TRUE(p.bFrontRequest);
    EXPECT_FALSE(ds->bNewFile) << "the player took the new file";
    EXPECT_EQ(th().nMkStep, 2);
    EXPECT_EQ(p.markA.index, 0);
    EXPECT_EQ(p.markB.index, 600);
    const PlayerStep s = p.Step(*ds);
    EXPECT_EQ(s.units, 50);
    EXPECT_EQ(s.k, 10) << "the tooltip reads 1/10 of the file";
    EXPECT_NEAR(s.seconds, 25 * 0.008192, 1e-6);
    p.RoundMarker(*ds, p.markB);
    EXPECT_EQ(p.markB.offset, static_cast<int64_t>(kPackets) * kPb);
    EXPECT_EQ(p.markB.ms, 2457);
    EXPECT_STREQ(p.markB.text, "00:02");
    EXPECT_STREQ(p.markB.unit, "(mm:ss)");
    ds->StopPlayback();
}

TEST_F(PlayerTest, ForwardBackwardAndSeeksToTheStart)
{
    OpenAndStart();
    Frame(false, [&] { p.PlayPause(*ds); });  // pause: the thread publishes seeks at once
    ASSERT_TRUE(p.Paused());
    ASSERT_TRUE(th().bPause);
    const int32_t before = p.pos.index;
    Frame(false, [&] { p.Forward(*ds); });
    EXPECT_EQ(p.pos.index, before + 50);
    Frame(false, [&] { p.Forward(*ds); });
    EXPECT_EQ(p.pos.index, before + 100);
    const uint64_t target = static_cast<uint64_t>(before + 100) / 2 * kPb;
    EXPECT_EQ(p.pos.offset, static_cast<int64_t>(target));
    ASSERT_TRUE(FramesUntil([&] { return th().GetPosition() == target; }, 2000)) << th().GetPosition();
    Frame(false, [&] { p.Backward(*ds); });
    EXPECT_EQ(p.pos.index, before + 50);
    ASSERT_TRUE(FramesUntil([&] { return th().GetPosition() == target - 25 * kPb; }, 2000));

    // Resumed, then the cursor dragged onto the start (marker A at 0): the
    // seek to payload offset 0 is carried out and play goes on from packet 0.
    Frame(false, [&] { p.PlayPause(*ds); });
    ASSERT_TRUE(p.Playing() && !p.Paused());
    ASSERT_TRUE(FramesUntil([&] { return p.pos.index >= 160; }, 3000)) << p.pos.index;
    ClearDelivered();
    Frame(false, [&] { p.SeekBar(0); });
    EXPECT_EQ(p.pos.index, 0);
    ASSERT_TRUE(FramesUntil([&] { return ch->Count() >= 10; }, 3000));
    const std::vector<uint32_t> got = Delivered();
    // Before the seek was taken, at most the packet under way when it was
    // asked for.
    std::size_t zero = 0;
    while (zero < got.size() && got[zero] != 0)
        ++zero;
    ASSERT_LT(zero, got.size()) << "packet 0 never played again";
    ASSERT_FALSE(seekCounts.empty());
    EXPECT_LE(zero, seekCounts.front() + 1);
    for (std::size_t i = zero; i < got.size(); ++i)
        EXPECT_EQ(got[i], i - zero);
    ds->StopPlayback();
}

TEST_F(PlayerTest, LoopOffStopsAtBAndReturnsToA)
{
    OpenAndStart();
    // Markers A at 100 and B at 140 (packets 50 and 70), loop off; then
    // STOP and PLAY: playback goes from A to B.
    Frame(false, [&] {
        p.pos.index = 100;
        p.SetMarker(false);
    });
    Frame(false, [&] {
        p.pos.index = 140;
        p.SetMarker(true);
    });
    ASSERT_EQ(p.markA.index, 100);
    ASSERT_EQ(p.markB.index, 140);
    Frame(false, [&] { p.ToggleLoop(*ds); });
    EXPECT_FALSE(p.Looping());
    EXPECT_FALSE(th().bLoop);
    Frame(false, [&] { p.Stop(*ds); });
    EXPECT_EQ(p.pos.index, 100);
    Frame(false, [&] { p.PlayPause(*ds); });
    ASSERT_TRUE(p.Playing());
    ClearDelivered();
    ASSERT_TRUE(FramesUntil([&] { return p.Stopped(); }, 3000)) << p.pos.index;
    const std::size_t stoppedAt = stopCount;
    EXPECT_TRUE(th().bPause);
    EXPECT_FALSE(p.Playing());
    Frame();  // the clamp brings the cursor back to A, a forced seek
    EXPECT_EQ(p.pos.index, 100);
    ASSERT_TRUE(FramesUntil([&] { return th().GetPosition() == 50u * kPb; }, 2000)) << th().GetPosition();
    const std::vector<uint32_t> got = Delivered();
    ASSERT_FALSE(got.empty());
    // From marker A on (the packets from the file's start delivered until
    // the frame after PLAY seeks to A may come first), in order.
    std::size_t at = 0;
    while (at < got.size() && got[at] != 50)
        ++at;
    ASSERT_LT(at, got.size());
    ASSERT_FALSE(seekCounts.empty());
    EXPECT_LE(at, seekCounts.front() + 1);
    for (std::size_t i = at; i < got.size(); ++i)
        EXPECT_EQ(got[i], 50 + (i - at));
    uint32_t highest = 0;
    for (uint32_t g : got)
        highest = std::max(highest, g);
    EXPECT_GE(highest, 69u);
    // The first frame that saw the position at B stopped the thread.
    EXPECT_EQ(missedStops, 0);
    EXPECT_LE(got.size(), stoppedAt + 1) << "stopped by the frame that saw marker B";
    EXPECT_LE(highest, got[stoppedAt - 1] + 1) << "stopped by the frame that saw marker B";
    // Stopped: it stays at A.
    const std::size_t n = ch->Count();
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(ch->Count(), n);
    EXPECT_EQ(p.pos.index, 100);
    ds->StopPlayback();
}

TEST_F(PlayerTest, LoopOnGoesOnAtA)
{
    OpenAndStart();
    Frame(false, [&] {
        p.pos.index = 100;
        p.SetMarker(false);
    });
    Frame(false, [&] {
        p.pos.index = 120;
        p.SetMarker(true);
    });
    ASSERT_TRUE(p.Looping());
    ClearDelivered();
    // Two rounds of the 10 packets between the markers.
    ASSERT_TRUE(FramesUntil(
        [&] {
            const std::vector<uint32_t> got = Delivered();
            int wraps = 0;
            for (std::size_t i = 1; i < got.size(); ++i)
                wraps += got[i] < got[i - 1];
            return wraps >= 2;
        },
        4000));
    EXPECT_TRUE(p.Playing());
    EXPECT_FALSE(p.Stopped());
    EXPECT_EQ(missedWraps, 0);
    const std::vector<uint32_t> got = Delivered();
    // Each wrap is the seek of the first frame that saw the position past
    // B: before it, the packets delivered when that frame asked for it and
    // at most the one under way.
    std::size_t wrap = 0;
    for (std::size_t i = 1; i < got.size(); ++i) {
        if (got[i] < got[i - 1]) {
            EXPECT_EQ(got[i], 50u) << "goes on at marker A";
            EXPECT_GE(got[i - 1], 60u) << "not before marker B";
            ASSERT_LT(wrap, seekCounts.size()) << "a wrap without a seek";
            EXPECT_LE(i, seekCounts[wrap] + 1) << "the seek of the frame that saw marker B";
            ++wrap;
        }
    }
    ds->StopPlayback();
}

TEST_F(PlayerTest, SaveWritesTheReadersSliceAndRestoresTheTransport)
{
    OpenAndStart();
    Frame(false, [&] {
        p.pos.index = 101;  // rounds to the grid: 100 or 102
        p.SetMarker(false);
    });
    Frame(false, [&] {
        p.pos.index = 240;
        p.SetMarker(true);
    });
    p.RoundMarker(*ds, p.markA);
    p.RoundMarker(*ds, p.markB);
    ASSERT_EQ(p.markA.index % 2, 0);
    const int32_t a = p.markA.index, b = p.markB.index;

    // Playing: SAVE pauses and opens the dialog; the export then resumes.
    Frame(false, [&] { p.Save(*ds); });
    EXPECT_TRUE(p.Saving() && p.Paused() && p.bSaveDialogOpen);
    EXPECT_TRUE(th().bPause);
    const std::string out = dir.file("ab.kx4");
    Frame(false, [&] {
        p.bSaveDialogOpen = false;
        p.SaveDialogResult(*ds, out.c_str(), false);
    });
    EXPECT_FALSE(p.bErrorOpen) << p.errorText;
    ASSERT_TRUE(FramesUntil([&] { return !p.Saving(); }, 5000));
    EXPECT_TRUE(p.Playing());
    EXPECT_FALSE(p.Paused());
    EXPECT_FALSE(th().bPause);

    const std::string slice = dir.file("slice.bin");
    const std::string cmd = std::string(ORVANE_PYTHON) + " " + ORVANE_SOURCE_DIR + "/tests/source/kx4_reader.py '" +
                            path + "' --slice " + std::to_string(a / 2) + " " + std::to_string(b / 2) + " '" +
                            slice + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<uint8_t> expected = ReadAll(slice);
    const std::vector<uint8_t> written = ReadAll(out);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(b - a) / 2 * kPb);
    ASSERT_EQ(written.size(), 128 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin() + 128)) << "payload differs";

    // Paused: stays paused after the export; stopped: stays stopped; a
    // cancelled dialog restores the state in the next frame.
    Frame(false, [&] { p.PlayPause(*ds); });
    ASSERT_TRUE(p.Paused());
    Frame(false, [&] { p.Save(*ds); });
    Frame(false, [&] {
        p.bSaveDialogOpen = false;
        p.SaveDialogResult(*ds, nullptr, true);
    });
    Frame();
    EXPECT_FALSE(p.Saving());
    EXPECT_TRUE(p.Paused());
    EXPECT_TRUE(th().bPause);
    Frame(false, [&] { p.Stop(*ds); });
    ASSERT_TRUE(p.Stopped());
    Frame(false, [&] { p.Save(*ds); });
    Frame(false, [&] {
        p.bSaveDialogOpen = false;
        p.SaveDialogResult(*ds, dir.file("no/such/folder/x.kx4").c_str(), false);
    });
    EXPECT_TRUE(p.bErrorOpen);
    EXPECT_EQ(p.errorText, "\nError saving file segment (Open WR Err).\n\n");
    Frame();
    EXPECT_FALSE(p.Saving());
    EXPECT_TRUE(p.Stopped());
    EXPECT_FALSE(p.Paused());
    EXPECT_TRUE(th().bPause);
    ds->StopPlayback();
}

TEST_F(PlayerTest, PlayAfterStopOpensTheFileAgainAndReportsFailures)
{
    OpenAndStart();
    Frame(false, [&] { p.Stop(*ds); });
    ASSERT_TRUE(p.Stopped());
    Frame(false, [&] { p.PlayPause(*ds); });
    EXPECT_TRUE(p.Playing());
    EXPECT_TRUE(ds->_bPlayback);
    EXPECT_FALSE(th().bPause);
    ASSERT_TRUE(FramesUntil([&] { return ch->Count() > 5; }, 2000));

    // The file is gone: the error box with the open-error text.
    Frame(false, [&] { p.Stop(*ds); });
    std::remove(path.c_str());
    Frame(false, [&] { p.PlayPause(*ds); });
    EXPECT_TRUE(p.bErrorOpen);
    EXPECT_EQ(p.errorText, "\nError opening file (Reopen RD Err).\n\n");
    EXPECT_FALSE(ds->_bPlayback);
    // No thread: the cursor is not taken from it and no seek is asked for.
    for (int i = 0; i < 3; ++i)
        Frame(false, [&] { p.Forward(*ds); });
}

TEST_F(PlayerTest, VeryShortRecordingsHaveNoStep)
{
    // Three packets: grid step round(500 / 3) = 167, so 50 units round to 0
    // and no k is computed; one packet: the whole range is one step.
    for (uint32_t packets : {3u, 1u}) {
        SCOPED_TRACE(packets);
        WriteNumberedRecording(path, Hf1Status(0), packets);
        ASSERT_EQ(ds->OpenPlaybackFile(path.c_str()), 0);
        ds->bNewFile = true;
        Frame(true);
        const PlayerStep s = p.Step(*ds);
        EXPECT_EQ(s.units, 0);
        EXPECT_EQ(s.k, 0);
        EXPECT_EQ(s.seconds, 0.0);
        Frame(false, [&] { p.Forward(*ds); });
        EXPECT_GE(p.pos.index, p.markA.index);
        EXPECT_LE(p.pos.index, p.markB.index);
        ds->StopPlayback();
    }
}

TEST(PlayerNoFile, NothingOpenedGivesNoPositionAndNoStep)
{
    GuiStatus gs = GuiStatusDefaults();
    CDataSourceOrvane ds(&gs);
    PlayerModel p;
    p.BeginFrame(ds, false);
    const PlayerStep s = p.Step(ds);
    EXPECT_EQ(s.units, 0);
    EXPECT_EQ(s.k, 0);
    p.Forward(ds);
    p.Resolve(ds);
    EXPECT_EQ(p.pos.offset, 0);
    EXPECT_EQ(p.pos.ms, 0);
    p.EndOfRange(ds);
}

}  // namespace
