/*
 * Wraps one audio engine, with a mastering voice and a 16-bit stereo source voice, and feeds it
 * blocks through a ring of slots inside one malloc'd sample buffer. The constructor builds the
 * engine, the mastering voice, the main voice and a 500 ms buffer at 62500 Hz; any failure goes
 * through Close, so the object stays uninitialised. Open stops the current voice, creates the main
 * voice again only when rate or channels change, sizes the buffer and starts playing. The first
 * Play after Open or Stop sees _ringSlots at 0, lays out the ring and primes it with silence;
 * later calls submit one slot each. Volume and mute are stored and applied again whenever a voice
 * starts.
 */
#include "dsp/kalvexdsp/audio/KalvexXAudio2.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The bounds Open accepts; a NaN rate fails the range test too, because both comparisons are
// false.
constexpr float kMinRate = 15625.0f;
constexpr float kMaxRate = 62500.0f;
// The sample buffer is always sized for this rate, stereo, 16 bits.
constexpr double kBufferRate = 62500.0;

}  // namespace

CKalvexXAudio2::CKalvexXAudio2(const wchar_t* deviceId)
{
    // A null or empty id passes nullptr as the device to CreateMasteringVoice, which the header
    // documents as the default device.
    const bool hasId = deviceId != nullptr && deviceId[0] != L'\0';
    bool ok = false;
    // The do/while(false) lets each failed step break out to the single cleanup after the loop.
    do {
        AudioResult r = CreateXAudio2Engine(&_pEngine);
        if (AudioFailed(r)) {
            std::printf("CKalvexXAudio2::CKalvexXAudio2. Error in XAudio2Create()\n");
            break;
        }
        r = _pEngine->CreateMasteringVoice(&_pMasteringVoice, 2, 62500, 0, hasId ? deviceId : nullptr, 6);
        if (AudioFailed(r)) {
            if (hasId)
                std::printf("CKalvexXAudio2::CKalvexXAudio2() Error in CreateMasteringVoice()\n");
            else
                std::printf("CKalvexXAudio2::CKalvexXAudio2. Error in CreateMasteringVoice()\n");
            break;
        }
        _pMainVoice = _CreateStereoVoice(62500.0f);
        if (_pMainVoice == nullptr) {
            std::printf("CKalvexXAudio2::CKalvexXAudio2. Errore in CreateSourceVoice %.1fkHz/Stereo\n", 62.5);
            break;
        }
        // The voice is made current without being started, so the first Open's Stop still stops
        // and flushes it and clears _ringSlots.
        _pCurrentVoice = _pMainVoice;
        _rate = 62500.0f;
        _channels = 2;
        // 500 ms needs 500 * 0.001 * 62500 * 2 channels * 2 bytes = 125000 bytes of sample buffer.
        if (!SetMaxBuffer(500))
            break;
        _bufferTime = 500;
        // ceil(0.5 * 62500) = 31250 frames, already a multiple of 5, so it matches the field's
        // initial value.
        SetBufferSize(62500.0f, 500);
        ok = true;
    } while (false);
    if (ok) {
        _bInitialized = 1;
    } else {
        std::printf("CKalvexXAudio2::CKalvexXAudio2. Errore di Inizializzazione\n");
        // Close frees whatever was created before the failing step and leaves _bInitialized at 0.
        Close();
    }
}

CKalvexXAudio2::~CKalvexXAudio2()
{
    Close();
}

CAudioSourceVoice* CKalvexXAudio2::_CreateStereoVoice(float rate)
{
    if (_pEngine == nullptr)
        return nullptr;
    // The rate is truncated to an integer for the wave format; a missing engine or a failed
    // creation gives null.
    const AudioWaveFormat format = AudioPcm16Format((uint32_t)rate, 2);
    CAudioSourceVoice* voice = nullptr;
    if (AudioFailed(_pEngine->CreateSourceVoice(&voice, &format, 0, 2.0f)))
        return nullptr;
    return voice;
}

bool CKalvexXAudio2::SetMaxBuffer(int32_t ms)
{
    // The size always uses kBufferRate, stereo and 16 bits, whatever the rate later opened, so any
    // rate up to 62500 Hz fits. An existing buffer that is large enough is kept, so the buffer
    // only grows.
    const double needed = std::floor((double)ms * 0.001 * kBufferRate * 2.0 * 2.0 + 0.5);
    if (_pSampleBuffer != nullptr && needed <= (double)_bufferCapacity)
        return true;
    // The old buffer is freed before the new allocation; a zero or negative ms or a size beyond
    // int32 leaves no buffer and returns false, after which Play returns early.
    std::free(_pSampleBuffer);
    _pSampleBuffer = nullptr;
    _bufferCapacity = 0;
    if (needed >= 1.0 && needed <= (double)std::numeric_limits<int32_t>::max())
        _pSampleBuffer = static_cast<uint8_t*>(std::malloc((size_t)needed));
    if (_pSampleBuffer == nullptr) {
        std::printf("CKalvexXAudio2::SetMaxBuffer(). Errore di allocazione buffer\n");
        return false;
    }
    _bufferCapacity = (int32_t)needed;
    return true;
}

