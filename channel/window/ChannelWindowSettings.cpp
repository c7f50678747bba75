/*
 * Load copies one slot of the per-window settings block into a ChannelWindowSettings and brings
 * each value into the range its control allows, and Save writes the struct back into the same
 * slot. Both clamp the slot first, share the step tables to turn a stored step value into an index
 * and back, and share the time-out and browse-step lists, where an index of -1 keeps an unlisted
 * stored value so that it round-trips unchanged. The remembered DAB services live in three records
 * that only slots 2, 3 and 5 map to.
 */
#include "channel/window/ChannelWindowSettings.h"

#include <algorithm>
#include <cmath>

#include "channel/window/TuningTables.h"

// Load finds a stored minute count here by IndexOf; Save writes the entry at the kept index back.
const float kWsjtxTimeoutMinutes[kWsjtxTimeoutCount] = {1, 2, 5, 10, 20, 30, 60};
const float kGeoBrowseStepMinutes[kGeoBrowseStepCount] = {5, 15, 30, 60, 180};

namespace {

// Record of the remembered DAB services of a slot: VHF1, VHF2, VHF1&2.
int DabRecord(int slot)
{
    // Slots 2, 3 and 5 map to records 0, 1 and 2; -1 means the slot has no record, so Load zeroes
    // its services and Save leaves the records alone.
    return slot == 2 ? 0 : slot == 3 ? 1 : slot == 5 ? 2 : -1;
}

template <int N>
int IndexOf(const float (&list)[N], float v)
{
    // Exact float comparison: a stored 5 in the time-out list gives index 2, a stored 7 gives -1.
    for (int i = 0; i < N; ++i)
        if (list[i] == v)
            return i;
    return -1;
}

// The level settings (reference levels, dBm): the range the controls step
// in; a value that is no number takes the default.
float LevelInRange(float v, float dflt)
{
    // NaN and both infinities take the default; a finite -200 becomes -160.
    return std::isfinite(v) ? std::clamp(v, -160.0f, 20.0f) : dflt;
}

// dB per division: an entry of the controls' list, else 1 (as the control
// itself resets a value it does not list).
float DbPerDivInList(float v)
{
    // Only an exact match is kept: a stored 3 becomes 1.
    static const float kList[] = {1, 2, 5, 10, 15, 20};
    for (float e : kList)
        if (v == e)
            return v;
    return 1.0f;
}

// Averaging counts of the sliders: whole numbers 1-20.
float AveragingInRange(float v)
{
    // Truncated before clamping: 7.9 becomes 7, 0.5 becomes 0 and then 1, NaN becomes 1.
    return std::isfinite(v) ? std::clamp(std::trunc(v), 1.0f, 20.0f) : 1.0f;
}

// Height of the spectrum: the control's tenths 10 % ... 100 %; a value
// outside (0, 1] takes the default half.
float HeightInRange(float v)
{
    // Written as a negated test so that NaN also fails and takes 0.5.
    if (!(v > 0.0f && v <= 1.0f))
        return 0.5f;
    // 0.37 rounds to 4 tenths and gives 0.4; 0.04 rounds to 0 tenths, is raised to 1 and gives
    // 0.1.
    const int tenths = std::clamp(static_cast<int>(std::lround(v * 10.0f)), 1, 10);
    return static_cast<float>(tenths) * 0.1f;
}

// A bank button's id: a bank of the database (1 ... 2^31 - 1), else the
// button's own default (buttons 1-6 show banks 1-6). Taken in 64 bits, so
// that the increment of the largest id cannot wrap.
int32_t BankIdInRange(int64_t id, int button)
{
    return id >= 1 && id <= INT32_MAX ? static_cast<int32_t>(id) : button + 1;
}

}  // namespace

// With dualInput, channel 0 gives slot 4 and any other channel slot 5; otherwise a channel of 7
// gives slot 3.
int ChannelWindowSlot(int32_t channel, bool dualInput)
{
    if (dualInput)
        return channel == 0 ? 4 : 5;
    return std::clamp(channel, 0, 3);
}

