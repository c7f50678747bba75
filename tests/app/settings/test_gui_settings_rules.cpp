// The Settings window's rules without a window: text cuts at UTF-8
// boundaries, every Enter rule with its range, the calibration formulas, the
// low-disk-limit steps, the audio side buttons and the example file name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/settings/AppGuiSettingsRules.h"
#include "app/settings/AppSettings.h"
#include "base/AppLocaleFormat.h"
#include "base/AppTextUtf8.h"

namespace {

// Every test starts from the "C" number format and leaves it so.
class SettingsRules : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AppSetNumberLocale("C")); }
    void TearDown() override { AppSetNumberLocale("C"); }
};

TEST(TextCut, NeverSplitsAUtf8Character)
{
    struct Case {
        const char* text;
        std::size_t max;
        std::size_t expected;
    };
    const Case cases[] = {
        {"abc", 5, 3},                        // shorter than the limit
        {"abcdef", 3, 3},                     // ASCII: exactly the limit
        {"ab\xC3\xA9", 3, 2},                 // "abé": é (2 bytes) would be split
        {"ab\xC3\xA9", 4, 4},                 // fits whole
        {"a\xE2\x82\xAC", 2, 1},              // "a€": € (3 bytes) split after 1 byte
        {"a\xE2\x82\xAC", 3, 1},              // ... after 2 bytes
        {"a\xF0\x9F\x93\xBB", 4, 1},          // 4-byte character, 3 of its bytes kept
        {"\xF0\x9F\x93\xBB", 3, 0},           // nothing of it fits
        {"ab\x80\x80\x80\x80\x80", 4, 4},     // stray continuation bytes: cut at the limit
        {"", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppUtf8CutLength(c.text, c.max), c.expected);
    }
    EXPECT_EQ(AppUtf8CutLength(nullptr, 3), 0u);
}

TEST(TextCut, ChannelNameAndLoginLimits)
{
    // 62 ASCII characters and a 2-byte character: 64 bytes, one too many for
    // a channel name; the character goes whole.
    std::string name(62, 'x');
    name += "\xC3\xA9";
    char dest[64];
    std::memset(dest, '#', sizeof dest);
    AppCopyTextCut(dest, sizeof dest, name.c_str(), kAppChannelNameMaxBytes);
    EXPECT_EQ(std::string(dest), std::string(62, 'x'));

    // A 31-byte limit on 30 bytes plus a 3-byte character.
    std::string login(30, 'u');
    login += "\xE2\x82\xAC";
    char user[32];
    AppCopyTextCut(user, sizeof user, login.c_str(), kAppLoginMaxBytes);
    EXPECT_EQ(std::string(user), std::string(30, 'u'));

    // The destination bounds the copy as well, and it is always terminated.
    char small[4];
    AppCopyTextCut(small, sizeof small, "abcdef", 63);
    EXPECT_STREQ(small, "abc");
    AppCopyTextCut(small, sizeof small, nullptr, 63);
    EXPECT_STREQ(small, "");
}

TEST_F(SettingsRules, PpmEntry)
{
    const std::optional<double> f = AppPpmEntry("2.5", 1.0);
    ASSERT_TRUE(f.has_value());
    EXPECT_DOUBLE_EQ(*f, 1.0000025);
    EXPECT_DOUBLE_EQ(*AppPpmEntry("-100", 1.0), 1.0 - 100e-6);
    EXPECT_DOUBLE_EQ(*AppPpmEntry("100", 1.0), 1.0 + 100e-6);
    for (const char* bad : {"150", "-100.5", "abc", "", "2.5x", "1e400"})
        EXPECT_FALSE(AppPpmEntry(bad, 1.0).has_value()) << bad;
    // The value shown (3 decimals) entered again is no change.
    EXPECT_FALSE(AppPpmEntry("2.500", 1.0000025).has_value());
    EXPECT_FALSE(AppPpmEntry("0", 1.0).has_value());
    EXPECT_TRUE(AppPpmEntry("0", 1.0000025).has_value());
    EXPECT_NEAR(AppCalFactorToPpm(1.0000025), 2.5, 1e-9);
}

