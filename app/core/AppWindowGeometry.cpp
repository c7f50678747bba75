/*
 * Turns the saved window settings into a start placement, writes the exit geometry back into the
 * same AppGuiSettings fields for the next start, and picks a swap interval from the framebuffer
 * width.
 */
#include "app/core/AppWindowGeometry.h"

namespace {

bool UsableSide(int v) { return v > 0 && v <= kAppMaxWindowSide; }

}  // namespace

AppWindowPlacement AppGuiStartPlacement(const AppGuiSettings& settings, int monitorWidth, int monitorHeight)
{
    AppWindowPlacement p;
    if (!settings.bRememberWindow)
        return p;
    // An unusable saved size still allows maximising but blocks the move, so the window is never
    // placed at a saved position with the default size.
    const bool sizeOk = UsableSide(settings.nWindowWidth) && UsableSide(settings.nWindowHeight);
    if (sizeOk) {
        p.width = settings.nWindowWidth;
        p.height = settings.nWindowHeight;
    }
    if (settings.bWindowMaximized) {
        p.maximize = true;
        return p;
    }
    const int x = settings.nWindowX;
    const int y = settings.nWindowY;
    // E.g. a saved (1950, 40) on a 1920-wide monitor is not moved; with a monitor width of 0 no x
    // passes.
    if (sizeOk && x >= 0 && y >= 0 && x < monitorWidth && y < monitorHeight) {
        p.move = true;
        p.x = x;
        p.y = y;
    }
    return p;
}

void AppGuiStoreExitGeometry(AppGuiSettings* settings, bool iconified, bool maximized, int x, int y, int width,
                             int height)
{
    settings->bWindowMaximized = maximized;
    if (iconified || maximized || width <= 0 || height <= 0)
        return;
    settings->nWindowX = x;
    settings->nWindowY = y;
    settings->nWindowWidth = width;
    settings->nWindowHeight = height;
}

int AppGuiSwapIntervalFor(int framebufferWidth) { return framebufferWidth > 1920 ? 2 : 1; }
