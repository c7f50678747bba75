// Rules of the sub-channel control panel that do not draw: mode-button
// labels and availability, the audio side buttons, the level-scale steps,
// the parameter group tab labels and the IF-bandwidth button labels. The
// panel (AppGuiSubPanels.cpp) draws with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FirSetRow;

// Label of a mode button: the code's name, "%sr" for reversed CW or RTTY,
// "Q%s" for quadrature SAM.
std::string SubModeLabel(int32_t code, bool cwReversed, bool rttyReversed, bool quadratureSam);

// "DAB+" is offered only in single windows at 2,000,000 samples per second.
bool SubDabAllowed(bool pairWindow, int32_t rate);

// Audio output side and mute as the "L", "R" and "Mute" buttons change them.
struct SubAudioState {
    bool mute = false;   // the mute flag
    int32_t side = 0;    // 0 both, 1 left only, 2 right only
};
// Effectively muted: the mute flag, or auto mute on and the window without
// the focus. A window may unmute when auto mute is off or it has the focus.
bool SubEffectivelyMuted(bool mute, bool autoMute, bool focused);
bool SubMayUnmute(bool autoMute, bool focused);
// A click on "L" (left = true) or "R"; returns whether the side changed
// (volume changed).
bool SubSideClick(SubAudioState& s, bool left, bool autoMute, bool focused);
// A click on "Mute".
void SubMuteClick(SubAudioState& s, bool autoMute, bool focused);
// "L" / "R" shown on.
bool SubSideShownOn(const SubAudioState& s, bool left, bool autoMute, bool focused);

// Reference level after a change by delta dB: taken only within -160 ... 20.
float SubRefLevelStep(float level, float delta);
// dB per division stepped by steps positions through 1, 2, 5, 10, 15, 20 (a
// value not in the list counts as position 0), kept within the list.
float SubDbPerDivStep(float value, int steps);

// A wheel change of an integer control, clamped to lo ... hi.
int32_t SubWheelClamp(int32_t value, float wheel, bool invert, int32_t lo, int32_t hi);

// Tab labels of the parameter groups when one group is shown.
std::string SubAgcTabLabel(bool selected, int32_t mode, int32_t threshold, int32_t manualGain);
std::string SubGroupTabLabel(const char* name, bool selected, bool on, int32_t level);

// Rows of a filter set: counted from the first until a row with FFT size 0
// and rate 0, at most 7. 0 for none.
int32_t SubIfRowCount(const FirSetRow* rows);
// Label of an IF button: the shown width (shown fraction x sub-channel
// rate) as "%dkHz" from 3 kHz, else "%dHz"; "--" without a table.
std::string SubIfRowLabel(const FirSetRow* row);
// Whether the "RDS" switch is offered: WFM with the current row wider than
// 100 kHz.
bool SubRdsSwitchShown(int32_t code, const FirSetRow* row);
