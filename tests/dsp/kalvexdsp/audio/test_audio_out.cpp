// The audio player (CKalvexXAudio2, CKalvexXAudio2Mux) and the audio output
// node (CKalvexDspAudioOut) on a hand-played test device: construction and
// open failures, ring geometry, silence prefill, underflow, overflow, ring
// wrap-around, stop, volume, mute, channel modes, 16-bit conversion with
// saturation and the device change of the auxiliary output.
//
// The test device runs at 31250 Hz so that the 31250 Hz voice reaches it
// unconverted and samples can be compared exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "dsp/kalvexdsp/audio/KalvexDspAudioOut.h"
#include "dsp/kalvexdsp/audio/KalvexXAudio2Mux.h"
#include "platform/audio/audio_test_backend.h"
#include "platform/audio/fake_audio_source.h"

namespace {

// Frames per block passed to Play and to the node. At two 16-bit channels this is the 1024 bytes
// the ring reports as its block size.
constexpr int32_t kBlock = 256;

// A stereo block whose every frame is (tag, -tag).
std::vector<int16_t> TaggedBlock(int16_t tag)
{
    // Interleaved stereo: the left sample is at even positions and the right sample at odd
    // positions.
    std::vector<int16_t> b(2 * kBlock);
    for (int32_t i = 0; i < kBlock; ++i) {
        b[2 * i] = tag;
        b[2 * i + 1] = (int16_t)-tag;
    }
    return b;
}

// The left samples of what the device plays, as 16-bit values.
std::vector<int32_t> PullLeft(CTestAudioStream& s, uint32_t frames)
{
    const auto f = s.Pull(frames);
    std::vector<int32_t> out(frames);
    for (uint32_t i = 0; i < frames; ++i)
        out[i] = (int32_t)std::lround(f[2 * i] * 32768.0f);
    return out;
}

// Tags of consecutive whole blocks in the pulled audio (each block constant).
std::vector<int32_t> BlockTags(const std::vector<int32_t>& left)
{
    std::vector<int32_t> tags;
    // Only whole blocks are read. A trailing piece shorter than kBlock is ignored, and every
    // sample of a block must equal the block's first sample.
    for (size_t b = 0; b + kBlock <= left.size(); b += kBlock) {
        tags.push_back(left[b]);
        for (size_t i = b; i < b + kBlock; ++i)
            EXPECT_EQ(left[i], left[b]) << "block not constant at " << i;
    }
    return tags;
}

class PlayerTest : public ::testing::Test {
protected:
    // Every player test runs on a default device at 31250 Hz.
    void SetUp() override { env.AddDevice(L"test:main", L"Main", true, 31250); }

    // Returns the stream of the device the player opened; tests pull it by hand in place of a real
    // device clock.
    std::shared_ptr<CTestAudioStream> Stream() { return env.backend->Stream(); }

    ScopedTestBackend env;
};

}  // namespace

TEST_F(PlayerTest, ConstructionPreparesTheMainVoice)
{
    CKalvexXAudio2Mux player;
    ASSERT_TRUE(player.IsInitialized());
    // The main voice is prepared at 62500 Hz, and the defaults follow from it: 500 ms gives 31250
    // frames and a capacity of 125000.
    EXPECT_EQ(player.GetRate(), 62500.0f);
    EXPECT_EQ(player.GetChannels(), 2);
    EXPECT_EQ(player.GetBufferTime(), 500);
    EXPECT_EQ(player.GetBufferSize(), 31250);
    EXPECT_EQ(player.GetBufferCapacity(), 125000);
    EXPECT_EQ(player.GetRingSlots(), 0);
    ASSERT_NE(player.GetCurrentVoice(), nullptr);
    EXPECT_FALSE(player.GetCurrentVoice()->IsStarted()) << "the main voice is ready, not started";
    EXPECT_EQ(player.GetCurrentVoice()->GetFormat().samplesPerSec, 62500u);
    ASSERT_NE(player.GetVoice31k(), nullptr);
    ASSERT_NE(player.GetVoice15k(), nullptr);
    EXPECT_EQ(player.GetVoice31k()->GetFormat().samplesPerSec, 31250u);
    EXPECT_EQ(player.GetVoice15k()->GetFormat().samplesPerSec, 15625u);
    // The mux creates its three voices up front (main, 31250 Hz and 15625 Hz), so later rate
    // changes only pick among them.
    EXPECT_EQ(Stream()->GetVoiceCount(), 3);
}

TEST_F(PlayerTest, ConstructionFailuresLeaveAnInertPlayer)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const wchar_t* id;
        std::vector<std::string> texts;
    } cases[] = {
        {"no back end",
         [] {
             SetAudioBackend(nullptr);
             setenv("ORVANE_AUDIO", "bogus", 1);
         },
         nullptr,
         {"CKalvexXAudio2::CKalvexXAudio2. Error in XAudio2Create()\n"}},
        {"default device fails", [this] { env.backend->devices[0].failOpen = true; }, nullptr,
         {"CKalvexXAudio2::CKalvexXAudio2. Error in CreateMasteringVoice()\n"}},
        {"unknown device id", [] {}, L"test:unplugged",
         {"CKalvexXAudio2::CKalvexXAudio2() Error in CreateMasteringVoice()\n"}},
    };
    // Each case sets up its failure and builds a player. Open, Play and Stop must then do nothing
    // beyond reporting.
    for (const auto& c : cases) {
        c.arrange();
        StdoutCapture out;
        auto player = std::make_unique<CKalvexXAudio2Mux>(c.id);
        EXPECT_FALSE(player->IsInitialized()) << c.what;
        EXPECT_EQ(player->GetCurrentVoice(), nullptr);
        EXPECT_FALSE(player->Open(31250, 2, 500));
        const auto block = TaggedBlock(100);
        player->Play(block.data(), kBlock);
        player->Stop();
        const std::string text = out.Take();
        for (const auto& t : c.texts)
            EXPECT_EQ(CountOf(text, t), 1) << c.what << ": " << text;
        // Whatever the cause, the constructor reports one initialisation error and the refused
        // Open reports one not-initialised error.
        EXPECT_EQ(CountOf(text, "CKalvexXAudio2::CKalvexXAudio2. Errore di Inizializzazione\n"), 1) << c.what;
        EXPECT_EQ(CountOf(text, "CKalvexXAudio2::Open(). Scheda non inizializzata\n"), 1) << c.what;
        unsetenv("ORVANE_AUDIO");
        // Restores the back end and the device so the next case starts from a working setup.
        SetAudioBackend(env.backend);
        env.backend->devices[0].failOpen = false;
    }
}

