// The audio device list on test back ends: building it, the default and
// available flags, the texts of its failures, the queries at and beyond the
// ends of the list, the front object's forwarding and its per-channel
// selection.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "dsp/kalvexdsp/audio/KalvexAudioEnumMux.h"
#include "dsp/kalvexdsp/audio/KalvexAudioEnumerators.h"
#include "dsp/kalvexdsp/audio/KalvexXAudio2Enum.h"
#include "platform/audio/audio_test_backend.h"
#include "platform/audio/fake_audio_source.h"

namespace {

// Each test gets its own ScopedTestBackend; devices are added per test, and the list objects below
// open and query only those devices.
class AudioEnumTest : public ::testing::Test {
protected:
    ScopedTestBackend env;
};

}  // namespace

TEST_F(AudioEnumTest, BuildsTheListMarksDefaultsAndAvailability)
{
    env.AddDevice(L"test:a", L"Speakers", true);
    // failOpen makes CheckDev fail for this device. It is therefore the only entry marked
    // unavailable and the only one named in the captured error text, as index 1.
    env.AddDevice(L"test:b", L"Headphones", false).failOpen = true;
    env.AddDevice(L"test:c", L"Speakers", false);  // same name as the default
    env.AddDevice(L"test:d", L"Speakers (2)", false);
    // The default is matched by description, not by id. "Speakers" marks both test:a and test:c as
    // default, while "Speakers (2)" is not a match and stays non-default.
    env.backend->defaultName = L"Speakers";

    CKalvexXAudio2Enum list;
    CKalvexAudioEnumMux mux;
    StdoutCapture cap;
    // InitAudioEnumerators enumerates into list, checks every device and sets up mux to answer
    // from list. Its stdout is captured so the two error lines can be compared exactly, in order.
    InitAudioEnumerators(list, mux);
    const std::string text = cap.Take();
    EXPECT_EQ(text,
              "CKalvexXAudio2Enum::CheckDev() ERROR: Failed creating mastering voice: 0X80AD0004\n"
              "CKalvexAudioEnumMux ERROR: CheckDev() failed, audio device[1] not available\n");

    ASSERT_TRUE(mux.IsInitialized());
    ASSERT_EQ(mux.GetDevCount(), 4);
    EXPECT_STREQ(list.GetDefaultName(), L"Speakers");
    struct Expect {
        int32_t isDefault, available;
        const wchar_t* id;
        const wchar_t* description;
    } expect[] = {
        {1, 1, L"test:a", L"Speakers"},
        {0, 0, L"test:b", L"Headphones"},
        {1, 1, L"test:c", L"Speakers"},
        {0, 1, L"test:d", L"Speakers (2)"},
    };
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mux.IsDefaultDev(i), expect[i].isDefault) << i;
        EXPECT_EQ(mux.IsDevAvailable(i), expect[i].available) << i;
        EXPECT_STREQ(mux.GetDevId(i), expect[i].id);
        EXPECT_STREQ(mux.GetDevDescription(i), expect[i].description);
    }
    // Checking a device opens it briefly. A null stream after all the checks shows that every test
    // opening was closed again.
    EXPECT_EQ(env.backend->Stream(), nullptr) << "the test openings are closed again";
}

TEST_F(AudioEnumTest, QueriesOutsideTheList)
{
    env.AddDevice(L"test:a", L"A", true);
    env.AddDevice(L"test:b", L"B", false);
    CKalvexXAudio2Enum list;
    // The mux is handed the list to forward to, but it does not enumerate it itself, so Enumerate
    // is called on the list directly.
    CKalvexAudioEnumMux mux(&list);
    ASSERT_EQ(list.Enumerate(), 1);
    const int32_t count = mux.GetDevCount();
    ASSERT_EQ(count, 2);
    // The indices just below zero, exactly at the count, and far out on both sides all take the
    // same out-of-range path.
    for (int32_t i : {-1, count, 1000, -1000}) {
        EXPECT_EQ(mux.IsDefaultDev(i), -1) << i;
        EXPECT_EQ(mux.IsDevAvailable(i), -1) << i;
        EXPECT_EQ(mux.GetDevId(i), nullptr) << i;
        // Out of range, the description is an empty string and never null, unlike GetDevId, so it
        // can be printed without a check.
        ASSERT_NE(mux.GetDevDescription(i), nullptr);
        EXPECT_STREQ(mux.GetDevDescription(i), L"") << i;
        StdoutCapture cap;
        // Through the mux, CheckDev still reports out of range from the list's side and returns
        // -1.
        EXPECT_EQ(mux.CheckDev(i), -1);
        EXPECT_EQ(cap.Take(), "CKalvexXAudio2Enum::CheckDev() ERROR: index out of range\n");
    }
}

