/*
 * Holds an engine's shared device stream and reports its own input format beside the device's rate
 * and channels. DestroyVoice unregisters from the engine unless the engine's Release has cleared
 * _engine, then deletes the voice.
 */
#include "AudioMasteringVoice.h"

#include "AudioEngine.h"

CAudioMasteringVoice::CAudioMasteringVoice(CAudioEngine* engine, std::shared_ptr<CAudioDeviceStream> device,
                                           uint32_t channels, uint32_t rate)
    : _engine(engine), _device(std::move(device)), _channels(channels), _rate(rate)
{
}

void CAudioMasteringVoice::GetVoiceDetails(AudioVoiceDetails* details) const
{
    if (details == nullptr)
        return;
    details->inputChannels = _channels;
    details->inputSampleRate = _rate;
    details->deviceRate = _device ? _device->GetRate() : 0;
    details->deviceChannels = _device ? _device->GetChannels() : 0;
}

void CAudioMasteringVoice::DestroyVoice()
{
    if (_engine)
        _engine->_ForgetMasteringVoice(this);
    delete this;
}
