// The spectrum view of a channel window: the channel spectrum plot and the
// waterfall, the frequency axis of the spectrum points, the point scale that
// decides which part of the spectrum is shown, the passband and tuning line
// of the sub-channel, and the mouse interaction that tunes the receiver
// (click, spectrum drag, passband drag, Shift-drag zoom, wheel).
//
// The arithmetic (axis, nearest point, passband marks, handlers and the
// mouse state machine) lives in AppGuiSpectrumView.cpp and runs without
// drawing; AppGuiSpectrumViewDraw.cpp draws the two children.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "channel/spectrum/SpectrumMarkers.h"
#include "channel/spectrum/WaterfallImage.h"

class CAppGuiChannelSingle;
class CAppGuiSpectrumView;

// A tick label shown on an axis of the spectrum plot: its text and its
// extent along the axis (screen pixels).
struct SpectrumTickLabel {
    std::string text;
    float from = 0.0f, to = 0.0f;
};

// Level labels of the spectrum plot with "Y Axis" on: every step-th tick
// from the top is labelled, step the least number of divisions (of
// dataHeight / divisions pixels each) that holds a text line and a pixel.
int SpectrumLevelLabelStep(float dataHeight, int divisions, float textHeight);
// A level label: "%.0f", with "0" for minus zero.
std::string SpectrumLevelLabel(double level);

// Input of the mouse state machine for one frame, gathered by the drawing
// code (or a test) from the GUI library.
struct SpectrumMouseInput {
    bool inArea = false;       // pointer inside the window's plot area
    bool held = false;         // the child's item is active with the left button down
    bool shift = false;
    bool released = false;     // the left button went up this frame (or is up)
    bool hovered = false;
    float wheel = 0.0f;
    ImVec2 pointer{0, 0};      // screen pixels
    ImVec2 clickPos{0, 0};     // where the left button went down
};

class CAppGuiSpectrumViewChild {
public:
    explicit CAppGuiSpectrumViewChild(CAppGuiSpectrumView* owner, const char* name, bool waterfall);
    virtual ~CAppGuiSpectrumViewChild() = default;

    // The state machine, after the child has drawn its item.
    void MouseManage(const SpectrumMouseInput& in);
    bool OnClick(ImVec2 screen);
    bool OnDrag(int dx);
    bool OnDragEnd();
    bool OnPassbandDrag(int dx);
    bool OnPassbandDragEnd();
    bool OnMouseZoom(ImVec2 a, ImVec2 b);
    // Point and pixel conversions relative to the child origin.
    ImVec2 PlotToScreen(ImVec2 p) const;
    ImVec2 ScreenToPlot(ImVec2 pix) const;
    float DataWidth() const;

    CAppGuiSpectrumView* owner;
    int32_t state = 0;  // 0 idle, 1 pressed, 2 dragging, 3 passband drag, 4 zoom rectangle
    ImVec2 pressPos{0, 0}, lastPos{0, 0};
    int32_t passbandHover = 0;
    ImVec2 origin{0, 0}, size{0, 0};
    ImVec2 zoomCorner{0, 0};
    bool zoomVisible = false;
    char name[32] = {};
    bool waterfall = false;
    float leftInset = 0.0f, rightInset = 0.0f, frameWidth = 0.0f;
    bool menuOpen = false;
    bool wasHeld = false;  // press began on this child's item
};

class CAppGuiSpectrumView {
public:
    explicit CAppGuiSpectrumView(CAppGuiChannelSingle* owner);
    ~CAppGuiSpectrumView();
    CAppGuiSpectrumView(const CAppGuiSpectrumView&) = delete;
    CAppGuiSpectrumView& operator=(const CAppGuiSpectrumView&) = delete;

    // Builds the waterfall image (needs a current OpenGL context); the
    // window calls it once the GUI exists.
    void CreateImage(int32_t width);

    // Draws both children (AppGuiSpectrumViewDraw.cpp).
    void Draw(ImVec2 size, float* values);

    void UpdateFreqAxis();
    int32_t FindNearestBin(int32_t hz) const;
    // Recomputes the passband and tuning-line x while the redraw flag is set.
    void UpdatePassbandMarks();
    void MovePassband(float d);
    void DragSpectrum(double x, bool final);
    bool SetZoom(float centre, float fraction);
    // The point scale for n points at the window's span fraction.
    void SetPointScale(int32_t n, float fraction);
    // Applies wheel notches accumulated by either child.
    void ApplyWheel();
    // The newest waterfall line.
    void PushWaterfallLine(const float* values, int32_t count);

    // Measuring aids over the spectrum plot (SpectrumMarkersDraw.cpp), run
    // inside the plot: read-out, "Bias On" and markers; the frequency-axis
    // drag and marker pick-up; the right-click settings menu (true while its
    // "Markers" submenu is open).
    void DrawCursorReadout(const float* values);
    void DrawMarkers(const float* values);
    void FrequencyAxisInteraction();
    bool ShowSettingsPopUp();
    SpectrumTrace Trace(const float* values) const;

    CAppGuiChannelSingle* owner;
    CAppGuiSpectrumViewChild spectrumChild;
    CAppGuiSpectrumViewChild waterfallChild;
    WaterfallImage image;
    bool imageCreated = false;
    int32_t imageWidth = 2048;

    float invPoints = 1.0f / 2048.0f;
    float centrePoint = 1024.0f;
    float span = 1638.4f;
    float first = 204.8f;
    // Passband marks: top-left, bottom-right, tuning line top and bottom.
    ImVec2 marks[4] = {};
    int32_t n = 2048;
    std::vector<double> axis;
    std::vector<double> plotValues;
    float wheelAccu = 0.0f;
    double dragDelta = 0.0;
    bool dragActive = false;
    ImVec2 pointerPos{0, 0};
    // The pointer was over the spectrum plot or the waterfall in the last
    // drawn frame.
    bool pointerOver = false;

    // Read-out, markers, peak detector and tracking; the last frame's
    // marker results and read-out text (for the state dump).
    SpectrumMeasure measure;
    MarkerFrame markerFrames[kSpectrumMarkers];
    std::string readoutText;
    bool readoutShown = false;
    bool biasShown = false;
    // "Add Tuned Frequency" of the settings menu's "Memories" entry.
    std::function<void()> onAddTunedFrequency;

    // Peak of the last drawn spectrum (for the state dump).
    int32_t peakBin = -1;
    float peakLevel = 0.0f;
    // Last waterfall line pushed.
    std::vector<float> lastLine;
    uint64_t linesPushed = 0;
    // Plot rectangle (screen) of the last spectrum frame.
    ImVec2 plotMin{0, 0}, plotMax{0, 0};
    ImVec2 waterfallMin{0, 0}, waterfallMax{0, 0};
    double axisMin = 0.0, axisMax = 0.0;
    // Level axis of the last spectrum frame, its labels with "Y Axis" on,
    // and the labels both axes showed (for the state dump).
    double levelBottom = 0.0, levelTop = 0.0;
    int levelLabelStep = 1;
    std::vector<std::string> levelLabels;
    std::vector<const char*> levelLabelPtrs;
    std::vector<SpectrumTickLabel> xTickLabels, yTickLabels;
    // The scaled impulse response pushed as a waterfall line.
    std::vector<float> cirLine;
};
