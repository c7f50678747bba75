// Framebuffer pixels of the GUI library's draw data, shared by the tracker
// of changed parts and the cutting of commands to them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include <imgui.h>

#include "app/render/AppGuiDamage.h"

namespace app_gui_damage {

// Pixel box of the framebuffer, [x0, x1) x [y0, y1).
using Box = AppGuiDamageRect;

inline bool Empty(const Box& b) { return b.x1 <= b.x0 || b.y1 <= b.y0; }

// True when `a` lies inside `b` (an empty `a` lies anywhere).
inline bool Within(const Box& a, const Box& b)
{
    return Empty(a) || (a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1);
}

inline Box Intersect(const Box& a, const Box& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Maps the GUI library's coordinates to framebuffer pixels.
struct Mapper {
    ImVec2 off, scale;
    int width, height;

    // The pixels a command's clip rectangle lets through (the renderer cuts
    // its scissor box the same way, truncating).
    Box Clip(const ImVec4& r) const
    {
        const Box b{int((r.x - off.x) * scale.x), int((r.y - off.y) * scale.y), int((r.z - off.x) * scale.x),
                    int((r.w - off.y) * scale.y)};
        return Intersect(b, {0, 0, width, height});
    }
    // Every pixel a triangle can touch, with a pixel to spare.
    Box Triangle(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c) const
    {
        const float x0 = std::min(std::min(a.pos.x, b.pos.x), c.pos.x);
        const float x1 = std::max(std::max(a.pos.x, b.pos.x), c.pos.x);
        const float y0 = std::min(std::min(a.pos.y, b.pos.y), c.pos.y);
        const float y1 = std::max(std::max(a.pos.y, b.pos.y), c.pos.y);
        return Pixels(x0, y0, x1, y1);
    }
    // The same for the two triangles (a, b, c), (a, c, d) of a quad.
    Box Quad(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, const ImDrawVert& d) const
    {
        const float x0 = std::min(std::min(a.pos.x, b.pos.x), std::min(c.pos.x, d.pos.x));
        const float x1 = std::max(std::max(a.pos.x, b.pos.x), std::max(c.pos.x, d.pos.x));
        const float y0 = std::min(std::min(a.pos.y, b.pos.y), std::min(c.pos.y, d.pos.y));
        const float y1 = std::max(std::max(a.pos.y, b.pos.y), std::max(c.pos.y, d.pos.y));
        return Pixels(x0, y0, x1, y1);
    }
    // The pixels of a box of the GUI library's coordinates, with a pixel to spare.
    Box Pixels(float x0, float y0, float x1, float y1) const
    {
        return {Floor((x0 - off.x) * scale.x) - 1, Floor((y0 - off.y) * scale.y) - 1,
                Floor((x1 - off.x) * scale.x) + 2, Floor((y1 - off.y) * scale.y) + 2};
    }
    // The pixels a clip rectangle surely lets through: the renderer's
    // scissor box may lose a pixel at each side when its corners are not
    // whole pixels.
    Box ClipInside(const ImVec4& r) const
    {
        const Box b = Clip(r);
        const float c[4] = {(r.x - off.x) * scale.x, (r.y - off.y) * scale.y, (r.z - off.x) * scale.x,
                            (r.w - off.y) * scale.y};
        for (float v : c)
            if (v != float(int(v)))
                return {b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y1 - 1};
        return b;
    }
    // The pixels whose centres the triangles of `count` indices at `idx`
    // can fill: centres inside the box of their vertices, with 1/64 pixel to
    // spare for the rasteriser's snapping of vertices to its subpixel grid.
    Box Filled(const ImDrawVert* vtx, const ImDrawIdx* idx, std::size_t count) const
    {
        float x0 = vtx[idx[0]].pos.x, x1 = x0, y0 = vtx[idx[0]].pos.y, y1 = y0;
        for (std::size_t k = 1; k < count; ++k) {
            const ImVec2 p = vtx[idx[k]].pos;
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        constexpr float kCentre = 0.5f - 1.0f / 64.0f;  // from a pixel's edge to its centre, less the spare
        return {-Floor(1.0f - kCentre - (x0 - off.x) * scale.x), -Floor(1.0f - kCentre - (y0 - off.y) * scale.y),
                Floor((x1 - off.x) * scale.x - kCentre) + 1, Floor((y1 - off.y) * scale.y - kCentre) + 1};
    }
    // Rounded down and kept within +-1e6 (NaN counts as far outside).
    static int Floor(float v)
    {
        v = std::min(1e6f, std::max(-1e6f, v));  // in this order NaN gives -1e6
        // Shifted above 0 the conversion's truncation rounds down; a double
        // holds the sum exactly.
        constexpr double kShift = 1 << 20;
        return int(double(v) + kShift) - (1 << 20);
    }
    ImVec4 ToClipRect(const Box& b) const
    {
        return {b.x0 / scale.x + off.x, b.y0 / scale.y + off.y, b.x1 / scale.x + off.x, b.y1 / scale.y + off.y};
    }
};

inline Mapper MapperOf(const ImDrawData* data)
{
    const ImVec2 scale = data->FramebufferScale;
    return {data->DisplayPos, scale, int(data->DisplaySize.x * scale.x), int(data->DisplaySize.y * scale.y)};
}

// The tiles of columns tx0...tx1 and rows ty0...ty1 for which in(tx, ty)
// holds, appended to `out` as rectangles: the runs of each row, joined with
// the run of the same columns in the row above. Each tile stands for its
// pixels within `area`. False (and `out` left part-filled) as soon as more
// than `maxRects` rectangles would be needed.
template <typename In>
bool TileRuns(int tx0, int tx1, int ty0, int ty1, const Box& area, In&& in, std::vector<Box>& out,
              std::size_t maxRects)
{
    constexpr int kTile = AppGuiDamageTracker::kTile;
    const std::size_t first = out.size();
    std::vector<std::size_t> above, now;  // indices into `out` of the runs of the row above and of this row
    for (int ty = ty0; ty <= ty1; ++ty) {
        now.clear();
        const int y0 = std::max(area.y0, ty * kTile), y1 = std::min(area.y1, (ty + 1) * kTile);
        for (int tx = tx0; tx <= tx1;) {
            if (!in(tx, ty)) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end <= tx1 && in(end, ty))
                ++end;
            const int x0 = std::max(area.x0, tx * kTile), x1 = std::min(area.x1, end * kTile);
            auto up = std::find_if(above.begin(), above.end(), [&](std::size_t r) {
                return out[r].x0 == x0 && out[r].x1 == x1 && out[r].y1 == y0;
            });
            if (up != above.end()) {
                out[*up].y1 = y1;
                now.push_back(*up);
            } else {
                out.push_back({x0, y0, x1, y1});
                now.push_back(out.size() - 1);
            }
            if (out.size() - first > maxRects)
                return false;
            tx = end;
        }
        above.swap(now);
    }
    return true;
}

inline long long Area(const Box& b) { return (long long)(b.x1 - b.x0) * (b.y1 - b.y0); }

}  // namespace app_gui_damage
