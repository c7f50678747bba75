#include "dab/DabXAudio2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/audio/AudioBackend.h"

namespace {
struct VoiceFormat {
    uint32_t rate;
    uint16_t channels;
    const char* message;
};
const VoiceFormat kVoices[4] = {
    {48000, 2, "CDABXAudio2::CDABXAudio2. Error in CreateSourceVoice 48kHz/Stereo"},
    {48000, 1, "CDABXAudio2::CDABXAudio2. Error in CreateSourceVoice 48kHz/Mono"},
    {32000, 2, "CDABXAudio2::CDABXAudio2. Error in CreateSourceVoice 32kHz/Stereo"},
    {32000, 1, "CDABXAudio2::CDABXAudio2. Error in CreateSourceVoice 32kHz/Mono"},
};
} // namespace

CDABXAudio2::CDABXAudio2(std::shared_ptr<CAudioBackend> backend)
{
    // COM initialisation of the thread has no counterpart here.
    const AudioResult r = backend ? CreateAudioEngineOn(std::move(backend), &_engine) : CreateXAudio2Engine(&_engine);
    if (AudioFailed(r) || _engine == nullptr) {
        std::printf("CDABXAudio2::CDABXAudio2. Error in XAudio2Create()\n");
        std::printf("CDABXAudio2::CDABXAudio2. Errore di Inizializzazione\n");
        _engine = nullptr;
        return;
    }
    if (AudioFailed(_engine->CreateMasteringVoice(&_master, 2, 48000))) {
        std::printf("CDABXAudio2::CDABXAudio2. Error in CreateMasteringVoice()\n");
        _master = nullptr;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const AudioWaveFormat f = AudioPcm16Format(kVoices[i].rate, kVoices[i].channels);
        if (AudioFailed(_engine->CreateSourceVoice(&_voices[i], &f, 0, 2.0f))) {
            std::printf("%s\n", kVoices[i].message);
            _voices[i] = nullptr;
            return;
        }
    }
    try {
        _ring.assign(kRingBytes, 0);
    } catch (const std::bad_alloc&) {
        std::printf("CDABXAudio2::CDABXAudio2. Errore di allocazione buffer\n");
        std::printf("CDABXAudio2::CDABXAudio2. Errore di Inizializzazione\n");
        _engine->Release();
        _engine = nullptr;
        _master = nullptr;
        for (auto& v : _voices)
            v = nullptr;
    }
}

CDABXAudio2::~CDABXAudio2()
{
    if (_engine == nullptr)
        return;
    Stop();
    _engine->Release();
    _engine = nullptr;
}

void CDABXAudio2::_ApplyVolume()
{
    if (_voice)
        _voice->SetVolume(_volume * (_mute ? 0.0f : 1.0f));
}

void CDABXAudio2::SetMute(bool mute)
{
    _mute = mute;
    _ApplyVolume();
}

void CDABXAudio2::SetVolume(float linear)
{
    if (!std::isfinite(linear) || linear < 0.0f)
        return;
    _volume = linear;
    _ApplyVolume();
}

uint32_t CDABXAudio2::Queued() const
{
    if (_voice == nullptr)
        return 0;
    AudioVoiceState st;
    _voice->GetState(&st);
    return st.buffersQueued;
}

void CDABXAudio2::Stop()
{
    if (_voice == nullptr)
        return;
    _voice->Stop();
    _voice->FlushSourceBuffers();
    _voice = nullptr;
    _ringBuffers = 0;
    if (verbose)
        std::printf("CDABXAudio2::Stop()\n");
}

void CDABXAudio2::Open(uint32_t rate, uint32_t channels)
{
    int idx;
    if (rate == 48000)
        idx = channels == 2 ? 0 : 1;
    else
        idx = channels == 2 ? 2 : 3;
    _rate = rate;
    _channels = channels;
    _capacity = static_cast<int>(rate * 48 / 100);
    _ringBuffers = 0;
    _writeIndex = 0;
    _voice = _voices[idx];
    if (_voice) {
        _voice->Start();
        _ApplyVolume();
    }
    if (verbose)
        std::printf("CDABXAudio2::Open(%d,%d)\n", static_cast<int>(rate), static_cast<int>(channels));
}

void CDABXAudio2::_Submit(const uint8_t* bytes, int count)
{
    AudioBuffer b;
    b.audioBytes = static_cast<uint32_t>(count);
    b.pAudioData = bytes;
    _voice->SubmitSourceBuffer(&b);
}

void CDABXAudio2::QueueSilence(int n)
{
    if (_voice == nullptr || n <= 0 || _ringBuffers <= 0)
        return;
    _writeIndex = 0;
    const int count = _capacity / 4 / n;
    for (int k = 0; k < count; ++k) {
        uint8_t* slot = _ring.data() + static_cast<size_t>(_writeIndex) * _bufferBytes;
        std::memset(slot, 0, static_cast<size_t>(_bufferBytes));
        _Submit(slot, _bufferBytes);
        _writeIndex = (_writeIndex + 1) % _ringBuffers;
    }
}

int CDABXAudio2::Play(const int16_t* pcm, int n, int pcmSamples)
{
    if (n <= 0)
        return 0;
    const int ch = _channels == 0 ? 2 : static_cast<int>(_channels);
    const int frameValues = n * ch;
    if (pcmSamples < 0)
        pcmSamples = frameValues;
    pcmSamples = pcm ? std::clamp(pcmSamples, 0, frameValues) : 0;
    if (pcmTap) {
        // The frame as it is queued: the decoded values, zeros after them.
        _tapBuf.assign(static_cast<size_t>(frameValues), 0);
        if (pcmSamples > 0)
            std::memcpy(_tapBuf.data(), pcm, sizeof(int16_t) * static_cast<size_t>(pcmSamples));
        pcmTap(_tapBuf.data(), n, ch, _rate);
    }
    if (_engine == nullptr || _voice == nullptr)
        return 0;
    if (_ringBuffers == 0) {
        const int bytes = n * ch * 2;
        if (_capacity / n < 1 || bytes > kRingBytes)
            return 0; // a frame larger than the ring cannot be played
        _ringBuffers = std::min(_capacity / n, kRingBytes / bytes);
        _bufferBytes = bytes;
        QueueSilence(n);
    }
    if (n * ch * 2 != _bufferBytes)
        return 0; // the ring was set up for another frame length
    uint32_t queued = Queued();
    if (queued == 0) {
        QueueSilence(n);
        ++_underflows;
        if (verbose)
            std::printf("CDABXAudio2::Play. WARNING. Buffer UNDERFLOW. Added silence\n");
        queued = Queued();
    }
    if (static_cast<int>(queued) >= _ringBuffers) {
        ++_dropped;
        return 0;
    }
    uint8_t* slot = _ring.data() + static_cast<size_t>(_writeIndex) * _bufferBytes;
    const size_t take = sizeof(int16_t) * static_cast<size_t>(pcmSamples);
    if (take > 0)
        std::memcpy(slot, pcm, take);
    std::memset(slot + take, 0, static_cast<size_t>(_bufferBytes) - take);
    _Submit(slot, _bufferBytes);
    _writeIndex = (_writeIndex + 1) % _ringBuffers;
    return _writeIndex == 0 ? 1 : 0;
}
