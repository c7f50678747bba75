// The status-change step after each frame, in process against the emulated
// board: VHF band changes with the FPGA image for the other clock, restarts
// for new channels and rates, file mode that never touches the board, a
// stream that fails on the board (file mode once, the recording closed, KX4
// streaming again), and the frequency calibration's NCO words checked
// against a Python computation of the board's formula.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "RunCommand.h"
#include "source/board_fixture.h"

#include "app/panels/AppGuiChannelPanelModel.h"
#include "app/core/AppGuiStatusChange.h"
#include "source/AcquisitionBlock.h"

namespace {

// The sum of the bitstream chunk lengths (request 0xC2) in the trace.
uint32_t BitstreamBytes(const std::vector<EmuControlRecord>& trace)
{
    uint32_t n = 0;
    for (const auto& r : trace)
        if (r.request == 0xC2 && r.ok)
            n += r.length;
    return n;
}

// NCO register writes (request 0xC4 to registers 3..6) as {register, word}.
std::vector<std::pair<int, uint32_t>> NcoWrites(const std::vector<EmuControlRecord>& trace)
{
    std::vector<std::pair<int, uint32_t>> out;
    for (const auto& r : trace) {
        if (r.request != 0xC4 || r.data.size() != 5 || r.data[0] < 3 || r.data[0] > 6)
            continue;
        const uint32_t w = uint32_t(r.data[1]) << 24 | uint32_t(r.data[2]) << 16 | uint32_t(r.data[3]) << 8 | r.data[4];
        out.emplace_back(r.data[0], w);
    }
    return out;
}

int Count(const std::vector<EmuControlRecord>& trace, uint8_t request)
{
    int n = 0;
    for (const auto& r : trace)
        n += r.request == request;
    return n;
}

// The board's NCO word computed by tests/app/nco_reference.py.
uint32_t PythonNcoWord(double freqHz, double clockHz)
{
    char f[64], clock[64];
    std::snprintf(f, sizeof f, "%.17g", freqHz);
    std::snprintf(clock, sizeof clock, "%.17g", clockHz);
    const test_aids::CommandResult r =
        test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/nco_reference.py", {f, clock});
    unsigned long w = 0;
    EXPECT_EQ(std::sscanf(r.out.c_str(), "%lx", &w), 1) << r.err;
    return static_cast<uint32_t>(w);
}

// The acquisition thread writes the start register once it runs: waits
// until the board has seen n stream starts (false after 2 s).
bool WaitStreamStarts(uint32_t n)
{
    for (int i = 0; i < 200; ++i) {
        if (CEmuBoard::Instance().StreamStarts() >= n)
            return true;
        usleep(10000);
    }
    return false;
}

class StatusChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVANE_USB", "emulator", 1);
        board().Reset();
        guiStatus = GuiStatusDefaults();
        std::memset(FrontEndBlock, 0, sizeof FrontEndBlock);
        ds = std::make_unique<CDataSourceOrvane>(&guiStatus);
    }
    void TearDown() override
    {
        ds->Close();
        ds.reset();
        board().Reset();
    }
    static CEmuBoard& board() { return CEmuBoard::Instance(); }

    // Opened and streaming with the live status, shadow taken, trace empty.
    void OpenAndStream()
    {
        ASSERT_EQ(ds->Open(), 0);
        ASSERT_TRUE(ds->Start());
        ASSERT_TRUE(board().WaitPackets(2, 2000));
        guiStatus.bDevicePresent = 1;
        AppGuiCopyStatusShadow();
        bForceStatusChange = false;
        board().ClearTrace();
    }

    std::unique_ptr<CDataSourceOrvane> ds;
};

TEST_F(StatusChange, VhfRetuneIntoTheSharedZoneLoadsTheOtherImageAndRestarts)
{
    guiStatus.hf1Enable = 0;
    guiStatus.vhf1Enable = 1;
    guiStatus.dDDCFreq[KX4CH_VHF1] = 100e6;
    OpenAndStream();
    ASSERT_EQ(+guiStatus.nVHFBandIdx, 0);
    const uint32_t starts = board().StreamStarts();

    guiStatus.dDDCFreq[KX4CH_VHF1] = 120e6;
    AppGuiOnStatusChange(ds.get());

    EXPECT_EQ(+guiStatus.nVHFBandIdx, 1);
    EXPECT_EQ(+guiStatusShadow.nVHFBandIdx, 1);
    EXPECT_TRUE(WaitStreamStarts(starts + 1));
    EXPECT_EQ(board().StreamStarts(), starts + 1);
    EXPECT_TRUE(ds->IsStreaming());
    EXPECT_TRUE(board().WaitPackets(2, 2000));
    EXPECT_DOUBLE_EQ(board().AdcClockHz(), 200e6);
    const auto trace = board().Trace();
    EXPECT_EQ(BitstreamBytes(trace), TEST_BITSTREAM_200_BYTES) << "the 200 MHz image, once";
    // The retune's NCO word for 120 MHz is written (at the clock of the band
    // in force when it was computed) and the restart writes it again at 200 MHz.
    const auto nco = NcoWrites(trace);
    ASSERT_FALSE(nco.empty());
    EXPECT_EQ(nco.back().first, 5);
    EXPECT_EQ(nco.back().second, PythonNcoWord(120e6, 200e6));
}

