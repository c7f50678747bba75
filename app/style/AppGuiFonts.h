// The program's fonts and the player buttons' glyphs.
//
// Font 0 is the GUI library's built-in 13-pixel font. "font/consola.ttf"
// follows at 24, 20, 16, 14 and 13 pixels, and the icon glyphs of
// "font/fa-solid-900.ttf" are merged into the last font added (16 px over
// U+F021..U+F0C8, then 12 px over U+F031..U+F032).
#pragma once

#include <cstdint>
#include <filesystem>

#include <imgui.h>

inline constexpr char kAppFontConsolaFile[] = "font/consola.ttf";
inline constexpr char kAppFontIconsFile[] = "font/fa-solid-900.ttf";
// Supplementary glyphs merged into the text fonts that carry the wide ranges.
inline constexpr char kAppFontSymbolsFile[] = "font/symbols.ttf";

struct AppGuiFontSlots {
    ImFont* fontConsola24 = nullptr;
    ImFont* fontConsola20 = nullptr;
    ImFont* fontConsola16 = nullptr;
    ImFont* fontConsola14 = nullptr;
    ImFont* fontConsola13 = nullptr;
    ImFont* fontIcons16 = nullptr;      // font the 16-px icons were merged into
    ImFont* fontIcons12 = nullptr;      // font the 12-px icons were merged into
    ImFont* fontPlayerIcons = nullptr;  // fontIcons16, null without the icon file
};
extern AppGuiFontSlots AppGuiFonts;

// One player button glyph: its code and its UTF-8 text.
struct AppGuiPlayerIcon {
    float id;
    const char* text;
};
// The glyph table in use: the icon-font variant when the icon font was
// loaded, else the text variant (">", "||", "STOP", ...). Ends with an entry
// of id -1 and no text.
extern const AppGuiPlayerIcon* AppGuiPlayerIcons;
extern const AppGuiPlayerIcon AppGuiPlayerIconsText[];
extern const AppGuiPlayerIcon AppGuiPlayerIconsGlyph[];

// The text of a code in the table in use; "??" for a code not in it.
const char* AppGuiPlayerIconText(int code);

// The ranges of the 20- and 13-pixel text fonts: Latin-1, Latin Extended-A
// and -B with IPA, Greek, Cyrillic and the euro sign (built on first use,
// kept until AppGuiFreeGlyphRanges).
const ImWchar* AppGuiGlyphRanges();
void AppGuiFreeGlyphRanges();

// True when the file is a TrueType font the atlas can read.
bool AppGuiFontFileUsable(const std::filesystem::path& path);

// Loads the fonts from folder (empty: the working directory) into the atlas
// as described above, fills AppGuiFonts and AppGuiPlayerIcons, and returns
// the font error bits (2: the text font is missing or unreadable). An
// unreadable icon file counts as missing.
int32_t AppGuiLoadFonts(ImFontAtlas* atlas, const std::filesystem::path& folder = {});
