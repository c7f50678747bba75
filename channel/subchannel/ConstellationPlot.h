// The square constellation plot shared by the RDS panel and the DAB IQ
// page: a scatter of I (x) against Q (y), both axes fixed to -2 ... 2
// without tick labels of their own, and overlays in the 14-pixel font: the
// title over the plot area, "%d" tick labels below and left of it and,
// where asked, the axis names "(I)" and "(Q)".
//
// Where the overlays go is worked out apart from drawing
// (ConstellationOverlayLayout), so it can be checked without a window.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

struct ConstellationPlotSpec {
    const char* plotId = "";   // plot name ("RDSConst", "DABIQ")
    const char* title = "";    // centred over the plot area
    const float* i = nullptr;  // x values
    const float* q = nullptr;  // y values
    int count = 0;             // points (already clamped by the caller)
    float side = 1.0f;         // the square plot's side in pixels
    bool mouseText = false;    // the cursor read-out is shown
    char decimal = '.';        // cursor read-out separators
    char group = ',';
    int firstLabel = -2;       // tick values labelled, in ascending order
    int lastLabel = 2;
    bool axisNames = false;    // "(I)" right below, "(Q)" top left
};

// One overlay text and its top-left corner in pixels.
struct ConstellationText {
    std::string text;
    ImVec2 pos;
};

// Measures a text in the overlay font.
using ConstellationMeasure = ImVec2 (*)(const char* text);

// The overlays are drawn (and clipped) from this far left of the plot area
// to this far right of it.
inline constexpr float kConstellationOverlayLeft = 60.0f;
inline constexpr float kConstellationOverlayRight = 10.0f;

// The overlays of a plot area (plotMin, plotMax) whose axis ticks lie at
// tickValues on x and y (ascending; xPixels and yPixels their screen
// positions), with text height th:
//  - the title centred over the plot area, 1.5 text heights above its top,
//    moved left as far as needed to end within the overlays' right limit
//    (a narrow plot in a narrow window), but not beyond their left limit;
//  - for each x tick whose value is the next of firstLabel ... lastLabel
//    (taken in that order), "%d" centred on the tick, half a text height
//    below the bottom edge; likewise for the y ticks, the label ending 1.5
//    label widths left of the left edge, centred vertically on the tick;
//  - with axisNames, "(I)" ending at the right edge below the plot area and
//    "(Q)" at the top left, one text height above the top edge.
std::vector<ConstellationText> ConstellationOverlayLayout(const ConstellationPlotSpec& spec, ImVec2 plotMin,
                                                          ImVec2 plotMax, const std::vector<double>& xTicks,
                                                          const std::vector<float>& xPixels,
                                                          const std::vector<double>& yTicks,
                                                          const std::vector<float>& yPixels, float th,
                                                          ConstellationMeasure measure);

// How far the plot is moved right so that its y labels (ending 1.5 label
// widths left of the plot area) fit beside it: 2.5 widths of the widest
// label less the plot's padding, at least 0.
float ConstellationLabelIndent(const ConstellationPlotSpec& spec, float plotPadding, ConstellationMeasure measure);

// Draws the plot at the cursor, moved right by ConstellationLabelIndent: the scatter "Data 1" with square markers of
// size 0.2 and the overlays in the plot's text colour.
void DrawConstellationPlot(const ConstellationPlotSpec& spec);
