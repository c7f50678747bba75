// The S-meter's segments, scale labels and squelch gesture, alone and
// through Dear ImGui's input on a headless frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/ImGuiHeadless.h"
#include "channel/subchannel/SMeter.h"

namespace {

TEST(SMeter, SegmentsFillTheBarInOrder)
{
    const float px = 3.0f;
    for (float shift : {0.0f, -20.0f}) {
        float total = 0.0f;
        for (int i = 0; i + 1 < kSMeterScaleSize; ++i) {
            const SMeterSegment seg = SMeterSegmentAt(i, shift, px);
            EXPECT_FLOAT_EQ(seg.x0, total) << "segment " << i;
            // A level at the segment's start fills nothing of it.
            EXPECT_EQ(SMeterFill(seg, static_cast<float>(seg.start), px), 0.0f);
            total += static_cast<float>(seg.end - seg.start) * px;
        }
        EXPECT_FLOAT_EQ(total, 127.0f * px);
    }
    // 0 dBm (shift 0) fills the whole bar; S9 (-73 dBm) fills up to segment 9.
    float full = 0.0f, s9 = 0.0f;
    for (int i = 0; i + 1 < kSMeterScaleSize; ++i) {
        full += SMeterFill(SMeterSegmentAt(i, 0.0f, 1.0f), 0.0f, 1.0f);
        s9 += SMeterFill(SMeterSegmentAt(i, 0.0f, 1.0f), -73.0f, 1.0f);
    }
    EXPECT_FLOAT_EQ(full, 127.0f);
    EXPECT_FLOAT_EQ(s9, 54.0f);
    // Not a number fills nothing.
    EXPECT_EQ(SMeterFill(SMeterSegmentAt(3, 0.0f, 1.0f), NAN, 1.0f), 0.0f);
}

// A font of 7-pixel characters, as the program's 14-pixel font.
float Mono(const char* text) { return 7.0f * static_cast<float>(std::strlen(text)); }

// The labels of a meter as the program lays it out: the bar inset by a
// thirtieth of the width (at least 10 pixels), the labels inside the box
// less 3 pixels of frame padding, one blank (7 pixels) apart.
std::vector<SMeterLabel> Labels(float width, float shift)
{
    const float mx = std::max(10.0f, width / 30.0f);
    std::vector<SMeterLabel> out;
    SMeterScaleLabels(mx, width - mx, shift, 3.0f, width - 3.0f, width, 7.0f, Mono, out);
    return out;
}

std::string Texts(const std::vector<SMeterLabel>& labels, bool dbm)
{
    std::string out;
    for (const SMeterLabel& l : labels)
        if (l.dbmScale == dbm)
            out += (out.empty() ? "" : " ") + std::string(l.text);
    return out;
}

// The meter of a VHF window 565 pixels wide (184 pixels): its dBm labels,
// 28 pixels wide on ticks 26 pixels apart, and its S units 1 ... 9, 7
// pixels wide on ticks 8 pixels apart, show every second one, and "+40",
// 26 pixels after "+20", gives way; a wide meter shows every label, each
// centred on its tick.
TEST(SMeter, ScaleLabelsThinToThoseThatFit)
{
    struct Case {
        float width, shift;
        const char* units;
        const char* dbm;
    };
    const Case cases[] = {
        {184.0f, -20.0f, "S 2 4 6 8 +20 +60", "-140 -100 -60 -20"},
        {184.0f, 0.0f, "S 2 4 6 8 +20 +60", "-120 -80 -40 0"},
        {600.0f, 0.0f, "S 1 2 3 4 5 6 7 8 9 +20 +40 +60", "-120 -100 -80 -60 -40 -20 0"},
        {600.0f, -20.0f, "S 1 2 3 4 5 6 7 8 9 +20 +40 +60", "-140 -120 -100 -80 -60 -40 -20"},
        // Below 170 pixels: every third S-unit tick and three dBm ticks.
        {150.0f, -20.0f, "S 3 6 9 +60", "-140 -90 -40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " px, shift " + std::to_string(c.shift));
        const std::vector<SMeterLabel> labels = Labels(c.width, c.shift);
        EXPECT_EQ(Texts(labels, false), c.units);
        EXPECT_EQ(Texts(labels, true), c.dbm);
    }
    // On the wide meter each label is centred on its tick: S at -127 dBm,
    // S n 6n dB higher, "+n" n dB above S9 (-73 dBm).
    const float left = 20.0f, px = (580.0f - 20.0f) / 127.0f;
    for (const SMeterLabel& l : Labels(600.0f, 0.0f)) {
        const std::string t = l.text;
        const float db = l.dbmScale ? std::stof(t) + 127.0f
                         : t == "S"  ? 0.0f
                         : t[0] == '+' ? 54.0f + std::stof(t.substr(1))
                                       : 6.0f * std::stof(t);
        EXPECT_FLOAT_EQ(0.5f * (l.left + l.right), left + db * px) << t;
    }
}

// At every width from 90 to 800 pixels, on HF and VHF meters: each label
// lies inside the box and keeps a blank to the one before it on its scale.
TEST(SMeter, ScaleLabelsStayInsideTheMeterAndApart)
{
    for (int width = 90; width <= 800; ++width) {
        for (float shift : {0.0f, -20.0f}) {
            const std::vector<SMeterLabel> labels = Labels(static_cast<float>(width), shift);
            float last[2] = {-1e9f, -1e9f};
            int count[2] = {0, 0};
            for (const SMeterLabel& l : labels) {
                const int scale = l.dbmScale ? 1 : 0;
                EXPECT_GE(l.left, 3.0f) << width << " " << l.text;
                EXPECT_LE(l.right, static_cast<float>(width) - 3.0f) << width << " " << l.text;
                EXPECT_NEAR(l.right - l.left, Mono(l.text), 1e-3f);
                EXPECT_GE(l.left, last[scale] + 7.0f) << width << " " << l.text;
                last[scale] = l.right;
                ++count[scale];
            }
            EXPECT_GE(count[0], 3) << width;
            EXPECT_GE(count[1], 2) << width;
        }
    }
}

// The level read-out in the 7-pixel font ("Level: " 49 pixels, the widest
// value "-147.0" 42, "dBm" 21): on a meter with room for all of it, the
// unit 100 pixels into the bar, or moved in to end at the box's edge, never
// on the value; on a narrower one the value and its unit alone, one blank
// apart; from 83 pixels on, where the short form fits, the unit always
// ends inside the box.
TEST(SMeter, LevelReadOutKeepsItsUnitInsideTheMeter)
{
    struct Case {
        float width;
        bool withLabel;
        float unitLeft;
    };
    const Case cases[] = {
        {184.0f, true, 110.0f},   // the VHF window at 565 px: the usual place
        {134.0f, true, 110.0f},   // just wide enough for it
        {132.0f, true, 108.0f},   // moved in to end at the edge
        {131.0f, false, 59.0f},   // no room for the label: "-147.0 dBm"
        {105.0f, false, 59.0f},   // the four-window layout
    };
    for (const Case& c : cases) {
        const float barLeft = std::max(10.0f, c.width / 30.0f);
        const float boxRight = c.width - 3.0f;
        const SMeterReadout r = SMeterReadoutLayout(barLeft, boxRight, Mono("Level: "), Mono("-147.0"), Mono("dBm"), 7.0f);
        EXPECT_EQ(r.withLabel, c.withLabel) << c.width;
        EXPECT_FLOAT_EQ(r.unitLeft, c.unitLeft) << c.width;
    }
    for (int width = 83; width <= 800; ++width) {
        const float barLeft = std::max(10.0f, static_cast<float>(width) / 30.0f);
        const float boxRight = static_cast<float>(width) - 3.0f;
        const SMeterReadout r = SMeterReadoutLayout(barLeft, boxRight, Mono("Level: "), Mono("-147.0"), Mono("dBm"), 7.0f);
        const float valueRight = barLeft + (r.withLabel ? Mono("Level: ") : 0.0f) + Mono("-147.0");
        EXPECT_GE(r.unitLeft, valueRight + 7.0f) << width;
        EXPECT_LE(r.unitLeft + Mono("dBm"), boxRight) << width;
    }
}

TEST(SMeter, GestureStates)
{
    SMeterState s;
    s.barLeft = 100.0f;
    s.barRight = 354.0f;  // 2 px per dB
    s.shift = -20.0f;
    auto frame = [&](bool l, bool r, float x, float clickX) {
        SMeterInput in;
        in.leftHeld = l;
        in.rightHeld = r;
        in.pointerX = x;
        in.leftClickPos = ImVec2(clickX, 0.0f);
        SMeterGesture(s, in);
    };
    frame(true, false, 100.0f, 100.0f);
    frame(false, false, 100.0f, 100.0f);
    EXPECT_TRUE(s.squelchOn);
    EXPECT_FLOAT_EQ(s.squelchLevel, -147.0f);  // bar left on a VHF meter
    // A press that moves before release places nothing.
    frame(true, false, 200.0f, 200.0f);
    frame(true, false, 210.0f, 200.0f);
    frame(false, false, 210.0f, 200.0f);
    EXPECT_FLOAT_EQ(s.squelchLevel, -147.0f);
    // Right click removes it on release.
    frame(false, true, 210.0f, 200.0f);
    EXPECT_TRUE(s.squelchOn);
    frame(false, false, 210.0f, 200.0f);
    EXPECT_FALSE(s.squelchOn);
    // Both buttons: right wins (mode 2).
    frame(true, true, 150.0f, 150.0f);
    EXPECT_EQ(s.mode, 2);
    frame(false, false, 150.0f, 150.0f);
    EXPECT_EQ(s.mode, 0);
    EXPECT_FALSE(s.squelchOn);
}

TEST(SMeter, ClickThroughTheWidgetSetsTheLevelUnderThePointer)
{
    ImGuiHeadless gui(ImVec2(800, 200));
    SMeterState s;
    auto frame = [&](int ddc) {
        gui.Frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(10, 20));
            DrawSMeter(s, "##smeter", ImVec2(400, 65), -80.0f, ddc);
        });
    };
    frame(0);
    ASSERT_GT(s.barRight, s.barLeft);
    // Whole pixels, as the GUI library rounds pointer positions.
    const float x = std::floor(s.barLeft + 0.25f * (s.barRight - s.barLeft));
    const float expect = -(s.barRight - x) * 127.0f / (s.barRight - s.barLeft);
    gui.MoveMouse(ImVec2(x, 60));
    frame(0);
    gui.PressMouse(ImGuiMouseButton_Left);
    frame(0);
    gui.ReleaseMouse(ImGuiMouseButton_Left);
    frame(0);
    EXPECT_TRUE(s.squelchOn);
    EXPECT_NEAR(s.squelchLevel, expect, 1e-3f);
    EXPECT_NEAR(s.squelchLevel, -127.0f * 0.75f, 0.5f);
    // The same click on a VHF meter reads 20 dB lower.
    gui.PressMouse(ImGuiMouseButton_Left);
    frame(2);
    gui.ReleaseMouse(ImGuiMouseButton_Left);
    frame(2);
    EXPECT_NEAR(s.squelchLevel, expect - 20.0f, 1e-3f);
    // Narrower than 90 pixels: nothing drawn, no gesture.
    SMeterState narrow;
    gui.Frame([&] { DrawSMeter(narrow, "##n", ImVec2(89, 65), -80.0f, 0); });
    EXPECT_EQ(narrow.barRight, 0.0f);
}

}  // namespace
