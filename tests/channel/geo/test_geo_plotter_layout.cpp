// Geometry of the Geo Plotter window: map sizes by projection and free
// space, the width kept for the docked lookup forms, and the fallback
// position of a window stored outside the main window.
#include <gtest/gtest.h>

#include "channel/geo/ChannelGeoState.h"
#include "channel/geo/GeoPlotterLayout.h"

TEST(GeoPlotterLayout, MapSizes)
{
    const struct {
        float w, h;
        int projection;
        bool lookup;
        float mapW, mapH, lookupW;
        bool narrow;
    } cases[] = {
        {900, 600, 1, false, 350, 350, 175, true},    // 600 - 250 limits the height
        {900, 800, 0, false, 900, 450, 175, true},    // rectangular 2:1
        {900, 500, 0, false, 500, 250, 175, true},    // height-limited rectangle
        {1200, 900, 0, true, 1025, 512.5f, 175, true},
        {1200, 600, 0, true, 700, 350, 500, false},   // the forms take what the map leaves
        {1000, 700, 1, true, 450, 450, 550, false},
    };
    for (const auto& c : cases) {
        const GeoPlotterLayout l = ComputeGeoPlotterLayout(c.w, c.h, c.projection, c.lookup);
        EXPECT_FLOAT_EQ(l.mapWidth, c.mapW) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(l.mapHeight, c.mapH) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(l.lookupWidth, c.lookupW) << c.w << "x" << c.h;
        EXPECT_EQ(l.lookupNarrow, c.narrow) << c.w << "x" << c.h;
    }
}

TEST(GeoPlotterLayout, WindowOutsideTheMainWindow)
{
    EXPECT_TRUE(GeoWindowOutsideMain(1400, 100, 1360, 820));
    EXPECT_TRUE(GeoWindowOutsideMain(100, 900, 1360, 820));
    EXPECT_FALSE(GeoWindowOutsideMain(1360, 820, 1360, 820));
    EXPECT_FALSE(GeoWindowOutsideMain(-50, 10, 1360, 820));
}

TEST(GeoPlotterLayout, OpenGeoSlotText)
{
    const struct {
        const char* text;
        int slot;
    } cases[] = {{"0", 0}, {"5", 5}, {"6", -1}, {"", -1}, {"01", -1}, {"a", -1}, {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ChannelGeoOpenSlot(c.text), c.slot) << (c.text ? c.text : "null");
}
