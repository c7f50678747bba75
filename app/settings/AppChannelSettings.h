// The per-window settings block kept in "orvane.gst" after the receiver
// status: the style index and, for each of the six channel windows, its
// tuning, display, sub-channel and geo settings. Arrays of six are indexed by
// ChannelWindowSlot (0 HF1, 1 HF2, 2 VHF1, 3 VHF2, 4 HF1&2, 5 VHF1&2); the
// channel windows copy their slot in and out. Packed, little-endian, 1928
// bytes: the offsets are a file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/SettingsFile.h"

inline constexpr int kAppWindowSlots = 6;
inline constexpr int kAppStyleCount = 9;
inline constexpr int32_t kAppDefaultStyleIndex = 3;   // "Default"
inline constexpr int kAppDabServiceRecords = 3;       // slots VHF1, VHF2, VHF1&2
inline constexpr int kAppDabServiceEntries = 39;
inline constexpr int kAppIfBwRows = 7;                // IF-bandwidth preset rows 0..6

// Order of the six geo level bounds.
enum : int {
    APP_GEO_TEC_MIN = 0,
    APP_GEO_TEC_MAX,
    APP_GEO_FOF2_MIN,
    APP_GEO_FOF2_MAX,
    APP_GEO_HMF2_MIN,
    APP_GEO_HMF2_MAX,
};

#pragma pack(push, 1)
struct AppGuiChannelSettings {
    int32_t nSize;                         // 0x000: 1928, forced before every write
    int32_t nStyleIndex;                   // 0x004: 0..8
    uint8_t center[6];                     // 0x008
    uint8_t tracking[6];                   // 0x00E
    uint8_t snap[6];                       // 0x014
    int32_t stepUnit[6];                   // 0x01A: 0 Hz, 1 kHz, 2 MHz
    int32_t levelUnit[6];                  // 0x032: 0 dBm, 1 dB, 2 dBuV, 3 dBFs
    float refLevel[6];                     // 0x04A: dBm
    float dbPerDiv[6];                     // 0x062
    float stepValue[6];                    // 0x07A
    uint8_t yAxis[6];                      // 0x092
    float waterfallMin[6];                 // 0x098: dBm
    float waterfallMax[6];                 // 0x0B0: dBm
    float scroll[6];                       // 0x0C8
    float heightFraction[6];               // 0x0E0
    float dabVolume[6];                    // 0x0F8: dB
    int32_t dabService[3][39];             // 0x110: remembered DAB service per DAB channel
    int32_t memFilterMode[6];              // 0x2E4
    float audioVolume[6];                  // 0x2FC: dB
    float subSpectrumAveraging[6];         // 0x314
    float channelSpectrumAveraging[6];     // 0x32C
    int32_t agcMode[6];                    // 0x344
    int32_t agcManualGain[6];              // 0x35C
    int32_t agcThreshold[6];               // 0x374
    int32_t audioSide[6];                  // 0x38C: 0 both, 1 left, 2 right
    int32_t smeterMode[6];                 // 0x3A4
    float snapModeValue[6];                // 0x3BC: written as 0.0, never read
    int32_t ifBwRow[6][11];                // 0x3D4: [channel 0-3][code 1-11], row 0..6
    int32_t noiseBlankerLevel[6];          // 0x4DC
    int32_t geoMapQuantity[6];             // 0x4F4
    int32_t geoProjection[6];              // 0x50C
    uint8_t wsjtxViewAllMsg[6];            // 0x524
    uint8_t wsjtxUpdateFreq[6];            // 0x52A
    uint8_t wsjtxDeleteMsg[6];             // 0x530
    float wsjtxTimeoutMin[6];              // 0x536
    uint8_t noaaKeepAllFiles[6];           // 0x54E
    uint8_t geoTimeUtc[6];                 // 0x554
    uint8_t noaaLive[6];                   // 0x55A
    float geoBrowseStepMin[6];             // 0x560
    float geoLevelRange[6][6];             // 0x578: [APP_GEO_*][slot]
    int32_t geoPalette[6];                 // 0x608
    int32_t geoTableTab[6];                // 0x620: 0 WSJT-X, 1 WRTH, 2 Memories
    uint8_t headerOpen[6][6];              // 0x638: "Front End" .. "DAB+ Graphs", [header][slot]
    uint8_t geoFormHeaderOpen[5][6];       // 0x65C: "General" .. "Graphics", [header][slot]
    uint8_t wsjtxClearMsgOnFreq[6];        // 0x67A
    int32_t bankId[6][6];                  // 0x680: [slot][button]
    uint8_t headerOpen7[6];                // 0x710
    float waterfallAveraging[6];           // 0x716
    float subRefLevel[6];                  // 0x72E: dBm
    float subDbPerDiv[6];                  // 0x746
    uint8_t subYAxis[6];                   // 0x75E
    uint8_t autoCenter[6];                 // 0x764
    int32_t geoBackground[6];              // 0x76A
    uint8_t geoUndockQrz[6];               // 0x782
};
#pragma pack(pop)

