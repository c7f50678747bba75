// The style blocks of the style files and the extended colour table: the
// file layout, the mapping to the live records, and the checks that keep a
// bad value out of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "app/style/AppGuiStyle.h"
#include "app/style/AppGuiStyleRecord.h"

namespace {

// Shared values for the rejection cases.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// --------------------------------------------------------- colour table

TEST(ColorTable, NamesOfEveryEntry)
{
    // Table entries 0 to 54 are library colours, 55 to 77 program colours, and 78 to 102 spare
    // entries named "Unknown"; 103 and negative indexes are outside the table and get the same
    // name.
    const std::pair<int, const char*> cases[] = {
        {0, "Text"},
        {2, "Window Background"},
        {13, "Menu Bar Background"},
        {37, "Tab Unfocused Active"},
        {38, "Docking Preview"},
        {39, "Docking Empty Background"},
        {40, "Plot Lines"},
        {54, "Modal Window Dim Background"},
        {AppGuiCol_AppBackground, "App Background"},
        {AppGuiCol_CursorBandwidthInfo, "Cursor/Bandwidth Info"},
        {AppGuiCol_PlaybackButtonMarkedActive, "Playback Button Marked Active"},
        {78, "Unknown"},
        {102, "Unknown"},
        {103, "Unknown"},
        {-1, "Unknown"},
    };
    for (auto [i, name] : cases)
        EXPECT_STREQ(AppGuiGetStyleColorName(i), name) << i;
    EXPECT_EQ(AppGuiCol_AppBackground, 55);
    EXPECT_EQ(AppGuiCol_PlaybackButtonMarkedActive, 77);
    EXPECT_EQ(AppGuiCol_COUNT, 103);
}

TEST(ColorTable, LibraryColoursMapByName)
{
    int mapped = 0;
    // Each library entry of the table must map to the GUI library's colour of the same name, and
    // back again.
    for (int t = 0; t < kAppGuiLibraryColors; ++t) {
        const int c = AppGuiTableToImGuiCol(t);
        // The two docking entries have no GUI library colour in this build and map to -1.
        if (t == kAppGuiTableDockingPreview || t == kAppGuiTableDockingEmptyBg) {
            EXPECT_EQ(c, -1) << t;
            continue;
        }
        ASSERT_GE(c, 0) << AppGuiLibraryColorId(t);
        EXPECT_STREQ(ImGui::GetStyleColorName(c), AppGuiLibraryColorId(t));
        EXPECT_EQ(AppGuiImGuiColToTable(c), t);
        ++mapped;
    }
    // Every library entry except the two docking ones maps, and the count must equal the GUI
    // library's colour count, so no library colour lacks a table entry.
    EXPECT_EQ(mapped, ImGuiCol_COUNT) << "every colour of this build has its entry";
    // Numbers shift after the docking colours.
    EXPECT_EQ(AppGuiTableToImGuiCol(37), ImGuiCol_TabUnfocusedActive);
    EXPECT_EQ(AppGuiTableToImGuiCol(40), ImGuiCol_PlotLines);
    EXPECT_EQ(AppGuiTableToImGuiCol(54), ImGuiCol_ModalWindowDimBg);
    // Entry 55 is the first program colour, so it has no GUI library number; the library's own
    // count has no table entry.
    EXPECT_EQ(AppGuiTableToImGuiCol(55), -1);
    EXPECT_EQ(AppGuiImGuiColToTable(ImGuiCol_COUNT), -1);
}

// Slots for library entries point into the library record's Colors, the docking entries into the
// extension's library part, and program and spare entries into the extension's Colors at index
// minus 55, so 102 maps to Colors[47].
TEST(ColorTable, SlotsPointIntoTheRightRecord)
{
    ImGuiStyle gui;
    AppGuiStyleExt ext = AppGuiStyleExtDefaults();
    EXPECT_EQ(AppGuiStyleColorSlot(gui, ext, 2), &gui.Colors[ImGuiCol_WindowBg]);
    EXPECT_EQ(AppGuiStyleColorSlot(gui, ext, 41), &gui.Colors[ImGuiCol_PlotLinesHovered]);
    EXPECT_EQ(AppGuiStyleColorSlot(gui, ext, 38), &ext.lib.DockingPreview);
    EXPECT_EQ(AppGuiStyleColorSlot(gui, ext, 39), &ext.lib.DockingEmptyBg);
    EXPECT_EQ(AppGuiStyleColorSlot(gui, ext, 55), &ext.Colors[0]);
    EXPECT_EQ(AppGuiStyleColorSlot(gui, ext, 102), &ext.Colors[47]);
    EXPECT_EQ(AppGuiStyleColorSlot(gui, ext, 103), nullptr);
    EXPECT_EQ(AppGuiStyleColorSlot(gui, ext, -1), nullptr);
}

TEST(ColorTable, LiveColoursOfBothNumberings)
{
    ImGui::CreateContext();
    // Binds the live lookup to this context's style and to the global extension record, so the
    // colour getters below read the values set next.
    AppGuiBindLiveStyles();
    ImGui::GetStyle().Colors[ImGuiCol_Text] = ImVec4(0.1f, 0.2f, 0.3f, 1.0f);
    // Program colours live in the extension record at their table index minus
    // AppGuiCol_AppBackground (55).
    appGuiStyleExt.Colors[AppGuiCol_NotifyText - AppGuiCol_AppBackground] = ImVec4(0.4f, 0.5f, 0.6f, 0.5f);
    const ImVec4 text = AppGuiGetColorVec4(ImGuiCol_Text);
    EXPECT_FLOAT_EQ(text.z, 0.3f);
    const ImVec4 notify = AppGuiGetColorVec4(AppGuiCol_NotifyText);
    EXPECT_FLOAT_EQ(notify.x, 0.4f);
    EXPECT_FLOAT_EQ(notify.w, 0.5f);
    // Neither a library nor a program colour: magenta, never a stray read.
    for (int bad : {-1, 53, 54, 103, 1000}) {
        const ImVec4 c = AppGuiGetColorVec4(bad);
        EXPECT_EQ(c.x, 1.0f) << bad;
        EXPECT_EQ(c.y, 0.0f) << bad;
    }
    ImGui::GetStyle().Alpha = 0.5f;
    // The packed colour scales the colour's alpha by the style Alpha: 0.5 × 0.5 = 0.25, and 0.25 ×
    // 255 + 0.5 = 64.25, which truncates to 64.
    EXPECT_EQ(AppGuiGetColorU32(AppGuiCol_NotifyText) >> IM_COL32_A_SHIFT, static_cast<ImU32>(0.25f * 255 + 0.5f));
    EXPECT_EQ(&ImGui::GetStyleExt(), &appGuiStyleExt.lib);
    ImGui::DestroyContext();
    // The live pointers and the global extension record are reset so later tests start unbound and
    // with default values.
    pLiveImGuiStyle = nullptr;
    ImGuiCompat::gStyleExt = nullptr;
    appGuiStyleExt = AppGuiStyleExtDefaults();
}

// ------------------------------------------------------------ the layout

struct Span {
    uint32_t offset, size;
};

// Each byte of the block records which field owns it; a second owner is an overlap, and afterwards
// only byte 211 may be left without an owner.
TEST(GuiBlockLayout, FieldsTileTheBlockExceptOnePaddingByte)
{
    std::vector<int> owner(kAppGuiStyleBlockSize, -1);
    for (int i = 0; i < AppGuiStyleFieldCount(); ++i) {
        const AppGuiStyleFieldInfo f = AppGuiStyleField(i);
        ASSERT_NE(f.name, nullptr);
        ASSERT_LE(f.offset + f.size, kAppGuiStyleBlockSize) << f.name;
        for (uint32_t b = f.offset; b < f.offset + f.size; ++b) {
            EXPECT_EQ(owner[b], -1) << f.name << " overlaps at " << b;
            owner[b] = i;
        }
    }
    std::vector<uint32_t> free;
    for (uint32_t b = 0; b < kAppGuiStyleBlockSize; ++b)
        if (owner[b] < 0)
            free.push_back(b);
    EXPECT_EQ(free, std::vector<uint32_t>{211});
}

// Colour entries are 16 bytes each from offset 220, so entry 38 is at 828 and entry 55 at 1100;
// the 103 entries end at 220 + 1648 = 1868, where HoverStationaryDelay begins, and the last field
// at 1884 ends the 1888-byte block.
TEST(GuiBlockLayout, OffsetsOfTheNamedFields)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"Alpha", 0},
        {"WindowPadding", 8},
        {"WindowMenuButtonPosition", 40},
        {"FramePadding", 60},
        {"CellPadding", 92},
        {"TabMinWidthForCloseButton", 144},
        {"ColorButtonPosition", 148},
        {"SeparatorTextBorderSize", 168},
        {"SeparatorTextPadding", 180},
        {"DisplaySafeAreaPadding", 196},
        {"AntiAliasedFill", 210},
        {"CircleTessellationMaxError", 216},
        {"Text", 220},
        {"Docking Preview", 220 + 38 * 16},
        {"App Background", 220 + 55 * 16},
        {"HoverStationaryDelay", 1868},
        {"HoverFlagsForTooltipNav", 1884},
    };
    for (auto [name, offset] : cases) {
        bool found = false;
        for (int i = 0; i < AppGuiStyleFieldCount(); ++i) {
            const AppGuiStyleFieldInfo f = AppGuiStyleField(i);
            if (std::strcmp(f.name, name) == 0) {
                EXPECT_EQ(f.offset, offset) << name;
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << name;
    }
}

// The same tiling check for the 516-byte plot block, where only its last byte, 515, has no owner.
TEST(PlotBlockLayout, FieldsTileTheBlockExceptOnePaddingByte)
{
    std::vector<int> owner(kAppPlotStyleBlockSize, -1);
    for (int i = 0; i < AppPlotStyleFieldCount(); ++i) {
        const AppGuiStyleFieldInfo f = AppPlotStyleField(i);
        ASSERT_NE(f.name, nullptr);
        ASSERT_LE(f.offset + f.size, kAppPlotStyleBlockSize) << f.name;
        for (uint32_t b = f.offset; b < f.offset + f.size; ++b) {
            EXPECT_EQ(owner[b], -1) << f.name << " overlaps at " << b;
            owner[b] = i;
        }
    }
    std::vector<uint32_t> free;
    for (uint32_t b = 0; b < kAppPlotStyleBlockSize; ++b)
        if (owner[b] < 0)
            free.push_back(b);
    EXPECT_EQ(free, std::vector<uint32_t>{515});
}

// ------------------------------------------------------- encode / decode

float GetF(const AppGuiStyleBlock& b, uint32_t off)
{
    float v;
    std::memcpy(&v, b + off, 4);
    return v;
}

TEST(GuiBlock, EncodesTheLiveRecordsWhereTheFileHasThem)
{
    ImGuiStyle gui;
    AppGuiStyleExt ext = AppGuiStyleExtDefaults();
    gui.Alpha = 0.75f;
    gui.ItemSpacing = ImVec2(5, 3);
    gui.WindowMenuButtonPosition = ImGuiDir_Right;
    gui.AntiAliasedFill = false;
    gui.Colors[ImGuiCol_PlotLines] = ImVec4(0.1f, 0.2f, 0.3f, 0.4f);
    ext.lib.DockingEmptyBg = ImVec4(0.5f, 0.6f, 0.7f, 0.8f);
    ext.lib.HoverDelayNormal = 0.33f;
    ext.Colors[0] = ImVec4(0.17f, 0.17f, 0.17f, 1.0f);
    AppGuiStyleBlock b;
    AppGuiStyleEncode(gui, ext, b);
    // Offsets 76 and 80 are ItemSpacing x and y; offset 40 holds the menu button direction as a
    // 32-bit integer.
    EXPECT_EQ(GetF(b, 0), 0.75f);
    EXPECT_EQ(GetF(b, 76), 5.0f);
    EXPECT_EQ(GetF(b, 80), 3.0f);
    int32_t dir;
    std::memcpy(&dir, b + 40, 4);
    EXPECT_EQ(dir, ImGuiDir_Right);
    // Byte 210 is AntiAliasedFill, set to false here; byte 208 stays 1 from a library default of
    // true, and the padding byte 211 is written as 0.
    EXPECT_EQ(b[210], 0);
    EXPECT_EQ(b[208], 1);
    EXPECT_EQ(b[211], 0) << "padding";
    // Green of entry 40 is at +4 and blue of entry 39 at +8 within their 16-byte entries.
    EXPECT_EQ(GetF(b, 220 + 40 * 16 + 4), 0.2f) << "Plot Lines at entry 40";
    EXPECT_EQ(GetF(b, 220 + 39 * 16 + 8), 0.7f) << "Docking Empty Background at entry 39";
    EXPECT_EQ(GetF(b, 220 + 55 * 16), 0.17f) << "App Background at entry 55";
    EXPECT_EQ(GetF(b, 1876), 0.33f);
}

TEST(GuiBlock, RoundTripsRandomValidRecordsByteForByte)
{
    // A fixed seed keeps the twenty random rounds the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 20; ++round) {
        ImGuiStyle gui;
        AppGuiStyleExt ext = AppGuiStyleExtDefaults();
        gui.Alpha = unit(rng);
        gui.WindowPadding = ImVec2(unit(rng) * 20, unit(rng) * 20);
        // A rounding below half a pixel is decoded as 0 (drawn square).
        const float rounding = unit(rng) * 12;
        // Roundings below 0.5 are stored as 0 here because the decode would turn them into 0 and
        // the byte comparison would then fail.
        gui.WindowRounding = rounding < 0.5f ? 0.0f : rounding;
        // Kept at 0.1 or above because a tolerance of 0 is refused.
        gui.CurveTessellationTol = 0.1f + unit(rng);
        gui.ColorButtonPosition = round % 2;
        // Gives -1, 0 and 1, the only menu button positions the decode takes (2 and -2 are
        // refused).
        gui.WindowMenuButtonPosition = round % 3 - 1;
        gui.AntiAliasedLines = round % 2 == 0;
        for (ImVec4& c : gui.Colors)
            c = ImVec4(unit(rng), unit(rng), unit(rng), unit(rng));
        for (ImVec4& c : ext.Colors)
            c = ImVec4(unit(rng), unit(rng), unit(rng), unit(rng));
        ext.lib.SeparatorTextAlign = ImVec2(unit(rng), unit(rng));
        ext.lib.HoverFlagsForTooltipMouse = round * 1000;
        AppGuiStyleBlock a, b;
        AppGuiStyleEncode(gui, ext, a);
        ImGuiStyle gui2;
        // The decode target starts zeroed, so any field the decode failed to fill would show up in
        // the byte comparison.
        AppGuiStyleExt ext2{};
        std::string error;
        ASSERT_TRUE(AppGuiStyleDecode(a, &gui2, &ext2, &error)) << error;
        AppGuiStyleEncode(gui2, ext2, b);
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "round " << round;
        EXPECT_EQ(gui2.Alpha, gui.Alpha);
        EXPECT_EQ(gui2.AntiAliasedLines, gui.AntiAliasedLines);
        EXPECT_EQ(std::memcmp(&gui2.Colors, &gui.Colors, sizeof gui.Colors), 0);
    }
}

