// The device list proper: enumerates the output devices of the audio back
// end, and tests each by opening a mastering voice on it (CheckDev).
#pragma once

#include "dsp/kalvexdsp/audio/KalvexAudioEnum.h"

class CKalvexXAudio2Enum : public CKalvexAudioEnum {
public:
    explicit CKalvexXAudio2Enum(int32_t testRate = 62500) : CKalvexAudioEnum(testRate) {}

    // ClearDevList, then Enumerate.
    int32_t UpdateDevList() override;
    // 1 when the list was built (or already was), 0 when there is no device,
    // -2 when no engine can be made, -3 when the devices cannot be listed.
    int32_t Enumerate() override;
    // Opens a mastering voice (2 channels, test rate) on the device: 1 and the
    // available flag set on success; -1 not initialised or index out of
    // range, -2 no engine, -4 the device cannot be opened.
    int32_t CheckDev(int32_t index) override;
};
