// One drawing of a geo plot's map: the image size, the view rectangle, the
// home position, the two highlighted marks, the colour scale of the field
// and the layers to draw. The plot fills it from its members each frame
// (MakeGeoDrawRequest); the drawing worker renders it.
#pragma once

#include <cstdint>

#include "base/DmsPosition.h"

constexpr int kGeoImageMax = 2000;                       // pixels, either direction
constexpr std::size_t kGeoImageBytesMax = std::size_t{kGeoImageMax} * kGeoImageMax * 4;
constexpr float kGeoNoPosition = -361.0f;

struct GeoDrawRequest {
    int width = -1;            // whole pixels, 1..2000
    int height = -1;
    int gridRows = 0;          // 364
    int gridCols = 0;          // 360
    float latCenter = 0, lonCenter = 0;
    float latSpan = 0, lonSpan = 0;
    float lonShift = 0, latShift = 0;   // whole-world rotation
    float homeLon = 0, homeLat = 0;     // west and south negative
    float markLon = kGeoNoPosition, markLat = kGeoNoPosition;
    int projection = 0;        // 0 rectangular, 1 azimuthal (field only)
    int table = 0;             // 0 WSJT-X, 1 broadcast list, 2 memories
    const float (*keyColors)[4] = nullptr;   // r g b a 0..255; static tables
    int keyCount = 0;
    float valueMin = 0, valueMax = 0;   // colour range in grid units
    int background = 0;        // grey level of the land layer's background
    uint8_t showCallers = 0;
    float mark2Lon = kGeoNoPosition, mark2Lat = kGeoNoPosition;

    // Field by field; the key colours compared as a pointer.
    bool operator==(const GeoDrawRequest& o) const;
    bool operator!=(const GeoDrawRequest& o) const { return !(*this == o); }
};

// Degrees of a stored position: degrees + minutes / 60 + seconds / 3600,
// negated for 'W' (longitude) and 'S' (latitude).
float DmsLongitude(const DmsPosition& p);
float DmsLatitude(const DmsPosition& p);

// Key colours of the field scale by the stored palette choice: 1 ("Green to
// Red") the black-green-yellow-red scale of four keys; any other value the
// black-blue-yellow-red-dark red scale of five keys.
void GeoPaletteKeys(int paletteChoice, const float (**keys)[4], int* keyCount);

// Colour range in grid units for the shown field: 0 TEC (TECu), 1 the NmF2
// values of the foF2 bounds (MHz), f^2 x 1e12 / 81 in single precision,
// 2 HmF2 (km), anything else 0..100.
void GeoFieldRange(int shownField, const double ranges[6], float* valueMin, float* valueMax);

// NmF2 (m-3) to the critical frequency foF2 (MHz) and back.
double Nmf2ToFof2(double nmf2);
float Fof2ToNmf2(float fof2);
