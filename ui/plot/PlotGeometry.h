// Geometry of item drawing: reading strided data, clipping line segments to a
// rectangle in double precision (so that values far outside the plot do not
// overflow the float pixel coordinates of the draw list).
#pragma once

#include <algorithm>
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

// A line with more points than pixel columns, drawn as one vertical stroke
// per column: from the lowest to the highest point in the column, and from
// the last point of the column before (the join). Two points with empty
// columns between them are joined by the straight segment instead.
class PlotColumnStroke {
public:
    // Adds the next point, at pixel (x, y). A column is complete when a
    // point falls in another one: bar(column, lo, hi) is called for it, and
    // segment(x0, y0, x1, y1) for a join across empty columns.
    template <typename Bar, typename Segment>
    void Add(double x, double y, Bar&& bar, Segment&& segment) {
        const double col = std::floor(x);
        if (open_ && col != col_) {
            bar(col_, lo_, hi_);
            if (std::fabs(col - col_) == 1.0) {
                lo_ = hi_ = last_y_;
            } else {
                segment(last_x_, last_y_, x, y);
                lo_ = hi_ = y;
            }
        } else if (!open_) {
            lo_ = hi_ = y;
        }
        open_ = true;
        col_ = col;
        lo_ = std::min(lo_, y);
        hi_ = std::max(hi_, y);
        last_x_ = x;
        last_y_ = y;
    }
    // Ends the line (a gap in the data or its end): the open column is complete.
    template <typename Bar>
    void Break(Bar&& bar) {
        if (open_) bar(col_, lo_, hi_);
        open_ = false;
    }

private:
    double col_ = 0, lo_ = 0, hi_ = 0, last_x_ = 0, last_y_ = 0;
    bool open_ = false;
};
