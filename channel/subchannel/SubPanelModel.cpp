/*
 * Pure helpers for the sub-channel panel: mode-button labels, the DAB+ availability test, the L, R
 * and Mute button logic over a SubAudioState, level-scale steps, wheel clamping, tab labels and
 * IF-row labels from a filter-set table. The button functions all go through SubEffectivelyMuted
 * and SubMayUnmute, so one focus and auto-mute rule decides every click. SubSideShownOn reads the
 * state those clicks leave.
 */
#include "channel/subchannel/SubPanelModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"

std::string SubModeLabel(int32_t code, bool cwReversed, bool rttyReversed, bool quadratureSam)
{
    const std::string name = EDemodCodeName(code);
    if ((code == EDEMOD_CW && cwReversed) || (code == EDEMOD_RTTY && rttyReversed))
        return name + "r";
    if (code == EDEMOD_SAM && quadratureSam)
        return "Q" + name;
    return name;
}

bool SubDabAllowed(bool pairWindow, int32_t rate)
{
    return !pairWindow && rate >= 2000000;
}

bool SubEffectivelyMuted(bool mute, bool autoMute, bool focused)
{
    return mute || (autoMute && !focused);
}

bool SubMayUnmute(bool autoMute, bool focused)
{
    return !autoMute || focused;
}

bool SubSideClick(SubAudioState& s, bool left, bool autoMute, bool focused)
{
    // The side that is switched off when this button's side is off.
    const int32_t thisOff = left ? 2 : 1;
    const int32_t otherOff = left ? 1 : 2;
    if (SubEffectivelyMuted(s.mute, autoMute, focused)) {
        // Inside this branch the test reduces to s.mute: a set flag is cleared, while a window
        // muted only by auto mute keeps its flag.
        if (SubMayUnmute(autoMute, focused) || s.mute)
            s.mute = !s.mute;
        if (s.side == thisOff) {
            s.side = 0;
            return true;
        }
        return false;
    }
    if (s.side == thisOff) {
        s.side = 0;
        return true;
    }
    // Switching off the only side still on mutes instead.
    if (s.side == otherOff) {
        s.mute = true;
        return false;
    }
    // Side 0 (both on) turns this side off; for example, a left click from 0 gives 2, right only.
    s.side = thisOff;
    return true;
}

void SubMuteClick(SubAudioState& s, bool autoMute, bool focused)
{
    // While auto muted and unfocused, a clear flag stays clear, but a set flag can always be
    // cleared.
    if (SubMayUnmute(autoMute, focused) || s.mute)
        s.mute = !s.mute;
}

bool SubSideShownOn(const SubAudioState& s, bool left, bool autoMute, bool focused)
{
    return s.side != (left ? 2 : 1) && !SubEffectivelyMuted(s.mute, autoMute, focused);
}

float SubRefLevelStep(float level, float delta)
{
    const float v = level + delta;
    // An out-of-range result keeps the old level instead of clamping: 15 + 10 = 25 returns 15.
    return (v >= -160.0f && v <= 20.0f) ? v : level;
}

float SubDbPerDivStep(float value, int steps)
{
    static const float kSteps[] = {1.0f, 2.0f, 5.0f, 10.0f, 15.0f, 20.0f};
    constexpr int kCount = 6;
    int pos = 0;
    // Exact float match. An unlisted value such as 3 stays at position 0, so one step up gives 2.
    for (int i = 0; i < kCount; ++i)
        if (kSteps[i] == value)
            pos = i;
    pos = std::clamp(pos + steps, 0, kCount - 1);
    return kSteps[pos];
}

int32_t SubWheelClamp(int32_t value, float wheel, bool invert, int32_t lo, int32_t hi)
{
    if (!std::isfinite(wheel))
        return value;
    const float w = invert ? -wheel : wheel;
    // The wheel is truncated toward zero, so a step under 1 changes nothing. Value 10 with wheel
    // -2.7 gives 8. The sum is in double, so it cannot overflow int32 before the clamp.
    const double v = static_cast<double>(value) + static_cast<double>(static_cast<int32_t>(w));
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

std::string SubAgcTabLabel(bool selected, int32_t mode, int32_t threshold, int32_t manualGain)
{
    if (selected)
        return "AGC";
    static const char* kModes[] = {"MAN", "Slow", "Med", "Fast"};
    const char* m = (mode >= 0 && mode <= 3) ? kModes[mode] : "-";
    char buf[64];
    // MAN (mode 0) shows the manual gain and the other modes the threshold: mode 2 with threshold
    // -40 gives "AGC Med -40".
    std::snprintf(buf, sizeof buf, "%s %s %d", "AGC", m, mode != 0 ? threshold : manualGain);
    return buf;
}

std::string SubGroupTabLabel(const char* name, bool selected, bool on, int32_t level)
{
    char buf[64];
    if (selected)
        std::snprintf(buf, sizeof buf, " %s ", name);
    else if (on)
        std::snprintf(buf, sizeof buf, "%s %d", name, level);
    else
        std::snprintf(buf, sizeof buf, "%s Off", name);
    return buf;
}

int32_t SubIfRowCount(const FirSetRow* rows)
{
    if (rows == nullptr)
        return 0;
    int32_t n = 0;
    // The row that ends the table has both fftSize 0 and subRate 0; at most FIRSET_ROWS rows are
    // counted.
    while (n < FIRSET_ROWS && !(rows[n].fftSize == 0 && rows[n].subRate == 0.0f))
        ++n;
    return n;
}

std::string SubIfRowLabel(const FirSetRow* row)
{
    if (row == nullptr)
        return "--";
    // To the nearest hertz first: 0.8192 x 1953.125 is 1600 Hz, which the
    // float fraction (0.81919998) leaves a hair below.
    const long hz = std::lround(static_cast<double>(row->shownFraction) * static_cast<double>(row->subRate));
    char buf[32];
    // From 3000 Hz the value is whole kHz, truncated: 12500 gives "12kHz", while 2999 gives
    // "2999Hz".
    if (hz >= 3000)
        std::snprintf(buf, sizeof buf, "%ldkHz", hz / 1000);
    else
        std::snprintf(buf, sizeof buf, "%ldHz", hz);
    return buf;
}

bool SubRdsSwitchShown(int32_t code, const FirSetRow* row)
{
    // Uses the same width product as the label, compared without rounding.
    return code == EDEMOD_WFM && row != nullptr &&
           static_cast<double>(row->shownFraction) * static_cast<double>(row->subRate) > 100000.0;
}
