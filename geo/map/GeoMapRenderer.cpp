/*
 * Renders a GeoDrawRequest in a fixed order. Allocate creates the largest-size images and the GDI
 * objects once, and Begin takes a request and copies its grid. Render then colours the field into
 * _pixels and draws the background and world map into _layer through the bitmap. It blends the
 * two, draws the markers through the bitmap again, sets alpha and rotates a whole-world view.
 * _pixels and _layer are byte buffers that SetDIBits and GetBitmapBits copy into and out of the
 * bitmap selected in _dc. The caller table is held only while its links or callers are drawn.
 */
#include "geo/map/GeoMapRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "geo/map/AppGuiLoadFiles.h"
#include "geo/udp/WsjtxCallerTable.h"

namespace {

// Deletes a pen, brush or bitmap and nulls the member, so Release can run again on the same
// object.
template <class T>
void DeleteGdi(T*& object)
{
    if (object != nullptr)
        DeleteObject(object);
    object = nullptr;
}

// kGeoNoPosition (-361) lies outside this range, so an unset mark is not drawn.
bool ValidPosition(float lon, float lat) { return lon >= -180.0f && lon <= 180.0f && lat >= -90.0f && lat <= 90.0f; }

}  // namespace

CGeoMapRenderer::CGeoMapRenderer(WsjtxCallerTable* callerTable, const std::vector<GeoPolygon>* polygons)
    : _callerTable(callerTable), _polygons(polygons)
{
}

CGeoMapRenderer::~CGeoMapRenderer() { Release(); }

bool CGeoMapRenderer::Allocate()
{
    // Allocated() tests only _pixels, which Release resets on any failure, so a partial allocation
    // never counts as done.
    if (Allocated())
        return true;
    // Pages of the images are only touched as far as a drawing uses them.
    _pixels.reset(new (std::nothrow) uint8_t[kGeoImageBytesMax]);
    _layer.reset(new (std::nothrow) uint8_t[kGeoImageBytesMax]);
    _row.assign(kGeoImageMax, 0.0f);
    _rotated.assign(kGeoImageMax, 0.0f);
    _dc = CreateCompatibleDC(nullptr);
    _landBrush = CreateSolidBrush(kGeoLandBrush);
    _homeBrush = CreateSolidBrush(kGeoHomeBrush);
    _fillBrush = CreateSolidBrush(kGeoFillBrush);
    _mapPen = CreatePen(PS_SOLID, 1, kGeoMapPen);
    _homePen = CreatePen(PS_SOLID, 1, kGeoHomePen);
    _callerPen = CreatePen(PS_SOLID, 1, kGeoCallerPen);
    _markPen = CreatePen(PS_SOLID, 2, kGeoMarkPen);
    // All or nothing: one missing resource releases every one already created.
    if (_pixels == nullptr || _layer == nullptr || _dc == nullptr || _landBrush == nullptr ||
        _homeBrush == nullptr || _fillBrush == nullptr || _mapPen == nullptr || _homePen == nullptr ||
        _callerPen == nullptr || _markPen == nullptr) {
        Release();
        return false;
    }
    // 32 bits per pixel, uncompressed; the width and height are set for each request in Begin.
    _header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    _header.bmiHeader.biPlanes = 1;
    _header.bmiHeader.biBitCount = 32;
    _header.bmiHeader.biCompression = BI_RGB;
    return true;
}

void CGeoMapRenderer::Release()
{
    _pixels.reset();
    _layer.reset();
    _row.clear();
    _rotated.clear();
    DeleteGdi(_bitmap);
    // A device context is freed with DeleteDC, not DeleteObject, so it does not go through
    // DeleteGdi.
    if (_dc != nullptr)
        DeleteDC(_dc);
    _dc = nullptr;
    DeleteGdi(_landBrush);
    DeleteGdi(_homeBrush);
    DeleteGdi(_fillBrush);
    DeleteGdi(_mapPen);
    DeleteGdi(_homePen);
    DeleteGdi(_callerPen);
    DeleteGdi(_markPen);
    // With zero bytes, the loops of BlendLayer and SetOpaque do nothing until the next Begin.
    _imageBytes = 0;
}

