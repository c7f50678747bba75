#include "app/AppTestHooks.h"

#include <cstdlib>

#include <stb_image_write.h>

int AppParseFrameCount(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    long long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        v = v * 10 + (*p - '0');
        if (v > 1000000000LL)
            return 0;
    }
    return static_cast<int>(v);
}

AppTestHooks AppReadTestHooks()
{
    AppTestHooks hooks;
    hooks.exitAfterFrames = AppParseFrameCount(std::getenv("ORVANE_EXIT_AFTER_FRAMES"));
    if (const char* shot = std::getenv("ORVANE_SCREENSHOT"))
        hooks.screenshotPath = shot;
    return hooks;
}

bool AppWritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * height * 4)
        return false;
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}
