// View arithmetic of the geo plot (pan, rectangle and wheel zoom, pick
// radius) and the mouse state machine on plain inputs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "geo/plot/AppGuiGEOplot.h"

namespace {

// Wraps a value whose integer part left -limit..limit by 2 x limit.
float Wrap(float v, float limit)
{
    // Shifts by one full period only when the integer part, truncated toward zero, lies beyond the
    // limit. With limit 180, -180.5 has integer part -180 and stays as it is, while -181.2 becomes
    // 178.8; a value more than one period out is still out after the single shift.
    const float t = std::trunc(v);
    if (t < -limit)
        return v + 2.0f * limit;
    if (t > limit)
        return v - 2.0f * limit;
    return v;
}

// Clamps only when the truncated integer part is outside, so with limit 180 the value 180.7 passes
// unchanged while 181 becomes 180.
float ClampByInteger(float v, float limit)
{
    const float t = std::trunc(v);
    if (t < -limit)
        return -limit;
    if (t > limit)
        return limit;
    return v;
}

float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

}  // namespace

// Euclidean distance in degrees times the square root of two, with no wrap at the date line:
// differences of 3 and 4 give sqrt(18 + 32), about 7.07.
float AppGuiGEOplot::PointDistance(GeoLonLat a, GeoLonLat b)
{
    const float dl = a.lon - b.lon, dp = a.lat - b.lat;
    return std::sqrt(2.0f * dl * dl + 2.0f * dp * dp);
}

// Takes the entry whose ratio is nearest to the shown fraction of 360 degrees, and a tie keeps the
// earlier entry. A span of 144 gives ratio 0.4, nearest 0.5, so the radius is 1.0; the full world
// gives 4.0.
void AppGuiGEOplot::UpdatePickRadius()
{
    static const float kRatio[] = {1.0f, 0.8f, 0.75f, 0.5f, 0.25f};
    static const float kRadius[] = {4.0f, 3.0f, 2.0f, 1.0f, 0.5f};
    const float ratio = viewLonSpan / 360.0f;
    int best = 0;
    for (int i = 1; i < 5; ++i)
        if (std::fabs(kRatio[i] - ratio) < std::fabs(kRatio[best] - ratio))
            best = i;
    pickRadius = kRadius[best];
}

// Maps linearly inside the w by h image at imageOrigin, with latitude falling as screen y grows.
// The result still holds the shifts, which callers subtract themselves; a zero or negative size
// yields the west or north edge.
GeoLonLat AppGuiGEOplot::ScreenToMap(ImVec2 p, float w, float h) const
{
    const float west = viewLonCenter - viewLonSpan / 2.0f;
    const float north = viewLatCenter + viewLatSpan / 2.0f;
    GeoLonLat m;
    m.lon = w > 0.0f ? west + (p.x - imageOrigin.x) / w * viewLonSpan : west;
    m.lat = h > 0.0f ? north - (p.y - imageOrigin.y) / h * viewLatSpan : north;
    return m;
}

// Pixels become degrees through the texture size, and y is negated because screen y grows
// downward: dx 10 on a 720 pixel texture over 360 degrees is 5 degrees. The redraw request and the
// true result come even when the move is refused.
bool AppGuiGEOplot::OnDragMove(int dx, int dy)
{
    const float dLon = static_cast<float>(dx) / textureWidth * viewLonSpan;
    const float dLat = -(static_cast<float>(dy) / textureHeight * viewLatSpan);
    // When either span covers the whole world, the drag moves the wrapped shifts instead of the
    // center, and is refused only when the latitude shift would pass half the latitude span.
    if (viewLonSpan == 360.0f || viewLatSpan == 180.0f) {
        if (!(dLat + viewLatShift > viewLatSpan / 2.0f || dLat + viewLatShift < -viewLatSpan / 2.0f)) {
            viewLatShift = Wrap(viewLatShift + dLat, 90.0f);
            viewLonShift = Wrap(viewLonShift + dLon, 180.0f);
        }
    } else {
        // The center moves against the drag so that the map follows the pointer. The move is taken
        // only if the whole view stays inside the world, and the east and north tests are
        // half-open.
        const float lon = viewLonCenter - dLon, lat = viewLatCenter - dLat;
        const bool lonOk = lon >= viewLonSpan / 2.0f - 180.0f && lon < 180.0f - viewLonSpan / 2.0f;
        const bool latOk = lat >= viewLatSpan / 2.0f - 90.0f && lat < 90.0f - viewLatSpan / 2.0f;
        if (lonOk && latOk) {
            viewLonCenter = lon;
            viewLatCenter = lat;
        }
    }
    redrawRequest = 1;
    return true;
}

