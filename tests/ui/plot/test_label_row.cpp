// Labels along one line: centred on their ticks, kept inside the line's
// ends, and thinned to those that keep the gap to the label before them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/plot/PlotLabelRow.h"

namespace {

struct Label {
    float centre, width;
};

struct RowCase {
    const char* name;
    float min, max, gap;
    std::vector<Label> labels;
    std::vector<float> lefts;  // the left edge of each label, NAN for one left out
};

const RowCase kCases[] = {
    {"room for every label: each centred on its tick", 0, 200, 5,
     {{20, 10}, {60, 20}, {100, 30}},
     {15, 50, 85}},
    // Ticks 25 px apart with 28 px labels (the S-meter's dBm scale at 184 px):
    // every second one shows.
    {"crowded: every second label", 0, 200, 5,
     {{30, 28}, {55, 28}, {80, 28}, {105, 28}, {130, 28}, {155, 28}},
     {16, NAN, 66, NAN, 116, NAN}},
    {"a label left out does not block the next", 0, 200, 4,
     {{10, 10}, {16, 10}, {24, 10}},
     {5, NAN, 19}},
    {"exactly the gap apart: both show", 0, 100, 4,
     {{10, 10}, {24, 10}},
     {5, 19}},
    {"labels at the ends move inside the line", 10, 110, 2,
     {{12, 20}, {108, 20}},
     {10, 90}},
    {"a label wider than the line starts at its left end", 0, 30, 2,
     {{15, 50}, {20, 5}},
     {0, NAN}},
    {"no position or no width: left out, the row unchanged", 0, 100, 2,
     {{NAN, 10}, {20, INFINITY}, {20, 10}},
     {NAN, NAN, 15}},
};

TEST(PlotLabelRow, PlacesAndThinsLabels)
{
    for (const RowCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PlotLabelRow row(c.min, c.max, c.gap);
        ASSERT_EQ(c.labels.size(), c.lefts.size());
        for (size_t i = 0; i < c.labels.size(); ++i) {
            float left = -1.0f;
            const bool placed = row.Place(c.labels[i].centre, c.labels[i].width, &left);
            EXPECT_EQ(placed, !std::isnan(c.lefts[i])) << "label " << i;
            if (placed && !std::isnan(c.lefts[i])) {
                EXPECT_FLOAT_EQ(left, c.lefts[i]) << "label " << i;
            }
        }
    }
}

// Every label placed lies inside the line and keeps the gap to the one
// before it, for labels on ticks at every spacing from 1 to 60 pixels.
TEST(PlotLabelRow, PlacedLabelsNeverOverlap)
{
    for (int spacing = 1; spacing <= 60; ++spacing) {
        PlotLabelRow row(0, 300, 3);
        float lastRight = -1e9f;
        int shown = 0;
        for (int k = 0; k * spacing <= 300; ++k) {
            const float width = 12.0f + static_cast<float>(k % 3) * 8.0f;
            float left = 0;
            if (!row.Place(static_cast<float>(k * spacing), width, &left))
                continue;
            ++shown;
            EXPECT_GE(left, 0.0f);
            EXPECT_LE(left + width, 300.0f);
            EXPECT_GE(left, lastRight + 3.0f) << "spacing " << spacing << ", label " << k;
            lastRight = left + width;
        }
        EXPECT_GE(shown, 1) << "spacing " << spacing;
    }
}

}  // namespace
