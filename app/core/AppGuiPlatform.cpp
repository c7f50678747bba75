/*
 * Sets up and tears down GLFW, the main window with its OpenGL context, and the GUI and plot
 * library contexts, and runs each frame's input, drawing and presenting. AppGuiInitGlfw comes
 * before AppGuiCreateMainWindow, whose context must be current before textures are made or
 * AppGuiCreateGuiContexts runs. Each frame is AppGuiBeginFrame, then the windows' drawing, then
 * AppGuiDrawFrame and AppGuiPresentFrame. The last two share an AppGuiFrameState holding the
 * framebuffer size, the chosen present path and the swap interval, which AppGuiReadFramebuffer
 * also reads. AppGuiDestroyGuiContexts undoes the contexts in reverse order.
 */
#include "app/core/AppGuiPlatform.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "app/render/AppGuiOpaqueRuns.h"
#include "app/render/AppGuiOpaqueTextures.h"
#include "app/render/AppGuiPlotPictures.h"
#include "app/render/AppGuiRasteriserThreads.h"
#include "app/style/AppGuiStyle.h"
#include "app/core/AppGuiPlacement.h"
#include "app/core/AppWindowGeometry.h"
#include "ui/ImGuiCompat.h"
#include "ui/plot/implot.h"
#include "platform/RegularFile.h"

// A null description is printed as an empty text.
void GlfwErrorCallback(int error, const char* description)
{
    std::fprintf(stderr, "GLFW Error %d: %s\n", error, description != nullptr ? description : "");
}

bool AppGuiInitGlfw()
{
    glfwSetErrorCallback(GlfwErrorCallback);
    // This runs before glfwInit, so it happens even when GLFW fails to start.
    AppGuiChooseRasteriserThreads();
    if (!glfwInit())
        return false;
    // These hints ask for an OpenGL 3.0 context for every window created after them.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    return true;
}

GLFWwindow* AppGuiCreateMainWindow(const AppGuiSettings& settings, const char* title)
{
    // Without a primary monitor or its video mode, the size stays 0 x 0 when it reaches
    // AppGuiStartPlacement.
    int monitorWidth = 0;
    int monitorHeight = 0;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            monitorWidth = mode->width;
            monitorHeight = mode->height;
        }
    }
    const AppWindowPlacement p = AppGuiStartPlacement(settings, monitorWidth, monitorHeight);
    GLFWwindow* window = glfwCreateWindow(p.width, p.height, title, nullptr, nullptr);
    if (window == nullptr)
        return nullptr;
    glfwMakeContextCurrent(window);
    // Waits for one display refresh per swap; AppGuiPresentFrame may change this later and tracks
    // the value in state->swapInterval.
    glfwSwapInterval(1);
    // The window system keeps the user from making the main window smaller
    // than the column and a channel window beside it need.
    glfwSetWindowSizeLimits(window, kAppMainWindowMinWidth, kAppMainWindowMinHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
    // Maximising wins over a stored place; with neither set, the window system places the window.
    if (p.maximize) {
        glfwMaximizeWindow(window);
    } else if (p.move) {
        glfwSetWindowPos(window, p.x, p.y);
        glfwSetWindowSize(window, p.width, p.height);
    }
    return window;
}

void AppGuiSetWindowIcons(GLFWwindow* window, const std::vector<AppGuiPicture>& icons)
{
    std::vector<GLFWimage> images;
    // Pictures that did not load are skipped, and with none loaded the icon is left as it was. The
    // pixels point into each picture's rgba, which GLFW copies during the call.
    for (const AppGuiPicture& pic : icons) {
        if (!pic.Loaded())
            continue;
        GLFWimage img;
        img.width = pic.width;
        img.height = pic.height;
        img.pixels = const_cast<unsigned char*>(pic.rgba.data());
        images.push_back(img);
    }
    if (!images.empty())
        glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
}

AppGuiTexture AppGuiCreateTexture(const AppGuiPicture& picture)
{
    AppGuiTexture tex;
    // A picture that did not load gives texture 0 with size 0, which AppGuiDeleteTexture ignores.
    if (!picture.Loaded())
        return tex;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Row length 0 means rows are exactly the width; 4-byte RGBA pixels always meet alignment 4.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    tex.texture = name;
    tex.width = static_cast<float>(picture.width);
    tex.height = static_cast<float>(picture.height);
    return tex;
}

void AppGuiDeleteTexture(AppGuiTexture* texture)
{
    // Name 0 is never deleted. The reset that follows makes a second call do nothing.
    if (texture->texture != 0) {
        GLuint name = texture->texture;
        glDeleteTextures(1, &name);
    }
    *texture = AppGuiTexture{};
}

void AppGuiCreateGuiContexts(GLFWwindow* window)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiCompat::InstallWheelNote();
    ImPlot::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // The vertex-offset flag lets large draw lists use offsets; AppGuiDrawFrame reads it again
    // when joining draw data.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    io.ConfigFlags |= ImGuiConfigFlags_DockingEnable;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // The GUI library reads past the end of an empty window-layout file; an
    // empty one holds nothing, so it counts as read (and is written at exit).
    // A pipe or device at its name would hold the first frame in the
    // library's open() for ever: such a layout file is neither read nor
    // written.
    std::error_code ec;
    std::string refusal;
    if (io.IniFilename != nullptr && !NothingOrRegularFileAt(io.IniFilename, &refusal)) {
        std::fprintf(stderr, "Window layout not read: %s\n", refusal.c_str());
        io.IniFilename = nullptr;
    }
    // Errors go to ec rather than throwing. On an error file_size returns -1 cast to unsigned, not
    // 0, so an unreadable file is left to the library.
    if (io.IniFilename != nullptr && std::filesystem::is_regular_file(io.IniFilename, ec) &&
        std::filesystem::file_size(io.IniFilename, ec) == 0)
        ImGui::LoadIniSettingsFromMemory("", 0);
    // True installs the backend's GLFW callbacks, chained to any installed before.
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init();
    AppGuiPlotPicturesInstall();
}

