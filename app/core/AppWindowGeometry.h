// Where the main window opens and what of its geometry is kept at exit.
#pragma once

#include "app/settings/AppSettings.h"

inline constexpr int kAppDefaultWindowWidth = 1360;
inline constexpr int kAppDefaultWindowHeight = 820;
// Larger saved sizes are not used: no screen is that large, and a window of
// such a size would ask the driver for a framebuffer of gigabytes.
inline constexpr int kAppMaxWindowSide = 16384;

struct AppWindowPlacement {
    int width = kAppDefaultWindowWidth;   // size the window is created with
    int height = kAppDefaultWindowHeight;
    bool maximize = false;                // maximise once created
    bool move = false;                    // move to (x, y) and give it width x height
    int x = 0;
    int y = 0;
};

// With the remember-window setting on: the saved size (when it is usable),
// maximised when the saved flag says so, else moved to the saved position
// when that lies on the primary monitor (x, y >= 0 and below the monitor's
// width and height). Otherwise 1360 x 820 where the window system puts it.
// A monitor size of 0 (unknown) never moves the window.
AppWindowPlacement AppGuiStartPlacement(const AppGuiSettings& settings, int monitorWidth, int monitorHeight);

// The window at exit: the maximised flag is always stored; position and size
// only when the window is neither iconified nor maximised (and the size is
// positive). Size is the window's size in screen coordinates.
void AppGuiStoreExitGeometry(AppGuiSettings* settings, bool iconified, bool maximized, int x, int y, int width,
                             int height);

// Swap interval for a framebuffer width: 2 above 1920 pixels, else 1.
int AppGuiSwapIntervalFor(int framebufferWidth);
