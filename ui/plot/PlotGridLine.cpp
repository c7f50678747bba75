#include "PlotGridLine.h"

#include <algorithm>
#include <cmath>

void PlotGridLine(ImDrawList& dl, ImVec2 a, ImVec2 b, ImU32 col, float thickness) {
    // The textured line: anti-aliasing on, its texture in use, one pixel
    // wide at one pixel per unit (the fringe one pixel).
    const bool textured = (dl.Flags & ImDrawListFlags_AntiAliasedLines) &&
                          (dl.Flags & ImDrawListFlags_AntiAliasedLinesUseTex) && dl._FringeScale == 1.0f;
    const bool whole = a.x == std::floor(a.x) && a.y == std::floor(a.y) && b.x == std::floor(b.x) &&
                       b.y == std::floor(b.y);
    if (!textured || thickness != 1.0f || !whole || (a.x != b.x && a.y != b.y)) {
        dl.AddLine(a, b, col, thickness);
        return;
    }
    // AddLine strokes the path between the pixel centres a + 0.5 and b + 0.5.
    const ImVec2 p(std::min(a.x, b.x) + 0.5f, std::min(a.y, b.y) + 0.5f);
    const ImVec2 q(std::max(a.x, b.x) + 0.5f, std::max(a.y, b.y) + 0.5f);
    if (a.x == b.x)
        dl.AddRectFilled(ImVec2(p.x - 0.5f, p.y), ImVec2(p.x + 0.5f, q.y), col);
    else
        dl.AddRectFilled(ImVec2(p.x, p.y - 0.5f), ImVec2(q.x, p.y + 0.5f), col);
}
