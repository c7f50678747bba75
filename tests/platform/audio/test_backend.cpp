// Choice of the back end from the environment, the null device's list, the
// mapping between wide device ids and back-end names, the sound-device back
// end's choice of rate and its clean failures (no device is needed).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioDeviceId.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioNullBackend.h"
#include "platform/audio/AudioRtBackend.h"

// The PulseAudio client library keeps an allocation of its own after
// RtAudio has listed the sound server's devices; not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    // Tells LeakSanitizer not to report leaks whose stack passes through libpulse.so.
    return "leak:libpulse.so\n";
}

namespace {

// Clears the chosen back end when built and again when destroyed, and unsets both variables, so
// each case chooses afresh from its own environment.
class EnvGuard {
public:
    EnvGuard()
    {
        SetAudioBackend(nullptr);
    }
    ~EnvGuard()
    {
        unsetenv("ORVANE_AUDIO");
        unsetenv("ORVANE_AUDIO_RATE");
        SetAudioBackend(nullptr);
    }
};

}  // namespace

TEST(AudioBackend, ChosenFromTheEnvironment)
{
    // A nullRate of 0 skips the rate check. A rate of 12 or "48k" falls back to 48000, "wav:" with
    // no path or "pulse" yields no back end, and any other value listed here yields rtaudio.
    struct Case {
        const char* value;  // null: unset
        const char* rate;
        const char* name;   // null: no back end
        uint32_t nullRate;
    } cases[] = {
        {nullptr, nullptr, "rtaudio", 0},
        {"", nullptr, "rtaudio", 0},
        {"device", nullptr, "rtaudio", 0},
        {"rtaudio", nullptr, "rtaudio", 0},
        {"null", nullptr, "null", 48000},
        {"null", "44100", "null", 44100},
        {"null", "12", "null", 48000},       // out of range: the default rate
        {"null", "48k", "null", 48000},      // not a number
        {"wav:/tmp/x.wav", "32000", "wav", 32000},
        {"wav:", nullptr, nullptr, 0},
        {"pulse", nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        // Built inside the loop, so every case starts with no remembered back end and ends with
        // the variables unset.
        EnvGuard guard;
        if (c.value)
            setenv("ORVANE_AUDIO", c.value, 1);
        if (c.rate)
            setenv("ORVANE_AUDIO_RATE", c.rate, 1);
        auto backend = GetAudioBackend();
        if (c.name == nullptr) {
            EXPECT_EQ(backend, nullptr) << c.value;
            continue;
        }
        ASSERT_NE(backend, nullptr) << (c.value ? c.value : "(unset)");
        EXPECT_STREQ(backend->GetName(), c.name);
        if (c.nullRate) {
            // The wav choice is also a null back end, which is why the cast serves both the null
            // and the wav cases.
            auto* nb = dynamic_cast<CAudioNullBackend*>(backend.get());
            ASSERT_NE(nb, nullptr);
            EXPECT_EQ(nb->GetRate(), c.nullRate) << c.rate;
        }
        // The choice is remembered: changing the variable later changes nothing.
        setenv("ORVANE_AUDIO", "null", 1);
        // GetAudioBackend returns the back end chosen first while the guard lives.
        EXPECT_EQ(GetAudioBackend(), backend);
    }
}

TEST(AudioBackend, WavChoiceKeepsThePath)
{
    // Only the "wav:" prefix is taken off; spaces and any later colon stay in the path.
    auto b = CreateAudioBackend("wav:/some dir/with:colon.wav", 48000);
    auto* nb = dynamic_cast<CAudioNullBackend*>(b.get());
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb->GetWavPath(), "/some dir/with:colon.wav");
}

