/*
 * Loads pictures as RGBA: each file is read whole into memory, decoded by stb_image forced to four
 * channels, copied into the picture, and the decoder's buffer freed. Window icons are loaded this
 * way in list order, with failures reported and skipped.
 */
#include "app/render/AppGuiPictures.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include <stb_image.h>

#include "platform/RegularFile.h"

AppGuiPicture AppGuiLoadPicture(const std::filesystem::path& path)
{
    AppGuiPicture pic;
    int w = 0;
    int h = 0;
    int channels = 0;
    // Read here, never waiting on a pipe or device at the name.
    std::string bytes;
    // stb_image takes an int length, so files past INT_MAX are refused rather than truncated.
    if (!ReadRegularFile(path.c_str(), &bytes) || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return pic;
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (data == nullptr)
        return pic;
    if (w > 0 && h > 0) {
        pic.width = w;
        pic.height = h;
        // Four bytes per pixel whatever the file's own channels, since 4 was requested: a 16x16
        // icon copies 1024 bytes.
        pic.rgba.assign(data, data + std::size_t(w) * h * 4);
    }
    stbi_image_free(data);
    return pic;
}

std::vector<AppGuiPicture> AppGuiLoadWindowIcons(const std::filesystem::path& folder)
{
    std::vector<AppGuiPicture> icons;
    for (const char* name : kAppWindowIconFiles) {
        const std::filesystem::path path = folder.empty() ? std::filesystem::path(name) : folder / name;
        AppGuiPicture pic = AppGuiLoadPicture(path);
        if (pic.Loaded())
            icons.push_back(std::move(pic));
        else {
            const char* why = stbi_failure_reason();
            std::fprintf(stderr, "Window icon %s not loaded: %s\n", path.string().c_str(), why ? why : "unreadable");
        }
    }
    return icons;
}