void CKalvexXAudio2::SetBufferSize(float rate, int32_t ms)
{
    // Frames = ceil(ms / 1000 * rate); a NaN or negative result becomes 0 and the value is capped
    // at INT32_MAX / 2.
    double size = std::ceil((double)ms * 0.001 * (double)rate);
    if (!(size >= 0.0))
        size = 0.0;
    if (size > (double)(std::numeric_limits<int32_t>::max() / 2))
        size = (double)(std::numeric_limits<int32_t>::max() / 2);
    _bufferSize = (int32_t)size;
    // The size is cut down to a multiple of 5 so that the silence block, a fifth of it, is a whole
    // number of frames: 31250 Hz and 333 ms give ceil(10406.25) = 10407, cut to 10405.
    if (_bufferSize % 5 != 0) {
        std::printf("CKalvexXAudio2::SetBufferSize(). WARNING Dimesione del buffer di silezio (%i) non e' "
                    "sottomultipla di bufferSize (%i)\n",
                    _bufferSize / 5, _bufferSize);
        _bufferSize -= _bufferSize % 5;
        std::printf("CKalvexXAudio2::SetBufferSize(). BufferSize ricalcolato (%i)\n", _bufferSize);
    }
}

void CKalvexXAudio2::_ApplyVolume()
{
    // Without a current voice the value only waits in _volume and _bMute until _StartCurrentVoice
    // applies it.
    if (_pCurrentVoice)
        _pCurrentVoice->SetVolume(_bMute ? 0.0f : _volume);
}

void CKalvexXAudio2::_StartCurrentVoice()
{
    // Needs a non-null current voice; the volume is set after Start so a newly chosen voice picks
    // up the stored gain.
    _pCurrentVoice->Start();
    _ApplyVolume();
}

bool CKalvexXAudio2::Open(float rate, int32_t channels, int32_t bufferTimeMs)
{
    if (!_bInitialized) {
        std::printf("CKalvexXAudio2::Open(). Scheda non inizializzata\n");
        return false;
    }
    // The negated test rejects NaN as well as rates outside 15625..62500 Hz.
    if (!(rate >= kMinRate && rate <= kMaxRate)) {
        std::printf("CKalvexXAudio2::Open(). fSampleRate deve essere compreso tra %u Hz e %u Hz\n", 15625u, 62500u);
        return false;
    }
    // The voices play 16-bit stereo and Play takes stereo blocks; another
    // channel count would make Play copy more than a block holds.
    if (channels != 2) {
        std::printf("CKalvexXAudio2::Open(). nChannels (%d) must be 2\n", channels);
        return false;
    }
    // Stop runs before anything changes, so the old voice is flushed and the ring is laid out
    // again on the next Play.
    Stop();
    // Creating the voice again happens only when the format changes or an earlier creation failed;
    // otherwise the same voice is restarted.
    const bool recreate = rate != _rate || channels != _channels || _pMainVoice == nullptr;
    if (recreate) {
        if (_pMainVoice)
            _pMainVoice->DestroyVoice();
        _pMainVoice = _CreateStereoVoice(rate);
        // Here both the main and the current voice are null, so the next Open tries to create the
        // voice again.
        if (_pMainVoice == nullptr) {
            std::printf("CKalvexXAudio2::Open(). Errore in CreateSourceVoice %.1fkHz/Stereo\n", rate / 1000.0);
            return false;
        }
        _channels = channels;
        _rate = rate;
    }
    if (!SetMaxBuffer(bufferTimeMs)) {
        std::printf("CKalvexXAudio2::Open(). Errore in apertura\n");
        return false;
    }
    _bufferTime = bufferTimeMs;
    SetBufferSize(rate, bufferTimeMs);
    _pCurrentVoice = _pMainVoice;
    _StartCurrentVoice();
    if (recreate)
        std::printf("CKalvexXAudio2::Open(%.1f,%d)\n", rate, channels);
    else
        std::printf("CKalvexXAudio2::Restart(%.1f,%d)\n", rate, channels);
    return true;
}

