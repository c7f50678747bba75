/*
 * Cuts each command drawn from the atlas or an opaque texture into plain parts and opaque runs.
 * Triangles are tested three indices at a time with AppGuiOpaqueVertex. A run large enough becomes
 * its own part between an enter and a leave callback command, with the indices before it written
 * as one plain part. Vertex and index buffers stay as they are; only each list's commands are
 * replaced.
 */
#include "app/render/AppGuiOpaqueRuns.h"

#include <cmath>
#include <cstdint>

namespace {

double Area(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c)
{
    // Half the absolute cross product of two edges: (0,0), (10,0), (0,10) gives 50 pixels whatever
    // the winding.
    return 0.5 * std::fabs(double(b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) -
                           double(c.pos.x - a.pos.x) * (b.pos.y - a.pos.y));
}

ImDrawCmd Callback(const ImDrawCmd& like, ImDrawCallback fn, ImTextureID atlas)
{
    // Copying `like` keeps its clip rectangle, texture and offsets; ElemCount zero means the
    // command only runs its callback.
    ImDrawCmd cmd = like;
    cmd.ElemCount = 0;
    cmd.UserCallback = fn;
    cmd.UserCallbackData = reinterpret_cast<void*>(atlas);
    return cmd;
}

// Appends the part [first, first + count) of the indices of `cmd`.
void Part(ImVector<ImDrawCmd>& out, const ImDrawCmd& cmd, unsigned first, unsigned count)
{
    if (count == 0)
        return;
    ImDrawCmd part = cmd;
    part.IdxOffset = cmd.IdxOffset + first;
    part.ElemCount = count;
    out.push_back(part);
}

// One command drawn with the atlas, or with an opaque texture (`picture`):
// its triangles in runs.
void SplitCommand(const ImDrawList& list, const ImDrawCmd& cmd, bool picture, ImVec2 whiteUv, float minRunArea,
                  ImDrawCallback enter, ImDrawCallback leave, ImTextureID atlas, ImVector<ImDrawCmd>& out,
                  AppGuiOpaqueRunStats& stats)
{
    const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
    const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
    // A trailing partial triangle is left out of the walk but still written by the final Part,
    // which uses ElemCount.
    const unsigned n = cmd.ElemCount - cmd.ElemCount % 3;
    auto opaque = [&](unsigned t) {
        return AppGuiOpaqueVertex(vtx[idx[t]], picture, whiteUv) &&
               AppGuiOpaqueVertex(vtx[idx[t + 1]], picture, whiteUv) &&
               AppGuiOpaqueVertex(vtx[idx[t + 2]], picture, whiteUv);
    };
    // Null data tells the GL callbacks to leave a picture's filter alone.
    const ImTextureID data = picture ? nullptr : atlas;
    auto area = [&](unsigned t) { return Area(vtx[idx[t]], vtx[idx[t + 1]], vtx[idx[t + 2]]); };
    unsigned done = 0;  // indices already written out
    unsigned t = 0;
    while (t < n) {
        if (!opaque(t)) {
            stats.totalArea += area(t);
            t += 3;
            continue;
        }
        // The run of opaque-white triangles starting at t.
        unsigned end = t;
        double runArea = 0.0;
        for (; end < n && opaque(end); end += 3)
            runArea += area(end);
        stats.totalArea += runArea;
        // A run is measured whole first, so a small one stays inside the surrounding plain part
        // and counts only in totalArea.
        if (runArea >= minRunArea) {
            Part(out, cmd, done, t - done);
            // Nothing written since the last leave for the same data means this run touches it:
            // dropping that leave extends the previous bracket, and opaqueRuns counts it once.
            if (out.Size > 0 && out.back().UserCallback == leave && out.back().UserCallbackData == data) {
                out.pop_back();  // the last run ended right here: it goes on
            } else {
                out.push_back(Callback(cmd, enter, data));
                ++stats.opaqueRuns;
            }
            Part(out, cmd, t, end - t);
            out.push_back(Callback(cmd, leave, data));
            done = end;
            stats.opaqueArea += runArea;
        }
        t = end;
    }
    Part(out, cmd, done, cmd.ElemCount - done);
}

}  // namespace

AppGuiOpaqueRunStats AppGuiSplitOpaqueRuns(ImDrawData* data, ImTextureID atlas, ImVec2 whiteUv, float minRunArea,
                                           ImDrawCallback enterOpaque, ImDrawCallback leaveOpaque,
                                           std::span<const ImTextureID> opaqueTextures)
{
    AppGuiOpaqueRunStats stats;
    if (data == nullptr)
        return stats;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        ImDrawList& list = *data->CmdLists[l];
        ImVector<ImDrawCmd> out;
        out.reserve(list.CmdBuffer.Size);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // Callbacks, commands under one triangle and textures not opaque are copied unchanged.
            if (cmd.UserCallback != nullptr || cmd.ElemCount < 3 ||
                !AppGuiOpaqueTexture(cmd.TextureId, atlas, opaqueTextures))
                out.push_back(cmd);
            else
                SplitCommand(list, cmd, cmd.TextureId != atlas, whiteUv, minRunArea, enterOpaque, leaveOpaque, atlas,
                             out, stats);
        }
        list.CmdBuffer.swap(out);
    }
    return stats;
}
