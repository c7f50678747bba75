// The GDI-named drawing layer against what GDI's 32-bit bitmaps hold: memory
// order blue, green, red, unused; COLORREF red in the low byte; row order of
// top-down and bottom-up images; polygon fill rules checked against a
// winding-number count done here, edge by edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace {

// Owns a 32-bit bitmap selected into a memory context; the tests expect untouched pixels to read
// as 0, so each one starts from a black canvas.
struct Canvas {
    int w, h;
    HBITMAP bmp;
    HDC dc;
    HGDIOBJ old;
    // Keeps the bitmap the context held before, as returned by SelectObject, so the destructor can
    // put it back.
    Canvas(int width, int height) : w(width), h(height)
    {
        bmp = CreateBitmap(w, h, 1, 32, nullptr);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bmp);
    }
    ~Canvas()
    {
        // The earlier bitmap is put back first because a bitmap still selected in a context cannot
        // be deleted.
        if (old != nullptr)
            SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    std::vector<uint8_t> Bytes() const
    {
        // Four bytes per pixel with rows top to bottom; GetBitmapBits must copy the whole buffer
        // or the expectation fails.
        std::vector<uint8_t> b(static_cast<size_t>(w) * h * 4);
        EXPECT_EQ(GetBitmapBits(bmp, static_cast<LONG>(b.size()), b.data()), static_cast<LONG>(b.size()));
        return b;
    }
};

// Memory bytes (blue, green, red) that GDI writes for a COLORREF.
uint32_t Bgr(const std::vector<uint8_t>& b, int w, int x, int y)
{
    const uint8_t* p = &b[(static_cast<size_t>(y) * w + x) * 4];
    // Byte 0 (blue) goes to bits 16..23, byte 1 (green) to 8..15 and byte 2 (red) to 0..7, the
    // same layout as a COLORREF, and the fourth byte is ignored; for 0x123456 the memory bytes
    // 0x12, 0x34, 0x56 pack back to 0x123456.
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}
// Rebuilds a COLORREF from its channels, so any value with a zero top byte comes back unchanged;
// equality with Bgr then checks the byte order in memory.
uint32_t Expected(COLORREF c) { return static_cast<uint32_t>(GetBValue(c)) << 16 | GetGValue(c) << 8 | GetRValue(c); }

// A 32-bit uncompressed DIB header; a negative height marks a top-down image, a positive one
// bottom-up.
BITMAPINFO Header(int w, int h)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

// Winding number of point p about the closed polygon (crossing count with
// direction, on a horizontal ray to the right).
int Winding(const std::vector<POINT>& poly, double px, double py)
{
    int wn = 0;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const double x0 = poly[i].x, y0 = poly[i].y;
        const double x1 = poly[(i + 1) % n].x, y1 = poly[(i + 1) % n].y;
        // side is the cross product of the edge with the vector to the point: positive when the
        // point lies left of the edge direction.
        const double side = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0);
        // Each edge covers a half-open y range, so a ray through a shared vertex is counted once;
        // upward crossings add one, downward ones subtract one. Only zero against nonzero and
        // parity are used, so the orientation of the y axis does not matter.
        if (y0 <= py) {
            if (y1 > py && side > 0)
                ++wn;
        } else if (y1 <= py && side < 0) {
            --wn;
        }
    }
    return wn;
}

double SegmentDistance(const POINT& a, const POINT& b, double px, double py)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // Projection parameter along the segment, clamped to [0, 1] so the nearest point stays on it;
    // a zero-length segment uses t = 0, the distance to a. Example: a = (0,0), b = (10,0), p =
    // (15,3) gives t = 1.5, clamped to 1, distance hypot(5, 3) ≈ 5.83.
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

}  // namespace

TEST(WinGdi, ColorsAreStoredBlueGreenRed)
{
    // A COLORREF holds red in its low byte, so 0xFF9933 has red 0x33 and blue 0xFF, and memory
    // order puts the blue byte first.
    const struct {
        COLORREF color;
        uint8_t b, g, r;
    } cases[] = {{0xFF9933, 0xFF, 0x99, 0x33}, {0xB4B4B4, 0xB4, 0xB4, 0xB4}, {0x2D462D, 0x2D, 0x46, 0x2D},
                 {RGB(1, 2, 3), 3, 2, 1}};
    for (const auto& c : cases) {
        Canvas cv(4, 3);
        HBRUSH br = CreateSolidBrush(c.color);
        const RECT r{0, 0, 4, 3};
        ASSERT_EQ(FillRect(cv.dc, &r, br), 1);
        const auto bytes = cv.Bytes();
        // All 12 pixels of the 4 x 3 canvas; the fourth byte of each pixel is not checked.
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(bytes[i * 4 + 0], c.b);
            EXPECT_EQ(bytes[i * 4 + 1], c.g);
            EXPECT_EQ(bytes[i * 4 + 2], c.r);
        }
        EXPECT_TRUE(DeleteObject(br));
    }
}