TEST_F(StatusChange, RateChangeStopsAndStartsOnce)
{
    OpenAndStream();
    const uint32_t starts = board().StreamStarts();
    guiStatus.srchanidx = 1;
    AppGuiOnStatusChange(ds.get());
    EXPECT_TRUE(WaitStreamStarts(starts + 1));
    EXPECT_EQ(board().StreamStarts(), starts + 1);
    EXPECT_TRUE(ds->IsStreaming());
    // One stop: the all-off front-end block is sent once.
    EXPECT_EQ(Count(board().Trace(), 0xC8), 1 + 1) << "stop's all-off block, start's block";
    EXPECT_EQ(BitstreamBytes(board().Trace()), 0u) << "same band: no new image";
}

TEST_F(StatusChange, FileModeStatusOfTheOtherBandStartsNothing)
{
    OpenAndStream();
    // Source switched to a file: streaming stops.
    guiStatus.nFileSource = 1;
    AppGuiOnStatusChange(ds.get());
    EXPECT_FALSE(ds->IsStreaming());
    board().ClearTrace();
    const uint32_t starts = board().StreamStarts();

    // A recording of the other band is opened: its status becomes the live
    // one (band 1, VHF 1 in the shared zone, other channels).
    guiStatus.nVHFBandIdx = 1;
    guiStatus.vhf1Enable = 1;
    guiStatus.hf1Enable = 0;
    guiStatus.srchanidx = 2;
    guiStatus.dDDCFreq[KX4CH_VHF1] = 145e6;
    bForceStatusChange = true;
    AppGuiOnStatusChange(ds.get());

    EXPECT_EQ(board().StreamStarts(), starts);
    EXPECT_FALSE(ds->IsStreaming());
    EXPECT_TRUE(board().Trace().empty()) << "no control transfer at all in file mode";
    EXPECT_FALSE(bForceStatusChange);
    EXPECT_EQ(std::memcmp(&guiStatus, &guiStatusShadow, sizeof(GuiStatus)), 0);
}

TEST_F(StatusChange, ForcedChangeWithoutDifferenceTouchesNothing)
{
    OpenAndStream();
    const uint32_t starts = board().StreamStarts();
    bForceStatusChange = true;
    AppGuiOnStatusChange(ds.get());
    EXPECT_FALSE(bForceStatusChange);
    EXPECT_EQ(board().StreamStarts(), starts);
    EXPECT_TRUE(board().Trace().empty());
}

TEST_F(StatusChange, CalibrationRewritesTheNcoWordsOfTheEnabledDdcs)
{
    guiStatus.hf1Enable = 1;
    guiStatus.vhf2Enable = 1;
    guiStatus.dDDCFreq[KX4CH_HF1] = 14.2e6;
    guiStatus.dDDCFreq[KX4CH_VHF2] = 105.1e6;
    OpenAndStream();

    const double factor = 1.0 + 2.5e-6;  // 2.5 ppm
    AppGuiSetFreqCalibration(factor, ds.get());
    EXPECT_EQ(+guiStatus.dFreqCalFactor, factor);
    const auto trace = board().Trace();
    const auto nco = NcoWrites(trace);
    ASSERT_EQ(nco.size(), 2u);
    EXPECT_EQ(nco[0].first, 3);
    EXPECT_EQ(nco[0].second, PythonNcoWord(14.2e6, 250e6 * factor));
    EXPECT_EQ(nco[1].first, 6);
    EXPECT_EQ(nco[1].second, PythonNcoWord(105.1e6, 250e6 * factor));
    EXPECT_EQ(Count(trace, 0xC8), 0) << "the front-end block is not sent";

    // Beyond 1000 ppm: not a calibration, ignored.
    board().ClearTrace();
    AppGuiSetFreqCalibration(1.01, ds.get());
    EXPECT_EQ(+guiStatus.dFreqCalFactor, factor);
    EXPECT_TRUE(board().Trace().empty());

    // File mode: ignored, not even stored.
    guiStatus.nFileSource = 1;
    AppGuiSetFreqCalibration(1.0 - 1e-6, ds.get());
    EXPECT_EQ(+guiStatus.dFreqCalFactor, factor);
    EXPECT_TRUE(board().Trace().empty());
}