TEST_F(PlayerTest, MuxVoiceFailuresAreReported)
{
    // Fill the device's voice table so that the mux's second or third voice
    // finds no room.
    struct Case {
        int32_t occupied;
        const char* text;
    } cases[] = {
        {CAudioDeviceStream::kMaxVoices - 2, "CKalvexXAudio2Mux::CKalvexXAudio2Mux. Error in CreateSourceVoice 15.625kHz/Stereo\n"},
        {CAudioDeviceStream::kMaxVoices - 1, "CKalvexXAudio2Mux::CKalvexXAudio2Mux. Error in CreateSourceVoice 31.25kHz/Stereo\n"},
    };
    for (const auto& c : cases) {
        CAudioEngine* engine = nullptr;
        ASSERT_EQ(CreateXAudio2Engine(&engine), AUDIO_OK);
        CAudioMasteringVoice* m = nullptr;
        ASSERT_EQ(engine->CreateMasteringVoice(&m, 2, 48000), AUDIO_OK);
        const AudioWaveFormat f = AudioPcm16Format(48000, 2);
        // Occupying kMaxVoices-2 slots leaves room for the main voice and the 31250 Hz voice, so
        // the 15625 Hz voice fails. Occupying kMaxVoices-1 slots leaves room only for the main
        // voice, so the 31250 Hz voice fails.
        for (int32_t i = 0; i < c.occupied; ++i) {
            CAudioSourceVoice* v = nullptr;
            ASSERT_EQ(engine->CreateSourceVoice(&v, &f), AUDIO_OK);
        }
        {
            StdoutCapture out;
            CKalvexXAudio2Mux player;
            EXPECT_FALSE(player.IsInitialized());
            EXPECT_FALSE(player.Open(62500, 2, 500));
            const std::string text = out.Take();
            EXPECT_EQ(CountOf(text, c.text), 1) << text;
            EXPECT_EQ(CountOf(text, "CKalvexXAudio2Mux::CKalvexXAudio2Mux. Errore di Inizializzazione\n"), 1);
        }
        // Each case uses its own engine, released only after its player has been destroyed.
        engine->Release();
    }
}

