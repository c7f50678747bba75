// The receiver program: start-up, frame loop and shutdown.
#include <cstdio>
#include <malloc.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/core/AppCommandLine.h"
#include "app/style/AppGuiFonts.h"
#include "shell/AppGuiMainFrame.h"
#include "app/core/AppGuiMainGlobals.h"
#include "app/panels/AppGuiMiscState.h"
#include "shell/AppGuiObjects.h"
#include "app/render/AppGuiPictures.h"
#include "app/core/AppGuiPlatform.h"
#include "shell/AppGuiStartup.h"
#include "shell/AppGuiStateSections.h"
#include "app/core/AppGuiStatusChange.h"
#include "app/core/AppRunFolder.h"
#include "app/render/AppGuiWindowPixels.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppTestHooks.h"
#include "db/UpdateDB.h"
#include "dsp/kalvexdsp/audio/KalvexAudioEnumerators.h"
#include "channel/window/ChannelWindows.h"
#include "source/DataSourceOrvane.h"

namespace {

// Test aid: the last frame as a PNG file.
void SaveScreenshot(const AppGuiFrameState& frame, const std::string& path)
{
    std::vector<uint8_t> rgba;
    if (!AppGuiReadFramebuffer(frame, &rgba) || !AppWritePngRgba(path, frame.fbWidth, frame.fbHeight, rgba))
        std::fprintf(stderr, "Screenshot %s not written\n", path.c_str());
}

// Test aid: what the window shows once the last frame reached it.
void SaveWindowShot(GLFWwindow* window, AppGuiFrameState* frame, const std::string& path)
{
    if (frame->partial.Active())
        frame->partial.CopyPresented(frame->fbWidth, frame->fbHeight);
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    if (!AppGuiReadWindowPixels(window, &rgba, &width, &height) || !AppWritePngRgba(path, width, height, rgba))
        std::fprintf(stderr, "Window picture %s not written\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // The OpenGL driver allocates the frame's vertex and index buffers (a few
    // hundred kB) afresh on every frame and frees the last ones. Blocks that
    // size would be fresh mappings whose pages fault in on every frame: keep
    // them in the heap, where the next frame reuses them.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);

    // Command line.
    const AppCommandLine options = AppGuiParseCommandLine(argc, argv);
    bOptFileMode = options.fileMode;
    bOptDebugFeatures = options.debugFeatures;
    bOptTestingFeatures = options.testingFeatures;
    // Everything the program keeps lives in the run folder: say so at once
    // when it cannot be written, not only on the console at exit.
    bRunFolderReadOnly = !AppFolderWritable(".");
    if (bRunFolderReadOnly)
        std::printf("The run folder cannot be written: settings, database and recordings will not be kept\n");

    if (!AppGuiInitGlfw())
        return 1;

    // Program settings; the channel windows later ask the audio device list
    // for the device of their saved number.
    CKalvexAudioEnumMux& audio = GetAudioEnumMux();
    AppGuiReadProgramSettings({}, &audio);

    AppGuiFormatWindowTitle();
    GLFWwindow* window = AppGuiCreateMainWindow(appGuiSettings, AppGuiWindowTitle);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    AppGuiSetWindowIcons(window, AppGuiLoadWindowIcons());
    AppGuiLogo = AppGuiCreateTexture(AppGuiLoadPicture(kAppLogoFile));

    AppGuiCreateGuiContexts(window);
    // The program has no console window of its own to hide on this system.
    nFontErrorFlags |= AppGuiLoadFonts(ImGui::GetIO().Fonts);

    AppGuiReadStatusAndDemod({});
    AppGuiOpenReceiver(bOptFileMode, dataSourceOrvane, &guiStatus);
    AppGuiApplyStartupStyle();

    nDbErrorFlags = UpdateDB();
    if (nDbErrorFlags != 0)
        std::printf(">>>>>>>>>>>>>>>>>>> ERRORE DATABASE: err x%04X\n", nDbErrorFlags);

    AppGuiCreateObjects(&dataSourceOrvane, &guiStatus);
    if (!ChannelWindowsCreate(&dataSourceOrvane, &guiStatus, &audio)) {
        // An orderly end: nothing is written, the board is closed.
        dataSourceOrvane.Close();
        AppGuiDestroyGuiContexts();
        glfwDestroyWindow(window);
        glfwTerminate();
        return 2;
    }
    AppGuiRegisterStateSections();
    AppGuiMiscRegisterState();
    if (guiStatus.bDevicePresent == 1)
        dataSourceOrvane.Start();

    AppTestRun testRun(AppReadTestHooks());
    AppGuiFrameState frame;
    int frames = 0;
    while (!glfwWindowShouldClose(window)) {
        ++frames;
        AppGuiBeginFrame([&](ImGuiIO& io) { testRun.Input(frames, io); });
        int width = 0;
        int height = 0;
        if (testRun.TakeWindowSize(&width, &height))
            glfwSetWindowSize(window, width, height);
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        AppGuiMainFrame(viewport, viewport->WorkSize);
        AppGuiDrawFrame(window, &frame);
        if (testRun.CloseAfter(frames)) {
            if (!testRun.Hooks().screenshotPath.empty())
                SaveScreenshot(frame, testRun.Hooks().screenshotPath);
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        AppGuiPresentFrame(window, &frame);
        AppGuiOnStatusChange();
        testRun.EndOfFrame(frames);
    }
    testRun.AtExit(frames);
    if (!testRun.Hooks().windowShotPath.empty())
        SaveWindowShot(window, &frame, testRun.Hooks().windowShotPath);

    bAppClosing = true;
    AppGuiStoreWindowGeometry(window, &appGuiSettings);
    AppGuiShutdownAndSave(&dataSourceOrvane);

    AppGuiDeleteTexture(&AppGuiLogo);
    AppGuiDestroyGuiContexts();
    glfwDestroyWindow(window);
    glfwTerminate();
    AppGuiFreeGlyphRanges();
    return 0;
}