bool CGeoMapRenderer::Begin(const GeoDrawRequest& r, const float* grid)
{
    // The size limit keeps 4 × width × height within kGeoImageBytesMax, which is the size of both
    // buffers.
    if (!Allocated() || r.width < 1 || r.height < 1 || r.width > kGeoImageMax || r.height > kGeoImageMax ||
        r.gridRows < 1 || r.gridCols < 1 || grid == nullptr)
        return false;
    _active = r;
    // The grid is copied, so the caller's buffer may change once Begin returns.
    _grid.assign(grid, grid + static_cast<std::size_t>(r.gridRows) * r.gridCols);
    DeleteGdi(_bitmap);
    _bitmap = CreateBitmap(r.width, r.height, 1, 32, nullptr);
    if (_bitmap == nullptr)
        return false;
    _latMin = r.latCenter - r.latSpan / 2.0f;
    _lonMin = r.lonCenter - r.lonSpan / 2.0f;
    _header.bmiHeader.biWidth = r.width;
    // A negative height makes the DIB top-down: memory row 0 is GDI y 0, which ToPixel maps to the
    // south edge.
    _header.bmiHeader.biHeight = -r.height;
    _rowBytes = static_cast<std::size_t>(r.width) * 4;

    // Rotation of the whole-world image by the view's shifts.
    _shiftBytes = 0;
    if (r.lonShift != 0.0f) {
        const float s = r.lonShift < 0.0f ? r.lonShift : r.lonSpan - r.lonShift;
        // Example: lonSpan 360, width 720, lonShift 90 gives s = 270, that is 540 pixels or 2160
        // bytes; lonShift -90 gives 180 pixels. Only whole degrees count, and the result is a
        // multiple of 4 bytes, so no pixel is split.
        _shiftBytes = 4 * static_cast<std::size_t>(std::trunc(std::fabs(s)) / r.lonSpan * r.width);
    }
    _shiftRows = 0;
    if (r.latShift != 0.0f) {
        const float s = r.latShift < 0.0f ? r.latShift : r.latSpan - r.latShift;
        _shiftRows = static_cast<int>(std::trunc(std::fabs(s)) / r.latSpan * r.height);
    }
    // Clamped so that the rotations in RotateWholeWorld stay inside a row and inside the image.
    _shiftBytes = std::min(_shiftBytes, _rowBytes);
    _shiftRows = std::clamp(_shiftRows, 0, r.height);
    _imageBytes = static_cast<std::size_t>(4) * r.width * r.height;
    return true;
}

void CGeoMapRenderer::Render()
{
    // The scale is rebuilt for each request. The markers come after the blend so they are not
    // dimmed, and SetOpaque follows their read-back, which replaces every byte. The rotation comes
    // last so the markers move with the map.
    _scale.maximum = _active.valueMax;
    _scale.minimum = _active.valueMin;
    _scale.keys = _active.keyColors;
    _scale.keyCount = _active.keyCount;
    _scale.Build();
    DrawField();
    DrawLandLayer();
    BlendLayer();
    DrawMarkers();
    SetOpaque();
    RotateWholeWorld();
}

