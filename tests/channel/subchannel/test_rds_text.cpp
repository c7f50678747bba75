// RDS texts as UTF-8, and every character the table can produce has a glyph
// in the program's 13-pixel text font.
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/style/AppGuiFonts.h"
#include "channel/subchannel/RdsText.h"

namespace {

TEST(RdsText, CharacterTable)
{
    struct Case {
        uint8_t code;
        uint32_t cp;
    } cases[] = {
        {0x00, 0},      {0x0D, 0},      {0x1F, 0},      {0x20, 0x20},   {0x24, 0x00A4}, {0x41, 'A'},
        {0x7E, 0x7E},   {0x7F, 0x20},   {0x80, 0x00E1}, {0x8D, 0x00DF}, {0x9E, 0x0131}, {0xA3, 0x2030},
        {0xA9, 0x20AC}, {0xAB, 0x0024}, {0xAF, 0x02C5}, {0xBF, 0x00A7}, {0xCF, 0x013F}, {0xE3, 0x0152},
        {0xFE, 0x0165}, {0xFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RdsCodePoint(c.code), c.cp) << std::hex << int(c.code);
    // No code maps to a C0 or C1 control character.
    for (int code = 0; code < 256; ++code) {
        const uint32_t cp = RdsCodePoint(static_cast<uint8_t>(code));
        EXPECT_FALSE(cp != 0 && (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))) << std::hex << code;
    }
}

TEST(RdsText, ConversionEndsAtControlCodesAndKeepsItsBounds)
{
    EXPECT_EQ(RdsToUtf8("RADIO\x0D" "ABC", 9), "RADIO");
    EXPECT_EQ(RdsToUtf8("\x24" "5\x7F" "x", 4), "\xC2\xA4" "5 x");
    EXPECT_EQ(RdsToUtf8("1\xA3", 2), "1\xE2\x80\xB0");  // per mille
    // At most 64 bytes are read.
    const std::string rt(100, 'a');
    EXPECT_EQ(RdsToUtf8(rt.c_str(), rt.size()).size(), 64u);
    // 64 three-byte characters would need 192 bytes; two-byte ones 128: all fit.
    const std::string euro(64, '\xA9');
    EXPECT_EQ(RdsToUtf8(euro.c_str(), euro.size()).size(), 192u);
}

TEST(RdsText, EveryCharacterHasAGlyphInTheTextFont)
{
    // The program's own font loading on the run folder; the RDS panel draws
    // in the 13-pixel text font.
    ImGuiContext* ctx = ImGui::CreateContext();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_EQ(AppGuiLoadFonts(atlas, ORVANE_RUN_DIR), 0);
    ASSERT_TRUE(atlas->Build());
    ImFont* f = AppGuiFonts.fontConsola13;
    ASSERT_NE(f, nullptr);
    int checked = 0;
    for (int code = 0x20; code < 256; ++code) {
        const uint32_t cp = RdsCodePoint(static_cast<uint8_t>(code));
        if (cp == 0)
            continue;
        EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr)
            << "code 0x" << std::hex << code << " U+" << cp;
        ++checked;
    }
    EXPECT_EQ(checked, 223);
    ImGui::DestroyContext(ctx);
    AppGuiFreeGlyphRanges();
}

}  // namespace
