// The list of sound output devices, behind one abstract interface:
// CKalvexXAudio2Enum builds and holds the list, CKalvexAudioEnumMux is the
// front object the rest of the program queries (it forwards to the list).
//
// A device is listed with its id (handed to the audio outputs), its
// description (its name as shown), a default flag (its description equals
// the system default device's name) and an available flag (a test opening
// at the test rate succeeded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioDevDesc {
    int32_t isDefault = 0;
    int32_t isAvailable = 0;
    std::wstring id;
    std::wstring description;
};

inline constexpr int32_t KALVEX_AUDIO_DEFNAME_LEN = 520;

class CKalvexAudioEnum {
public:
    explicit CKalvexAudioEnum(int32_t testRate = 62500);
    virtual ~CKalvexAudioEnum();

    CKalvexAudioEnum(const CKalvexAudioEnum&) = delete;
    CKalvexAudioEnum& operator=(const CKalvexAudioEnum&) = delete;

    virtual int32_t UpdateDevList() = 0;
    virtual bool IsInitialized();
    virtual int32_t GetDevCount();
    // 1 / 0; -1 when the list is not initialised or the index is outside
    // 0..count-1.
    virtual int32_t IsDefaultDev(int32_t index);
    virtual int32_t IsDevAvailable(int32_t index);
    // The id; null as above.
    virtual const wchar_t* GetDevId(int32_t index);
    // The description; an empty string as above.
    virtual const wchar_t* GetDevDescription(int32_t index);
    virtual int32_t Enumerate() = 0;
    virtual int32_t CheckDev(int32_t index) = 0;

    // Reads the system default output device's name into the default name
    // (at most 519 characters). 1 on success, else -1 (printed).
    int32_t GetDefaultAudioDesc();
    const wchar_t* GetDefaultName() const { return _defaultName; }
    // Sets the default flag of every device whose description equals the
    // default name exactly (and clears the others').
    void MarkDefaultDevs();
    // Frees the records, sets the count to 0 and clears initialised.
    void ClearDevList();

    void SetVerbose(bool verbose) { _bVerbose = verbose; }

protected:
    bool _ValidIndex(int32_t index) const;

    bool _bInitialized = false;
    int32_t _devCount = 0;
    int32_t _testRate = 62500;
    bool _bVerbose = false;
    wchar_t _defaultName[KALVEX_AUDIO_DEFNAME_LEN] = {};
    std::vector<AudioDevDesc> _devList;
};
