// How many threads Mesa's llvmpipe draws the program's frames with.
//
// The driver reads LP_NUM_THREADS once, when the X display is first asked
// about OpenGL (glfwInit). The program asks for none: llvmpipe then draws
// each frame on the program's own thread, when the frame is handed over.
//
// Its rasteriser threads are not safe to use with this system's llvmpipe
// (Mesa 22.3). A thread that waits for a frame (the copy of the drawn
// rectangles to the window, a swap) takes the frame's fence as complete
// from its count alone, without the fence's lock, and frees the fence while
// the rasteriser thread that completed it is still unlocking the fence's
// mutex. That unlock writes into freed memory: the heap's lists are
// corrupted, and the program aborts ("corrupted double-linked list") or
// crashes in a later allocation, at random and more often on a loaded
// machine.
//
// What that costs (bench/gui/bench_channel_windows.py, the four single
// windows tiled inside the main window): at 1360 x 820 the program keeps
// 60 frames/s on its own thread, about as many cores as with one rasteriser
// thread; at 1920 x 1080 the changed parts of each frame are too large to
// draw on one thread within the frame period, and the program draws about
// 49 frames/s where one rasteriser thread held 60. A user who prefers the
// frame rate sets LP_NUM_THREADS, which is left alone.
#pragma once

#include <optional>

// Rasteriser threads the program asks llvmpipe for.
inline constexpr int kAppGuiRasteriserThreads = 0;

// The LP_NUM_THREADS to set, or nothing where it is left alone: the user's
// own setting (`userSetting` not null) stays.
std::optional<int> AppGuiRasteriserThreadsChoice(const char* userSetting);

// Called before glfwInit: sets LP_NUM_THREADS as AppGuiRasteriserThreadsChoice
// says for this environment. Other drivers do not read it.
void AppGuiChooseRasteriserThreads();
