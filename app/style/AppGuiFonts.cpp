#include "app/style/AppGuiFonts.h"

#include <iterator>
#include <vector>

#include <stb_truetype.h>

#include "app/core/AppGuiMainGlobals.h"
#include "platform/RegularFile.h"

AppGuiFontSlots AppGuiFonts;

// UTF-8 texts of U+F04B, U+F04C, U+F04D, U+F04E, U+F04A, U+F0C7, U+F021,
// U+F031, U+F032.
const AppGuiPlayerIcon AppGuiPlayerIconsGlyph[] = {
    {1, "\xef\x81\x8b"},   // play
    {2, "\xef\x81\x8c"},   // pause
    {3, "\xef\x81\x8d"},   // stop
    {4, "\xef\x81\x8e"},   // forward
    {5, "\xef\x81\x8a"},   // backward
    {6, "\xef\x83\x87"},   // record
    {7, "\xef\x80\xa1"},   // loop
    {10, "\xef\x80\xb1"},  // marker 1
    {11, "\xef\x80\xb2"},  // marker 2
    {-1, nullptr},
};

const AppGuiPlayerIcon AppGuiPlayerIconsText[] = {
    {1, ">"},     {2, "||"},    {3, "STOP"}, {4, ">>"},  {5, "<<"},    {6, "REC"},
    {7, "LOOP"},  {10, "MK1"},  {11, "MK2"}, {-1, nullptr},
};

const AppGuiPlayerIcon* AppGuiPlayerIcons = AppGuiPlayerIconsText;

namespace {

ImVector<ImWchar> gGlyphRanges;

// Icon ranges; the atlas keeps pointers to them.
const ImWchar kIconRanges16[] = {0xF021, 0xF0C8, 0};
const ImWchar kIconRanges12[] = {0xF031, 0xF032, 0};

std::string PathText(const std::filesystem::path& folder, const char* name)
{
    return (folder.empty() ? std::filesystem::path(name) : folder / name).string();
}

// Characters of the wide text fonts' ranges that the monospaced text font
// lacks (the RDS arrowheads U+02C2..U+02C5), merged from the symbols font
// into the font added last. Without that file they show as the fallback.
const ImWchar kSymbolRanges[] = {0x02C2, 0x02C5, 0};

void MergeSymbols(ImFontAtlas* atlas, const std::filesystem::path& folder, float size)
{
    const std::string symbols = PathText(folder, kAppFontSymbolsFile);
    if (!AppGuiFontFileUsable(symbols))
        return;
    ImFontConfig cfg;
    cfg.MergeMode = true;
    atlas->AddFontFromFileTTF(symbols.c_str(), size, &cfg, kSymbolRanges);
}

}  // namespace

const char* AppGuiPlayerIconText(int code)
{
    for (const AppGuiPlayerIcon* e = AppGuiPlayerIcons; e != nullptr && e->text != nullptr; ++e)
        if (static_cast<int>(e->id) == code)
            return e->text;
    return "??";
}

const ImWchar* AppGuiGlyphRanges()
{
    if (gGlyphRanges.empty()) {
        static const ImWchar kPairs[] = {0x0020, 0x00FF, 0x0100, 0x01FF, 0x0200, 0x02FF, 0x0370,
                                         0x03FF, 0x0400, 0x04FF, 0x2030, 0x2030, 0x20AC, 0x20AC, 0};
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(kPairs);
        builder.BuildRanges(&gGlyphRanges);
    }
    return gGlyphRanges.Data;
}

void AppGuiFreeGlyphRanges() { gGlyphRanges.clear(); }

bool AppGuiFontFileUsable(const std::filesystem::path& path)
{
    std::string bytes;
    if (!ReadRegularFile(path.c_str(), &bytes))
        return false;
    const std::vector<unsigned char> data(bytes.begin(), bytes.end());
    if (data.size() < 12)
        return false;
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0)
        return false;
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, data.data(), offset) != 0;
}

int32_t AppGuiLoadFonts(ImFontAtlas* atlas, const std::filesystem::path& folder)
{
    int32_t errors = 0;
    const ImWchar* ranges = AppGuiGlyphRanges();

    // The first build adds the library's default font, which stays font 0.
    if (atlas->Fonts.empty())
        atlas->AddFontDefault();
    atlas->Build();

    AppGuiFonts = AppGuiFontSlots{};
    const std::string consola = PathText(folder, kAppFontConsolaFile);
    if (!AppGuiFontFileUsable(consola)) {
        errors |= kAppFontErrorConsolaMissing;
    } else {
        AppGuiFonts.fontConsola24 = atlas->AddFontFromFileTTF(consola.c_str(), 24.0f);
        AppGuiFonts.fontConsola20 = atlas->AddFontFromFileTTF(consola.c_str(), 20.0f, nullptr, ranges);
        MergeSymbols(atlas, folder, 20.0f);
        AppGuiFonts.fontConsola16 = atlas->AddFontFromFileTTF(consola.c_str(), 16.0f);
        AppGuiFonts.fontConsola14 = atlas->AddFontFromFileTTF(consola.c_str(), 14.0f);
        AppGuiFonts.fontConsola13 = atlas->AddFontFromFileTTF(consola.c_str(), 13.0f, nullptr, ranges);
        MergeSymbols(atlas, folder, 13.0f);
    }
    atlas->Build();

    AppGuiPlayerIcons = AppGuiPlayerIconsText;
    const std::string icons = PathText(folder, kAppFontIconsFile);
    if (AppGuiFontFileUsable(icons)) {
        ImFontConfig cfg;
        cfg.MergeMode = true;
        cfg.GlyphMinAdvanceX = 16.0f;
        AppGuiFonts.fontIcons16 = atlas->AddFontFromFileTTF(icons.c_str(), 16.0f, &cfg, kIconRanges16);
        cfg.GlyphMinAdvanceX = 12.0f;
        AppGuiFonts.fontIcons12 = atlas->AddFontFromFileTTF(icons.c_str(), 12.0f, &cfg, kIconRanges12);
        AppGuiPlayerIcons = AppGuiPlayerIconsGlyph;
    }
    AppGuiFonts.fontPlayerIcons = AppGuiFonts.fontIcons16;
    // Adding fonts may move the atlas's configuration records; a build sets
    // every font's pointers to them again.
    atlas->Build();
    return errors;
}
