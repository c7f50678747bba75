/*
 * Helpers for filling a GeoDrawRequest: equality over every field, degree conversion of stored
 * positions, the palette key tables and the colour range of the shown field.
 */
#include "geo/map/GeoDrawRequest.h"

#include <cmath>

namespace {

// Each key is r, g, b, a in 0..255; the tables are static, so requests can compare keyColors as an
// address.
const float kGreenToRed[4][4] = {{0, 0, 0, 255}, {0, 178, 0, 255}, {255, 255, 0, 255}, {255, 0, 0, 255}};
const float kBlueToRed[5][4] = {
    {0, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {255, 0, 0, 255}, {128, 0, 0, 255}};

}  // namespace

bool GeoDrawRequest::operator==(const GeoDrawRequest& o) const
{
    // Floats are compared exactly and keyColors by address, so equal scales from different tables
    // count as different.
    return width == o.width && height == o.height && gridRows == o.gridRows && gridCols == o.gridCols &&
           latCenter == o.latCenter && lonCenter == o.lonCenter && latSpan == o.latSpan && lonSpan == o.lonSpan &&
           lonShift == o.lonShift && latShift == o.latShift && homeLon == o.homeLon && homeLat == o.homeLat &&
           markLon == o.markLon && markLat == o.markLat && projection == o.projection && table == o.table &&
           keyColors == o.keyColors && keyCount == o.keyCount && valueMin == o.valueMin &&
           valueMax == o.valueMax && background == o.background && showCallers == o.showCallers &&
           mark2Lon == o.mark2Lon && mark2Lat == o.mark2Lat;
}

float DmsLongitude(const DmsPosition& p)
{
    // Example: 12° 30' 36" gives 12 + 0.5 + 0.01 = 12.51, and -12.51 for 'W'. Any other hemisphere
    // letter stays positive.
    const float v = static_cast<float>(p.nLonDegrees) + static_cast<float>(p.nLonMinutes) / 60.0f +
                    p.fLonSeconds / 3600.0f;
    return p.cLonHemisphere == 'W' ? -v : v;
}

float DmsLatitude(const DmsPosition& p)
{
    const float v = static_cast<float>(p.nLatDegrees) + static_cast<float>(p.nLatMinutes) / 60.0f +
                    p.fLatSeconds / 3600.0f;
    return p.cLatHemisphere == 'S' ? -v : v;
}

void GeoPaletteKeys(int paletteChoice, const float (**keys)[4], int* keyCount)
{
    if (paletteChoice == 1) {
        *keys = kGreenToRed;
        *keyCount = 4;
    } else {
        *keys = kBlueToRed;
        *keyCount = 5;
    }
}

// Example: 9 MHz gives 81 × 1e12 / 81 = 1e12, and Nmf2ToFof2 returns 9e-6 × sqrt(1e12) = 9 again.
float Fof2ToNmf2(float fof2) { return fof2 * fof2 * 1e12f / 81.0f; }

double Nmf2ToFof2(double nmf2) { return 9e-6 * std::sqrt(nmf2); }

void GeoFieldRange(int shownField, const double ranges[6], float* valueMin, float* valueMax)
{
    // ranges holds a min/max pair per field: [0,1] TEC, [2,3] the foF2 bounds, [4,5] HmF2.
    switch (shownField) {
    case 0:
        *valueMin = static_cast<float>(ranges[0]);
        *valueMax = static_cast<float>(ranges[1]);
        break;
    case 1:
        *valueMin = Fof2ToNmf2(static_cast<float>(ranges[2]));
        *valueMax = Fof2ToNmf2(static_cast<float>(ranges[3]));
        break;
    case 2:
        *valueMin = static_cast<float>(ranges[4]);
        *valueMax = static_cast<float>(ranges[5]);
        break;
    default:
        *valueMin = 0.0f;
        *valueMax = 100.0f;
        break;
    }
}
