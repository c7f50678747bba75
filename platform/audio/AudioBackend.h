// Audio back ends: where the device list comes from and what plays the
// mixed audio.
//
// - the sound-device back end (RtAudio: PulseAudio, ALSA or JACK), the
//   default;
// - the null back end, for machines without sound, for tests and CI: one
//   device that consumes audio at the real rate on a clock thread of its
//   own and can write everything it plays to a WAV file.
//
// The process uses one back end, chosen on first use from the environment
// variable ORVANE_AUDIO: unset, empty, "device" or "rtaudio" for the sound
// devices; "null" for the null device; "wav:<path>" for the null device that
// records to <path>. ORVANE_AUDIO_RATE sets the rate of the null device
// (default 48000 Hz).
//
// A back end keeps at most one open stream per device: every mastering
// voice on that device shares it, and the stream closes when the last one
// lets go.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AudioDeviceStream.h"
#include "AudioTypes.h"

class CAudioBackend {
public:
    virtual ~CAudioBackend();

    virtual const char* GetName() const = 0;
    // The output devices; an empty list is not an error.
    virtual AudioResult EnumerateDevices(std::vector<AudioDeviceInfo>& devices) = 0;
    // Name (as listed) of the system's default output device.
    virtual AudioResult GetDefaultDeviceName(std::wstring& name) = 0;

    // The stream of the device with this id (null or empty: the default
    // device), opened now or shared with the mastering voices already on
    // it. nullptr with the reason in *result when the device cannot be
    // found or opened.
    std::shared_ptr<CAudioDeviceStream> OpenDevice(const wchar_t* id, AudioResult* result);

protected:
    // The id of the device that id names; for a null or empty id, the
    // default device's.
    virtual AudioResult _ResolveDevice(const wchar_t* id, std::wstring& resolved) = 0;
    // Opens and starts a stream on the resolved device.
    virtual std::shared_ptr<CAudioDeviceStream> _CreateStream(const std::wstring& resolved, AudioResult* result) = 0;

private:
    std::mutex _lock;
    std::map<std::wstring, std::weak_ptr<CAudioDeviceStream>> _open;
};

// Builds a back end from a text as ORVANE_AUDIO takes it ("" / "device" /
// "rtaudio", "null", "wav:<path>"); nullRate is the null device's rate.
// nullptr for an unknown text (printed).
std::shared_ptr<CAudioBackend> CreateAudioBackend(const char* choice, uint32_t nullRate = 48000);

// The process's back end, chosen from the environment on first use and
// remembered (a failed choice too). Thread-safe.
std::shared_ptr<CAudioBackend> GetAudioBackend();
// Replaces the process's back end; nullptr makes the next GetAudioBackend
// choose again from the environment. Engines made before keep theirs.
void SetAudioBackend(std::shared_ptr<CAudioBackend> backend);

// Default device name of the process's back end.
AudioResult AudioGetDefaultRenderDeviceName(std::wstring& name);
