// A mastering voice: an engine's hold on one output device. Source voices
// made by the same engine play on its device. It takes what it was created
// with (channels, rate) as its input format; the device runs at its own
// rate, to which the source voices convert directly.
#pragma once

#include <memory>

#include "AudioDeviceStream.h"
#include "AudioTypes.h"

class CAudioEngine;

class CAudioMasteringVoice {
public:
    void GetVoiceDetails(AudioVoiceDetails* details) const;
    void DestroyVoice();

    const std::shared_ptr<CAudioDeviceStream>& GetDevice() const { return _device; }

private:
    friend class CAudioEngine;
    CAudioMasteringVoice(CAudioEngine* engine, std::shared_ptr<CAudioDeviceStream> device, uint32_t channels,
                         uint32_t rate);
    ~CAudioMasteringVoice() = default;

    CAudioEngine* _engine = nullptr;
    std::shared_ptr<CAudioDeviceStream> _device;
    uint32_t _channels = 2;
    uint32_t _rate = 48000;
};
