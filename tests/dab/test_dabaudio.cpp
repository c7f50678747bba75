// DAB audio output over the platform audio layer: ring geometry and
// prefill, overflow, underflow, mute and volume. The device of these tests
// takes nothing on its own; the test drains it by rendering, so the queue
// counts are exact.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DabRunDir.h"
#include "dab/DabFrameDecoder.h"
#include "dab/DabXAudio2.h"
#include "platform/audio/AudioBackend.h"

namespace {

class ManualStream : public CAudioDeviceStream {
public:
    ManualStream() : CAudioDeviceStream(L"manual:0", 48000, 2) {}
};

// A back end with one device that plays only when the test renders it.
class ManualBackend : public CAudioBackend {
public:
    const char* GetName() const override { return "manual"; }
    AudioResult EnumerateDevices(std::vector<AudioDeviceInfo>& d) override
    {
        d.push_back({L"manual:0", L"Manual", true});
        return AUDIO_OK;
    }
    AudioResult GetDefaultDeviceName(std::wstring& n) override
    {
        n = L"Manual";
        return AUDIO_OK;
    }
    // Renders seconds of audio (everything queued when enough).
    void Drain(double seconds)
    {
        if (!stream)
            return;
        std::vector<float> out(2 * 480);
        for (int k = 0; k < static_cast<int>(seconds * 100); ++k)
            stream->Render(out.data(), 480);
    }
    std::shared_ptr<ManualStream> stream;

protected:
    AudioResult _ResolveDevice(const wchar_t*, std::wstring& r) override
    {
        r = L"manual:0";
        return AUDIO_OK;
    }
    std::shared_ptr<CAudioDeviceStream> _CreateStream(const std::wstring&, AudioResult* result) override
    {
        stream = std::make_shared<ManualStream>();
        *result = AUDIO_OK;
        return stream;
    }
};

struct Geometry {
    uint32_t rate;
    int n, buffers, bytes, prefill;
};

class DabAudioRing : public ::testing::TestWithParam<Geometry> {};

TEST_P(DabAudioRing, FirstFrameFollowsThePrefillAndAFullRingDropsTheNext)
{
    const Geometry g = GetParam();
    auto backend = std::make_shared<ManualBackend>();
    CDABXAudio2 out(backend);
    out.verbose = false;
    ASSERT_TRUE(out.HasEngine());
    out.Open(g.rate, 2);
    ASSERT_TRUE(out.HasVoice());
    std::vector<int16_t> pcm(static_cast<size_t>(2 * g.n), 1000);
    EXPECT_EQ(out.Play(pcm.data(), g.n), 0);
    EXPECT_EQ(out.RingBuffers(), g.buffers);
    EXPECT_EQ(out.BufferBytes(), g.bytes);
    // The prefill of silence, then the frame.
    EXPECT_EQ(out.Queued(), static_cast<uint32_t>(g.prefill + 1));
    EXPECT_EQ(out.WriteIndex(), g.prefill + 1);
    // Fill the ring: the call that wraps the write index returns 1.
    int wraps = 0;
    for (int k = g.prefill + 1; k < g.buffers; ++k)
        wraps += out.Play(pcm.data(), g.n);
    EXPECT_EQ(wraps, 1);
    EXPECT_EQ(out.Queued(), static_cast<uint32_t>(g.buffers));
    // One more is dropped.
    EXPECT_EQ(out.Play(pcm.data(), g.n), 0);
    EXPECT_EQ(out.Dropped(), 1u);
    EXPECT_EQ(out.Queued(), static_cast<uint32_t>(g.buffers));
}

INSTANTIATE_TEST_SUITE_P(Formats, DabAudioRing,
                         ::testing::Values(Geometry{48000, 960, 24, 3840, 6}, Geometry{48000, 1920, 12, 7680, 3},
                                           Geometry{32000, 960, 16, 3840, 4}, Geometry{32000, 1920, 8, 7680, 2}),
                         [](const ::testing::TestParamInfo<Geometry>& i) {
                             return std::to_string(i.param.rate) + "_" + std::to_string(i.param.n);
                         });

TEST(DabAudio, UnderflowQueuesSilenceOnceBeforeTheFrame)
{
    auto backend = std::make_shared<ManualBackend>();
    CDABXAudio2 out(backend);
    out.verbose = false;
    out.Open(48000, 2);
    std::vector<int16_t> pcm(2 * 960, 500);
    out.Play(pcm.data(), 960);
    ASSERT_EQ(out.Queued(), 7u);
    backend->Drain(1.0);
    ASSERT_EQ(out.Queued(), 0u);
    out.Play(pcm.data(), 960);
    EXPECT_EQ(out.Underflows(), 1u);
    EXPECT_EQ(out.Queued(), 7u);
    out.Play(pcm.data(), 960);
    EXPECT_EQ(out.Underflows(), 1u);
    EXPECT_EQ(out.Queued(), 8u);
}

TEST(DabAudio, MuteAndVolumeReachTheVoice)
{
    dabtest::WorkingDir wd(dabtest::RunDir());
    ASSERT_TRUE(wd.ok());
    auto backend = std::make_shared<ManualBackend>();
    CDABFrameDecoder dec(backend);
    dec.verbose = false;
    CDABXAudio2& out = dec.Audio();
    out.verbose = false;
    // Set before any voice: applied at Open.
    dec.SetVolume(-20.0f);
    dec.SetMute(true);
    out.Open(48000, 2);
    float v = -1;
    out.CurrentVoice()->GetVolume(&v);
    EXPECT_FLOAT_EQ(v, 0.0f);
    dec.SetMute(false);
    out.CurrentVoice()->GetVolume(&v);
    EXPECT_NEAR(v, 0.1f, 1e-6);
    dec.SetVolume(6.0f); // clamped to 0 dB
    out.CurrentVoice()->GetVolume(&v);
    EXPECT_FLOAT_EQ(v, 1.0f);
    dec.SetVolume(std::numeric_limits<float>::quiet_NaN());
    dec.SetVolume(std::numeric_limits<float>::infinity());
    dec.SetVolume(-std::numeric_limits<float>::infinity());
    out.CurrentVoice()->GetVolume(&v);
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_FLOAT_EQ(out.Volume(), 1.0f);
    dec.SetMute(true);
    dec.SetVolume(-6.0f);
    out.CurrentVoice()->GetVolume(&v);
    EXPECT_FLOAT_EQ(v, 0.0f);
    dec.SetMute(false);
    out.CurrentVoice()->GetVolume(&v);
    EXPECT_NEAR(v, std::pow(10.0f, -6.0f / 20.0f), 1e-6);
    // A new voice (another format) gets the same settings.
    out.Stop();
    out.Open(32000, 1);
    out.CurrentVoice()->GetVolume(&v);
    EXPECT_NEAR(v, std::pow(10.0f, -6.0f / 20.0f), 1e-6);
    EXPECT_EQ(out.CurrentVoice()->GetFormat().samplesPerSec, 32000u);
    EXPECT_EQ(out.CurrentVoice()->GetFormat().channels, 1);
}

TEST(DabAudio, RefusesBadFramesAndPlaysNothingWithoutAVoice)
{
    auto backend = std::make_shared<ManualBackend>();
    CDABXAudio2 out(backend);
    out.verbose = false;
    std::vector<int16_t> pcm(4 * 1920, 7);
    int taps = 0;
    out.pcmTap = [&](const int16_t*, int, int, uint32_t) { ++taps; };
    EXPECT_EQ(out.Play(pcm.data(), 960), 0); // no voice open
    EXPECT_EQ(out.Queued(), 0u);
    out.Open(48000, 2);
    EXPECT_EQ(out.Play(pcm.data(), 0), 0);
    EXPECT_EQ(out.Play(pcm.data(), -5), 0);
    EXPECT_EQ(out.RingBuffers(), 0);
    // A frame larger than the ring is not played.
    std::vector<int16_t> big(2 * 48000, 7);
    EXPECT_EQ(out.Play(big.data(), 48000), 0);
    EXPECT_EQ(out.Queued(), 0u);
    // Fewer decoded values than the frame: the rest is zero.
    std::vector<int16_t> got;
    out.pcmTap = [&](const int16_t* p, int n, int ch, uint32_t) { got.assign(p, p + n * ch); };
    out.Play(pcm.data(), 960, 100);
    ASSERT_EQ(got.size(), 1920u);
    EXPECT_EQ(got[99], 7);
    EXPECT_EQ(got[100], 0);
    EXPECT_EQ(got[1919], 0);
    EXPECT_EQ(taps, 2);
}

} // namespace
