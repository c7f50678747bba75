// The audio engine: makes one mastering voice (the output device) and any
// number of source voices that play on it. Engines are independent of each
// other; all of them share the process's back end (CAudioBackend), and all
// mastering voices on one device share that device's stream.
//
// Life cycle: CreateXAudio2Engine makes an engine; Release frees it together
// with every voice it still has (pointers to them are invalid afterwards).
// Voices may also be freed one by one with DestroyVoice.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioBackend.h"
#include "AudioMasteringVoice.h"
#include "AudioSourceVoice.h"
#include "AudioTypes.h"

class CAudioEngine {
public:
    // Opens (or shares) the device with the id (null or empty: the default
    // device). channels 1 or 2, rate 1000 to 384000 Hz: the format the
    // voice takes. flags and stream category are accepted and not used. One
    // mastering voice per engine at a time.
    AudioResult CreateMasteringVoice(CAudioMasteringVoice** voice, uint32_t channels, uint32_t rate,
                                     uint32_t flags = 0, const wchar_t* deviceId = nullptr,
                                     int32_t streamCategory = 0);
    // A stopped source voice for 16-bit PCM, mono or stereo, 1000 to 384000
    // Hz, on this engine's mastering voice. flags and the maximum frequency
    // ratio are accepted and not used (the rate never changes).
    AudioResult CreateSourceVoice(CAudioSourceVoice** voice, const AudioWaveFormat* format, uint32_t flags = 0,
                                  float maxFrequencyRatio = 2.0f);
    void Release();

    CAudioBackend* GetBackend() const { return _backend.get(); }

private:
    friend AudioResult CreateXAudio2Engine(CAudioEngine** engine);
    friend AudioResult CreateAudioEngineOn(std::shared_ptr<CAudioBackend> backend, CAudioEngine** engine);
    friend class CAudioSourceVoice;
    friend class CAudioMasteringVoice;

    explicit CAudioEngine(std::shared_ptr<CAudioBackend> backend);
    ~CAudioEngine() = default;
    void _ForgetSourceVoice(CAudioSourceVoice* voice);
    void _ForgetMasteringVoice(CAudioMasteringVoice* voice);

    std::shared_ptr<CAudioBackend> _backend;
    std::mutex _lock;
    CAudioMasteringVoice* _master = nullptr;
    std::vector<CAudioSourceVoice*> _sources;
};

// Makes an engine on the process's back end (chosen on first use, see
// AudioBackend.h). AUDIO_E_NO_BACKEND when there is none, AUDIO_E_INVALID_ARG
// for a null pointer.
AudioResult CreateXAudio2Engine(CAudioEngine** engine);
// The same on a given back end.
AudioResult CreateAudioEngineOn(std::shared_ptr<CAudioBackend> backend, CAudioEngine** engine);
