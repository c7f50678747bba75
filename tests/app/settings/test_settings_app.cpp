// "orvanesettings.gst": header and length rules of the reader, and the
// validation of every loaded value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "app/settings/AppSettings.h"
#include "app/settings_test_util.h"

using namespace settings_test;

namespace {

// A settings file image: magic, length, payload.
Bytes SettingsImage(const AppGuiSettings& s, int32_t length)
{
    // The image always carries the whole record after the 8-byte magic and the 4-byte length
    // field, whatever `length` says, so the tests can vary the declared length and the file size
    // separately; with the 1397-byte record the image is 1409 bytes.
    Bytes b(12 + sizeof(AppGuiSettings));
    std::memcpy(b.data(), "KX4SET01", 8);
    // The length field sits right after the magic, at offset 8; the loader decides from it how
    // many record bytes to copy, and the record itself starts at offset 12.
    Put<int32_t>(b, 8, length);
    // The record's raw bytes go in as they are, so values that ordinary assignment could not
    // produce, such as a flag byte of 2, reach the loader unchanged.
    std::memcpy(b.data() + 12, &s, sizeof(s));
    return b;
}

SettingsLoadResult LoadImage(const Bytes& image, AppGuiSettings* into, std::string* messages = nullptr)
{
    // A fresh temporary directory for each load, so no file left by an earlier case can be read
    // instead.
    TempDir dir;
    WriteBytes(dir / kAppSettingsFileName, image);
    // Stderr is captured on every load and handed back only when asked for, so the tests can check
    // that a rejection message names the file.
    testing::internal::CaptureStderr();
    const SettingsLoadResult r = AppGuiLoadSettingsFile(dir.path(), into);
    const std::string err = testing::internal::GetCapturedStderr();
    if (messages)
        *messages = err;
    return r;
}

// The defaults as any loaded file leaves them: the negative default window
// position becomes 10.
AppGuiSettings LoadedDefaults()
{
    // The defaults keep a window position of -1, and the validation that runs after every
    // non-empty load turns it into 10.
    AppGuiSettings s = AppGuiSettingsDefaults();
    s.nWindowX = 10;
    s.nWindowY = 10;
    return s;
}

} // namespace

TEST(AppSettingsLayout, FieldMapCoversTheRecord)
{
    // The field map must tile all 1397 bytes, and the size is fixed, so resizing, adding or moving
    // a field fails here.
    EXPECT_TRUE(SettingsFieldMapTiles(AppGuiSettingsFieldMap(), sizeof(AppGuiSettings)));
    EXPECT_EQ(sizeof(AppGuiSettings), 1397u);
    // There are only four WSJT-X blocks (0 to 3); channel 4 gives null.
    EXPECT_EQ(AppGuiWsjtxBlock(static_cast<AppGuiSettings*>(nullptr), 4), nullptr);
    AppGuiSettings s = AppGuiSettingsDefaults();
    const int32_t ports[4] = {2237, 2238, 2239, 2241};
    // The blocks form two pairs 200 bytes apart, 26 bytes apart within each pair (449 to 475, 675
    // to 701), so the accessor cannot index them as one array.
    const std::size_t offsets[4] = {449, 475, 675, 701};
    for (int ch = 0; ch < 4; ++ch) {
        const AppGuiWsjtxUdp* w = AppGuiWsjtxBlock(&s, ch);
        EXPECT_EQ(reinterpret_cast<const char*>(w) - reinterpret_cast<const char*>(&s), std::ptrdiff_t(offsets[ch]));
        // The unary plus makes a temporary copy, so EXPECT_EQ, which takes its arguments by
        // reference, never binds to a field at an odd offset such as 449.
        EXPECT_EQ(+w->nPort, ports[ch]);
        EXPECT_EQ(+w->nForwardPort, ports[ch]);
        EXPECT_STREQ(w->szForwardAddr, "0.0.0.0");
    }
}

