#include "app/AppGuiDamage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kSeed = 0xcbf29ce484222325ull;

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

inline uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

// A vertex's fields, multiplied apart (independent products, no chain).
inline uint64_t VertexHash(const ImDrawVert& v)
{
    return (Bits(v.pos) * 0x9e3779b97f4a7c15ull) ^ (Bits(v.uv) * 0xc2b2ae3d27d4eb4full) ^
           ((uint64_t(v.col) + 1) * 0x165667b19e3779f9ull);
}

// The three vertices in their order, spread over all bits.
inline uint64_t TriangleHash(uint64_t a, uint64_t b, uint64_t c)
{
    uint64_t h = a + Rotl(b, 21) + Rotl(c, 42);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

// Pixel box of the framebuffer, [x0, x1) x [y0, y1).
using Box = AppGuiDamageRect;

bool Empty(const Box& b) { return b.x1 <= b.x0 || b.y1 <= b.y0; }

Box Intersect(const Box& a, const Box& b)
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
        return {Floor((x0 - off.x) * scale.x) - 1, Floor((y0 - off.y) * scale.y) - 1,
                Floor((x1 - off.x) * scale.x) + 2, Floor((y1 - off.y) * scale.y) + 2};
    }
    // Rounded down and kept within +-1e6 (NaN counts as far outside).
    static int Floor(float v)
    {
        v = v > -1e6f ? (v < 1e6f ? v : 1e6f) : -1e6f;
        const int i = int(v);
        return i - (v < float(i));
    }
    ImVec4 ToClipRect(const Box& b) const
    {
        return {b.x0 / scale.x + off.x, b.y0 / scale.y + off.y, b.x1 / scale.x + off.x, b.y1 / scale.y + off.y};
    }
};

Mapper MapperOf(const ImDrawData* data)
{
    const ImVec2 scale = data->FramebufferScale;
    return {data->DisplayPos, scale, int(data->DisplaySize.x * scale.x), int(data->DisplaySize.y * scale.y)};
}

bool HasCallback(const ImDrawData* data)
{
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            if (cmd.UserCallback != nullptr)
                return true;
    return false;
}

}  // namespace

const std::vector<AppGuiDamageRect>& AppGuiDamageTracker::Update(const ImDrawData* data, ImTextureID atlas)
{
    m_rects.clear();
    if (data == nullptr || !data->Valid)
        return m_rects;
    const Mapper map = MapperOf(data);
    if (map.width <= 0 || map.height <= 0)
        return m_rects;
    if (map.width != m_width || map.height != m_height || map.scale.x != m_scale.x || map.scale.y != m_scale.y ||
        atlas != m_atlas) {
        m_width = map.width;
        m_height = map.height;
        m_scale = map.scale;
        m_atlas = atlas;
        m_cols = (m_width + kTile - 1) / kTile;
        m_rows = (m_height + kTile - 1) / kTile;
        m_tiles.assign(std::size_t(m_cols) * m_rows, 0);
        m_valid = false;
    }
    const bool whole = !m_valid || HasCallback(data);
    m_valid = true;

    // Fingerprints of this frame; tiles reached by a picture always change.
    std::vector<uint64_t> tiles(m_tiles.size(), kSeed);
    m_dirty.assign(m_tiles.size(), whole ? 1 : 0);
    m_boxes.clear();
    const Box screen{0, 0, m_width, m_height};
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        m_vertexHashes.resize(std::size_t(list.VtxBuffer.Size));
        for (int v = 0; v < list.VtxBuffer.Size; ++v)
            m_vertexHashes[std::size_t(v)] = VertexHash(list.VtxBuffer.Data[v]);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr || cmd.ElemCount < 3)
                continue;
            const Box clip = Intersect(map.Clip(cmd.ClipRect), screen);
            const bool picture = cmd.TextureId != atlas;
            uint64_t cmdHash = kSeed;
            Mix(cmdHash, uint64_t(reinterpret_cast<uintptr_t>(cmd.TextureId)));
            Mix(cmdHash, uint64_t(uint32_t(clip.x0)) << 32 | uint32_t(clip.y0));
            Mix(cmdHash, uint64_t(uint32_t(clip.x1)) << 32 | uint32_t(clip.y1));
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
            const uint64_t* vh = m_vertexHashes.data() + cmd.VtxOffset;
            for (unsigned t = 0; t + 2 < cmd.ElemCount; t += 3) {
                const Box tri = map.Triangle(vtx[idx[t]], vtx[idx[t + 1]], vtx[idx[t + 2]]);
                m_boxes.push_back(tri);
                const Box box = Intersect(tri, clip);
                if (Empty(box))
                    continue;
                const uint64_t h = cmdHash ^ TriangleHash(vh[idx[t]], vh[idx[t + 1]], vh[idx[t + 2]]);
                for (int ty = box.y0 / kTile; ty <= (box.y1 - 1) / kTile; ++ty)
                    for (int tx = box.x0 / kTile; tx <= (box.x1 - 1) / kTile; ++tx) {
                        const std::size_t k = std::size_t(ty) * m_cols + tx;
                        Mix(tiles[k], h);
                        if (picture)
                            m_dirty[k] = 1;
                    }
            }
        }
    }
    std::size_t changed = 0;
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        if (tiles[k] != m_tiles[k])
            m_dirty[k] = 1;
        changed += m_dirty[k];
    }
    m_tiles.swap(tiles);
    m_changedShare = double(changed) / double(m_tiles.size());

    // Runs of changed tiles per row, joined with the run of the same columns
    // in the row above.
    std::vector<std::size_t> open;  // indices into m_rects of the row above's runs
    std::vector<std::size_t> next;
    for (int ty = 0; ty < m_rows; ++ty) {
        next.clear();
        for (int tx = 0; tx < m_cols;) {
            if (!m_dirty[std::size_t(ty) * m_cols + tx]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < m_cols && m_dirty[std::size_t(ty) * m_cols + end])
                ++end;
            const int x0 = tx * kTile, x1 = std::min(end * kTile, m_width);
            const int y0 = ty * kTile, y1 = std::min((ty + 1) * kTile, m_height);
            auto above = std::find_if(open.begin(), open.end(), [&](std::size_t r) {
                return m_rects[r].x0 == x0 && m_rects[r].x1 == x1 && m_rects[r].y1 == y0;
            });
            if (above != open.end()) {
                m_rects[*above].y1 = y1;
                next.push_back(*above);
            } else {
                m_rects.push_back({x0, y0, x1, y1});
                next.push_back(m_rects.size() - 1);
            }
            tx = end;
        }
        open.swap(next);
    }
    return m_rects;
}

