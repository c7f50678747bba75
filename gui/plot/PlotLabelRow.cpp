/*
 * Lays labels left to right in one row, clamped inside the row's bounds, refusing any that would
 * overlap the last one placed.
 */
#include "PlotLabelRow.h"

#include <algorithm>
#include <cmath>

PlotLabelRow::PlotLabelRow(float min, float max, float gap) : m_min(min), m_max(max), m_gap(gap), m_free(-HUGE_VALF) {}

bool PlotLabelRow::Place(float centre, float width, float* left) {
    if (!std::isfinite(centre) || !std::isfinite(width)) return false;
    const float x = std::clamp(centre - width * 0.5f, m_min, std::max(m_min, m_max - width));
    // m_free starts at minus infinity, so the first label always fits.
    if (x < m_free) return false;
    m_free = x + width + m_gap;
    *left = x;
    return true;
}
