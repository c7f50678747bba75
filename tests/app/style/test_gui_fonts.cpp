// The program's fonts: the files of the run folder carry the glyphs the
// program uses, the atlas gets its fonts in the right order and sizes with
// the icons merged, and missing or broken files degrade as they should.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <imgui_internal.h>
#include <stb_truetype.h>

#include "app/settings_test_util.h"

#include "app/style/AppGuiFonts.h"
#include "app/core/AppGuiMainGlobals.h"

namespace {

using settings_test::TempDir;
namespace fs = std::filesystem;

// The run folder comes from the build and has to hold the real font files for these tests.
const fs::path kRun = ORVANE_RUN_DIR;

// Loads one font file with stb_truetype to ask which glyphs it contains, independently of the
// program's loader.
class FontFile {
public:
    explicit FontFile(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        _data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        // _data is kept as a member because stbtt_fontinfo keeps pointing into the buffer instead
        // of copying it; an empty or unreadable file leaves Ok() false without calling
        // stbtt_InitFont.
        _ok = !_data.empty() && stbtt_InitFont(&_info, _data.data(), stbtt_GetFontOffsetForIndex(_data.data(), 0));
    }
    bool Ok() const { return _ok; }
    // Glyph index 0 is the font's missing glyph, so any non-zero index means the code point
    // exists; call this only after Ok() is true.
    bool Has(int codepoint) const { return stbtt_FindGlyphIndex(&_info, codepoint) != 0; }

private:
    std::vector<unsigned char> _data;
    stbtt_fontinfo _info{};
    bool _ok = false;
};

// Every code point the program draws from the icon font.
const int kIconCodePoints[] = {0xF021, 0xF031, 0xF032, 0xF04A, 0xF04B, 0xF04C, 0xF04D, 0xF04E, 0xF0C7, 0xF0C8};

TEST(FontFiles, IconFontHasEveryGlyphTheProgramUses)
{
    FontFile icons(kRun / kAppFontIconsFile);
    ASSERT_TRUE(icons.Ok());
    for (int cp : kIconCodePoints)
        EXPECT_TRUE(icons.Has(cp)) << std::hex << cp;
}

TEST(FontFiles, TextFontCoversTheScriptsOfItsRanges)
{
    FontFile text(kRun / kAppFontConsolaFile);
    ASSERT_TRUE(text.Ok());
    // Basic Latin, Latin-1, Latin Extended-A and -B, IPA, Greek, Cyrillic, per mille, euro.
    for (int cp : {0x41, 0x7E, 0xE9, 0xFF, 0x141, 0x17E, 0x1A0, 0x250, 0x3A9, 0x3C9, 0x416, 0x44F, 0x2030, 0x20AC})
        EXPECT_TRUE(text.Has(cp)) << std::hex << cp;
}

TEST(GlyphRanges, PairsOfTheTextFonts)
{
    // The ranges come as start and end pairs and end with a single 0.
    const ImWchar* r = AppGuiGlyphRanges();
    ASSERT_NE(r, nullptr);
    std::vector<std::pair<int, int>> pairs;
    for (; r[0] != 0; r += 2)
        pairs.emplace_back(r[0], r[1]);
    // The builder merges neighbouring ranges.
    const std::vector<std::pair<int, int>> expect = {{0x20, 0x2FF}, {0x370, 0x4FF}, {0x2030, 0x2030}, {0x20AC, 0x20AC}};
    EXPECT_EQ(pairs, expect);
    // After the ranges are freed the next call has to rebuild them, and they are freed again so
    // later tests start without cached ranges.
    AppGuiFreeGlyphRanges();
    EXPECT_EQ(AppGuiGlyphRanges()[0], 0x20) << "built again after being freed";
    AppGuiFreeGlyphRanges();
}

// Linear search for the atlas slot holding f, or -1 when f is not in the atlas.
int FontIndex(const ImFontAtlas& atlas, const ImFont* f)
{
    for (int i = 0; i < atlas.Fonts.Size; ++i)
        if (atlas.Fonts[i] == f)
            return i;
    return -1;
}

TEST(LoadFonts, OrderSizesAndMergedIcons)
{
    ImFontAtlas atlas;
    // A return value of 0 means no error flags: both font files were usable.
    EXPECT_EQ(AppGuiLoadFonts(&atlas, kRun), 0);
    // Six fonts: the library's default font at index 0, then the text font at 24, 20, 16, 14 and
    // 13 px at indices 1 to 5.
    ASSERT_EQ(atlas.Fonts.Size, 6);
    EXPECT_EQ(atlas.Fonts[0]->FontSize, 13.0f) << "the library's own font stays font 0";
    EXPECT_NE(std::string(atlas.Fonts[0]->ConfigData[0].Name).find("ProggyClean"), std::string::npos);
    const std::pair<ImFont*, float> slots[] = {{AppGuiFonts.fontConsola24, 24.0f}, {AppGuiFonts.fontConsola20, 20.0f},
                                               {AppGuiFonts.fontConsola16, 16.0f}, {AppGuiFonts.fontConsola14, 14.0f},
                                               {AppGuiFonts.fontConsola13, 13.0f}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(FontIndex(atlas, slots[i].first), i + 1);
        EXPECT_EQ(slots[i].first->FontSize, slots[i].second);
    }
    // The icon font is merged into the 13 px font, not added as a font of its own, so every icon
    // pointer aliases that font.
    EXPECT_EQ(AppGuiFonts.fontIcons16, AppGuiFonts.fontConsola13) << "merged into the last font";
    EXPECT_EQ(AppGuiFonts.fontIcons12, AppGuiFonts.fontConsola13);
    EXPECT_EQ(AppGuiFonts.fontPlayerIcons, AppGuiFonts.fontIcons16);

    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Building the texture fills in the glyph tables, so FindGlyphNoFallback only gives meaningful
    // results after this call.
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_NE(pixels, nullptr);
    for (int cp : kIconCodePoints) {
        const ImFontGlyph* g = AppGuiFonts.fontConsola13->FindGlyphNoFallback(static_cast<ImWchar>(cp));
        ASSERT_NE(g, nullptr) << std::hex << cp;
        // Each icon must be at least 12 px wide; the glyph at 0xF021 is expected to be at least 16
        // px wide.
        EXPECT_GE(g->AdvanceX, 12.0f) << std::hex << cp;
    }
    EXPECT_EQ(AppGuiFonts.fontConsola13->FindGlyphNoFallback(0xF021)->AdvanceX >= 16.0f, true);
    EXPECT_NE(AppGuiFonts.fontConsola20->FindGlyphNoFallback(0x3A9), nullptr) << "Greek in the 20-px font";
    // The 20 px font has the extended ranges, while the 24 px font has only the default ranges,
    // which include é (0xE9) but no Greek.
    EXPECT_EQ(AppGuiFonts.fontConsola24->FindGlyphNoFallback(0x3A9), nullptr) << "24 px has the default ranges";
    EXPECT_NE(AppGuiFonts.fontConsola24->FindGlyphNoFallback(0xE9), nullptr);
    EXPECT_EQ(AppGuiFonts.fontConsola16->FindGlyphNoFallback(0xF04B), nullptr) << "icons only in the last font";
    // A successful load switches the player buttons into glyph mode.
    EXPECT_EQ(AppGuiPlayerIcons, AppGuiPlayerIconsGlyph);
    AppGuiFreeGlyphRanges();
}

TEST(LoadFonts, PlayerIconTexts)
{
    const std::pair<int, int> glyphs[] = {{1, 0xF04B}, {2, 0xF04C}, {3, 0xF04D}, {4, 0xF04E}, {5, 0xF04A},
                                          {6, 0xF0C7}, {7, 0xF021}, {10, 0xF031}, {11, 0xF032}};
    // Glyph mode is set directly, so this test does not depend on a font load.
    AppGuiPlayerIcons = AppGuiPlayerIconsGlyph;
    for (auto [code, cp] : glyphs) {
        unsigned int c = 0;
        const char* text = AppGuiPlayerIconText(code);
        // Code points from U+0800 to U+FFFF take three bytes in UTF-8, so n == 3 together with
        // text[3] == '\0' means the text is exactly one icon character.
        const int n = ImTextCharFromUtf8(&c, text, nullptr);
        EXPECT_EQ(n, 3) << code;
        EXPECT_EQ(static_cast<int>(c), cp) << code;
        EXPECT_EQ(text[3], '\0') << code;
    }
    EXPECT_STREQ(AppGuiPlayerIconText(8), "??");
    AppGuiPlayerIcons = AppGuiPlayerIconsText;
    const std::pair<int, const char*> texts[] = {{1, ">"},   {2, "||"},   {3, "STOP"}, {4, ">>"}, {5, "<<"},
                                                 {6, "REC"}, {7, "LOOP"}, {10, "MK1"}, {11, "MK2"}, {-1, "??"}};
    for (auto [code, text] : texts)
        EXPECT_STREQ(AppGuiPlayerIconText(code), text) << code;
}

// Without options copy_file throws if the target exists, which is why each case gets its own
// TempDir.
void LinkOrCopy(const fs::path& from, const fs::path& to) { fs::copy_file(from, to); }

TEST(LoadFonts, MissingOrBrokenFiles)
{
    // Each case says which files are present, whether each is real or 4096 zero bytes, the error
    // flags to expect and the number of fonts in the atlas.
    struct Case {
        const char* what;
        bool text;     // a usable text font
        bool textBad;  // a text font file that is not a font
        bool icons;
        bool iconsBad;
        int32_t flags;
        int fonts;
    };
    // A text file that is unusable behaves like a missing one: the error flag is set and only the
    // default font remains; a broken icon file gives no flag and keeps all six fonts.
    const Case cases[] = {
        {"no fonts at all", false, false, false, false, kAppFontErrorConsolaMissing, 1},
        {"icons only", false, false, true, false, kAppFontErrorConsolaMissing, 1},
        {"text only", true, false, false, false, 0, 6},
        {"text file of zeros", false, true, true, false, kAppFontErrorConsolaMissing, 1},
        {"icon file of zeros", true, false, false, true, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The font folder exists in every case, so the cases differ only in the files inside it.
        fs::create_directory(dir.path() / "font");
        if (c.text)
            LinkOrCopy(kRun / kAppFontConsolaFile, dir.path() / kAppFontConsolaFile);
        if (c.textBad)
            settings_test::WriteBytes(dir.path() / kAppFontConsolaFile, settings_test::Bytes(4096, 0));
        if (c.icons)
            LinkOrCopy(kRun / kAppFontIconsFile, dir.path() / kAppFontIconsFile);
        if (c.iconsBad)
            settings_test::WriteBytes(dir.path() / kAppFontIconsFile, settings_test::Bytes(4096, 0));
        ImFontAtlas atlas;
        EXPECT_EQ(AppGuiLoadFonts(&atlas, dir.path()), c.flags);
        EXPECT_EQ(atlas.Fonts.Size, c.fonts);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
        // Even with files missing or broken, the atlas must still build a texture.
        EXPECT_NE(pixels, nullptr) << "the atlas builds";
        // Icons count as loaded only when the real icon file was copied; with an unusable text
        // font they merge into the only font left, the library's default font.
        const bool iconsLoaded = c.icons;
        EXPECT_EQ(AppGuiPlayerIcons, iconsLoaded ? AppGuiPlayerIconsGlyph : AppGuiPlayerIconsText);
        EXPECT_EQ(AppGuiFonts.fontPlayerIcons != nullptr, iconsLoaded);
        if (iconsLoaded) {
            ImFont* last = atlas.Fonts.back();
            EXPECT_EQ(AppGuiFonts.fontIcons16, last);
            EXPECT_NE(last->FindGlyphNoFallback(0xF04B), nullptr);
        }
        if (!c.text) {
            EXPECT_EQ(AppGuiFonts.fontConsola13, nullptr);
        }
        // Frees the ranges after each case, because the next load starts from a fresh atlas.
        AppGuiFreeGlyphRanges();
    }
}

TEST(FontFileUsable, OnlyRealFonts)
{
    TempDir dir;
    EXPECT_TRUE(AppGuiFontFileUsable(kRun / kAppFontConsolaFile));
    EXPECT_FALSE(AppGuiFontFileUsable(dir.path() / "none.ttf"));
    // A directory, a 3-byte file and the first 64 bytes of a real font must all be rejected, so a
    // file passes only when it parses as a whole font.
    EXPECT_FALSE(AppGuiFontFileUsable(dir.path()));
    settings_test::WriteBytes(dir.path() / "short.ttf", settings_test::Bytes(3, 1));
    EXPECT_FALSE(AppGuiFontFileUsable(dir.path() / "short.ttf"));
    settings_test::Bytes head = settings_test::ReadBytes(kRun / kAppFontConsolaFile);
    head.resize(64);
    settings_test::WriteBytes(dir.path() / "cut.ttf", head);
    EXPECT_FALSE(AppGuiFontFileUsable(dir.path() / "cut.ttf"));
}

}  // namespace
