// A source voice: takes 16-bit PCM buffers (mono or stereo, any rate) in
// order and plays them on its device, converted to the device rate.
//
// Producer side (SubmitSourceBuffer, GetState, Start, Stop,
// FlushSourceBuffers, SetVolume) is called by one owner at a time - in the
// program always under the owning channel's lock - and never waits for the
// device: buffers go through a lock-free queue (CAudioBufferQueue). The
// device thread calls RenderAdd.
//
// Semantics the callers rely on:
// - a voice is created stopped; Start makes it play its queue, Stop pauses
//   it where it is (the queue stays);
// - buffers are copied at submission and played in submission order; a
//   buffer counts in GetState's buffersQueued until its last frame has been
//   taken by the device;
// - FlushSourceBuffers drops every queued buffer (at once as far as
//   GetState is concerned);
// - SetVolume scales the output (linear gain, 0 silences it) from the next
//   device period on.
//
// Voices are made by CAudioEngine::CreateSourceVoice and freed by
// DestroyVoice (or by the engine's Release).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioBufferQueue.h"
#include "AudioRateConverter.h"
#include "AudioTypes.h"

class CAudioDeviceStream;
class CAudioEngine;

class CAudioSourceVoice {
public:
    AudioResult Start();
    AudioResult Stop();
    AudioResult FlushSourceBuffers();
    // AUDIO_E_INVALID_ARG for a null buffer, no data or a size that is not
    // whole frames; AUDIO_E_QUEUE_FULL when the voice's queue has no room.
    AudioResult SubmitSourceBuffer(const AudioBuffer* buffer);
    void GetState(AudioVoiceState* state) const;
    // Linear gain from 0 to 16777216; anything else (negative, not finite) is
    // refused with AUDIO_E_INVALID_ARG.
    AudioResult SetVolume(float volume);
    void GetVolume(float* volume) const;
    void DestroyVoice();

    const AudioWaveFormat& GetFormat() const { return _format; }
    bool IsStarted() const { return _started.load(std::memory_order_acquire); }

    // Device thread: adds up to frames frames of this voice, scaled by its
    // volume, to mix (stereo interleaved; a mono voice goes to both sides).
    // frames must not exceed kRenderChunk.
    void RenderAdd(float* mix, uint32_t frames);

    static constexpr uint32_t kRenderChunk = 1024;

private:
    friend class CAudioEngine;
    CAudioSourceVoice(CAudioEngine* engine, std::shared_ptr<CAudioDeviceStream> device, const AudioWaveFormat& format);
    ~CAudioSourceVoice();
    bool _IsValid() const;
    // Detaches from the device; false when the device thread could not be
    // seen leaving the voice (it is then not freed).
    bool _Detach();

    CAudioEngine* _engine = nullptr;
    std::shared_ptr<CAudioDeviceStream> _device;
    AudioWaveFormat _format;
    CAudioBufferQueue _queue;
    CAudioRateConverter _converter;
    std::vector<float> _scratch;  // device thread only
    std::atomic<bool> _started{false};
    std::atomic<float> _volume{1.0f};
    bool _attached = false;
};
