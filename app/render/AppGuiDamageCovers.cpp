#include "app/render/AppGuiDamageCovers.h"

#include <algorithm>
#include <cmath>

#include "app/render/AppGuiOpaqueRuns.h"

namespace app_gui_damage {

namespace {

constexpr int kTile = AppGuiDamageTracker::kTile;

// The fan that starts at triangle t of a command: triangles (a, b1, c1),
// (a, c1, c2), (a, c2, c3) ... of opaque vertices (`picture`: fully opaque;
// else opaque white). Returns the number of its triangles (0 when triangle
// t is not opaque) and its outline a, b1, c1, c2 ... in `poly`, framebuffer
// pixels.
unsigned Fan(const ImDrawVert* vtx, const ImDrawIdx* idx, unsigned t, unsigned count, bool picture, ImVec2 whiteUv,
             const Mapper& map, std::vector<ImVec2>& poly)
{
    auto opaque = [&](unsigned k) { return AppGuiOpaqueVertex(vtx[idx[k]], picture, whiteUv); };
    auto pixel = [&](unsigned k) {
        const ImVec2 p = vtx[idx[k]].pos;
        return ImVec2((p.x - map.off.x) * map.scale.x, (p.y - map.off.y) * map.scale.y);
    };
    const unsigned i = 3 * t;
    if (!opaque(i) || !opaque(i + 1) || !opaque(i + 2))
        return 0;
    poly.assign({pixel(i), pixel(i + 1), pixel(i + 2)});
    unsigned n = 1;
    for (unsigned k = i + 3; t + n < count; k += 3, ++n) {
        if (idx[k] != idx[i] || idx[k + 1] != idx[k - 1] || !opaque(k + 2))
            break;
        poly.push_back(pixel(k + 2));
    }
    return n;
}

// True when the outline turns the same way at every corner.
bool Convex(const std::vector<ImVec2>& p)
{
    int sign = 0;
    const std::size_t n = p.size();
    for (std::size_t k = 0; k < n; ++k) {
        const ImVec2 a = p[k], b = p[(k + 1) % n], c = p[(k + 2) % n];
        const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const int s = cross > 0.0f ? 1 : cross < 0.0f ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign)
            return false;
        if (s != 0)
            sign = s;
    }
    return sign != 0;
}

// Where the line at height y crosses a convex outline: [lo, hi]; false
// when it misses it.
bool Span(const std::vector<ImVec2>& p, float y, float* lo, float* hi)
{
    *lo = INFINITY;
    *hi = -INFINITY;
    const std::size_t n = p.size();
    for (std::size_t k = 0; k < n; ++k) {
        const ImVec2 a = p[k], b = p[(k + 1) % n];
        if ((y < a.y && y < b.y) || (y > a.y && y > b.y))
            continue;
        if (a.y == b.y) {
            *lo = std::min({*lo, a.x, b.x});
            *hi = std::max({*hi, a.x, b.x});
        } else {
            const float x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            *lo = std::min(*lo, x);
            *hi = std::max(*hi, x);
        }
    }
    return *lo <= *hi;
}

// Marks with `order` the tiles of `clip` whose pixel centres all lie inside
// the convex outline (strictly: a centre on an edge may be left to the
// neighbour). Across a band of rows a convex shape is narrowest at the
// band's first or last row, so a tile is held when both rows' spans hold
// its first and last centre.
void Cover(const std::vector<ImVec2>& poly, const Box& clip, int order, int cols, int rows, const Mapper& map,
           std::vector<int>& cover)
{
    constexpr float kInside = 1.0f / 64.0f;  // margin against rounding at the outline
    float y0 = INFINITY, y1 = -INFINITY;
    for (const ImVec2& p : poly) {
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    for (int ty = std::max(clip.y0 / kTile, 0); ty < rows; ++ty) {
        const int top = ty * kTile, bottom = std::min((ty + 1) * kTile, map.height);
        if (top < clip.y0 || top + 0.5f < y0 + kInside)
            continue;
        if (bottom > clip.y1 || bottom - 0.5f > y1 - kInside)
            break;
        float lo0, hi0, lo1, hi1;
        if (!Span(poly, top + 0.5f, &lo0, &hi0) || !Span(poly, bottom - 0.5f, &lo1, &hi1))
            continue;
        const float lo = std::max(lo0, lo1) + kInside, hi = std::min(hi0, hi1) - kInside;
        for (int tx = std::max(clip.x0 / kTile, 0); tx < cols; ++tx) {
            const int left = tx * kTile, right = std::min((tx + 1) * kTile, map.width);
            if (left < clip.x0 || left + 0.5f < lo)
                continue;
            if (right > clip.x1 || right - 0.5f > hi)
                break;
            cover[std::size_t(ty) * cols + tx] = order;
        }
    }
}

}  // namespace

void FindCovers(const ImDrawData* data, const Mapper& map, ImTextureID atlas, ImVec2 whiteUv,
                std::span<const ImTextureID> opaqueTextures, int cols, int rows, std::vector<int>& cover)
{
    cover.assign(std::size_t(cols) * rows, -1);
    const Box screen{0, 0, map.width, map.height};
    std::vector<ImVec2> poly;
    int order = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr || cmd.ElemCount < 3)
                continue;
            const unsigned count = cmd.ElemCount / 3;
            if (AppGuiOpaqueTexture(cmd.TextureId, atlas, opaqueTextures)) {
                const bool picture = cmd.TextureId != atlas;
                const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
                const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
                const Box clip = Intersect(map.ClipInside(cmd.ClipRect), screen);
                for (unsigned t = 0; t < count;) {
                    const unsigned n = Fan(vtx, idx, t, count, picture, whiteUv, map, poly);
                    if (n == 0) {
                        ++t;
                        continue;
                    }
                    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
                    for (const ImVec2& p : poly) {
                        x0 = std::min(x0, p.x);
                        x1 = std::max(x1, p.x);
                        y0 = std::min(y0, p.y);
                        y1 = std::max(y1, p.y);
                    }
                    // Too small to hold a tile, or not a shape the rasteriser fills whole.
                    if (x1 - x0 >= kTile && y1 - y0 >= kTile && !Empty(clip) && Convex(poly))
                        Cover(poly, clip, order + int(t), cols, rows, map, cover);
                    t += n;
                }
            }
            order += int(count);
        }
    }
}

}  // namespace app_gui_damage