void ChannelWindowSettings::Load(const AppGuiChannelSettings& b, int s)
{
    // Clamped so that every array below is indexed inside the block.
    s = std::clamp(s, 0, kAppWindowSlots - 1);
    center = b.center[s] != 0;
    tracking = b.tracking[s] != 0;
    snap = b.snap[s] != 0;
    autoCenter = b.autoCenter[s] != 0;
    // A unit outside Hz, kHz, MHz reads the Hz table (the one the step
    // table gives it), so it becomes Hz.
    stepUnit = (b.stepUnit[s] >= 0 && b.stepUnit[s] <= 2) ? b.stepUnit[s] : 0;
    stepIndex = 0;
    const StepEntry* table = StepTable(stepUnit);
    // The table ends at an entry with a negative value; a stored value not found leaves index 0.
    for (int i = 0; table[i].value >= 0; ++i)
        if (table[i].value == b.stepValue[s]) {
            stepIndex = i;
            break;
        }
    // Taken from the table, not from the block, so stepValue always equals the entry at stepIndex.
    stepValue = table[stepIndex].value;
    levelUnit = (b.levelUnit[s] >= 0 && b.levelUnit[s] <= 3) ? b.levelUnit[s] : 0;
    // Display values within what their controls allow: a stored 0 dB per
    // division would draw a flat line until the section was opened.
    refLevel = LevelInRange(b.refLevel[s], -10.0f);
    dbPerDiv = DbPerDivInList(b.dbPerDiv[s]);
    yAxis = b.yAxis[s] != 0;
    const float wmin = b.waterfallMin[s], wmax = b.waterfallMax[s];
    // NaN fails every comparison and so takes the default; -120/-20 is kept, -100/-100 is not.
    if (wmin >= -160.0f && wmax <= 20.0f && wmax > wmin) {
        waterfallMin = wmin;
        waterfallMax = wmax;
    } else {
        waterfallMin = -160.0f;
        waterfallMax = 20.0f;
    }
    // Any non-zero value that is not NaN, infinities included, becomes 1.
    scroll = (b.scroll[s] != 0.0f && !std::isnan(b.scroll[s])) ? 1.0f : 0.0f;
    heightFraction = HeightInRange(b.heightFraction[s]);
    dabVolume = std::isfinite(b.dabVolume[s]) ? std::clamp(b.dabVolume[s], -50.0f, 0.0f) : -50.0f;
    const int rec = DabRecord(s);
    // Slots without a record get all services zeroed.
    for (int k = 0; k < kAppDabServiceEntries; ++k)
        dabService[k] = rec >= 0 ? b.dabService[rec][k] : 0;
    for (int h = 0; h < 6; ++h)
        headerOpen[h] = b.headerOpen[h][s] != 0;
    headerOpen7 = b.headerOpen7[s] != 0;
    waterfallAveraging = AveragingInRange(b.waterfallAveraging[s]);
    channelSpectrumAveraging = AveragingInRange(b.channelSpectrumAveraging[s]);
    noiseBlankerLevel = std::clamp(b.noiseBlankerLevel[s], 8, 40);
    // Always index 0; Save writes the matching list value 0.0.
    snapModeIndex = 0;

    audioVolume = std::clamp(b.audioVolume[s], -50.0f, 0.0f);
    subSpectrumAveraging = AveragingInRange(b.subSpectrumAveraging[s]);
    agcMode = (b.agcMode[s] >= 0 && b.agcMode[s] <= 3) ? b.agcMode[s] : 2;
    agcManualGain = std::clamp(b.agcManualGain[s], 0, 100);
    agcThreshold = std::clamp(b.agcThreshold[s], 0, 100);
    audioSide = (b.audioSide[s] >= 0 && b.audioSide[s] <= 2) ? b.audioSide[s] : 0;
    smeterMode = (b.smeterMode[s] >= 0 && b.smeterMode[s] <= 1) ? b.smeterMode[s] : 0;
    subRefLevel = LevelInRange(b.subRefLevel[s], -10.0f);
    subDbPerDiv = DbPerDivInList(b.subDbPerDiv[s]);
    subYAxis = b.subYAxis[s] != 0;

    memFilterMode = b.memFilterMode[s];
    // When any stored id is 0, all six are shifted up by one: {0, 1, 2, 3, 4, 5} becomes {1, 2, 3,
    // 4, 5, 6}; an id of 2^31 - 1 then becomes 2^31, which BankIdInRange replaces by the button
    // default.
    bool anyZero = false;
    for (int i = 0; i < 6; ++i)
        anyZero = anyZero || b.bankId[s][i] == 0;
    for (int i = 0; i < 6; ++i)
        bankId[i] = BankIdInRange(int64_t{b.bankId[s][i]} + (anyZero ? 1 : 0), i);

    geoMapQuantity = b.geoMapQuantity[s];
    geoProjection = b.geoProjection[s];
    geoPalette = b.geoPalette[s];
    geoTableTab = b.geoTableTab[s];
    geoBackground = b.geoBackground[s];
    wsjtxViewAllMsg = b.wsjtxViewAllMsg[s] != 0;
    wsjtxUpdateFreq = b.wsjtxUpdateFreq[s] != 0;
    wsjtxDeleteMsg = b.wsjtxDeleteMsg[s] != 0;
    wsjtxClearMsgOnFreq = b.wsjtxClearMsgOnFreq[s] != 0;
    wsjtxTimeoutStored = b.wsjtxTimeoutMin[s];
    // -1 when the stored minutes are not listed; the stored value is kept for Save.
    wsjtxTimeoutIndex = IndexOf(kWsjtxTimeoutMinutes, wsjtxTimeoutStored);
    noaaKeepAllFiles = b.noaaKeepAllFiles[s] != 0;
    noaaLive = b.noaaLive[s] != 0;
    geoTimeUtc = b.geoTimeUtc[s] != 0;
    geoBrowseStepStored = b.geoBrowseStepMin[s];
    geoBrowseStepIndex = IndexOf(kGeoBrowseStepMinutes, geoBrowseStepStored);
    for (int i = 0; i < 6; ++i)
        geoLevelRange[i] = b.geoLevelRange[i][s];
    for (int h = 0; h < 5; ++h)
        geoFormHeaderOpen[h] = b.geoFormHeaderOpen[h][s] != 0;
    geoUndockQrz = b.geoUndockQrz[s] != 0;
}

