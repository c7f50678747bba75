// The null device plays on a clock thread of its own: it takes audio at the
// real rate, voices come and go while it runs, and what it plays reaches its
// WAV file. Rates are checked on the device's own time (the seconds it has
// played), which a loaded machine delays but does not change.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio_reference.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioNullBackend.h"

namespace {

using namespace std::chrono_literals;

// The device renders in periods of 10 ms: what a voice has played is known
// to within one of them either way.
constexpr double kDevicePeriodSeconds = 0.01;

// Waits until the device has played the given seconds more (at most 30 s of
// the steady clock).
void WaitDeviceSeconds(double seconds)
{
    const double until = CAudioNullBackend::PlayedSeconds() + seconds;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (CAudioNullBackend::PlayedSeconds() < until && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(2ms);
}

AudioResult SubmitSilence(CAudioSourceVoice* v, uint32_t frames)
{
    std::vector<int16_t> pcm((size_t)frames * 2, 0);
    AudioBuffer b;
    b.audioBytes = frames * 4;
    b.pAudioData = reinterpret_cast<const uint8_t*>(pcm.data());
    return v->SubmitSourceBuffer(&b);
}

}  // namespace

TEST(AudioNullDevice, ConsumesAtTheRealRate)
{
    auto backend = std::make_shared<CAudioNullBackend>(48000, "");
    CAudioEngine* engine = nullptr;
    ASSERT_EQ(CreateAudioEngineOn(backend, &engine), AUDIO_OK);
    CAudioMasteringVoice* master = nullptr;
    ASSERT_EQ(engine->CreateMasteringVoice(&master, 2, 62500), AUDIO_OK);
    const AudioWaveFormat f = AudioPcm16Format(31250, 2);
    CAudioSourceVoice* v = nullptr;
    ASSERT_EQ(engine->CreateSourceVoice(&v, &f), AUDIO_OK);
    // 1.5 s of audio queued, played for about 0.5 s of the device's time:
    // the voice takes 31250 samples per second of it, within a period.
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(SubmitSilence(v, 3125), AUDIO_OK);
    const double before = CAudioNullBackend::PlayedSeconds();
    v->Start();
    const double started = CAudioNullBackend::PlayedSeconds();
    WaitDeviceSeconds(0.5);
    const double read0 = CAudioNullBackend::PlayedSeconds();
    AudioVoiceState s;
    v->GetState(&s);
    const double read1 = CAudioNullBackend::PlayedSeconds();
    ASSERT_GE(read0 - started, 0.5);
    const double slack = kDevicePeriodSeconds * 31250.0;
    EXPECT_GE((double)s.samplesPlayed, (read0 - started) * 31250.0 - slack) << "the device takes audio";
    EXPECT_LE((double)s.samplesPlayed, (read1 - before) * 31250.0 + slack) << "but not faster than it plays";
    EXPECT_GE(s.buffersQueued, 1u);
    EXPECT_LT(s.buffersQueued, 15u);
    engine->Release();
}

TEST(AudioNullDevice, VoicesComeAndGoWhileItPlays)
{
    auto backend = std::make_shared<CAudioNullBackend>(48000, "");
    CAudioEngine* engine = nullptr;
    ASSERT_EQ(CreateAudioEngineOn(backend, &engine), AUDIO_OK);
    CAudioMasteringVoice* master = nullptr;
    ASSERT_EQ(engine->CreateMasteringVoice(&master, 2, 48000), AUDIO_OK);
    const AudioWaveFormat f = AudioPcm16Format(15625, 2);
    // Twenty voices and more, for as long as the device plays 0.6 s.
    const double until = CAudioNullBackend::PlayedSeconds() + 0.6;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    int rounds = 0;
    while ((rounds < 20 || CAudioNullBackend::PlayedSeconds() < until) && std::chrono::steady_clock::now() < limit) {
        CAudioSourceVoice* v = nullptr;
        ASSERT_EQ(engine->CreateSourceVoice(&v, &f), AUDIO_OK);
        v->Start();
        SubmitSilence(v, 256);
        SubmitSilence(v, 256);
        std::this_thread::sleep_for(3ms);
        v->SetVolume(0.5f);
        v->Stop();
        v->FlushSourceBuffers();
        v->DestroyVoice();
        ++rounds;
    }
    EXPECT_GE(rounds, 20);
    EXPECT_GE(CAudioNullBackend::PlayedSeconds(), until) << "the device played on meanwhile";
    engine->Release();
}

TEST(AudioNullDevice, EnginesOnManyThreads)
{
    auto backend = std::make_shared<CAudioNullBackend>(48000, "");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 10; ++k) {
                CAudioEngine* engine = nullptr;
                if (CreateAudioEngineOn(backend, &engine) != AUDIO_OK) {
                    ++failures;
                    return;
                }
                CAudioMasteringVoice* master = nullptr;
                if (engine->CreateMasteringVoice(&master, 2, 62500) != AUDIO_OK)
                    ++failures;
                const AudioWaveFormat f = AudioPcm16Format(t % 2 ? 31250 : 62500, 2);
                CAudioSourceVoice* v = nullptr;
                if (master && engine->CreateSourceVoice(&v, &f) == AUDIO_OK) {
                    v->Start();
                    SubmitSilence(v, 256);
                    std::this_thread::sleep_for(2ms);
                }
                engine->Release();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(AudioNullDevice, WritesWhatItPlaysToItsWavFile)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("orvane_null_" + std::to_string(getpid()) + ".wav")).string();
    {
        auto backend = std::make_shared<CAudioNullBackend>(32000, path);
        CAudioEngine* engine = nullptr;
        ASSERT_EQ(CreateAudioEngineOn(backend, &engine), AUDIO_OK);
        CAudioMasteringVoice* master = nullptr;
        ASSERT_EQ(engine->CreateMasteringVoice(&master, 2, 32000), AUDIO_OK);
        const AudioWaveFormat f = AudioPcm16Format(32000, 1);
        CAudioSourceVoice* v = nullptr;
        ASSERT_EQ(engine->CreateSourceVoice(&v, &f), AUDIO_OK);
        // 0.4 s of 500 Hz at half scale, mono.
        std::vector<int16_t> pcm(12800);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = (int16_t)std::lround(16384.0 * std::sin(2 * M_PI * 500.0 * (double)i / 32000.0));
        AudioBuffer b;
        b.audioBytes = (uint32_t)(pcm.size() * 2);
        b.pAudioData = reinterpret_cast<const uint8_t*>(pcm.data());
        ASSERT_EQ(v->SubmitSourceBuffer(&b), AUDIO_OK);
        v->Start();
        // Until the device has played the buffer: its own time moves on 0.4 s
        // and a period or two (the voice starts at a period's edge), and then
        // the voice holds nothing more.
        WaitDeviceSeconds(0.4 + 2 * kDevicePeriodSeconds);
        AudioVoiceState s;
        v->GetState(&s);
        EXPECT_EQ(s.buffersQueued, 0u);
        WaitDeviceSeconds(0.06);
        engine->Release();
    }
    const ToneAnalysis a = AnalyzeTone(path, 500.0, 0.5);
    EXPECT_EQ(a.rate, 32000);
    ASSERT_EQ(a.channels.size(), 2u);
    for (const auto& c : a.channels) {
        EXPECT_NEAR(c.peakHz, 500.0, 1.0);
        EXPECT_NEAR(c.offset - c.onset, 0.4, 0.01) << "all of it, once";
        EXPECT_EQ(c.gapWindows, 0);
        EXPECT_GT(c.snrDb, 60.0);
    }
    std::filesystem::remove(path);
}