TEST(AppSettingsLoad, MissingFileKeepsTheRecord)
{
    TempDir dir;
    AppGuiSettings s = ChangedSettings();
    // The record starts from the changed set rather than the defaults, so a missing file that
    // reset it to the defaults would show here.
    EXPECT_EQ(AppGuiLoadSettingsFile(dir.path(), &s), SettingsLoadResult::NotFound);
    EXPECT_EQ(RecordBytes(s), RecordBytes(ChangedSettings()));
}

TEST(AppSettingsLoad, BadHeadersAreRejected)
{
    const Bytes good = SettingsImage(ChangedSettings(), 1397);
    Bytes wrongMagic = good;
    // Only the last of the eight magic bytes differs, so the whole magic must be compared.
    wrongMagic[7] = '2';   // "KX4SET02"
    Bytes lowerCase = good;
    // The magic is compared case by case: a lowercase first letter is rejected.
    lowerCase[0] = 'k';
    Bytes garbage(3000);
    // A fixed pattern of 3000 bytes, longer than a valid image, so it is rejected on its header
    // and not for being short.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 131 + 7);
    // Eleven bytes are the magic and three bytes of the length field: an incomplete header counts
    // as Rejected, not Truncated.
    const Bytes shortHeader(good.begin(), good.begin() + 11);
    const Bytes empty;
    for (const Bytes* image : std::initializer_list<const Bytes*>{&wrongMagic, &lowerCase, &garbage, &shortHeader, &empty}) {
        AppGuiSettings s = AppGuiSettingsDefaults();
        std::string err;
        EXPECT_EQ(LoadImage(*image, &s, &err), SettingsLoadResult::Rejected);
        // A rejected file changes nothing in the record.
        EXPECT_EQ(RecordBytes(s), RecordBytes(AppGuiSettingsDefaults()));
        EXPECT_NE(err.find("orvanesettings.gst"), std::string::npos);
    }
}

TEST(AppSettingsLoad, LengthRules)
{
    const AppGuiSettings changed = ChangedSettings();
    const AppGuiSettings defaults = AppGuiSettingsDefaults();

    // 600: only the first 600 bytes are replaced; the rest keeps its defaults,
    // and the validation runs (the default position becomes 10, 10).
    {
        AppGuiSettings s = AppGuiSettingsDefaults();
        ASSERT_EQ(LoadImage(SettingsImage(changed, 600), &s), SettingsLoadResult::Loaded);
        const Bytes got = RecordBytes(s);
        const Bytes c = RecordBytes(changed);
        AppGuiSettings tail = defaults;
        tail.nWindowX = 10;
        tail.nWindowY = 10;
        const Bytes t = RecordBytes(tail);
        // The bytes before 600 come from the file; those after it equal the defaults after
        // validation, which moves the position to 10, 10.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 600, c.begin()));
        EXPECT_TRUE(std::equal(got.begin() + 600, got.end(), t.begin() + 600));
        EXPECT_EQ(+s.nWindowX, 10);
        EXPECT_EQ(+s.nWfmDeemphasis, 50);        // offset 605: default
        EXPECT_STREQ(s.szQrzPassword, "s3cr3t-qrz");   // offset 549: from the file
    }
    // 5000 and -1: the whole record is read.
    for (int32_t len : {5000, -1, 1397}) {
        AppGuiSettings s = AppGuiSettingsDefaults();
        ASSERT_EQ(LoadImage(SettingsImage(changed, len), &s), SettingsLoadResult::Loaded) << len;
        EXPECT_EQ(RecordBytes(s), RecordBytes(changed)) << len;
    }
    // A payload longer than the length field: the extra bytes are ignored.
    {
        Bytes image = SettingsImage(changed, 1397);
        // 500 bytes of 0xEE past the declared record; any of them read would change the record.
        image.resize(image.size() + 500, 0xEE);
        AppGuiSettings s = AppGuiSettingsDefaults();
        ASSERT_EQ(LoadImage(image, &s), SettingsLoadResult::Loaded);
        EXPECT_EQ(RecordBytes(s), RecordBytes(changed));
    }
    // -1 or 5000 with a file shorter than 12 + 1397 bytes: nothing changes.
    for (int32_t len : {5000, -1, 1397}) {
        Bytes image = SettingsImage(changed, len);
        // One byte short of a full record: the loader checks that the whole payload is there
        // before it copies anything, so the defaults stay untouched.
        image.resize(12 + 1396);
        AppGuiSettings s = AppGuiSettingsDefaults();
        ASSERT_EQ(LoadImage(image, &s), SettingsLoadResult::Truncated) << len;
        EXPECT_EQ(RecordBytes(s), RecordBytes(defaults)) << len;
    }
    // 0: nothing is copied and nothing is validated.
    {
        AppGuiSettings s = AppGuiSettingsDefaults();
        s.nWfmDeemphasis = 60;
        // With length 0 the loader copies nothing and skips validation: 60 stays (the Deemphasis60
        // case shows validation would make it 50) and the position stays -1.
        ASSERT_EQ(LoadImage(SettingsImage(changed, 0), &s), SettingsLoadResult::Loaded);
        EXPECT_EQ(+s.nWfmDeemphasis, 60);
        EXPECT_EQ(+s.nWindowX, -1);
    }
}