TEST_F(SettingsRules, PpmEntryReadsTheUsersDecimalComma)
{
    if (!AppSetNumberLocale("de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/setup-deps.sh installs it)";
    const std::optional<double> f = AppPpmEntry("2,5", 1.0);
    ASSERT_TRUE(f.has_value());
    EXPECT_DOUBLE_EQ(*f, 1.0000025);
}

TEST_F(SettingsRules, ReferenceFrequencyAndCalibrationFormulas)
{
    EXPECT_DOUBLE_EQ(*AppRefFreqEntry("10000000"), 10e6);
    EXPECT_DOUBLE_EQ(*AppRefFreqEntry("1000001"), 1000001.0);
    for (const char* bad : {"500000", "1000000", "225000000", "300000000", "x"})
        EXPECT_FALSE(AppRefFreqEntry(bad).has_value()) << bad;

    EXPECT_DOUBLE_EQ(*AppSignalAtFreqFactor(10000000.0, 10000150.0), 10000000.0 / 10000150.0);
    EXPECT_DOUBLE_EQ(*AppSignalAtFreqFactor(10000000.0, 9980000.0), 10000000.0 / 9980000.0);
    EXPECT_FALSE(AppSignalAtFreqFactor(10000000.0, 10025000.0).has_value());   // 25 kHz away
    EXPECT_FALSE(AppSignalAtFreqFactor(10000000.0, 10000000.0).has_value());   // equal
    EXPECT_FALSE(AppSignalAtFreqFactor(10000000.0, 0.0).has_value());

    EXPECT_DOUBLE_EQ(*AppDabMuxFactor(227360000.0, 120.0), (227360000.0 - 120.0) / 227360000.0);
    EXPECT_FALSE(AppDabMuxFactor(0.0, 5.0).has_value());

    const int32_t ddc[] = {0, 1, 2, 3, 0, 2};
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(AppWindowSlotDdc(slot), ddc[slot]) << slot;
    EXPECT_EQ(AppWindowSlotDdc(6), -1);
    EXPECT_EQ(AppWindowSlotDdc(-1), -1);
}

TEST_F(SettingsRules, PitchPortsAddressAndRecordingTime)
{
    EXPECT_EQ(*AppPitchEntry("700.9", 800), 700);
    EXPECT_EQ(*AppPitchEntry("-3000", 800), -3000);
    EXPECT_FALSE(AppPitchEntry("3000.5", 800).has_value());
    EXPECT_FALSE(AppPitchEntry("800", 800).has_value());

    EXPECT_EQ(*AppPortEntry("2240", 2237), 2240);
    EXPECT_EQ(*AppPortEntry("1", 2237), 1);
    EXPECT_EQ(*AppPortEntry(" 65534 ", 2237), 65534);
    EXPECT_EQ(*AppPortEntry("65535", 2237), 65535);
    for (const char* bad : {"0", "65536", "-1", "2237", "12ab", "", "99999999999999999999"})
        EXPECT_FALSE(AppPortEntry(bad, 2237).has_value()) << bad;

    // A port the input takes is one the settings reader keeps at the next
    // start, and the other way round.
    for (const int32_t port : {0, 1, 2, 2237, 65534, 65535, 65536}) {
        AppGuiSettings s = AppGuiSettingsDefaults();
        AppGuiWsjtxBlock(&s, 0)->nPort = port;
        AppGuiWsjtxBlock(&s, 0)->nForwardPort = port;
        AppGuiSettingsValidate(&s);
        const bool kept = AppGuiWsjtxBlock(&s, 0)->nPort == port && AppGuiWsjtxBlock(&s, 0)->nForwardPort == port;
        EXPECT_EQ(AppPortEntry(std::to_string(port).c_str(), 4000).has_value(), kept) << port;
    }

    EXPECT_EQ(*AppForwardAddressEntry("192.168.1.20"), "192.168.1.20");
    EXPECT_EQ(*AppForwardAddressEntry("255.255.255.255"), "255.255.255.255");
    for (const char* bad : {"300.1.2.3", "1.2.3", "1.2.3.4.5", "localhost", "::1", "1.2.3.4 ", ""})
        EXPECT_FALSE(AppForwardAddressEntry(bad).has_value()) << bad;

    EXPECT_EQ(*AppMaxRecMinutesEntry("60", 30), 60);
    EXPECT_EQ(*AppMaxRecMinutesEntry("1", 30), 1);
    for (const char* bad : {"0", "61", "30", "2.5"})
        EXPECT_FALSE(AppMaxRecMinutesEntry(bad, 30).has_value()) << bad;
}

TEST(DiskLimit, TypingStepsAndWheel)
{
    EXPECT_EQ(AppDiskLimitFromText("1009", 20), 1009);
    EXPECT_EQ(AppDiskLimitFromText("1500", 20), 20);
    EXPECT_EQ(AppDiskLimitFromText("-5", 20), 20);
    EXPECT_EQ(AppDiskLimitFromText("", 20), 0);        // atoi's 0: the check is switched off
    EXPECT_EQ(AppDiskLimitFromText("35GB", 20), 35);

    EXPECT_EQ(AppDiskLimitUp(1000), 1000);
    EXPECT_EQ(AppDiskLimitUp(995), 1005);
    EXPECT_EQ(AppDiskLimitUp(1005), 1000);
    EXPECT_EQ(AppDiskLimitDown(0), 0);
    EXPECT_EQ(AppDiskLimitDown(5), 0);
    EXPECT_EQ(AppDiskLimitDown(30), 20);

    EXPECT_EQ(AppDiskLimitWheel(20, 1.0f, false), 30);
    EXPECT_EQ(AppDiskLimitWheel(20, 1.0f, true), 10);
    EXPECT_EQ(AppDiskLimitWheel(5, -1.0f, false), 5);
    EXPECT_EQ(AppDiskLimitWheel(1005, 1.0f, false), 1005);
}

TEST(HomePosition, RangesAndTruncation)
{
    DmsPosition p{};
    p.cLatHemisphere = 'N';
    p.cLonHemisphere = 'E';
    struct Case {
        const char* text;
        AppDmsField field;
        bool stored;
        double value;
    };
    const Case cases[] = {
        {"45.7", AppDms_LatDegrees, true, 45.0},  {"90", AppDms_LatDegrees, true, 90.0},
        {"91", AppDms_LatDegrees, false, 90.0},   {"180", AppDms_LonDegrees, true, 180.0},
        {"181", AppDms_LonDegrees, false, 180.0}, {"59.9", AppDms_LatMinutes, true, 59.0},
        {"60", AppDms_LatMinutes, false, 59.0},   {"12.25", AppDms_LonSeconds, true, 12.25},
        {"60", AppDms_LonSeconds, false, 12.25},  {"-1", AppDms_LonMinutes, false, 0.0},
        {"abc", AppDms_LatSeconds, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppDmsEntry(c.text, c.field, &p), c.stored);
        EXPECT_DOUBLE_EQ(AppDmsFieldValue(p, c.field), c.value);
    }
}

TEST(AudioSides, ButtonTable)
{
    struct Case {
        bool left;
        AppAudioSides before;
        AppAudioSides after;
    };
    const Case cases[] = {
        {true, {0, true}, {0, false}},   {true, {2, true}, {0, false}},  {true, {1, true}, {1, false}},
        {true, {2, false}, {0, false}},  {true, {1, false}, {1, true}},  {true, {0, false}, {2, false}},
        {false, {0, true}, {0, false}},  {false, {1, true}, {0, false}}, {false, {2, true}, {2, false}},
        {false, {1, false}, {0, false}}, {false, {2, false}, {2, true}}, {false, {0, false}, {1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.left ? "L" : "R") << " mask " << c.before.mask << " mute "
                                        << c.before.mute);
        const AppAudioSides s = c.left ? AppAudioClickLeft(c.before) : AppAudioClickRight(c.before);
        EXPECT_EQ(s.mask, c.after.mask);
        EXPECT_EQ(s.mute, c.after.mute);
    }
    // "L" twice gives both sides back; "L" then "R" mutes.
    const AppAudioSides both = AppAudioClickLeft(AppAudioClickLeft({}));
    EXPECT_TRUE(AppAudioLeftHeard(both) && AppAudioRightHeard(both));
    const AppAudioSides muted = AppAudioClickRight(AppAudioClickLeft({}));
    EXPECT_TRUE(muted.mute);
    EXPECT_FALSE(AppAudioLeftHeard(muted) || AppAudioRightHeard(muted));
    EXPECT_FALSE(AppAudioLeftHeard({2, false}));
    EXPECT_TRUE(AppAudioRightHeard({2, false}));
    // The second output plays the sides the buttons leave heard: "L" off
    // leaves the right side (2), "R" off the left side (1).
    EXPECT_EQ(AppAudioAuxSide(AppAudioClickLeft({})), 2);
    EXPECT_EQ(AppAudioAuxSide(AppAudioClickRight({})), 1);
    EXPECT_EQ(AppAudioAuxSide(both), 0);
    EXPECT_EQ(AppAudioAuxSide({0, true}), 0);
}

TEST(RecordingExample, FileName)
{
    AppDateTime t{};
    t.nYear = 2024;
    t.nMonth = 5;
    t.nDay = 1;
    t.nHour = 10;
    t.nMinute = 20;
    t.nSecond = 30;
    EXPECT_EQ(AppRecExampleFileName(t, true, "my rec"), "2024_05_01-10_20_30-UTC-my rec.kx4");
    EXPECT_EQ(AppRecExampleFileName(t, false, ""), "2024_05_01-10_20_30-LOC.kx4");
    EXPECT_EQ(AppRecExampleFileName(t, false, nullptr), "2024_05_01-10_20_30-LOC.kx4");
}

}  // namespace
