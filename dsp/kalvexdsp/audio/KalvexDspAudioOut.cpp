/*
 * Converts interleaved stereo float blocks from the parent node to 16-bit samples and plays them
 * through a CKalvexXAudio2Mux player. Open takes the rate, buffer time and channel count from the
 * parent's CKalvexAudioOutDspSource unless overrides are set. Output collects samples and hands
 * each full block of _maxBufferLen frames to Process, which converts them, applies the channel
 * mode and plays them. SetDevId and ReplacePlayer swap the player while keeping its volume and
 * mute, and reopen it at once when the node has already run.
 */
#include "dsp/kalvexdsp/audio/KalvexDspAudioOut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

// A non-finite rate override is stored as 0, which Open treats as no override.
CKalvexDspAudioOut::CKalvexDspAudioOut(CKalvexDspObj* parent, int32_t id, const char* name, const wchar_t* deviceId,
                                       bool enable, float rateOverride)
    : CKalvexDspObj(parent, id, name, enable, parent ? parent->GetOutBufferLen() : 0, 0,
                    parent ? parent->GetOutBufferLen() : 0, 0, EDSP_SAMPLE_CPLX, EDSP_SAMPLE_CPLX),
      _rateOverride(std::isfinite(rateOverride) ? rateOverride : 0.0f)
{
    // Two 16-bit values per frame, left then right.
    if (_maxBufferLen > 0)
        _convBuffer.assign((size_t)_maxBufferLen * 2, 0);
    _pPlayer = new (std::nothrow) CKalvexXAudio2Mux(deviceId);
    if (_pPlayer == nullptr)
        _ThrowError("%s[%d] CKalvexDspAudioOut() bad alloc\n", _name, _id);
}

CKalvexDspAudioOut::~CKalvexDspAudioOut()
{
    delete _pPlayer;
}

CKalvexAudioOutDspSource* CKalvexDspAudioOut::_Source() const
{
    return dynamic_cast<CKalvexAudioOutDspSource*>(_parent);
}

int16_t CKalvexDspAudioOut::ConvertSample(float x, double scale)
{
    // Adding 0.5 before the cast, which truncates toward zero, rounds positive values: 0.5 at
    // scale 32767 gives 16384.0, stored as 16384. NaN gives 0, and out-of-range values are
    // clamped.
    const double v = (double)x * scale + 0.5;
    if (std::isnan(v))
        return 0;
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    return (int16_t)(int32_t)v;
}

bool CKalvexDspAudioOut::Open()
{
    _bOpened = 0;
    if (_pPlayer == nullptr)
        return false;
    try {
        float rate = _rateOverride;
        int32_t ms = _bufferTimeOverride;
        int32_t channels = 2;
        CKalvexAudioOutDspSource* source = _Source();
        if (source) {
            if (rate == 0.0f)
                rate = source->GetAudioSampleRate();
            if (ms == 0)
                ms = (int32_t)std::floor(source->GetAudioBufferSec() * 1000.0 + 0.5);
            channels = source->GetAudioChannels();
        } else if (rate == 0.0f) {
            std::printf("%s[%d] CKalvexDspAudioOut::Open() ERROR: no audio source\n", _name, _id);
            return false;
        } else if (ms == 0) {
            ms = 500;
        }
        _channels = channels;
        // Only a player that really plays counts as opened: Output then
        // feeds it; a failed one leaves the output silent.
        _bOpened = _pPlayer->Open(rate, channels, ms) ? 1 : 0;
    } catch (const std::exception& e) {
        std::printf("CKalvexDspWaveOut: Open() EXCEPTION %s\n", e.what());
        _bOpened = 0;
    }
    return _bOpened != 0;
}

void CKalvexDspAudioOut::InitializeVar(bool /*keep*/)
{
    Open();
}

