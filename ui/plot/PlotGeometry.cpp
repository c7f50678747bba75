#include "PlotGeometry.h"

namespace {

// Point of the segment on the boundary line `edge` (0 x = xmin, 1 x = xmax,
// 2 y = ymin, 3 y = ymax): the boundary coordinate is taken exactly and the
// other one interpolated from it, which stays precise when the end points lie
// far outside (a parameter t would lose the short inside part to rounding).
void PointOnEdge(int edge, double x0, double y0, double dx, double dy, double xmin, double ymin, double xmax,
                 double ymax, double& x, double& y) {
    if (edge < 2) {
        x = edge == 0 ? xmin : xmax;
        y = y0 + (x - x0) * (dy / dx);
    } else {
        y = edge == 2 ? ymin : ymax;
        x = x0 + (y - y0) * (dx / dy);
    }
}

}  // namespace

bool PlotClipSegment(double& x0, double& y0, double& x1, double& y1, double xmin, double ymin, double xmax,
                     double ymax) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    const double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0, t1 = 1;
    int e0 = -1, e1 = -1;  // boundary that moved each end, -1 none
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1) return false;
            if (t > t0) t0 = t, e0 = i;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t, e1 = i;
        }
    }
    double nx0 = x0, ny0 = y0, nx1 = x1, ny1 = y1;
    if (e0 >= 0) PointOnEdge(e0, x0, y0, dx, dy, xmin, ymin, xmax, ymax, nx0, ny0);
    if (e1 >= 0) PointOnEdge(e1, x0, y0, dx, dy, xmin, ymin, xmax, ymax, nx1, ny1);
    // Interpolation may overshoot by rounding: keep the points in the box.
    x0 = nx0 < xmin ? xmin : (nx0 > xmax ? xmax : nx0);
    y0 = ny0 < ymin ? ymin : (ny0 > ymax ? ymax : ny0);
    x1 = nx1 < xmin ? xmin : (nx1 > xmax ? xmax : nx1);
    y1 = ny1 < ymin ? ymin : (ny1 > ymax ? ymax : ny1);
    return true;
}
