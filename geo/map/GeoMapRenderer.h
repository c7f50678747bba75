// Off-screen rendering of one map image of a geo plot: the forecast field
// of the view coloured through the colour scale, the world map as a land
// layer blended in at one quarter, the home, WSJT-X and highlight markers,
// and the rotation of a whole-world view. The result is an RGBA image whose
// first row is the southern edge of the view.
//
// The field is written as packed colour-scale entries (red in the low
// byte); the land layer and the markers go through the GDI-named layer,
// whose bitmaps hold blue, green, red: the fixed drawing colours therefore
// show with red and blue exchanged in the finished image.
//
// Used by one thread at a time (the drawing worker, or a test).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geo/map/GeoDrawRequest.h"
#include "ui/plot/ColorScale.h"
#include "platform/gdi/WinGdi.h"

struct GeoPolygon;
struct WsjtxCallerTable;

// Fixed drawing colours (GDI values).
constexpr COLORREF kGeoLandBrush = 0xB4B4B4;
constexpr COLORREF kGeoMapPen = 0x2D462D;
constexpr COLORREF kGeoHomeBrush = 0xE0E0E0;
constexpr COLORREF kGeoHomePen = 0x707070;
constexpr COLORREF kGeoCallerBrush = 0xFF9933;
constexpr COLORREF kGeoCallerPen = 0x7F4C19;
constexpr COLORREF kGeoMarkBrush = 0xFFFF00;
constexpr COLORREF kGeoMarkPen = 0x7F7F00;
constexpr COLORREF kGeoFillBrush = 0xFF6464;

class CGeoMapRenderer {
public:
    CGeoMapRenderer(WsjtxCallerTable* callerTable, const std::vector<GeoPolygon>* polygons);
    ~CGeoMapRenderer();
    CGeoMapRenderer(const CGeoMapRenderer&) = delete;
    CGeoMapRenderer& operator=(const CGeoMapRenderer&) = delete;

    // The images at their largest size, the drawing context and the fixed
    // brushes and pens. False when any is missing.
    bool Allocate();
    void Release();
    bool Allocated() const { return _pixels != nullptr; }

    // Takes a request and its grid (rows x cols values): a new bitmap of the
    // request's size, the view's south and west edges and the rotation of a
    // whole-world view. False for a size outside 1..2000 or without a bitmap.
    bool Begin(const GeoDrawRequest& request, const float* grid);
    // The whole drawing of the taken request into the working image.
    void Render();

    // Steps of Render, in order (public for tests).
    void DrawField();       // coloured field rows
    void DrawLandLayer();   // background plus world map, read back into the layer
    void BlendLayer();      // (3 x field + layer) / 4 on the first three bytes
    void DrawMarkers();     // home, callers and links, the two marks
    void SetOpaque();       // fourth byte 255
    void RotateWholeWorld();

    const uint8_t* Pixels() const { return _pixels.get(); }
    std::size_t ImageBytes() const { return _imageBytes; }
    const GeoDrawRequest& Active() const { return _active; }
    // Callers or links skipped because the caller table stayed busy.
    int TableTimeouts() const { return _tableTimeouts; }

    // Image position of a point: x = (lon - west) / lonSpan x width,
    // y = (lat - south) / latSpan x height, truncated.
    POINT ToPixel(float lon, float lat) const;

private:
    void Polygon4(const POINT* pts, int n);
    void DrawCallers();

    WsjtxCallerTable* _callerTable;
    const std::vector<GeoPolygon>* _polygons;
    GeoDrawRequest _active;
    std::vector<float> _grid;
    float _latMin = 0, _lonMin = 0;
    ColorScale _scale;
    std::size_t _imageBytes = 0;
    std::unique_ptr<uint8_t[]> _pixels, _layer;
    std::vector<float> _row, _rotated;
    HBITMAP _bitmap = nullptr;
    HDC _dc = nullptr;
    HBRUSH _landBrush = nullptr, _homeBrush = nullptr, _fillBrush = nullptr;
    HPEN _mapPen = nullptr, _homePen = nullptr, _callerPen = nullptr, _markPen = nullptr;
    BITMAPINFO _header{};
    std::size_t _rowBytes = 0;
    int _shiftRows = 0;
    std::size_t _shiftBytes = 0;
    int _tableTimeouts = 0;
};