TEST(AudioBackend, NullDeviceList)
{
    // An empty path means no WAV file is written.
    CAudioNullBackend b(48000, "");
    std::vector<AudioDeviceInfo> devices;
    ASSERT_EQ(b.EnumerateDevices(devices), AUDIO_OK);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, L"null:0");
    EXPECT_EQ(devices[0].name, L"Null output");
    EXPECT_TRUE(devices[0].isDefault);
    std::wstring name;
    ASSERT_EQ(b.GetDefaultDeviceName(name), AUDIO_OK);
    EXPECT_EQ(name, devices[0].name);

    AudioResult r = AUDIO_OK;
    // An id from another API is refused with AUDIO_E_DEVICE, while a null id opens the default
    // device.
    EXPECT_EQ(b.OpenDevice(L"alsa:default", &r), nullptr);
    EXPECT_EQ(r, AUDIO_E_DEVICE);
    auto s1 = b.OpenDevice(nullptr, &r);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(r, AUDIO_OK);
    auto s2 = b.OpenDevice(L"null:0", &r);
    // Opening the default device by its id returns the stream already open rather than a second
    // one.
    EXPECT_EQ(s1, s2) << "one stream per device";
    EXPECT_EQ(s1->GetRate(), 48000u);
    EXPECT_EQ(s1->GetChannels(), 2u);
}

TEST(AudioBackend, NullDeviceKeepsItsOwnTime)
{
    // The time a recording holds is the device's own: the opening's seconds
    // match the WAV file's frames, and the run's total goes on over a
    // reopening while the opening's count starts again.
    const std::string wav = ::testing::TempDir() + "null_time.wav";
    CAudioNullBackend b(16000, wav);
    AudioResult r = AUDIO_OK;
    // PlayedSeconds is one total for the whole process, so it is measured against the value taken
    // before opening.
    const double before = CAudioNullBackend::PlayedSeconds();
    // Up to 6000 polls of 5 ms each, 30 s in all.
    auto waitFor = [](const auto& done) {
        // A condition, not a duration: generous for a loaded machine.
        for (int i = 0; i < 6000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    double opening = 0.0;
    {
        auto s = b.OpenDevice(nullptr, &r);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(waitFor([] { return CAudioNullBackend::OpeningSeconds() >= 0.2; }));
        opening = CAudioNullBackend::OpeningSeconds();
    }
    // Leaving the scope releases the stream, and the count for an opening drops back to 0.
    EXPECT_EQ(CAudioNullBackend::OpeningSeconds(), 0.0) << "closed";
    const double total = CAudioNullBackend::PlayedSeconds();
    EXPECT_GE(total - before, opening - 1e-6);
    // 10 ms periods: whole periods of 160 frames at 16000 Hz.
    EXPECT_NEAR(opening * 100.0, std::round(opening * 100.0), 1e-9);
    {
        std::FILE* f = std::fopen(wav.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 0, SEEK_END);
        const long bytes = std::ftell(f);
        std::fclose(f);
        // File size minus a 44-byte header, at 4 bytes per frame: 0.2 s at 16000 Hz means at least
        // 3200 frames, or 12844 bytes.
        EXPECT_GE((bytes - 44) / 4, std::lround(opening * 16000.0));
    }
    auto s = b.OpenDevice(nullptr, &r);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitFor([] { return CAudioNullBackend::OpeningSeconds() >= 0.05; }));
    // After reopening, the opening's count starts from zero while the run's total keeps what the
    // first opening played, so the opening's count stays below it.
    EXPECT_LT(CAudioNullBackend::OpeningSeconds(), CAudioNullBackend::PlayedSeconds() - before);
    EXPECT_GT(CAudioNullBackend::PlayedSeconds(), total);
}

TEST(AudioDeviceId, Utf8AndWideRoundTrip)
{
    // Covers empty text, plain ASCII, non-ASCII text and a four-byte sequence.
    const std::string texts[] = {"", "plain", "Lautsprecher (Realtek® Audio)", "ステレオ", "emoji \xF0\x9F\x8E\xA7 ok"};
    for (const auto& t : texts)
        EXPECT_EQ(AudioWideToUtf8(AudioUtf8ToWide(t)), t);
    EXPECT_EQ(AudioUtf8ToWide("\xC3\xA9"), L"\u00E9");
    // The four-byte sequence becomes a single wide character rather than a pair.
    EXPECT_EQ(AudioUtf8ToWide("\xF0\x9F\x8E\xA7").size(), 1u);
}

TEST(AudioDeviceId, BadUtf8BecomesReplacementCharacters)
{
    struct Case {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},              // cut short
        {"\xC0\xAF", L"\uFFFD"},          // overlong
        {"\xED\xA0\x80", L"\uFFFD"},      // surrogate
        {"\xE2\x28\xA1", L"\uFFFD(\uFFFD"},
    };
    // Each bad sequence becomes one U+FFFD. In the last case, the lead byte loses its expected
    // continuation at "(", which is kept, and the stray byte after it becomes a second U+FFFD.
    for (const auto& c : cases)
        EXPECT_EQ(AudioUtf8ToWide(c.in), c.out);
}