// The board's transfers fail while HF 1 streams into a recording: the next
// handling sets file mode with HF 1 kept, stops the stream once (the
// recording closed with whole packets, the last the board sent among them)
// and asks for the warning; a second handling does nothing more. Choosing
// KX4 again starts HF 1 on the same board.
TEST_F(StatusChange, FailedStreamTurnsToFileModeOnceAndKx4StartsAgain)
{
    EmuBoardConfig cfg;
    cfg.streamFault = EmuStreamFault::Error;
    cfg.streamFaultAfter = 30;
    cfg.dataMode = EmuDataMode::Tagged;
    board().Reset(cfg);
    guiStatus.hf1Enable = 1;
    guiStatus.hf2Enable = guiStatus.hf12Enable = 0;
    guiStatus.vhf1Enable = guiStatus.vhf2Enable = guiStatus.vhf12Enable = 0;
    guiStatus.srchanidx = 0;
    for (bool& b : AppGuiChannelSelectable)
        b = true;
    const std::string path = std::to_string(getpid()) + "-failed.kx4";
    ASSERT_EQ(ds->Open(), 0);
    ASSERT_TRUE(ds->Start());
    ASSERT_EQ(ds->StartRecFile(path.c_str()), 0);
    guiStatus.bDevicePresent = 1;
    AppGuiCopyStatusShadow();
    appGuiStreamFailure = AppGuiStreamFailure{};
    const AppGuiStatusChangeCounts before = appGuiStatusChangeCounts;

    for (int i = 0; i < 500 && ds->StreamingError() == 0; ++i)
        usleep(10000);
    ASSERT_EQ(ds->StreamingError(), -3);
    AppGuiOnStatusChange(ds.get());
    EXPECT_EQ(+guiStatus.nFileSource, 1);
    EXPECT_EQ(+guiStatus.hf1Enable, 1) << "the channel stays chosen";
    EXPECT_TRUE(AppGuiChannelSelectable[0]);
    for (int slot = 1; slot < kAppChannelSlots; ++slot)
        EXPECT_FALSE(AppGuiChannelSelectable[slot]) << slot;
    EXPECT_FALSE(ds->_bStreaming);
    EXPECT_EQ(ds->StreamingError(), 0);
    EXPECT_FALSE(ds->_bRecording);
    EXPECT_EQ(appGuiStreamFailure.count, 1u);
    EXPECT_EQ(appGuiStreamFailure.lastError, -3);
    EXPECT_TRUE(appGuiStreamFailure.reportPending);
    EXPECT_EQ(appGuiStatusChangeCounts.stops, before.stops + 1);
    EXPECT_EQ(appGuiStatusChangeCounts.starts, before.starts);
    EXPECT_EQ(std::memcmp(&guiStatus, &guiStatusShadow, sizeof(GuiStatus)), 0);

    AppGuiOnStatusChange(ds.get());
    EXPECT_EQ(appGuiStreamFailure.count, 1u) << "handled once";
    EXPECT_EQ(appGuiStatusChangeCounts.stops, before.stops + 1);

    // Whole packets behind the header, the last the board sent among them.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(1 << 20);
    const size_t size = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::remove(path.c_str());
    ASSERT_GT(size, 128u);
    EXPECT_EQ((size - 128) % 16384, 0u);
    int32_t lastWord;
    std::memcpy(&lastWord, bytes.data() + size - 16384, sizeof lastWord);
    EXPECT_EQ(EmuTagCounter(lastWord), 29u * 2048);

    // KX4: the same channel streams again.
    const uint32_t starts = board().StreamStarts();
    AppGuiSourceChosen(guiStatus, 0, ds.get());
    AppGuiOnStatusChange(ds.get());
    EXPECT_EQ(appGuiStatusChangeCounts.starts, before.starts + 1);
    EXPECT_TRUE(WaitStreamStarts(starts + 1));
    EXPECT_TRUE(ds->IsStreaming());
    for (int i = 0; i < 500 && ds->_pAcqBlock->nPacketsDelivered.load() < 5; ++i)
        usleep(10000);
    EXPECT_GE(ds->_pAcqBlock->nPacketsDelivered.load(), 5u);
    EXPECT_EQ(ds->StreamingError(), 0);
}

