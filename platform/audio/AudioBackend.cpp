/*
 * Picks the process's audio back end from the environment once, behind a global lock, and gives
 * each back end a cache of open device streams. The cache holds weak pointers, so the mastering
 * voices on one device share a single stream, and the stream closes when the last owner releases
 * it.
 */
#include "AudioBackend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AudioDeviceId.h"
#include "AudioNullBackend.h"
#include "AudioRtBackend.h"

CAudioBackend::~CAudioBackend() = default;

std::shared_ptr<CAudioDeviceStream> CAudioBackend::OpenDevice(const wchar_t* id, AudioResult* result)
{
    AudioResult r = AUDIO_OK;
    std::shared_ptr<CAudioDeviceStream> stream;
    const bool isDefault = AudioIsDefaultDeviceId(id);
    std::lock_guard<std::mutex> guard(_lock);
    // The default device's stream is also kept under the empty id, so that
    // further outputs on the default device need not look it up again.
    if (isDefault) {
        // The empty-id entry is an alias for the default device and is used only while that stream
        // is still alive.
        auto it = _open.find(std::wstring());
        if (it != _open.end())
            stream = it->second.lock();
    }
    if (!stream) {
        std::wstring resolved;
        // Resolving the default device yields its real id, so the default device and the same
        // device named explicitly share one stream.
        r = _ResolveDevice(id, resolved);
        if (!AudioFailed(r)) {
            auto it = _open.find(resolved);
            if (it != _open.end())
                stream = it->second.lock();
            if (!stream) {
                stream = _CreateStream(resolved, &r);
                if (stream)
                    _open[resolved] = stream;
                else if (!AudioFailed(r))
                    r = AUDIO_E_DEVICE;
            }
            if (stream && isDefault)
                _open[std::wstring()] = stream;
        }
    }
    // Forget streams that have closed.
    for (auto i = _open.begin(); i != _open.end();)
        i = i->second.expired() ? _open.erase(i) : std::next(i);
    if (result)
        *result = stream ? AUDIO_OK : r;
    return stream;
}

std::shared_ptr<CAudioBackend> CreateAudioBackend(const char* choice, uint32_t nullRate)
{
    const std::string text = choice ? choice : "";
    if (text.empty() || text == "device" || text == "rtaudio")
        return std::make_shared<CAudioRtBackend>();
    if (text == "null")
        return std::make_shared<CAudioNullBackend>(nullRate, std::string());
    // "wav:" must be followed by a path; "wav:" on its own falls through to the unknown-text case.
    if (text.rfind("wav:", 0) == 0 && text.size() > 4)
        return std::make_shared<CAudioNullBackend>(nullRate, text.substr(4));
    std::printf("Audio: unknown ORVANE_AUDIO value \"%s\" (use \"null\", \"wav:<file>\" or leave it unset): no audio output\n",
                text.c_str());
    return nullptr;
}

namespace {

std::mutex g_backendLock;
std::shared_ptr<CAudioBackend> g_backend;
bool g_backendChosen = false;

uint32_t NullRateFromEnvironment()
{
    const char* text = std::getenv("ORVANE_AUDIO_RATE");
    if (text == nullptr || text[0] == '\0')
        return 48000;
    char* end = nullptr;
    const long rate = std::strtol(text, &end, 10);
    // The whole text must be a decimal rate within 8000..192000, so for example "44100x" or "4000"
    // falls back to 48000 with a message.
    if (end == text || *end != '\0' || rate < 8000 || rate > 192000) {
        std::printf("Audio: ORVANE_AUDIO_RATE \"%s\" is not a rate from 8000 to 192000 Hz: using 48000 Hz\n", text);
        return 48000;
    }
    return (uint32_t)rate;
}

}  // namespace

std::shared_ptr<CAudioBackend> GetAudioBackend()
{
    std::lock_guard<std::mutex> guard(g_backendLock);
    if (!g_backendChosen) {
        // A null result from an unknown text is remembered too and is not retried until
        // SetAudioBackend(nullptr).
        g_backend = CreateAudioBackend(std::getenv("ORVANE_AUDIO"), NullRateFromEnvironment());
        g_backendChosen = true;
    }
    return g_backend;
}

void SetAudioBackend(std::shared_ptr<CAudioBackend> backend)
{
    std::lock_guard<std::mutex> guard(g_backendLock);
    // Passing null marks the choice as not made, so the next GetAudioBackend reads the environment
    // again.
    g_backendChosen = backend != nullptr;
    g_backend = std::move(backend);
}

AudioResult AudioGetDefaultRenderDeviceName(std::wstring& name)
{
    // The name is cleared first, so it is left empty when there is no back end.
    name.clear();
    auto backend = GetAudioBackend();
    if (!backend)
        return AUDIO_E_NO_BACKEND;
    return backend->GetDefaultDeviceName(name);
}
