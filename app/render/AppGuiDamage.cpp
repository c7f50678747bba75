/*
 * Finds which parts of the screen changed between ImGui frames. The screen is cut into square
 * tiles of kTile pixels; each tile gets a fingerprint of the triangles that show in it, skipping
 * those hidden under a cover found by FindCovers. Tiles whose fingerprint changed, or that show a
 * texture other than the atlas, are dirty; runs of dirty tiles become rectangles, and close ones
 * are joined. Covered, Clip and GroupByRect read the grid, covers, boxes and tile-to-rectangle map
 * left by the last Update, so Update must run first in each frame.
 */
#include "app/render/AppGuiDamage.h"

#include "app/render/AppGuiDamageClip.h"
#include "app/render/AppGuiDamageCovers.h"
#include "app/render/AppGuiDamagePixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace app_gui_damage;

namespace {

constexpr uint64_t kSeed = 0xcbf29ce484222325ull;

// Folds one value into a running hash; since each step depends on the previous one, the same
// shapes drawn in another order give another fingerprint.
inline void Mix(uint64_t& h, uint64_t v)
{
    h ^= v;
    h *= 0x100000001b3ull;
    h ^= h >> 29;
}

inline uint64_t Bits(const ImVec2& v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// r must lie in 1..63; the callers use 7, 21 and 42.
inline uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

// A vertex's fields, multiplied apart (independent products, no chain).
inline uint64_t VertexHash(const ImDrawVert& v)
{
    // The colour is taken plus 1 so that a zero colour still adds a nonzero product.
    return (Bits(v.pos) * 0x9e3779b97f4a7c15ull) ^ (Bits(v.uv) * 0xc2b2ae3d27d4eb4full) ^
           ((uint64_t(v.col) + 1) * 0x165667b19e3779f9ull);
}

// The three vertices in their order, spread over all bits.
inline uint64_t TriangleHash(uint64_t a, uint64_t b, uint64_t c)
{
    // The rotations make the order count: (a, b, c) and (b, a, c) hash differently.
    uint64_t h = a + Rotl(b, 21) + Rotl(c, 42);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

// Joins two rectangles into their bounding box where that adds few pixels
// and reaches no other rectangle (they must stay apart: a triangle is drawn
// once per rectangle). Each rectangle costs a command for every drawing
// command that reaches it, and a copy to the window; a pixel drawn again
// for nothing costs far less.
void JoinCloseRects(std::vector<Box>& rects)
{
    // Two boxes are joined when their bounding box adds at most eight tiles' worth of pixels.
    constexpr long long kMaxAdded = 8 * AppGuiDamageTracker::kTile * AppGuiDamageTracker::kTile;
    constexpr std::size_t kMaxRects = 64;  // beyond, the search costs more than it saves
    if (rects.size() > kMaxRects)
        return;
    // Passes repeat until none joins, since a grown box may now be close enough to another.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size();) {
                const Box box{std::min(rects[i].x0, rects[j].x0), std::min(rects[i].y0, rects[j].y0),
                              std::max(rects[i].x1, rects[j].x1), std::max(rects[i].y1, rects[j].y1)};
                bool join = Area(box) - Area(rects[i]) - Area(rects[j]) <= kMaxAdded;
                // Any third rectangle the bounding box reaches blocks the join, keeping all
                // rectangles disjoint.
                for (std::size_t k = 0; k < rects.size() && join; ++k)
                    join = k == i || k == j || Empty(Intersect(box, rects[k]));
                if (!join) {
                    ++j;
                    continue;
                }
                rects[i] = box;
                rects.erase(rects.begin() + std::ptrdiff_t(j));
                joined = true;
                // The grown box is checked again against every later rectangle.
                j = i + 1;
            }
    }
}

// A callback draws what the vertices do not show, so its frame is treated as fully dirty.
bool HasCallback(const ImDrawData* data)
{
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            if (cmd.UserCallback != nullptr)
                return true;
    return false;
}

}  // namespace

