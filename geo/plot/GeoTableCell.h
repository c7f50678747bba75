// Cells of the geo plot's tables (WSJT-X callers, broadcast list).
#pragma once

// Text at the right edge of the current cell, `inset` pixels short of it;
// text wider than the cell starts at its left edge.
void GeoTextRightAligned(const char* text, float inset = 0.0f);