// Entry 90 is a spare entry (78 to 102): NaN, negative, huge and infinite values there are neither
// checked nor changed, while the same values in entry 77 or below would be refused.
TEST(GuiBlock, SpareEntriesAreCarriedAsTheyAre)
{
    ImGuiStyle gui;
    AppGuiStyleExt ext = AppGuiStyleExtDefaults();
    AppGuiStyleBlock a;
    AppGuiStyleEncode(gui, ext, a);
    const uint32_t spare = 220 + 90 * 16;
    const float odd[4] = {kNaN, -5.0f, 1e30f, kInf};
    std::memcpy(a + spare, odd, sizeof odd);
    AppGuiStyleExt ext2{};
    ImGuiStyle gui2;
    ASSERT_TRUE(AppGuiStyleDecode(a, &gui2, &ext2));
    AppGuiStyleBlock b;
    AppGuiStyleEncode(gui2, ext2, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

struct BadValue {
    // Case name, shown when the block is taken.
    const char* what;
    // Byte offset of the value in the GUI block.
    uint32_t offset;
    // How the value is written: as a 32-bit float, a 32-bit integer or a single byte.
    enum { F32, I32, U8 } kind;
    // A double can hold every value of the three kinds, including NaN and infinity.
    double value;
};

class GuiBlockRejects : public ::testing::TestWithParam<BadValue> {};

// One bad field must make the decode fail, report a non-empty error and leave both target records
// as they were, so every field is checked before any is written.
TEST_P(GuiBlockRejects, BadValueLeavesTheRecordsUntouched)
{
    const BadValue& c = GetParam();
    ImGuiStyle gui;
    AppGuiStyleExt ext = AppGuiStyleExtDefaults();
    AppGuiStyleBlock block;
    AppGuiStyleEncode(gui, ext, block);
    if (c.kind == BadValue::F32) {
        const float v = static_cast<float>(c.value);
        std::memcpy(block + c.offset, &v, 4);
    } else if (c.kind == BadValue::I32) {
        const int32_t v = static_cast<int32_t>(c.value);
        std::memcpy(block + c.offset, &v, 4);
    } else {
        block[c.offset] = static_cast<uint8_t>(c.value);
    }
    ImGuiStyle target;
    target.Alpha = 0.5f;
    target.WindowPadding = ImVec2(1, 2);
    AppGuiStyleExt targetExt = AppGuiStyleExtDefaults();
    targetExt.Colors[3].x = 0.25f;
    std::string error;
    EXPECT_FALSE(AppGuiStyleDecode(block, &target, &targetExt, &error)) << c.what;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(target.Alpha, 0.5f);
    EXPECT_EQ(target.WindowPadding.y, 2.0f);
    EXPECT_EQ(targetExt.Colors[3].x, 0.25f);
}

// Floats must be finite; alpha, alignments and colour components lie in 0 to 1; paddings and
// roundings are not negative; sizes such as window minimum size, scrollbar size, mouse cursor
// scale and tessellation tolerance have lower bounds; directions take -1 to 1, the colour button
// position 0 or 1, flags bytes 0 or 1, and the hover flags must not be negative.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiBlockRejects,
    ::testing::Values(BadValue{"Alpha NaN", 0, BadValue::F32, kNaN},
                      BadValue{"Alpha above 1", 0, BadValue::F32, 1.5},
                      BadValue{"negative window padding", 12, BadValue::F32, -1.0},
                      BadValue{"infinite rounding", 16, BadValue::F32, kInf},
                      BadValue{"window min size below 1", 24, BadValue::F32, 0.0},
                      BadValue{"title align above 1", 36, BadValue::F32, 1.01},
                      BadValue{"menu button position 2", 40, BadValue::I32, 2},
                      BadValue{"menu button position -2", 40, BadValue::I32, -2},
                      BadValue{"negative frame padding", 64, BadValue::F32, -0.5},
                      BadValue{"huge item spacing", 76, BadValue::F32, 1e9},
                      BadValue{"scrollbar size 0", 116, BadValue::F32, 0.0},
                      BadValue{"colour button position 2", 148, BadValue::I32, 2},
                      BadValue{"separator text align NaN", 172, BadValue::F32, kNaN},
                      BadValue{"mouse cursor scale 0", 204, BadValue::F32, 0.0},
                      BadValue{"anti-aliasing flag 2", 208, BadValue::U8, 2},
                      BadValue{"tessellation tolerance 0", 212, BadValue::F32, 0.0},
                      BadValue{"circle error negative", 216, BadValue::F32, -1.0},
                      BadValue{"text colour NaN", 220, BadValue::F32, kNaN},
                      BadValue{"docking colour above 1", 220 + 38 * 16 + 12, BadValue::F32, 2.0},
                      BadValue{"app background negative", 220 + 55 * 16, BadValue::F32, -0.1},
                      BadValue{"last program colour NaN", 220 + 77 * 16 + 12, BadValue::F32, kNaN},
                      BadValue{"hover delay negative", 1868, BadValue::F32, -0.1},
                      BadValue{"hover flags negative", 1880, BadValue::I32, -1}));

TEST(PlotBlock, RoundTripsAndKeepsAutomaticColours)
{
    ImPlotStyle plot;
    plot.LineWeight = 2.5f;
    plot.Marker = ImPlotMarker_Cross;
    plot.Colors[ImPlotCol_PlotBg] = ImVec4(0.1f, 0.2f, 0.3f, 1.0f);
    // IMPLOT_AUTO_COL marks the line colour as automatic; its alpha of -1 must survive the round
    // trip.
    plot.Colors[ImPlotCol_Line] = IMPLOT_AUTO_COL;
    plot.Colormap = ImPlotColormap_Dark;
    plot.Use24HourClock = true;
    AppPlotStyleBlock a, b;
    AppPlotStyleEncode(plot, a);
    // The plot block's padding byte is written as 0.
    EXPECT_EQ(a[515], 0);
    ImPlotStyle back;
    std::string error;
    ASSERT_TRUE(AppPlotStyleDecode(a, &back, &error)) << error;
    AppPlotStyleEncode(back, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(back.Colors[ImPlotCol_Line].w, -1.0f);
    EXPECT_EQ(back.Marker, ImPlotMarker_Cross);
    EXPECT_TRUE(back.Use24HourClock);
    // Same layout as the record itself.
    EXPECT_EQ(std::memcmp(a, &plot, offsetof(ImPlotStyle, UseLocalTime)), 0);
}

// Each bad value is made in a default record and carried into a block by the encoder; the decode
// must then refuse the block and leave the target's line weight untouched.
TEST(PlotBlock, RejectsBadValues)
{
    struct Case {
        const char* what;
        std::function<void(ImPlotStyle&)> spoil;
    };
    // Markers must lie from none up to below the marker count and colormaps below 16. An automatic
    // colour (alpha -1) still has its red, green and blue checked, and any other negative alpha is
    // refused.
    const Case cases[] = {
        {"line weight NaN", [](ImPlotStyle& p) { p.LineWeight = kNaN; }},
        {"marker out of range", [](ImPlotStyle& p) { p.Marker = ImPlotMarker_COUNT; }},
        {"marker below none", [](ImPlotStyle& p) { p.Marker = -2; }},
        {"fill alpha above 1", [](ImPlotStyle& p) { p.FillAlpha = 1.5f; }},
        {"negative padding", [](ImPlotStyle& p) { p.PlotPadding.x = -1; }},
        {"minimum size 0", [](ImPlotStyle& p) { p.PlotMinSize.y = 0; }},
        {"colormap 16", [](ImPlotStyle& p) { p.Colormap = 16; }},
        {"colour NaN", [](ImPlotStyle& p) { p.Colors[ImPlotCol_AxisText].y = kNaN; }},
        {"alpha -0.5", [](ImPlotStyle& p) { p.Colors[ImPlotCol_AxisText].w = -0.5f; }},
        {"automatic with a bad red", [](ImPlotStyle& p) { p.Colors[ImPlotCol_Fill] = ImVec4(3, 0, 0, -1); }},
    };
    for (const Case& c : cases) {
        ImPlotStyle bad;
        c.spoil(bad);
        AppPlotStyleBlock block;
        AppPlotStyleEncode(bad, block);
        ImPlotStyle target;
        target.LineWeight = 3.0f;
        EXPECT_FALSE(AppPlotStyleDecode(block, &target)) << c.what;
        EXPECT_EQ(target.LineWeight, 3.0f) << c.what;
    }
    // A bool byte other than 0 or 1.
    ImPlotStyle ok;
    AppPlotStyleBlock block;
    AppPlotStyleEncode(ok, block);
    // Because the block matches the record's layout, the field's offset in the record is also its
    // offset in the block; a bool byte of 7 must be refused.
    block[offsetof(ImPlotStyle, UseISO8601)] = 7;
    EXPECT_FALSE(AppPlotStyleDecode(block, &ok));
}

}  // namespace
