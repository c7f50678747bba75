// What an audio output (CKalvexDspAudioOut) asks of the node that feeds it:
// the channel count (2), the bits per sample (32, float), the audio rate and
// the buffer time (0.5 s). Audio passes as blocks of 256 stereo float frames
// (left, right; nominal range -1 to 1). The composite demodulator implements
// it; an output finds it on its parent node.
#pragma once

#include <cstdint>

class CKalvexAudioOutDspSource {
public:
    virtual ~CKalvexAudioOutDspSource() = default;

    // Two flags without behaviour, kept as plain accessors.
    virtual bool GetReservedFlagB() = 0;
    virtual bool GetReservedFlagA() = 0;
    // Always true.
    virtual bool IsAudioSource() = 0;
    virtual void SetReservedFlagA(bool flag) = 0;
    virtual void SetReservedFlagB(bool flag) = 0;

    virtual int32_t GetAudioChannels() = 0;
    virtual int32_t GetAudioBits() = 0;
    // Rate of the audio blocks, Hz.
    virtual float GetAudioSampleRate() = 0;
    // The same rounded to an integer.
    virtual uint32_t GetSamplingRate() = 0;
    // Seconds of audio the output keeps queued at most.
    virtual float GetAudioBufferSec() = 0;
};
