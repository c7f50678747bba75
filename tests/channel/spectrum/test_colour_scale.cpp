// Colour table and level lookup against an independent float32 model
// (colour_scale_reference.py).
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/ReferenceScript.h"
#include "ui/plot/ColorScale.h"

namespace {

// Two keys, opaque black to opaque white; the grey palette and the index tests both use it.
const float kGrey[2][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}};

// The script runs once per test process (function-local static), and each test filters its output
// by the line's first word.
const std::vector<std::string>& Reference()
{
    static const std::vector<std::string> lines = RunReferenceScript("colour_scale_reference.py");
    return lines;
}

// The range and keys are set before Build, so the table the tests read is built from them.
ColorScale MakeScale(float mx, float mn, int keyCount, const float (*keys)[4])
{
    ColorScale s;
    s.maximum = mx;
    s.minimum = mn;
    s.keyCount = keyCount;
    s.keys = keys;
    s.Build();
    return s;
}

TEST(ColourScale, EveryEntryOfEveryPaletteMatchesTheFloat32Model)
{
    // All four palettes share the range 20 down to -160, the one the reference script's table
    // lines are compared against.
    std::map<std::string, ColorScale> scales = {
        {"bluetored", MakeScale(20, -160, WaterfallPalette(0).keyCount, WaterfallPalette(0).keys)},
        {"blue", MakeScale(20, -160, WaterfallPalette(1).keyCount, WaterfallPalette(1).keys)},
        {"yellow", MakeScale(20, -160, WaterfallPalette(2).keyCount, WaterfallPalette(2).keys)},
        {"grey", MakeScale(20, -160, 2, kGrey)},
    };
    int checked = 0;
    // Each "table" line holds a palette name, an entry index and the expected packed colour in
    // hex.
    for (const std::string& l : LinesOfKind(Reference(), "table")) {
        std::istringstream in(l);
        std::string name, hex;
        int i = -1;
        in >> name >> i >> hex;
        ASSERT_TRUE(scales.count(name)) << l;
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 256);
        EXPECT_EQ(scales[name].table[i], static_cast<uint32_t>(std::stoul(hex, nullptr, 16))) << name << " " << i;
        ++checked;
    }
    // Four palettes times 256 entries, so the reference must have covered every entry of every
    // table.
    EXPECT_EQ(checked, 4 * 256);
    EXPECT_STREQ(WaterfallPalette(0).name, "Blue to Red");
    EXPECT_STREQ(WaterfallPalette(1).name, "Blue");
    EXPECT_STREQ(WaterfallPalette(2).name, "Yellow");
}

TEST(ColourScale, LevelsIndexAsTheModelWithClampingAndTruncation)
{
    int checked = 0;
    for (const std::string& l : LinesOfKind(Reference(), "index")) {
        std::istringstream in(l);
        std::string smx, smn, slv;
        int k = 0;
        in >> smx >> smn >> slv >> k;
        const ColorScale s = MakeScale(std::stof(smx), std::stof(smn), 2, kGrey);
        // The script writes the infinities as text, so they are turned into float infinities here.
        const float level = slv == "inf" ? std::numeric_limits<float>::infinity()
                            : slv == "-inf" ? -std::numeric_limits<float>::infinity()
                                            : std::stof(slv);
        EXPECT_EQ(s.Index(level), k) << l;
        ++checked;
    }
    // Guards against the reference producing too few index lines for the loop to test anything.
    EXPECT_GT(checked, 800);
}

TEST(ColourScale, NotANumberAndDegenerateRangesGiveOpaqueBlack)
{
    const ColorScale s = MakeScale(20, -160, 2, kGrey);
    // NaN has no index (-1) and draws as opaque black.
    EXPECT_EQ(s.Color(std::numeric_limits<float>::quiet_NaN()), kColorOpaqueBlack);
    EXPECT_EQ(s.Index(std::numeric_limits<float>::quiet_NaN()), -1);
    // Maximum equal to minimum: an infinite scale, every product 0 x inf.
    const ColorScale flat = MakeScale(-50, -50, 2, kGrey);
    EXPECT_EQ(flat.Color(-50.0f), kColorOpaqueBlack);
    EXPECT_EQ(flat.Color(10.0f), kColorOpaqueBlack);
    EXPECT_EQ(flat.Color(-100.0f), kColorOpaqueBlack);
    // A lone key: every entry is that key, nothing past it is read.
    const float one[1][4] = {{10, 20, 30, 255}};
    const ColorScale single = MakeScale(0, -100, 1, one);
    // Key {10, 20, 30, 255} packs as 0xFF1E140A: red in the low byte (0x0A), then green, blue and
    // alpha (0xFF) in the high byte.
    for (uint32_t e : single.table)
        EXPECT_EQ(e, 0xFF1E140Au);
}

}  // namespace
