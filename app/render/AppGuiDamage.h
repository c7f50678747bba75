// Changed parts of the frame.
//
// On a software rasteriser nearly all of a frame's cost is filling pixels,
// and most of the picture is the same from one frame to the next: labels,
// buttons, frames and axes stand still while spectra, waterfalls and meters
// move. The framebuffer is cut into square tiles; a tile's fingerprint is
// every triangle that can reach it (vertices, texture, clip rectangle), in
// drawing order. Tiles whose fingerprint changed since the last frame are
// merged into rectangles, and only those are drawn again and shown; the rest
// of the back buffer still holds the last frame's pixels.
//
// What lies under an opaque rectangle does not show: a tile that an opaque,
// untextured rectangle (window and plot backgrounds, the windows in front)
// or a picture of an opaque texture covers completely leaves out of its
// fingerprint, and out of the drawing, every triangle drawn before it. Changes hidden behind another
// window cost nothing, and a redrawn part fills each pixel about once
// instead of once per layer.
//
// The fingerprint does not see a texture's contents, so a tile reached by a
// texture other than the font atlas (pictures, waterfalls, maps) counts as
// changed on every frame where the texture shows. Draw callbacks can do
// anything: a frame that has one is drawn whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <imgui.h>

// A rectangle of the framebuffer in pixels, top-left origin, [x0, x1) x [y0, y1).
struct AppGuiDamageRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool operator==(const AppGuiDamageRect&) const = default;
};

class AppGuiDamageTracker {
public:
    static constexpr int kTile = 16;  // pixels

    // Compares the frame's draw data with the last frame given here and
    // returns the rectangles to draw again: none when nothing changed, the
    // whole framebuffer for the first frame, after Invalidate, or when the
    // size, the scale or the font atlas changed, or a draw callback is used.
    // `whiteUv` is the atlas's white texel (what untextured shapes sample);
    // pictures of `opaqueTextures` hide what lies under them.
    const std::vector<AppGuiDamageRect>& Update(const ImDrawData* data, ImTextureID atlas, ImVec2 whiteUv,
                                                std::span<const ImTextureID> opaqueTextures = {});
    // AppGuiClipDrawData to the rectangles of the last Update, for the draw
    // data that Update was given, unchanged since; besides, triangles are
    // left out where a later opaque rectangle hides them.
    void Clip(ImDrawData* data) const;
    // Orders the commands of each list of `data`, cut by Clip, by the
    // rectangle they were cut to, keeping their order within each. The
    // rectangles do not overlap, so the picture stays the same; but the
    // scissor box then changes about once per rectangle instead of at
    // nearly every command, and a software renderer copies its whole
    // shading state at every such change. Lists with callbacks are kept as
    // they are.
    void GroupByRect(ImDrawData* data) const;
    // True when every tile of `r` (a rectangle of the last Update) is covered
    // whole by an opaque shape of that frame: drawing the frame paints every
    // pixel of it, so it needs no clearing first.
    bool Covered(const AppGuiDamageRect& r) const;
    // The next Update returns the whole framebuffer.
    void Invalidate() { _valid = false; }
    // Share of the framebuffer's tiles that changed in the last Update.
    double ChangedShare() const { return _changedShare; }

private:
    std::vector<uint64_t> _tiles;  // fingerprint per tile, row by row
    std::vector<uint8_t> _dirty;
    std::vector<AppGuiDamageRect> _rects;
    std::vector<AppGuiDamageRect> _boxes;              // pixel box of every triangle drawn, in order
    // Per tile, the index (in _boxes) of the first triangle of the last
    // opaque rectangle covering it whole; triangles before it are hidden.
    std::vector<int> _cover;
    std::vector<int> _rectOf;  // per tile, the rectangle of the last Update it is in, or -1
    int _cols = 0;
    int _rows = 0;
    int _width = 0;
    int _height = 0;
    ImVec2 _scale{0.0f, 0.0f};
    ImTextureID _atlas = nullptr;
    bool _valid = false;
    double _changedShare = 1.0;
};

// Keeps of `data` only what falls inside `rects` (framebuffer pixels): each
// command becomes one command per rectangle it reaches, with its clip
// rectangle cut to that rectangle and only the triangles that can reach it.
// Triangles keep their order within every rectangle. Each list's index
// buffer is rebuilt to hold only the new commands' indices.
void AppGuiClipDrawData(ImDrawData* data, const std::vector<AppGuiDamageRect>& rects);
