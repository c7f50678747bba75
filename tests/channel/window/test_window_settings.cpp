// A channel window's settings slot read and written back, against an
// independent model of the load rules (window_settings_model.py) on a block
// with awkward values in every slot.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "channel/window/ChannelWindowSettings.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ChannelWindowSettings, EverySlotReadAndWrittenBackAsTheModelSays)
{
    const std::string dir = testing::TempDir();
    const std::string in = dir + "/window_settings_in.bin", expected = dir + "/window_settings_expected.bin";
    const std::string cmd = std::string(ORVANE_PYTHON) + " " + ORVANE_TEST_SOURCE_DIR +
                            "/window_settings_model.py " + in + " " + expected;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<uint8_t> src = ReadAll(in), want = ReadAll(expected);
    ASSERT_EQ(src.size(), sizeof(AppGuiChannelSettings));
    ASSERT_EQ(want.size(), sizeof(AppGuiChannelSettings));

    AppGuiChannelSettings block;
    std::memcpy(&block, src.data(), sizeof block);
    // The windows are deleted, and save, in slot order.
    for (int slot = 0; slot < kAppWindowSlots; ++slot) {
        ChannelWindowSettings w;
        w.Load(block, slot);
        w.Save(block, slot);
    }
    const auto* got = reinterpret_cast<const uint8_t*>(&block);
    for (std::size_t i = 0; i < sizeof block; ++i)
        EXPECT_EQ(got[i], want[i]) << "byte 0x" << std::hex << i;
}

TEST(ChannelWindowSettings, LoadRules)
{
    AppGuiChannelSettings b = AppGuiChannelSettingsDefaults();
    b.stepUnit[1] = 1;
    b.stepValue[1] = 7.0f;  // not a kHz step
    b.audioVolume[1] = -80.0f;
    b.bankId[1][0] = 0;
    for (int i = 1; i < 6; ++i)
        b.bankId[1][i] = i;
    b.wsjtxTimeoutMin[1] = 7.0f;
    b.geoBrowseStepMin[1] = 180.0f;
    b.dabService[2][5] = 0x1234;  // VHF 1 & 2's own record
    b.dabService[0][5] = 0x9999;  // VHF 1's
    ChannelWindowSettings w;
    w.Load(b, 1);
    EXPECT_EQ(w.stepIndex, 0);
    EXPECT_EQ(w.stepValue, 1.0);
    EXPECT_EQ(w.audioVolume, -50.0f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w.bankId[i], i + 1);
    EXPECT_EQ(w.wsjtxTimeoutIndex, -1);
    EXPECT_EQ(w.geoBrowseStepIndex, 4);
    for (int k = 0; k < kAppDabServiceEntries; ++k)
        EXPECT_EQ(w.dabService[k], 0);  // HF windows have no DAB record

    ChannelWindowSettings pair;
    pair.Load(b, ChannelWindowSlot(2, true));
    EXPECT_EQ(pair.dabService[5], 0x1234);
    EXPECT_EQ(ChannelWindowSlot(0, true), 4);
    EXPECT_EQ(ChannelWindowSlot(2, false), 2);
}

// Bank ids from a file: a 0 raises all six by one; an id that is then no
// bank's (below 1, or beyond the 32-bit range) becomes its button's default.
TEST(ChannelWindowSettings, BankIdsComeInRange)
{
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    struct Case {
        int32_t stored[6];
        int32_t loaded[6];
    } cases[] = {
        {{0, kMax, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}},
        {{kMax, 0, kMax - 1, 200, 201, 202}, {1, 1, kMax, 201, 202, 203}},
        {{kMax, kMax, 7, 8, 9, 10}, {kMax, kMax, 7, 8, 9, 10}},
        {{-1, kMin, -7, 100, 101, 102}, {1, 2, 3, 100, 101, 102}},
        {{-1, 0, kMin, 1, 2, 3}, {1, 1, 3, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        AppGuiChannelSettings b = AppGuiChannelSettingsDefaults();
        std::memcpy(b.bankId[3], c.stored, sizeof c.stored);
        ChannelWindowSettings w;
        w.Load(b, 3);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(w.bankId[i], c.loaded[i]) << "stored " << c.stored[0] << " " << c.stored[1] << ", button " << i;
        w.Save(b, 3);
        EXPECT_EQ(std::memcmp(b.bankId[3], c.loaded, sizeof c.loaded), 0);
    }
}

}  // namespace