TEST_F(PlayerTest, OpenRefusesRatesAndChannels)
{
// The Stop line the mux prints before it rejects a rate.
#define kStopped "CKalvexXAudio2::Stop()\n"
    struct Case {
        bool mux;
        float rate;
        int32_t channels;
        const char* text;
    } cases[] = {
        // The mux stops its ready voice first, then looks at the rate.
        {true, 7812.5f, 2, kStopped "CKalvexXAudio2Mux::CKalvexXAudio2Mux. Errore di Apertura, samoke rate non consentito\n"},
        {true, 44100.0f, 2, kStopped "CKalvexXAudio2Mux::CKalvexXAudio2Mux. Errore di Apertura, samoke rate non consentito\n"},
        {true, NAN, 2, kStopped "CKalvexXAudio2Mux::CKalvexXAudio2Mux. Errore di Apertura, samoke rate non consentito\n"},
        {true, 1e30f, 2, kStopped "CKalvexXAudio2Mux::CKalvexXAudio2Mux. Errore di Apertura, samoke rate non consentito\n"},
        {true, 31250.0f, 8, "CKalvexXAudio2::Open(). nChannels (8) must be 2\n"},
        {false, 7812.5f, 2, "CKalvexXAudio2::Open(). fSampleRate deve essere compreso tra 15625 Hz e 62500 Hz\n"},
        {false, 62501.0f, 2, "CKalvexXAudio2::Open(). fSampleRate deve essere compreso tra 15625 Hz e 62500 Hz\n"},
        {false, NAN, 2, "CKalvexXAudio2::Open(). fSampleRate deve essere compreso tra 15625 Hz e 62500 Hz\n"},
        {false, 31250.0f, 1, "CKalvexXAudio2::Open(). nChannels (1) must be 2\n"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CKalvexXAudio2> player =
            c.mux ? std::make_unique<CKalvexXAudio2Mux>() : std::make_unique<CKalvexXAudio2>();
        StdoutCapture out;
        // The mux refuses any rate other than its three voice rates, after stopping its ready
        // voice. A wrong channel count is refused earlier, so no Stop line appears. The base class
        // takes any rate from 15625 to 62500 Hz, and NaN fails that range test.
        EXPECT_FALSE(player->Open(c.rate, c.channels, 500)) << c.rate;
        EXPECT_EQ(out.Take(), c.text);
        // For the mux with two channels, the refused Open leaves no current voice, because its
        // ready voice was already stopped.
        EXPECT_EQ(player->GetCurrentVoice(), c.mux && c.channels == 2 ? nullptr : player->GetCurrentVoice());
    }
#undef kStopped
}

TEST_F(PlayerTest, BufferSizeIsAMultipleOfFive)
{
    struct Case {
        float rate;
        int32_t ms;
        int32_t size;
        const char* text;
    } cases[] = {
        {62500, 500, 31250, ""},
        {31250, 500, 15625, ""},
        {31252, 500, 15625,
         "CKalvexXAudio2::SetBufferSize(). WARNING Dimesione del buffer di silezio (3125) non e' sottomultipla di "
         "bufferSize (15626)\nCKalvexXAudio2::SetBufferSize(). BufferSize ricalcolato (15625)\n"},
        {15625, 500, 7810,
         "CKalvexXAudio2::SetBufferSize(). WARNING Dimesione del buffer di silezio (1562) non e' sottomultipla di "
         "bufferSize (7813)\nCKalvexXAudio2::SetBufferSize(). BufferSize ricalcolato (7810)\n"},
        {62500, -5, 0, ""},
        {NAN, 500, 0, ""},
    };
    CKalvexXAudio2Mux player;
    for (const auto& c : cases) {
        StdoutCapture out;
        // The size is rate × ms / 1000 frames, then made a multiple of its silence part, which is
        // one fifth truncated. For 31252 Hz, 15626 gives silence 3125, so the size becomes 3125 ×
        // 5 = 15625. For 15625 Hz, 7813 gives silence 1562, so the size becomes 7810. A negative
        // time or a NaN rate gives 0 without a warning.
        player.SetBufferSize(c.rate, c.ms);
        EXPECT_EQ(player.GetBufferSize(), c.size) << c.rate;
        EXPECT_EQ(out.Take(), c.text);
    }
}

TEST_F(PlayerTest, MaxBufferIsSizedFor62500HzStereo)
{
    CKalvexXAudio2Mux player;
    struct Case {
        int32_t ms;
        bool ok;
        int32_t capacity;
    } cases[] = {
        {500, true, 125000}, {100, true, 125000},  // a larger buffer is kept
        {1000, true, 250000}, {-1, true, 250000}, {2000000000, false, 0},
    };
    // Capacity grows at 250 per millisecond: 500 ms gives 125000 and 1000 ms gives 250000. It
    // never shrinks, so 100 and -1 keep the larger value. For 2000000000 ms the allocation fails,
    // SetMaxBuffer returns false and capacity is left at 0.
    for (const auto& c : cases) {
        StdoutCapture out;
        EXPECT_EQ(player.SetMaxBuffer(c.ms), c.ok) << c.ms;
        EXPECT_EQ(player.GetBufferCapacity(), c.capacity) << c.ms;
        EXPECT_EQ(CountOf(out.Take(), "CKalvexXAudio2::SetMaxBuffer(). Errore di allocazione buffer\n"), c.ok ? 0 : 1);
    }
    // Without a sample buffer nothing is played, nothing breaks.
    ASSERT_TRUE(player.Open(31250, 2, 500)) << "open allocates again";
    const auto block = TaggedBlock(5);
    player.Play(block.data(), kBlock);
    // Open allocates again after the failed allocation, so the first block still lays out the ring
    // and queues 12 silent blocks plus itself.
    EXPECT_EQ(player.GetBuffersQueued(), 13);
}

TEST_F(PlayerTest, RingGeometryAndPrefillPerRate)
{
    struct Case {
        float rate;
        int32_t bufferSize, slots, prefill;
    } cases[] = {
        {62500, 31250, 122, 24},
        {31250, 15625, 61, 12},
        {15625, 7810, 30, 6},
    };
    CKalvexXAudio2Mux player;
    for (const auto& c : cases) {
        StdoutCapture out;
        // Open at each rate picks the voice of that rate and starts it. The ring is laid out only
        // by the first Play.
        ASSERT_TRUE(player.Open(c.rate, 2, 500));
        EXPECT_EQ(player.GetCurrentVoice()->GetFormat().samplesPerSec, (uint32_t)c.rate);
        EXPECT_TRUE(player.GetCurrentVoice()->IsStarted());
        EXPECT_EQ(player.GetBufferSize(), c.bufferSize);
        EXPECT_EQ(player.GetRingSlots(), 0) << "the ring is laid out by the first block";
        const auto block = TaggedBlock(7);
        player.Play(block.data(), kBlock);
        // The expected numbers fit bufferSize × 4 bytes / 1024 per slot. At 31250 Hz, 15625 × 4 /
        // 1024 gives 61 slots, and its fifth, 3125 × 4 / 1024, gives 12 silent blocks queued ahead
        // of the first block.
        EXPECT_EQ(player.GetRingSlots(), c.slots);
        EXPECT_EQ(player.GetBlockBytes(), 1024);
        EXPECT_EQ(player.GetBuffersQueued(), c.prefill + 1) << c.rate;
        EXPECT_EQ(player.GetRingIndex(), c.prefill + 1);
        const std::string text = out.Take();
        EXPECT_EQ(CountOf(text, "UNDERFLOW"), 0) << text;
        // Each Open prints one Open line, and the first block causes no underflow warning.
        EXPECT_EQ(CountOf(text, "CKalvexXAudio2::Open("), 1);
    }
}

TEST_F(PlayerTest, PrefillThenBlocksInOrderThroughManyWraps)
{
    CKalvexXAudio2Mux player;
    ASSERT_TRUE(player.Open(31250, 2, 500));
    auto stream = Stream();
    std::vector<int32_t> played;
    StdoutCapture out;
    // 200 blocks, one block played after each: the ring wraps three times.
    for (int16_t k = 1; k <= 200; ++k) {
        const auto block = TaggedBlock(k);
        player.Play(block.data(), kBlock);
        const auto left = PullLeft(*stream, kBlock);
        played.insert(played.end(), left.begin(), left.end());
    }
    // A final pull drains what is still queued; together with the 200 blocks pulled in the loop,
    // this makes 213 whole blocks.
    const auto rest = PullLeft(*stream, 13 * kBlock);
    played.insert(played.end(), rest.begin(), rest.end());
    const auto tags = BlockTags(played);
    ASSERT_EQ(tags.size(), 213u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(tags[i], 0) << "silence prefill first";
    // Block k lands at index 11 + k, because the 12 silent blocks take indices 0 to 11.
    for (int k = 1; k <= 200; ++k)
        EXPECT_EQ(tags[11 + k], k) << "block " << k;
    EXPECT_EQ(CountOf(out.Take(), "UNDERFLOW"), 0);
}

TEST_F(PlayerTest, UnderflowQueuesSilenceThenTheBlock)
{
    CKalvexXAudio2Mux player;
    ASSERT_TRUE(player.Open(31250, 2, 500));
    auto stream = Stream();
    const auto first = TaggedBlock(11);
    player.Play(first.data(), kBlock);
    // Pulling beyond the end leaves the queue empty, which is the state the next Play treats as
    // underflow.
    stream->Pull(13 * kBlock + 100);  // the device takes everything and more
    EXPECT_EQ(player.GetBuffersQueued(), 0);
    StdoutCapture out;
    const auto second = TaggedBlock(22);
    // On underflow, Play warns once and queues a fresh 12-block silence prefill before the block,
    // so the ring index is 13 again.
    player.Play(second.data(), kBlock);
    EXPECT_EQ(out.Take(), "CKalvexXAudio2::Play. WARNING. Buffer UNDERFLOW.\n");
    EXPECT_EQ(player.GetBuffersQueued(), 13) << "12 silent blocks, then the block";
    EXPECT_EQ(player.GetRingIndex(), 13);
    const auto tags = BlockTags(PullLeft(*stream, 13 * kBlock));
    EXPECT_EQ(tags, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22}));
}

