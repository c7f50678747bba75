#include "app/render/AppGuiRasteriserThreads.h"

#include <cstdlib>
#include <string>

#include <X11/Xlib.h>

std::optional<int> AppGuiRasteriserThreadsChoice(const char* userSetting)
{
    if (userSetting != nullptr)
        return std::nullopt;
    return kAppGuiRasteriserThreads;
}

void AppGuiChooseRasteriserThreads()
{
    XInitThreads();  // before any other Xlib call: the GUI's threads share the library
    if (const std::optional<int> n = AppGuiRasteriserThreadsChoice(std::getenv("LP_NUM_THREADS")))
        setenv("LP_NUM_THREADS", std::to_string(*n).c_str(), 1);
}
