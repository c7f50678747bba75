#include "app/render/AppGuiDamageClip.h"

#include <algorithm>

namespace app_gui_damage {

namespace {

// What one command draws inside one rectangle: runs of triangles in order,
// each under its own scissor box.
struct Part {
    Box clip;
    std::vector<ImDrawIdx> idx;
};

class PartList {
public:
    void Clear() { _used = 0; }
    void Add(const Box& clip, const ImDrawIdx* idx, std::size_t count)
    {
        if (_used == 0 || !(_parts[_used - 1].clip == clip)) {
            if (_used == _parts.size())
                _parts.emplace_back();
            _parts[_used].clip = clip;
            _parts[_used].idx.clear();
            ++_used;
        }
        _parts[_used - 1].idx.insert(_parts[_used - 1].idx.end(), idx, idx + count);
    }
    const Part* begin() const { return _parts.data(); }
    const Part* end() const { return _parts.data() + _used; }

private:
    std::vector<Part> _parts;
    std::size_t _used = 0;
};

// Which tiles hide the triangle of the given order: those covered whole by
// an opaque rectangle drawn after it.
class Covers {
public:
    explicit Covers(const TileCovers& c) : _cover(c.cover), _cols(c.cols) {}
    bool Any() const { return _cover != nullptr; }
    static constexpr int kTile = AppGuiDamageTracker::kTile;
    // A large triangle partly hidden in `area` is drawn in the pieces where it
    // shows, when that saves at least this many pixels in a few pieces.
    static constexpr int kSplitSaving = 16 * kTile * kTile;
    static constexpr std::size_t kMaxPieces = 6;

    bool Hidden(int order, int tx, int ty) const { return order < (*_cover)[std::size_t(ty) * _cols + tx]; }

    // The parts of `area` (a box inside the framebuffer) where the triangle
    // of the given order shows: none when it is hidden everywhere, `area`
    // itself when it shows everywhere or cutting it is not worth it.
    void Visible(int order, const Box& area, std::vector<Box>& pieces) const
    {
        pieces.clear();
        const int tx0 = area.x0 / kTile, tx1 = (area.x1 - 1) / kTile;
        const int ty0 = area.y0 / kTile, ty1 = (area.y1 - 1) / kTile;
        int hidden = 0;
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx)
                hidden += Hidden(order, tx, ty);
        const int tiles = (tx1 - tx0 + 1) * (ty1 - ty0 + 1);
        if (hidden == tiles)
            return;
        if (hidden * kTile * kTile < kSplitSaving) {
            pieces.push_back(area);
            return;
        }
        auto shows = [&](int tx, int ty) { return !Hidden(order, tx, ty); };
        if (!TileRuns(tx0, tx1, ty0, ty1, area, shows, pieces, kMaxPieces))
            pieces.assign(1, area);
    }

private:
    const std::vector<int>* _cover;
    int _cols;
};

}  // namespace