TEST_F(PlayerTest, OverflowDropsTheNewestBlocks)
{
    CKalvexXAudio2Mux player;
    ASSERT_TRUE(player.Open(31250, 2, 500));
    auto stream = Stream();
    StdoutCapture out;
    for (int16_t k = 1; k <= 100; ++k) {
        const auto block = TaggedBlock(k);
        player.Play(block.data(), kBlock);
        // Play never queues more blocks than the 61 slots of a 31250 Hz ring.
        EXPECT_LE(player.GetBuffersQueued(), 61);
    }
    // The 12 silent blocks plus blocks 1 to 49 fill the 61 slots. Blocks 50 to 100 find no free
    // slot and are dropped; older queued blocks are not replaced.
    EXPECT_EQ(player.GetBuffersQueued(), 61) << "a full ring";
    // One block played frees one slot: the next block is taken.
    stream->Pull(kBlock);
    const auto late = TaggedBlock(500);
    player.Play(late.data(), kBlock);
    EXPECT_EQ(player.GetBuffersQueued(), 61);
    // The one block pulled was silence, so 11 silent blocks remain ahead of blocks 1 to 49, and
    // the late block comes last at index 60.
    const auto tags = BlockTags(PullLeft(*stream, 61 * kBlock));
    ASSERT_EQ(tags.size(), 61u);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(tags[i], 0);
    for (int k = 1; k <= 49; ++k)
        EXPECT_EQ(tags[10 + k], k) << "blocks 1 to 49 fit after the prefill";
    EXPECT_EQ(tags[60], 500) << "blocks 50 to 100 were dropped";
    EXPECT_EQ(CountOf(out.Take(), "UNDERFLOW"), 0);
}

TEST_F(PlayerTest, StopFlushesAndOpenStartsOver)
{
    CKalvexXAudio2Mux player;
    ASSERT_TRUE(player.Open(31250, 2, 500));
    auto stream = Stream();
    const auto block = TaggedBlock(9);
    for (int i = 0; i < 5; ++i)
        player.Play(block.data(), kBlock);
    CAudioSourceVoice* voice = player.GetCurrentVoice();
    {
        StdoutCapture out;
        // Stop flushes the voice's queue, stops the voice, and drops both the ring layout and the
        // current voice.
        player.Stop();
        EXPECT_EQ(out.Take(), "CKalvexXAudio2::Stop()\n");
    }
    EXPECT_EQ(player.GetCurrentVoice(), nullptr);
    EXPECT_EQ(player.GetRingSlots(), 0);
    EXPECT_FALSE(voice->IsStarted());
    AudioVoiceState s;
    voice->GetState(&s);
    EXPECT_EQ(s.buffersQueued, 0u);
    player.Play(block.data(), kBlock);  // stopped: ignored
    voice->GetState(&s);
    EXPECT_EQ(s.buffersQueued, 0u);
    {
        StdoutCapture out;
        player.Stop();  // nothing to stop: silent
        EXPECT_EQ(out.Take(), "");
    }
    // Reopening starts a new prefill, so the first block heard is silence and nothing queued
    // before the stop is played.
    ASSERT_TRUE(player.Open(31250, 2, 500));
    player.Play(block.data(), kBlock);
    EXPECT_EQ(player.GetBuffersQueued(), 13);
    const auto tags = BlockTags(PullLeft(*stream, 13 * kBlock));
    EXPECT_EQ(tags.back(), 9);
    EXPECT_EQ(tags.front(), 0) << "nothing of before the stop";
}

