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

// The points of a line that fall into one pixel column, reduced to those
// that shape it there: the first and the last (they join it to its
// neighbours), the lowest and the highest.
class PlotColumnRun {
public:
    // Adds point i at pixel (x, y); false when it lies in another column
    // than the run's (the run is left as it was).
    bool Add(int i, double x, double y) {
        const double col = std::floor(x);
        if (n_ == 0) {
            col_ = col;
            pt_[0] = pt_[1] = pt_[2] = pt_[3] = {i, x, y};
            n_ = 1;
            return true;
        }
        if (col != col_) return false;
        pt_[3] = {i, x, y};
        if (y < pt_[1].y) pt_[1] = {i, x, y};
        if (y > pt_[2].y) pt_[2] = {i, x, y};
        ++n_;
        return true;
    }
    // Hands the kept points to emit(x, y) in their order, each once, and
    // empties the run.
    template <typename Fn>
    void Emit(Fn&& emit) {
        if (n_ == 0) return;
        Point p[4] = {pt_[0], pt_[1], pt_[2], pt_[3]};
        std::sort(p, p + 4, [](const Point& a, const Point& b) { return a.i < b.i; });
        for (int k = 0; k < 4; ++k)
            if (k == 0 || p[k].i != p[k - 1].i) emit(p[k].x, p[k].y);
        n_ = 0;
    }

private:
    struct Point {
        int i;
        double x, y;
    };
    Point pt_[4] = {};
    double col_ = 0;
    int n_ = 0;
};