void ChannelWindowSettings::Save(AppGuiChannelSettings& b, int s) const
{
    // Clamped as in Load, so a slot that Load read is the slot written.
    s = std::clamp(s, 0, kAppWindowSlots - 1);
    b.center[s] = center;
    b.tracking[s] = tracking;
    b.snap[s] = snap;
    b.autoCenter[s] = autoCenter;
    b.stepUnit[s] = stepUnit;
    const StepEntry* table = StepTable(stepUnit);
    // The index is clamped to the table, so a stale index writes the table's last entry rather
    // than reading past it.
    b.stepValue[s] = table[std::clamp(stepIndex, 0, StepTableSize(stepUnit) - 1)].value;
    b.levelUnit[s] = levelUnit;
    b.refLevel[s] = refLevel;
    b.dbPerDiv[s] = dbPerDiv;
    b.yAxis[s] = yAxis;
    b.waterfallMin[s] = waterfallMin;
    b.waterfallMax[s] = waterfallMax;
    b.scroll[s] = scroll;
    b.heightFraction[s] = heightFraction;
    b.dabVolume[s] = dabVolume;
    const int rec = DabRecord(s);
    // Only record slots write services, so slots 0, 1 and 4 never overwrite a record.
    if (rec >= 0)
        for (int k = 0; k < kAppDabServiceEntries; ++k)
            b.dabService[rec][k] = dabService[k];
    for (int h = 0; h < 6; ++h)
        b.headerOpen[h][s] = headerOpen[h];
    b.headerOpen7[s] = headerOpen7;
    b.waterfallAveraging[s] = waterfallAveraging;
    b.channelSpectrumAveraging[s] = channelSpectrumAveraging;
    b.noiseBlankerLevel[s] = noiseBlankerLevel;
    b.snapModeValue[s] = 0.0f;  // the one snap mode's list value

    b.audioVolume[s] = audioVolume;
    b.subSpectrumAveraging[s] = subSpectrumAveraging;
    b.agcMode[s] = agcMode;
    b.agcManualGain[s] = agcManualGain;
    b.agcThreshold[s] = agcThreshold;
    b.audioSide[s] = audioSide;
    b.smeterMode[s] = smeterMode;
    b.subRefLevel[s] = subRefLevel;
    b.subDbPerDiv[s] = subDbPerDiv;
    b.subYAxis[s] = subYAxis;

    b.memFilterMode[s] = memFilterMode;
    for (int i = 0; i < 6; ++i)
        b.bankId[s][i] = bankId[i];

    b.geoMapQuantity[s] = geoMapQuantity;
    b.geoProjection[s] = geoProjection;
    b.geoPalette[s] = geoPalette;
    b.geoTableTab[s] = geoTableTab;
    b.geoBackground[s] = geoBackground;
    b.wsjtxViewAllMsg[s] = wsjtxViewAllMsg;
    b.wsjtxUpdateFreq[s] = wsjtxUpdateFreq;
    b.wsjtxDeleteMsg[s] = wsjtxDeleteMsg;
    b.wsjtxClearMsgOnFreq[s] = wsjtxClearMsgOnFreq;
    // A valid index writes its listed minutes; -1 writes the value read in, so a stored 7 comes
    // back as 7.
    b.wsjtxTimeoutMin[s] = (wsjtxTimeoutIndex >= 0 && wsjtxTimeoutIndex < kWsjtxTimeoutCount)
                               ? kWsjtxTimeoutMinutes[wsjtxTimeoutIndex]
                               : wsjtxTimeoutStored;
    b.noaaKeepAllFiles[s] = noaaKeepAllFiles;
    b.noaaLive[s] = noaaLive;
    b.geoTimeUtc[s] = geoTimeUtc;
    b.geoBrowseStepMin[s] = (geoBrowseStepIndex >= 0 && geoBrowseStepIndex < kGeoBrowseStepCount)
                                ? kGeoBrowseStepMinutes[geoBrowseStepIndex]
                                : geoBrowseStepStored;
    for (int i = 0; i < 6; ++i)
        b.geoLevelRange[i][s] = static_cast<float>(geoLevelRange[i]);
    for (int h = 0; h < 5; ++h)
        b.geoFormHeaderOpen[h][s] = geoFormHeaderOpen[h];
    b.geoUndockQrz[s] = geoUndockQrz;
}