TEST_F(PlayerTest, SwitchingRatesSwitchesVoices)
{
    CKalvexXAudio2Mux player;
    const float rates[] = {31250, 15625, 62500, 31250};
    CAudioSourceVoice* previous = nullptr;
    for (float r : rates) {
        // Each Open takes the voice of that rate and starts it. The voice used before is stopped
        // whenever a different one is picked, and the return to 31250 Hz reuses its voice.
        ASSERT_TRUE(player.Open(r, 2, 500));
        CAudioSourceVoice* v = player.GetCurrentVoice();
        EXPECT_EQ(v->GetFormat().samplesPerSec, (uint32_t)r);
        EXPECT_TRUE(v->IsStarted());
        if (previous && previous != v) {
            EXPECT_FALSE(previous->IsStarted()) << "the voice before is stopped";
        }
        previous = v;
    }
    EXPECT_EQ(Stream()->GetVoiceCount(), 3) << "no voice is created on a rate change";
}

TEST_F(PlayerTest, BaseClassRecreatesItsVoiceOnARateChange)
{
    // The base class holds one voice. Opening at its current rate restarts that voice, while
    // another rate opens a new one, and the device ends with a single voice.
    CKalvexXAudio2 player;
    struct Case {
        float rate;
        const char* text;
    } cases[] = {
        // The ready main voice is stopped first; the same rate keeps it.
        {62500, "CKalvexXAudio2::Stop()\nCKalvexXAudio2::Restart(62500.0,2)\n"},
        {31250, "CKalvexXAudio2::Stop()\nCKalvexXAudio2::Open(31250.0,2)\n"},
        {31250, "CKalvexXAudio2::Stop()\nCKalvexXAudio2::Restart(31250.0,2)\n"},
        {20000, "CKalvexXAudio2::Stop()\nCKalvexXAudio2::Open(20000.0,2)\n"},
    };
    for (const auto& c : cases) {
        StdoutCapture out;
        // Each Open first prints a Stop of the prepared or previous voice. Rates are printed with
        // one decimal.
        ASSERT_TRUE(player.Open(c.rate, 2, 500));
        EXPECT_EQ(out.Take(), c.text);
        EXPECT_EQ(player.GetCurrentVoice()->GetFormat().samplesPerSec, (uint32_t)c.rate);
    }
    EXPECT_EQ(Stream()->GetVoiceCount(), 1);
}

TEST_F(PlayerTest, VolumeAndMuteReachTheVoice)
{
    CKalvexXAudio2Mux player;
    ASSERT_TRUE(player.Open(31250, 2, 500));
    // Reads the volume straight from the current voice, starting from -1 so that an unset value is
    // visible.
    auto voiceVolume = [&] {
        float v = -1;
        player.GetCurrentVoice()->GetVolume(&v);
        return v;
    };
    struct Step {
        enum { Volume, Mute, Open } kind;
        float value;
        float expectVoice;
    } steps[] = {
        {Step::Volume, 0.5f, 0.5f},
        {Step::Mute, 1, 0.0f},
        {Step::Volume, 0.25f, 0.0f},  // stored while muted
        {Step::Open, 31250, 0.0f},    // open keeps it muted
        {Step::Mute, 0, 0.25f},
        {Step::Volume, NAN, 0.25f},   // refused
        {Step::Volume, -2.0f, 0.25f}, // refused
        {Step::Open, 15625, 0.25f},   // the new voice gets the volume
    };
    // The player keeps the volume apart from the mute. While muted, the voice gets 0 and the
    // stored volume waits; unmuting or opening a new voice applies the stored 0.25. NaN and
    // negative values are refused and leave the stored volume as it was.
    for (const auto& s : steps) {
        if (s.kind == Step::Volume)
            player.SetVolume(s.value);
        else if (s.kind == Step::Mute)
            player.SetMute(s.value != 0);
        else
            ASSERT_TRUE(player.Open(s.value, 2, 500));
        EXPECT_EQ(voiceVolume(), s.expectVoice);
    }
    // The device hears it.
    ASSERT_TRUE(player.Open(31250, 2, 500));
    const auto block = TaggedBlock(16000);
    player.Play(block.data(), kBlock);
    const auto left = PullLeft(*Stream(), 13 * kBlock);
    // The tag 16000 at volume 0.25 reaches the device as 4000.
    EXPECT_EQ(left.back(), 4000);
}

TEST_F(PlayerTest, BadPlayArgumentsAndCloseAreHarmless)
{
    CKalvexXAudio2Mux player;
    ASSERT_TRUE(player.Open(31250, 2, 500));
    const auto block = TaggedBlock(3);
    // Blocks of zero or negative length, or longer than the ring can hold, are dropped before any
    // ring is laid out.
    player.Play(block.data(), 0);
    player.Play(block.data(), -5);
    player.Play(block.data(), 100000);  // longer than the ring
    EXPECT_EQ(player.GetBuffersQueued(), 0);
    EXPECT_EQ(player.GetRingSlots(), 0);
    // A null block queues silence and still lays out the ring for 256 frames, hence 12 + 1 queued.
    player.Play(nullptr, kBlock);  // silence
    EXPECT_EQ(player.GetBuffersQueued(), 13);
    // Once the ring is laid out, it accepts only its own block length, so a 128-frame block is
    // dropped.
    player.Play(block.data(), 128);  // another block length than the ring's
    EXPECT_EQ(player.GetBuffersQueued(), 13);
    // Close deinitialises the player. A later Open fails, and Play, Stop and a second Close must
    // not fail.
    player.Close();
    EXPECT_FALSE(player.IsInitialized());
    EXPECT_EQ(player.GetCurrentVoice(), nullptr);
    EXPECT_FALSE(player.Open(31250, 2, 500));
    player.Play(block.data(), kBlock);
    player.Stop();
    player.Close();
}

