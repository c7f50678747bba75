// What hides what in a frame: the opaque shapes that cover tiles whole.
#pragma once

#include <span>
#include <vector>

#include <imgui.h>

#include "app/render/AppGuiDamagePixels.h"

namespace app_gui_damage {

// For every tile (`cols` x `rows`, row by row), the order among the frame's
// triangles (those of every drawing command, in drawing order) of the first
// triangle of the last opaque shape that covers the tile whole, or -1. A
// tile's pixels owe nothing to triangles drawn before that one.
//
// Opaque shapes are convex fans of fully opaque vertices that sample the
// atlas's white texel (filled rectangles, and the inner part of the
// library's anti-aliased convex fills such as rounded window backgrounds,
// whose fringe is translucent and left out) or any texel of a texture in
// `opaqueTextures` (pictures).
void FindCovers(const ImDrawData* data, const Mapper& map, ImTextureID atlas, ImVec2 whiteUv,
                std::span<const ImTextureID> opaqueTextures, int cols, int rows, std::vector<int>& cover);

}  // namespace app_gui_damage