const std::vector<AppGuiDamageRect>& AppGuiDamageTracker::Update(const ImDrawData* data, ImTextureID atlas,
                                                                 ImVec2 whiteUv,
                                                                 std::span<const ImTextureID> opaqueTextures)
{
    // On null or invalid data, or a zero-sized screen, the returned vector is empty.
    _rects.clear();
    if (data == nullptr || !data->Valid)
        return _rects;
    const Mapper map = MapperOf(data);
    if (map.width <= 0 || map.height <= 0)
        return _rects;
    // A new size, scale or atlas resets the grid and forces a fully dirty frame.
    if (map.width != _width || map.height != _height || map.scale.x != _scale.x || map.scale.y != _scale.y ||
        atlas != _atlas) {
        _width = map.width;
        _height = map.height;
        _scale = map.scale;
        _atlas = atlas;
        _cols = (_width + kTile - 1) / kTile;
        _rows = (_height + kTile - 1) / kTile;
        _tiles.assign(std::size_t(_cols) * _rows, 0);
        _valid = false;
    }
    const bool whole = !_valid || HasCallback(data);
    _valid = true;

    // Per tile, the draw order below which shapes are hidden; a negative value means the tile has
    // no cover.
    FindCovers(data, map, atlas, whiteUv, opaqueTextures, _cols, _rows, _cover);

    // Fingerprints of this frame, of what shows in each tile; tiles where a
    // picture shows always change.
    std::vector<uint64_t> tiles(_tiles.size(), kSeed);
    _dirty.assign(_tiles.size(), whole ? 1 : 0);
    std::size_t triangles = 0;
    // One box per triangle, so _boxes holds each triangle's box in draw order for ClipTo.
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            if (cmd.UserCallback == nullptr && cmd.ElemCount >= 3)
                triangles += cmd.ElemCount / 3;
    _boxes.resize(triangles);
    Box* boxes = _boxes.data();
    int drawn = 0;  // triangles given a box so far
    const Box screen{0, 0, _width, _height};
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr || cmd.ElemCount < 3)
                continue;
            const Box clip = Intersect(map.Clip(cmd.ClipRect), screen);
            const bool picture = cmd.TextureId != atlas;
            // Texture and clip rectangle enter the hash, so the same geometry under another
            // texture or clip changes the tile.
            uint64_t cmdHash = kSeed;
            Mix(cmdHash, uint64_t(reinterpret_cast<uintptr_t>(cmd.TextureId)));
            Mix(cmdHash, uint64_t(uint32_t(clip.x0)) << 32 | uint32_t(clip.y0));
            Mix(cmdHash, uint64_t(uint32_t(clip.x1)) << 32 | uint32_t(clip.y1));
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
            for (unsigned t = 0; t + 2 < cmd.ElemCount;) {
                // The library's rectangles (fills, glyphs, pictures) are two
                // triangles (a, b, c), (a, c, d): taken as one, with the box of
                // the four corners for both. What hides the second hides the
                // first.
                const ImDrawIdx* at = idx + t;
                // A library rectangle has indices such as 0, 1, 2, 0, 2, 3: the fourth repeats the
                // first and the fifth the third.
                const bool quad = t + 5 < cmd.ElemCount && at[3] == at[0] && at[4] == at[2];
                t += quad ? 6 : 3;
                const Box tri = quad ? map.Quad(vtx[at[0]], vtx[at[1]], vtx[at[2]], vtx[at[5]])
                                     : map.Triangle(vtx[at[0]], vtx[at[1]], vtx[at[2]]);
                boxes[drawn++] = tri;
                if (quad)
                    boxes[drawn++] = tri;
                // The draw order of the shape's last triangle, compared with each tile's cover.
                const int order = drawn - 1;
                const Box box = Intersect(tri, clip);
                if (Empty(box))
                    continue;
                uint64_t h = 0;  // computed where the shape first shows
                // Box ends are exclusive: x0 = 0, x1 = kTile reaches only column 0, since (x1 - 1)
                // / kTile is 0.
                for (int ty = box.y0 / kTile; ty <= (box.y1 - 1) / kTile; ++ty)
                    for (int tx = box.x0 / kTile; tx <= (box.x1 - 1) / kTile; ++tx) {
                        const std::size_t k = std::size_t(ty) * _cols + tx;
                        if (order < _cover[k])
                            continue;
                        if (h == 0) {
                            uint64_t c = VertexHash(vtx[at[2]]);
                            if (quad)
                                c ^= Rotl(VertexHash(vtx[at[5]]), 7);
                            // Setting the low bit keeps h nonzero, so 0 can mark it as not yet
                            // computed.
                            h = (cmdHash ^ TriangleHash(VertexHash(vtx[at[0]]), VertexHash(vtx[at[1]]), c)) | 1;
                        }
                        Mix(tiles[k], h);
                        // A picture's pixels can change with the same vertices, so its tiles are
                        // always dirty.
                        if (picture)
                            _dirty[k] = 1;
                    }
            }
        }
    }
    std::size_t changed = 0;
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        if (tiles[k] != _tiles[k])
            _dirty[k] = 1;
        changed += _dirty[k];
    }
    _tiles.swap(tiles);
    // The share of dirty tiles: 30 of 120 gives 0.25.
    _changedShare = double(changed) / double(_tiles.size());

    TileRuns(0, _cols - 1, 0, _rows - 1, Box{0, 0, _width, _height},
             [&](int tx, int ty) { return _dirty[std::size_t(ty) * _cols + tx] != 0; }, _rects, SIZE_MAX);
    JoinCloseRects(_rects);
    // Maps each tile to the rectangle covering it, -1 for none; edges round outward to whole
    // tiles, so a partial tile at the screen edge is included.
    _rectOf.assign(_tiles.size(), -1);
    for (std::size_t r = 0; r < _rects.size(); ++r)
        for (int ty = _rects[r].y0 / kTile; ty < (_rects[r].y1 + kTile - 1) / kTile; ++ty)
            for (int tx = _rects[r].x0 / kTile; tx < (_rects[r].x1 + kTile - 1) / kTile; ++tx)
                _rectOf[std::size_t(ty) * _cols + tx] = int(r);
    return _rects;
}

