// The nine named styles and their style files "KX4Style_<name>.gui".
//
// File layout (2436 bytes, little-endian): "KX4GUIFILE_v001" and a zero
// byte; uint64 version 1; uint32 GUI block size 1888; uint32 plot block size
// 516; the GUI block; the plot block (AppGuiStyleRecord.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/settings/AppChannelSettings.h"
#include "app/style/AppGuiStyleRecord.h"

inline constexpr std::size_t kAppStyleFileSize = 2436;
inline constexpr std::size_t kAppStyleHeaderSize = 32;
inline constexpr char kAppStyleMagic[16] = "KX4GUIFILE_v001";
inline constexpr std::size_t kAppStyleMagicChecked = 11;  // "KX4GUIFILE_"
inline constexpr uint64_t kAppStyleVersion = 1;
inline constexpr int kAppBuiltinStyleCount = 6;            // indexes 0..5; 6..8 are the user styles
inline constexpr int kAppFirstUserStyle = 6;

using AppStyleFileImage = uint8_t[kAppStyleFileSize];

// "Army", "Classic", "Dark", "Default", "Ambrel", "Light", "User1", "User2",
// "User3"; null outside 0..8.
const char* AppGuiStyleDisplayName(int index);
// "KX4Style_" + display name + ".gui"; empty outside 0..8.
std::string AppGuiStyleFileName(int index);

// The three style records a style file holds.
struct AppGuiStyleRefs {
    ImGuiStyle* gui;
    AppGuiStyleExt* ext;
    ImPlotStyle* plot;
};
// The live records (pLiveImGuiStyle, pLiveImGuiStyleExt, pLivePlotStyle).
AppGuiStyleRefs AppGuiLiveStyleRefs();

// The file image of the given records.
void AppGuiBuildStyleFile(const ImGuiStyle& gui, const AppGuiStyleExt& ext, const ImPlotStyle& plot,
                          AppStyleFileImage& out);
// Takes a file image: true, and the records replaced, when its size, header
// and every value are valid; false leaves the records as they were. error
// (optional) says why it was refused.
bool AppGuiParseStyleFile(const uint8_t* data, std::size_t size, const AppGuiStyleRefs& to,
                          std::string* error = nullptr);

// Loads style `index` from its file in folder (empty: the working
// directory) into the records and returns the index; on any failure (bad
// index, file missing, wrong size, header or value) the records get the
// built-in default style, a line on stderr says why, and 3 is returned.
// (The live records' load, AppGuiLoadStyle (index), is in AppGuiStyleSave.h.)
int AppGuiLoadStyle(int index, const std::filesystem::path& folder, const AppGuiStyleRefs& to);

// Writes the records into the file of `index` in folder, replacing it
// safely. An index outside 0..8 or a file that cannot be written changes
// nothing on disk; the result says whether the file was written.
bool AppGuiSaveStyle(int index, const std::filesystem::path& folder, const AppGuiStyleRefs& from);
