// The S-meter's two scales: which ticks a meter of a given width draws and
// the labels it writes at them (the S units under the bar, dBm over it),
// thinned to those that fit beside each other as the plot axes thin theirs.
// Worked out apart from drawing, so it can be checked without a window.
#pragma once

#include <vector>

// Meters this wide and wider draw every tick of their scales; narrower
// ones every third S-unit tick and the dBm ticks -120, -70 and -20 (before
// the shift).
constexpr float kSMeterWideWidth = 170.0f;

// Whether the dBm tick k (0 ... 12: -120 + 10 k dBm before the shift) is
// drawn on a wide meter or a narrow one.
bool SMeterDbmTickDrawn(int k, bool wide);
// Its x on a bar starting at barLeft with px pixels per dB.
float SMeterDbmTickX(float barLeft, float px, int k);

// One label of the meter's scales as written: its text and its extent
// along the meter (screen x).
struct SMeterLabel {
    char text[12];
    float left, right;
    bool dbmScale;  // on the dBm scale over the bar, else the S-unit scale under it
};

// Width of a text in the meter's font (pixels).
using SMeterMeasure = float (*)(const char* text);

// The scale labels of a meter itemWidth pixels wide whose bar runs from
// barLeft to barRight (scale shift `shift`: -20 on the VHF down-converters)
// inside the meter's box boxLeft ... boxRight: the S-unit labels ("S", "1"
// ... "9", "+20", "+40", "+60") and the dBm labels at the ticks drawn, each
// centred on its tick, kept inside the box and, scale by scale, thinned to
// those that stay `gap` pixels apart (PlotLabelRow). Widths are whole
// pixels, as the text is drawn. In the order of the scales (S units
// first), left to right.
void SMeterScaleLabels(float barLeft, float barRight, float shift, float boxLeft, float boxRight, float itemWidth,
                       float gap, SMeterMeasure measure, std::vector<SMeterLabel>& out);

// The level read-out over the bar: "Level: " and the value from barLeft,
// and the unit "dBm" 100 pixels into the bar, so that it stays put while
// the digits change; on a meter too narrow for that, the unit moves left to
// end at the box's right edge, never nearer than `gap` to the widest value.
// On a meter too narrow for the label as well, the value and its unit
// alone ("-73.0 dBm"). Decided on the widest value the meter can show, so
// that the form does not flip as the level moves.
struct SMeterReadout {
    bool withLabel;  // "Level: " written before the value
    float unitLeft;  // left edge of "dBm"
};
SMeterReadout SMeterReadoutLayout(float barLeft, float boxRight, float labelWidth, float widestValueWidth,
                                  float unitWidth, float gap);
