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
// machine. Frames drawn in part are small, so drawing them on the program's
// thread costs it little.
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
