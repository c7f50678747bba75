// Cutting the frame's drawing commands to the rectangles that changed.
#pragma once

#include <vector>

#include <imgui.h>

#include "app/render/AppGuiDamagePixels.h"

namespace app_gui_damage {

// The rectangle (index) each tile belongs to, for rectangles made of whole
// tiles; -1 for tiles outside all of them.
struct TileRects {
    const std::vector<int>* rectOf = nullptr;
    int cols = 0;
};

// Per tile, the order (among the frame's triangles) of the first triangle of
// the last opaque rectangle covering it whole: what comes before is hidden.
struct TileCovers {
    const std::vector<int>* cover = nullptr;
    int cols = 0;
};

// Cuts the commands of `data` to `rects`; the triangles' pixel boxes come
// from `cached` (every triangle of every command that draws, in order) or
// are computed. With `tiles`, a triangle finds its rectangles through the
// tiles it reaches; with `covers`, triangles are kept only where they show.
// Each command's triangles get a compact block of the vertices they use.
void ClipTo(ImDrawData* data, const std::vector<Box>& rects, const std::vector<Box>* cached, const TileRects& tiles,
            const TileCovers& covers);

// Orders the commands of each list by the rectangle their clip rectangle
// lies in (found through `tiles`), keeping their order within each.
void GroupByRect(ImDrawData* data, const TileRects& tiles);

}  // namespace app_gui_damage
