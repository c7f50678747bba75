// The start-up pictures: the window icons and the logo, read as 8-bit RGBA.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

inline constexpr const char* kAppWindowIconFiles[] = {
    "pictures/talwyn16.png", "pictures/talwyn32.png", "pictures/talwyn24.png",
    "pictures/talwyn48.png", "pictures/talwyn64.png",
};
inline constexpr char kAppLogoFile[] = "pictures/logo.png";

struct AppGuiPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4 bytes, rows top to bottom

    bool Loaded() const { return width > 0 && height > 0 && rgba.size() == std::size_t(width) * height * 4; }
};

// Reads a picture file as RGBA; an empty picture when it cannot be read.
AppGuiPicture AppGuiLoadPicture(const std::filesystem::path& path);

// The window icons of folder (empty: the working directory) that could be
// read, in the order of kAppWindowIconFiles; a picture that fails to load is
// left out (with a line on stderr).
std::vector<AppGuiPicture> AppGuiLoadWindowIcons(const std::filesystem::path& folder = {});