TEST(AudioNullDevice, ASteppedClockPlaysExactlyWhatItIsGranted)
{
    auto backend = std::make_shared<CAudioNullBackend>(32000, "");
    CAudioNullBackend::SetSteppedClock(true);
    CAudioEngine* engine = nullptr;
    ASSERT_EQ(CreateAudioEngineOn(backend, &engine), AUDIO_OK);
    CAudioMasteringVoice* master = nullptr;
    ASSERT_EQ(engine->CreateMasteringVoice(&master, 2, 32000), AUDIO_OK);
    // Three grants of 0.1 s: 30 periods of 320 frames, and not one more.
    for (int i = 0; i < 3; ++i) {
        const double before = CAudioNullBackend::PlayedSeconds();
        CAudioNullBackend::AdvanceSteppedClock(0.1);
        WaitDeviceSeconds(0.1 - 1e-6);
        EXPECT_NEAR(CAudioNullBackend::PlayedSeconds() - before, 0.1, 1e-6);
    }
    EXPECT_NEAR(CAudioNullBackend::OpeningSeconds(), 0.3, 1e-9);
    CAudioNullBackend::SetSteppedClock(false);
    // Back on its own clock, the device plays on from the present.
    WaitDeviceSeconds(0.05);
    EXPECT_GT(CAudioNullBackend::OpeningSeconds(), 0.3);
    engine->Release();
}
