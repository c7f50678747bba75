/*
 * Implements a source voice as a producer and a device-thread consumer sharing a CAudioBufferQueue
 * and two atomics. The producer pushes copied buffers, flags flushes and sets _started and
 * _volume. The device's thread calls RenderAdd, which pulls converted frames through _converter
 * into _scratch and adds them, scaled, into the stereo mix. The engine constructs voices and
 * checks _IsValid; DestroyVoice unregisters the voice from the engine, then detaches it from the
 * device before freeing it.
 */
#include "AudioSourceVoice.h"

#include <cmath>

#include "AudioDeviceStream.h"
#include "AudioEngine.h"

namespace {

// Room for two seconds of audio and far more buffers than any caller keeps
// queued.
uint32_t QueueBytes(const AudioWaveFormat& f)
{
    // Two seconds of bytes, clamped to 64 KiB to 16 MiB: 48000 Hz stereo (blockAlign 4) gives
    // 384000 bytes.
    const uint64_t bytes = 2ull * f.samplesPerSec * f.blockAlign;
    return (uint32_t)(bytes < 65536 ? 65536 : (bytes > (1u << 24) ? (1u << 24) : bytes));
}

constexpr uint32_t kMaxQueuedBuffers = 1024;

}  // namespace

CAudioSourceVoice::CAudioSourceVoice(CAudioEngine* engine, std::shared_ptr<CAudioDeviceStream> device,
                                     const AudioWaveFormat& format)
    : _engine(engine),
      _device(std::move(device)),
      _format(format),
      _queue(QueueBytes(format), kMaxQueuedBuffers, format.blockAlign),
      _converter(format.samplesPerSec, _device ? _device->GetRate() : format.samplesPerSec, format.channels)
{
    // Two floats per frame cover a stereo chunk of kRenderChunk frames, the most RenderAdd pulls
    // at once.
    _scratch.assign((size_t)kRenderChunk * 2, 0.0f);
}

CAudioSourceVoice::~CAudioSourceVoice() = default;

bool CAudioSourceVoice::_IsValid() const
{
    return _device != nullptr && _queue.IsValid() && _converter.IsValid();
}

AudioResult CAudioSourceVoice::Start()
{
    _started.store(true, std::memory_order_release);
    return AUDIO_OK;
}

AudioResult CAudioSourceVoice::Stop()
{
    _started.store(false, std::memory_order_release);
    return AUDIO_OK;
}

AudioResult CAudioSourceVoice::FlushSourceBuffers()
{
    _queue.Flush();
    return AUDIO_OK;
}

AudioResult CAudioSourceVoice::SubmitSourceBuffer(const AudioBuffer* buffer)
{
    if (buffer == nullptr)
        return AUDIO_E_INVALID_ARG;
    return _queue.Push(buffer->pAudioData, buffer->audioBytes);
}

void CAudioSourceVoice::GetState(AudioVoiceState* state) const
{
    if (state == nullptr)
        return;
    state->buffersQueued = _queue.Queued();
    state->samplesPlayed = _queue.FramesRead();
}

AudioResult CAudioSourceVoice::SetVolume(float volume)
{
    // NaN and the infinities fail isfinite, so only a finite gain in range is stored.
    if (!std::isfinite(volume) || volume < 0.0f || volume > 16777216.0f)
        return AUDIO_E_INVALID_ARG;
    _volume.store(volume, std::memory_order_release);
    return AUDIO_OK;
}

void CAudioSourceVoice::GetVolume(float* volume) const
{
    if (volume)
        *volume = _volume.load(std::memory_order_acquire);
}

void CAudioSourceVoice::DestroyVoice()
{
    // The engine is told first, then the device. The voice is freed only when _Detach returns
    // true; otherwise it is left in place.
    if (_engine)
        _engine->_ForgetSourceVoice(this);
    if (_Detach())
        delete this;
}

bool CAudioSourceVoice::_Detach()
{
    // A voice that was never attached, or has no device, can be freed at once.
    if (!_attached || !_device)
        return true;
    _attached = false;
    return _device->Detach(this);
}

void CAudioSourceVoice::RenderAdd(float* mix, uint32_t frames)
{
    // A pending flush is taken even while the voice is stopped, so frames staged or held in the
    // converter from dropped buffers are not played after a flush.
    if (_queue.TakeFlush())
        _converter.Reset();
    if (!_started.load(std::memory_order_acquire) || mix == nullptr)
        return;
    if (frames > kRenderChunk)
        frames = kRenderChunk;
    // got may be less than frames when the queue runs dry; the rest of mix is left as it was, with
    // nothing added by this voice.
    const uint32_t got = _converter.Pull(_queue, _scratch.data(), frames);
    const float gain = _volume.load(std::memory_order_acquire);
    // Mono has one sample per frame, added to both the left and the right slot.
    if (_converter.GetChannels() == 1) {
        for (uint32_t i = 0; i < got; ++i) {
            const float s = _scratch[i] * gain;
            mix[2 * i] += s;
            mix[2 * i + 1] += s;
        }
    } else {
        for (uint32_t i = 0; i < 2 * got; ++i)
            mix[i] += _scratch[i] * gain;
    }
}
