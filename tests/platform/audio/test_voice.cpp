// Engine and voices on a hand-played test device: the source-voice
// behaviour the audio outputs rely on (order, queued count, start/stop,
// flush, volume), formats, mono voices, mixing, sharing of a device and the
// failures of engine and mastering voice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_test_backend.h"
#include "platform/audio/AudioEngine.h"

namespace {

// A block of frames stereo frames whose left samples are value and right
// samples -value.
std::vector<int16_t> Block(int32_t frames, int16_t value)
{
    // Each frame takes two int16 slots, left then right, so Block(100, v) holds 200 samples, or
    // 400 bytes once submitted.
    std::vector<int16_t> b((size_t)frames * 2);
    for (int32_t i = 0; i < frames; ++i) {
        b[2 * i] = value;
        b[2 * i + 1] = (int16_t)-value;
    }
    return b;
}

AudioResult Submit(CAudioSourceVoice* v, const std::vector<int16_t>& pcm)
{
    AudioBuffer b;
    // The byte count is the sample count times two; for Block(100, ...) that is 400 bytes.
    b.audioBytes = (uint32_t)(pcm.size() * sizeof(int16_t));
    b.pAudioData = reinterpret_cast<const uint8_t*>(pcm.data());
    return v->SubmitSourceBuffer(&b);
}

uint32_t Queued(CAudioSourceVoice* v)
{
    AudioVoiceState s;
    v->GetState(&s);
    return s.buffersQueued;
}

// Each test gets a 48000 Hz default device, an engine and a 62500 Hz stereo mastering voice.
// `stream` is the device stream that the tests pull mixed float frames from by hand.
class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.AddDevice(L"test:main", L"Main", true, 48000);
        ASSERT_EQ(CreateXAudio2Engine(&engine), AUDIO_OK);
        ASSERT_EQ(engine->CreateMasteringVoice(&master, 2, 62500), AUDIO_OK);
        // The stream is fetched only after the mastering voice has opened the device; the last
        // test shows it is gone once no user holds it.
        stream = env.backend->Stream();
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override
    {
        // Releasing the engine also frees the mastering and source voices (see
        // EnginesOnOneDeviceShareItsStream), so the tests never destroy voices themselves.
        if (engine)
            engine->Release();
    }

    CAudioSourceVoice* MakeVoice(uint32_t rate, uint16_t channels)
    {
        const AudioWaveFormat f = AudioPcm16Format(rate, channels);
        CAudioSourceVoice* v = nullptr;
        // EXPECT rather than ASSERT, because ASSERT cannot return a value; callers that need the
        // voice check it for nullptr.
        EXPECT_EQ(engine->CreateSourceVoice(&v, &f), AUDIO_OK);
        return v;
    }

    ScopedTestBackend env;
    CAudioEngine* engine = nullptr;
    CAudioMasteringVoice* master = nullptr;
    std::shared_ptr<CTestAudioStream> stream;
};

}  // namespace

TEST_F(VoiceTest, BuffersPlayInOrderAndCountUntilPlayed)
{
    CAudioSourceVoice* v = MakeVoice(48000, 2);  // device rate: no conversion
    ASSERT_NE(v, nullptr);
    v->Start();
    for (int16_t k = 1; k <= 3; ++k)
        ASSERT_EQ(Submit(v, Block(100, (int16_t)(1000 * k))), AUDIO_OK);
    EXPECT_EQ(Queued(v), 3u);

    // 150 frames: frames 0–99 come from the first buffer (1000/32768) and frames 100–149 from the
    // second (2000/32768).
    auto out = stream->Pull(150);
    EXPECT_EQ(Queued(v), 2u) << "the first buffer has been played, the second is under way";
    for (int i = 0; i < 150; ++i) {
        const float expect = (i < 100 ? 1000.0f : 2000.0f) / 32768.0f;
        ASSERT_NEAR(out[2 * i], expect, 1e-6) << i;
        ASSERT_NEAR(out[2 * i + 1], -expect, 1e-6) << i;
    }
    // Only 150 frames are left: 50 of the second buffer and 100 of the third, so index 149 is the
    // last 3000 sample and 150 is silence.
    out = stream->Pull(200);
    EXPECT_EQ(Queued(v), 0u);
    EXPECT_NEAR(out[2 * 149], 3000.0f / 32768.0f, 1e-6);
    EXPECT_EQ(out[2 * 150], 0.0f) << "a starved voice plays silence";
    AudioVoiceState s;
    v->GetState(&s);
    // 300 is the three 100-frame buffers; the silent frames pulled after starving are not counted.
    EXPECT_EQ(s.samplesPlayed, 300u);
}

