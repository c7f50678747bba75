/*
 * Forwards each list query to the inner object, and gives the answers of an empty, uninitialised
 * list when there is none. The channel selection lives in three fixed arrays of four entries, each
 * bounded by _ValidChannel. GetChannelDevId joins the two by looking up a channel's device number
 * through the forwarded GetDevId.
 */
#include "dsp/kalvexdsp/audio/KalvexAudioEnumMux.h"

CKalvexAudioEnumMux::CKalvexAudioEnumMux(CKalvexAudioEnum* inner, int32_t testRate)
    : CKalvexAudioEnum(testRate), _pInner(inner)
{
}

int32_t CKalvexAudioEnumMux::UpdateDevList()
{
    return _pInner ? _pInner->UpdateDevList() : -1;
}

bool CKalvexAudioEnumMux::IsInitialized()
{
    return _pInner ? _pInner->IsInitialized() : false;
}

int32_t CKalvexAudioEnumMux::GetDevCount()
{
    return _pInner ? _pInner->GetDevCount() : 0;
}

int32_t CKalvexAudioEnumMux::IsDefaultDev(int32_t index)
{
    return _pInner ? _pInner->IsDefaultDev(index) : -1;
}

int32_t CKalvexAudioEnumMux::IsDevAvailable(int32_t index)
{
    return _pInner ? _pInner->IsDevAvailable(index) : -1;
}

const wchar_t* CKalvexAudioEnumMux::GetDevId(int32_t index)
{
    return _pInner ? _pInner->GetDevId(index) : nullptr;
}

const wchar_t* CKalvexAudioEnumMux::GetDevDescription(int32_t index)
{
    return _pInner ? _pInner->GetDevDescription(index) : L"";
}

int32_t CKalvexAudioEnumMux::Enumerate()
{
    // Returns 0 without touching the inner list.
    return 0;
}

int32_t CKalvexAudioEnumMux::CheckDev(int32_t index)
{
    return _pInner ? _pInner->CheckDev(index) : -1;
}

void CKalvexAudioEnumMux::SetChannelDev(int32_t channel, int32_t devNumber)
{
    // Any negative device number is stored as -1, meaning no device.
    if (_ValidChannel(channel))
        _channelDev[channel] = devNumber >= 0 ? devNumber : -1;
}

int32_t CKalvexAudioEnumMux::GetChannelDev(int32_t channel) const
{
    return _ValidChannel(channel) ? _channelDev[channel] : -1;
}

void CKalvexAudioEnumMux::SetChannelMask(int32_t channel, int32_t mask)
{
    // Only the two low bits are kept: 5 is stored as 1, and 4 as 0.
    if (_ValidChannel(channel))
        _channelMask[channel] = mask & 3;
}

int32_t CKalvexAudioEnumMux::GetChannelMask(int32_t channel) const
{
    return _ValidChannel(channel) ? _channelMask[channel] : 0;
}

void CKalvexAudioEnumMux::SetChannelMute(int32_t channel, bool mute)
{
    if (_ValidChannel(channel))
        _channelMute[channel] = mute;
}

bool CKalvexAudioEnumMux::GetChannelMute(int32_t channel) const
{
    return _ValidChannel(channel) ? _channelMute[channel] : false;
}

const wchar_t* CKalvexAudioEnumMux::GetChannelDevId(int32_t channel)
{
    if (!_ValidChannel(channel) || _channelDev[channel] < 0)
        return nullptr;
    // The lookup goes through the inner list, which gives null for a number outside its list;
    // without an inner list the result is null as well.
    return GetDevId(_channelDev[channel]);
}