// The board drops off the bus and stays off until the program misses it.
// The failure turns the source to file mode; KX4 chosen at once fails to
// find the board: told with the start's code (-10, not on the bus), the
// source is file mode again with HF 1 kept, and a second handling does
// nothing more. The missed search brings the board back: KX4 again streams
// HF 1, and from then on a failed start is no longer reported.
TEST_F(StatusChange, StartAfterAStreamFailureThatFailsIsToldAndLeavesFileMode)
{
    EmuBoardConfig cfg;
    cfg.streamFault = EmuStreamFault::UnplugHeld;
    cfg.streamFaultAfter = 20;
    cfg.dataMode = EmuDataMode::Tagged;
    board().Reset(cfg);
    guiStatus.hf1Enable = 1;
    guiStatus.hf2Enable = guiStatus.hf12Enable = 0;
    guiStatus.vhf1Enable = guiStatus.vhf2Enable = guiStatus.vhf12Enable = 0;
    guiStatus.srchanidx = 0;
    OpenAndStream();
    appGuiStreamFailure = AppGuiStreamFailure{};
    for (int i = 0; i < 500 && ds->StreamingError() == 0; ++i)
        usleep(10000);
    ASSERT_EQ(ds->StreamingError(), -2);
    AppGuiOnStatusChange(ds.get());
    ASSERT_EQ(+guiStatus.nFileSource, 1);
    EXPECT_TRUE(appGuiStreamFailure.awaitingRestart);
    EXPECT_FALSE(appGuiStreamFailure.lastAtStart);
    appGuiStreamFailure.reportPending = false;  // the warning was shown and answered
    EXPECT_FALSE(board().OnBus());

    // KX4 at once: the board is not back.
    const AppGuiStatusChangeCounts before = appGuiStatusChangeCounts;
    AppGuiSourceChosen(guiStatus, 0, ds.get());
    AppGuiOnStatusChange(ds.get());
    EXPECT_EQ(appGuiStatusChangeCounts.starts, before.starts + 1);
    EXPECT_EQ(ds->StartError(), -10);
    EXPECT_FALSE(ds->_bStreaming);
    EXPECT_EQ(+guiStatus.nFileSource, 1) << "back to file mode";
    EXPECT_EQ(+guiStatus.hf1Enable, 1) << "the channel stays chosen";
    EXPECT_TRUE(AppGuiChannelSelectable[0]);
    for (int slot = 1; slot < kAppChannelSlots; ++slot)
        EXPECT_FALSE(AppGuiChannelSelectable[slot]) << slot;
    EXPECT_TRUE(appGuiStreamFailure.reportPending);
    EXPECT_TRUE(appGuiStreamFailure.lastAtStart);
    EXPECT_EQ(appGuiStreamFailure.lastError, -10);
    EXPECT_EQ(appGuiStreamFailure.count, 1u) << "one stream failure";
    EXPECT_EQ(appGuiStreamFailure.startFailures, 1u);
    EXPECT_TRUE(appGuiStreamFailure.awaitingRestart);
    EXPECT_EQ(std::memcmp(&guiStatus, &guiStatusShadow, sizeof(GuiStatus)), 0) << "handled";
    appGuiStreamFailure.reportPending = false;
    AppGuiOnStatusChange(ds.get());
    EXPECT_EQ(appGuiStatusChangeCounts.starts, before.starts + 1) << "nothing more";
    EXPECT_FALSE(appGuiStreamFailure.reportPending);
    EXPECT_TRUE(board().OnBus()) << "plugged in once missed";

    // KX4 again: the board is opened anew and HF 1 streams.
    const uint32_t starts = board().StreamStarts();
    AppGuiSourceChosen(guiStatus, 0, ds.get());
    AppGuiOnStatusChange(ds.get());
    EXPECT_EQ(+guiStatus.nFileSource, 0);
    EXPECT_EQ(ds->StartError(), 0);
    EXPECT_TRUE(WaitStreamStarts(starts + 1));
    EXPECT_TRUE(ds->IsStreaming());
    EXPECT_FALSE(appGuiStreamFailure.reportPending);
    EXPECT_FALSE(appGuiStreamFailure.awaitingRestart);
    EXPECT_EQ(appGuiStreamFailure.startFailures, 1u);

    // A start that fails later, with no stream failure before it, only
    // leaves the receiver stopped, as any failed start does.
    guiStatus.nFileSource = 1;
    AppGuiOnStatusChange(ds.get());
    ds->Close();
    AppGuiSourceChosen(guiStatus, 0, ds.get());
    AppGuiOnStatusChange(ds.get());
    EXPECT_EQ(ds->StartError(), DS_START_ERR_NOT_OPEN);
    EXPECT_EQ(+guiStatus.nFileSource, 0);
    EXPECT_FALSE(appGuiStreamFailure.reportPending);
    EXPECT_EQ(appGuiStreamFailure.startFailures, 1u);
}

}  // namespace