TEST(WinGdi, FillRectExcludesRightAndBottomEdges)
{
    Canvas cv(10, 8);
    HBRUSH br = CreateSolidBrush(0x123456);
    // Left and top are inclusive, right and bottom exclusive: columns 2 to 5 of rows 3 and 4 are
    // filled, 8 pixels.
    const RECT r{2, 3, 6, 5};
    FillRect(cv.dc, &r, br);
    const auto b = cv.Bytes();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool in = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(Bgr(b, 10, x, y), in ? Expected(0x123456) : 0u) << x << "," << y;
        }
    DeleteObject(br);
}

TEST(WinGdi, SetDIBitsRowOrder)
{
    const int w = 3, h = 4;
    std::vector<uint8_t> img(w * h * 4);
    // Every byte gets a distinct value (the largest is 3*16 + 2*4 + 3 = 59), so a row stored in
    // the wrong place shows up in the compare.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                img[(y * w + x) * 4 + k] = static_cast<uint8_t>(y * 16 + x * 4 + k);
    // -1 builds a top-down header, +1 a bottom-up one.
    for (const int sign : {-1, 1}) {
        Canvas cv(w, h);
        const BITMAPINFO bi = Header(w, sign * h);
        ASSERT_EQ(SetDIBits(cv.dc, cv.bmp, 0, h, img.data(), &bi, DIB_RGB_COLORS), h);
        const auto b = cv.Bytes();
        for (int y = 0; y < h; ++y) {
            const int stored = sign < 0 ? y : h - 1 - y;  // image row on bitmap row y
            EXPECT_EQ(std::memcmp(&b[y * w * 4], &img[stored * w * 4], w * 4), 0) << "sign " << sign << " row " << y;
        }
    }
    Canvas cv(w, h);
    // A header width that does not match the bitmap makes SetDIBits copy no rows and return 0.
    const BITMAPINFO wrong = Header(w + 1, -h);
    EXPECT_EQ(SetDIBits(cv.dc, cv.bmp, 0, h, img.data(), &wrong, DIB_RGB_COLORS), 0);
}

TEST(WinGdi, RectanglePolygonOnePixelOutline)
{
    Canvas cv(12, 10);
    HBRUSH br = CreateSolidBrush(0x0000FF);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x00FF00);
    HGDIOBJ ob = SelectObject(cv.dc, br);
    HGDIOBJ op = SelectObject(cv.dc, pen);
    // Unlike FillRect, the 1-pixel pen covers both end columns and rows: the outline lies on x = 2
    // and 8 and y = 2 and 6, and the brush fills only the 5 x 3 pixels inside.
    const POINT pts[] = {{2, 2}, {2, 6}, {8, 6}, {8, 2}};
    ASSERT_TRUE(Polygon(cv.dc, pts, 4));
    const auto b = cv.Bytes();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            uint32_t want = 0;
            if (x >= 2 && x <= 8 && y >= 2 && y <= 6)
                want = (x == 2 || x == 8 || y == 2 || y == 6) ? Expected(0x00FF00) : Expected(0x0000FF);
            EXPECT_EQ(Bgr(b, 12, x, y), want) << x << "," << y;
        }
    EXPECT_FALSE(DeleteObject(br));  // still selected
    SelectObject(cv.dc, ob);
    SelectObject(cv.dc, op);
    // Once the originals are back, both created objects can be deleted.
    EXPECT_TRUE(DeleteObject(br));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(ob));  // the context's own brush
}

