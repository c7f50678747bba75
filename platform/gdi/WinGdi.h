// Off-screen drawing with the Win32 GDI call names, over Cairo image
// surfaces. Only what the map drawing needs: 32-bit bitmaps, memory drawing
// contexts, solid brushes and pens, rectangle fills, filled and outlined
// polygons, and the transfer of whole images into and out of a bitmap.
//
// Pixel layout: a bitmap is a CAIRO_FORMAT_RGB24 surface, that is four bytes
// a pixel in memory order blue, green, red, unused (the 32-bit DIB layout),
// rows top-down without padding. Colours are COLORREF values 0x00BBGGRR:
// the low byte is red. A brush of 0x00FF9933 therefore writes the bytes
// 0xFF, 0x99, 0x33 (blue, green, red); an image that is later read as red,
// green, blue shows that colour with red and blue exchanged.
//
// Drawing: antialiasing off; a polygon point (x, y) is the centre of pixel
// (x, y), so a 1-pixel pen covers exactly the pixels its points name and a
// fill covers the pixels whose centres lie inside (winding or alternate
// rule). Pens wider than one pixel grow on both sides of the line.
//
// Objects are not shared between threads; each thread draws with its own.
#pragma once

#include <cstdint>

#include "platform/WinBase.h"

using COLORREF = std::uint32_t;
using UINT = unsigned int;
using BYTE = std::uint8_t;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

struct GdiObject;
struct GdiContext;
using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HBRUSH = GdiObject*;
using HPEN = GdiObject*;
using HDC = GdiContext*;

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Header of a device-independent image: only 32 bits a pixel, uncompressed.
// A negative height means the rows are stored top-down.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the 40-byte image header");

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr int PS_SOLID = 0;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// A bitmap of width x height (both above 0) with 1 plane and 32 bits a
// pixel, its pixels cleared to 0 or copied from bits (rows top-down, 4 bytes
// a pixel). Null for other formats or when the memory cannot be had.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

// A memory drawing context; the argument (the screen's context) may be null.
// It starts with no bitmap selected, a black 1-pixel pen, a white brush and
// the alternate fill rule.
HDC CreateCompatibleDC(HDC reference);

HBRUSH CreateSolidBrush(COLORREF color);
// Solid pens only (other styles give null); width 0 draws 1 pixel.
HPEN CreatePen(int style, int width, COLORREF color);

// Selects a bitmap, brush or pen into the context; returns the object of
// that kind selected before (for a bitmap: null the first time). Null when
// either argument is null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// Fills the rectangle (right and bottom edges excluded) of the selected
// bitmap with the brush. 1 on success, 0 without bitmap or brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Copies `lines` rows of a 32-bit image into the bitmap, starting at row
// `start` counted from the image's first stored row. Top-down images
// (negative height) fill the bitmap from the top, bottom-up ones from the
// bottom. The width must equal the bitmap's. Returns the number of rows
// copied, 0 on failure. The context is accepted and not used, as in GDI.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT colorUse);

// Copies up to `count` bytes of the bitmap (rows top-down) into bits;
// returns the number of bytes copied.
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits);

// ALTERNATE or WINDING; returns the rule set before, 0 for a bad argument.
int SetPolyFillMode(HDC dc, int mode);

// A closed polygon through the points: filled with the brush by the fill
// rule, then outlined with the pen. False without a bitmap or with fewer
// than two points.
BOOL Polygon(HDC dc, const POINT* points, int count);

// Frees a bitmap, brush or pen. An object still selected into a context, and
// a context's default brush or pen, are refused (false).
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteDC(HDC dc);
