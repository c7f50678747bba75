// Arithmetic of the sub-spectrum plot's pointer handlers: the axis index of
// a pointer position and the passband edges that an edge drag, a passband
// drag or the mouse wheel ask for. Pure functions; the plot child
// (AppGuiPlotSubSpectrum.cpp) applies what they return through the view.
//
// Points index the sub-spectrum axis (0 at the left). Vertically the plot
// is 225 units high, 0 at the top.
#pragma once

#include <cstdint>

constexpr float kSubPlotUnits = 225.0f;

// A point computed from a pointer position as an index into n points:
// truncated and clamped to 0 ... n - 1 (a fast drag or a click on the axis
// labels lies outside the axis). 0 for n < 1.
int32_t SubClampIndex(double point, int32_t n);

struct SubEdges {
    int32_t low = 0, high = 0;
};

// The edges an edge move asks for, clipped to 0 ... n - 1; false when the
// move does nothing.
//   edge 1 / 2: the low / high edge goes to x (refused when it would cross
//               the other edge);
//   edge 0:     the mouse wheel, x = minus the wheel step: both edges move
//               out by -x, or only the high edge in USB (code 6) and only
//               the low edge in LSB (code 5); symmetric keeps the passband
//               centred on the tuned point m (in USB / LSB the edge on the
//               tuned point stays there). Without step nothing moves.
// lo, hi are the current edges, axis the n axis values (for the midway
// test of the symmetric case).
bool SubEdgeDragEdges(int32_t edge, float x, bool step, bool symmetric, int32_t code, float lo, float hi, int32_t n,
                      const float* axis, int32_t m, SubEdges* out);

// Both edges moved by dx points; false when the new high edge reaches n or
// the new low edge would leave the axis.
bool SubPassbandDragEdges(float lo, float hi, int32_t dx, int32_t n, SubEdges* out);

// Which passband edge labels the plot draws (pixels): xl, xh the edges,
// left, right the plot area, halfLow, halfHigh half of each label's width,
// a = the larger half + 5. With no filter offset both labels show when the
// low edge lies right of left + a or the high edge left of right - a;
// otherwise the low label when its edge lies right of left + a, the high
// one when its edge lies at or left of right - a. Two labels that would
// overlap (a narrow passband, or a narrow plot) are both left out.
struct SubEdgeLabels {
    bool low = false, high = false;
};
SubEdgeLabels SubEdgeLabelsShown(float xl, float xh, float left, float right, float halfLow, float halfHigh,
                                 bool offsetZero);