TEST(AppSettingsLoad, LengthEndingInsideAFieldKeepsThatField)
{
    // The payload of length 400 ends two bytes into the window width (398):
    // the width keeps its value instead of taking half of the stored one.
    AppGuiSettings stored = AppGuiSettingsDefaults();
    stored.nCwPitch = 1000;
    stored.nWindowWidth = 70000;   // 0x00011170: its low half alone would read 4464
    AppGuiSettings s = AppGuiSettingsDefaults();
    ASSERT_EQ(LoadImage(SettingsImage(stored, 400), &s), SettingsLoadResult::Loaded);
    // The CW pitch lies wholly inside the first 400 bytes, so it is taken from the file.
    EXPECT_EQ(+s.nCwPitch, 1000);
    // 1360 is the default width: a field cut by the length is not copied at all.
    EXPECT_EQ(+s.nWindowWidth, 1360);

    // Inside a text: the old text stays whole.
    AppGuiSettings named = AppGuiSettingsDefaults();
    SettingsSetText(named.szChannelName[1], kAppChannelNameLen, "Second");
    SettingsSetText(named.szChannelName[0], kAppChannelNameLen, "First");
    AppGuiSettings t = AppGuiSettingsDefaults();
    SettingsSetText(t.szChannelName[1], kAppChannelNameLen, "Old name");
    // Name 0 occupies bytes 4 to 67 and name 1 starts at 68, so a length of 71 ends three bytes
    // into name 1: name 0 is copied whole, and name 1 keeps "Old name" instead of taking "Sec".
    ASSERT_EQ(LoadImage(SettingsImage(named, 4 + 64 + 3), &t), SettingsLoadResult::Loaded);
    EXPECT_STREQ(t.szChannelName[0], "First");
    EXPECT_STREQ(t.szChannelName[1], "Old name");
}

TEST(AppSettingsLoad, TruncatedPayloadChangesNothing)
{
    // Cuts at 12 (header only), 13, 700 and 1408 (one byte short of 1409), all with a declared
    // length of 1397: a payload shorter than its declared length is Truncated and leaves the
    // record alone.
    for (std::size_t cut : {std::size_t(12), std::size_t(13), std::size_t(700), std::size_t(1408)}) {
        Bytes image = SettingsImage(ChangedSettings(), 1397);
        image.resize(cut);
        AppGuiSettings s = AppGuiSettingsDefaults();
        EXPECT_EQ(LoadImage(image, &s), SettingsLoadResult::Truncated) << cut;
        EXPECT_EQ(RecordBytes(s), RecordBytes(AppGuiSettingsDefaults())) << cut;
    }
}

