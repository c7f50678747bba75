// How many threads Mesa's llvmpipe draws the program's frames with.
//
// The driver reads LP_NUM_THREADS once, when the X display is first asked
// about OpenGL (glfwInit): the count holds for the program's whole run and
// cannot follow the window's size. Drawing only what changed, frames are
// small: one rasteriser thread draws them while the program builds the
// next, and spreading them over more threads costs processor time (each
// thread woken, synchronised and handed its tiles every frame). A larger
// window changes more pixels per frame, though: the rasteriser's share of a
// frame grows with the window's area until one thread no longer finishes
// within the frame period, together with what the program does after it
// (copying the rectangles to the window, handing over the next frame). The
// count therefore follows the largest the main window can become, the
// screen, with one thread per kAppGuiPixelsPerRasteriser pixels, and never
// takes every core the program may use.
#pragma once

#include <optional>

// Screen pixels one rasteriser thread draws well within a 60 Hz frame with
// the four channel windows changing: 1600 x 900 and smaller screens get one.
inline constexpr long long kAppGuiPixelsPerRasteriser = 1600LL * 900LL;

// Rasteriser threads for frames drawn in part on a screen of `screenPixels`
// (0: unknown), with `cores` processor cores usable by the program: one per
// kAppGuiPixelsPerRasteriser pixels begun, at most cores - 1, so that the
// program's own thread keeps a core (0, drawing on the program's thread,
// with a single core).
int AppGuiRasteriserThreadsFor(long long screenPixels, int cores);

// The LP_NUM_THREADS to set, or nothing where it is left alone: the user's
// own setting (`userSetting` not null) stays, and frames drawn whole
// (`redrawMode` "full") keep the driver's default of one thread per core.
std::optional<int> AppGuiRasteriserThreadsChoice(const char* userSetting, const char* redrawMode,
                                                 long long screenPixels, int cores);

// Called before glfwInit: sets LP_NUM_THREADS as AppGuiRasteriserThreadsChoice
// says for this environment, the default X screen's size and the cores this
// process may run on. Other drivers do not read it.
void AppGuiChooseRasteriserThreads();
