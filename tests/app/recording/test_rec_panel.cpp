// The Recording/Playback panel without its drawing: state texts, button
// rules, manual recordings on the emulated board (automatic name, refusal
// for low space, the maximum time and the low-disk stop), and opening
// recordings for playback (stored channel enables, error texts).
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "source/board_fixture.h"
#include "source/kx4_test_util.h"

#include "app/panels/AppGuiChannelPanelModel.h"
#include "app/core/AppGuiStatusChange.h"
#include "app/recording/AppRecPanelModel.h"
#include "app/settings/AppSettings.h"
#include "source/RecSchedTime.h"

namespace {

namespace fs = std::filesystem;
using boardtest::BoardTest;

// Takes the date before the time but fills AppDateTime with hour, minute and second first, then
// year, month and day, and 0 for its last field.
AppDateTime At(int y, int mo, int d, int h, int mi, int s) { return AppDateTime{h, mi, s, y, mo, d, 0}; }

TEST(RecPanelTexts, RemainingElapsedAndSchedules)
{
    // Negative seconds read as "0s"; below a minute only seconds, below an hour minutes and
    // seconds, below a day hours and minutes, from a day on days, hours and minutes. For example,
    // 1565 * 60 = 93900 s is 86400 + 7200 + 300, so "1d 2h 5m".
    const struct {
        int64_t s;
        const char* text;
    } remaining[] = {{-5, "0s"},          {0, "0s"},          {59, "59s"},        {60, "1m 0s"},
                     {3599, "59m 59s"},   {3600, "1h 0m"},    {86399, "23h 59m"}, {86400, "1d 0h 0m"},
                     {1565 * 60, "1d 2h 5m"}};
    for (const auto& c : remaining)
        EXPECT_EQ(RecPanelRemainingText(c.s), c.text) << c.s;
    // Milliseconds are shown as mm:ss and truncated, so 5999 ms reads 00:05; minutes do not roll
    // into hours, so 3600000 ms reads 60:00.
    EXPECT_EQ(RecPanelElapsedText(5999), "Elapsed: 00:05");
    EXPECT_EQ(RecPanelElapsedText(65000), "Elapsed: 01:05");
    EXPECT_EQ(RecPanelElapsedText(3600000), "Elapsed: 60:00");
    // 2048 gives "2MB", that is, the argument divided by 1024.
    EXPECT_EQ(RecPanelRecordingText(2048), "Recording... 2MB");

    RecScheduleRecord r = RecScheduleEmpty();
    r.start = At(2026, 3, 4, 5, 6, 7);
    r.TimeType = RECSCHED_TIME_UTC;
    r.durationMinutes = 10;
    r.durationSeconds = 5;
    bool tooLong = true;
    // With tooLong unset, the length is the schedule's own minutes and seconds after a slash, and
    // the out flag is cleared.
    EXPECT_EQ(RecPanelScheduleLengthText(r, 60, &tooLong), "/10:05");
    EXPECT_FALSE(tooLong);
    // With tooLong set, the limit passed in (60 minutes) is shown instead of the schedule's
    // length, and the out flag is set.
    r.tooLong = 1;
    EXPECT_EQ(RecPanelScheduleLengthText(r, 60, &tooLong), "/60:00");
    EXPECT_TRUE(tooLong);
    // A one-time start is written day/month/year, so day 4 of month 3 is 04/03/2026. The daily
    // start below shows only the time, with "Local" in place of "UTC".
    EXPECT_EQ(RecPanelNextStartText(r), "04/03/2026 05:06:07 UTC");
    r.Status = RECSCHED_STATUS_DAILY;
    r.TimeType = RECSCHED_TIME_LOCAL;
    EXPECT_EQ(RecPanelNextStartText(r), "05:06:07 Local");
}

TEST(RecPanelRules, Buttons)
{
    GuiStatus s = GuiStatusDefaults();
    // Either flag set disables Start, and so does having no channel enabled; the defaults leave HF
    // 1 enabled.
    EXPECT_TRUE(RecPanelStartEnabled(s, false, false));
    EXPECT_FALSE(RecPanelStartEnabled(s, true, false));
    EXPECT_FALSE(RecPanelStartEnabled(s, false, true));
    s.hf1Enable = 0;
    EXPECT_FALSE(RecPanelStartEnabled(s, false, false)) << "no channel enabled";
    // Run is refused only when the first flag is set and the second is not.
    EXPECT_TRUE(RecPanelRunEnabled(false, false));
    EXPECT_FALSE(RecPanelRunEnabled(true, false)) << "a manual recording without the scheduler";
    EXPECT_TRUE(RecPanelRunEnabled(true, true));
}

// In file mode the bits of a start are void; the failed stream's bit, which
// is what brought file mode, stays to be shown.
TEST(RecPanelRules, FileModeKeepsOnlyTheFailedStream)
{
    const struct {
        uint16_t bits, kept;
    } cases[] = {
        {0, 0},
        {RECSCHED_ST_NO_CHANNEL, 0},
        {RECSCHED_ST_NO_SPACE | RECSCHED_ST_OPEN_ERROR, 0},
        {RECSCHED_ST_NOT_STREAMING, 0},
        {RECSCHED_ST_STREAM_FAILED, RECSCHED_ST_STREAM_FAILED},
        {RECSCHED_ST_WRITE_ERROR | RECSCHED_ST_STREAM_FAILED, RECSCHED_ST_STREAM_FAILED},
    };
    // Of every bit tried, only RECSCHED_ST_STREAM_FAILED passes the filter, and only a nonzero
    // result has a status text.
    for (const auto& c : cases) {
        EXPECT_EQ(RecPanelFileModeStatusBits(c.bits), c.kept) << c.bits;
        EXPECT_STREQ(RecSchedStatusText(RecPanelFileModeStatusBits(c.bits)),
                     c.kept != 0 ? "Receiver stopped streaming!" : "")
            << c.bits;
    }
}

class RecPanelBoard : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        settings = AppGuiSettingsDefaults();
        folder = fs::current_path() / ("Rec" + std::to_string(::getpid())) / "";
        fs::create_directories(folder);
        std::snprintf(settings.szRecordingsFolder, sizeof settings.szRecordingsFolder, "%s", folder.c_str());
        std::snprintf(settings.szRecFileLabel, sizeof settings.szRecFileLabel, "my rec");
        settings.bRecFileTimeUtc = true;
        settings.nMaxRecordingMinutes = 1;
        settings.nLowDiskLimitGB = 0;
    }
    void TearDown() override
    {
        // The folder is removed through an error_code, so a failed removal does not throw out of
        // TearDown.
        BoardTest::TearDown();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void Stream()
    {
        // Recordings need the emulated board streaming: tagged data, paced by the host.
        EmuBoardConfig cfg;
        cfg.dataMode = EmuDataMode::Tagged;
        cfg.pacing = EmuPacing::HostPaced;
        OpenBoard(cfg);
        ASSERT_TRUE(ds->Start());
    }

    AppGuiSettings settings{};
    fs::path folder;
    RecPanelState p;
    CAppRecorderScheduler sched;
};