TEST_F(VoiceTest, StopPausesAndKeepsTheQueueStartResumes)
{
    CAudioSourceVoice* v = MakeVoice(48000, 2);
    ASSERT_EQ(Submit(v, Block(64, 500)), AUDIO_OK);
    auto out = stream->Pull(64);
    // The buffer is submitted before Start, so the whole 64-frame pull is silent and the buffer
    // stays queued.
    EXPECT_EQ(out[0], 0.0f) << "voices are created stopped";
    EXPECT_EQ(Queued(v), 1u);
    v->Start();
    out = stream->Pull(32);
    EXPECT_NEAR(out[0], 500.0f / 32768.0f, 1e-6);
    v->Stop();
    out = stream->Pull(32);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(Queued(v), 1u);
    v->Start();
    // 32 of the 64 frames were left after the first pull, so frame 31 still carries the tone and
    // frame 32 is silence.
    out = stream->Pull(64);
    EXPECT_NEAR(out[2 * 31], 500.0f / 32768.0f, 1e-6) << "resumes where it stopped";
    EXPECT_EQ(out[2 * 32], 0.0f);
    EXPECT_EQ(Queued(v), 0u);
}

TEST_F(VoiceTest, FlushDropsEverythingQueued)
{
    CAudioSourceVoice* v = MakeVoice(48000, 2);
    v->Start();
    for (int k = 0; k < 5; ++k)
        Submit(v, Block(100, 700));
    stream->Pull(50);
    v->Stop();
    // The first buffer is half played (50 of 100 frames) when flushed, yet the queue count drops
    // to zero and none of its 700 samples reappear.
    v->FlushSourceBuffers();
    EXPECT_EQ(Queued(v), 0u);
    Submit(v, Block(10, 123));
    v->Start();
    const auto out = stream->Pull(20);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(out[2 * i], 123.0f / 32768.0f, 1e-6) << i;
    EXPECT_EQ(out[2 * 10], 0.0f);
}

TEST_F(VoiceTest, VolumeScalesAndRefusesBadValues)
{
    CAudioSourceVoice* v = MakeVoice(48000, 2);
    v->Start();
    struct Case {
        float volume;
        AudioResult result;
        float gain;  // in effect afterwards
    } cases[] = {
        {0.5f, AUDIO_OK, 0.5f},
        {-1.0f, AUDIO_E_INVALID_ARG, 0.5f},
        {NAN, AUDIO_E_INVALID_ARG, 0.5f},
        {INFINITY, AUDIO_E_INVALID_ARG, 0.5f},
        {0.0f, AUDIO_OK, 0.0f},
        {1.0f, AUDIO_OK, 1.0f},
    };
    // Each round submits 16 frames and pulls exactly 16, so the queue is empty before the next
    // case. 16384/32768 = 0.5 is scaled by whichever gain is in effect; a refused value leaves the
    // previous 0.5.
    for (const auto& c : cases) {
        EXPECT_EQ(v->SetVolume(c.volume), c.result) << c.volume;
        float got = -1;
        v->GetVolume(&got);
        EXPECT_EQ(got, c.gain);
        Submit(v, Block(16, 16384));
        const auto out = stream->Pull(16);
        EXPECT_NEAR(out[0], 0.5f * c.gain, 1e-6) << c.volume;
        EXPECT_NEAR(out[1], -0.5f * c.gain, 1e-6) << c.volume;
    }
}