void CKalvexDspAudioOut::Output(float* samples, int32_t count)
{
    if (!_bEnable)
        return;
    KalvexDspEnterSampleThread();
    if (!_bAllocated)
        Reset(_bFirstResetPropagate);
    if (!_bOpened || _IsInert() || _pInBuffer == nullptr)
        return;
    MemInBuffer(samples, count);
    // Every complete block is played and the remainder waits for the next call; a fill of 2.3
    // blocks plays two and keeps the rest.
    while (_inBufferFill >= _maxBufferLen) {
        int32_t consumed = 0;
        Process(nullptr, _pInBuffer, _maxBufferLen, consumed);
        ShiftMemBuffer(consumed);
    }
}

int32_t CKalvexDspAudioOut::Process(float* /*output*/, float* input, int32_t /*count*/, int32_t& consumed)
{
    const int32_t frames = _maxBufferLen;
    int16_t* out = _convBuffer.data();
    // Mode 1 plays only the left side, mode 2 only the right, and any other mode both.
    switch (_channelMode) {
    case 1:
        for (int32_t i = 0; i < frames; ++i) {
            out[2 * i] = ConvertSample(input[2 * i], _scaleLeft);
            out[2 * i + 1] = 0;
        }
        break;
    case 2:
        for (int32_t i = 0; i < frames; ++i) {
            out[2 * i] = 0;
            out[2 * i + 1] = ConvertSample(input[2 * i + 1], _scaleRight);
        }
        break;
    default:
        for (int32_t i = 0; i < frames; ++i) {
            out[2 * i] = ConvertSample(input[2 * i], _scaleLeft);
            out[2 * i + 1] = ConvertSample(input[2 * i + 1], _scaleRight);
        }
        break;
    }
    if (frames > 0)
        _lastSample = out[2 * frames - 1];
    _pPlayer->Play(out, frames);
    consumed = frames;
    return 0;
}

void CKalvexDspAudioOut::SetVolume(float dB, int32_t mode)
{
    if (!std::isnan(dB) && _pPlayer)
        _pPlayer->SetVolume((float)std::pow(10.0, std::min(dB, 0.0f) / 20.0));
    _channelMode = (mode >= 0 && mode <= 2) ? mode : 0;
}

void CKalvexDspAudioOut::SetMute(bool mute)
{
    if (_pPlayer)
        _pPlayer->SetMute(mute);
}

void CKalvexDspAudioOut::SetDevId(const wchar_t* deviceId)
{
    // A null or empty id disables the node and keeps the current player.
    if (deviceId == nullptr || deviceId[0] == L'\0') {
        SetEnable(false);
        return;
    }
    // Volume and mute are read before the old player is deleted, so they can be carried over to
    // the new one.
    const float volume = _pPlayer ? _pPlayer->GetVolume() : 1.0f;
    const bool mute = _pPlayer ? _pPlayer->GetMute() : false;
    delete _pPlayer;
    _pPlayer = nullptr;
    _bOpened = 0;
    _pPlayer = new (std::nothrow) CKalvexXAudio2Mux(deviceId);
    if (_pPlayer == nullptr)
        _ThrowError("%s[%d] CKalvexDspAudioOut::SetDevId() bad alloc\n", _name, _id);
    _pPlayer->SetVolume(volume);
    _pPlayer->SetMute(mute);
    if (!_bEnable)
        SetEnable(true);
    // A node that has run is fed at once, so its new player must play now;
    // one that has not run opens it at its first reset.
    if (_bAllocated)
        Open();
}

void CKalvexDspAudioOut::Stop()
{
    if (_pPlayer)
        _pPlayer->Stop();
    // Output feeds nothing until Open succeeds again.
    _bOpened = 0;
}

CKalvexXAudio2Mux* CKalvexDspAudioOut::ReplacePlayer(CKalvexXAudio2Mux* player)
{
    // A null player is refused and nothing changes.
    if (player == nullptr)
        return nullptr;
    CKalvexXAudio2Mux* old = _pPlayer;
    if (old) {
        player->SetVolume(old->GetVolume());
        player->SetMute(old->GetMute());
    }
    // The destructor now deletes the new player; the returned old one is no longer deleted by this
    // object.
    _pPlayer = player;
    _bOpened = 0;
    if (!_bEnable)
        SetEnable(true);
    if (_bAllocated)
        Open();
    return old;
}