// ---- the output node ----

namespace {

class AudioOutTest : public ::testing::Test {
protected:
    // Three devices: main is the default, aux opens normally, and broken fails on every opening.
    void SetUp() override
    {
        env.AddDevice(L"test:main", L"Main", true, 31250);
        env.AddDevice(L"test:aux", L"Aux", false, 31250);
        env.AddDevice(L"test:broken", L"Broken", false, 31250).failOpen = true;
    }

    // One 256-frame block of (left, right).
    static std::vector<float> Frames(float left, float right)
    {
        std::vector<float> f(2 * kBlock);
        for (int32_t i = 0; i < kBlock; ++i) {
            f[2 * i] = left;
            f[2 * i + 1] = right;
        }
        return f;
    }

    ScopedTestBackend env;
};

}  // namespace

TEST_F(AudioOutTest, ConvertsWithRoundingAndSaturation)
{
    struct Case {
        float in;
        int16_t out;
    } cases[] = {
        {0.0f, 0},         {1.0f, 32767},      {-1.0f, -32766},    {0.5f, 16384},      {-0.5f, -16383},
        {1.5f, 32767},     {-1.5f, -32768},    {2e9f, 32767},      {-2e9f, -32768},    {INFINITY, 32767},
        {-INFINITY, -32768}, {NAN, 0},         {1e-5f, 0},         {-1.0000305f, -32767}, {-1.00006f, -32768},
    };
    // ConvertSample multiplies by the given scale and saturates to the int16 range. The cases fit
    // adding 0.5 and truncating toward zero: 0.5 × 32767 = 16383.5 becomes 16384, -0.5 becomes
    // -16383, and -1 gives -32766.5, which becomes -32766. NaN gives 0 and the infinities
    // saturate.
    for (const auto& c : cases)
        EXPECT_EQ(CKalvexDspAudioOut::ConvertSample(c.in, 32767.0), c.out) << c.in;
}

TEST_F(AudioOutTest, TheFirstBlockOpensThePlayerAtTheSourceRate)
{
    FakeAudioSource source(31250);
    CKalvexDspAudioOut out(&source, 0, "CKalvexDspAudioOut", nullptr, true);
    // Constructing the node registers it as a child of the source with 256-frame input and no
    // output. The node stays unopened until its first block arrives.
    EXPECT_EQ(out.GetInBufferLen(), 256);
    EXPECT_EQ(out.GetMaxBufferLen(), 256);
    EXPECT_EQ(out.GetOutBufferLen(), 0);
    EXPECT_EQ(out.GetSampleTypeIn(), 2);
    EXPECT_EQ(source.GetChildCount(), 1);
    EXPECT_FALSE(out.IsOpened());
    auto block = Frames(0.25f, -0.5f);
    // The first block opens the player at the source rate and 500 ms, then queues 12 silent blocks
    // plus the converted block.
    source.Output(block.data(), kBlock);
    ASSERT_TRUE(out.IsOpened());
    EXPECT_EQ(out.GetPlayer()->GetRate(), 31250.0f);
    EXPECT_EQ(out.GetPlayer()->GetBufferTime(), 500);
    EXPECT_EQ(out.GetPlayer()->GetBuffersQueued(), 13);
    const auto f = env.backend->Stream()->Pull(13 * kBlock);
    // Frame 12 × 256 is the first frame of the block: 0.25 and -0.5 arrive as 8192 and -16383,
    // while frame 0 is still prefill silence.
    EXPECT_EQ(std::lround(f[2 * 12 * kBlock] * 32768), 8192);
    EXPECT_EQ(std::lround(f[2 * 12 * kBlock + 1] * 32768), -16383);
    EXPECT_EQ(std::lround(f[0] * 32768), 0);
}

TEST_F(AudioOutTest, ChannelModes)
{
    FakeAudioSource source(31250);
    CKalvexDspAudioOut out(&source, 0, "CKalvexDspAudioOut", nullptr, true);
    struct Case {
        int32_t mode;
        int32_t storedMode;
        int16_t left, right;
    } cases[] = {
        {0, 0, 8192, -16383}, {1, 1, 8192, 0}, {2, 2, 0, -16383}, {3, 0, 8192, -16383}, {-1, 0, 8192, -16383},
    };
    for (const auto& c : cases) {
        // The second argument of SetVolume selects the channel mode. Mode 1 keeps only the left
        // channel and mode 2 only the right; modes 3 and -1 are stored as 0, which keeps both
        // channels.
        out.SetVolume(0.0f, c.mode);
        EXPECT_EQ(out.GetChannelMode(), c.storedMode);
        auto block = Frames(0.25f, -0.5f);
        source.Output(block.data(), kBlock);
        // GetConvBuffer holds the 16-bit block of the last Output, so each mode's effect is
        // checked before the device plays it.
        const int16_t* conv = out.GetConvBuffer();
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_EQ(conv[2 * i], c.left) << c.mode;
            ASSERT_EQ(conv[2 * i + 1], c.right) << c.mode;
        }
    }
    // What the device plays after the prefill: the five blocks in turn.
    const auto f = env.backend->Stream()->Pull(17 * kBlock);
    for (int k = 0; k < 5; ++k) {
        // Frame 100 of each block after the 12 prefill blocks; the five outputs were queued in the
        // order of the cases.
        const size_t at = 2 * (size_t)(12 + k) * kBlock + 2 * 100;
        EXPECT_EQ(std::lround(f[at] * 32768), cases[k].left) << k;
        EXPECT_EQ(std::lround(f[at + 1] * 32768), cases[k].right) << k;
    }
}