void CGeoMapRenderer::DrawField()
{
    const GeoDrawRequest& r = _active;
    const int w = r.width, h = r.height, rows = r.gridRows, cols = r.gridCols;
    // Example for a whole-world view of 364 rows and 360 columns: rowStart 0, rowSpan 363,
    // colStart 0, colSpan 360.
    const double rowStart = std::fabs(-90.0 - _latMin) / 180.0 * rows;
    const double rowSpan = rows / 180.0 * r.latSpan - 1.0;
    const int colStart = static_cast<int>(std::fabs(-180.0 - _lonMin) / 360.0 * cols);
    const int colSpan = static_cast<int>(cols / 360.0 * r.lonSpan);
    // The column of every pixel is the same on every row.
    std::vector<int> column(static_cast<std::size_t>(w));
    // Pixel j takes column colStart + j × (colSpan − 1) / (w − 1); with colSpan 360 and width 720,
    // pixel 0 takes column 0 and pixel 719 takes column 359.
    for (int j = 0; j < w; ++j) {
        // One pixel wide: every pixel takes the first column.
        const int step = w > 1 ? (j * (colSpan - 1)) / (w - 1) : 0;
        column[static_cast<std::size_t>(j)] = std::clamp(colStart + step, 0, cols - 1);
    }
    // Colours are looked up once per grid column of a row; each pixel then copies its column's
    // colour.
    std::vector<uint32_t> colours(static_cast<std::size_t>(cols));
    auto* out = reinterpret_cast<uint32_t*>(_pixels.get());
    for (int i = 0; i < h; ++i) {
        // Output line i counts from the north: i = 0 takes rowStart + rowSpan and is written to
        // the last memory row, because the image runs from south to north.
        const int gridRow = std::clamp(static_cast<int>(rowStart + rowSpan * (h - i) / h), 0, rows - 1);
        const float* row = &_grid[static_cast<std::size_t>(gridRow) * cols];
        // Rotated column k is longitude -180 + k (the grid starts at 0).
        for (int k = 0; k < cols; ++k)
            colours[static_cast<std::size_t>(k)] = _scale.Color(row[(k + cols / 2) % cols]);
        uint32_t* line = out + static_cast<std::size_t>(h - 1 - i) * w;
        for (int j = 0; j < w; ++j)
            line[j] = colours[static_cast<std::size_t>(column[static_cast<std::size_t>(j)])];
    }
}

