// A sub-channel child of the sub-channel view: the abstract base with the
// mouse state machine of the sub-spectrum plot (click to tune, drag to tune,
// right-drag to shift the passband, edge drags, wheel on the edges). The
// state machine reads one frame of pointer state from SubMouseInput, which
// the drawing code gathers from the GUI library (or a test builds), and
// calls the handlers of the derived class.
#pragma once

#include <cstdint>

#include <imgui.h>

#include "channel/subchannel/SubSpectrumMath.h"

class CAppGuiSubchannelView;

// One frame of pointer state over the plot child window.
struct SubMouseInput {
    ImVec2 mouse{0.0f, 0.0f};
    // Inner rectangle of the plot child window as laid out this frame: its
    // left, top and bottom edges and its width.
    float innerLeft = 0.0f, innerTop = 0.0f, innerBottom = 0.0f, innerWidth = 0.0f;
    float itemSpacing = 0.0f;  // horizontal item spacing of the style
    bool plotHovered = false;  // the plot item is hovered
    bool plotActive = false;   // the plot item is active
    float wheel = 0.0f;        // wheel notches this frame (as the library reports them)
    bool invertWheel = false;  // the invert-wheel setting
    bool shift = false;
    bool leftHeld = false;     // left button down on the active item
    bool rightHeld = false;    // right button down on the active item
    ImVec2 leftClicked{0.0f, 0.0f}, rightClicked{0.0f, 0.0f};
    // The pointer in plot terms: the point under its x and the plot units of
    // its y (from the last drawn plot); the passband edges (points) and the
    // point count.
    float point = 0.0f, units = 0.0f;
    float low = 0.0f, high = 0.0f;
    int32_t points = 0;
};

// What the state machine asks of the GUI library after a frame.
struct SubMouseOutput {
    bool claimWheel = false;  // the plot takes the wheel for itself
    bool clearActive = false; // the active item is to be cleared
    int32_t cursor = -1;      // -1 unchanged, 0 arrow, 1 horizontal resize
};

class CAppGuiSubchannelViewChild {
public:
    CAppGuiSubchannelViewChild(CAppGuiSubchannelView* view, int32_t id, const char* name);
    virtual ~CAppGuiSubchannelViewChild() = default;
    CAppGuiSubchannelViewChild(const CAppGuiSubchannelViewChild&) = delete;
    CAppGuiSubchannelViewChild& operator=(const CAppGuiSubchannelViewChild&) = delete;

    virtual void SetEnable(bool enable);
    virtual void Draw(ImVec2 size, float* data) = 0;
    virtual void MouseManage(ImVec2 size) = 0;
    virtual void DrawPlot(ImDrawList* drawList) = 0;
    virtual bool OnClick(ImVec2 point) = 0;
    virtual bool OnDrag(int dx) = 0;
    virtual bool OnPassbandDrag(int dx) = 0;
    virtual bool OnDragEnd() = 0;
    virtual bool OnEdgeDrag(int edge, ImVec2 point, bool step, bool symmetric) = 0;
    virtual void OnReset() = 0;
    virtual void AllocBuffers() = 0;
    virtual void FreeBuffers() = 0;

    // AllocBuffers when not initialised, then OnReset; an exception is
    // printed and the child stays usable.
    void Reset();

    // One frame of the state machine (MouseManage gathers the input).
    SubMouseOutput MouseStep(const SubMouseInput& in);

    CAppGuiSubchannelView* view;
    int32_t id = 0;
    int32_t mouseState = 0;  // 0 idle, 1 left button held, 3 right button held
    ImVec2 pressPos{0.0f, 0.0f};
    ImVec2 lastPos{0.0f, 0.0f};
    int32_t hoveredEdge = 0;  // 0 none, 1 low edge, 2 high edge
    float plotX = 0.0f, plotY = 0.0f, plotW = 0.0f, plotH = 0.0f;
    bool initialised = false;
    bool enabled = false;
    char name[32] = {};
};
