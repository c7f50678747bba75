// The emulated board's stand-ins in a run folder: written where missing, each
// with the placeholder mark within its first bytes; the board maker's files
// are never replaced; unmarked stand-ins of earlier builds are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/TestImages.h"

#include "app/settings_test_util.h"

namespace {

namespace fs = std::filesystem;

const char* const kNames[4] = {"qd310_v13_00_00.img", "qd310_v12_noeeprom.img", "top_qd310_250p.bin",
                               "top_qd310_200p.bin"};

std::string readAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// The text followed by n fill bytes.
std::string padded(std::string_view text, size_t n, char fill)
{
    std::string s(text);
    s.append(n, fill);
    return s;
}

std::string asText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The firmware stand-in of earlier builds, derived here on its own: the
// unmarked test records (the generator's pattern of seeds 1 and 2) in one
// image.
std::string earlierFirmware()
{
    auto pattern = [](uint32_t size, uint32_t seed) {
        std::vector<uint8_t> v(size);
        uint32_t s = seed * 2654435761u + 1;
        for (uint32_t i = 0; i < size; ++i) {
            s = s * 1664525u + 1013904223u;
            v[i] = static_cast<uint8_t>(s >> 24);
        }
        return v;
    };
    return asText(
        BuildFirmwareImage({{0x40003000u, pattern(10000, 1)}, {0x40010000u, pattern(256, 2)}}, 0x40003000u));
}

class TestImagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()) << "no scratch folder"; }
    settings_test::TempDir tmp;
    const fs::path& dir = tmp.path();
};

TEST_F(TestImagesTest, EveryStandInCarriesTheMark)
{
    ASSERT_EQ(WriteTestImages(dir.string(), false), 4);
    for (const char* name : kNames) {
        const std::string bytes = readAll(dir / name);
        EXPECT_NE(bytes.substr(0, 64).find("ORVANE PLACEHOLDER"), std::string::npos) << name;
    }
    EXPECT_EQ(readAll(dir / kNames[0]).substr(0, 2), "CY");
    EXPECT_EQ(WriteTestImages(dir.string(), false), 0) << "nothing left to write";
}

TEST_F(TestImagesTest, KeepsTheMakersFilesAndReplacesEarlierStandIns)
{
    const struct {
        const char* what;
        std::string contents;
        bool replaced;
    } cases[] = {
        {"maker's firmware", padded("CY\x1c\xb0", 200, '\x11'), false},
        {"maker's bitstream", padded("", 700, '\x5a'), false},
        {"a file naming the earlier text later on", padded("x", 100, 'x').append("ORVANE TEST BITSTREAM"), false},
        {"a firmware image opening like the earlier one, cut short", earlierFirmware().substr(0, 63), false},
        {"earlier firmware stand-in", earlierFirmware(), true},
        {"earlier bitstream stand-in", padded("ORVANE TEST BITSTREAM 250 MHZ", 971, '\x07'), true},
        {"earlier 200 MHz bitstream as written", asText(EarlierTestBitstream(1300, 200)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(WriteTestImages(dir.string(), true), 4);
        writeAll(dir / kNames[2], c.contents);
        EXPECT_EQ(WriteTestImages(dir.string(), false), c.replaced ? 1 : 0);
        const std::string now = readAll(dir / kNames[2]);
        EXPECT_EQ(now == c.contents, !c.replaced);
        if (c.replaced) {
            EXPECT_NE(now.substr(0, 64).find("ORVANE PLACEHOLDER"), std::string::npos);
        }
    }
}

TEST(EarlierStandIns, RebuiltByteForByte)
{
    EXPECT_EQ(asText(EarlierTestFirmwareImage()), earlierFirmware());
    const std::string bitstream = asText(EarlierTestBitstream(1000, 250));
    EXPECT_EQ(bitstream.size(), 1000u);
    EXPECT_EQ(bitstream.substr(0, 29), "ORVANE TEST BITSTREAM 250 MHZ");
    const size_t markedText = std::string_view("ORVANE PLACEHOLDER BITSTREAM 250 MHZ").size();
    EXPECT_EQ(bitstream.substr(markedText), asText(BuildTestBitstream(1000, 250)).substr(markedText))
        << "the same fill after the text";
}

}  // namespace