namespace {

// Cuts the commands of `data` to `rects`; the triangles' pixel boxes come
// from `cached` (every triangle of every command that draws, in order) or
// are computed.
void ClipTo(ImDrawData* data, const std::vector<AppGuiDamageRect>& rects, const std::vector<Box>* cached)
{
    if (data == nullptr || !data->Valid)
        return;
    const Mapper map = MapperOf(data);
    std::vector<Box> boxes;
    for (const AppGuiDamageRect& r : rects)
        boxes.push_back({r.x0, r.y0, r.x1, r.y1});
    std::vector<int> reached;                 // boxes a command's clip reaches
    std::vector<std::vector<ImDrawIdx>> per;  // its triangles per box
    std::vector<ImDrawIdx> own;
    std::size_t next = 0;  // the command's first triangle in `cached`
    data->TotalIdxCount = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        ImDrawList& list = *data->CmdLists[l];
        ImVector<ImDrawCmd> out;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                out.push_back(cmd);
                continue;
            }
            if (cmd.ElemCount < 3)
                continue;
            const std::size_t first = next;
            next += cmd.ElemCount / 3;
            const Box clip = map.Clip(cmd.ClipRect);
            reached.clear();
            for (int b = 0; b < int(boxes.size()); ++b)
                if (!Empty(Intersect(clip, boxes[b])))
                    reached.push_back(b);
            if (reached.empty())
                continue;
            // The command's indices, copied: appending below may move the buffer.
            own.assign(list.IdxBuffer.Data + cmd.IdxOffset, list.IdxBuffer.Data + cmd.IdxOffset + cmd.ElemCount);
            const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
            per.resize(std::max(per.size(), boxes.size()));
            for (int b : reached)
                per[b].clear();
            for (std::size_t t = 0; t + 2 < own.size(); t += 3) {
                const Box box = cached != nullptr ? (*cached)[first + t / 3]
                                                  : map.Triangle(vtx[own[t]], vtx[own[t + 1]], vtx[own[t + 2]]);
                for (int b : reached)
                    if (!Empty(Intersect(box, boxes[b])))
                        per[b].insert(per[b].end(), own.begin() + t, own.begin() + t + 3);
            }
            for (int b : reached) {
                if (per[b].empty())
                    continue;
                ImDrawCmd part = cmd;
                part.ClipRect = map.ToClipRect(Intersect(clip, boxes[b]));
                part.IdxOffset = unsigned(list.IdxBuffer.Size);
                part.ElemCount = unsigned(per[b].size());
                for (ImDrawIdx i : per[b])
                    list.IdxBuffer.push_back(i);
                out.push_back(part);
            }
        }
        list.CmdBuffer.swap(out);
        data->TotalIdxCount += list.IdxBuffer.Size;
    }
}

}  // namespace

void AppGuiDamageTracker::Clip(ImDrawData* data) const
{
    ClipTo(data, m_rects, &m_boxes);
}

void AppGuiClipDrawData(ImDrawData* data, const std::vector<AppGuiDamageRect>& rects)
{
    ClipTo(data, rects, nullptr);
}