TEST_F(AudioEnumTest, NoDevicesLeavesTheListUninitialised)
{
    CKalvexXAudio2Enum list;
    CKalvexAudioEnumMux mux;
    StdoutCapture cap;
    // With no device added, InitAudioEnumerators reports exactly once that nothing was found and
    // leaves both objects uninitialised.
    InitAudioEnumerators(list, mux);
    const std::string text = cap.Take();
    EXPECT_EQ(CountOf(text, "No audio devices found\n"), 1) << text;
    EXPECT_FALSE(mux.IsInitialized());
    EXPECT_EQ(mux.GetDevCount(), 0);
    EXPECT_EQ(mux.IsDefaultDev(0), -1);
    EXPECT_EQ(mux.GetDevId(0), nullptr);
    StdoutCapture cap2;
    // CheckDev on a list that was never built fails on the missing list itself rather than on the
    // index, hence a different message from the out-of-range one.
    EXPECT_EQ(list.CheckDev(0), -1);
    EXPECT_EQ(cap2.Take(), "CKalvexXAudio2Enum::CheckDev() ERROR: _devList or _devIdx not initialized\n");
}

TEST_F(AudioEnumTest, EnumerationFailures)
{
    struct Case {
        const char* what;
        bool backend;
        AudioResult enumResult;
        int32_t result;
        const char* text;
    } cases[] = {
        {"no back end", false, AUDIO_OK, -2, "Failed to init XAudio2 engine: 0X80AD0006\n"},
        {"listing fails", true, AUDIO_E_ENUM, -3, "Failed to enumerate audio devices: 0X80AD0007\n"},
    };
    for (const auto& c : cases) {
        if (c.backend) {
            // With the test back end installed, only enumResult decides the outcome: AUDIO_E_ENUM
            // makes Enumerate return -3 after the engine starts.
            SetAudioBackend(env.backend);
        } else {
            SetAudioBackend(nullptr);
            // With no installed back end and an unknown ORVANE_AUDIO value, engine creation fails
            // first, and Enumerate returns -2 before any listing.
            setenv("ORVANE_AUDIO", "bogus", 1);
        }
        env.backend->enumResult = c.enumResult;
        CKalvexXAudio2Enum list;
        StdoutCapture cap;
        EXPECT_EQ(list.Enumerate(), c.result) << c.what;
        const std::string text = cap.Take();
        EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
        EXPECT_FALSE(list.IsInitialized());
        // The variable is removed after each round so that neither the next case nor the next test
        // inherits it.
        unsetenv("ORVANE_AUDIO");
    }
}

TEST_F(AudioEnumTest, EnumerateOnceUpdateAgain)
{
    env.AddDevice(L"test:a", L"A", true);
    CKalvexXAudio2Enum list;
    ASSERT_EQ(list.Enumerate(), 1);
    env.AddDevice(L"test:b", L"B", false);
    // Enumerate does not rebuild a list that is already built. It returns 1 and keeps the single
    // device, although test:b now exists.
    EXPECT_EQ(list.Enumerate(), 1) << "already built";
    EXPECT_EQ(list.GetDevCount(), 1);
    // UpdateDevList re-lists the devices and picks up test:b. New entries report availability 0
    // until CheckDev runs on them.
    EXPECT_EQ(list.UpdateDevList(), 1);
    EXPECT_EQ(list.GetDevCount(), 2);
    EXPECT_EQ(list.IsDevAvailable(1), 0) << "a new list is not checked yet";
    // Clearing returns the list to its state before Enumerate: uninitialised and with no entries.
    list.ClearDevList();
    EXPECT_FALSE(list.IsInitialized());
    EXPECT_EQ(list.GetDevCount(), 0);
}

TEST_F(AudioEnumTest, VerboseListing)
{
    env.AddDevice(L"test:a", L"Lautsprecher \u00E4", true);
    CKalvexXAudio2Enum list;
    // In verbose mode, Enumerate prints each device and CheckDev prints the voice format. Wide
    // text is written as UTF-8, so the umlaut appears as the two bytes C3 A4.
    list.SetVerbose(true);
    StdoutCapture cap;
    ASSERT_EQ(list.Enumerate(), 1);
    ASSERT_EQ(list.CheckDev(0), 1);
    EXPECT_EQ(cap.Take(),
              "\nDevice 0\n  ID = \"test:a\"\n  Description = \"Lautsprecher \xC3\xA4\"\n\n"
              "Lautsprecher \xC3\xA4:\n  Mastering voice created with 2 input channels, 62500 sample rate\n");
}

