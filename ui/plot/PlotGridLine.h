// Grid lines, drawn for the rasteriser's sake.
//
// The GUI library draws an anti-aliased line of whole-pixel width as a quad
// one pixel wider on each side, textured with a baked profile whose fringe
// texels are clear. A grid line one pixel wide lies on a pixel centre (tick
// positions are whole pixels), so every pixel centre of the quad samples a
// texel centre: the fringe paints nothing and the core paints the line's
// colour. The same pixels come from the core alone as a filled rectangle,
// a third of the area for the rasteriser and no filtered fetch; grid lines
// are redrawn wherever a trace moves over them.
#pragma once

#include <imgui.h>

// Draws the axis-aligned line from a to b (pixel coordinates of a grid
// position, whole numbers) as dl.AddLine(a, b, col, thickness) would:
// as its core rectangle where that is the same picture, else by AddLine.
void PlotGridLine(ImDrawList& dl, ImVec2 a, ImVec2 b, ImU32 col, float thickness);