static_assert(sizeof(AppGuiChannelSettings) == 1928, "AppGuiChannelSettings is a 1928-byte file record");
static_assert(offsetof(AppGuiChannelSettings, nStyleIndex) == 0x004);
static_assert(offsetof(AppGuiChannelSettings, center) == 0x008);
static_assert(offsetof(AppGuiChannelSettings, stepUnit) == 0x01A);
static_assert(offsetof(AppGuiChannelSettings, refLevel) == 0x04A);
static_assert(offsetof(AppGuiChannelSettings, yAxis) == 0x092);
static_assert(offsetof(AppGuiChannelSettings, dabVolume) == 0x0F8);
static_assert(offsetof(AppGuiChannelSettings, dabService) == 0x110);
static_assert(offsetof(AppGuiChannelSettings, memFilterMode) == 0x2E4);
static_assert(offsetof(AppGuiChannelSettings, audioVolume) == 0x2FC);
static_assert(offsetof(AppGuiChannelSettings, snapModeValue) == 0x3BC);
static_assert(offsetof(AppGuiChannelSettings, ifBwRow) == 0x3D4);
static_assert(offsetof(AppGuiChannelSettings, noiseBlankerLevel) == 0x4DC);
static_assert(offsetof(AppGuiChannelSettings, wsjtxViewAllMsg) == 0x524);
static_assert(offsetof(AppGuiChannelSettings, wsjtxTimeoutMin) == 0x536);
static_assert(offsetof(AppGuiChannelSettings, noaaKeepAllFiles) == 0x54E);
static_assert(offsetof(AppGuiChannelSettings, geoTimeUtc) == 0x554);
static_assert(offsetof(AppGuiChannelSettings, noaaLive) == 0x55A);
static_assert(offsetof(AppGuiChannelSettings, geoBrowseStepMin) == 0x560);
static_assert(offsetof(AppGuiChannelSettings, geoLevelRange) == 0x578);
static_assert(offsetof(AppGuiChannelSettings, geoPalette) == 0x608);
static_assert(offsetof(AppGuiChannelSettings, headerOpen) == 0x638);
static_assert(offsetof(AppGuiChannelSettings, geoFormHeaderOpen) == 0x65C);
static_assert(offsetof(AppGuiChannelSettings, wsjtxClearMsgOnFreq) == 0x67A);
static_assert(offsetof(AppGuiChannelSettings, bankId) == 0x680);
static_assert(offsetof(AppGuiChannelSettings, headerOpen7) == 0x710);
static_assert(offsetof(AppGuiChannelSettings, waterfallAveraging) == 0x716);
static_assert(offsetof(AppGuiChannelSettings, subRefLevel) == 0x72E);
static_assert(offsetof(AppGuiChannelSettings, subYAxis) == 0x75E);
static_assert(offsetof(AppGuiChannelSettings, autoCenter) == 0x764);
static_assert(offsetof(AppGuiChannelSettings, geoBackground) == 0x76A);
static_assert(offsetof(AppGuiChannelSettings, geoUndockQrz) == 0x782);

// The values the program starts with when no file exists.
AppGuiChannelSettings AppGuiChannelSettingsDefaults();

// The one live block.
extern AppGuiChannelSettings appGuiChannelSettings;

// Checks what the block itself guarantees: its own size is 1928, the style
// index is 0..8 (else 3), every remembered IF-bandwidth row is 0..6 (else
// its default) and every float is finite (else its default). The windows'
// own load rules (step unit, volume clamp, list indexes, bank ids) are theirs.
// Returns the number of values replaced.
int AppGuiChannelSettingsValidate(AppGuiChannelSettings* block = &appGuiChannelSettings);

// The block's fields in order (for prefix copies that must not cut a field).
std::span<const SettingsFieldSpan> AppGuiChannelSettingsFieldMap();
