/*
 * Base of the sub-channel children: holds the name, id and enable flag, allocates buffers on the
 * first Reset and turns each frame's mouse input into calls to its edge, drag, click and passband
 * hooks. MouseStep is a state machine with 0 for idle and hovering, 1 for left button held and 3
 * for right button held; pressPos and lastPos carry pointer positions between frames.
 */
#include "channel/subchannel/AppGuiSubchannelViewChild.h"

#include <cmath>
#include <cstdio>
#include <exception>

CAppGuiSubchannelViewChild::CAppGuiSubchannelViewChild(CAppGuiSubchannelView* v, int32_t i, const char* n)
    : view(v), id(i)
{
    // A null name becomes empty; a longer name is truncated to the buffer.
    std::snprintf(name, sizeof name, "%s", n != nullptr ? n : "");
}

void CAppGuiSubchannelViewChild::SetEnable(bool enable)
{
    enabled = enable;
}

void CAppGuiSubchannelViewChild::Reset()
{
    try {
        // Buffers are allocated only while initialised is false.
        if (!initialised)
            AllocBuffers();
        OnReset();
    } catch (const std::exception& e) {
        std::printf("%s[%d] EXCEPTION on Reset(): %s\n", name, id, e.what());
    }
}

SubMouseOutput CAppGuiSubchannelViewChild::MouseStep(const SubMouseInput& in)
{
    SubMouseOutput out;
    const float mx = in.mouse.x, my = in.mouse.y;
    // Only over the plot child's height as laid out (the panel may be
    // taller than the plot's 225 units).
    if (!(my >= static_cast<float>(static_cast<int>(in.innerTop)) &&
          my <= static_cast<float>(static_cast<int>(in.innerBottom))))
        return out;
    // Idle: only over the plot child's width as laid out (it narrows in a
    // narrow window); a drag goes on wherever the pointer is.
    if (mouseState == 0) {
        // innerLeft 100, spacing 8 and width 300 give a = 92 and b = 408; the pointer must lie
        // strictly between.
        const int a = static_cast<int>(in.innerLeft - in.itemSpacing);
        const int b = static_cast<int>(2.0f * in.itemSpacing + static_cast<float>(a) + in.innerWidth);
        if (!(mx > static_cast<float>(a) && mx < static_cast<float>(b)))
            return out;
    }
    // The wheel moves the edges.
    out.claimWheel = in.plotHovered || in.plotActive;
    if (in.plotHovered && in.wheel != 0.0f) {
        const float wheel = in.invertWheel ? -in.wheel : in.wheel;
        // While the plot is active the wheel only releases it; otherwise it goes to OnEdgeDrag as
        // edge 0 with -wheel as x.
        if (in.plotActive)
            out.clearActive = true;
        else
            OnEdgeDrag(0, ImVec2(-wheel, my), true, in.shift);
    }
    const float units = in.units;
    switch (mouseState) {
    case 0:
        if (in.leftHeld) {
            pressPos = lastPos = in.leftClicked;
            mouseState = 1;
        } else if (in.rightHeld) {
            pressPos = lastPos = in.rightClicked;
            mouseState = 3;
        } else {
            // Hover: which edge lies within 5 points of the pointer.
            const float p = in.point;
            if (p >= 0.0f && std::fabs(p - in.low) <= 5.0f)
                hoveredEdge = 1;
            else if (p < static_cast<float>(in.points) && std::fabs(p - in.high) <= 5.0f)
                hoveredEdge = 2;
            else
                hoveredEdge = 0;
            // The low edge wins when both are within 5 points; for a band narrower than 5 the
            // pointer's side decides: low 100, high 103 and point 104 pick edge 2.
            if (std::fabs(in.high - in.low) < 5.0f) {
                if (p < in.low && hoveredEdge == 2)
                    hoveredEdge = 1;
                else if (p > in.high && hoveredEdge == 1)
                    hoveredEdge = 2;
            }
            out.cursor = hoveredEdge != 0 ? 1 : 0;
        }
        break;
    case 1: {
        // dx is measured from the press, so a release with no net motion counts as a click even
        // after wandering.
        const int dx = static_cast<int>(mx - pressPos.x);
        if (!in.leftHeld) {
            if (dx == 0) {
                OnClick(ImVec2(in.point, units));
            } else {
                OnDragEnd();
                // An edge released beyond the plot goes to its end.
                float p = in.point;
                bool clamped = false;
                if (p >= static_cast<float>(in.points)) {
                    p = static_cast<float>(in.points - 1);
                    clamped = true;
                } else if (p < 0.0f) {
                    p = 0.0f;
                    clamped = true;
                }
                if (clamped && hoveredEdge != 0)
                    OnEdgeDrag(hoveredEdge, ImVec2(p, units), false, false);
            }
            mouseState = 0;
        } else if (dx != 0) {
            if (hoveredEdge != 0) {
                OnEdgeDrag(hoveredEdge, ImVec2(in.point, units), false, false);
            } else if (mx != lastPos.x) {
                OnDrag(static_cast<int>(mx - lastPos.x));
                lastPos = in.mouse;
            }
        }
        break;
    }
    case 3: {
        // The right button moves the whole passband by the pixel delta since the last frame.
        const int dx = static_cast<int>(mx - lastPos.x);
        if (!in.rightHeld) {
            out.cursor = 0;
            mouseState = 0;
        } else {
            out.cursor = 1;
            if (dx != 0) {
                OnPassbandDrag(dx);
                lastPos = in.mouse;
            }
        }
        break;
    }
    default:
        // Any other state returns to idle.
        mouseState = 0;
    }
    return out;
}