bool AppGuiDamageTracker::Covered(const AppGuiDamageRect& r) const
{
    // False for a rectangle outside the screen or when the covers were not built for the current
    // grid.
    if (_cover.size() != _tiles.size() || r.x0 < 0 || r.y0 < 0 || r.x1 > _width || r.y1 > _height)
        return false;
    for (int ty = r.y0 / kTile; ty < (r.y1 + kTile - 1) / kTile; ++ty)
        for (int tx = r.x0 / kTile; tx < (r.x1 + kTile - 1) / kTile; ++tx)
            if (_cover[std::size_t(ty) * _cols + tx] < 0)
                return false;
    return true;
}

void AppGuiDamageTracker::Clip(ImDrawData* data) const
{
    ClipTo(data, _rects, &_boxes, TileRects{&_rectOf, _cols}, TileCovers{&_cover, _cols});
}

void AppGuiDamageTracker::GroupByRect(ImDrawData* data) const
{
    // Only when the map has one entry per tile of the current grid.
    if (_rectOf.size() == std::size_t(_cols) * _rows)
        app_gui_damage::GroupByRect(data, TileRects{&_rectOf, _cols});
}

void AppGuiClipDrawData(ImDrawData* data, const std::vector<AppGuiDamageRect>& rects)
{
    // Clips without tracker state: no triangle boxes and no tile maps.
    ClipTo(data, rects, nullptr, TileRects{}, TileCovers{});
}