void CKalvexXAudio2::Stop()
{
    if (_pCurrentVoice == nullptr)
        return;
    _pCurrentVoice->Stop();
    _pCurrentVoice->FlushSourceBuffers();
    // Clearing _ringSlots makes the next Play lay out the ring and queue silence again; a second
    // Stop returns at once.
    _pCurrentVoice = nullptr;
    _ringSlots = 0;
    std::printf("CKalvexXAudio2::Stop()\n");
}

void CKalvexXAudio2::Close()
{
    // Voices are stopped and flushed before the sample buffer that their queued blocks point into
    // is freed.
    if (_pEngine)
        Stop();
    std::free(_pSampleBuffer);
    _pSampleBuffer = nullptr;
    _bufferCapacity = 0;
    if (_pEngine)
        _pEngine->Release();  // frees every voice too
    _pEngine = nullptr;
    _pMasteringVoice = nullptr;
    _pMainVoice = nullptr;
    _pCurrentVoice = nullptr;
    _ringSlots = 0;
    _bInitialized = 0;
}

void CKalvexXAudio2::SetVolume(float volume)
{
    // Infinite, NaN and negative gains are ignored; values above 1 are accepted.
    if (!std::isfinite(volume) || volume < 0.0f)
        return;
    _volume = volume;
    _ApplyVolume();
}

void CKalvexXAudio2::SetMute(bool mute)
{
    _bMute = mute ? 1 : 0;
    _ApplyVolume();
}

int32_t CKalvexXAudio2::GetBuffersQueued() const
{
    if (_pCurrentVoice == nullptr)
        return -1;
    AudioVoiceState state;
    _pCurrentVoice->GetState(&state);
    return (int32_t)state.buffersQueued;
}

void CKalvexXAudio2::_SubmitSlot(const int16_t* block)
{
    // Slot address = ring index x block bytes; Play guarantees _ringSlots is non-zero and that
    // slots x block bytes fit the capacity.
    uint8_t* slot = _pSampleBuffer + (size_t)_ringIndex * (size_t)_blockBytes;
    if (block)
        std::memcpy(slot, block, (size_t)_blockBytes);
    else
        std::memset(slot, 0, (size_t)_blockBytes);
    AudioBuffer buffer;
    buffer.audioBytes = (uint32_t)_blockBytes;
    buffer.pAudioData = slot;
    _pCurrentVoice->SubmitSourceBuffer(&buffer);
    _ringIndex = (_ringIndex + 1) % _ringSlots;
}

void CKalvexXAudio2::_QueueSilence(int32_t frames)
{
    // Silence always starts at slot 0, which is free because the ring was just laid out or the
    // voice has nothing queued.
    _ringIndex = 0;
    // A fifth of the ring length in whole blocks: 31250 frames and 1024-frame blocks give 6250 /
    // 1024 = 6 silent blocks; blocks longer than a fifth give none.
    const int32_t count = (_bufferSize / 5) / frames;
    for (int32_t i = 0; i < count && i < _ringSlots; ++i)
        _SubmitSlot(nullptr);
}

void CKalvexXAudio2::Play(const int16_t* block, int32_t frames)
{
    // A block longer than the whole ring is refused before any layout.
    if (_pEngine == nullptr || _pCurrentVoice == nullptr || _pSampleBuffer == nullptr || frames < 1 ||
        frames > _bufferSize)
        return;
    if (_ringSlots == 0) {
        // Example: 1024 frames stereo give 4096 bytes; 31250 / 1024 = 30 slots, and 125000 / 4096
        // = 30 also fit the buffer.
        const int32_t blockBytes = frames * _channels * 2;
        int32_t slots = _bufferSize / frames;
        // The ring must fit the sample buffer whatever the open arguments.
        if (slots > _bufferCapacity / blockBytes)
            slots = _bufferCapacity / blockBytes;
        if (slots < 1)
            return;  // a block longer than the ring: nothing can be queued
        _ringSlots = slots;
        _blockBytes = blockBytes;
        _QueueSilence(frames);
    } else if (frames * _channels * 2 != _blockBytes) {
        return;  // the ring is laid out for another block length
    }
    AudioVoiceState state;
    _pCurrentVoice->GetState(&state);
    // A voice with nothing queued has played everything, so it is primed with silence again and
    // the state is read anew before the overflow test.
    if (state.buffersQueued == 0) {
        _QueueSilence(frames);
        std::printf("CKalvexXAudio2::Play. WARNING. Buffer UNDERFLOW.\n");
        _pCurrentVoice->GetState(&state);
    }
    // When the voice still holds as many blocks as there are slots, the next slot may still be
    // playing, so it is not overwritten.
    if ((int32_t)state.buffersQueued >= _ringSlots)
        return;  // overflow: the newest block is dropped
    _SubmitSlot(block);
}