bool AppGuiGEOplot::OnRectZoom(GeoLonLat a, GeoLonLat b)
{
    // Corners are clamped and the center loses the current shifts and is wrapped, then it is
    // pushed back until the whole rectangle fits. Longitudes -10 and 30 with no shift give center
    // 10 and span 40.
    a.lon = ClampByInteger(a.lon, 180.0f);
    b.lon = ClampByInteger(b.lon, 180.0f);
    a.lat = ClampByInteger(a.lat, 90.0f);
    b.lat = ClampByInteger(b.lat, 90.0f);
    float cLon = Wrap((a.lon + b.lon) / 2.0f - viewLonShift, 180.0f);
    const float sLon = std::fabs(b.lon - a.lon);
    float cLat = Wrap((a.lat + b.lat) / 2.0f - viewLatShift, 90.0f);
    const float sLat = std::fabs(b.lat - a.lat);
    if (cLon - sLon / 2.0f < -180.0f)
        cLon = sLon / 2.0f - 180.0f;
    if (cLon + sLon / 2.0f > 180.0f)
        cLon = 180.0f - sLon / 2.0f;
    if (cLat - sLat / 2.0f < -90.0f)
        cLat = sLat / 2.0f - 90.0f;
    if (cLat + sLat / 2.0f > 90.0f)
        cLat = 90.0f - sLat / 2.0f;
    // A rectangle under 2 degrees wide changes nothing and returns false.
    if (sLon < 2.0f) {
        std::printf("AppGuiGEOplot::OnRectZoom Reset min ZOOM\n");
        return false;
    }
    viewLonShift = viewLatShift = 0.0f;
    viewLonSpan = sLon;
    viewLatSpan = sLat;
    viewLonCenter = cLon;
    viewLatCenter = cLat;
    UpdatePickRadius();
    redrawRequest = 1;
    return true;
}

void AppGuiGEOplot::OnWheelZoom(GeoLonLat c, double factor)
{
    // Each edge moves to c plus g times its distance from c. From the full world with c at
    // longitude 90 and g 0.75, the edges land at 157.5 and -112.5, giving center 22.5 and span
    // 270. A view that leaves the world is retried, up to 11 times.
    double g = factor;
    const float east = viewLonCenter + viewLonSpan / 2.0f, west = viewLonCenter - viewLonSpan / 2.0f;
    const float north = viewLatCenter + viewLatSpan / 2.0f, south = viewLatCenter - viewLatSpan / 2.0f;
    float lonSpan = viewLonSpan, latSpan = viewLatSpan, lonC = viewLonCenter, latC = viewLatCenter;
    bool fitted = false;
    for (int tries = 0; tries < 11; ++tries) {
        lonSpan = static_cast<float>(g * viewLonSpan);
        latSpan = static_cast<float>(g * viewLatSpan);
        lonC = static_cast<float>(((c.lon + g * (east - c.lon)) + (c.lon + g * (west - c.lon))) / 2.0) - viewLonShift;
        latC = static_cast<float>(((c.lat + g * (north - c.lat)) + (c.lat + g * (south - c.lat))) / 2.0) -
               viewLatShift;
        lonC = Wrap(lonC, 180.0f);
        latC = Wrap(latC, 90.0f);
        if (lonSpan < 2.0f) {
            lonSpan = 2.0f;
            latSpan = 1.0f;
            lonC = viewLonCenter;
            latC = viewLatCenter;
            fitted = true;
            break;
        }
        if (lonC - lonSpan / 2.0f < -180.0f || lonC + lonSpan / 2.0f > 180.0f || latC - latSpan / 2.0f < -90.0f ||
            latC + latSpan / 2.0f > 90.0f) {
            // Squaring drives a zoom-in factor toward 1e-5 and a zoom-out factor upward, so each
            // retry zooms further in the same direction; past 100 it also doubles.
            g = std::max(1e-5, g * g);
            if (g > 100.0)
                g *= 2.0;
            continue;
        }
        fitted = true;
        break;
    }
    if (!fitted)
        std::printf("AppGuiGEOplot::OnWheelZoom ERRORE CICLI ZOOM WHEEL!\n");
    // No fit, or a span beyond the world, resets to the whole world centered at zero.
    if (latSpan > 180.0f || lonSpan > 360.0f || !fitted) {
        lonC = latC = 0.0f;
        lonSpan = 360.0f;
        latSpan = 180.0f;
    }
    viewLonShift = viewLatShift = 0.0f;
    viewLonCenter = lonC;
    viewLatCenter = latC;
    viewLonSpan = lonSpan;
    viewLatSpan = latSpan;
    UpdatePickRadius();
    redrawRequest = 1;
}

