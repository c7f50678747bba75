#include "app/AppTestHooks.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <stb_image_write.h>

#include "app/AppScript.h"
#include "app/AppStateDump.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioNullBackend.h"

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

AppTestRun::AppTestRun(const AppTestHooks& hooks) : m_hooks(hooks)
{
    if (!m_hooks.scriptPath.empty()) {
        m_script = std::make_unique<AppScript>();
        std::string errors;
        if (!m_script->Load(m_hooks.scriptPath, &errors))
            std::fprintf(stderr, "Script %s:\n%s", m_hooks.scriptPath.c_str(), errors.c_str());
        m_script->SetClock(ScriptClock);
    }
    AppStateEnableItems(m_script != nullptr || !m_hooks.stateJsonPath.empty());
    AppStateAddSection("testClock", [this](AppJsonWriter& j) {
        j.BeginObject();
        j.Int("heldFrames", m_script != nullptr ? m_script->HeldFrames() : 0);
        j.Bool("waiting", m_script != nullptr && m_script->Waiting());
        j.Double("audioPlayedSeconds", CAudioNullBackend::PlayedSeconds());
        j.Double("audioOpeningSeconds", CAudioNullBackend::OpeningSeconds());
        j.EndObject();
    });
    if (m_hooks.frameRate > 0) {
        m_frameWorkMs.reserve(4096);
        AppStateAddSection("frameWork", [this](AppJsonWriter& j) {
            j.BeginObject();
            j.Int("frameRate", m_hooks.frameRate);
            j.Floats("ms", m_frameWorkMs.data(), static_cast<int>(m_frameWorkMs.size()));
            j.EndObject();
        });
    }
}

AppTestRun::~AppTestRun()
{
    AppStateRemoveSection("testClock");
    if (m_hooks.frameRate > 0)
        AppStateRemoveSection("frameWork");
}

void AppTestRun::Input(int frame, ImGuiIO& io)
{
    if (m_script != nullptr)
        m_script->Apply(frame, io, AppStateFindItem, &m_dumps);
    AppStateClearItems();
}

bool AppTestRun::TakeWindowSize(int* width, int* height)
{
    return m_script != nullptr && m_script->TakeWindowSize(width, height);
}

bool AppTestRun::CloseAfter(int frame) const
{
    // Frames a script's waits held do not count.
    const int held = m_script != nullptr ? m_script->HeldFrames() : 0;
    return m_hooks.exitAfterFrames > 0 && frame - held >= m_hooks.exitAfterFrames;
}

void AppTestRun::EndOfFrame(int frame)
{
    if (m_hooks.frameRate > 0) {
        // The frame's own work, before the dumps and the pacing sleep.
        const auto now = std::chrono::steady_clock::now();
        if (m_workStart.time_since_epoch().count() != 0)
            m_frameWorkMs.push_back(std::chrono::duration<float, std::milli>(now - m_workStart).count());
    }
    for (const std::string& path : m_dumps)
        AppStateWriteDump(path, frame, false);
    m_dumps.clear();
    if (!m_hooks.stateJsonPath.empty() && frame % kAppStateDumpInterval == 0)
        AppStateWriteDump(m_hooks.stateJsonPath, frame, false);
    if (m_hooks.frameRate > 0) {
        // Pacing: the next frame starts one period after this one was due;
        // a frame that ran late starts the count afresh.
        const auto now = std::chrono::steady_clock::now();
        const auto period = std::chrono::nanoseconds(1000000000LL / m_hooks.frameRate);
        if (m_nextFrame.time_since_epoch().count() == 0 || now > m_nextFrame + period)
            m_nextFrame = now;
        m_nextFrame += period;
        std::this_thread::sleep_until(m_nextFrame);
        m_workStart = std::chrono::steady_clock::now();
    }
}

void AppTestRun::AtExit(int frame)
{
    if (!m_hooks.stateJsonPath.empty())
        AppStateWriteDump(m_hooks.stateJsonPath, frame, true);
}
