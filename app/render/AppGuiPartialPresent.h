// Drawing and showing only the changed parts of each frame.
//
// Used where it pays and is sound: a software rasteriser (Mesa's llvmpipe
// or softpipe) whose GLX offers GLX_MESA_copy_sub_buffer. The back buffer is
// then never swapped, so it keeps the whole last frame; each frame redraws
// the changed rectangles (AppGuiDamageTracker) into it and copies just those
// to the window just before the next frame is drawn (a renderer with
// threads of its own draws while the program builds that frame). A window
// the X server asks to be redrawn gets the whole buffer again; at a new size
// buffers are swapped once, so that the renderer's back buffer takes the
// window's size, and the frame is drawn whole. Elsewhere, or with
// ORVANE_REDRAW=full, every frame is drawn whole and buffers are swapped.
#pragma once

#include <span>
#include <vector>

#include <imgui.h>

#include "app/render/AppGuiDamage.h"

struct GLFWwindow;

class AppGuiPartialPresent {
public:
    // Decides for the window's current context; true when partial frames are used.
    bool Init(GLFWwindow* window);
    bool Active() const { return _copySubBuffer != nullptr; }

    // Restricts `data` to the rectangles that changed since the last frame
    // and returns true when there are any (Clear then shows the last frame
    // and clears them, before they are drawn); false when nothing changed
    // (nothing to draw or show), or when `data` was laid out for another
    // size than the framebuffer's (the window changed size while the frame
    // was built: the next frame is laid out for the new one), the last
    // frame then shown already. At a new framebuffer size NewSize is done
    // first. Only reads the draw data: the renderer may still be drawing
    // the last frame meanwhile. `atlas` and `whiteUv` are the font atlas
    // and its white texel; `opaqueTextures` those whose every texel is
    // opaque.
    bool Prepare(ImDrawData* data, ImTextureID atlas, ImVec2 whiteUv, const ImVec4& clearColor, int fbWidth,
                 int fbHeight, std::span<const ImTextureID> opaqueTextures = {});
    // After a Prepare that returned true, before the frame is drawn: shows
    // the last frame presented (CopyPresented, which waits for the renderer
    // to finish it) and clears the changed rectangles that opaque shapes do
    // not cover.
    void Clear(int fbWidth, int fbHeight);
    // Orders the commands of `data`, as Prepare left them (lists may have
    // been joined since), by the rectangle they are drawn in
    // (AppGuiDamageTracker::GroupByRect).
    void Group(ImDrawData* data) const { _tracker.GroupByRect(data); }
    // Hands the frame drawn since Prepare to the renderer (one with threads
    // of its own draws it while the program builds the next frame); the
    // rectangles drawn are copied to the window when the next frame begins
    // (Prepare), a frame later than drawn.
    void Present(int fbWidth, int fbHeight);
    // Copies the rectangles of the frame presented last (or the whole buffer
    // when the window asked for it) to the window, waiting for the renderer
    // to finish them; nothing when they were copied already, or when the
    // framebuffer's size is no longer theirs (a new size is drawn whole).
    void CopyPresented(int fbWidth, int fbHeight);

    double ChangedShare() const { return _tracker.ChangedShare(); }

private:
    // The framebuffer has a new size (the first frame's included): swaps
    // buffers once, which shows the last frame whole and has the renderer
    // take the window's size for its back buffer before the next drawing;
    // the frame is then drawn whole.
    void NewSize(int fbWidth, int fbHeight);
    // CopyPresented once, where Prepare left it to do.
    void ShowPresented(int fbWidth, int fbHeight);

    using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
    CopySubBuffer _copySubBuffer = nullptr;
    AppGuiDamageTracker _tracker;
    std::vector<AppGuiDamageRect> _drawn;
    std::vector<AppGuiDamageRect> _presented;  // drawn, handed to the renderer, not yet copied
    int _bufferWidth = 0;  // framebuffer size at the last swap
    int _bufferHeight = 0;
    bool _swappedUndrawn = false;  // swapped, and nothing drawn since
    bool _copyPending = false;     // the last frame is still to be shown (Clear)
    int _presentedWidth = 0;
    int _presentedHeight = 0;
    ImVec4 _clear{-1.0f, -1.0f, -1.0f, -1.0f};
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
