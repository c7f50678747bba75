// The program options record and its file "orvanesettings.gst": a raw packed
// dump behind the magic "KX4SET01" and a payload length. Read once at
// start-up, written once at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/DmsPosition.h"
#include "base/SettingsFile.h"

inline constexpr char kAppSettingsFileName[] = "orvanesettings.gst";
inline constexpr char kAppSettingsMagic[] = "KX4SET01";   // 8 bytes in the file, no terminator
inline constexpr std::size_t kAppSettingsHeaderSize = 12;  // magic + int32 length
inline constexpr std::size_t kAppSettingsFileSize = 1409;

inline constexpr int kAppChannelNameLen = 64;
inline constexpr int kAppAudioDeviceMax = 63;   // highest accepted audio device number

#pragma pack(push, 1)
// WSJT-X UDP listener and forwarder of one receiver channel.
struct AppGuiWsjtxUdp {
    int32_t nPort;              // listening port
    bool bListen;               // listening enabled
    bool bForward;              // forwarding enabled
    int32_t nForwardPort;
    char szForwardAddr[16];     // dotted IPv4 text
};

struct AppGuiSettings {
    int32_t nSize;                              // 0: own size, written back unchanged
    char szChannelName[6][kAppChannelNameLen];  // 4: user names by ChannelWindowSlot
    bool bInvertMouseWheel;                     // 388
    bool bChannelsAutoMute;                     // 389
    int32_t nCwPitch;                           // 390: Hz
    int32_t nRttyPitch;                         // 394: Hz
    int32_t nWindowWidth;                       // 398
    int32_t nWindowHeight;                      // 402
    int32_t nReserved406;                       // 406: never read
    int32_t nReserved410;                       // 410: never read
    bool bShowTooltips;                         // 414
    int32_t nReserved415;                       // 415: never read
    int32_t nReserved419;                       // 419: never read
    DmsPosition homePosition;                   // 423
    AppGuiWsjtxUdp wsjtxCh12[2];                // 449, 475: channels 1 and 2
    char szHomeCallsign[16];                    // 501
    char szQrzUser[32];                         // 517
    char szQrzPassword[32];                     // 549
    bool bQrzLookup;                            // 581
    int32_t nAudioDevice[4];                    // 582: per receiver channel, -1 system default
    uint8_t nReserved598;                       // 598: never read
    bool bPanelSourceOpen;                      // 599: "Source Selection"
    bool bPanelAdcChannelsOpen;                 // 600: "ADC Channels Selection"
    bool bPanelRecPlayOpen;                     // 601: "Recording/Playback"
    bool bPanelPlayerOpen;                      // 602: player panel
    bool bPanelMiscOpen;                        // 603: "Miscellaneous"
    uint8_t nReserved604;                       // 604: never read
    int32_t nWfmDeemphasis;                     // 605: microseconds, 0, 50 or 75
    char szWrthUser[32];                        // 609
    char szWrthPassword[32];                    // 641
    bool bWrthList;                             // 673
    bool bNoaaDownload;                         // 674
    AppGuiWsjtxUdp wsjtxCh34[2];                // 675, 701: channels 3 and 4
    bool bShowWarningPopups;                    // 727
    bool bAutoUpdateMemoryMode;                 // 728
    bool bShowBiasOn;                           // 729
    bool bRememberWindow;                       // 730
    bool bWindowMaximized;                      // 731
    int32_t nWindowX;                           // 732
    int32_t nWindowY;                           // 736
    char szRecordingsFolder[512];               // 740
    int32_t nMaxRecordingMinutes;               // 1252
    bool bSchedulerAutoSort;                    // 1256
    bool bRecChooseFile;                        // 1257
    char szRecFileLabel[128];                   // 1258
    bool bRecFileTimeUtc;                       // 1386: 1 UTC, 0 local
    uint16_t nDisplayFlags;                     // 1387: bit 0 = S-meter edges hidden
    int16_t nPlaybackButtonShadow;              // 1389: 0..3
    bool bHighlightMemories;                    // 1391
    bool bCenterSelectedMemory;                 // 1392
    int32_t nLowDiskLimitGB;                    // 1393: 0 = check off
};
#pragma pack(pop)

static_assert(sizeof(AppGuiWsjtxUdp) == 26, "WSJT-X block is 26 bytes");
static_assert(offsetof(AppGuiWsjtxUdp, bListen) == 4);
static_assert(offsetof(AppGuiWsjtxUdp, nForwardPort) == 6);
static_assert(offsetof(AppGuiWsjtxUdp, szForwardAddr) == 10);

