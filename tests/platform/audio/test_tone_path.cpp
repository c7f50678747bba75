// The whole audio path on the null device with WAV recording, chosen through
// ORVANE_AUDIO: a 1 kHz tone fed as 256-frame blocks at 62500, 31250 and
// 15625 Hz through an audio output node (with a stand-in demodulator as its
// parent), converted to the device's 48000 Hz and written to a WAV file that
// numpy/scipy then examine: pitch, level, noise, gaps, channel modes and
// volume; then a producer that pauses (underflow) and one that floods the
// output (overflow). The device's clock is stepped by the test: it plays
// exactly the time it is granted, and the producers fill the player's queue
// before each step, so that a busy machine changes nothing of what is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio_reference.h"
#include "dsp/kalvexdsp/audio/KalvexDspAudioOut.h"
#include "fake_audio_source.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioNullBackend.h"

namespace {

using namespace std::chrono_literals;

constexpr double kToneHz = 1000.0;
constexpr int32_t kBlock = 256;

// The null device's own time: seconds it has played.
double DeviceSeconds()
{
    return CAudioNullBackend::PlayedSeconds();
}

// The device's clock moves on in steps of this length while a feeder waits.
constexpr double kDeviceStep = 0.05;
// A device that renders nothing for this long has stopped.
constexpr auto kStallLimit = 120s;

// Lets the stepped device play the given seconds more and waits until it has
// rendered them; false (and a failure) when it stopped rendering.
bool PlayDevice(double seconds)
{
    const double until = DeviceSeconds() + seconds - 1e-6;
    CAudioNullBackend::AdvanceSteppedClock(seconds);
    double seen = DeviceSeconds();
    auto progress = std::chrono::steady_clock::now();
    while (DeviceSeconds() < until) {
        if (DeviceSeconds() != seen) {
            seen = DeviceSeconds();
            progress = std::chrono::steady_clock::now();
        }
        if (std::chrono::steady_clock::now() - progress > kStallLimit) {
            ADD_FAILURE() << "the device stopped rendering at " << seen << " s";
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Sends blocks of a tone (amplitude amp on both sides) through the source to
// the output, filling the player's queue (silence prefill included) lead
// seconds deep (nearly the 0.5 s ring) before each step of the device's
// clock, so that the device never runs dry.
class ToneFeeder {
public:
    ToneFeeder(FakeAudioSource& source, CKalvexDspAudioOut& out, double rate, float amp)
        : _source(source), _out(out), _rate(rate), _amp(amp)
    {
    }

    void Feed(double seconds, double lead = 0.45)
    {
        const int64_t total = (int64_t)(seconds * _rate) / kBlock * kBlock;
        const int64_t depth = (int64_t)(lead * _rate);
        int64_t sent = 0;
        while (sent < total) {
            int64_t queued = (int64_t)std::max(_out.GetPlayer()->GetBuffersQueued(), 0) * kBlock;
            while (sent < total && queued + kBlock <= depth) {
                SendBlock();
                sent += kBlock;
                queued = (int64_t)std::max(_out.GetPlayer()->GetBuffersQueued(), 0) * kBlock;
            }
            if (sent < total && !PlayDevice(kDeviceStep))
                return;
        }
    }

    // Sends blocks without waiting.
    void Burst(int32_t blocks)
    {
        for (int32_t i = 0; i < blocks; ++i)
            SendBlock();
    }

private:
    void SendBlock()
    {
        for (int32_t i = 0; i < kBlock; ++i) {
            const float s = _amp * (float)std::sin(2.0 * M_PI * kToneHz * (double)(_frame + i) / _rate);
            _buf[2 * i] = s;
            _buf[2 * i + 1] = s;
        }
        _frame += kBlock;
        _source.Output(_buf, kBlock);
    }

    FakeAudioSource& _source;
    CKalvexDspAudioOut& _out;
    double _rate;
    float _amp;
    int64_t _frame = 0;
    float _buf[2 * kBlock] = {};
};

class TonePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = (std::filesystem::temp_directory_path() /
                ("orvane_tone_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav"))
                   .string();
        setenv("ORVANE_AUDIO", ("wav:" + path).c_str(), 1);
        unsetenv("ORVANE_AUDIO_RATE");
        SetAudioBackend(nullptr);  // chosen again from the environment
        CAudioNullBackend::SetSteppedClock(true);
    }
    void TearDown() override
    {
        CAudioNullBackend::SetSteppedClock(false);
        unsetenv("ORVANE_AUDIO");
        SetAudioBackend(nullptr);
        std::filesystem::remove(path);
    }

    // Lets the device play what the player holds, then 80 ms more.
    static void Drain(CKalvexDspAudioOut& out)
    {
        while (out.GetPlayer()->GetBuffersQueued() > 0)
            if (!PlayDevice(kDeviceStep))
                return;
        PlayDevice(0.08);
    }

    std::string path;
};

}  // namespace

TEST_F(TonePathTest, SteadyToneAtEveryAudioRate)
{
    struct Case {
        float rate;
        int32_t mode;
        float dB;
        double expectLeft, expectRight;  // amplitudes heard, 0: silent
    } cases[] = {
        {62500, 0, 0.0f, 0.5, 0.5},
        {31250, 0, 0.0f, 0.5, 0.5},
        {15625, 0, 0.0f, 0.5, 0.5},
        {31250, 1, -6.0206f, 0.25, 0.0},  // left only, half volume
        {62500, 2, 0.0f, 0.0, 0.5},       // right only
    };
    const double seconds = 1.2;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " mode " << c.mode << " dB " << c.dB);
        SetAudioBackend(nullptr);
        {
            FakeAudioSource source(c.rate);
            CKalvexDspAudioOut out(&source, 0, "CKalvexDspAudioOut", nullptr, true);
            out.SetVolume(c.dB, c.mode);
            StdoutCapture cap;
            ToneFeeder(source, out, c.rate, 0.5f).Feed(seconds);
            Drain(out);
            const std::string text = cap.Take();
            EXPECT_TRUE(out.IsOpened());
            EXPECT_EQ(CountOf(text, "UNDERFLOW"), 0) << text;
        }
        const double heard = std::max(c.expectLeft, c.expectRight);
        const ToneAnalysis a = AnalyzeTone(path, kToneHz, heard);
        EXPECT_EQ(a.rate, 48000);
        ASSERT_EQ(a.channels.size(), 2u);
        const double expect[2] = {c.expectLeft, c.expectRight};
        for (int ch = 0; ch < 2; ++ch) {
            const ToneReport& r = a.channels[ch];
            if (expect[ch] == 0.0) {
                EXPECT_EQ(r.onset, -1) << "channel " << ch << " is silent";
                EXPECT_LT(r.rms, 1e-4) << ch;
                continue;
            }
            EXPECT_NEAR(r.peakHz, kToneHz, 0.5) << ch;
            EXPECT_GT(r.snrDb, 60.0) << ch;
            EXPECT_EQ(r.gapWindows, 0) << ch;
            const double level = expect[ch] / heard;  // relative to the analysed amplitude
            EXPECT_NEAR(r.minRms, level, 0.05 * level) << ch;
            EXPECT_NEAR(r.maxRms, level, 0.05 * level) << ch;
            EXPECT_NEAR(r.offset - r.onset, seconds, 0.03) << ch << ": every block once";
        }
    }
}

