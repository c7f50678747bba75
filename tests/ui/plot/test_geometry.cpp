// Strided data access and segment clipping of item drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/plot/PlotGeometry.h"

namespace {

TEST(IndexData, ContiguousOffsetAndStride) {
    const float v[5] = {10, 11, 12, 13, 14};
    EXPECT_EQ(PlotIndexData(v, 0, 5, 0, sizeof(float)), 10);
    EXPECT_EQ(PlotIndexData(v, 4, 5, 0, sizeof(float)), 14);
    // offset rotates the start, wrapping around
    EXPECT_EQ(PlotIndexData(v, 0, 5, 2, sizeof(float)), 12);
    EXPECT_EQ(PlotIndexData(v, 3, 5, 2, sizeof(float)), 10);
    EXPECT_EQ(PlotIndexData(v, 0, 5, -1, sizeof(float)), 14);
    // stride 0 or less reads contiguous values
    EXPECT_EQ(PlotIndexData(v, 2, 5, 0, 0), 12);
    EXPECT_TRUE(std::isnan(PlotIndexData(v, 0, 0, 0, 4)));
}

TEST(IndexData, InterleavedPairs) {
    struct IQ {
        double i, q;
    };
    const IQ iq[3] = {{1, -1}, {2, -2}, {3, -3}};
    const double* base = &iq[0].q;
    EXPECT_EQ(PlotIndexData(base, 0, 3, 0, sizeof(IQ)), -1);
    EXPECT_EQ(PlotIndexData(base, 2, 3, 0, sizeof(IQ)), -3);
    const int16_t s[4] = {-5, 7, 9, 11};
    EXPECT_EQ(PlotIndexData(s, 1, 2, 0, 2 * sizeof(int16_t)), 9);
}

struct ClipCase {
    double x0, y0, x1, y1;
    bool inside;
    double cx0, cy0, cx1, cy1;
};

class ClipTable : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipTable, AgainstUnitSquareTimesHundred) {
    ClipCase c = GetParam();
    double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    ASSERT_EQ(PlotClipSegment(x0, y0, x1, y1, 0, 0, 100, 100), c.inside);
    if (!c.inside) return;
    EXPECT_NEAR(x0, c.cx0, 1e-9);
    EXPECT_NEAR(y0, c.cy0, 1e-9);
    EXPECT_NEAR(x1, c.cx1, 1e-9);
    EXPECT_NEAR(y1, c.cy1, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, ClipTable,
    ::testing::Values(ClipCase{10, 10, 90, 90, true, 10, 10, 90, 90},         // inside
                      ClipCase{-50, 50, 150, 50, true, 0, 50, 100, 50},       // crosses both sides
                      ClipCase{50, -1e30, 50, 1e30, true, 50, 0, 50, 100},    // far outside values
                      ClipCase{-10, -10, -5, 200, false, 0, 0, 0, 0},         // left of the box
                      ClipCase{150, 0, 200, 100, false, 0, 0, 0, 0},          // right of it
                      ClipCase{0, 100, 100, 0, true, 0, 100, 100, 0},         // corner to corner
                      ClipCase{NAN, 0, 50, 50, false, 0, 0, 0, 0},
                      ClipCase{20, 20, 20, 20, true, 20, 20, 20, 20}));       // a point

}  // namespace

namespace {

// Each run of consecutive points in one pixel column is one stroke from its
// lowest to its highest point, stretched to the last point of the run
// before when that lies in the next column over; a run beyond is joined by
// a segment. Against a brute-force reading of the same points.
TEST(ColumnStroke, SpansEachColumnAndJoinsItsNeighbours) {
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    std::vector<double> xs, ys;
    double x = 0.3;
    for (int i = 0; i < 5000; ++i) {
        // Mostly dense, sometimes a jump over several columns, now and
        // then back by a column (runs are consecutive points, not columns).
        const double r = next();
        x += r < 0.9 ? 0.07 : r < 0.97 ? 3.2 : -1.0;
        xs.push_back(x);
        ys.push_back(std::round(next() * 40.0));
    }
    using Bar = std::array<double, 3>;
    using Seg = std::array<double, 4>;
    std::vector<Bar> bars;
    std::vector<Seg> segs;
    auto bar = [&](double c, double lo, double hi) { bars.push_back({c, lo, hi}); };
    auto seg = [&](double x0, double y0, double x1, double y1) { segs.push_back({x0, y0, x1, y1}); };
    PlotColumnStroke stroke;
    for (size_t i = 0; i < xs.size(); ++i) stroke.Add(xs[i], ys[i], bar, seg);
    stroke.Break(bar);

    std::vector<Bar> want_bars;
    std::vector<Seg> want_segs;
    for (size_t a = 0; a < xs.size();) {
        size_t b = a;
        while (b < xs.size() && std::floor(xs[b]) == std::floor(xs[a])) ++b;
        double lo = *std::min_element(ys.begin() + long(a), ys.begin() + long(b));
        double hi = *std::max_element(ys.begin() + long(a), ys.begin() + long(b));
        if (a > 0 && std::fabs(std::floor(xs[a]) - std::floor(xs[a - 1])) == 1.0) {
            lo = std::min(lo, ys[a - 1]);
            hi = std::max(hi, ys[a - 1]);
        } else if (a > 0) {
            want_segs.push_back({xs[a - 1], ys[a - 1], xs[a], ys[a]});
        }
        want_bars.push_back({std::floor(xs[a]), lo, hi});
        a = b;
    }
    EXPECT_EQ(bars, want_bars);
    EXPECT_EQ(segs, want_segs);
    EXPECT_GT(segs.size(), 10u);
    EXPECT_LT(bars.size(), xs.size() / 5);

    // A break ends the stroke: the next point starts afresh.
    bars.clear();
    stroke.Add(10.2, 5, bar, seg);
    stroke.Add(10.7, 9, bar, seg);
    stroke.Break(bar);
    stroke.Add(11.1, 1, bar, seg);
    stroke.Break(bar);
    EXPECT_EQ(bars, (std::vector<Bar>{{10, 5, 9}, {11, 1, 1}}));
}

}  // namespace
