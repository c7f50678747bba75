// Audio player with three ready-made stereo voices, one for each audio rate
// of the demodulator (62500, 31250 and 15625 Hz), so that a change of rate
// only switches voices and never creates one.
#pragma once

#include "dsp/kalvexdsp/audio/KalvexXAudio2.h"

class CKalvexXAudio2Mux : public CKalvexXAudio2 {
public:
    explicit CKalvexXAudio2Mux(const wchar_t* deviceId = nullptr);

    // rate must be 62500, 31250 or 15625 Hz (taken as an integer).
    bool Open(float rate, int32_t channels, int32_t bufferTimeMs) override;
    void Close() override;

    CAudioSourceVoice* GetVoice31k() const { return _pVoice31k; }
    CAudioSourceVoice* GetVoice15k() const { return _pVoice15k; }

private:
    CAudioSourceVoice* _pVoice31k = nullptr;
    CAudioSourceVoice* _pVoice15k = nullptr;
};
