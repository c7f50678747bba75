// Drawing and showing only the changed parts of each frame.
//
// Used where it pays and is sound: a software rasteriser (Mesa's llvmpipe
// or softpipe) whose GLX offers GLX_MESA_copy_sub_buffer. The back buffer is
// then never swapped, so it keeps the whole last frame; each frame redraws
// the changed rectangles (AppGuiDamageTracker) into it and copies just those
// to the window. A window the X server asks to be redrawn, or a new size,
// gets the whole buffer again. Elsewhere, or with ORVANE_REDRAW=full, every
// frame is drawn whole and buffers are swapped.
#pragma once

#include <span>
#include <vector>

#include <imgui.h>

#include "app/AppGuiDamage.h"

struct GLFWwindow;

class AppGuiPartialPresent {
public:
    // Decides for the window's current context; true when partial frames are used.
    bool Init(GLFWwindow* window);
    bool Active() const { return m_copySubBuffer != nullptr; }

    // Clears and restricts `data` to the rectangles that changed since the
    // last frame; false when nothing changed (nothing to draw or show).
    // `atlas` and `whiteUv` are the font atlas and its white texel;
    // `opaqueTextures` those whose every texel is opaque.
    bool Prepare(ImDrawData* data, ImTextureID atlas, ImVec2 whiteUv, const ImVec4& clearColor, int fbWidth,
                 int fbHeight, std::span<const ImTextureID> opaqueTextures = {});
    // Orders the commands of `data`, as Prepare left them (lists may have
    // been joined since), by the rectangle they are drawn in
    // (AppGuiDamageTracker::GroupByRect).
    void Group(ImDrawData* data) const { m_tracker.GroupByRect(data); }
    // Copies the rectangles drawn by the last Prepare (or the whole buffer
    // when the window asked for it) to the window.
    void Present(int fbWidth, int fbHeight);

    double ChangedShare() const { return m_tracker.ChangedShare(); }

private:
    using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
    CopySubBuffer m_copySubBuffer = nullptr;
    AppGuiDamageTracker m_tracker;
    std::vector<AppGuiDamageRect> m_drawn;
    ImVec4 m_clear{-1.0f, -1.0f, -1.0f, -1.0f};
};

// The boxes to copy to the window for the rectangles drawn. Each copy costs
// a round trip to the X server and a flush of the renderer, far more than
// copying pixels that did not change (the back buffer holds the whole frame
// the window shows): the closest boxes are joined into their bounding box
// while a join adds at most `maxAdded` pixels. Every rectangle lies inside a
// box; boxes may overlap.
std::vector<AppGuiDamageRect> AppGuiCopyBoxes(std::span<const AppGuiDamageRect> rects, long long maxAdded);

// Pixels a copy may add to save one: what the X server copies in about the
// time a round trip costs the program.
inline constexpr long long kAppGuiCopyJoinPixels = 128 * 1024;

// The window was exposed: the next Present copies the whole back buffer.
void AppGuiPartialPresentExposed();
