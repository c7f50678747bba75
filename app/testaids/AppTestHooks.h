// Test aids read from the environment (documented in the README):
//   ORVANE_EXIT_AFTER_FRAMES=N  asks the main window to close after N frames
//                               (frames a script waited for an item left
//                               out), as if the user had closed it;
//   ORVANE_SCREENSHOT=<file>    with the above, writes the last frame as a
//                               PNG picture before it is shown;
//   ORVANE_WINDOW_SHOT=<file>   with ORVANE_EXIT_AFTER_FRAMES, writes what
//                               the X server shows of the main window once
//                               the last frame reached it, as a PNG picture;
//   ORVANE_STATE_JSON=<file>    writes the model state as JSON every 30
//                               frames and at exit (AppStateDump.h), with
//                               the section "testClock" (held frames and
//                               the null audio device's own time) and the
//                               section "script" (its lines that could
//                               not act);
//   ORVANE_SCRIPT=<file>        scripted input by frame (AppScript.h); its
//                               waits hold the frame count on the audio's
//                               own time, on an item or on the state the
//                               dump shows, and held frames do not count
//                               towards ORVANE_EXIT_AFTER_FRAMES;
//   ORVANE_FRAME_RATE=N         paced frames: each frame ends no earlier
//                               than 1/N s after the previous one (an X
//                               server without a display does not pace
//                               buffer swaps); the dump's "frameWork"
//                               holds each frame's work and, of it, the
//                               time the GUI thread stood in the run queue.
// The emulated board's own aids (ORVANE_USB_EMU_*) live with it in
// platform/usb.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

class AppScript;

struct AppTestHooks {
    int exitAfterFrames = 0;     // 0: never
    std::string screenshotPath;  // empty: none
    std::string windowShotPath;  // empty: none
    std::string stateJsonPath;   // empty: none
    std::string scriptPath;      // empty: none
    int frameRate = 0;           // frames per second, 0: not paced (at most 1000)
};

inline constexpr int kAppStateDumpInterval = 30;  // frames between two dumps

// A positive frame count written as plain decimal digits (at most
// 1000000000); 0 for anything else, null included.
int AppParseFrameCount(const char* text);

AppTestHooks AppReadTestHooks();

// Writes RGBA rows (top to bottom) as a PNG file; false on failure.
bool AppWritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// The test aids' part of the frame loop. Frames count from 1.
class AppTestRun {
public:
    // Loads the script (a bad line is reported on stderr and skipped) and
    // switches item recording on when a dump or a script needs it.
    explicit AppTestRun(const AppTestHooks& hooks);
    ~AppTestRun();

    const AppTestHooks& Hooks() const { return _hooks; }

    // Between the back ends' new frame and the library's NewFrame: the
    // script's input for the frame, then the item rectangles of the last
    // frame are forgotten.
    void Input(int frame, ImGuiIO& io);
    // After Input: the size the script gives the main window now (the
    // script's "resize"); false when none.
    bool TakeWindowSize(int* width, int* height);
    // After the frame was drawn: true when the window is to close now.
    bool CloseAfter(int frame) const;
    // After the frame was presented and the status change handled: the
    // script's dumps of the frame and the periodic dump.
    void EndOfFrame(int frame);
    // After the frame loop: the final dump.
    void AtExit(int frame);

private:
    AppTestHooks _hooks;
    std::unique_ptr<AppScript> _script;
    std::vector<std::string> _dumps;
    int _inputFrame = 0;  // the frame whose input is being applied
    std::chrono::steady_clock::time_point _nextFrame{};
    // Paced frames: when the frame's work began (the end of the previous
    // pacing sleep) and the GUI thread's run-queue time then; each frame's
    // work in ms and the part of it the thread stood runnable with no core
    // to run on, for the "frameWork" dump.
    std::chrono::steady_clock::time_point _workStart{};
    int64_t _workStartQueuedNs = 0;
    std::vector<float> _frameWorkMs;
    std::vector<float> _frameQueuedMs;
};
