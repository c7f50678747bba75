/*
 * Fits the map at 1:1 for projection 1, otherwise 2:1, shrinking it to leave 250 pixels for the
 * tables. Any width left over goes to the lookup forms. Example: width 1000, height 600, forms
 * beside: w 825, h 412.5 is capped to 350, so w is 700 and the forms get 300, which counts as
 * narrow.
 */
#include "channel/geo/GeoPlotterLayout.h"

GeoPlotterLayout ComputeGeoPlotterLayout(float availWidth, float availHeight, int projection, bool lookupBeside)
{
    GeoPlotterLayout l;
    const float aspect = projection == 1 ? 1.0f : 2.0f;
    float w = availWidth;
    if (lookupBeside)
        w -= 175.0f;
    float h = w / aspect;
    if (h > availHeight - 250.0f) {
        h = availHeight - 250.0f;
        w = h * aspect;
    }
    l.mapWidth = w;
    l.mapHeight = h;
    l.lookupWidth = 175.0f;
    if (lookupBeside && availWidth - w > 175.0f)
        l.lookupWidth = availWidth - w;
    l.lookupNarrow = l.lookupWidth < 350.0f;
    return l;
}

bool GeoWindowOutsideMain(float x, float y, int mainWidth, int mainHeight)
{
    return x > static_cast<float>(mainWidth) || y > static_cast<float>(mainHeight);
}
