// The S-meter bar of the sub-channel controls: 127 dB from -127 dBm with
// S-unit and dBm scales, and the squelch gesture (left click places the
// squelch at the meter's value under the pointer, right click removes it).
#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "channel/subchannel/SMeterLabels.h"

struct SMeterScaleEntry {
    int32_t label;  // 0 is "S", 10 and more "+%d"
    int32_t dBm;
    int32_t show;   // the label is written under the tick
};
constexpr int kSMeterScaleSize = 18;  // 17 segments
extern const SMeterScaleEntry SMeterScale[kSMeterScaleSize];

struct SMeterState {
    int32_t highIndex = 10;  // the bar turns to the high-level colour from this record
    uint32_t colBarBackground = 0, colText = 0, colBackground = 0;
    int32_t mode = 0;        // 0 idle, 1 left press on the meter, 2 right press
    bool squelchOn = false;
    float squelchLevel = 0.0f;  // dBm on the meter's scale
    ImVec2 pressPos{0.0f, 0.0f};
    float barLeft = 0.0f, barRight = 0.0f;
    float shift = 0.0f;      // -20 on the VHF down-converters, else 0
    std::vector<SMeterLabel> labels;  // the scale labels of the last frame
};

// Pointer state the gesture reads in one frame.
struct SMeterInput {
    bool leftHeld = false;    // hovered and the left button down
    bool rightHeld = false;   // hovered and the right button down
    ImVec2 leftClickPos{0.0f, 0.0f};
    float pointerX = 0.0f;
};
// One frame of the squelch gesture over the last drawn bar.
void SMeterGesture(SMeterState& s, const SMeterInput& in);

// The meter's scale value at a pointer x: bar left reads -127 + shift, bar
// right 0 + shift.
float SMeterLevelAt(const SMeterState& s, float x);

// Width of one segment of the bar in pixels, and its left offset from the
// bar's left edge, for a shift and px pixels per dB.
struct SMeterSegment {
    int32_t start, end;  // dBm of its ends, shift applied
    float x0;            // offset from bar left
};
SMeterSegment SMeterSegmentAt(int i, float shift, float px);
// Filled width of segment i for a level (0 when level <= start).
float SMeterFill(const SMeterSegment& seg, float level, float px);

// Draws the meter as one item at the cursor and runs the gesture. Nothing
// below 90 pixels of width.
void DrawSMeter(SMeterState& state, const char* label, ImVec2 size, float level, int32_t ddcIndex);
