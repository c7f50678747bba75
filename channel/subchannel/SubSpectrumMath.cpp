/*
 * Turns pointer positions into indices of the sub-spectrum axis and works out the passband edges
 * that an edge drag, a passband drag or the wheel ask for, plus which edge labels fit. Every
 * function is pure: inputs are axis points or pixels, and results go into a SubEdges or
 * SubEdgeLabels value that the caller applies. A refused move returns false and leaves *out
 * unchanged.
 */
#include "channel/subchannel/SubSpectrumMath.h"

#include "base/DemodCode.h"

#include <algorithm>
#include <cmath>

int32_t SubClampIndex(double point, int32_t n)
{
    // For example, point 5.7 with n 10 gives 5, and 12.0 gives 9.
    if (n < 1 || !(point >= 0.0))  // NaN too
        return 0;
    if (point >= static_cast<double>(n - 1))
        return n - 1;
    return static_cast<int32_t>(point);
}

namespace {

bool OutsideAxis(float v, int32_t n)
{
    const int32_t t = static_cast<int32_t>(v);
    // Values in (-1, 0) truncate to 0 and count as inside; -1 or below, NaN, or a truncated index
    // outside 0 ... n - 1 is outside.
    return !(v > -1.0f) || t >= n || t < 0;
}

}  // namespace

bool SubEdgeDragEdges(int32_t edge, float x, bool step, bool symmetric, int32_t code, float lo, float hi, int32_t n,
                      const float* axis, int32_t m, SubEdges* out)
{
    if (n < 1 || !std::isfinite(x))
        return false;
    float low = lo, high = hi;
    // The candidate edges: the dragged edge at x, or both moved by x for the
    // wheel; nothing when they leave the axis.
    if (edge == 2) {
        if (lo > x)
            return false;
        high = x;
    } else if (edge == 1) {
        if (x > hi)
            return false;
        low = x;
    } else {
        // A negative x widens: lo 100, hi 200, x -3 gives 97 and 203.
        low = lo + x;
        high = hi - x;
    }
    // Tested on the candidate edges, before edge 0 recomputes them per mode.
    if (OutsideAxis(low, n) || OutsideAxis(high, n))
        return false;
    int32_t l = static_cast<int32_t>(low), h = static_cast<int32_t>(high);
    // The wheel (edge 0) in whole points: symmetric about the tuned point,
    // or only one edge in USB / LSB.
    if (edge == 0) {
        const float mf = static_cast<float>(m);
        if (symmetric) {
            if (code == EDEMOD_USB) {
                l = m;
                h = hi > mf ? static_cast<int32_t>(hi - x) : static_cast<int32_t>(mf + std::fabs(mf - lo));
            } else if (code == EDEMOD_LSB) {
                h = m;
                l = lo < mf ? static_cast<int32_t>(lo + x) : static_cast<int32_t>(mf - std::fabs(hi - mf));
            } else {
                const int32_t z =
                    (axis != nullptr && m >= 0 && m + 1 < n && std::fabs(axis[m]) == std::fabs(axis[m + 1])) ? 1 : 0;
                // The edge farther from m moves by x, and the other is mirrored from it.
                if (std::fabs(lo - mf) > std::fabs(hi - mf)) {
                    l = static_cast<int32_t>(lo + x);
                    if (l > m)
                        l = static_cast<int32_t>(static_cast<float>(n) - hi);
                    // Mirrored about the tuned point (m + z / 2), as the
                    // other branch mirrors the low edge.
                    h = 2 * m - l + z;
                } else {
                    h = static_cast<int32_t>(hi - x);
                    if (h < m)
                        h = static_cast<int32_t>(static_cast<float>(n) - lo);
                    l = 2 * m - h + z;
                }
            }
        } else if (!step) {
            // Not symmetric and no step: the edges stay at lo and hi, yet true is still returned.
            l = static_cast<int32_t>(lo);
            h = static_cast<int32_t>(hi);
        } else if (code == EDEMOD_USB) {
            l = static_cast<int32_t>(lo);
            h = static_cast<int32_t>(hi - x);
        } else if (code == EDEMOD_LSB) {
            l = static_cast<int32_t>(lo + x);
            h = static_cast<int32_t>(hi);
        } else {
            l = static_cast<int32_t>(lo + x);
            h = static_cast<int32_t>(hi - x);
        }
    }
    // Clipped to the axis.
    out->low = std::max(l, 0);
    out->high = std::min(h, n - 1);
    return true;
}

bool SubPassbandDragEdges(float lo, float hi, int32_t dx, int32_t n, SubEdges* out)
{
    const float low = lo + static_cast<float>(dx);
    const float high = hi + static_cast<float>(dx);
    if (high >= static_cast<float>(n))
        return false;
    // Written negated so that a NaN edge is refused too.
    if (!(low >= 0.0f && high >= 0.0f && low < static_cast<float>(n)))
        return false;
    out->low = static_cast<int32_t>(low);
    out->high = static_cast<int32_t>(high);
    return true;
}

SubEdgeLabels SubEdgeLabelsShown(float xl, float xh, float left, float right, float halfLow, float halfHigh,
                                 bool offsetZero)
{
    // Margin from the plot sides: halves 20 and 30 give a = 35.
    const float a = std::max(halfLow, halfHigh) + 5.0f;
    SubEdgeLabels r;
    if (offsetZero) {
        r.low = r.high = xl > left + a || xh < right - a;
    } else {
        r.low = xl > left + a;
        r.high = xh <= right - a;
    }
    // Overlap test: xl 100, xh 130 and halves of 20 give 120 > 110, so both labels are hidden.
    if (r.low && r.high && xl + halfLow > xh - halfHigh)
        r.low = r.high = false;
    return r;
}