TEST_F(VoiceTest, MonoVoicePlaysOnBothSides)
{
    CAudioSourceVoice* v = MakeVoice(48000, 1);
    v->Start();
    // Ten mono samples are ten frames; 8192/32768 = 0.25 is expected on both output sides.
    std::vector<int16_t> pcm(10, 8192);
    ASSERT_EQ(Submit(v, pcm), AUDIO_OK);
    const auto out = stream->Pull(10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(out[2 * i], 0.25f, 1e-6);
        EXPECT_NEAR(out[2 * i + 1], 0.25f, 1e-6);
    }
}

TEST_F(VoiceTest, VoicesMixAndTheMixIsClipped)
{
    CAudioSourceVoice* a = MakeVoice(48000, 2);
    CAudioSourceVoice* b = MakeVoice(48000, 2);
    a->Start();
    b->Start();
    Submit(a, Block(4, 8192));
    Submit(b, Block(4, 8192));
    // Two voices at 8192 each sum to 0.25 + 0.25 = 0.5.
    auto out = stream->Pull(4);
    EXPECT_NEAR(out[0], 0.5f, 1e-6);
    EXPECT_NEAR(out[1], -0.5f, 1e-6);
    Submit(a, Block(4, 30000));
    Submit(b, Block(4, 30000));
    // 30000 + 30000 = 60000/32768 ≈ 1.83, so the clipped mix must read exactly ±1.0.
    out = stream->Pull(4);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(stream->GetVoiceCount(), 2);
    a->DestroyVoice();
    EXPECT_EQ(stream->GetVoiceCount(), 1);
}