POINT CGeoMapRenderer::ToPixel(float lon, float lat) const
{
    // Example: a whole world at width 720 puts longitude 0 at (0 + 180) / 360 × 720 = 360. The
    // cast truncates toward zero, so points just west or south of the view also land on 0.
    const float x = (lon - _lonMin) / _active.lonSpan * _active.width;
    const float y = (lat - _latMin) / _active.latSpan * _active.height;
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

void CGeoMapRenderer::DrawLandLayer()
{
    // Every byte, alpha included, takes the grey level.
    std::memset(_layer.get(), _active.background & 0xFF, _imageBytes);
    HGDIOBJ oldBitmap = SelectObject(_dc, _bitmap);
    const RECT fill{0, 0, _active.width, _active.height};
    FillRect(_dc, &fill, _fillBrush);
    // The bitmap now holds the grey layer, and the land polygons are drawn over it.
    const int copied = SetDIBits(_dc, _bitmap, 0, _active.height, _layer.get(), &_header, DIB_RGB_COLORS);
    if (copied != _active.height)
        std::printf("CKalvexGeoDrawActive::_LayerMappaGDI SetDIBits error %d != %d \n", copied, _active.height);
    HGDIOBJ oldPen = SelectObject(_dc, _mapPen);
    HGDIOBJ oldBrush = SelectObject(_dc, _landBrush);
    // WINDING also fills overlapping and self-crossing parts of a ring.
    SetPolyFillMode(_dc, WINDING);
    // Only the rectangular projection gets land; in the azimuthal one the layer stays plain
    // background.
    if (_active.projection == 0 && _polygons != nullptr) {
        std::vector<POINT> pts;
        for (const GeoPolygon& poly : *_polygons)
            for (const auto& ring : poly.rings) {
                if (ring.empty())
                    continue;
                // pts is reused from ring to ring, growing only when a ring is longer.
                pts.resize(ring.size());
                for (std::size_t k = 0; k < ring.size(); ++k)
                    pts[k] = ToPixel(ring[k].longitude, ring[k].latitude);
                Polygon(_dc, pts.data(), static_cast<int>(pts.size()));
            }
    }
    // The original pen, brush and bitmap are put back before the bits are read.
    SelectObject(_dc, oldPen);
    SelectObject(_dc, oldBrush);
    if (oldBitmap != nullptr)
        SelectObject(_dc, oldBitmap);
    // Reads the drawn bitmap back into the layer buffer for BlendLayer.
    const LONG read = GetBitmapBits(_bitmap, static_cast<LONG>(_imageBytes), _layer.get());
    if (static_cast<std::size_t>(read) != _imageBytes)
        std::printf("CKalvexGeoDrawActive::OnRunning() 1 GetBitmapBits error len  %ull  %ull\n",
                    static_cast<unsigned>(read), static_cast<unsigned>(_imageBytes));
}

void CGeoMapRenderer::BlendLayer()
{
    // Example: field byte 200 and layer byte 40 give (600 + 40) / 4 = 160; the largest sum, 1020 /
    // 4 = 255, still fits a byte.
    uint8_t* p = _pixels.get();
    const uint8_t* l = _layer.get();
    // All four bytes (the fourth is set to 255 afterwards), so that the loop
    // vectorises.
    for (std::size_t i = 0; i < _imageBytes; ++i)
        p[i] = static_cast<uint8_t>((3 * p[i] + l[i]) / 4);
}

// Draws with whatever pen, brush and bitmap are selected into _dc at that moment.
void CGeoMapRenderer::Polygon4(const POINT* pts, int n) { Polygon(_dc, pts, n); }

void CGeoMapRenderer::DrawCallers()
{
    if (_callerTable == nullptr)
        return;
    const auto at = [](float x, float y) { return POINT{static_cast<LONG>(x), static_cast<LONG>(y)}; };
    // Links and callers are read under two separate waits. A timeout on the first skips only the
    // links and one on the second skips only the callers; each adds one to _tableTimeouts.
    if (WaitWithTimeout(_callerTable) != 0) {
        std::printf("CKalvexGeoDrawActive::_CreaBitmapGDI1. Wait Semaphoro timeout error.\n");
        ++_tableTimeouts;
    } else {
        for (const WsjtxLocatorLink& l : _callerTable->links) {
            const float x = (l.longitude - _lonMin) / _active.lonSpan * _active.width;
            const float y = (l.latitude - _latMin) / _active.latSpan * _active.height;
            // An eight-point star of radius 5 around the link's position; callers below get a
            // diamond of radius 5.
            const POINT star[] = {at(x, y - 5), at(x + 2, y - 2), at(x + 5, y), at(x + 2, y + 2),
                                  at(x, y + 5), at(x - 2, y + 2), at(x - 5, y), at(x - 2, y - 2)};
            Polygon4(star, 8);
        }
        WsjtxReleaseTable(_callerTable);
    }
    if (WaitWithTimeout(_callerTable) != 0) {
        std::printf("CKalvexGeoDrawActive::_CreaBitmapGDI2. Wait Semaphoro timeout error.\n");
        ++_tableTimeouts;
        return;
    }
    for (const WsjtxCallerRecord& c : _callerTable->callers) {
        const float x = (c.longitude - _lonMin) / _active.lonSpan * _active.width;
        const float y = (c.latitude - _latMin) / _active.latSpan * _active.height;
        const POINT diamond[] = {at(x, y - 5), at(x + 5, y), at(x, y + 5), at(x - 5, y)};
        Polygon4(diamond, 4);
    }
    WsjtxReleaseTable(_callerTable);
}

void CGeoMapRenderer::DrawMarkers()
{
    HGDIOBJ oldBitmap = SelectObject(_dc, _bitmap);
    HBRUSH callerBrush = CreateSolidBrush(kGeoCallerBrush);
    HBRUSH markBrush = CreateSolidBrush(kGeoMarkBrush);
    // Loads the blended image into the bitmap so that the markers are drawn on top of it.
    const int copied = SetDIBits(_dc, _bitmap, 0, _active.height, _pixels.get(), &_header, DIB_RGB_COLORS);
    if (copied != _active.height)
        std::printf("CKalvexGeoDrawActive::_LayerInfoGDI SetDIBits error %d != %d \n", copied, _active.height);
    HGDIOBJ oldBrush = SelectObject(_dc, _homeBrush);
    HGDIOBJ oldPen = SelectObject(_dc, _homePen);
    if (_active.projection == 0) {
        const auto at = [](float x, float y) { return POINT{static_cast<LONG>(x), static_cast<LONG>(y)}; };
        const float hx = (_active.homeLon - _lonMin) / _active.lonSpan * _active.width;
        const float hy = (_active.homeLat - _latMin) / _active.latSpan * _active.height;
        // The house body spans 6 by 5 pixels, and the roof lies at larger y, which is north in the
        // finished image.
        const POINT house[] = {at(hx - 3, hy - 2), at(hx - 3, hy + 3), at(hx + 3, hy + 3), at(hx + 3, hy - 2)};
        Polygon4(house, 4);
        const POINT roof[] = {at(hx - 5, hy + 3), at(hx, hy + 7.8f), at(hx + 5, hy + 3)};
        Polygon4(roof, 3);

        // A brush that could not be created falls back to the home brush.
        SelectObject(_dc, callerBrush != nullptr ? callerBrush : _homeBrush);
        SelectObject(_dc, _callerPen);
        // Callers are drawn only when enabled and when table 0 (WSJT-X) is chosen.
        if (_active.showCallers != 0 && _active.table == 0)
            DrawCallers();

        SelectObject(_dc, markBrush != nullptr ? markBrush : _homeBrush);
        SelectObject(_dc, _markPen);
        if (ValidPosition(_active.markLon, _active.markLat)) {
            const float x = (_active.markLon - _lonMin) / _active.lonSpan * _active.width;
            const float y = (_active.markLat - _latMin) / _active.latSpan * _active.height;
            const POINT diamond[] = {at(x, y - 7), at(x + 7, y), at(x, y + 7), at(x - 7, y)};
            Polygon4(diamond, 4);
        }
        if (ValidPosition(_active.mark2Lon, _active.mark2Lat)) {
            const float x = (_active.mark2Lon - _lonMin) / _active.lonSpan * _active.width;
            const float y = (_active.mark2Lat - _latMin) / _active.latSpan * _active.height;
            const POINT star[] = {at(x, y - 7), at(x + 3, y - 3), at(x + 7, y), at(x + 3, y + 3),
                                  at(x, y + 7), at(x - 3, y + 3), at(x - 7, y), at(x - 3, y - 3)};
            Polygon4(star, 8);
        }
    }
    // The old brush goes back first, so neither created brush is still selected into the context
    // when it is deleted.
    SelectObject(_dc, oldBrush);
    SelectObject(_dc, oldPen);
    if (callerBrush != nullptr)
        DeleteObject(callerBrush);
    if (markBrush != nullptr)
        DeleteObject(markBrush);
    if (oldBitmap != nullptr)
        SelectObject(_dc, oldBitmap);
    // Replaces _pixels with the bitmap's contents, markers included.
    const LONG read = GetBitmapBits(_bitmap, static_cast<LONG>(_imageBytes), _pixels.get());
    if (static_cast<std::size_t>(read) != _imageBytes)
        std::printf("CKalvexGeoDrawActive::OnRunning() 2 GetBitmapBits error len %ull  %ull\n",
                    static_cast<unsigned>(read), static_cast<unsigned>(_imageBytes));
}

void CGeoMapRenderer::SetOpaque()
{
    uint8_t* p = _pixels.get();
    // Every fourth byte, from index 3 on, is alpha.
    for (std::size_t i = 3; i < _imageBytes; i += 4)
        p[i] = 255;
}

void CGeoMapRenderer::RotateWholeWorld()
{
    const GeoDrawRequest& r = _active;
    // Only an exactly whole-world view (360 × 180) with a shift is rotated.
    if (!(r.lonSpan == 360.0f && r.latSpan == 180.0f && (r.lonShift != 0.0f || r.latShift != 0.0f)))
        return;
    // Example: with height 360 and _shiftRows 90, rows 90..359 become rows 0..269 and rows 0..89
    // move to the bottom.
    uint8_t* p = _pixels.get();
    // Rows shiftRows .. height - 1 to the top.
    std::rotate(p, p + static_cast<std::size_t>(_shiftRows) * _rowBytes, p + _imageBytes);
    // A zero shift or a whole row would leave every row as it is.
    if (_shiftBytes == 0 || _shiftBytes >= _rowBytes)
        return;
    for (int y = 0; y < r.height; ++y) {
        uint8_t* row = p + static_cast<std::size_t>(y) * _rowBytes;
        // Moves pixel _shiftBytes / 4 to the start of the row, rotating it left.
        std::rotate(row, row + _shiftBytes, row + _rowBytes);
    }
}
