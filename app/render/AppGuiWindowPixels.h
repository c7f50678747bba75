// What the X server shows of the main window: the frames as they reached
// the screen, not as they were drawn into the back buffer (test aid
// ORVANE_WINDOW_SHOT).
#pragma once

#include <cstdint>
#include <vector>

struct GLFWwindow;

// The window's pixels as RGBA rows from top to bottom; false when they
// cannot be read (the window is not shown, or not wholly on the screen).
bool AppGuiReadWindowPixels(GLFWwindow* window, std::vector<uint8_t>* rgba, int* width, int* height);