TEST_F(AudioOutTest, VolumeInDecibelsAndMute)
{
    FakeAudioSource source(31250);
    CKalvexDspAudioOut out(&source, 0, "CKalvexDspAudioOut", nullptr, true);
    struct Case {
        float dB;
        float gain;
    } cases[] = {
        {0.0f, 1.0f}, {-6.0206f, 0.5f}, {6.0f, 1.0f}, {-20.0f, 0.1f}, {-INFINITY, 0.0f}, {NAN, 0.0f}, {-40.0f, 0.01f},
    };
    for (const auto& c : cases) {
        // SetVolume turns decibels into a gain of 10^(dB/20), capped at 1. So -6.0206 dB gives
        // 0.5, -20 gives 0.1, +6 stays at 1, and -inf and NaN give 0.
        out.SetVolume(c.dB, 0);
        EXPECT_NEAR(out.GetPlayer()->GetVolume(), c.gain, 1e-5) << c.dB;
    }
    out.SetVolume(-6.0206f, 0);
    out.SetMute(true);
    auto block = Frames(0.5f, 0.5f);
    // While muted, the voice volume is 0, so the device receives only zeros for this block.
    source.Output(block.data(), kBlock);
    float v = -1;
    out.GetPlayer()->GetCurrentVoice()->GetVolume(&v);
    EXPECT_EQ(v, 0.0f);
    auto f = env.backend->Stream()->Pull(13 * kBlock);
    EXPECT_EQ(f.back(), 0.0f) << "muted";
    out.SetMute(false);
    StdoutCapture cap;
    source.Output(block.data(), kBlock);  // the device took everything: underflow
    EXPECT_EQ(cap.Take(), "CKalvexXAudio2::Play. WARNING. Buffer UNDERFLOW.\n");
    f = env.backend->Stream()->Pull(13 * kBlock);
    EXPECT_NEAR(f.back(), 0.25f, 1e-4) << "half of 0.5";
}

TEST_F(AudioOutTest, AFailedOpenIsReportedAsFailed)
{
    struct Case {
        const char* what;
        const wchar_t* id;
        float rate;
    } cases[] = {
        {"device cannot be opened", L"test:broken", 31250},
        {"unknown device", L"test:gone", 31250},
        {"rate the player does not take", nullptr, 7812.5f},
    };
    // Each failure leaves the node allocated but not opened. A second block and an explicit Open
    // both try again and still fail.
    for (const auto& c : cases) {
        FakeAudioSource source(c.rate);
        CKalvexDspAudioOut out(&source, 1, "CKalvexDspAudioOutAux", c.id, true);
        StdoutCapture cap;
        auto block = Frames(0.1f, 0.1f);
        source.Output(block.data(), kBlock);
        source.Output(block.data(), kBlock);
        cap.Take();
        EXPECT_TRUE(out.IsAllocated()) << c.what;
        EXPECT_FALSE(out.IsOpened()) << c.what;
        EXPECT_FALSE(out.Open()) << c.what;
    }
}

TEST_F(AudioOutTest, OverridesAndMissingSource)
{
    // Rate override: the source is asked only for what is not overridden.
    FakeAudioSource source(31250);
    // The last argument overrides the rate, so the player opens at 15625 Hz although the source
    // runs at 31250 Hz. The buffer time still comes from the source and follows bufferSec 0.2 to
    // 200 ms.
    CKalvexDspAudioOut out(&source, 0, "CKalvexDspAudioOut", nullptr, true, 15625.0f);
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(out.GetPlayer()->GetRate(), 15625.0f);
    EXPECT_EQ(out.GetPlayer()->GetBufferTime(), 500);
    source.bufferSec = 0.2f;
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(out.GetPlayer()->GetBufferTime(), 200);

    // A parent that is no audio source: no rate, no opening.
    FakeAudioSource plainParent(31250);
    // A node derived only from CKalvexDspObj that consumes its 256 frames, used as a parent that
    // is not an audio source.
    struct PlainNode : CKalvexDspObj {
        PlainNode() : CKalvexDspObj(nullptr, 0, "Plain", true, 256, 0, 256, 256, 2, 2) {}
        int32_t Process(float*, float*, int32_t, int32_t& consumed) override
        {
            consumed = 256;
            return 0;
        }
        void InitializeVar(bool) override {}
    } plain;
    CKalvexDspAudioOut orphan(&plain, 3, "Orphan", nullptr, true);
    StdoutCapture cap;
    // Open finds no audio source and reports it prefixed with the node's label and index.
    EXPECT_FALSE(orphan.Open());
    EXPECT_EQ(cap.Take(), "Orphan[3] CKalvexDspAudioOut::Open() ERROR: no audio source\n");

    // Without a parent the node has no block length and does nothing.
    StdoutCapture cap2;
    CKalvexDspAudioOut inert(nullptr, 4, "Inert", nullptr, true);
    // Discards whatever the parentless construction printed.
    cap2.Take();
    auto block = Frames(0.1f, 0.1f);
    // Without a parent there is no block length, so Output opens nothing.
    inert.Output(block.data(), kBlock);
    EXPECT_FALSE(inert.IsOpened());
}

