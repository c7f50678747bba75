// Opaque runs of the frame's draw commands.
//
// Every filled shape of the GUI library is a pair of triangles sampling the
// white texel of the font atlas, blended over what lies below. On a software
// rasteriser the blend and the bilinear fetch cost about half of each filled
// pixel, and for a triangle whose vertices are all fully opaque and sample
// only the white texel they change nothing: the blend of an alpha of 1 is the
// source, and both filters fetch white. The frame's commands are therefore
// split into runs: runs of such triangles covering enough pixels to be worth
// a state change are drawn with blending off and the atlas sampled nearest,
// everything else as before, in the original order.
#pragma once

#include <algorithm>
#include <span>

#include <imgui.h>

// A vertex that is fully opaque and samples the atlas's white texel: a
// triangle of three of them paints its own colours whatever lies below.
inline bool AppGuiOpaqueWhite(const ImDrawVert& v, ImVec2 whiteUv)
{
    return (v.col & IM_COL32_A_MASK) == IM_COL32_A_MASK && v.uv.x == whiteUv.x && v.uv.y == whiteUv.y;
}

// Whether a command drawn from `texture` can paint opaquely: the atlas, or a
// texture declared opaque (AppGuiOpaqueTextures), a picture.
inline bool AppGuiOpaqueTexture(ImTextureID texture, ImTextureID atlas, std::span<const ImTextureID> opaqueTextures)
{
    return texture == atlas || std::find(opaqueTextures.begin(), opaqueTextures.end(), texture) != opaqueTextures.end();
}

// A vertex that paints its own colour whatever lies below: in a picture of
// an opaque texture, one that is fully opaque; from the atlas, one that is
// opaque white.
inline bool AppGuiOpaqueVertex(const ImDrawVert& v, bool picture, ImVec2 whiteUv)
{
    return picture ? (v.col & IM_COL32_A_MASK) == IM_COL32_A_MASK : AppGuiOpaqueWhite(v, whiteUv);
}

// Runs smaller than this (pixels) are not worth the two state changes.
inline constexpr float kAppGuiOpaqueRunMinArea = 1024.0f;

struct AppGuiOpaqueRunStats {
    int opaqueRuns = 0;       // runs drawn without blending (each bracketed once)
    double opaqueArea = 0.0;  // their triangles' area, pixels
    double totalArea = 0.0;   // area of every triangle of the frame, pixels
};

// Rewrites the command lists of `data`: each command drawn with `atlas` is
// cut where its triangles change between opaque-white and other, and runs of
// opaque-white triangles of at least `minRunArea` pixels are bracketed by a
// command calling `enterOpaque` before and `leaveOpaque` after (their
// UserCallbackData is `atlas`); a run that starts right where the last one
// ended, with nothing drawn between, continues it instead (the state change
// costs the renderer a copy of its whole shading state). Commands drawn with
// one of `opaqueTextures`
// (AppGuiOpaqueTextures) are cut the same way, their runs being those of
// fully opaque vertices, with null UserCallbackData. Other commands and
// callbacks are kept as they are. Returns what was found.
AppGuiOpaqueRunStats AppGuiSplitOpaqueRuns(ImDrawData* data, ImTextureID atlas, ImVec2 whiteUv, float minRunArea,
                                           ImDrawCallback enterOpaque, ImDrawCallback leaveOpaque,
                                           std::span<const ImTextureID> opaqueTextures = {});

// The OpenGL callbacks for the runs above: blending off and, for the atlas
// (UserCallbackData not null), the atlas sampled nearest; and back.
void AppGuiEnterOpaque(const ImDrawList* list, const ImDrawCmd* cmd);
void AppGuiLeaveOpaque(const ImDrawList* list, const ImDrawCmd* cmd);
