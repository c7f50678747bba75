// Test aids read from the environment (documented in the README):
//   ORVANE_EXIT_AFTER_FRAMES=N  asks the main window to close after N frames,
//                               as if the user had closed it;
//   ORVANE_SCREENSHOT=<file>    with the above, writes the last frame as a
//                               PNG picture before it is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AppTestHooks {
    int exitAfterFrames = 0;     // 0: never
    std::string screenshotPath;  // empty: none
};

// A positive frame count written as plain decimal digits (at most
// 1000000000); 0 for anything else, null included.
int AppParseFrameCount(const char* text);

AppTestHooks AppReadTestHooks();

// Writes RGBA rows (top to bottom) as a PNG file; false on failure.
bool AppWritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
