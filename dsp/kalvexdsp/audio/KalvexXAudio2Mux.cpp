/*
 * Adds two stereo voices at 31250 and 15625 Hz next to the base class's 62500 Hz main voice, built
 * once in the constructor. Open only picks one of the three and starts it, and never creates a
 * voice. A failure to build either voice leaves the object uninitialised and released through
 * Close.
 */
#include "dsp/kalvexdsp/audio/KalvexXAudio2Mux.h"

#include <cmath>
#include <cstdio>

CKalvexXAudio2Mux::CKalvexXAudio2Mux(const wchar_t* deviceId) : CKalvexXAudio2(deviceId)
{
    if (!_bInitialized)
        return;
    // Cleared while the extra voices are built, so a failure below leaves the object uninitialised
    // even though the base succeeded.
    _bInitialized = 0;
    _pVoice31k = _CreateStereoVoice(31250.0f);
    if (_pVoice31k == nullptr) {
        std::printf("CKalvexXAudio2Mux::CKalvexXAudio2Mux. Error in CreateSourceVoice 31.25kHz/Stereo\n");
    } else {
        _pVoice15k = _CreateStereoVoice(15625.0f);
        if (_pVoice15k == nullptr)
            std::printf("CKalvexXAudio2Mux::CKalvexXAudio2Mux. Error in CreateSourceVoice 15.625kHz/Stereo\n");
    }
    if (_pVoice31k == nullptr || _pVoice15k == nullptr) {
        std::printf("CKalvexXAudio2Mux::CKalvexXAudio2Mux. Errore di Inizializzazione\n");
        Close();
        return;
    }
    _bInitialized = 1;
}

void CKalvexXAudio2Mux::Close()
{
    CKalvexXAudio2::Close();  // the engine's release frees these voices
    _pVoice31k = nullptr;
    _pVoice15k = nullptr;
}

bool CKalvexXAudio2Mux::Open(float rate, int32_t channels, int32_t bufferTimeMs)
{
    if (!_bInitialized) {
        std::printf("CKalvexXAudio2::Open(). Scheda non inizializzata\n");
        return false;
    }
    // Blocks are stereo (see CKalvexXAudio2::Open).
    if (channels != 2) {
        std::printf("CKalvexXAudio2::Open(). nChannels (%d) must be 2\n", channels);
        return false;
    }
    // The previous voice is stopped and flushed before switching, which also resets the ring for
    // the next Play.
    Stop();
    CAudioSourceVoice* voice = nullptr;
    // The rate is matched after truncation: 31250.7 selects the 31250 Hz voice, while NaN,
    // negative or huge rates become 0 and fail.
    switch (rate >= 0.0f && rate < 1.0e9f ? (int32_t)rate : 0) {
    case 62500:
        voice = _pMainVoice;
        break;
    case 31250:
        voice = _pVoice31k;
        break;
    case 15625:
        voice = _pVoice15k;
        break;
    default:
        std::printf("CKalvexXAudio2Mux::CKalvexXAudio2Mux. Errore di Apertura, samoke rate non consentito\n");
        return false;
    }
    if (voice == nullptr)
        return false;
    // Rate and channels are recorded before the buffer is checked, so a failed allocation still
    // keeps the new rate; the unrounded rate is the one used for the buffer size.
    _channels = channels;
    _rate = rate;
    if (!SetMaxBuffer(bufferTimeMs)) {
        std::printf("CKalvexXAudio2Mux::Open(). Errore in apertura\n");
        return false;
    }
    _bufferTime = bufferTimeMs;
    SetBufferSize(rate, bufferTimeMs);
    _pCurrentVoice = voice;
    _StartCurrentVoice();
    std::printf("CKalvexXAudio2::Open(%.1f,%d)\n", rate, channels);
    return true;
}
