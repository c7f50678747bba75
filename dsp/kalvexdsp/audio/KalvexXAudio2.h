// Audio player of one output: an audio engine with a mastering voice on one
// device and a 16-bit stereo source voice, the ring of queued blocks,
// underflow handling, volume and mute.
//
// Play copies each block into the next slot of a ring that lives in a buffer
// sized at Open and submits it; the voice plays the queued blocks on the
// device's thread. The ring holds buffer time x rate frames; a slot is
// rewritten only after the voice reports fewer queued blocks than there are
// slots, so the slot written is always one already played. A starved voice
// gets a fifth of the ring of silence before the next block (underflow); a
// full ring drops the newest block (overflow). Nothing here waits for the
// device.
//
// Everything is called under the owning channel's lock (sample thread or
// GUI thread); the engine's voices are the only thing the device thread
// touches.
#pragma once

#include <cstdint>

#include "platform/audio/AudioEngine.h"

class CKalvexXAudio2 {
public:
    // deviceId: an id of the audio device list; null or empty for the
    // default device. A failure is printed and leaves an object that is not
    // initialised (Open refuses, Play does nothing).
    explicit CKalvexXAudio2(const wchar_t* deviceId = nullptr);
    virtual ~CKalvexXAudio2();

    CKalvexXAudio2(const CKalvexXAudio2&) = delete;
    CKalvexXAudio2& operator=(const CKalvexXAudio2&) = delete;

    // Starts playing at the rate (15625 to 62500 Hz) with channels (2) and a
    // ring of bufferTimeMs; true when the voice is playing.
    virtual bool Open(float rate, int32_t channels, int32_t bufferTimeMs);
    // Stops and empties the current voice; the next Play sets up the ring
    // again.
    void Stop();
    // Stops, frees the sample buffer and releases the engine with its voices.
    // The object is not initialised afterwards.
    virtual void Close();
    // Queues one block of frames 16-bit stereo frames (null: silence).
    void Play(const int16_t* block, int32_t frames);

    bool SetMaxBuffer(int32_t ms);
    void SetBufferSize(float rate, int32_t ms);

    // Linear gain, applied at once to the playing voice (0 while muted).
    void SetVolume(float volume);
    void SetMute(bool mute);

    bool IsInitialized() const { return _bInitialized != 0; }
    float GetRate() const { return _rate; }
    int32_t GetChannels() const { return _channels; }
    int32_t GetBufferTime() const { return _bufferTime; }
    int32_t GetBufferSize() const { return _bufferSize; }
    int32_t GetBufferCapacity() const { return _bufferCapacity; }
    int32_t GetRingSlots() const { return _ringSlots; }
    int32_t GetRingIndex() const { return _ringIndex; }
    int32_t GetBlockBytes() const { return _blockBytes; }
    bool GetMute() const { return _bMute != 0; }
    float GetVolume() const { return _volume; }
    // The voice being played, null when stopped.
    CAudioSourceVoice* GetCurrentVoice() const { return _pCurrentVoice; }
    // Blocks queued at the current voice; -1 without one.
    int32_t GetBuffersQueued() const;

protected:
    // A stopped 16-bit stereo voice at the rate; null on failure.
    CAudioSourceVoice* _CreateStereoVoice(float rate);
    // Starts the chosen voice at the current volume.
    void _StartCurrentVoice();
    void _ApplyVolume();
    // Queues a fifth of the ring of silence from slot 0 on.
    void _QueueSilence(int32_t frames);
    // Copies the block (null: zeros) into the slot at the ring index and
    // submits it; the ring index advances.
    void _SubmitSlot(const int16_t* block);

    uint8_t _bInitialized = 0;
    int32_t _bufferCapacity = 0;
    float _rate = 62500.0f;
    int32_t _bufferTime = 500;
    int32_t _channels = 2;
    int32_t _bufferSize = 31250;
    uint8_t* _pSampleBuffer = nullptr;
    int32_t _ringSlots = 0;
    int32_t _ringIndex = 0;
    int32_t _blockBytes = 0;
    uint8_t _bMute = 0;
    float _volume = 1.0f;
    CAudioEngine* _pEngine = nullptr;
    CAudioMasteringVoice* _pMasteringVoice = nullptr;
    CAudioSourceVoice* _pMainVoice = nullptr;
    CAudioSourceVoice* _pCurrentVoice = nullptr;
};
