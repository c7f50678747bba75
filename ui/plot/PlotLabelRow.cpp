/*
 * Places labels greedily from left to right, clamping each inside the line and dropping any that
 * would start before the last placed label's end plus the gap; the free position starts at minus
 * infinity, so the first finite label is always placed.
 */
#include "PlotLabelRow.h"

#include <algorithm>
#include <cmath>

PlotLabelRow::PlotLabelRow(float min, float max, float gap) : _min(min), _max(max), _gap(gap), _free(-HUGE_VALF) {}

bool PlotLabelRow::Place(float centre, float width, float* left) {
    if (!std::isfinite(centre) || !std::isfinite(width)) return false;
    const float x = std::clamp(centre - width * 0.5f, _min, std::max(_min, _max - width));
    if (x < _free) return false;
    _free = x + width + _gap;
    *left = x;
    return true;
}
