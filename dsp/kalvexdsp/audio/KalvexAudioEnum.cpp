/*
 * Holds the device records and the default device's name for every list implementation. Subclasses
 * fill the records and the count, and the index accessors answer only for indices within both.
 * GetDefaultAudioDesc must run before MarkDefaultDevs, which compares the descriptions against
 * that name.
 */
#include "dsp/kalvexdsp/audio/KalvexAudioEnum.h"

#include <cstdio>
#include <cwchar>

#include "platform/audio/AudioBackend.h"

CKalvexAudioEnum::CKalvexAudioEnum(int32_t testRate) : _testRate(testRate) {}

CKalvexAudioEnum::~CKalvexAudioEnum() = default;

bool CKalvexAudioEnum::_ValidIndex(int32_t index) const
{
    // The index is bounded by both the count and the vector size, so a count larger than the
    // vector still cannot read past the vector's end.
    return _bInitialized && index >= 0 && index < _devCount && (size_t)index < _devList.size();
}

bool CKalvexAudioEnum::IsInitialized()
{
    return _bInitialized;
}

int32_t CKalvexAudioEnum::GetDevCount()
{
    return _devCount;
}

int32_t CKalvexAudioEnum::IsDefaultDev(int32_t index)
{
    return _ValidIndex(index) ? _devList[(size_t)index].isDefault : -1;
}

int32_t CKalvexAudioEnum::IsDevAvailable(int32_t index)
{
    return _ValidIndex(index) ? _devList[(size_t)index].isAvailable : -1;
}

const wchar_t* CKalvexAudioEnum::GetDevId(int32_t index)
{
    return _ValidIndex(index) ? _devList[(size_t)index].id.c_str() : nullptr;
}

const wchar_t* CKalvexAudioEnum::GetDevDescription(int32_t index)
{
    return _ValidIndex(index) ? _devList[(size_t)index].description.c_str() : L"";
}

void CKalvexAudioEnum::ClearDevList()
{
    _devList.clear();
    _devCount = 0;
    _bInitialized = false;
}

void CKalvexAudioEnum::MarkDefaultDevs()
{
    for (auto& d : _devList)
        d.isDefault = (_defaultName[0] != L'\0' && d.description == _defaultName) ? 1 : 0;
}

int32_t CKalvexAudioEnum::GetDefaultAudioDesc()
{
    std::wstring name;
    const AudioResult r = AudioGetDefaultRenderDeviceName(name);
    if (r == AUDIO_E_NO_BACKEND) {
        std::printf("CKalvexAudioEnum::GetDefaultAudioDesc() ERROR: no audio back end: %#X\n", (unsigned)r);
        return -1;
    }
    if (AudioFailed(r)) {
        std::printf("CKalvexAudioEnum::GetDefaultAudioDesc() -> GetDefaultAudioEndpoint()::Item failed: hr = 0x%x\n",
                    (unsigned)r);
        return -1;
    }
    // Zero-filling and then copying at most 519 characters keeps the name terminated; a longer
    // name is cut and then matches no description.
    std::wmemset(_defaultName, 0, KALVEX_AUDIO_DEFNAME_LEN);
    std::wcsncpy(_defaultName, name.c_str(), KALVEX_AUDIO_DEFNAME_LEN - 1);
    return 1;
}
