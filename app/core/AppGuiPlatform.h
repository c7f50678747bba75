// The main window through GLFW, its OpenGL context, and the GUI libraries'
// GLFW and OpenGL 3 back ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <imgui.h>

#include "app/render/AppGuiJoinLists.h"
#include "app/render/AppGuiPartialPresent.h"
#include "app/core/AppGuiMainGlobals.h"
#include "app/render/AppGuiPictures.h"
#include "app/settings/AppSettings.h"

struct GLFWwindow;

// Prints "GLFW Error %d: %s\n" to standard error.
void GlfwErrorCallback(int error, const char* description);

// Registers GlfwErrorCallback, initialises GLFW and asks for an OpenGL 3.0
// context. False when GLFW cannot be initialised.
bool AppGuiInitGlfw();

// Creates the main window where the settings say (AppGuiStartPlacement),
// makes its context current with swap interval 1. Null when it cannot be
// created.
GLFWwindow* AppGuiCreateMainWindow(const AppGuiSettings& settings, const char* title);

// Hands the icons that could be read to the window (none: the call is
// skipped).
void AppGuiSetWindowIcons(GLFWwindow* window, const std::vector<AppGuiPicture>& icons);

// A 2-D RGBA texture of the picture, linear filtering, repeat wrapping; an
// empty texture record (texture 0) for a picture that was not loaded.
AppGuiTexture AppGuiCreateTexture(const AppGuiPicture& picture);
void AppGuiDeleteTexture(AppGuiTexture* texture);

// Creates the GUI and plot contexts with keyboard and gamepad navigation,
// and starts the GLFW and OpenGL 3 back ends on the window.
void AppGuiCreateGuiContexts(GLFWwindow* window);
// Stops the back ends and destroys both contexts.
void AppGuiDestroyGuiContexts();

// Per-frame state of the frame loop.
struct AppGuiFrameState {
    int swapInterval = 1;  // the value last set
    int fbWidth = 0;
    int fbHeight = 0;
    bool presentChosen = false;    // partial frames decided on (first frame)
    AppGuiPartialPresent partial;  // changed parts only, where that is used
    AppGuiJoinedLists joined;      // the frame's lists as drawn
};

// Polls events and starts the frame of both back ends and the GUI library.
// input, when given, runs between the back ends' frame start and the
// library's NewFrame, where the back ends have just filled the input record
// (the test aids' scripted input goes in there).
void AppGuiBeginFrame(const std::function<void(ImGuiIO&)>& input = {});
// Ends the GUI frame and draws it: viewport of the framebuffer, clear with
// "App Background" (premultiplied by its alpha), the draw data, its lists
// joined into one. With partial frames only the parts that changed are
// cleared and drawn.
void AppGuiDrawFrame(GLFWwindow* window, AppGuiFrameState* state);
// Applies the swap-interval rule (only when it changes) and swaps buffers;
// with partial frames, hands the frame to the renderer instead, its drawn
// parts reaching the window when the next frame begins.
void AppGuiPresentFrame(GLFWwindow* window, AppGuiFrameState* state);

// Reads the back buffer (fbWidth x fbHeight) as RGBA rows from top to
// bottom; false when nothing could be read.
bool AppGuiReadFramebuffer(const AppGuiFrameState& state, std::vector<uint8_t>* rgba);

// Stores the window's maximised state and, when it is neither iconified nor
// maximised, its position and size in the settings.
void AppGuiStoreWindowGeometry(GLFWwindow* window, AppGuiSettings* settings);
