// Rules of the sub-channel control panel without a window: mode labels, the
// DAB+ button, audio side and mute buttons, level-scale steps, wheel clamps,
// group tab labels and IF-bandwidth labels.
#include <gtest/gtest.h>

#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "channel/subchannel/SubPanelModel.h"

namespace {

// Code 3 gets the "r" suffix from the first flag and code 4 from the second. Codes 2 and 6 ignore
// all three flags, and an unknown code such as 99 gives "?".
TEST(SubPanel, ModeLabels)
{
    EXPECT_EQ(SubModeLabel(3, false, false, false), "CW");
    EXPECT_EQ(SubModeLabel(3, true, false, false), "CWr");
    EXPECT_EQ(SubModeLabel(4, false, true, false), "RTTYr");
    EXPECT_EQ(SubModeLabel(4, true, false, true), "RTTY");
    EXPECT_EQ(SubModeLabel(2, true, true, true), "QSAM");
    EXPECT_EQ(SubModeLabel(6, true, true, true), "USB");
    EXPECT_EQ(SubModeLabel(11, false, false, false), "DAB+");
    EXPECT_EQ(SubModeLabel(99, false, false, false), "?");
}

// DAB+ is allowed only when the first argument is false and the rate is 2000000. Every lower rate
// in the loop, and a true first argument, refuse it.
TEST(SubPanel, DabOnlyInSingleWindowsAtTwoMegasamples)
{
    for (int rate : {250000, 500000, 1000000})
        EXPECT_FALSE(SubDabAllowed(false, rate)) << rate;
    EXPECT_TRUE(SubDabAllowed(false, 2000000));
    EXPECT_FALSE(SubDabAllowed(true, 2000000));
}

TEST(SubPanel, SideButtons)
{
    // Each case gives the state before a click, the click's arguments, the expected state after it
    // and the expected return value. Side 0 means both sides are on, side 1 only L (R switched
    // off) and side 2 only R.
    struct Case {
        const char* what;
        bool mute;
        int side;
        bool left, autoMute, focused;
        bool muteAfter;
        int sideAfter;
        bool changed;
    };
    const Case cases[] = {
        {"L off from both", false, 0, true, false, false, false, 2, true},
        {"R off from both", false, 0, false, false, false, false, 1, true},
        {"L back on", false, 2, true, false, false, false, 0, true},
        {"L off while R is off mutes instead", false, 1, true, false, false, true, 1, false},
        {"R off while L is off mutes instead", false, 2, false, false, false, true, 2, false},
        {"muted: L unmutes and switches L back on", true, 2, true, false, false, false, 0, true},
        {"muted: L on stays, unmutes", true, 0, true, false, false, false, 0, false},
        {"auto-muted without focus: flag not toggled", false, 0, true, true, false, false, 0, false},
        {"auto-muted without focus, muted: unmutes", true, 1, false, true, false, false, 0, true},
        {"auto mute with focus: as without", false, 0, true, true, true, false, 2, true},
    };
    for (const Case& c : cases) {
        SubAudioState s{c.mute, c.side};
        // The return value follows the side, not the mute flag. "muted: L on stays, unmutes"
        // clears mute but returns false, while switching off the only remaining side sets mute and
        // also returns false.
        const bool changed = SubSideClick(s, c.left, c.autoMute, c.focused);
        EXPECT_EQ(s.mute, c.muteAfter) << c.what;
        EXPECT_EQ(s.side, c.sideAfter) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
    }
    // With side 2, L shows as off and R as on. An auto-muted panel without focus shows R as off
    // even though the side allows it.
    SubAudioState s;
    EXPECT_TRUE(SubSideShownOn(s, true, false, false));
    s.side = 2;
    EXPECT_FALSE(SubSideShownOn(s, true, false, false));
    EXPECT_TRUE(SubSideShownOn(s, false, false, false));
    EXPECT_FALSE(SubSideShownOn(s, false, true, false));  // auto-muted
}

TEST(SubPanel, MuteButtonWithAutoMute)
{
    SubAudioState s;
    // The arguments are the auto-mute flag and then the focus flag.
    SubMuteClick(s, true, false);  // not focused, not muted: nothing
    EXPECT_FALSE(s.mute);
    SubMuteClick(s, true, true);
    EXPECT_TRUE(s.mute);
    SubMuteClick(s, true, false);  // muted: may always unmute
    EXPECT_FALSE(s.mute);
    // The arguments are mute, auto-mute and focus. Auto-mute mutes only a panel without focus.
    EXPECT_TRUE(SubEffectivelyMuted(false, true, false));
    EXPECT_FALSE(SubEffectivelyMuted(false, true, true));
}

TEST(SubPanel, LevelScaleSteps)
{
    // The level is clamped to -160…20. For example, 20 + 10 stays 20 and -150 - 10 lands on -160.
    EXPECT_EQ(SubRefLevelStep(-10.0f, 10.0f), 0.0f);
    EXPECT_EQ(SubRefLevelStep(20.0f, 10.0f), 20.0f);
    EXPECT_EQ(SubRefLevelStep(-160.0f, -10.0f), -160.0f);
    EXPECT_EQ(SubRefLevelStep(-150.0f, -10.0f), -160.0f);
    // The steps walk a fixed list whose ends clamp. From 2, three steps land on 15, so the list
    // runs 2, 5, 10, 15. A value missing from the list, such as 7, starts at position 0, and one
    // step up gives 2.
    EXPECT_EQ(SubDbPerDivStep(10.0f, 1), 15.0f);
    EXPECT_EQ(SubDbPerDivStep(20.0f, 1), 20.0f);
    EXPECT_EQ(SubDbPerDivStep(1.0f, -1), 1.0f);
    EXPECT_EQ(SubDbPerDivStep(2.0f, 3), 15.0f);
    EXPECT_EQ(SubDbPerDivStep(7.0f, 1), 2.0f);  // not in the list: position 0
    EXPECT_EQ(SubDbPerDivStep(5.0f, -10), 1.0f);
}

TEST(SubPanel, WheelClamps)
{
    // The result is clamped to the minimum and maximum, so 99 + 3 gives 100 and 10 - 5 gives 8.
    // With the flag set the wheel's sign turns: 2 - (-5) = 7.
    EXPECT_EQ(SubWheelClamp(99, 3.0f, false, 0, 100), 100);
    EXPECT_EQ(SubWheelClamp(2, -5.0f, false, 0, 100), 0);
    EXPECT_EQ(SubWheelClamp(2, -5.0f, true, 0, 100), 7);
    EXPECT_EQ(SubWheelClamp(10, -5.0f, false, 8, 40), 8);
    EXPECT_EQ(SubWheelClamp(39, 2.0f, false, 8, 40), 40);
}

TEST(SubPanel, GroupTabLabels)
{
    // When the first flag is true the label is plain "AGC". Otherwise the label names the speed
    // and shows the third argument, except in MAN (mode 0), which shows the fourth. An unknown
    // mode shows "-".
    EXPECT_EQ(SubAgcTabLabel(true, 2, 30, 40), "AGC");
    EXPECT_EQ(SubAgcTabLabel(false, 2, 30, 40), "AGC Med 30");
    EXPECT_EQ(SubAgcTabLabel(false, 0, 30, 40), "AGC MAN 40");
    EXPECT_EQ(SubAgcTabLabel(false, 3, 5, 40), "AGC Fast 5");
    EXPECT_EQ(SubAgcTabLabel(false, 7, 5, 40), "AGC - 5");
    // The second flag pads the name with spaces. Otherwise the label shows "Off", or the value
    // when the group is on.
    EXPECT_EQ(SubGroupTabLabel("NR", true, true, 50), " NR ");
    EXPECT_EQ(SubGroupTabLabel("NR", false, true, 50), "NR 50");
    EXPECT_EQ(SubGroupTabLabel("Notch", false, false, 50), "Notch Off");
}

TEST(SubPanel, IfRowsAndLabels)
{
    // The count stops at the first zeroed row, so three filled rows give 3.
    FirSetRow rows[FIRSET_ROWS] = {};
    rows[0] = {256, 205, 12500.0f, 0.8f, 6000.0f, 0.0f, 4};
    rows[1] = {256, 205, 3125.0f, 0.8f, 2000.0f, 0.0f, 4};
    rows[2] = {256, 205, 250000.0f, 0.8f, 180000.0f, 0.0f, 4};
    EXPECT_EQ(SubIfRowCount(rows), 3);
    EXPECT_EQ(SubIfRowCount(nullptr), 0);
    // The label is the third field times the fourth. A whole number of kilohertz is shown in kHz:
    // 12500 × 0.8 = 10000 gives "10kHz", but 3125 × 0.8 = 2500 gives "2500Hz".
    EXPECT_EQ(SubIfRowLabel(&rows[0]), "10kHz");
    EXPECT_EQ(SubIfRowLabel(&rows[1]), "2500Hz");
    EXPECT_EQ(SubIfRowLabel(nullptr), "--");
    // The narrow rows of the common table: 0.8192 (as a float) of 1953.125
    // and 976.5625 Hz are 1600 and 800 Hz to the nearest hertz.
    FirSetRow narrow[2] = {};
    narrow[0] = {256, 210, 1953.125f, 0.8192f, 1500.0f, 0.0f, 4};
    narrow[1] = {256, 210, 976.5625f, 0.8192f, 500.0f, 0.0f, 8};
    EXPECT_EQ(SubIfRowLabel(&narrow[0]), "1600Hz");
    EXPECT_EQ(SubIfRowLabel(&narrow[1]), "800Hz");
    // The switch shows only for code 8 with the 250000 × 0.8 row. The 10 kHz row, and code 7 with
    // the wide row, hide it.
    EXPECT_TRUE(SubRdsSwitchShown(8, &rows[2]));
    EXPECT_FALSE(SubRdsSwitchShown(8, &rows[0]));
    EXPECT_FALSE(SubRdsSwitchShown(7, &rows[2]));
    // The real sets: every code and rate has at least one row.
    for (int rate = 0; rate < FIRSET_RATES; ++rate)
        for (int code = 1; code <= 10; ++code)
            EXPECT_GE(SubIfRowCount(GetFirSetTable(rate, code)), 1) << rate << " " << code;
}

}  // namespace