static_assert(sizeof(AppGuiSettings) == 1397, "AppGuiSettings is a 1397-byte file record");
static_assert(offsetof(AppGuiSettings, szChannelName) == 4);
static_assert(offsetof(AppGuiSettings, bInvertMouseWheel) == 388);
static_assert(offsetof(AppGuiSettings, nCwPitch) == 390);
static_assert(offsetof(AppGuiSettings, nWindowWidth) == 398);
static_assert(offsetof(AppGuiSettings, bShowTooltips) == 414);
static_assert(offsetof(AppGuiSettings, homePosition) == 423);
static_assert(offsetof(AppGuiSettings, wsjtxCh12) == 449);
static_assert(offsetof(AppGuiSettings, szHomeCallsign) == 501);
static_assert(offsetof(AppGuiSettings, szQrzUser) == 517);
static_assert(offsetof(AppGuiSettings, szQrzPassword) == 549);
static_assert(offsetof(AppGuiSettings, bQrzLookup) == 581);
static_assert(offsetof(AppGuiSettings, nAudioDevice) == 582);
static_assert(offsetof(AppGuiSettings, bPanelSourceOpen) == 599);
static_assert(offsetof(AppGuiSettings, nWfmDeemphasis) == 605);
static_assert(offsetof(AppGuiSettings, szWrthUser) == 609);
static_assert(offsetof(AppGuiSettings, szWrthPassword) == 641);
static_assert(offsetof(AppGuiSettings, bWrthList) == 673);
static_assert(offsetof(AppGuiSettings, wsjtxCh34) == 675);
static_assert(offsetof(AppGuiSettings, bShowWarningPopups) == 727);
static_assert(offsetof(AppGuiSettings, nWindowX) == 732);
static_assert(offsetof(AppGuiSettings, szRecordingsFolder) == 740);
static_assert(offsetof(AppGuiSettings, nMaxRecordingMinutes) == 1252);
static_assert(offsetof(AppGuiSettings, szRecFileLabel) == 1258);
static_assert(offsetof(AppGuiSettings, bRecFileTimeUtc) == 1386);
static_assert(offsetof(AppGuiSettings, nDisplayFlags) == 1387);
static_assert(offsetof(AppGuiSettings, nPlaybackButtonShadow) == 1389);
static_assert(offsetof(AppGuiSettings, bHighlightMemories) == 1391);
static_assert(offsetof(AppGuiSettings, nLowDiskLimitGB) == 1393);

// The built-in defaults.
AppGuiSettings AppGuiSettingsDefaults();

// The one live record.
extern AppGuiSettings appGuiSettings;

// The WSJT-X block of receiver channel 0..3 (nullptr for another number).
AppGuiWsjtxUdp* AppGuiWsjtxBlock(AppGuiSettings* settings, int channel);
const AppGuiWsjtxUdp* AppGuiWsjtxBlock(const AppGuiSettings* settings, int channel);

// The listening port a channel's WSJT-X block starts with: 2237, 2238, 2239, 2241.
int32_t AppGuiWsjtxDefaultPort(int channel);

// Puts every field that is out of its range back to its default and keeps
// all others; returns the number of fields replaced. Window geometry, pitches,
// de-emphasis and the disk limit follow the program's long-standing rules;
// flags, texts (which must end within their arrays), audio device numbers,
// WSJT-X ports and addresses, the home position, the recording time, the
// recording label and the button shadow are checked as well, so that a bad
// file can neither index past a table nor leave a text unterminated.
int AppGuiSettingsValidate(AppGuiSettings* settings = &appGuiSettings);

// The record's fields in order (for prefix copies that must not cut a field).
std::span<const SettingsFieldSpan> AppGuiSettingsFieldMap();

// Reads "orvanesettings.gst" from folder into settings: at most 1397 bytes
// of payload are taken (a shorter payload leaves the rest as it was), then
// the record is validated. A missing or damaged file keeps what the record
// held; damage is reported on stderr.
SettingsLoadResult AppGuiLoadSettingsFile(const std::filesystem::path& folder = {},
                                          AppGuiSettings* settings = &appGuiSettings);

// The file image as written: magic, length 1397, the record.
void AppGuiBuildSettingsFile(const AppGuiSettings& settings, unsigned char (&out)[kAppSettingsFileSize]);

// Writes "orvanesettings.gst" into folder (replacing it safely); false, with
// a message on stderr, when it could not be written.
bool AppGuiSaveSettingsFile(const std::filesystem::path& folder = {},
                            const AppGuiSettings& settings = appGuiSettings);
