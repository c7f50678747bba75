// Types shared by the audio output layer: status codes, the PCM format of a
// voice, one submitted buffer, a voice's queue state and one output device
// of the device list.
//
// The layer follows the shape of a voice-based audio engine: an engine
// (CAudioEngine) owns a mastering voice bound to one output device and any
// number of source voices that take 16-bit PCM buffers in order and play
// them, converted to the device's own rate, on the device's thread.
#pragma once

#include <cstdint>
#include <string>

// Status of every layer operation: 0 on success, negative on failure. The
// values are printed with "%#X" by the callers.
using AudioResult = int32_t;

constexpr AudioResult AUDIO_OK = 0;
constexpr AudioResult AUDIO_E_INVALID_ARG = (int32_t)0x80AD0001;  // a null pointer or a value out of range
constexpr AudioResult AUDIO_E_FORMAT = (int32_t)0x80AD0002;       // a PCM format the voices do not take
constexpr AudioResult AUDIO_E_NO_MASTER = (int32_t)0x80AD0003;    // source voice without a mastering voice
constexpr AudioResult AUDIO_E_DEVICE = (int32_t)0x80AD0004;       // the device cannot be found or opened
constexpr AudioResult AUDIO_E_QUEUE_FULL = (int32_t)0x80AD0005;   // no room for another buffer
constexpr AudioResult AUDIO_E_NO_BACKEND = (int32_t)0x80AD0006;   // no audio back end could be made
constexpr AudioResult AUDIO_E_ENUM = (int32_t)0x80AD0007;         // device enumeration failed
constexpr AudioResult AUDIO_E_NO_DEFAULT = (int32_t)0x80AD0008;   // there is no default output device
constexpr AudioResult AUDIO_E_NO_MEMORY = (int32_t)0x80AD0009;
constexpr AudioResult AUDIO_E_TOO_MANY_VOICES = (int32_t)0x80AD000A;

inline bool AudioFailed(AudioResult r) { return r < 0; }

constexpr uint16_t AUDIO_FORMAT_PCM = 1;

// PCM format of a source voice (interleaved, little-endian).
struct AudioWaveFormat {
    uint16_t formatTag = AUDIO_FORMAT_PCM;
    uint16_t channels = 2;
    uint32_t samplesPerSec = 48000;
    uint32_t avgBytesPerSec = 192000;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
};

// A 16-bit PCM format description for the given rate and channel count.
inline AudioWaveFormat AudioPcm16Format(uint32_t rate, uint16_t channels)
{
    AudioWaveFormat f;
    f.formatTag = AUDIO_FORMAT_PCM;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.blockAlign = (uint16_t)(channels * 2);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = 16;
    return f;
}

// One buffer handed to SubmitSourceBuffer. The voice copies the bytes, so
// the caller may reuse its memory as soon as the call returns.
struct AudioBuffer {
    uint32_t flags = 0;
    uint32_t audioBytes = 0;
    const uint8_t* pAudioData = nullptr;
};

// Queue state of a source voice.
struct AudioVoiceState {
    // Buffers submitted and not yet played to their end, the one being played
    // included; buffers removed by FlushSourceBuffers no longer count.
    uint32_t buffersQueued = 0;
    // Frames taken from the queue since the voice was created.
    uint64_t samplesPlayed = 0;
};

// What a mastering voice was created with. The device itself may run at
// another rate (deviceRate); the voices convert to it.
struct AudioVoiceDetails {
    uint32_t inputChannels = 0;
    uint32_t inputSampleRate = 0;
    uint32_t deviceRate = 0;
    uint32_t deviceChannels = 0;
};

// One output device as the back end lists it.
struct AudioDeviceInfo {
    std::wstring id;    // passed back to CreateMasteringVoice
    std::wstring name;  // shown to the user
    bool isDefault = false;
};
