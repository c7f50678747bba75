// Audio output node: the last node of a sub-channel's graph. It takes the
// demodulator's blocks of stereo float frames (one complex sample = one
// frame, left then right), converts them to 16-bit PCM - both channels, left
// only or right only - and queues them to its own player
// (CKalvexXAudio2Mux). Each sub-channel has two: the main output
// "CKalvexDspAudioOut" on the default device and the auxiliary output
// "CKalvexDspAudioOutAux" on a device chosen by the user.
//
// The player is opened at every node reset with the rate, channel count and
// buffer time that the parent (a CKalvexAudioOutDspSource) reports. The node
// is used under its channel's lock like every node.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/kalvexdsp/audio/KalvexAudioOutDspSource.h"
#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"
#include "dsp/kalvexdsp/audio/KalvexXAudio2Mux.h"

class CKalvexDspAudioOut : public CKalvexDspObj {
public:
    // The block length is the parent's output block. deviceId null or empty:
    // the default device. rateOverride 0: the rate comes from the source.
    // Throws CKalvexDspError "%s[%d] CKalvexDspAudioOut() bad alloc\n" when
    // the player cannot be allocated.
    CKalvexDspAudioOut(CKalvexDspObj* parent, int32_t id, const char* name, const wchar_t* deviceId, bool enable,
                       float rateOverride = 0.0f);
    ~CKalvexDspAudioOut() override;

    void Output(float* samples, int32_t count) override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    // Opens the player (every reset re-opens it).
    void InitializeVar(bool keep) override;

    // Opens the player at the source's (or the overridden) rate, channels
    // and buffer time; true when it plays.
    bool Open();
    // gain = 10^(min(dB, 0) / 20); mode 0 both channels, 1 left only, 2 right
    // only (anything else: 0). A dB value that is not a number changes only
    // the mode.
    void SetVolume(float dB, int32_t mode);
    void SetMute(bool mute);
    // Empty id: disables the output. Otherwise a new player on that device
    // replaces the old one (volume and mute carry over); the output is
    // enabled and, once it has run, opened again. Throws CKalvexDspError
    // "%s[%d] CKalvexDspAudioOut::SetDevId() bad alloc\n" when the player
    // cannot be allocated.
    void SetDevId(const wchar_t* deviceId);
    // Stops the player; the output stays silent until the next reset.
    void Stop();
    // SetDevId in two halves, so that the device is opened outside the
    // channel lock: the caller builds the new player (on any thread), then
    // under the lock hands it over here; volume and mute carry over, the
    // output is enabled and, once it has run, opened again. Returns the old
    // player, which the caller deletes after leaving the lock. A null
    // player changes nothing and returns null.
    CKalvexXAudio2Mux* ReplacePlayer(CKalvexXAudio2Mux* player);

    // 16-bit value of one float sample: (int)(x * scale + 0.5), truncated
    // toward zero and saturated to -32768..32767 (values beyond -1..1 come
    // from the modes without AGC); 0 for NaN.
    static int16_t ConvertSample(float x, double scale);

    bool IsOpened() const { return _bOpened != 0; }
    int32_t GetChannelMode() const { return _channelMode; }
    CKalvexXAudio2Mux* GetPlayer() const { return _pPlayer; }
    const int16_t* GetConvBuffer() const { return _convBuffer.data(); }

private:
    CKalvexAudioOutDspSource* _Source() const;

    uint8_t _bOpened = 0;
    float _rateOverride = 0.0f;
    int32_t _bufferTimeOverride = 0;
    int32_t _channelMode = 0;
    int16_t _lastSample = 0;
    int32_t _channels = 2;
    double _scaleLeft = 32767.0;
    double _scaleRight = 32767.0;
    CKalvexXAudio2Mux* _pPlayer = nullptr;
    std::vector<int16_t> _convBuffer;  // one block of stereo frames
};
