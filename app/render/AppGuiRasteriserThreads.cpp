#include "app/render/AppGuiRasteriserThreads.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <X11/Xlib.h>

namespace {

// Pixels of the default screen of the X display the program will open; 0
// when there is none.
long long ScreenPixels()
{
    XInitThreads();  // before any other Xlib call: the GUI's threads share the library
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return 0;
    const int screen = DefaultScreen(dpy);
    const long long pixels = (long long)DisplayWidth(dpy, screen) * DisplayHeight(dpy, screen);
    XCloseDisplay(dpy);
    return pixels;
}

// Cores this process may run on (its affinity mask, as taskset leaves it).
int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int AppGuiRasteriserThreadsFor(long long screenPixels, int cores)
{
    const long long wanted = std::max(1LL, (screenPixels + kAppGuiPixelsPerRasteriser - 1) / kAppGuiPixelsPerRasteriser);
    return int(std::clamp(wanted, 0LL, (long long)std::max(cores - 1, 0)));
}

std::optional<int> AppGuiRasteriserThreadsChoice(const char* userSetting, const char* redrawMode,
                                                 long long screenPixels, int cores)
{
    if (userSetting != nullptr)
        return std::nullopt;
    if (redrawMode != nullptr && std::strcmp(redrawMode, "full") == 0)
        return std::nullopt;
    return AppGuiRasteriserThreadsFor(screenPixels, cores);
}

void AppGuiChooseRasteriserThreads()
{
    const char* user = std::getenv("LP_NUM_THREADS");
    const char* redraw = std::getenv("ORVANE_REDRAW");
    if (!AppGuiRasteriserThreadsChoice(user, redraw, 0, 2))
        return;  // left alone: nothing to ask the X server
    if (const std::optional<int> n = AppGuiRasteriserThreadsChoice(user, redraw, ScreenPixels(), UsableCores()))
        setenv("LP_NUM_THREADS", std::to_string(*n).c_str(), 1);
}