TEST(AudioDeviceId, MakeAndParse)
{
    // The API and name are joined at the first colon, so the name can keep colons of its own.
    EXPECT_EQ(AudioMakeDeviceId("alsa", "hw:PCH,0"), L"alsa:hw:PCH,0");
    struct Case {
        const wchar_t* id;
        bool ok;
        const char* api;
        const char* name;
    } cases[] = {
        {L"alsa:hw:PCH,0", true, "alsa", "hw:PCH,0"},
        {L"pulse:Null Output", true, "pulse", "Null Output"},
        {L"null:0", true, "null", "0"},
        {L"jack:", true, "jack", ""},
        {L":name", false, "", ""},
        {L"noapi", false, "", ""},
        {L"", false, "", ""},
        {nullptr, false, "", ""},
    };
    for (const auto& c : cases) {
        // Preset to non-empty values so the test shows that a failed parse clears both to empty.
        std::string api = "x", name = "y";
        EXPECT_EQ(AudioParseDeviceId(c.id, api, name), c.ok);
        EXPECT_EQ(api, c.api);
        EXPECT_EQ(name, c.name);
    }
    // A null or empty id stands for the default device.
    EXPECT_TRUE(AudioIsDefaultDeviceId(nullptr));
    EXPECT_TRUE(AudioIsDefaultDeviceId(L""));
    EXPECT_FALSE(AudioIsDefaultDeviceId(L"null:0"));
}

TEST(AudioRtBackend, ChoosesARateTheDeviceTakes)
{
    struct Case {
        uint32_t preferred;
        std::vector<unsigned int> rates;
        uint32_t expected;
    } cases[] = {
        {44100, {44100, 48000, 96000}, 44100},
        {0, {44100, 48000, 96000}, 48000},
        {0, {22050, 44100, 96000}, 44100},
        {0, {8000, 16000}, 16000},
        {0, {}, 48000},
        {1, {32000}, 32000},          // a preferred rate that makes no sense
    };
    // The preferred rate is used when the device lists it. Otherwise, for example, 48000 is picked
    // from the first list, 44100 from the third, 16000 from the fourth, and 48000 when the list is
    // empty.
    for (const auto& c : cases)
        EXPECT_EQ(CAudioRtBackend::ChooseRate(c.preferred, c.rates), c.expected) << c.preferred;
}

TEST(AudioRtBackend, UnknownDevicesFailCleanly)
{
    CAudioRtBackend b;
    std::vector<AudioDeviceInfo> devices;
    // Runs with no sound device at all: an empty list is still AUDIO_OK, and any listed id has the
    // form "api:name".
    EXPECT_EQ(b.EnumerateDevices(devices), AUDIO_OK) << "an empty list is no error";
    for (const auto& d : devices)
        EXPECT_EQ(d.id.find(L':') != std::wstring::npos, true);
    const wchar_t* ids[] = {L"alsa:no such device here", L"nosuchapi:default", L"noapi", L":x"};
    for (const wchar_t* id : ids) {
        AudioResult r = AUDIO_OK;
        // Unknown, API-less or name-less ids each give a null stream and a failed result rather
        // than an exception.
        EXPECT_EQ(b.OpenDevice(id, &r), nullptr);
        EXPECT_TRUE(AudioFailed(r));
    }
}

TEST(AudioRtBackend, EngineOnAMissingDeviceReportsFailure)
{
    auto backend = std::make_shared<CAudioRtBackend>();
    CAudioEngine* engine = nullptr;
    ASSERT_EQ(CreateAudioEngineOn(backend, &engine), AUDIO_OK);
    CAudioMasteringVoice* m = nullptr;
    // The engine is created, but the mastering voice on a missing device fails and leaves m null;
    // Release still frees the engine.
    EXPECT_TRUE(AudioFailed(engine->CreateMasteringVoice(&m, 2, 62500, 0, L"alsa:no such device here")));
    EXPECT_EQ(m, nullptr);
    engine->Release();
}