// One stored value and what the loader must make of it. Every other field
// of the (valid) changed set must come through unchanged.
struct ValidateCase {
    // Used in the test's name, so it must be unique and contain only letters, digits and
    // underscores.
    const char* name;
    // Writes the value under test into the stored record, which starts as the changed set.
    std::function<void(AppGuiSettings&)> store;
    // Applies the same change to a copy of the changed set to give the record the loader must
    // produce.
    std::function<void(AppGuiSettings&)> expect;
};

// Prints only the name, so gtest shows the case by name rather than dumping the two function
// objects.
void PrintTo(const ValidateCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppSettingsValidateTest : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(AppSettingsValidateTest, OutOfRangeFallsBackAndOthersAreKept)
{
    const ValidateCase& c = GetParam();
    AppGuiSettings stored = ChangedSettings();
    c.store(stored);
    AppGuiSettings expected = ChangedSettings();
    c.expect(expected);

    AppGuiSettings loaded = AppGuiSettingsDefaults();
    // Loaded through a file with the full length, so validation runs on every field.
    ASSERT_EQ(LoadImage(SettingsImage(stored, 1397), &loaded), SettingsLoadResult::Loaded);
    EXPECT_EQ(RecordBytes(loaded), RecordBytes(expected));

    // The same through the validation alone.
    AppGuiSettings direct = stored;
    // Validation alone must give the same bytes, so for a full-length file the loader adds nothing
    // beyond copying and validating.
    AppGuiSettingsValidate(&direct);
    EXPECT_EQ(RecordBytes(direct), RecordBytes(expected));
}

namespace {

// Turns each lambda into the std::function type of the case's members; generic lambdas taking
// auto& get their parameter fixed to AppGuiSettings& here.
template <class F>
std::function<void(AppGuiSettings&)> Do(F f)
{
    return f;
}
// Leaves the expected record as the changed set itself, so the load must come out byte for byte
// equal to ChangedSettings.
const auto kKeep = Do([](AppGuiSettings&) {});

void SetWsjtxAddr(AppGuiSettings& s, int ch, const char* text)
{
    // The returned block is written in place inside `s`.
    AppGuiWsjtxUdp* w = AppGuiWsjtxBlock(&s, ch);
    // The 16-byte array is cleared first, so a shorter text ends in zeros.
    std::memset(w->szForwardAddr, 0, sizeof(w->szForwardAddr));
    // A text of 16 or more characters fills the array with no terminator, which the
    // WsjtxAddrUnterminated case needs.
    std::memcpy(w->szForwardAddr, text, std::min<std::size_t>(std::strlen(text), sizeof(w->szForwardAddr)));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Some values fall back to a fixed value (deemphasis 60 gives 50, a disk limit of 15 or 1010 gives
// 50); others stay as stored (0 and 990); one bad part of the home position, even a NaN in the
// seconds, resets all of it to the defaults; the file label holds at most 22 characters, so 23
// clears it.
const ValidateCase kValidateCases[] = {
    // The documented rules.
    {"Deemphasis60", Do([](auto& s) { s.nWfmDeemphasis = 60; }), Do([](auto& s) { s.nWfmDeemphasis = 50; })},
    {"Deemphasis0", Do([](auto& s) { s.nWfmDeemphasis = 0; }), Do([](auto& s) { s.nWfmDeemphasis = 0; })},
    {"Deemphasis50", Do([](auto& s) { s.nWfmDeemphasis = 50; }), Do([](auto& s) { s.nWfmDeemphasis = 50; })},
    {"DiskLimit15", Do([](auto& s) { s.nLowDiskLimitGB = 15; }), Do([](auto& s) { s.nLowDiskLimitGB = 50; })},
    {"DiskLimit0", Do([](auto& s) { s.nLowDiskLimitGB = 0; }), kKeep},
    {"DiskLimit1000", Do([](auto& s) { s.nLowDiskLimitGB = 1000; }), Do([](auto& s) { s.nLowDiskLimitGB = 1000; })},
    {"DiskLimit1010", Do([](auto& s) { s.nLowDiskLimitGB = 1010; }), Do([](auto& s) { s.nLowDiskLimitGB = 50; })},
    {"DiskLimitNegative", Do([](auto& s) { s.nLowDiskLimitGB = -10; }), Do([](auto& s) { s.nLowDiskLimitGB = 50; })},
    {"DiskLimit990", Do([](auto& s) { s.nLowDiskLimitGB = 990; }), Do([](auto& s) { s.nLowDiskLimitGB = 990; })},
    {"WindowHeight0", Do([](auto& s) { s.nWindowHeight = 0; }), Do([](auto& s) { s.nWindowHeight = 820; })},
    {"WindowWidthNegative", Do([](auto& s) { s.nWindowWidth = -4; }), Do([](auto& s) { s.nWindowWidth = 1360; })},
    {"WindowXNegative", Do([](auto& s) { s.nWindowX = -1; }), Do([](auto& s) { s.nWindowX = 10; })},
    {"WindowYNegative", Do([](auto& s) { s.nWindowY = -300; }), Do([](auto& s) { s.nWindowY = 10; })},
    {"WindowX0", Do([](auto& s) { s.nWindowX = 0; }), Do([](auto& s) { s.nWindowX = 0; })},
    {"RttyPitch3001", Do([](auto& s) { s.nRttyPitch = 3001; }), Do([](auto& s) { s.nRttyPitch = 1700; })},
    {"RttyPitchMinus3000", Do([](auto& s) { s.nRttyPitch = -3000; }), Do([](auto& s) { s.nRttyPitch = -3000; })},
    {"CwPitchMinus3001", Do([](auto& s) { s.nCwPitch = -3001; }), Do([](auto& s) { s.nCwPitch = 440; })},
    // Flags hold 0 or 1.
    {"FlagByte2", Do([](auto& s) { SettingsSetRawByte(&s.bShowTooltips, 2); }), Do([](auto& s) { s.bShowTooltips = true; })},
    {"FlagByteFF", Do([](auto& s) { SettingsSetRawByte(&s.bWindowMaximized, 0xFF); }), Do([](auto& s) { s.bWindowMaximized = false; })},
    {"WsjtxFlagByte7", Do([](auto& s) { SettingsSetRawByte(&AppGuiWsjtxBlock(&s, 1)->bListen, 7); }), kKeep},
    // Audio device numbers.
    {"AudioDeviceMinus2", Do([](auto& s) { s.nAudioDevice[2] = -2; }), Do([](auto& s) { s.nAudioDevice[2] = -1; })},
    {"AudioDevice64", Do([](auto& s) { s.nAudioDevice[3] = 64; }), Do([](auto& s) { s.nAudioDevice[3] = -1; })},
    {"AudioDevice63", Do([](auto& s) { s.nAudioDevice[0] = 63; }), Do([](auto& s) { s.nAudioDevice[0] = 63; })},
    // WSJT-X ports and addresses.
    {"WsjtxPort0", Do([](auto& s) { AppGuiWsjtxBlock(&s, 0)->nPort = 0; }), Do([](auto& s) { AppGuiWsjtxBlock(&s, 0)->nPort = 2237; })},
    {"WsjtxPort65536", Do([](auto& s) { AppGuiWsjtxBlock(&s, 3)->nPort = 65536; }), Do([](auto& s) { AppGuiWsjtxBlock(&s, 3)->nPort = 2241; })},
    {"WsjtxForwardPortNegative", Do([](auto& s) { AppGuiWsjtxBlock(&s, 0)->nForwardPort = -5; }), Do([](auto& s) { AppGuiWsjtxBlock(&s, 0)->nForwardPort = 2300; })},
    {"WsjtxAddr256", Do([](auto& s) { SetWsjtxAddr(s, 0, "256.1.1.1"); }), Do([](auto& s) { SetWsjtxAddr(s, 0, "0.0.0.0"); })},
    {"WsjtxAddrThreeParts", Do([](auto& s) { SetWsjtxAddr(s, 2, "10.0.1"); }), Do([](auto& s) { SetWsjtxAddr(s, 2, "0.0.0.0"); })},
    {"WsjtxAddrLetters", Do([](auto& s) { SetWsjtxAddr(s, 1, "a.b.c.d"); }), Do([](auto& s) { SetWsjtxAddr(s, 1, "0.0.0.0"); })},
    {"WsjtxAddrUnterminated", Do([](auto& s) { SetWsjtxAddr(s, 3, "1111111111111111"); }), Do([](auto& s) { SetWsjtxAddr(s, 3, "0.0.0.0"); })},
    {"WsjtxAddrValid", Do([](auto& s) { SetWsjtxAddr(s, 1, "255.255.255.255"); }), Do([](auto& s) { SetWsjtxAddr(s, 1, "255.255.255.255"); })},
    // Texts end within their arrays.
    {"ChannelNameUnterminated", Do([](auto& s) { std::memset(s.szChannelName[5], 'x', 64); }), Do([](auto& s) { SettingsSetText(s.szChannelName[5], 64, ""); })},
    {"ChannelName63Chars", Do([](auto& s) { std::memset(s.szChannelName[2], 'y', 63); }), Do([](auto& s) { std::memset(s.szChannelName[2], 'y', 63); })},
    {"QrzPasswordUnterminated", Do([](auto& s) { std::memset(s.szQrzPassword, 'p', 32); }), Do([](auto& s) { SettingsSetText(s.szQrzPassword, 32, "-"); })},
    {"WrthUserUnterminated", Do([](auto& s) { std::memset(s.szWrthUser, 'w', 32); }), Do([](auto& s) { SettingsSetText(s.szWrthUser, 32, "-"); })},
    {"CallsignUnterminated", Do([](auto& s) { std::memset(s.szHomeCallsign, 'c', 16); }), Do([](auto& s) { SettingsSetText(s.szHomeCallsign, 16, "."); })},
    {"FolderUnterminated", Do([](auto& s) { std::memset(s.szRecordingsFolder, 'f', 512); }), Do([](auto& s) { SettingsSetText(s.szRecordingsFolder, 512, "Recordings/"); })},
    // The recording label becomes part of a file name.
    {"LabelWithPath", Do([](auto& s) { SettingsSetText(s.szRecFileLabel, 128, "../x"); }), Do([](auto& s) { SettingsSetText(s.szRecFileLabel, 128, ""); })},
    {"Label23Chars", Do([](auto& s) { SettingsSetText(s.szRecFileLabel, 128, "abcdefghijklmnopqrstuvw"); }), Do([](auto& s) { SettingsSetText(s.szRecFileLabel, 128, ""); })},
    {"Label22Chars", Do([](auto& s) { SettingsSetText(s.szRecFileLabel, 128, "Ab 0_-cdefghijklmnopqr"); }), Do([](auto& s) { SettingsSetText(s.szRecFileLabel, 128, "Ab 0_-cdefghijklmnopqr"); })},
    // Home position.
    {"HomeLatitude91", Do([](auto& s) { s.homePosition.nLatDegrees = 91; }), Do([](auto& s) { s.homePosition = AppGuiSettingsDefaults().homePosition; })},
    {"HomeHemisphereX", Do([](auto& s) { s.homePosition.cLonHemisphere = 'X'; }), Do([](auto& s) { s.homePosition = AppGuiSettingsDefaults().homePosition; })},
    {"HomeSecondsNaN", Do([](auto& s) { s.homePosition.fLatSeconds = kNaN; }), Do([](auto& s) { s.homePosition = AppGuiSettingsDefaults().homePosition; })},
    {"HomeSeconds60", Do([](auto& s) { s.homePosition.fLonSeconds = 60.0f; }), Do([](auto& s) { s.homePosition = AppGuiSettingsDefaults().homePosition; })},
    {"HomeMinutesNegative", Do([](auto& s) { s.homePosition.nLonMinutes = -1; }), Do([](auto& s) { s.homePosition = AppGuiSettingsDefaults().homePosition; })},
    {"HomeEdge", Do([](auto& s) { s.homePosition = DmsPosition{180, 59, 59.5f, 'W', 90, 0, 0.0f, 'N'}; }), Do([](auto& s) { s.homePosition = DmsPosition{180, 59, 59.5f, 'W', 90, 0, 0.0f, 'N'}; })},
    // Recording time and button shadow.
    {"MaxRecording0", Do([](auto& s) { s.nMaxRecordingMinutes = 0; }), Do([](auto& s) { s.nMaxRecordingMinutes = 60; })},
    {"MaxRecording61", Do([](auto& s) { s.nMaxRecordingMinutes = 61; }), Do([](auto& s) { s.nMaxRecordingMinutes = 60; })},
    {"ShadowIndex4", Do([](auto& s) { s.nPlaybackButtonShadow = 4; }), Do([](auto& s) { s.nPlaybackButtonShadow = 0; })},
    {"ShadowIndexNegative", Do([](auto& s) { s.nPlaybackButtonShadow = -1; }), Do([](auto& s) { s.nPlaybackButtonShadow = 0; })},
    // Never read: taken as stored.
    {"ReservedKept", Do([](auto& s) { s.nReserved406 = 12345; s.nSize = 99; }), Do([](auto& s) { s.nReserved406 = 12345; s.nSize = 99; })},
};

} // namespace

// The generator names each instance after its case, for example
// Cases/AppSettingsValidateTest.OutOfRangeFallsBackAndOthersAreKept/Deemphasis60.
INSTANTIATE_TEST_SUITE_P(Cases, AppSettingsValidateTest, ::testing::ValuesIn(kValidateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppSettingsValidate, DefaultsNeedOnlyThePosition)
{
    AppGuiSettings s = AppGuiSettingsDefaults();
    // The return value counts the fields validation changed.
    EXPECT_EQ(AppGuiSettingsValidate(&s), 2);   // x and y -1 -> 10
    EXPECT_EQ(RecordBytes(s), RecordBytes(LoadedDefaults()));
    // Validating a record a second time changes no field.
    EXPECT_EQ(AppGuiSettingsValidate(&s), 0);
}

TEST(AppSettingsValidate, GarbagePayloadNeverLeavesAnUnsafeRecord)
{
    // Any payload: every text ends in its array, every index is in range.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // The header is valid and declares the full length; only the payload that follows is
        // replaced.
        Bytes image = SettingsImage(AppGuiSettingsDefaults(), 1397);
        unsigned x = seed;
        for (std::size_t i = 12; i < image.size(); ++i) {
            // A linear congruential generator with fixed seeds 1 to 20, so every run tests the
            // same payloads; each byte takes bits 16 to 23 of the state.
            x = x * 1103515245u + 12345u;
            image[i] = static_cast<unsigned char>(x >> 16);
        }
        AppGuiSettings s = AppGuiSettingsDefaults();
        // Bad values do not make the file Rejected: validation repairs them and the load counts as
        // Loaded.
        ASSERT_EQ(LoadImage(image, &s), SettingsLoadResult::Loaded);
        AppGuiSettings again = s;
        // A second validation changing nothing shows that the loader's output is already within
        // every rule.
        EXPECT_EQ(AppGuiSettingsValidate(&again), 0) << seed;
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(SettingsTextTerminated(s.szChannelName[i], 64));
        EXPECT_TRUE(SettingsTextTerminated(s.szQrzPassword, 32));
        EXPECT_TRUE(SettingsTextTerminated(s.szRecordingsFolder, 512));
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_GE(+s.nAudioDevice[ch], -1);
            EXPECT_LE(+s.nAudioDevice[ch], 63);
            EXPECT_TRUE(SettingsTextTerminated(AppGuiWsjtxBlock(&s, ch)->szForwardAddr, 16));
        }
        // The flag is read as its raw byte, since any value other than 0 or 1 would be hidden by
        // reading it as a bool.
        EXPECT_LE(SettingsRawByte(&s.bShowTooltips), 1);
        EXPECT_GE(+s.nPlaybackButtonShadow, 0);
        EXPECT_LE(+s.nPlaybackButtonShadow, 3);
    }
}