// Wheel input counts only while hovered and with no active button. Zooming in recenters on the
// pointer and stores wheelCenter; zooming out reuses the last stored center. Other input drives
// mouseState: 0 idle, 1 left drag, 3 shift-left rectangle, 4 shift-right zoom out, and any other
// value returns to 0.
void AppGuiGEOplot::MouseStep(const GeoMouseInput& in, float w, float h)
{
    if (in.hovered && in.wheel != 0.0f && !in.active) {
        if (in.wheel > 0.0f) {
            wheelCenter = ScreenToMap(in.mouse, w, h);
            OnWheelZoom(wheelCenter, 0.75);
            ++zoomLevel;
        } else {
            --zoomLevel;
            OnWheelZoom(wheelCenter, 1.3333334);
        }
        return;
    }
    const bool left = in.active && in.leftDown;
    const bool right = in.active && in.rightDown;
    const bool shift = in.active && in.shift;
    switch (mouseState) {
    case 0: {
        if (left) {
            pressPos = lastDragPos = in.clickPosLeft;
            zoomRectVisible = 0;
            mouseState = shift ? 3 : 1;
        } else if (right) {
            pressPos = lastDragPos = in.clickPosRight;
            zoomRectVisible = 0;
            if (shift) {
                mouseState = 4;
            } else {
                // The shifts are cleared first because OnRectZoom subtracts them; the world
                // corners give center 0 and spans 360 by 180.
                viewLonShift = viewLatShift = 0.0f;
                zoomLevel = 0;
                OnRectZoom(GeoLonLat{-180.0f, -90.0f}, GeoLonLat{180.0f, 90.0f});
            }
        }
        mousePos = in.mouse;
        if (in.mouse.x > imageOrigin.x && in.mouse.x < imageOrigin.x + w && in.mouse.y > imageOrigin.y &&
            in.mouse.y < imageOrigin.y + h) {
            const GeoLonLat m = ScreenToMap(in.mouse, w, h);
            cursorLon = m.lon - viewLonShift;
            cursorLat = m.lat - viewLatShift;
            cursorPixel = ImVec2(in.mouse.x - imageOrigin.x - viewLonShift / viewLonSpan * textureWidth,
                                 in.mouse.y - imageOrigin.y - viewLatShift / viewLatSpan * textureHeight);
        } else {
            cursorLon = cursorLat = kGeoNoPosition;
        }
        // A corner of (0, 0) marks that no rectangle was drawn, and state 3 tests for it on
        // release.
        if (!shift)
            zoomRectCorner = ImVec2(0, 0);
        break;
    }
    case 1: {
        const int dx = static_cast<int>(in.mouse.x - pressPos.x);
        const int dy = static_cast<int>(in.mouse.y - pressPos.y);
        if (!left) {
            mouseState = 0;
            // A release without a whole-pixel move selects the hovered caller. PickHovered zeroes
            // hoveredCaller, so an empty name means that none is hovered.
            if (dx == 0 && dy == 0 && hoveredCaller.caller[0] != '\0' && tableMode == 0)
                SelectCaller(hoveredCaller, hoveredCallerIndex);
        } else if ((in.mouse.x != pressPos.x || in.mouse.y != pressPos.y) &&
                   (in.mouse.x != lastDragPos.x || in.mouse.y != lastDragPos.y)) {
            // Only projection 0 pans, but lastDragPos advances either way, so each step passes the
            // delta since the previous step.
            if (projection == 0)
                OnDragMove(static_cast<int>(in.mouse.x - lastDragPos.x), static_cast<int>(in.mouse.y - lastDragPos.y));
            lastDragPos = in.mouse;
        }
        break;
    }
    case 3:
        if (left && shift) {
            if (std::fabs(in.mouse.x - pressPos.x) < 2.0f)
                break;
            dragCurrent = in.mouse;
            const float dx = std::fabs(pressPos.x - in.mouse.x), dy = std::fabs(pressPos.y - in.mouse.y);
            float rw, rh;
            // Width to height stays 2:1 and follows the smaller extent: dx 100 and dy 30 give 60
            // by 30, while dx 40 and dy 30 give 40 by 20.
            if (dx >= 2.0f * dy) {
                rw = 2.0f * dy;
                rh = dy;
            } else {
                rw = dx;
                rh = dx / 2.0f;
            }
            zoomRectCorner = ImVec2(pressPos.x + Sign(in.mouse.x - pressPos.x) * rw,
                                    pressPos.y + Sign(in.mouse.y - pressPos.y) * rh);
            zoomRectVisible = 1;
        } else {
            const GeoLonLat a = ScreenToMap(pressPos, w, h);
            if (zoomRectCorner.x == 0.0f && zoomRectCorner.y == 0.0f)
                OnWheelZoom(a, 0.75);
            else
                OnRectZoom(a, ScreenToMap(zoomRectCorner, w, h));
            mouseState = 0;
            zoomRectVisible = 0;
        }
        break;
    case 4:
        if (!(right && shift)) {
            OnWheelZoom(ScreenToMap(pressPos, w, h), 1.3333334);
            mouseState = 0;
            zoomRectVisible = 0;
        }
        break;
    default:
        mouseState = 0;
        break;
    }
}

