// Front object of the device list: every query is forwarded to the inner
// list (the process's CKalvexXAudio2Enum); its own base fields are not
// consulted. Without an inner list it answers like an empty, uninitialised
// list.
//
// It also keeps the per-channel audio selection that the settings and the
// channel windows share: for each receiver channel 0 to 3 the device number
// of its second output (-1: none), its output mask (bit 2: left side silent,
// bit 1: right side silent) and its mute flag. Used from the GUI thread
// only.
#pragma once

#include "dsp/kalvexdsp/audio/KalvexAudioEnum.h"

inline constexpr int32_t KALVEX_AUDIO_SEL_CHANNELS = 4;

class CKalvexAudioEnumMux : public CKalvexAudioEnum {
public:
    explicit CKalvexAudioEnumMux(CKalvexAudioEnum* inner = nullptr, int32_t testRate = 62500);

    void SetInner(CKalvexAudioEnum* inner) { _pInner = inner; }

    int32_t UpdateDevList() override;
    bool IsInitialized() override;
    int32_t GetDevCount() override;
    int32_t IsDefaultDev(int32_t index) override;
    int32_t IsDevAvailable(int32_t index) override;
    const wchar_t* GetDevId(int32_t index) override;
    const wchar_t* GetDevDescription(int32_t index) override;
    // Does nothing: the list is built by the inner object.
    int32_t Enumerate() override;
    int32_t CheckDev(int32_t index) override;

    // Per-channel selection; a channel outside 0..3 is ignored (getters give
    // -1, 0 and false).
    void SetChannelDev(int32_t channel, int32_t devNumber);
    int32_t GetChannelDev(int32_t channel) const;
    void SetChannelMask(int32_t channel, int32_t mask);
    int32_t GetChannelMask(int32_t channel) const;
    void SetChannelMute(int32_t channel, bool mute);
    bool GetChannelMute(int32_t channel) const;
    // The id of the channel's device; null when it has none or the number is
    // not in the list.
    const wchar_t* GetChannelDevId(int32_t channel);

private:
    static bool _ValidChannel(int32_t channel) { return channel >= 0 && channel < KALVEX_AUDIO_SEL_CHANNELS; }

    CKalvexAudioEnum* _pInner = nullptr;
    int32_t _channelDev[KALVEX_AUDIO_SEL_CHANNELS] = {-1, -1, -1, -1};
    int32_t _channelMask[KALVEX_AUDIO_SEL_CHANNELS] = {};
    bool _channelMute[KALVEX_AUDIO_SEL_CHANNELS] = {};
};
