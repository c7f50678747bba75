// The sound-device back end over RtAudio (5.x): output devices of the sound
// server (PulseAudio), of ALSA and of JACK, in that order of preference.
//
// Device ids are "<api>:<device name>" with RtAudio's API name ("pulse",
// "alsa", "jack") and its device name; RtAudio's device numbers change when
// devices come and go, so a device is looked up by name whenever it is
// opened. The default device is the default output of the first API that
// lists any output device. Names as shown to the user carry the API in
// brackets: "Built-in Audio Analog Stereo (Pulse)".
//
// A device opens at a rate it supports - its preferred rate, else 48000 or
// 44100 Hz when listed, else the highest listed - with 32-bit float stereo
// samples (mono on a one-channel device) and 20 ms periods; the voices
// convert to that rate.
#pragma once

#include "AudioBackend.h"

class CAudioRtBackend : public CAudioBackend {
public:
    CAudioRtBackend() = default;

    const char* GetName() const override { return "rtaudio"; }
    AudioResult EnumerateDevices(std::vector<AudioDeviceInfo>& devices) override;
    AudioResult GetDefaultDeviceName(std::wstring& name) override;

    // The rate a device with these rates is opened at (exposed for tests).
    static uint32_t ChooseRate(uint32_t preferredRate, const std::vector<unsigned int>& rates);

protected:
    AudioResult _ResolveDevice(const wchar_t* id, std::wstring& resolved) override;
    std::shared_ptr<CAudioDeviceStream> _CreateStream(const std::wstring& resolved, AudioResult* result) override;
};
