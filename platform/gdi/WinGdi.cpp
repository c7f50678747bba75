/*
 * Provides a small part of the Windows GDI memory-context API over cairo image surfaces. Handles
 * point to GdiObject (bitmaps, brushes, pens) or to GdiContext, and a context holds one selected
 * object per kind, starting with stock objects of its own. selectedIn counts how many context
 * slots hold an object, and DeleteObject refuses any object whose count is above zero. A caller
 * must therefore select the stock bitmap, brush or pen back (SelectObject returns it) before
 * deleting its own. Each drawing call opens a cairo context on the selected bitmap with
 * antialiasing off, so edges land on whole pixels.
 */
#include "platform/gdi/WinGdi.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <new>

enum class GdiKind { Bitmap, Brush, Pen };

struct GdiObject {
    GdiKind kind;
    // Bitmap.
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    // Raised by SelectObject; lowered on deselection and by DeleteDC.
    int selectedIn = 0;   // contexts holding it selected
    // Brush and pen.
    COLORREF color = 0;
    int penWidth = 1;
    // Stock objects live inside their GdiContext and are freed with it, never by DeleteObject.
    bool stock = false;   // a context's own default brush or pen
};

struct GdiContext {
    GdiObject* bitmap = nullptr;
    GdiObject* brush = nullptr;
    GdiObject* pen = nullptr;
    GdiObject stockBrush{GdiKind::Brush};
    GdiObject stockPen{GdiKind::Pen};
    GdiObject stockBitmap{GdiKind::Bitmap};   // 1 x 1, selected at creation
    int fillMode = ALTERNATE;
};