TEST(WinGdi, TwoPixelPenCoversTwoRows)
{
    Canvas cv(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 2, 0x7F7F00);
    HBRUSH br = CreateSolidBrush(0xFFFF00);
    HGDIOBJ oldPen = SelectObject(cv.dc, pen);
    HGDIOBJ oldBrush = SelectObject(cv.dc, br);
    // Column 10 is away from the vertical edges at x = 4 and 15, so only the two horizontal edges
    // can put pen pixels in it; row 9 is inside and must show the brush.
    const POINT pts[] = {{4, 5}, {4, 14}, {15, 14}, {15, 5}};
    Polygon(cv.dc, pts, 4);
    const auto b = cv.Bytes();
    int penRows = 0;
    for (int y = 0; y < 20; ++y)
        penRows += Bgr(b, 20, 10, y) == Expected(0x7F7F00) ? 1 : 0;
    EXPECT_EQ(penRows, 4);  // two rows on the top edge, two on the bottom edge
    EXPECT_EQ(Bgr(b, 20, 10, 9), Expected(0xFFFF00));
    SelectObject(cv.dc, oldPen);
    SelectObject(cv.dc, oldBrush);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(br));
}

TEST(WinGdi, FillRulesAgainstWindingNumber)
{
    // Fixed seed so the random polygons, and any failure, repeat from run to run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 119);
    for (const int mode : {WINDING, ALTERNATE}) {
        for (int trial = 0; trial < 6; ++trial) {
            // Nine random vertices can form self-intersecting polygons, where areas wound more
            // than once tell the two fill modes apart.
            std::vector<POINT> poly(9);
            for (auto& p : poly)
                p = POINT{coord(rng), coord(rng)};
            Canvas cv(120, 120);
            HBRUSH br = CreateSolidBrush(0x808080);
            // Pen and brush share one color, so outline and fill need not be told apart; pixels
            // near edges are skipped below anyway.
            HPEN pen = CreatePen(PS_SOLID, 1, 0x808080);
            HGDIOBJ oldBrush = SelectObject(cv.dc, br);
            HGDIOBJ oldPen = SelectObject(cv.dc, pen);
            SetPolyFillMode(cv.dc, mode);
            Polygon(cv.dc, poly.data(), static_cast<int>(poly.size()));
            // The objects are put back and deleted before reading; this does not change what was
            // already drawn into the bitmap.
            SelectObject(cv.dc, oldBrush);
            SelectObject(cv.dc, oldPen);
            DeleteObject(br);
            DeleteObject(pen);
            const auto b = cv.Bytes();
            int checked = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 120; ++x) {
                    double nearest = 1e9;
                    for (size_t i = 0; i < poly.size(); ++i)
                        nearest = std::fmin(nearest, SegmentDistance(poly[i], poly[(i + 1) % poly.size()], x, y));
                    // Pixels within 1.5 of any edge are skipped; everywhere else the expected
                    // state comes from the exact winding count.
                    if (nearest <= 1.5)
                        continue;  // edge pixels: outline and rounding
                    const int wn = Winding(poly, x, y);
                    // ALTERNATE fills odd winding numbers; wn % 2 is -1 for a negative odd wn,
                    // still nonzero, so both signs count.
                    const bool in = mode == WINDING ? wn != 0 : (wn % 2) != 0;
                    // ASSERT stops at the first wrong pixel instead of reporting thousands of
                    // them.
                    ASSERT_EQ(Bgr(b, 120, x, y), in ? Expected(0x808080) : 0u)
                        << "mode " << mode << " trial " << trial << " at " << x << "," << y;
                    ++checked;
                }
            // Makes sure the skipped band along the edges left enough of the 14400 pixels to prove
            // something.
            EXPECT_GT(checked, 5000);
        }
    }
}

TEST(WinGdi, RefusedArguments)
{
    // A zero width and a bit count other than 32 are refused.
    EXPECT_EQ(CreateBitmap(0, 5, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(5, 5, 1, 24, nullptr), nullptr);
    EXPECT_EQ(CreatePen(1, 1, 0), nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    const POINT pts[] = {{0, 0}, {3, 3}, {0, 3}};
    // Polygon with a single point fails.
    EXPECT_FALSE(Polygon(dc, pts, 1));
    // A new context holds a 1 x 1 bitmap of its own; a bitmap selected in a
    // context is only deleted once the old one is put back.
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ own = SelectObject(dc, bmp);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(DeleteObject(own));
    EXPECT_FALSE(DeleteObject(bmp));
    SelectObject(dc, own);
    EXPECT_TRUE(DeleteObject(bmp));
    // An unknown mode returns 0 and leaves the mode alone; the next call returns ALTERNATE, so a
    // new context starts in that mode.
    EXPECT_EQ(SetPolyFillMode(dc, 7), 0);
    EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
    DeleteDC(dc);
}
