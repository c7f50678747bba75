#include "app/testaids/AppTestHooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <stb_image_write.h>

#include "app/testaids/AppScript.h"
#include "app/testaids/AppStateDump.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioNullBackend.h"
#include "platform/ProcSelf.h"

namespace {

// The clock of the script's waits: with sound on the null device (plain or
// recording a WAV file) the audio it has played, so that a wait lasts as
// much of the audio's own time however slowly the machine runs; otherwise
// the steady clock.
double ScriptClock()
{
    static const bool nullDevice = [] {
        const auto backend = GetAudioBackend();
        return backend != nullptr && dynamic_cast<CAudioNullBackend*>(backend.get()) != nullptr;
    }();
    if (nullDevice)
        return CAudioNullBackend::PlayedSeconds();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int AppParseFrameCount(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    long long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        v = v * 10 + (*p - '0');
        if (v > 1000000000LL)
            return 0;
    }
    return static_cast<int>(v);
}

AppTestHooks AppReadTestHooks()
{
    AppTestHooks hooks;
    hooks.exitAfterFrames = AppParseFrameCount(std::getenv("ORVANE_EXIT_AFTER_FRAMES"));
    if (const char* shot = std::getenv("ORVANE_SCREENSHOT"))
        hooks.screenshotPath = shot;
    if (const char* shown = std::getenv("ORVANE_WINDOW_SHOT"))
        hooks.windowShotPath = shown;
    if (const char* state = std::getenv("ORVANE_STATE_JSON"))
        hooks.stateJsonPath = state;
    if (const char* script = std::getenv("ORVANE_SCRIPT"))
        hooks.scriptPath = script;
    const int rate = AppParseFrameCount(std::getenv("ORVANE_FRAME_RATE"));
    hooks.frameRate = rate <= 1000 ? rate : 0;
    return hooks;
}

bool AppWritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * height * 4)
        return false;
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

AppTestRun::AppTestRun(const AppTestHooks& hooks) : _hooks(hooks)
{
    if (!_hooks.scriptPath.empty()) {
        _script = std::make_unique<AppScript>();
        std::string errors;
        if (!_script->Load(_hooks.scriptPath, &errors))
            std::fprintf(stderr, "Script %s:\n%s", _hooks.scriptPath.c_str(), errors.c_str());
        _script->SetClock(ScriptClock);
        // "wait state" reads the state as the dump after the last frame
        // would show it.
        _script->SetStateLookup([this](const std::string& path, json_read::Value* value) {
            return AppStateFindValue(_inputFrame - 1, path, value);
        });
    }
    AppStateEnableItems(_script != nullptr || !_hooks.stateJsonPath.empty());
    AppStateAddSection("testClock", [this](AppJsonWriter& j) {
        j.BeginObject();
        j.Int("heldFrames", _script != nullptr ? _script->HeldFrames() : 0);
        j.Bool("waiting", _script != nullptr && _script->Waiting());
        j.Double("audioPlayedSeconds", CAudioNullBackend::PlayedSeconds());
        j.Double("audioOpeningSeconds", CAudioNullBackend::OpeningSeconds());
        // The program's child processes as the system lists them (forked
        // readers, started programs), ids in rising order.
        std::vector<pid_t> children = ChildProcessIds();
        std::sort(children.begin(), children.end());
        j.BeginArray("childProcesses");
        for (pid_t id : children)
            j.Int(nullptr, id);
        j.EndArray();
        j.EndObject();
    });
    // The script's lines that could not act (AppScript::Skipped): a test
    // asserts there were none.
    AppStateAddSection("script", [this](AppJsonWriter& j) {
        j.BeginObject();
        j.BeginArray("skipped");
        if (_script != nullptr) {
            for (const AppScript::SkippedStep& s : _script->Skipped()) {
                j.BeginObject();
                j.Int("line", s.line);
                j.Int("frame", s.frame);
                j.String("text", s.text);
                j.String("reason", s.reason);
                j.EndObject();
            }
        }
        j.EndArray();
        j.EndObject();
    });
    if (_hooks.frameRate > 0) {
        _frameWorkMs.reserve(4096);
        _frameQueuedMs.reserve(4096);
        AppStateAddSection("frameWork", [this](AppJsonWriter& j) {
            j.BeginObject();
            j.Int("frameRate", _hooks.frameRate);
            j.Floats("ms", _frameWorkMs.data(), static_cast<int>(_frameWorkMs.size()));
            j.Floats("queuedMs", _frameQueuedMs.data(), static_cast<int>(_frameQueuedMs.size()));
            j.EndObject();
        });
    }
}

AppTestRun::~AppTestRun()
{
    AppStateRemoveSection("testClock");
    AppStateRemoveSection("script");
    if (_hooks.frameRate > 0)
        AppStateRemoveSection("frameWork");
}

void AppTestRun::Input(int frame, ImGuiIO& io)
{
    _inputFrame = frame;
    if (_script != nullptr)
        _script->Apply(frame, io, AppStateFindItem, &_dumps);
    AppStateClearItems();
}

bool AppTestRun::TakeWindowSize(int* width, int* height)
{
    return _script != nullptr && _script->TakeWindowSize(width, height);
}

bool AppTestRun::CloseAfter(int frame) const
{
    // Frames a script's waits held do not count.
    const int held = _script != nullptr ? _script->HeldFrames() : 0;
    return _hooks.exitAfterFrames > 0 && frame - held >= _hooks.exitAfterFrames;
}

void AppTestRun::EndOfFrame(int frame)
{
    if (_hooks.frameRate > 0) {
        // The frame's own work, before the dumps and the pacing sleep, and
        // the part of it a busy machine kept the GUI thread waiting for a
        // core (0 where the kernel keeps no such time).
        const auto now = std::chrono::steady_clock::now();
        const ThreadSchedTimes sched = CurrentThreadSchedTimes();
        if (_workStart.time_since_epoch().count() != 0) {
            _frameWorkMs.push_back(std::chrono::duration<float, std::milli>(now - _workStart).count());
            const int64_t queued = sched.valid ? sched.queuedNs - _workStartQueuedNs : 0;
            _frameQueuedMs.push_back(static_cast<float>(static_cast<double>(queued) / 1e6));
        }
    }
    for (const std::string& path : _dumps)
        AppStateWriteDump(path, frame, false);
    _dumps.clear();
    if (!_hooks.stateJsonPath.empty() && frame % kAppStateDumpInterval == 0)
        AppStateWriteDump(_hooks.stateJsonPath, frame, false);
    if (_hooks.frameRate > 0) {
        // Pacing: the next frame starts one period after this one was due;
        // a frame that ran late starts the count afresh.
        const auto now = std::chrono::steady_clock::now();
        const auto period = std::chrono::nanoseconds(1000000000LL / _hooks.frameRate);
        if (_nextFrame.time_since_epoch().count() == 0 || now > _nextFrame + period)
            _nextFrame = now;
        _nextFrame += period;
        std::this_thread::sleep_until(_nextFrame);
        _workStart = std::chrono::steady_clock::now();
        _workStartQueuedNs = CurrentThreadSchedTimes().queuedNs;
    }
}

void AppTestRun::AtExit(int frame)
{
    if (!_hooks.stateJsonPath.empty())
        AppStateWriteDump(_hooks.stateJsonPath, frame, true);
}
