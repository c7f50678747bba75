// Geometry of item drawing: reading strided data, clipping line segments to a
// rectangle in double precision (so that values far outside the plot do not
// overflow the float pixel coordinates of the draw list).
#pragma once

#include <cmath>
#include <cstddef>

// Element idx of `count` values laid out `stride` bytes apart, read from
// position (offset + idx) modulo count (negative offsets wrap too). A stride
// of 0 or less reads contiguous values.
template <typename T>
inline double PlotIndexData(const T* data, int idx, int count, int offset, int stride) {
    if (count <= 0) return NAN;
    int i = (offset + idx) % count;
    if (i < 0) i += count;
    const size_t step = stride > 0 ? size_t(stride) : sizeof(T);
    return double(*reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(data) + size_t(i) * step));
}

// Clips the segment (x0,y0)-(x1,y1) to [xmin,xmax] x [ymin,ymax]. Returns
// false when no part lies inside (or a coordinate is not finite); otherwise
// the end points are moved onto the rectangle where needed.
bool PlotClipSegment(double& x0, double& y0, double& x1, double& y1, double xmin, double ymin, double xmax,
                     double ymax);
