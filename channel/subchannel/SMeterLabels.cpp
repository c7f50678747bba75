/*
 * Places the S-meter's scale labels and its level read-out in screen x without drawing anything.
 * SMeterScaleLabels fills the S-unit labels from SMeterScale first, then the dBm labels at the
 * ticks chosen by SMeterDbmTickDrawn and placed by SMeterDbmTickX. Each scale is thinned through
 * its own PlotLabelRow. SMeterReadoutLayout picks the read-out's form.
 */
#include "channel/subchannel/SMeterLabels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/subchannel/SMeter.h"
#include "ui/plot/PlotLabelRow.h"

bool SMeterDbmTickDrawn(int k, bool wide)
{
    // Wide meters draw k = 0, 2 ... 12 (-120, -100 ... 0 dBm); narrow meters draw -120, -70 and
    // -20.
    return wide ? k % 2 == 0 : (k == 0 || k == 5 || k == 10);
}

float SMeterDbmTickX(float barLeft, float px, int k)
{
    // -127 dBm sits at barLeft, so tick k lies 10k - 120 + 127 dB into the bar: on a 127-pixel
    // bar, k = 0 is 7 pixels in.
    return barLeft + (static_cast<float>(10 * k - 120) + 127.0f) * px;
}

SMeterReadout SMeterReadoutLayout(float barLeft, float boxRight, float labelWidth, float widestValueWidth,
                                  float unitWidth, float gap)
{
    const float labelled = barLeft + labelWidth + widestValueWidth;
    // Example: barLeft 10, labelWidth 40, widest value 45, gap 4, unit 25, boxRight 200. Then
    // labelled is 95, 124 fits within 200, and the unit starts at max(min(110, 175), 99) = 110.
    if (labelled + gap + unitWidth <= boxRight)
        return {true, std::max(std::min(barLeft + 100.0f, boxRight - unitWidth), labelled + gap)};
    return {false, barLeft + widestValueWidth + gap};
}

void SMeterScaleLabels(float barLeft, float barRight, float shift, float boxLeft, float boxRight, float itemWidth,
                       float gap, SMeterMeasure measure, std::vector<SMeterLabel>& out)
{
    out.clear();
    const bool wide = itemWidth >= kSMeterWideWidth;
    const float px = (barRight - barLeft) / 127.0f;
    // Each label is written into label.text before it is placed.
    SMeterLabel label{};
    const auto place = [&](PlotLabelRow& row, float x, bool dbm) {
        const float width = std::ceil(measure(label.text));
        if (!row.Place(x, width, &label.left))
            return;
        label.right = label.left + width;
        label.dbmScale = dbm;
        out.push_back(label);
    };
    PlotLabelRow units(boxLeft, boxRight, gap);
    // Only each segment's starting record is visited. A narrow meter keeps only records 0, 3, 6
    // ... among those marked shown.
    for (int i = 0; i + 1 < kSMeterScaleSize; ++i) {
        if (!SMeterScale[i].show || !(wide || i % 3 == 0))
            continue;
        const int lab = static_cast<int>(SMeterScale[i].label);
        if (lab == 0)
            std::snprintf(label.text, sizeof label.text, "S");
        else if (lab >= 10)
            std::snprintf(label.text, sizeof label.text, "+%d", lab);
        else
            std::snprintf(label.text, sizeof label.text, "%d", lab);
        place(units, barLeft + SMeterSegmentAt(i, shift, px).x0, false);
    }
    PlotLabelRow dbm(boxLeft, boxRight, gap);
    for (int k = 0; k <= 12; ++k) {
        if (!SMeterDbmTickDrawn(k, wide))
            continue;
        std::snprintf(label.text, sizeof label.text, "%d", 10 * k - 120 + static_cast<int>(shift));
        place(dbm, SMeterDbmTickX(barLeft, px, k), true);
    }
}