namespace {

void SetColor(cairo_t* cr, COLORREF c)
{
    // COLORREF keeps red in its low byte; each channel is scaled from 0 to 255 into cairo's 0 to
    // 1.
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

cairo_t* BeginDraw(GdiObject* bitmap)
{
    cairo_t* cr = cairo_create(bitmap->surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_surface_flush(bitmap->surface);
    return cr;
}

void EndDraw(GdiObject* bitmap, cairo_t* cr)
{
    cairo_destroy(cr);
    // The flush after drawing keeps the pixel data complete for direct reads such as GetBitmapBits
    // and SetDIBits.
    cairo_surface_flush(bitmap->surface);
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    // Only single-plane 32-bit bitmaps are made.
    if (width <= 0 || height <= 0 || planes != 1 || bitsPerPixel != 32)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // RGB24 keeps 4 bytes per pixel with the top byte unused. A stride of exactly width * 4 means
    // the rows are packed, so the caller's bits can be copied in one piece.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_stride(s) != width * 4) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    auto* b = new (std::nothrow) GdiObject{GdiKind::Bitmap};
    if (b == nullptr) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    b->surface = s;
    b->width = width;
    b->height = height;
    // Flush before touching the data directly, and mark it dirty afterwards so cairo sees the new
    // pixels.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    if (bits != nullptr)
        std::memcpy(data, bits, bytes);
    else
        std::memset(data, 0, bytes);
    cairo_surface_mark_dirty(s);
    return b;
}

HDC CreateCompatibleDC(HDC /*reference*/)
{
    auto* dc = new (std::nothrow) GdiContext;
    if (dc == nullptr)
        return nullptr;
    dc->stockBrush.color = RGB(255, 255, 255);
    dc->stockPen.color = RGB(0, 0, 0);
    dc->brush = &dc->stockBrush;
    dc->pen = &dc->stockPen;
    // Each stock object starts selected once, in the slot it fills.
    dc->stockBrush.selectedIn = dc->stockPen.selectedIn = 1;
    dc->stockBrush.stock = dc->stockPen.stock = true;
    // Like a GDI memory context, a new one holds a 1 x 1 bitmap of its own,
    // so that selecting a bitmap returns one to put back before deleting it.
    dc->stockBitmap.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    if (cairo_surface_status(dc->stockBitmap.surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(dc->stockBitmap.surface);
        delete dc;
        return nullptr;
    }
    dc->stockBitmap.width = dc->stockBitmap.height = 1;
    dc->stockBitmap.stock = true;
    dc->stockBitmap.selectedIn = 1;
    dc->bitmap = &dc->stockBitmap;
    return dc;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = new (std::nothrow) GdiObject{GdiKind::Brush};
    // The top byte is masked off so that only the RGB value is kept.
    if (b != nullptr)
        b->color = color & 0xFFFFFF;
    return b;
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style != PS_SOLID)
        return nullptr;
    auto* p = new (std::nothrow) GdiObject{GdiKind::Pen};
    if (p != nullptr) {
        p->color = color & 0xFFFFFF;
        // Widths of 0 or below become 1.
        p->penWidth = std::max(width, 1);
    }
    return p;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (dc == nullptr || object == nullptr)
        return nullptr;
    // The slot follows the object's kind, so a brush replaces only the brush.
    GdiObject** slot = object->kind == GdiKind::Bitmap ? &dc->bitmap
                       : object->kind == GdiKind::Brush ? &dc->brush
                                                         : &dc->pen;
    // Selecting the object already in the slot decrements and then increments its count, leaving
    // it unchanged. The previous object is returned so the caller can put it back.
    GdiObject* previous = *slot;
    if (previous != nullptr)
        --previous->selectedIn;
    *slot = object;
    ++object->selectedIn;
    return previous;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    if (dc == nullptr || dc->bitmap == nullptr || rect == nullptr || brush == nullptr ||
        brush->kind != GdiKind::Brush)
        return 0;
    cairo_t* cr = BeginDraw(dc->bitmap);
    SetColor(cr, brush->color);
    // Right and bottom are exclusive: {0, 0, 4, 2} fills 4 by 2 pixels. The brush argument is used
    // here, not the selected brush.
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
    EndDraw(dc->bitmap, cr);
    return 1;
}
int SetDIBits(HDC /*dc*/, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT /*colorUse*/)
{
    if (bitmap == nullptr || bitmap->kind != GdiKind::Bitmap || bits == nullptr || info == nullptr)
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth != bitmap->width || h.biHeight == 0)
        return 0;
    // A negative biHeight means top-down rows, as in BITMAPINFOHEADER.
    const bool topDown = h.biHeight < 0;
    const LONG imageRows = topDown ? -h.biHeight : h.biHeight;
    const LONG first = static_cast<LONG>(start);
    // start counts rows of the image as stored; rows is cut to what is left of both the image and
    // the bitmap.
    const LONG rows = std::min<LONG>(static_cast<LONG>(lines), std::min<LONG>(imageRows, bitmap->height) - first);
    if (first < 0 || rows <= 0)
        return 0;
    const size_t rowBytes = static_cast<size_t>(bitmap->width) * 4;
    cairo_surface_flush(bitmap->surface);
    unsigned char* data = cairo_image_surface_get_data(bitmap->surface);
    const auto* src = static_cast<const unsigned char*>(bits);
    for (LONG r = 0; r < rows; ++r) {
        const LONG stored = first + r;   // row of the image as stored
        // Bitmap row (top-down) the stored row lands on.
        const LONG target = topDown ? stored : bitmap->height - 1 - stored;
        if (target < 0 || target >= bitmap->height)
            continue;
        std::memcpy(data + static_cast<size_t>(target) * rowBytes, src + static_cast<size_t>(r) * rowBytes,
                    rowBytes);
    }
    cairo_surface_mark_dirty(bitmap->surface);
    // Returns the number of rows handled.
    return static_cast<int>(rows);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits)
{
    if (bitmap == nullptr || bitmap->kind != GdiKind::Bitmap || bits == nullptr || count <= 0)
        return 0;
    cairo_surface_flush(bitmap->surface);
    // Bytes are copied in the surface's top-down row order, 4 per pixel; at most count are copied,
    // and that number is returned.
    const LONG total = bitmap->width * bitmap->height * 4;
    const LONG n = std::min(count, total);
    std::memcpy(bits, cairo_image_surface_get_data(bitmap->surface), static_cast<size_t>(n));
    return n;
}

int SetPolyFillMode(HDC dc, int mode)
{
    if (dc == nullptr || (mode != ALTERNATE && mode != WINDING))
        return 0;
    const int previous = dc->fillMode;
    dc->fillMode = mode;
    // Returns the previous mode, or 0 for a bad argument.
    return previous;
}

BOOL Polygon(HDC dc, const POINT* points, int count)
{
    if (dc == nullptr || dc->bitmap == nullptr || points == nullptr || count < 2)
        return 0;
    // The selected brush fills and the selected pen outlines. The half-pixel translate puts
    // integer points on pixel centres, so a 1-pixel pen covers exactly one row or column of
    // pixels.
    cairo_t* cr = BeginDraw(dc->bitmap);
    // Point (x, y) is the centre of pixel (x, y).
    cairo_translate(cr, 0.5, 0.5);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    // ALTERNATE maps to even-odd, WINDING to nonzero winding.
    cairo_set_fill_rule(cr, dc->fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    SetColor(cr, dc->brush->color);
    // fill_preserve keeps the path for the stroke that follows.
    cairo_fill_preserve(cr);
    SetColor(cr, dc->pen->color);
    cairo_set_line_width(cr, dc->pen->penWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_stroke(cr);
    EndDraw(dc->bitmap, cr);
    return 1;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (object == nullptr)
        return 0;
    // Selected and stock objects are refused with 0.
    if (object->selectedIn > 0 || object->stock)
        return 0;
    if (object->kind == GdiKind::Bitmap)
        cairo_surface_destroy(object->surface);
    delete object;
    return 1;
}

BOOL DeleteDC(HDC dc)
{
    if (dc == nullptr)
        return 0;
    // Releasing the selections makes the objects the caller created deletable. The stock counts
    // fall too, but stock objects go with the context.
    for (GdiObject* o : {dc->bitmap, dc->brush, dc->pen})
        if (o != nullptr)
            --o->selectedIn;
    // Only the stock bitmap's surface is destroyed here; the caller's selected objects stay alive.
    cairo_surface_destroy(dc->stockBitmap.surface);
    delete dc;
    return 1;
}
