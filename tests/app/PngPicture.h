// A PNG picture the program wrote (screenshot, window shot), read whole as
// RGBA for pixel checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <stb_image.h>

namespace gui_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool Read(const std::filesystem::path& p)
    {
        int n = 0;
        unsigned char* d = stbi_load(p.c_str(), &width, &height, &n, 4);
        if (d == nullptr)
            return false;
        rgba.assign(d, d + std::size_t(width) * height * 4);
        stbi_image_free(d);
        return true;
    }
    // 0xRRGGBB of a pixel.
    uint32_t At(int x, int y) const
    {
        const uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

}  // namespace gui_test
