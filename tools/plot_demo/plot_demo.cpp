// plot_demo [--frames N] [--size WxH] [--screenshot FILE.png] [--demo]
//
// Opens a GLFW window with an OpenGL 3 context, draws the demo scene (and
// with --demo the module's demo window) for N frames without waiting for the
// display, prints the median frame time (GUI frame, plot drawing and OpenGL
// rendering up to glFinish, and of the GUI and plot part alone) and can save the last frame as a PNG picture.
// Exit status: 0 done, 1 bad arguments or failed screenshot, 77 no window or
// OpenGL context (no display).
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <dlfcn.h>
#include <link.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "ui/plot/implot.h"

namespace {

void GlfwError(int code, const char* text) { std::fprintf(stderr, "GLFW Error %d: %s\n", code, text); }

// Keeps every module loaded so far (the OpenGL driver among them) loaded
// until the process exits. The driver unloads its modules at glfwTerminate
// while blocks that only they refer to are still allocated; leak checkers
// would report those blocks, without a name to tell where they came from.
int PinModule(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // the handle is kept on purpose
    return 0;
}

bool SaveScreenshot(const char* path, int w, int h) {
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL rows run bottom to top.
    std::vector<unsigned char> flipped(pixels.size());
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(flipped.data() + size_t(y) * row, pixels.data() + size_t(h - 1 - y) * row, row);
    return stbi_write_png(path, w, h, 4, flipped.data(), int(row)) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 120, width = 1280, height = 800;
    const char* screenshot = nullptr;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 1;
        } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) screenshot = argv[++i];
        else if (!std::strcmp(argv[i], "--demo")) demo = true;
        else {
            std::fprintf(stderr, "usage: %s [--frames N] [--size WxH] [--screenshot FILE.png] [--demo]\n", argv[0]);
            return 1;
        }
    }
    if (frames < 1 || width < 64 || height < 64) return 1;

    glfwSetErrorCallback(GlfwError);
    if (!glfwInit()) return 77;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = glfwCreateWindow(width, height, "plot_demo", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 77;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);  // measure drawing, not the display's refresh

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImPlot::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImPlot::StyleColorsClassic();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    std::printf("renderer: %s\n", (const char*)glGetString(GL_RENDERER));

    DemoScene scene;
    std::vector<double> times, build_times;
    int fb_w = 0, fb_h = 0;
    for (int f = 0; f < frames && !glfwWindowShouldClose(window); ++f) {
        glfwPollEvents();
        const auto t0 = std::chrono::steady_clock::now();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        scene.Draw();
        if (demo) ImPlot::ShowDemoWindow();
        ImGui::Render();
        build_times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        glfwGetFramebufferSize(window, &fb_w, &fb_h);
        glViewport(0, 0, fb_w, fb_h);
        glClearColor(0.17f, 0.17f, 0.17f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (f == frames - 1 && screenshot != nullptr && !SaveScreenshot(screenshot, fb_w, fb_h)) {
            std::fprintf(stderr, "cannot write %s\n", screenshot);
            frames = -1;
        }
        glfwSwapBuffers(window);
    }

    // The first frames build fonts and shaders: leave them out.
    auto median = [](const std::vector<double>& v) {
        std::vector<double> steady(v.begin() + std::min<size_t>(v.size() / 4, 5), v.end());
        if (steady.empty()) return 0.0;
        std::nth_element(steady.begin(), steady.begin() + steady.size() / 2, steady.end());
        return steady[steady.size() / 2];
    };
    std::printf("frames: %zu, median frame time: %.3f ms (GUI and plots: %.3f ms)\n", times.size(), median(times),
                median(build_times));

    dl_iterate_phdr(PinModule, nullptr);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImPlot::DestroyContext();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return frames < 0 ? 1 : 0;
}