TEST_F(RecPanelBoard, AutomaticNameAndTheMaximumTime)
{
    Stream();
    // 1000 is the start's millisecond clock value; the frame checks below pass times on the same
    // clock.
    ASSERT_EQ(RecPanelStartAutomatic(p, *ds, sched, settings, At(2026, 5, 6, 7, 8, 9), 1000), 0);
    // The automatic name is date_time, then UTC (from bRecFileTimeUtc), then the file label, all
    // in the recordings folder.
    const std::string expected = folder.string() + "2026_05_06-07_08_09-UTC-my rec.kx4";
    EXPECT_STREQ(p.szRecPath, expected.c_str());
    EXPECT_TRUE(ds->_bRecording);
    EXPECT_FALSE(p.bUserChosen);
    // Waits up to 3 s, in 5 ms steps, for payload to reach the file before the time checks.
    for (int t = 0; t < 3000 && ds->RecBytesWritten() == 0; t += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // 60.3 s after the start: still running; one millisecond later it stops.
    EXPECT_FALSE(RecPanelFrameChecks(p, *ds, sched, settings, 1000 + 60300));
    EXPECT_TRUE(ds->_bRecording);
    EXPECT_TRUE(RecPanelFrameChecks(p, *ds, sched, settings, 1000 + 60301));
    EXPECT_FALSE(ds->_bRecording);
    // Its length at the stop, and as the frame before saw it.
    EXPECT_EQ(p.nLastRecMs, 60301);
    EXPECT_EQ(p.nLastRecSeenMs, 60300);
    EXPECT_TRUE(p.bWarning);
    EXPECT_EQ(p.warningText, "Max Recording Time reached! The recording was automatically stopped.\n\n");
    const auto size = fs::file_size(expected);
    EXPECT_GT(size, 128u);
    ds->Stop();
}

TEST_F(RecPanelBoard, LowDiskRefusesTheStartAndStopsAutomaticNamesOnly)
{
    Stream();
    // Free space is taken from the scheduler only when bFreeKnown is set; 4.2 GB below the 5 GB
    // limit refuses the start with -100. The error text gives both values to one decimal.
    settings.nLowDiskLimitGB = 5;
    sched.bFreeKnown = true;
    sched.fFreeGB = 4.2f;
    EXPECT_EQ(RecPanelStartAutomatic(p, *ds, sched, settings, At(2026, 5, 6, 7, 8, 9), 1000), -100);
    EXPECT_FALSE(ds->_bRecording);
    EXPECT_TRUE(p.bError);
    EXPECT_EQ(p.errorText, "Insufficient space on disk " + folder.string() +
                               " to start recording.\nFree space (4.2GB) below low disk space limit (5.0GB).\n\n");

    // Enough space: started; the space then falls below the limit.
    sched.fFreeGB = 9.0f;
    p.bError = false;
    ASSERT_EQ(RecPanelStartAutomatic(p, *ds, sched, settings, At(2026, 5, 6, 7, 8, 10), 1000), 0);
    EXPECT_FALSE(RecPanelFrameChecks(p, *ds, sched, settings, 1500));
    // 4.9 GB is below the 5 GB limit, so this frame check stops the automatically named recording.
    sched.fFreeGB = 4.9f;
    EXPECT_TRUE(RecPanelFrameChecks(p, *ds, sched, settings, 2000));
    EXPECT_FALSE(ds->_bRecording);
    EXPECT_EQ(p.warningText, "Low Disk Space Limit reached! The recording was automatically stopped.\n\n");

    // A file picked by the user is never stopped for space.
    const std::string chosen = (folder / "picked.kx4").string();
    // A chosen path sets bUserChosen, and the frame check at 3500 leaves the recording running
    // with 4.9 GB still free.
    ASSERT_EQ(RecPanelStartChosen(p, *ds, chosen.c_str(), 3000), 0);
    EXPECT_TRUE(p.bUserChosen);
    EXPECT_FALSE(RecPanelFrameChecks(p, *ds, sched, settings, 3500));
    EXPECT_TRUE(ds->_bRecording);
    RecPanelStop(p, *ds, sched);
    EXPECT_FALSE(ds->_bRecording);
    ds->Stop();
}

TEST_F(RecPanelBoard, StartFailureShowsItsText)
{
    Stream();
    // A folder that does not exist fails the open for writing with -2.
    EXPECT_EQ(RecPanelStartChosen(p, *ds, (folder / "no/such/dir/x.kx4").c_str(), 0), -2);
    EXPECT_TRUE(p.bError);
    EXPECT_EQ(p.errorText, "Error starting recording (Open WR Err).\n\n");
    ds->Stop();
}

TEST_F(RecPanelBoard, OpeningRecordingsForPlayback)
{
    using namespace kx4test;
    // 34 stored status bytes: HF 2 and VHF 1 enabled there; the rest default.
    GuiStatus st = GuiStatusDefaults();
    st.hf1Enable = 0;
    st.hf2Enable = 1;
    st.vhf1Enable = 1;
    // A header with 34 status bytes from st, followed by 64 KiB of zero payload.
    std::vector<uint8_t> bytes = Header(KX4_MAGIC_REC00, 1714892889, 34, st, 0, 0);
    bytes.resize(bytes.size() + 65536, 0);
    const std::string path = (folder / "short.kx4").string();
    WriteAll(path, bytes);
    // Every slot is made selectable first, so the check below shows which ones opening the file
    // clears.
    for (bool& b : AppGuiChannelSelectable)
        b = true;
    bForceStatusChange = false;
    ASSERT_EQ(RecPanelOpenPlayback(p, *ds, path.c_str()), 0);
    const bool expect[kAppChannelSlots] = {false, true, true, false, false, false};
    for (int slot = 0; slot < kAppChannelSlots; ++slot)
        EXPECT_EQ(AppGuiChannelSelectable[slot], expect[slot]) << slot;
    EXPECT_TRUE(bAppGuiPlayerOpen);
    EXPECT_TRUE(bForceStatusChange);
    bForceStatusChange = false;

    // Crafted bad files: the panel's error text for each, nothing else changes.
    const char other[8] = {'K', 'X', '4', 'R', 'E', 'C', '7', '7'};
    // The cases are a wrong signature, a status length of 91 under REC01, a file of only 10 bytes,
    // and a header time of INT64_MAX; the last two both give "Header RD Err".
    const struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } bad[] = {
        {Header(other, 1, 90, st, 18, 0x55), "Error opening file (Wrong Sign).\n\n"},
        {Header(KX4_MAGIC_REC01, 1, 91, st, 18, 0x55), "Error opening file (ST Wrong Len).\n\n"},
        {std::vector<uint8_t>(10, 'K'), "Error opening file (Header RD Err).\n\n"},
        {Header(KX4_MAGIC_REC01, INT64_MAX, 90, st, 18, 0x55), "Error opening file (Header RD Err).\n\n"},
    };
    for (const auto& c : bad) {
        WriteAll(path, c.bytes);
        // Cleared before each case, so every failure must raise the error again on its own.
        p.bError = false;
        EXPECT_NE(RecPanelOpenPlayback(p, *ds, path.c_str()), 0);
        EXPECT_TRUE(p.bError);
        EXPECT_EQ(p.errorText, c.text);
    }
}

}  // namespace
