// "orvane.gst": the receiver status record and the window settings block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/settings/AppStatusFile.h"
#include "app/settings_test_util.h"

using namespace settings_test;

namespace {

// Header with the status length field, then statusBytes of the stored status
// (padded with filler past 90), then blockBytes of the block image.
Bytes StatusImage(int32_t statusLen, const GuiStatus& status, std::size_t statusBytes,
                  const AppGuiChannelSettings& block, std::size_t blockBytes)
{
    // The 12-byte header holds the 8-byte magic, followed by the status length as an int32 at
    // offset 8.
    Bytes b(12);
    std::memcpy(b.data(), "KX4GST10", 8);
    Put<int32_t>(b, 8, statusLen);
    const Bytes st = RecordBytes(status);
    // Bytes beyond the 90-byte record are 0xAB filler, so a loader that took them as status fields
    // would produce visibly wrong values.
    for (std::size_t i = 0; i < statusBytes; ++i)
        b.push_back(i < st.size() ? st[i] : 0xAB);
    const Bytes bl = RecordBytes(block);
    // The block's filler is 0xCD, so it can be told apart from status filler.
    for (std::size_t i = 0; i < blockBytes; ++i)
        b.push_back(i < bl.size() ? bl[i] : 0xCD);
    return b;
}

// The outcome of one load: the result code, both records as the loader left them, and everything
// written to stderr.
struct Loaded {
    SettingsLoadResult result;
    GuiStatus status;
    AppGuiChannelSettings block;
    std::string messages;
};

// Each load uses a fresh folder. The records start from the values the caller passes, so a test
// can tell values kept from values loaded.
Loaded LoadImage(const Bytes& image, GuiStatus status = GuiStatusDefaults(),
                 AppGuiChannelSettings block = AppGuiChannelSettingsDefaults())
{
    TempDir dir;
    WriteBytes(dir / kAppStatusFileName, image);
    Loaded out{};
    out.status = status;
    out.block = block;
    testing::internal::CaptureStderr();
    out.result = AppGuiLoadStatusFile(dir.path(), &out.status, &out.block);
    out.messages = testing::internal::GetCapturedStderr();
    return out;
}

// What the loader makes of a stored status: validated, bias off, receiver.
GuiStatus AsLoaded(GuiStatus s)
{
    // Mirrors the two overrides the loader applies to every status it returns.
    std::memset(s.biasOn, 0, sizeof(s.biasOn));
    s.nFileSource = 0;
    return s;
}

// Expected status when only the first n stored bytes are taken. With n 34, bytes 0..33 come from
// the file and the rest keep their defaults.
GuiStatus DefaultsWithPrefix(const GuiStatus& stored, std::size_t n)
{
    GuiStatus s = GuiStatusDefaults();
    std::memcpy(&s, &stored, n);
    return AsLoaded(s);
}

// Expected block when only its first n bytes are taken. nSize is set to 1928, as the loader sets
// it.
AppGuiChannelSettings BlockWithPrefix(const AppGuiChannelSettings& stored, std::size_t n)
{
    AppGuiChannelSettings b = AppGuiChannelSettingsDefaults();
    std::memcpy(&b, &stored, n);
    b.nSize = 1928;
    return b;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(AppStatusFileLayout, FieldMapCoversTheBlock)
{
    // Checks the block's field map against the full size of the struct.
    EXPECT_TRUE(SettingsFieldMapTiles(AppGuiChannelSettingsFieldMap(), sizeof(AppGuiChannelSettings)));
}

TEST(AppStatusFileLayout, BlockDefaultsFollowTheFieldMap)
{
    // Spot checks at raw offsets, so a member in the wrong place shows.
    const Bytes b = RecordBytes(AppGuiChannelSettingsDefaults());
    // nSize at offset 0 defaults to 1928, the size of the block. That matches 2030 minus 12 header
    // bytes minus 90 status bytes.
    EXPECT_EQ(Get<int32_t>(b, 0x000), 1928);
    EXPECT_EQ(Get<int32_t>(b, 0x004), 3);
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(b[0x00E + slot], 1);                                  // Tracking
        EXPECT_EQ(Get<int32_t>(b, 0x01A + 4 * slot), 1);                // step unit kHz
        EXPECT_EQ(Get<float>(b, 0x098 + 4 * slot), -160.0f);            // waterfall minimum
        EXPECT_EQ(Get<int32_t>(b, 0x344 + 4 * slot), 2);                // AGC mode
        EXPECT_EQ(Get<float>(b, 0x5C0 + 4 * slot), 28.0f);              // plasma frequency maximum
        // Each slot holds six int32 bank buttons (stride 24), so +20 is the last of them.
        EXPECT_EQ(Get<int32_t>(b, 0x680 + 24 * slot + 20), 6);          // sixth bank button
        EXPECT_EQ(Get<float>(b, 0x746 + 4 * slot), 10.0f);              // sub-spectrum dB/div
        // Each slot holds 11 int32 rows (stride 44). The loop checks each one against the default
        // row for its code.
        const int32_t rows[11] = {2, 2, 3, 4, 4, 4, 2, 0, 0, 0, 0};
        for (int code = 0; code < 11; ++code)
            EXPECT_EQ(Get<int32_t>(b, 0x3D4 + 44 * slot + 4 * code), rows[code]);
    }
}

TEST(AppStatusFileLoad, MissingFileChangesNothing)
{
    TempDir dir;
    GuiStatus s = ChangedStatus();
    AppGuiChannelSettings b = ChangedBlock();
    // A missing file leaves both records exactly as they were; unlike the other outcomes, even the
    // bias flags stay set.
    EXPECT_EQ(AppGuiLoadStatusFile(dir.path(), &s, &b), SettingsLoadResult::NotFound);
    EXPECT_EQ(RecordBytes(s), RecordBytes(ChangedStatus()));
    EXPECT_EQ(RecordBytes(b), RecordBytes(ChangedBlock()));
}

TEST(AppStatusFileLoad, WrongMagicKeepsTheRecordsButClearsTheBias)
{
    Bytes image = StatusImage(90, ChangedStatus(), 90, ChangedBlock(), 1928);
    // Changing one byte of the magic is enough for the file to be rejected.
    image[6] = '2';   // "KX4GST20"
    GuiStatus live = GuiStatusDefaults();
    live.biasOn[2] = live.biasOn[3] = 1;
    const Loaded r = LoadImage(image, live);
    EXPECT_EQ(r.result, SettingsLoadResult::Rejected);
    EXPECT_NE(r.messages.find("orvane.gst"), std::string::npos);
    // The live records started at their defaults, so after rejection only the cleared bias flags
    // differ from the starting state.
    EXPECT_EQ(RecordBytes(r.status), RecordBytes(AsLoaded(GuiStatusDefaults())));
    EXPECT_EQ(RecordBytes(r.block), RecordBytes(AppGuiChannelSettingsDefaults()));
}

TEST(AppStatusFileLoad, StatusLengthRules)
{
    const GuiStatus changed = ChangedStatus();
    const AppGuiChannelSettings block = ChangedBlock();

    // 120: 90 bytes are taken, 30 skipped, and the block follows them.
    {
        // The image stores all 120 bytes. The 30 bytes past the record are filler, and the block
        // must be found after them.
        const Loaded r = LoadImage(StatusImage(120, changed, 120, block, 1928));
        EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
        EXPECT_EQ(RecordBytes(r.status), RecordBytes(AsLoaded(changed)));
        EXPECT_EQ(RecordBytes(r.block), RecordBytes(block));
    }
    // 34: the stored enables, the default rate index, frequencies and
    // calibration; the block starts right after the 34 bytes.
    {
        // Bytes 0..33 come from the file, and the block is read starting at offset 12 + 34.
        const Loaded r = LoadImage(StatusImage(34, changed, 34, block, 1928));
        EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
        EXPECT_EQ(RecordBytes(r.status), RecordBytes(DefaultsWithPrefix(changed, 34)));
        EXPECT_EQ(+r.status.hf12Enable, 1);
        EXPECT_EQ(+r.status.vhf1Enable, 1);
        EXPECT_EQ(+r.status.srchanidx, 3);
        EXPECT_EQ(+r.status.dDDCFreq[2], 98200000.0);
        EXPECT_EQ(+r.status.dFreqCalFactor, 1.0);
        EXPECT_EQ(RecordBytes(r.block), RecordBytes(block));
    }
    // 42 ends inside the first frequency (38..45): it keeps its default
    // rather than a mixture of stored and default bytes.
    {
        // The double at 38..45 would be only half read with 42 bytes, so it is not taken at all
        // and the prefix stops at 38.
        const Loaded r = LoadImage(StatusImage(42, changed, 42, block, 1928));
        EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
        EXPECT_EQ(RecordBytes(r.status), RecordBytes(DefaultsWithPrefix(changed, 38)));
        EXPECT_EQ(+r.status.srchanidx, 2);
        EXPECT_EQ(+r.status.dDDCFreq[0], 14150000.0);
        EXPECT_EQ(RecordBytes(r.block), RecordBytes(block));
    }
    // 0: nothing can be read; the block is not reached.
    {
        // A length of 0 is Truncated. Status and block both end up at their defaults, with the
        // bias cleared.
        const Loaded r = LoadImage(StatusImage(0, changed, 0, block, 1928));
        EXPECT_EQ(r.result, SettingsLoadResult::Truncated);
        EXPECT_EQ(RecordBytes(r.status), RecordBytes(AsLoaded(GuiStatusDefaults())));
        EXPECT_EQ(RecordBytes(r.block), RecordBytes(AppGuiChannelSettingsDefaults()));
    }
    // 5000 and -1: 90 bytes are taken; the skip runs past the end, so the
    // block keeps its values.
    for (int32_t len : {5000, -1}) {
        // The image holds only 90 status bytes, so skipping to the stated length consumes the
        // block and runs off the end of the file.
        const Loaded r = LoadImage(StatusImage(len, changed, 90, block, 1928));
        EXPECT_EQ(r.result, SettingsLoadResult::Truncated) << len;
        EXPECT_EQ(RecordBytes(r.status), RecordBytes(AsLoaded(changed))) << len;
        EXPECT_EQ(RecordBytes(r.block), RecordBytes(AppGuiChannelSettingsDefaults())) << len;
    }
    // A file that ends inside the status record: the status keeps its values.
    {
        // The file ends 60 bytes into the status and has no block.
        const Loaded r = LoadImage(StatusImage(90, changed, 60, block, 0), ChangedStatus());
        EXPECT_EQ(r.result, SettingsLoadResult::Truncated);
        EXPECT_EQ(RecordBytes(r.status), RecordBytes(AsLoaded(ChangedStatus())));
    }
}

TEST(AppStatusFileLoad, BiasIsAlwaysOffAndFileModeIsNeverRestored)
{
    GuiStatus stored = ChangedStatus();
    // All four bias flags are on and the source is 1, so both overrides are tested.
    std::memset(stored.biasOn, 1, 4);
    stored.nFileSource = 1;
    const Loaded r = LoadImage(StatusImage(90, stored, 90, ChangedBlock(), 1928));
    EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(+r.status.biasOn[i], 0);
    EXPECT_EQ(+r.status.nFileSource, 0);
    // Other stored fields still load normally.
    EXPECT_EQ(+r.status.vhf1PreampOn, 1);

    // The writer stores the source as the receiver whatever the live record says.
    TempDir dir;
    AppGuiChannelSettings block = ChangedBlock();
    ASSERT_TRUE(AppGuiSaveStatusFile(dir.path(), stored, &block));
    const Bytes image = ReadBytes(dir / kAppStatusFileName);
    ASSERT_EQ(image.size(), 2030u);
    // At record offset 70 the source is stored as 0, while the live record says 1. The status
    // length at offset 8 is 90.
    EXPECT_EQ(Get<int32_t>(image, 12 + 70), 0);
    EXPECT_EQ(Get<int32_t>(image, 8), 90);
    EXPECT_EQ(image[12 + 86], 1);   // the bias is saved; only reading clears it
}

TEST(AppStatusFileLoad, StoredStatusIsValidated)
{
    GuiStatus stored = ChangedStatus();
    // Three invalid fields: an out-of-range index, a NaN frequency and a negative attenuator
    // index.
    stored.srchanidx = 9;
    stored.dDDCFreq[1] = std::numeric_limits<double>::quiet_NaN();
    stored.nHf2AttIdx = -1;
    const Loaded r = LoadImage(StatusImage(90, stored, 90, ChangedBlock(), 1928));
    GuiStatus expected = ChangedStatus();
    expected.srchanidx = 3;
    // Each invalid field gets its default, and every other field keeps the stored value.
    expected.dDDCFreq[1] = 14150000.0;
    expected.nHf2AttIdx = 0;
    EXPECT_EQ(RecordBytes(r.status), RecordBytes(AsLoaded(expected)));
}

TEST(AppStatusFileLoad, BlockLengthRules)
{
    const GuiStatus status = ChangedStatus();
    // 600: the first 600 bytes; the rest keeps its values; own size 1928.
    {
        AppGuiChannelSettings stored = ChangedBlock();
        // nSize is taken as the stored block length.
        stored.nSize = 600;
        const Loaded r = LoadImage(StatusImage(90, status, 90, stored, 1928));
        EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
        EXPECT_EQ(RecordBytes(r.block), RecordBytes(BlockWithPrefix(stored, 600)));
        EXPECT_EQ(+r.block.nSize, 1928);
        // memFilterMode[4] is at 0x2E4 + 16 = 756, past byte 600, so it keeps the value the block
        // started with.
        EXPECT_EQ(+r.block.memFilterMode[4], 1);   // 0x2E4 + 16 lies past 600
        EXPECT_EQ(+r.block.dabService[0][5], 0x1234);
    }
    // 5000: 1928 bytes are read; what follows is ignored.
    {
        AppGuiChannelSettings stored = ChangedBlock();
        stored.nSize = 5000;
        // The image holds 2500 block bytes, but the read stops at 1928.
        const Loaded r = LoadImage(StatusImage(90, status, 90, stored, 2500));
        EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
        EXPECT_EQ(RecordBytes(r.block), RecordBytes(ChangedBlock()));
    }
    // 0 and -1 (as unsigned, above 1928).
    {
        AppGuiChannelSettings stored = ChangedBlock();
        stored.nSize = 0;
        const Loaded r0 = LoadImage(StatusImage(90, status, 90, stored, 1928));
        // A zero length reads nothing, so the block stays at its defaults.
        EXPECT_EQ(RecordBytes(r0.block), RecordBytes(AppGuiChannelSettingsDefaults()));
        stored.nSize = -1;
        const Loaded r1 = LoadImage(StatusImage(90, status, 90, stored, 1928));
        // -1 is read as a huge unsigned length and capped at 1928, so the whole stored block is
        // taken. nSize still comes back as 1928.
        EXPECT_EQ(RecordBytes(r1.block), RecordBytes(ChangedBlock()));
    }
    // Block shorter than its length says: the complete fields are taken, the
    // one that the end of file cuts keeps its value.
    {
        AppGuiChannelSettings stored = ChangedBlock();
        stored.refLevel[0] = -30.123f;
        // The file ends 2 bytes into refLevel[0], which starts at 0x04A. So 74 bytes are complete
        // and that float is cut.
        const Loaded r = LoadImage(StatusImage(90, status, 90, stored, 0x04A + 2));
        EXPECT_EQ(r.result, SettingsLoadResult::Truncated);
        EXPECT_NE(r.messages.find("truncated"), std::string::npos);
        EXPECT_EQ(RecordBytes(r.block), RecordBytes(BlockWithPrefix(stored, 0x04A)));
        EXPECT_EQ(+r.block.refLevel[0], -10.0f);
        EXPECT_EQ(+r.block.levelUnit[3], 3);
        EXPECT_EQ(RecordBytes(r.status), RecordBytes(AsLoaded(status)));
    }
    // No block at all.
    {
        // Two block bytes are not even enough for the 4-byte size field, so the block the caller
        // passed stays exactly as it was.
        const Loaded r = LoadImage(StatusImage(90, status, 90, ChangedBlock(), 2), status, ChangedBlock());
        EXPECT_EQ(r.result, SettingsLoadResult::Truncated);
        EXPECT_EQ(RecordBytes(r.block), RecordBytes(ChangedBlock()));
    }
}

TEST(AppStatusFileLoad, BlockIsValidatedFieldByField)
{
    // Each invalid field must be replaced by its own default while every other field keeps its
    // stored value.
    AppGuiChannelSettings stored = ChangedBlock();
    stored.nStyleIndex = 9;
    stored.ifBwRow[1][3] = 7;
    stored.ifBwRow[3][10] = -1;
    stored.refLevel[2] = kNaN;
    stored.subRefLevel[5] = -kInf;
    stored.geoLevelRange[APP_GEO_HMF2_MAX][4] = kInf;
    AppGuiChannelSettings expected = ChangedBlock();
    expected.nStyleIndex = 3;
    expected.ifBwRow[1][3] = 4;    // default row for code 4
    expected.ifBwRow[3][10] = 0;   // default row for code 11
    expected.refLevel[2] = -10.0f;
    expected.subRefLevel[5] = -10.0f;
    expected.geoLevelRange[APP_GEO_HMF2_MAX][4] = 1000.0f;
    const Loaded r = LoadImage(StatusImage(90, ChangedStatus(), 90, stored, 1928));
    EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
    EXPECT_EQ(RecordBytes(r.block), RecordBytes(expected));

    // -1, 9 and 1000 lie outside 0..8, so the validator replaces them with 3 and returns 1.
    for (int32_t style : {-1, 9, 1000}) {
        AppGuiChannelSettings b = ChangedBlock();
        b.nStyleIndex = style;
        EXPECT_EQ(AppGuiChannelSettingsValidate(&b), 1);
        EXPECT_EQ(+b.nStyleIndex, 3);
    }
    // 0 and 8 are the ends of the valid range, and the validator accepts them without change.
    for (int32_t style : {0, 8}) {
        AppGuiChannelSettings b = ChangedBlock();
        b.nStyleIndex = style;
        EXPECT_EQ(AppGuiChannelSettingsValidate(&b), 0);
    }
}

TEST(AppStatusFileLoad, GarbageAfterTheMagicNeverLeavesAnUnsafeRecord)
{
    // Twenty fixed seeds drive a linear congruential generator, and the top byte of each state
    // fills one byte of the image. The garbage is therefore the same on every run.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Bytes image(12 + 90 + 1928);
        unsigned x = seed;
        for (auto& c : image) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<unsigned char>(x >> 24);
        }
        // The magic and both lengths are valid, so the loader reads every field and only the field
        // values are random.
        std::memcpy(image.data(), "KX4GST10", 8);
        Put<int32_t>(image, 8, 90);
        Put<int32_t>(image, 12 + 90, 1928);
        const Loaded r = LoadImage(image);
        EXPECT_EQ(r.result, SettingsLoadResult::Loaded);
        GuiStatus s = r.status;
        // Validating again finds nothing to correct, so the loader already left every field in
        // range.
        EXPECT_EQ(GuiStatusValidate(&s), 0) << seed;
        AppGuiChannelSettings b = r.block;
        EXPECT_EQ(AppGuiChannelSettingsValidate(&b), 0) << seed;
    }
}

TEST(AppStatusFileWrite, BlockSizeIsForcedBeforeWriting)
{
    TempDir dir;
    AppGuiChannelSettings block = ChangedBlock();
    // An nSize of 12 in the caller's block is overwritten with 1928 through the pointer.
    block.nSize = 12;
    ASSERT_TRUE(AppGuiSaveStatusFile(dir.path(), ChangedStatus(), &block));
    EXPECT_EQ(+block.nSize, 1928);
    const Bytes image = ReadBytes(dir / kAppStatusFileName);
    ASSERT_EQ(image.size(), 2030u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 8), "KX4GST10");
    // Offset 102 is 12 + 90, where the block's size field begins.
    EXPECT_EQ(Get<int32_t>(image, 102), 1928);

    // Written and read back, the block is unchanged.
    GuiStatus s = GuiStatusDefaults();
    AppGuiChannelSettings b = AppGuiChannelSettingsDefaults();
    EXPECT_EQ(AppGuiLoadStatusFile(dir.path(), &s, &b), SettingsLoadResult::Loaded);
    EXPECT_EQ(RecordBytes(b), RecordBytes(ChangedBlock()));
    EXPECT_EQ(RecordBytes(s), RecordBytes(AsLoaded(ChangedStatus())));
}