void AppGuiDestroyGuiContexts()
{
    // Teardown runs in reverse order of creation. The style pointers are cleared together with the
    // contexts.
    AppGuiPlotPicturesRelease();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImPlot::DestroyContext();
    ImGui::DestroyContext();
    ImGuiCompat::gStyleExt = nullptr;
    pLiveImGuiStyle = nullptr;
    pLivePlotStyle = nullptr;
}

void AppGuiBeginFrame(const std::function<void(ImGuiIO&)>& input)
{
    // Events are polled first so that their callbacks feed this frame. The input hook runs after
    // the backends' NewFrame and before ImGui::NewFrame, so what it writes to IO counts for this
    // frame.
    glfwPollEvents();
    AppGuiPlotPicturesNewFrame();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (input)
        input(ImGui::GetIO());
    ImGui::NewFrame();
}

void AppGuiDrawFrame(GLFWwindow* window, AppGuiFrameState* state)
{
    ImGui::Render();
    glfwGetFramebufferSize(window, &state->fbWidth, &state->fbHeight);
    glViewport(0, 0, state->fbWidth, state->fbHeight);
    // The clear colour is premultiplied by alpha: (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
    const ImVec4 bg = AppGuiGetColorVec4(AppGuiCol_AppBackground);
    const ImVec4 clear(bg.x * bg.w, bg.y * bg.w, bg.z * bg.w, bg.w);
    glClearColor(clear.x, clear.y, clear.z, clear.w);
    // The present path is chosen once, on the first frame, by partial.Init.
    if (!state->presentChosen) {
        state->partial.Init(window);
        state->presentChosen = true;
    }
    const ImGuiIO& io = ImGui::GetIO();
    ImDrawData* data = ImGui::GetDrawData();
    // On the partial path, a false from Prepare skips the rest of this frame's drawing. The other
    // path clears the whole buffer.
    if (state->partial.Active()) {
        if (!state->partial.Prepare(data, io.Fonts->TexID, io.Fonts->TexUvWhitePixel, clear, state->fbWidth,
                                    state->fbHeight, AppGuiOpaqueTextures()))
            return;
    } else {
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The draw data is joined, grouped on the partial path, split into opaque runs, and only then
    // rendered.
    state->joined.Join(data, (io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) != 0);
    if (state->partial.Active())
        state->partial.Group(data);
    AppGuiSplitOpaqueRuns(data, io.Fonts->TexID, io.Fonts->TexUvWhitePixel, kAppGuiOpaqueRunMinArea,
                          AppGuiEnterOpaque, AppGuiLeaveOpaque, AppGuiOpaqueTextures());
    if (state->partial.Active())
        state->partial.Clear(state->fbWidth, state->fbHeight);  // as late as can be: it waits for the renderer
    ImGui_ImplOpenGL3_RenderDrawData(data);
}

void AppGuiPresentFrame(GLFWwindow* window, AppGuiFrameState* state)
{
    // The interval depends on the framebuffer width stored by the last AppGuiDrawFrame;
    // glfwSwapInterval is called only when it changes.
    const int interval = AppGuiSwapIntervalFor(state->fbWidth);
    if (interval != state->swapInterval) {
        glfwSwapInterval(interval);
        state->swapInterval = interval;
    }
    if (state->partial.Active())
        state->partial.Present(state->fbWidth, state->fbHeight);
    else
        glfwSwapBuffers(window);
}

bool AppGuiReadFramebuffer(const AppGuiFrameState& state, std::vector<uint8_t>* rgba)
{
    const int w = state.fbWidth;
    const int h = state.fbHeight;
    if (w <= 0 || h <= 0)
        return false;
    // The size is multiplied as size_t so that a large framebuffer does not overflow int.
    std::vector<uint8_t> bottomUp(std::size_t(w) * h * 4);
    // Earlier OpenGL errors are drained first, so the check after glReadPixels sees only its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    rgba->resize(bottomUp.size());
    const std::size_t row = std::size_t(w) * 4;
    // OpenGL rows start at the bottom, so output row y comes from row h-1-y: with h = 3, row 0 is
    // taken from row 2.
    for (int y = 0; y < h; ++y)
        std::copy_n(bottomUp.data() + std::size_t(h - 1 - y) * row, row, rgba->data() + std::size_t(y) * row);
    return true;
}

void AppGuiStoreWindowGeometry(GLFWwindow* window, AppGuiSettings* settings)
{
    // The minimised and maximised flags go with the position and size; AppGuiStoreExitGeometry
    // decides what is kept.
    const bool iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0;
    const bool maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) != 0;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &w, &h);
    AppGuiStoreExitGeometry(settings, iconified, maximized, x, y, w, h);
}
