// Geometry of a channel's Geo Plotter window: the map size in its right
// column and the width left for the docked callsign lookup forms, and the
// rule that brings a window stored outside the main window back into view.
#pragma once

struct GeoPlotterLayout {
    float mapWidth = 0.0f;
    float mapHeight = 0.0f;
    float lookupWidth = 175.0f;   // width of the lookup forms beside the map
    bool lookupNarrow = true;     // forms stacked (narrower than 350 pixels)
};

// availWidth, availHeight: the right column's free space; azimuthal maps are
// square, rectangular ones 2:1; lookupBeside: the lookup forms take 175
// pixels of the width. The map's height leaves 250 pixels for the tables.
GeoPlotterLayout ComputeGeoPlotterLayout(float availWidth, float availHeight, int projection, bool lookupBeside);

// True when a window at (x, y) lies right of or below the stored main window.
bool GeoWindowOutsideMain(float x, float y, int mainWidth, int mainHeight);
