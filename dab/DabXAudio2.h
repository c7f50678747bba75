// Audio output of one DAB decoder: an audio engine of its own with a stereo
// 48 kHz mastering voice on the default device and four source voices for
// the formats DAB+ produces (48 and 32 kHz, stereo and mono, 16-bit PCM).
// Frames are pushed on the sample thread into a ring of equal buffers that
// the current voice consumes; an empty voice queue is refilled with
// silence. Construction failures are printed, never raised: without an
// engine or a device Play does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/AudioEngine.h"

class CAudioBackend;

class CDABXAudio2 {
public:
    static constexpr int kRingBytes = 92160; // 480 ms of 48 kHz stereo 16-bit

    // backend: the back end to play on (tests); null for the process's one.
    explicit CDABXAudio2(std::shared_ptr<CAudioBackend> backend = nullptr);
    ~CDABXAudio2();
    CDABXAudio2(const CDABXAudio2&) = delete;
    CDABXAudio2& operator=(const CDABXAudio2&) = delete;

    // Selects and starts the voice for rate and channels.
    void Open(uint32_t rate, uint32_t channels);
    // Stops and flushes the current voice.
    void Stop();
    // One frame of n samples per channel (pcm null: silence); pcmSamples
    // values (all channels) are taken from pcm, the rest of the frame is
    // zero. 1 when the write index wrapped, else 0; n <= 0 is refused (0).
    int Play(const int16_t* pcm, int n, int pcmSamples = -1);
    void QueueSilence(int n);

    void SetMute(bool mute);
    void SetVolume(float linear);
    bool Mute() const { return _mute; }
    float Volume() const { return _volume; }

    bool HasEngine() const { return _engine != nullptr; }
    bool HasVoice() const { return _voice != nullptr; }
    uint32_t Rate() const { return _rate; }
    uint32_t Channels() const { return _channels; }
    int RingBuffers() const { return _ringBuffers; }
    int WriteIndex() const { return _writeIndex; }
    int BufferBytes() const { return _bufferBytes; }
    // Buffers queued at the current voice (0 without one).
    uint32_t Queued() const;
    CAudioSourceVoice* CurrentVoice() const { return _voice; }
    // Frames dropped because the voice held the whole ring, underflows.
    uint64_t Dropped() const { return _dropped; }
    uint64_t Underflows() const { return _underflows; }

    // Called for every frame that Play takes (before the voice checks):
    // interleaved 16-bit PCM, samples per channel, channels, rate of the
    // open output.
    std::function<void(const int16_t*, int, int, uint32_t)> pcmTap;

    bool verbose = true;

private:
    void _Submit(const uint8_t* bytes, int count);
    void _ApplyVolume();

    uint32_t _rate = 0, _channels = 0;
    int _capacity = 0;
    std::vector<uint8_t> _ring;
    int _ringBuffers = 0, _writeIndex = 0, _bufferBytes = 0;
    bool _mute = false;
    float _volume = 1.0f;
    CAudioEngine* _engine = nullptr;
    CAudioMasteringVoice* _master = nullptr;
    CAudioSourceVoice* _voices[4] = {};
    CAudioSourceVoice* _voice = nullptr;
    std::vector<int16_t> _tapBuf;
    uint64_t _dropped = 0, _underflows = 0;
};