// Clears the hover, then, once the table wait succeeds, finds the nearest caller closer than the
// incoming best, and a link only if it is strictly nearer still. A found link replaces the caller
// with the caller of the same id, or with none. Returns the smallest distance, or best unchanged.
float AppGuiGEOplot::PickHovered(float best, bool* linkFound)
{
    *linkFound = false;
    hoveredCallerIndex = -1;
    std::memset(&hoveredCaller, 0, sizeof(hoveredCaller));
    if (callerTable == nullptr)
        return best;
    if (WaitWithTimeout(callerTable) != 0) {
        std::printf("AppGuiGEOplot::ViewTooltipOnGeo %d. Wait Semaphoro timeout error.\n",
                    static_cast<int>(channelIndex));
        return best;
    }
    const GeoLonLat cursor{cursorLon, cursorLat};
    const auto& callers = callerTable->callers;
    for (std::size_t i = 0; i < callers.size(); ++i) {
        const float d = PointDistance(GeoLonLat{callers[i].longitude, callers[i].latitude}, cursor);
        if (d < best) {
            best = d;
            hoveredCaller = callers[i];
            hoveredCallerIndex = static_cast<int32_t>(i);
        }
    }
    for (const WsjtxLocatorLink& l : callerTable->links) {
        const float d = PointDistance(GeoLonLat{l.longitude, l.latitude}, cursor);
        if (d < best) {
            best = d;
            hoveredLink = l;
            *linkFound = true;
        }
    }
    if (*linkFound) {
        hoveredCallerIndex = -1;
        std::memset(&hoveredCaller, 0, sizeof(hoveredCaller));
        for (std::size_t i = 0; i < callers.size(); ++i)
            if (callers[i].id == hoveredLink.id) {
                hoveredCaller = callers[i];
                hoveredCallerIndex = static_cast<int32_t>(i);
                break;
            }
    }
    WsjtxReleaseTable(callerTable);
    return best;
}