TEST_F(TonePathTest, APausedProducerUnderflowsOnceAndResumes)
{
    const float rate = 31250;
    std::string text;
    {
        FakeAudioSource source(rate);
        CKalvexDspAudioOut out(&source, 0, "CKalvexDspAudioOut", nullptr, true);
        ToneFeeder feeder(source, out, rate, 0.5f);
        StdoutCapture cap;
        feeder.Feed(0.6);
        // The device plays the 0.45 s queued, then starves for about 1 s.
        PlayDevice(1.4);
        EXPECT_EQ(out.GetPlayer()->GetBuffersQueued(), 0);
        feeder.Feed(0.6);
        Drain(out);
        text = cap.Take();
    }
    EXPECT_EQ(CountOf(text, "CKalvexXAudio2::Play. WARNING. Buffer UNDERFLOW.\n"), 1) << text;
    const ToneAnalysis a = AnalyzeTone(path, kToneHz, 0.5);
    ASSERT_EQ(a.channels.size(), 2u);
    for (const auto& r : a.channels) {
        EXPECT_GT(r.gapWindows, 0);
        EXPECT_GT(r.longestGap, 0.7) << "silence while the producer paused";
        EXPECT_LT(r.longestGap, 1.5);
        // Tone before and after the gap: 1.2 s of tone in all.
        EXPECT_GT(r.offset - r.onset, 1.2 + r.longestGap - 0.2);
    }
}

TEST_F(TonePathTest, AFloodingProducerLosesTheNewestBlocks)
{
    const float rate = 31250;
    std::string text;
    int32_t queued = 0;
    {
        FakeAudioSource source(rate);
        CKalvexDspAudioOut out(&source, 0, "CKalvexDspAudioOut", nullptr, true);
        ToneFeeder feeder(source, out, rate, 0.5f);
        StdoutCapture cap;
        feeder.Burst(366);  // 3 s of audio at once
        queued = out.GetPlayer()->GetBuffersQueued();
        EXPECT_EQ(out.GetPlayer()->GetRingSlots(), 61);
        Drain(out);
        text = cap.Take();
    }
    EXPECT_LE(queued, 61);
    EXPECT_GE(queued, 50) << "the ring was full (less what played meanwhile)";
    EXPECT_EQ(CountOf(text, "UNDERFLOW"), 0) << text;
    const ToneAnalysis a = AnalyzeTone(path, kToneHz, 0.5);
    ASSERT_EQ(a.channels.size(), 2u);
    for (const auto& r : a.channels) {
        // A full ring after the silence prefill: 49 blocks of 256 frames at
        // 31250 Hz (0.40 s), plus what the device took during the burst.
        const double played = r.offset - r.onset;
        EXPECT_GT(played, 0.38);
        EXPECT_LT(played, 0.6) << "the rest of the 3 s was dropped";
        EXPECT_NEAR(r.peakHz, kToneHz, 1.0);
    }
}
