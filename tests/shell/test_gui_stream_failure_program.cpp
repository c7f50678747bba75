// A stream that fails in the running program on the emulated board (tagged
// sample stream, HF 1 at 250 kS/s: 16384-byte packets every 8.192 ms), with
// the board's fault switch ORVANE_USB_EMU_FAIL: the user ticks HF 1 and
// starts a recording; when the board's transfers fail (or the board drops
// off the bus) the program shows the warning once, stops streaming, sets
// the source to file mode, and the recording holds every packet the board
// handed over before the failure behind a consistent header. Choosing KX4 again
// streams the same channel and records again: after transfer errors on the
// same connection, after dropping off the bus on the new one (the board is
// back a tenth of a second later; KX4 is chosen at least eight paced frames
// after the warning appeared). And a start that fails after such a failure
// (the board not yet back) is told the same way and leaves file mode, so
// that KX4 can be chosen again.
#include "app/RecProgramUtil.h"

namespace {

using namespace rec_program;

struct FailureCase {
    const char* kind;  // ORVANE_USB_EMU_FAIL kind
    int32_t error;     // the acquisition's error
};

class StreamFailure : public RecChecks, public ::testing::WithParamInterface<FailureCase> {
protected:
    // No channel at start-up: the stream begins when the script ticks HF 1,
    // so the board's packet count is that stream's.
    void PrepareNoChannel()
    {
        AppGuiSettings settings = Automatic("fail");
        settings.nWindowX = settings.nWindowY = 10;
        settings.bPanelSourceOpen = true;
        settings.bPanelAdcChannelsOpen = true;
        GuiStatus status = GuiStatusDefaults();
        status.hf1Enable = status.hf2Enable = status.hf12Enable = 0;
        status.vhf1Enable = status.vhf2Enable = status.vhf12Enable = 0;
        status.srchanidx = 0;
        AppGuiChannelSettings block = AppGuiChannelSettingsDefaults();
        ASSERT_TRUE(AppGuiSaveStatusFile(_dir.path(), status, &block));
        ASSERT_TRUE(AppGuiSaveSettingsFile(_dir.path(), settings));
    }
};

TEST_P(StreamFailure, WarnedStoppedRecordingWholeAndStartsAgain)
{
    const FailureCase& c = GetParam();
    // The recording must begin before the fault: it is started two frames
    // after the stream. Should a slow machine not manage that within the
    // board's packets, the run is repeated with a later fault.
    for (const int afterPackets : {250, 1000, 4000}) {
        SCOPED_TRACE(std::string(c.kind) + " after " + std::to_string(afterPackets) + " packets");
        std::error_code ec;
        fs::remove_all(Path("Recordings"), ec);
        PrepareNoChannel();
        std::string script = "3 click @\"General Settings/HF 1\"\n"
                             "5 click @\"General Settings/Start Rec\"\n" +
                             DumpLine(8) +
                             "10 wait @\"Warning!/Ok\"\n" + DumpLine(11) +
                             "13 click @\"Warning!/Ok\"\n" + DumpLine(16);
        // Frames paced at 30 a second: the second recording lasts at least
        // a second.
        script += "18 click @\"General Settings/KX4\"\n" + DumpLine(21) +
                  "23 click @\"General Settings/Start Rec\"\n" + DumpLine(26) +
                  "56 click @\"General Settings/Stop Rec\"\n" + DumpLine(60);
        const int frames = 62;
        const auto r = Run({}, frames, script, true,
                           {{"ORVANE_USB_EMU_DATA", "tagged"},
                            {"ORVANE_FRAME_RATE", "30"},
                            {"ORVANE_USB_EMU_FAIL", std::string(c.kind) + ":" + std::to_string(afterPackets)}},
                           240);
        ASSERT_FALSE(r.timedOut);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
        ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
        ASSERT_EQ(r.err.find("not understood"), std::string::npos) << r.err;
        const json_read::Value d8 = Dump(8);
        if (!d8["receiver"]["recording"].Bool() && d8["statusChange"]["streamFailures"].Num() > 0)
            continue;  // failed before the recording began: again with a later fault
        ASSERT_TRUE(d8["receiver"]["recording"].Bool());

        // The failure: the warning, streaming off, file mode, recording closed.
        const json_read::Value d11 = Dump(11);
        ASSERT_FALSE(d11["popup"].IsNull());
        EXPECT_EQ(d11["popup"]["title"].Str(), "Warning!");
        const std::string message = d11["popup"]["message"].Str();
        EXPECT_NE(message.find("Orvane receiver stopped streaming (code " + std::to_string(c.error) + ")"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("Source Selection set to File mode."), std::string::npos) << message;
        EXPECT_FALSE(d11["receiver"]["streaming"].Bool());
        EXPECT_EQ(d11["receiver"]["streamError"].Num(), 0) << "the stream was stopped";
        EXPECT_FALSE(d11["receiver"]["recording"].Bool());
        EXPECT_EQ(d11["guiStatus"]["nFileSource"].Num(), 1);
        EXPECT_EQ(d11["guiStatus"]["hf1Enable"].Num(), 1) << "the channel stays chosen";
        EXPECT_EQ(d11["statusChange"]["streamFailures"].Num(), 1);
        EXPECT_EQ(d11["statusChange"]["lastStreamError"].Num(), c.error);
        EXPECT_EQ(d11["statusChange"]["stops"].Num(), d8["statusChange"]["stops"].Num() + 1);
        EXPECT_EQ(d11["receiver"]["packets"].Num(), afterPackets) << "every packet the board sent reached the host";
        const json_read::Value d16 = Dump(16);
        EXPECT_TRUE(d16["popup"].IsNull()) << "shown once";
        EXPECT_EQ(d16["statusChange"]["streamFailures"].Num(), 1);

        // The recording: a consistent header, whole packets, no gap, and the
        // last packet the board sent before the failure. Of the two
        // recordings, the failed one is the one whose samples end there.
        // The board's own count of its packets: those it dropped before the
        // failure (a busy machine) moved the numbers on.
        ASSERT_FALSE(d11["usbEmulator"]["lastSentPacket"].IsNull());
        const double lastCounter = (d11["usbEmulator"]["lastSentPacket"].Num() + 1) * 2048.0 - 1;
        const std::vector<fs::path> files = Recordings(Path("Recordings"));
        ASSERT_EQ(files.size(), 2u);
        std::size_t failedIdx = 0;
        if (TagCheck(files[0])["last"][std::size_t{0}].Num() != lastCounter)
            failedIdx = 1;
        const fs::path failedFile = files[failedIdx];
        const json_read::Value header = Reader(failedFile);
        const json_read::Value tags = TagCheck(failedFile);
        EXPECT_EQ(header["magic"].Str(), "KX4REC01");
        EXPECT_EQ(header["packet_bytes"].Num(), kPacketBytes);
        const double packets = header["packets"].Num();
        EXPECT_GT(packets, 0);
        EXPECT_EQ(header["payload_bytes"].Num(), packets * kPacketBytes) << "whole packets";
        EXPECT_EQ(header["status"]["hf1Enable"].Num(), 1);
        ExpectEveryDeliveredPacket(failedFile, d11);
        EXPECT_EQ(tags["samples"].Num(), packets * 2048);
        EXPECT_EQ(tags["last"][std::size_t{0}].Num(), lastCounter) << "up to the failure";

        // KX4 again: the same channel streams; a new recording works.
        const json_read::Value d21 = Dump(21);
        EXPECT_EQ(d21["guiStatus"]["nFileSource"].Num(), 0);
        EXPECT_TRUE(d21["receiver"]["streaming"].Bool());
        EXPECT_TRUE(Dump(26)["receiver"]["recording"].Bool());
        const json_read::Value d60 = Dump(60);
        EXPECT_TRUE(d60["receiver"]["streaming"].Bool());
        EXPECT_GT(d60["receiver"]["packets"].Num(), 0);
        EXPECT_EQ(d60["statusChange"]["streamFailures"].Num(), 1) << "the fault fired once";
        EXPECT_FALSE(d60["receiver"]["recording"].Bool());
        const fs::path second = files[1 - failedIdx];
        const json_read::Value h2 = Reader(second);
        const json_read::Value t2 = TagCheck(second);
        EXPECT_GT(h2["packets"].Num(), 0);
        EXPECT_EQ(h2["payload_bytes"].Num(), h2["packets"].Num() * kPacketBytes);
        ExpectEveryDeliveredPacket(second, d60);
        int starts = 0;
        for (const shell_test::TraceLine& t : shell_test::ReadTrace(Path("trace.txt")))
            starts += t.request == 0xC4 && t.data == "000000002e";
        EXPECT_EQ(starts, 2) << "the board was started again";
        EXPECT_TRUE(d60["receiver"]["opened"].Bool());
        return;
    }
    FAIL() << "the recording never began before the fault";
}

INSTANTIATE_TEST_SUITE_P(Faults, StreamFailure,
                         ::testing::Values(FailureCase{"error", -3}, FailureCase{"unplug", -2}),
                         [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.kind); });

// The board drops off the bus under HF 1 and stays off until the program
// misses it (unplug-held). The user answers the warning and chooses KX4 at
// once, with the pointer where the dump shows the button: the start finds
// no board, which is told (code -10) and leaves file mode with HF 1 kept.
// The missed search is the moment the board is plugged in again (the dump
// shows it on the bus); the user answers and chooses KX4 once more: HF 1
// streams. At the first-start size and a smaller window.
struct WindowCase {
    int width, height;
};

class RestartAfterFailure : public RecChecks, public ::testing::WithParamInterface<WindowCase> {
protected:
    void PrepareHf1()
    {
        AppGuiSettings settings = Automatic("restart");
        settings.bPanelSourceOpen = true;
        settings.bPanelAdcChannelsOpen = true;
        settings.nWindowWidth = GetParam().width;
        settings.nWindowHeight = GetParam().height;
        Prepare(settings);
    }
};

TEST_P(RestartAfterFailure, Kx4BeforeTheBoardIsBackIsToldAndKx4AgainStreams)
{
    // Where the KX4 button is in this layout: a first short run dumps it.
    PrepareHf1();
    {
        const auto r = Run({}, 3, DumpLine(2), true, Env(30));
        ASSERT_FALSE(r.timedOut);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const json_read::Value probe = Dump(2);
    const json_read::Value& kx4 = probe["items"]["General Settings/KX4"];
    ASSERT_EQ(kx4.items.size(), 4u);
    const int x = static_cast<int>((kx4[0].Num() + kx4[2].Num()) / 2);
    const int y = static_cast<int>((kx4[1].Num() + kx4[3].Num()) / 2);
    const std::string clickKx4 = "click " + std::to_string(x) + " " + std::to_string(y) + "\n";

    PrepareHf1();
    std::map<std::string, std::string> env = Env(30);
    env["ORVANE_USB_EMU_FAIL"] = "unplug-held:100";
    const std::string script = "2 wait @\"Warning!/Ok\"\n" + DumpLine(3) +
                               "5 click @\"Warning!/Ok\"\n" +
                               "7 " + clickKx4 + DumpLine(8) +
                               "9 wait @\"Warning!/Ok\" 300\n" + DumpLine(10) +
                               "12 click @\"Warning!/Ok\"\n" + DumpLine(14) +
                               "16 " + clickKx4 + DumpLine(18) + DumpLine(48);
    const auto r = Run({}, 50, script, true, env, 240);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

    // The stream failed: warned, file mode, HF 1 kept, the board away.
    const json_read::Value d3 = Dump(3);
    ASSERT_FALSE(d3["popup"].IsNull());
    EXPECT_NE(d3["popup"]["message"].Str().find("Orvane receiver stopped streaming (code -2)"), std::string::npos)
        << d3["popup"]["message"].Str();
    EXPECT_EQ(d3["guiStatus"]["nFileSource"].Num(), 1);
    EXPECT_FALSE(d3["usbEmulator"]["onBus"].Bool());
    EXPECT_EQ(d3["usbEmulator"]["missedConnects"].Num(), 0);
    EXPECT_TRUE(d3["statusChange"]["awaitingRestart"].Bool());

    // KX4 at once, where the probe showed it: the start missed the board.
    const json_read::Value d8 = Dump(8);
    EXPECT_EQ(d8["items"]["General Settings/KX4"][0].Num(), kx4[0].Num()) << "the same layout";
    EXPECT_EQ(d8["items"]["General Settings/KX4"][1].Num(), kx4[1].Num()) << "the same layout";
    const json_read::Value d10 = Dump(10);
    ASSERT_FALSE(d10["popup"].IsNull()) << "the failed start is told";
    EXPECT_EQ(d10["popup"]["title"].Str(), "Warning!");
    const std::string message = d10["popup"]["message"].Str();
    EXPECT_NE(message.find("Orvane receiver could not start streaming (code -10)."), std::string::npos) << message;
    EXPECT_NE(message.find("Source Selection set to File mode."), std::string::npos) << message;
    EXPECT_NE(message.find("Select KX4 to start it again."), std::string::npos) << message;
    EXPECT_EQ(d10["guiStatus"]["nFileSource"].Num(), 1) << "back to file mode";
    EXPECT_EQ(d10["guiStatus"]["hf1Enable"].Num(), 1) << "the channel stays chosen";
    EXPECT_FALSE(d10["receiver"]["streaming"].Bool());
    EXPECT_EQ(d10["receiver"]["startError"].Num(), -10);
    EXPECT_EQ(d10["statusChange"]["streamFailures"].Num(), 1);
    EXPECT_EQ(d10["statusChange"]["restartFailures"].Num(), 1);
    EXPECT_EQ(d10["statusChange"]["lastStreamError"].Num(), -10);
    EXPECT_TRUE(d10["statusChange"]["lastErrorAtStart"].Bool());
    EXPECT_EQ(d10["statusChange"]["starts"].Num(), d3["statusChange"]["starts"].Num() + 1);
    // Missed, so plugged in again.
    EXPECT_GT(d10["usbEmulator"]["missedConnects"].Num(), 0);
    const json_read::Value d14 = Dump(14);
    EXPECT_TRUE(d14["popup"].IsNull()) << "answered, shown once";
    EXPECT_TRUE(d14["usbEmulator"]["onBus"].Bool());
    EXPECT_EQ(d14["guiStatus"]["nFileSource"].Num(), 1);

    // KX4 again: HF 1 streams from the board opened anew.
    const json_read::Value d18 = Dump(18);
    EXPECT_TRUE(d18["popup"].IsNull());
    EXPECT_EQ(d18["guiStatus"]["nFileSource"].Num(), 0);
    EXPECT_EQ(d18["guiStatus"]["hf1Enable"].Num(), 1);
    EXPECT_TRUE(d18["receiver"]["opened"].Bool());
    EXPECT_TRUE(d18["receiver"]["streaming"].Bool());
    EXPECT_EQ(d18["receiver"]["startError"].Num(), 0);
    EXPECT_FALSE(d18["statusChange"]["awaitingRestart"].Bool());
    EXPECT_EQ(d18["statusChange"]["starts"].Num(), d10["statusChange"]["starts"].Num() + 1);
    const json_read::Value d48 = Dump(48);
    EXPECT_TRUE(d48["receiver"]["streaming"].Bool());
    EXPECT_GT(d48["receiver"]["packets"].Num(), 0);
    EXPECT_EQ(d48["statusChange"]["streamFailures"].Num(), 1);
    EXPECT_EQ(d48["statusChange"]["restartFailures"].Num(), 1);
    int starts = 0;
    for (const shell_test::TraceLine& t : shell_test::ReadTrace(Path("trace.txt")))
        starts += t.request == 0xC4 && t.data == "000000002e";
    EXPECT_EQ(starts, 2) << "the board was started again, once";
}

INSTANTIATE_TEST_SUITE_P(Sizes, RestartAfterFailure, ::testing::Values(WindowCase{1360, 820}, WindowCase{1000, 620}),
                         [](const ::testing::TestParamInfo<WindowCase>& i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

}  // namespace