void ClipTo(ImDrawData* data, const std::vector<AppGuiDamageRect>& rects, const std::vector<Box>* cached,
            const TileRects& tiles, const TileCovers& tileCovers)
{
    const Covers covers(tileCovers);
    if (data == nullptr || !data->Valid)
        return;
    constexpr int kTile = AppGuiDamageTracker::kTile;
    const Mapper map = MapperOf(data);
    std::vector<int> reached;  // rectangles a command's clip reaches
    std::vector<PartList> per(rects.size());
    std::vector<int> seen(rects.size(), -1);  // the last triangle that reached each rectangle
    // Per rectangle the command reaches: whether a triangle in it may fill
    // pixels beyond the command's clip rectangle. When none does, the
    // rectangle itself serves as the scissor box: consecutive commands then
    // share it, and the renderer's state does not change between them.
    std::vector<uint8_t> spills(rects.size(), 0);
    std::vector<int> hits;                    // rectangles the triangle reaches
    std::vector<Box> pieces;
    std::vector<unsigned> stamp, slot;  // per vertex of the list: the command that copied it, and where to
    int order = 0;                      // of the command's first triangle among the frame's
    unsigned command = 0;
    data->TotalIdxCount = 0;
    data->TotalVtxCount = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        ImDrawList& list = *data->CmdLists[l];
        ImVector<ImDrawCmd> out;
        ImVector<ImDrawIdx> outIdx;
        ImVector<ImDrawVert> outVtx;
        stamp.assign(std::size_t(list.VtxBuffer.Size), 0);
        slot.resize(std::size_t(list.VtxBuffer.Size));
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                ImDrawCmd call = cmd;
                call.IdxOffset = unsigned(outIdx.Size);
                call.VtxOffset = unsigned(outVtx.Size);
                out.push_back(call);
                continue;
            }
            if (cmd.ElemCount < 3)
                continue;
            const int first = order;
            order += int(cmd.ElemCount / 3);
            const Box clip = map.Clip(cmd.ClipRect);
            reached.clear();
            for (int b = 0; b < int(rects.size()); ++b)
                if (!Empty(Intersect(clip, rects[b]))) {
                    reached.push_back(b);
                    per[b].Clear();
                    spills[std::size_t(b)] = 0;
                }
            if (reached.empty())
                continue;
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
            auto boxOf = [&](unsigned t) {
                return cached != nullptr ? (*cached)[std::size_t(first) + t / 3]
                                         : map.Triangle(vtx[idx[t]], vtx[idx[t + 1]], vtx[idx[t + 2]]);
            };
            for (unsigned t = 0; t + 2 < cmd.ElemCount;) {
                // The two triangles of a rectangle go together: cut to the same
                // pieces, they stay one command per piece. What hides the
                // second hides the first.
                const Box raw = boxOf(t);
                const bool pair = covers.Any() && t + 5 < cmd.ElemCount && boxOf(t + 3) == raw;
                const std::size_t count = pair ? 6 : 3;
                const int tri = first + int(t / 3) + (pair ? 1 : 0);
                const ImDrawIdx* at = idx + t;
                t += unsigned(count);
                const Box box = Intersect(raw, clip);
                if (Empty(box))
                    continue;
                hits.clear();
                // A box of more tiles than there are rectangles in reach
                // finds its rectangles faster among those (rectangles are
                // made of whole tiles: the box meets one when it meets a tile
                // of it).
                const int tx0 = box.x0 / kTile, tx1 = (box.x1 - 1) / kTile;
                const int ty0 = box.y0 / kTile, ty1 = (box.y1 - 1) / kTile;
                if (tiles.rectOf != nullptr && (tx1 - tx0 + 1) * (ty1 - ty0 + 1) <= int(reached.size())) {
                    for (int ty = ty0; ty <= ty1; ++ty)
                        for (int tx = tx0; tx <= tx1; ++tx) {
                            const int r = (*tiles.rectOf)[std::size_t(ty) * tiles.cols + tx];
                            if (r >= 0 && seen[std::size_t(r)] != tri) {
                                seen[std::size_t(r)] = tri;
                                hits.push_back(r);
                            }
                        }
                } else {
                    for (int b : reached)
                        if (!Empty(Intersect(box, rects[b])))
                            hits.push_back(b);
                }
                const bool spill = !Within(raw, clip) && !Within(map.Filled(vtx, at, count), clip);
                for (int b : hits) {
                    spills[std::size_t(b)] |= spill;
                    const Box area = Intersect(box, rects[b]);
                    const Box whole = Intersect(clip, rects[b]);
                    if (!covers.Any()) {
                        per[b].Add(whole, at, count);
                        continue;
                    }
                    covers.Visible(tri, area, pieces);
                    if (pieces.size() == 1 && pieces[0] == area)
                        per[b].Add(whole, at, count);
                    else
                        for (const Box& p : pieces)
                            per[b].Add(p, at, count);
                }
            }
            // The parts, with the vertices they use copied once into a block of their own.
            ++command;
            const unsigned base = unsigned(outVtx.Size);
            for (int b : reached)
                for (const Part& part : per[b]) {
                    ImDrawCmd cut = cmd;
                    const bool widen = !spills[std::size_t(b)] && part.clip == Intersect(clip, rects[b]);
                    cut.ClipRect = map.ToClipRect(widen ? rects[b] : part.clip);
                    cut.VtxOffset = base;
                    cut.IdxOffset = unsigned(outIdx.Size);
                    cut.ElemCount = unsigned(part.idx.size());
                    for (ImDrawIdx i : part.idx) {
                        const std::size_t v = cmd.VtxOffset + i;
                        if (stamp[v] != command) {
                            stamp[v] = command;
                            slot[v] = unsigned(outVtx.Size) - base;
                            outVtx.push_back(list.VtxBuffer.Data[v]);
                        }
                        outIdx.push_back(ImDrawIdx(slot[v]));
                    }
                    out.push_back(cut);
                }
        }
        list.CmdBuffer.swap(out);
        list.IdxBuffer.swap(outIdx);
        list.VtxBuffer.swap(outVtx);
        data->TotalIdxCount += list.IdxBuffer.Size;
        data->TotalVtxCount += list.VtxBuffer.Size;
    }
}

void GroupByRect(ImDrawData* data, const TileRects& tiles)
{
    if (data == nullptr || !data->Valid || tiles.rectOf == nullptr)
        return;
    constexpr int kTile = AppGuiDamageTracker::kTile;
    const Mapper map = MapperOf(data);
    std::vector<std::pair<int, int>> order;  // (rectangle, position) per command
    std::vector<ImDrawCmd> sorted;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        ImVector<ImDrawCmd>& cmds = data->CmdLists[l]->CmdBuffer;
        order.clear();
        int rect = -1;
        bool callbacks = false;
        for (int k = 0; k < cmds.Size; ++k) {
            callbacks = callbacks || cmds[k].UserCallback != nullptr;
            const Box clip = map.Clip(cmds[k].ClipRect);
            if (!Empty(clip))  // one that draws nothing goes with the one before
                rect = (*tiles.rectOf)[std::size_t(clip.y0 / kTile) * tiles.cols + clip.x0 / kTile];
            order.emplace_back(rect, k);
        }
        if (callbacks)
            continue;
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        sorted.clear();
        for (const auto& [r, k] : order)
            sorted.push_back(cmds[k]);
        std::copy(sorted.begin(), sorted.end(), cmds.Data);
    }
}

}  // namespace app_gui_damage