TEST_F(AudioOutTest, DisabledOutputDoesNothing)
{
    FakeAudioSource source(31250);
    // With enable false, blocks pass through without allocation or opening. The player still
    // exists, and its prepared voice stays unstarted.
    CKalvexDspAudioOut aux(&source, 0, "CKalvexDspAudioOutAux", nullptr, false);
    auto block = Frames(0.1f, 0.1f);
    source.Output(block.data(), kBlock);
    EXPECT_FALSE(aux.IsAllocated());
    EXPECT_FALSE(aux.IsOpened());
    EXPECT_FALSE(aux.GetPlayer()->GetCurrentVoice()->IsStarted());
}

TEST_F(AudioOutTest, TooLongABlockIsRefusedByTheNode)
{
    FakeAudioSource source(31250);
    CKalvexDspAudioOut out(&source, 0, "CKalvexDspAudioOut", nullptr, true);
    std::vector<float> big(2 * 512, 0.1f);
    // The 512 frames exceed the node's maximum of 256, and Output throws std::invalid_argument
    // rather than shortening the block.
    EXPECT_THROW(out.Output(big.data(), 512), std::invalid_argument);
}

TEST_F(AudioOutTest, DeviceChangeOfTheAuxiliaryOutput)
{
    FakeAudioSource source(31250);
    // An aux node with an explicit device id; the first block opens it on that device.
    CKalvexDspAudioOut aux(&source, 0, "CKalvexDspAudioOutAux", L"test:main", true);
    auto block = Frames(0.5f, 0.5f);
    source.Output(block.data(), kBlock);
    ASSERT_TRUE(aux.IsOpened());
    aux.SetVolume(-6.0206f, 0);
    aux.SetMute(false);

    // No device: the output is disabled.
    aux.SetDevId(L"");
    EXPECT_FALSE(aux.GetEnable());
    // Another device while disabled: enabled and, having run before, playing at once.
    aux.SetDevId(L"test:aux");
    EXPECT_TRUE(aux.GetEnable());
    EXPECT_TRUE(aux.IsOpened());
    EXPECT_NEAR(aux.GetPlayer()->GetVolume(), 0.5f, 1e-5) << "volume carried over";
    source.Output(block.data(), kBlock);
    // The stream of the named device. The block after the change reaches it after 12 silent
    // blocks, at 0.5 × 0.5 = 0.25.
    auto auxStream = env.backend->Stream(L"test:aux");
    ASSERT_NE(auxStream, nullptr);
    const auto f = auxStream->Pull(13 * kBlock);
    EXPECT_NEAR(f[2 * 12 * kBlock], 0.25f, 1e-4) << "the block reaches the new device";

    // Another device while enabled: re-opened there.
    aux.SetDevId(L"test:main");
    EXPECT_TRUE(aux.IsOpened());
    // A device that cannot be opened: enabled but not opened, silent, no harm.
    StdoutCapture cap;
    // Opening test:broken fails, so the node stays enabled but unopened, and the next block is
    // dropped without a throw. Its messages are discarded.
    aux.SetDevId(L"test:broken");
    EXPECT_TRUE(aux.GetEnable());
    EXPECT_FALSE(aux.IsOpened());
    source.Output(block.data(), kBlock);
    cap.Take();
}

TEST_F(AudioOutTest, DeviceChosenBeforeTheFirstBlock)
{
    FakeAudioSource source(31250);
    CKalvexDspAudioOut aux(&source, 0, "CKalvexDspAudioOutAux", nullptr, false);
    // Choosing a device enables a disabled node, but opening waits for the first reset, which here
    // comes with the first block.
    aux.SetDevId(L"test:aux");
    EXPECT_TRUE(aux.GetEnable());
    EXPECT_FALSE(aux.IsOpened()) << "opened by its first reset";
    auto block = Frames(0.5f, 0.5f);
    source.Output(block.data(), kBlock);
    EXPECT_TRUE(aux.IsOpened());
    // Opened by that reset, the player prefills as usual: 12 silent blocks plus the block.
    EXPECT_EQ(aux.GetPlayer()->GetBuffersQueued(), 13);
}

TEST_F(AudioOutTest, StopSilencesUntilTheNextReset)
{
    FakeAudioSource source(31250);
    CKalvexDspAudioOut out(&source, 0, "CKalvexDspAudioOut", nullptr, true);
    auto block = Frames(0.5f, 0.5f);
    source.Output(block.data(), kBlock);
    StdoutCapture cap;
    // The node's Stop stops the player, which prints its Stop line, and marks the node as not
    // opened.
    out.Stop();
    EXPECT_EQ(cap.Take(), "CKalvexXAudio2::Stop()\n");
    EXPECT_FALSE(out.IsOpened());
    source.Output(block.data(), kBlock);
    // Output after the stop finds no voice, so the queue count reads -1.
    EXPECT_EQ(out.GetPlayer()->GetBuffersQueued(), -1) << "no voice";
    // Reset(true) on the source reaches the node, which opens again and prefills on its next
    // block.
    source.Reset(true);
    EXPECT_TRUE(out.IsOpened()) << "a reset re-opens";
    source.Output(block.data(), kBlock);
    EXPECT_EQ(out.GetPlayer()->GetBuffersQueued(), 13);
}
