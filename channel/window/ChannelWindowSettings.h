// What a channel window keeps in its slot of the per-window settings block
// (AppGuiChannelSettings) and the rules by which it reads and writes them.
// The window, its memories and its geo plot take their values from here.
#pragma once

#include <cstdint>

#include "app/settings/AppChannelSettings.h"

// Slot of a window in the block: the channel for single windows, 4 and 5 for
// the pairs on channels 0 and 2.
int ChannelWindowSlot(int32_t channel, bool dualInput);

// WSJT-X message time-outs (minutes) and geo browse steps (minutes) offered
// by the lists whose index the window keeps.
constexpr int kWsjtxTimeoutCount = 7;
extern const float kWsjtxTimeoutMinutes[kWsjtxTimeoutCount];
constexpr int kGeoBrowseStepCount = 5;
extern const float kGeoBrowseStepMinutes[kGeoBrowseStepCount];

struct ChannelWindowSettings {
    // Tuning and display.
    bool center = false, tracking = true, snap = false, autoCenter = false;
    int32_t stepUnit = 1;
    int32_t stepIndex = 0;
    double stepValue = 1.0;  // the table entry at stepIndex
    int32_t levelUnit = 0;
    float refLevel = -10.0f, dbPerDiv = 10.0f;
    bool yAxis = false;
    float waterfallMin = -160.0f, waterfallMax = 20.0f;
    float scroll = 0.0f, heightFraction = 0.5f;
    float dabVolume = -50.0f;
    int32_t dabService[kAppDabServiceEntries] = {};
    bool headerOpen[6] = {};
    bool headerOpen7 = false;
    float waterfallAveraging = 1.0f;
    float channelSpectrumAveraging = 1.0f;
    int32_t noiseBlankerLevel = 8;
    int32_t snapModeIndex = 0;
    // Sub-channel.
    float audioVolume = -50.0f;
    float subSpectrumAveraging = 1.0f;
    int32_t agcMode = 2, agcManualGain = 0, agcThreshold = 0;
    int32_t audioSide = 0, smeterMode = 0;
    float subRefLevel = -10.0f, subDbPerDiv = 10.0f;
    bool subYAxis = false;
    // Memories.
    int32_t memFilterMode = 1;
    int32_t bankId[6] = {1, 2, 3, 4, 5, 6};
    // Geo plot and WSJT-X table.
    int32_t geoMapQuantity = 0, geoProjection = 0, geoPalette = 0, geoTableTab = 0, geoBackground = 0;
    bool wsjtxViewAllMsg = true, wsjtxUpdateFreq = false, wsjtxDeleteMsg = false, wsjtxClearMsgOnFreq = false;
    int32_t wsjtxTimeoutIndex = 2;    // -1: the stored value is in no list entry
    float wsjtxTimeoutStored = 5.0f;  // written back when the index is -1
    bool noaaKeepAllFiles = false, noaaLive = true, geoTimeUtc = true;
    int32_t geoBrowseStepIndex = 0;
    float geoBrowseStepStored = 5.0f;
    double geoLevelRange[6] = {0, 100, 0, 28, 0, 1000};
    bool geoFormHeaderOpen[5] = {};
    bool geoUndockQrz = false;

    // Copies the slot in, with the load rules: step index found by value
    // (0 when absent), audio volume clamped to -50 ... 0 dB, a level unit
    // outside 0-3 and a waterfall range outside -160 ... 20 dBm (or with its
    // maximum not above its minimum) taken as the defaults, list values
    // turned into indexes, bank ids incremented together when any is 0 (an
    // id that is then not a bank's, 1 ... 2^31 - 1, takes its button's
    // default, 1-6), the remembered DAB services only for slots 2, 3 and 5.
    // Every other value is brought into what its control allows: a step
    // unit outside 0-2 is Hz; reference levels clamped to -160 ... 20 dBm;
    // dB per division not in the list 1; the height rounded to tenths in
    // (0, 1], else 0.5; scroll 0 or 1; the DAB volume clamped to -50 ... 0
    // dB; averaging 1-20; the noise-blanker level 8-40; AGC mode 0-3 (else
    // 2), its gain and threshold 0-100; audio side 0-2 and S-meter mode 0-1
    // (else 0). A value that is not a number takes the default.
    void Load(const AppGuiChannelSettings& block, int slot);
    // Writes the slot back: the step value from the step table, the snap-mode
    // value 0.0, list values from their indexes (the stored value when the
    // index is -1).
    void Save(AppGuiChannelSettings& block, int slot) const;
};
