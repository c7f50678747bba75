/*
 * Keeps an engine's voices. The mastering voice opens a device stream through the back end, source
 * voices attach to that stream, and _lock guards the master pointer and the source list. Voices
 * report their own destruction through the _Forget methods. Release clears each voice's engine
 * pointer before destroying it, so DestroyVoice does not call back into the engine being deleted.
 */
#include "AudioEngine.h"

#include <algorithm>
#include <new>

CAudioEngine::CAudioEngine(std::shared_ptr<CAudioBackend> backend) : _backend(std::move(backend)) {}

AudioResult CreateXAudio2Engine(CAudioEngine** engine)
{
    return CreateAudioEngineOn(GetAudioBackend(), engine);
}

AudioResult CreateAudioEngineOn(std::shared_ptr<CAudioBackend> backend, CAudioEngine** engine)
{
    if (engine == nullptr)
        return AUDIO_E_INVALID_ARG;
    *engine = nullptr;
    if (!backend)
        return AUDIO_E_NO_BACKEND;
    *engine = new (std::nothrow) CAudioEngine(std::move(backend));
    return *engine ? AUDIO_OK : AUDIO_E_NO_MEMORY;
}

AudioResult CAudioEngine::CreateMasteringVoice(CAudioMasteringVoice** voice, uint32_t channels, uint32_t rate,
                                               uint32_t /*flags*/, const wchar_t* deviceId,
                                               int32_t /*streamCategory*/)
{
    if (voice == nullptr)
        return AUDIO_E_INVALID_ARG;
    *voice = nullptr;
    if (channels < 1 || channels > 2 || rate < 1000 || rate > 384000)
        return AUDIO_E_INVALID_ARG;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Each engine has at most one mastering voice; a second request fails until the first is
        // destroyed.
        if (_master != nullptr)
            return AUDIO_E_INVALID_ARG;
    }
    AudioResult r = AUDIO_OK;
    // The lock is not held while the back end opens the device.
    auto device = _backend->OpenDevice(deviceId, &r);
    if (!device)
        return AudioFailed(r) ? r : AUDIO_E_DEVICE;
    auto* v = new (std::nothrow) CAudioMasteringVoice(this, std::move(device), channels, rate);
    if (v == nullptr)
        return AUDIO_E_NO_MEMORY;
    std::lock_guard<std::mutex> guard(_lock);
    _master = v;
    *voice = v;
    return AUDIO_OK;
}

AudioResult CAudioEngine::CreateSourceVoice(CAudioSourceVoice** voice, const AudioWaveFormat* format,
                                            uint32_t /*flags*/, float /*maxFrequencyRatio*/)
{
    if (voice == nullptr || format == nullptr)
        return AUDIO_E_INVALID_ARG;
    *voice = nullptr;
    // Only 16-bit PCM passes, and blockAlign must equal channels times two; stereo, for example,
    // needs blockAlign 4.
    if (format->formatTag != AUDIO_FORMAT_PCM || format->bitsPerSample != 16 || format->channels < 1 ||
        format->channels > 2 || format->blockAlign != format->channels * 2 || format->samplesPerSec < 1000 ||
        format->samplesPerSec > 384000)
        return AUDIO_E_FORMAT;
    std::shared_ptr<CAudioDeviceStream> device;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_master == nullptr)
            return AUDIO_E_NO_MASTER;
        device = _master->GetDevice();
    }
    auto* v = new (std::nothrow) CAudioSourceVoice(this, device, *format);
    if (v == nullptr)
        return AUDIO_E_NO_MEMORY;
    if (!v->_IsValid()) {
        delete v;
        return AUDIO_E_NO_MEMORY;
    }
    // Attach fails when all kMaxVoices slots are taken; the voice is then deleted before any
    // caller sees it.
    if (!device->Attach(v)) {
        delete v;
        return AUDIO_E_TOO_MANY_VOICES;
    }
    v->_attached = true;
    std::lock_guard<std::mutex> guard(_lock);
    _sources.push_back(v);
    *voice = v;
    return AUDIO_OK;
}

void CAudioEngine::_ForgetSourceVoice(CAudioSourceVoice* voice)
{
    std::lock_guard<std::mutex> guard(_lock);
    _sources.erase(std::remove(_sources.begin(), _sources.end(), voice), _sources.end());
}

void CAudioEngine::_ForgetMasteringVoice(CAudioMasteringVoice* voice)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (_master == voice)
        _master = nullptr;
}

void CAudioEngine::Release()
{
    std::vector<CAudioSourceVoice*> sources;
    CAudioMasteringVoice* master = nullptr;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // The voices are taken out under the lock and destroyed after it is released, source
        // voices before the mastering voice.
        sources.swap(_sources);
        master = _master;
        _master = nullptr;
    }
    for (CAudioSourceVoice* v : sources) {
        v->_engine = nullptr;
        v->DestroyVoice();
    }
    if (master) {
        master->_engine = nullptr;
        master->DestroyVoice();
    }
    delete this;
}