TEST_F(AudioEnumTest, DefaultNameFailuresAndLength)
{
    CKalvexXAudio2Enum list;
    // A failing default lookup returns -1 and prints the back end's code in lower-case hex.
    env.backend->defaultResult = AUDIO_E_NO_DEFAULT;
    {
        StdoutCapture cap;
        EXPECT_EQ(list.GetDefaultAudioDesc(), -1);
        EXPECT_EQ(cap.Take(),
                  "CKalvexAudioEnum::GetDefaultAudioDesc() -> GetDefaultAudioEndpoint()::Item failed: hr = 0x80ad0008\n");
    }
    env.backend->defaultResult = AUDIO_OK;
    // A 700-character name is cut to 519 characters. The next, shorter name must replace it whole,
    // leaving no tail of the long one behind.
    env.backend->defaultName = std::wstring(700, L'x');
    EXPECT_EQ(list.GetDefaultAudioDesc(), 1);
    EXPECT_EQ(std::wcslen(list.GetDefaultName()), 519u) << "at most 519 characters";
    env.backend->defaultName = L"short";
    EXPECT_EQ(list.GetDefaultAudioDesc(), 1);
    EXPECT_STREQ(list.GetDefaultName(), L"short") << "the old name is cleared";
}

TEST_F(AudioEnumTest, TheFrontObjectForwardsOnly)
{
    env.AddDevice(L"test:a", L"A", true);
    // A mux with no list answers every query with the empty defaults, fails CheckDev and
    // UpdateDevList with -1, and returns 0 from Enumerate.
    CKalvexAudioEnumMux lonely;
    EXPECT_FALSE(lonely.IsInitialized());
    EXPECT_EQ(lonely.GetDevCount(), 0);
    EXPECT_EQ(lonely.IsDefaultDev(0), -1);
    EXPECT_EQ(lonely.GetDevId(0), nullptr);
    EXPECT_STREQ(lonely.GetDevDescription(0), L"");
    EXPECT_EQ(lonely.CheckDev(0), -1);
    EXPECT_EQ(lonely.UpdateDevList(), -1);
    EXPECT_EQ(lonely.Enumerate(), 0);

    CKalvexXAudio2Enum list;
    CKalvexAudioEnumMux mux(&list);
    EXPECT_EQ(mux.Enumerate(), 0) << "the front object never enumerates";
    EXPECT_FALSE(mux.IsInitialized());
    // UpdateDevList is passed to the inner list, which then counts as initialised when asked
    // through the mux.
    EXPECT_EQ(mux.UpdateDevList(), 1) << "but the inner list does";
    EXPECT_TRUE(mux.IsInitialized());
    EXPECT_EQ(mux.CheckDev(0), 1);
    EXPECT_EQ(mux.IsDevAvailable(0), 1);
}

TEST_F(AudioEnumTest, PerChannelSelection)
{
    env.AddDevice(L"test:a", L"A", true);
    env.AddDevice(L"test:b", L"B", false);
    CKalvexXAudio2Enum list;
    CKalvexAudioEnumMux mux(&list);
    list.Enumerate();
    // Before anything is set, each of the four channels has device -1, mask 0, no mute and no
    // device id.
    for (int32_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(mux.GetChannelDev(ch), -1);
        EXPECT_EQ(mux.GetChannelMask(ch), 0);
        EXPECT_FALSE(mux.GetChannelMute(ch));
        EXPECT_EQ(mux.GetChannelDevId(ch), nullptr);
    }
    mux.SetChannelDev(1, 1);
    // An index beyond the list is stored as given but yields no id. A negative index is stored as
    // -1, meaning no device.
    mux.SetChannelDev(2, 7);   // not in the list
    mux.SetChannelDev(3, -5);  // none
    mux.SetChannelMask(1, 2);
    // Mask 2 reads back as 2 and 0xFF reads back as 3, so only values from 0 to 3 come out of the
    // setter.
    mux.SetChannelMask(2, 0xFF);
    mux.SetChannelMute(3, true);
    // Channels 4 and -1 do not exist: the setters ignore them and the getters return the defaults.
    mux.SetChannelDev(4, 0);   // no such channel
    mux.SetChannelDev(-1, 0);
    EXPECT_STREQ(mux.GetChannelDevId(1), L"test:b");
    EXPECT_EQ(mux.GetChannelDev(2), 7);
    EXPECT_EQ(mux.GetChannelDevId(2), nullptr);
    EXPECT_EQ(mux.GetChannelDev(3), -1);
    EXPECT_EQ(mux.GetChannelMask(1), 2);
    EXPECT_EQ(mux.GetChannelMask(2), 3);
    EXPECT_TRUE(mux.GetChannelMute(3));
    EXPECT_EQ(mux.GetChannelDev(4), -1);
    EXPECT_EQ(mux.GetChannelMask(-1), 0);
    EXPECT_FALSE(mux.GetChannelMute(9));
}