TEST_F(VoiceTest, ConvertsToTheDeviceRate)
{
    // 1 kHz at 62500 Hz on a 48000 Hz device: the same pitch comes out.
    CAudioSourceVoice* v = MakeVoice(62500, 2);
    v->Start();
    // 62500 source frames are one second of tone, submitted as ten buffers of 6250 frames (0.1 s
    // each).
    const int32_t n = 62500;
    std::vector<int16_t> pcm((size_t)n * 2);
    for (int32_t i = 0; i < n; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = (int16_t)std::lround(16000.0 * std::sin(2 * M_PI * 1000.0 * i / 62500.0));
    for (int32_t off = 0; off < n; off += 6250) {
        std::vector<int16_t> part(pcm.begin() + 2 * off, pcm.begin() + 2 * (off + 6250));
        ASSERT_EQ(Submit(v, part), AUDIO_OK);
    }
    // 48000 device frames are one second at the device rate.
    const auto out = stream->Pull(48000);
    // Zero crossings of the left side in the middle of the second.
    int crossings = 0;
    // The window 4800..43200 skips 0.1 s at each end, where the converter's start and end may
    // differ.
    for (int i = 4800 + 1; i < 43200; ++i)
        if ((out[2 * (i - 1)] < 0) != (out[2 * i] < 0))
            ++crossings;
    // 0.8 s of 1 kHz: 1600 crossings.
    EXPECT_NEAR(crossings, 1600, 2);
    float peak = 0;
    for (int i = 4800; i < 43200; ++i)
        peak = std::max(peak, std::fabs(out[2 * i]));
    // 16000/32768 ≈ 0.488; the loose tolerance allows for the conversion between rates.
    EXPECT_NEAR(peak, 16000.0f / 32768.0f, 0.01f);
    AudioVoiceState s;
    v->GetState(&s);
    // samplesPlayed counts source frames. Near 62500, with 1000 of slack, allows for frames the
    // converter still holds.
    EXPECT_NEAR((double)s.samplesPlayed, 62500.0, 1000.0);
}

TEST_F(VoiceTest, RefusesFormatsAndArguments)
{
    struct Case {
        AudioWaveFormat format;
        AudioResult expected;
    };
    std::vector<Case> cases;
    AudioWaveFormat f = AudioPcm16Format(31250, 2);
    cases.push_back({f, AUDIO_OK});
    f = AudioPcm16Format(31250, 3);
    cases.push_back({f, AUDIO_E_FORMAT});
    f = AudioPcm16Format(31250, 2);
    f.bitsPerSample = 8;
    cases.push_back({f, AUDIO_E_FORMAT});
    f = AudioPcm16Format(31250, 2);
    f.formatTag = 3;
    cases.push_back({f, AUDIO_E_FORMAT});
    f = AudioPcm16Format(31250, 2);
    f.blockAlign = 2;
    // A stereo 16-bit frame is 4 bytes, so a blockAlign of 2 contradicts the other fields.
    cases.push_back({f, AUDIO_E_FORMAT});
    cases.push_back({AudioPcm16Format(0, 2), AUDIO_E_FORMAT});
    cases.push_back({AudioPcm16Format(1000000, 2), AUDIO_E_FORMAT});
    for (const auto& c : cases) {
        CAudioSourceVoice* v = nullptr;
        EXPECT_EQ(engine->CreateSourceVoice(&v, &c.format), c.expected) << c.format.samplesPerSec;
        // A voice is handed back exactly when creation succeeds; refused formats leave the pointer
        // null.
        EXPECT_EQ(v != nullptr, c.expected == AUDIO_OK);
    }
    // f still holds the blockAlign-2 format here, and INVALID_ARG is expected, so a null
    // out-pointer is reported before the format is checked.
    EXPECT_EQ(engine->CreateSourceVoice(nullptr, &f), AUDIO_E_INVALID_ARG);
    CAudioSourceVoice* v = nullptr;
    EXPECT_EQ(engine->CreateSourceVoice(&v, nullptr), AUDIO_E_INVALID_ARG);
    CAudioMasteringVoice* second = nullptr;
    EXPECT_EQ(engine->CreateMasteringVoice(&second, 2, 48000), AUDIO_E_INVALID_ARG) << "one mastering voice per engine";
    v = MakeVoice(48000, 2);
    EXPECT_EQ(v->SubmitSourceBuffer(nullptr), AUDIO_E_INVALID_ARG);
    // Three samples are 6 bytes, not a multiple of the 4-byte stereo frame.
    std::vector<int16_t> odd(3, 0);  // one and a half stereo frames
    EXPECT_EQ(Submit(v, odd), AUDIO_E_INVALID_ARG);
}

TEST(AudioEngine, SourceVoiceNeedsAMasteringVoice)
{
    ScopedTestBackend env;
    env.AddDevice(L"test:main", L"Main", true);
    CAudioEngine* engine = nullptr;
    ASSERT_EQ(CreateXAudio2Engine(&engine), AUDIO_OK);
    const AudioWaveFormat f = AudioPcm16Format(62500, 2);
    CAudioSourceVoice* v = nullptr;
    // No mastering voice was created, so the engine refuses source voices and leaves the pointer
    // null.
    EXPECT_EQ(engine->CreateSourceVoice(&v, &f), AUDIO_E_NO_MASTER);
    EXPECT_EQ(v, nullptr);
    engine->Release();
}

TEST(AudioEngine, MasteringVoiceFailuresAreReported)
{
    ScopedTestBackend env;
    // The broken device is the default, so both a null id and an empty id reach it and fail to
    // open.
    env.AddDevice(L"test:broken", L"Broken", true).failOpen = true;
    env.AddDevice(L"test:ok", L"Ok", false);
    CAudioEngine* engine = nullptr;
    ASSERT_EQ(CreateXAudio2Engine(&engine), AUDIO_OK);
    struct Case {
        const wchar_t* id;
        uint32_t channels;
        uint32_t rate;
        AudioResult expected;
    } cases[] = {
        {nullptr, 2, 62500, AUDIO_E_DEVICE},        // the default device cannot be opened
        {L"", 2, 62500, AUDIO_E_DEVICE},            // empty id: the default device too
        {L"test:none", 2, 62500, AUDIO_E_DEVICE},   // no such device
        {L"test:ok", 0, 62500, AUDIO_E_INVALID_ARG},
        {L"test:ok", 2, 10, AUDIO_E_INVALID_ARG},
        {L"test:ok", 2, 62500, AUDIO_OK},
    };
    for (const auto& c : cases) {
        CAudioMasteringVoice* m = nullptr;
        EXPECT_EQ(engine->CreateMasteringVoice(&m, c.channels, c.rate, 0, c.id), c.expected);
        if (m) {
            AudioVoiceDetails d;
            m->GetVoiceDetails(&d);
            // The voice reports the channels and rate it was asked for, while deviceRate shows the
            // device's 48000 Hz.
            EXPECT_EQ(d.inputChannels, 2u);
            EXPECT_EQ(d.inputSampleRate, 62500u);
            EXPECT_EQ(d.deviceRate, 48000u);
            m->DestroyVoice();
        }
    }
    engine->Release();
}

TEST(AudioEngine, EnginesOnOneDeviceShareItsStream)
{
    ScopedTestBackend env;
    env.AddDevice(L"test:main", L"Main", true);
    CAudioEngine* e1 = nullptr;
    CAudioEngine* e2 = nullptr;
    ASSERT_EQ(CreateXAudio2Engine(&e1), AUDIO_OK);
    ASSERT_EQ(CreateXAudio2Engine(&e2), AUDIO_OK);
    CAudioMasteringVoice* m1 = nullptr;
    CAudioMasteringVoice* m2 = nullptr;
    ASSERT_EQ(e1->CreateMasteringVoice(&m1, 2, 62500), AUDIO_OK);
    ASSERT_EQ(e2->CreateMasteringVoice(&m2, 2, 62500, 0, L"test:main"), AUDIO_OK);
    // The null id resolves to the default device, test:main, so the second engine reuses the open
    // device instead of opening it again.
    EXPECT_EQ(env.backend->opens, 1) << "the default id and the explicit one name the same device";
    EXPECT_EQ(m1->GetDevice(), m2->GetDevice());
    const AudioWaveFormat f = AudioPcm16Format(48000, 2);
    CAudioSourceVoice* v1 = nullptr;
    CAudioSourceVoice* v2 = nullptr;
    ASSERT_EQ(e1->CreateSourceVoice(&v1, &f), AUDIO_OK);
    ASSERT_EQ(e2->CreateSourceVoice(&v2, &f), AUDIO_OK);
    auto stream = env.backend->Stream();
    EXPECT_EQ(stream->GetVoiceCount(), 2);
    // Voices from both engines share one stream, so releasing one engine lowers the count from 2
    // to 1.
    e1->Release();  // frees v1 and m1
    EXPECT_EQ(stream->GetVoiceCount(), 1);
    e2->Release();
    // The test's own reference is dropped first, so only the engines' references decide whether
    // the stream still exists.
    stream.reset();
    EXPECT_EQ(env.backend->Stream(), nullptr) << "the stream closes with its last user";
}

TEST(AudioEngine, NoBackendNoEngine)
{
    // Clearing the backend makes the next engine creation choose one again from ORVANE_AUDIO.
    SetAudioBackend(nullptr);
    setenv("ORVANE_AUDIO", "no-such-back-end", 1);
    // A non-null sentinel shows that a failed creation writes nullptr back rather than leaving the
    // pointer untouched.
    CAudioEngine* engine = reinterpret_cast<CAudioEngine*>(1);
    EXPECT_EQ(CreateXAudio2Engine(&engine), AUDIO_E_NO_BACKEND);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(CreateXAudio2Engine(nullptr), AUDIO_E_INVALID_ARG);
    unsetenv("ORVANE_AUDIO");
    // Resetting again lets later tests choose their backend without this bogus setting.
    SetAudioBackend(nullptr);
}
