// Helpers shared by the settings-file tests: temporary folders, file bytes,
// the reference script and the set of changed values it also applies.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/settings/AppChannelSettings.h"
#include "base/AppDemodSettings.h"
#include "app/settings/AppSettings.h"
#include "base/GuiStatus.h"

namespace settings_test {

using Bytes = std::vector<unsigned char>;

// Creates a fresh folder under the system temporary directory and deletes it with everything
// inside when it goes out of scope; copying is deleted, so exactly one object owns each folder.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-settings-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer in place and creates the folder; if
        // it fails, _path stays empty and the destructor deletes nothing.
        if (::mkdtemp(tmpl.data()) != nullptr)
            _path = tmpl;
    }
    ~TempDir()
    {
        // The error_code overload of remove_all reports failure instead of throwing, so leftovers
        // can never make the destructor throw.
        std::error_code ec;
        if (!_path.empty())
            std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return _path; }
    // Joins a name onto the folder, so dir / "x.bin" names a file inside it; nothing is created on
    // disk.
    std::filesystem::path operator/(const char* name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

// Reads the whole file as raw bytes with no newline translation; a file that cannot be opened
// gives an empty vector.
inline Bytes ReadBytes(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& p, const Bytes& b)
{
    // trunc replaces any earlier contents, so the file ends up exactly b.size() bytes long.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Copies the raw bytes of value into b at offset in host byte order; offset + sizeof(T) must not
// exceed b.size(), because nothing here checks or grows the buffer.
template <class T>
void Put(Bytes& b, std::size_t offset, T value)
{
    std::memcpy(b.data() + offset, &value, sizeof(T));
}

// The reverse of Put: reads sizeof(T) bytes at offset through memcpy, which stays valid at
// unaligned offsets where a pointer cast would not; the same bounds rule applies.
template <class T>
T Get(const Bytes& b, std::size_t offset)
{
    T v;
    std::memcpy(&v, b.data() + offset, sizeof(T));
    return v;
}

// Returns the in-memory image of a record, padding bytes included, so its size is always
// sizeof(T).
template <class T>
Bytes RecordBytes(const T& record)
{
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &record, sizeof(T));
    return b;
}

// Runs tests/app/settings_golden.py into folder: folder/default and
// folder/changed then hold the reference files.
inline bool RunGoldenScript(const std::filesystem::path& folder)
{
    // Both paths are wrapped in double quotes so folders with spaces stay one argument;
    // std::system returns 0 only when the shell and the script both exit normally with status 0.
    const std::string cmd = std::string(ORVANE_PYTHON) + " \"" + ORVANE_TEST_SOURCE_DIR +
                            "/settings_golden.py\" \"" + folder.string() + "\"";
    return std::system(cmd.c_str()) == 0;
}

// --- the changed values, the same as settings_golden.py applies ----------

inline void ApplyChangedSettings(AppGuiSettings& s)
{
    // Channels 0 and 5 get names, so both an early and a later element of the name array are
    // checked.
    SettingsSetText(s.szChannelName[0], kAppChannelNameLen, "Main HF");
    SettingsSetText(s.szChannelName[5], kAppChannelNameLen, "VHF pair");
    s.bInvertMouseWheel = true;
    s.bChannelsAutoMute = false;
    s.nCwPitch = -700;
    s.nRttyPitch = 2125;
    s.nWindowWidth = 1920;
    s.nWindowHeight = 1080;
    s.bShowTooltips = false;
    // Both halves of the position carry fractional seconds and the W and S hemispheres, so a float
    // or hemisphere field written wrongly would change the result.
    s.homePosition = DmsPosition{9, 11, 30.5f, 'W', 45, 28, 1.25f, 'S'};
    AppGuiWsjtxUdp* w1 = AppGuiWsjtxBlock(&s, 0);
    w1->nPort = 2300;
    w1->bListen = true;
    w1->bForward = true;
    w1->nForwardPort = 2400;
    SettingsSetText(w1->szForwardAddr, sizeof(w1->szForwardAddr), "192.168.1.20");
    // Block 3 gets the ends of the 16-bit port range, 65535 and 1, and has forwarding on with
    // listening off.
    AppGuiWsjtxUdp* w4 = AppGuiWsjtxBlock(&s, 3);
    w4->nPort = 65535;
    w4->bListen = false;
    w4->bForward = true;
    w4->nForwardPort = 1;
    SettingsSetText(w4->szForwardAddr, sizeof(w4->szForwardAddr), "10.0.0.255");
    SettingsSetText(s.szHomeCallsign, sizeof(s.szHomeCallsign), "IK3ABC");
    SettingsSetText(s.szQrzUser, sizeof(s.szQrzUser), "qrzuser");
    SettingsSetText(s.szQrzPassword, sizeof(s.szQrzPassword), "s3cr3t-qrz");
    s.bQrzLookup = true;
    // The device list mixes 0, the negative value -1 and 63, so signed storage of each slot is
    // checked.
    const int32_t devices[4] = {0, -1, 3, 63};
    for (int i = 0; i < 4; ++i)
        s.nAudioDevice[i] = devices[i];
    s.bPanelSourceOpen = true;
    s.bPanelMiscOpen = true;
    s.nWfmDeemphasis = 75;
    SettingsSetText(s.szWrthUser, sizeof(s.szWrthUser), "wrthuser");
    SettingsSetText(s.szWrthPassword, sizeof(s.szWrthPassword), "wrth-pass!");
    s.bWrthList = true;
    s.bNoaaDownload = false;
    s.bShowWarningPopups = false;
    s.bAutoUpdateMemoryMode = true;
    s.bShowBiasOn = false;
    s.bRememberWindow = false;
    s.bWindowMaximized = true;
    s.nWindowX = 100;
    s.nWindowY = 50;
    SettingsSetText(s.szRecordingsFolder, sizeof(s.szRecordingsFolder), "/data/rec/");
    s.nMaxRecordingMinutes = 45;
    s.bSchedulerAutoSort = false;
    s.bRecChooseFile = false;
    SettingsSetText(s.szRecFileLabel, sizeof(s.szRecFileLabel), "night_run-2");
    s.bRecFileTimeUtc = false;
    s.nDisplayFlags = 1;
    s.nPlaybackButtonShadow = 3;
    s.bHighlightMemories = false;
    s.bCenterSelectedMemory = false;
    // A limit of 0 is also a changed value, so a zero written back must stay distinct from a
    // missing field.
    s.nLowDiskLimitGB = 0;
}

inline void ApplyChangedStatus(GuiStatus& s)
{
    s.reserved = 1;
    s.bDevicePresent = 0;
    s.nHf1AttIdx = 1;
    s.nHf2AttIdx = 2;
    s.nVhf1AttIdx = 3;
    s.nVhf2AttIdx = 0;
    s.hf1PreselOn = 0;
    s.hf2PreselOn = 1;
    s.vhf1PreampOn = 1;
    s.vhf2PreampOn = 1;
    s.vhfFilterSplit = 1;
    s.nVHFBandIdx = 1;
    s.hf1Enable = 0;
    s.hf2Enable = 0;
    s.hf12Enable = 1;
    s.vhf1Enable = 1;
    s.vhf2Enable = 0;
    s.vhf12Enable = 0;
    s.srchanidx = 2;
    // The second frequency keeps a .5 fractional part, so a round trip must preserve doubles
    // exactly and not only whole hertz.
    s.dDDCFreq[0] = 7100000.0;
    s.dDDCFreq[1] = 7200000.5;
    s.dDDCFreq[2] = 145500000.0;
    s.dDDCFreq[3] = 160000000.0;
    s.nFileSource = 1;
    s.fCalCleared = 0.0f;
    s.dFreqCalFactor = 1.0000025;
    const uint8_t bias[4] = {0, 0, 1, 1};
    // memcpy fills all four bias bytes at once; the array must hold at least 4 elements.
    std::memcpy(s.biasOn, bias, 4);
}

inline void ApplyChangedBlock(AppGuiChannelSettings& b)
{
    // Each change sits at a different index of its array, so a value that ends up one element off,
    // or in the wrong array, gives a mismatch.
    b.nStyleIndex = 6;
    b.center[2] = 1;
    b.tracking[0] = 0;
    b.stepUnit[1] = 2;
    b.levelUnit[3] = 3;
    b.refLevel[0] = -30.5f;
    b.dbPerDiv[5] = 5.0f;
    b.stepValue[1] = 0.5f;
    b.yAxis[4] = 1;
    b.waterfallMin[2] = -140.0f;
    b.waterfallMax[2] = -20.0f;
    b.scroll[3] = 1.0f;
    b.heightFraction[0] = 0.25f;
    b.dabVolume[2] = -12.0f;
    // dabService takes the positive 0x1234 at [0][5] and -7 at [2][38], checking both the second
    // dimension and signed values.
    b.dabService[0][5] = 0x1234;
    b.dabService[2][38] = -7;
    b.memFilterMode[4] = 3;
    b.audioVolume[1] = -3.0f;
    b.subSpectrumAveraging[0] = 4.0f;
    b.channelSpectrumAveraging[0] = 20.0f;
    b.agcMode[2] = 0;
    b.agcManualGain[2] = 35;
    b.agcThreshold[3] = -10;
    b.audioSide[1] = 2;
    b.smeterMode[0] = 1;
    // All six snap values are set to 0.0f, a zero value written on purpose.
    for (int i = 0; i < 6; ++i)
        b.snapModeValue[i] = 0.0f;
    b.ifBwRow[0][4] = 6;
    b.ifBwRow[3][10] = 1;
    b.noiseBlankerLevel[1] = 40;
    b.geoMapQuantity[0] = 2;
    b.geoProjection[0] = 1;
    b.wsjtxViewAllMsg[1] = 0;
    b.wsjtxUpdateFreq[1] = 1;
    b.wsjtxDeleteMsg[1] = 1;
    b.wsjtxTimeoutMin[1] = 60.0f;
    b.noaaKeepAllFiles[2] = 1;
    b.geoTimeUtc[2] = 0;
    b.noaaLive[2] = 0;
    b.geoBrowseStepMin[2] = 180.0f;
    b.geoLevelRange[APP_GEO_TEC_MAX][0] = 150.0f;
    b.geoLevelRange[APP_GEO_HMF2_MIN][3] = 100.0f;
    b.geoPalette[0] = 2;
    b.geoTableTab[0] = 2;
    b.headerOpen[0][0] = 1;
    b.headerOpen[5][2] = 1;
    b.geoFormHeaderOpen[4][1] = 1;
    b.wsjtxClearMsgOnFreq[0] = 1;
    for (int i = 0; i < 6; ++i)
        b.bankId[3][i] = 11 + i;
    b.headerOpen7[5] = 1;
    b.waterfallAveraging[0] = 10.0f;
    b.subRefLevel[1] = -50.0f;
    b.subDbPerDiv[1] = 20.0f;
    b.subYAxis[2] = 1;
    b.autoCenter[0] = 1;
    b.geoBackground[1] = 1;
    b.geoUndockQrz[3] = 1;
}

inline void ApplyChangedDemod(AppDemodSettings& d)
{
    // Records 0, 2 and 7 are replaced whole through aggregate initialisation, so the brace values
    // follow the field order of AppDemodRecord; one double carries a negative fractional value,
    // another a positive one.
    d.records[0] = AppDemodRecord{2048, 8, 2000000, 0, -1250.5, true, 5, 3};
    d.records[2] = AppDemodRecord{2048, 512, 1000000, 0, 250000.25, false, 11, 0};
    d.records[7] = AppDemodRecord{2048, 2, 500000, 0, 10.0, true, 9, 6};
    // Bandwidth entries sit at scattered three-part indices, up to table 10, so each dimension of
    // bwTables is checked.
    d.bwTables[4][1][2] = AppBwEntry{3000.0f, -1500.0f};
    d.bwTables[0][3][6] = AppBwEntry{800.0f, 0.0f};
    d.bwTables[10][0][0] = AppBwEntry{1536000.0f, 0.0f};
    d.bwTables[7][2][3] = AppBwEntry{50000.0f, 0.0f};
}

// Starts from the defaults and then applies the changes, so every field not named above keeps its
// default value; the three builders below follow the same pattern.
inline AppGuiSettings ChangedSettings()
{
    AppGuiSettings s = AppGuiSettingsDefaults();
    ApplyChangedSettings(s);
    return s;
}

inline AppGuiChannelSettings ChangedBlock()
{
    AppGuiChannelSettings b = AppGuiChannelSettingsDefaults();
    ApplyChangedBlock(b);
    return b;
}

inline AppDemodSettings ChangedDemod()
{
    AppDemodSettings d = AppDemodSettingsDefaults();
    ApplyChangedDemod(d);
    return d;
}

inline GuiStatus ChangedStatus()
{
    GuiStatus s = GuiStatusDefaults();
    ApplyChangedStatus(s);
    return s;
}

} // namespace settings_test
