/*
 * Lists the back end's output devices once and tests single devices by opening and then releasing
 * a mastering voice on them. Enumerate makes a throwaway engine, lists the devices and copies each
 * id and name into _devList, marking the list built; after that it returns 1 without listing
 * again. CheckDev needs the built list and a valid index, and only ever sets a device's available
 * flag.
 */
#include "dsp/kalvexdsp/audio/KalvexXAudio2Enum.h"

#include <cstdio>

#include "platform/audio/AudioDeviceId.h"
#include "platform/audio/AudioEngine.h"

int32_t CKalvexXAudio2Enum::UpdateDevList()
{
    ClearDevList();
    return Enumerate();
}

int32_t CKalvexXAudio2Enum::Enumerate()
{
    // The list is built at most once; a rebuild goes through UpdateDevList, which clears it first.
    if (_bInitialized)
        return 1;
    // An engine proves that audio works at all; it is released again.
    CAudioEngine* engine = nullptr;
    AudioResult r = CreateXAudio2Engine(&engine);
    if (AudioFailed(r)) {
        std::printf("Failed to init XAudio2 engine: %#X\n", (unsigned)r);
        return -2;
    }
    std::vector<AudioDeviceInfo> devices;
    r = engine->GetBackend()->EnumerateDevices(devices);
    // The engine is released before the result is checked, so both paths release it.
    engine->Release();
    if (AudioFailed(r)) {
        std::printf("Failed to enumerate audio devices: %#X\n", (unsigned)r);
        return -3;
    }
    // No devices returns 0 and leaves the previous list and the built flag unchanged.
    if (devices.empty()) {
        std::printf("No audio devices found\n");
        return 0;
    }
    _devList.clear();
    for (const auto& d : devices) {
        AudioDevDesc desc;
        desc.id = d.id;
        desc.description = d.name;
        _devList.push_back(desc);
    }
    if (_bVerbose) {
        for (size_t i = 0; i < _devList.size(); ++i)
            std::printf("\nDevice %u\n  ID = \"%s\"\n  Description = \"%s\"\n", (unsigned)i,
                        AudioWideToUtf8(_devList[i].id).c_str(), AudioWideToUtf8(_devList[i].description).c_str());
        std::printf("\n");
    }
    _devCount = (int32_t)_devList.size();
    _bInitialized = true;
    return 1;
}

int32_t CKalvexXAudio2Enum::CheckDev(int32_t index)
{
    if (!_bInitialized) {
        std::printf("CKalvexXAudio2Enum::CheckDev() ERROR: _devList or _devIdx not initialized\n");
        return -1;
    }
    if (!_ValidIndex(index)) {
        std::printf("CKalvexXAudio2Enum::CheckDev() ERROR: index out of range\n");
        return -1;
    }
    CAudioEngine* engine = nullptr;
    AudioResult r = CreateXAudio2Engine(&engine);
    if (AudioFailed(r)) {
        std::printf("CKalvexXAudio2Enum::CheckDev() ERROR: Failed to init XAudio2 engine: %#X\n", (unsigned)r);
        return -2;
    }
    AudioDevDesc& dev = _devList[(size_t)index];
    CAudioMasteringVoice* voice = nullptr;
    // A test rate of zero or less is passed as 0.
    r = engine->CreateMasteringVoice(&voice, 2, (uint32_t)(_testRate > 0 ? _testRate : 0), 0, dev.id.c_str(), 6);
    if (AudioFailed(r)) {
        std::printf("CKalvexXAudio2Enum::CheckDev() ERROR: Failed creating mastering voice: %#X\n", (unsigned)r);
        engine->Release();
        return -4;
    }
    AudioVoiceDetails details;
    voice->GetVoiceDetails(&details);
    if (_bVerbose)
        std::printf("%s:\n  Mastering voice created with %u input channels, %u sample rate\n",
                    AudioWideToUtf8(dev.description).c_str(), details.inputChannels, details.inputSampleRate);
    // The flag is only ever set; a failing check does not clear a flag set by an earlier one.
    dev.isAvailable = 1;
    // The voice is destroyed before the engine that created it is released.
    voice->DestroyVoice();
    engine->Release();
    return 1;
}
