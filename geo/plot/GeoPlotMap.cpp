// The map item of the Geo Plotter window: the texture, the mouse read into
// the view's state machine (GeoPlotView.cpp), the zoom rectangle and the
// hover tooltips with their lookup requests.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/AppFormat.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "ui/ImGuiCompat.h"

void AppGuiGEOplot::DrawMap(ImVec2 uv0, ImVec2 uv1, ImVec4 tint, ImVec4 border)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return;
    // The image's top-left corner is kept in imageOrigin because ViewTooltipOnGeo, called at the
    // end of this method, measures the tooltip edges from it.
    imageOrigin = ImGui::GetCursorScreenPos();
    const bool framed = border.w > 0.0f;
    // A border widens the item by 2 pixels so the 1-pixel frame sits around the image, which is
    // then inset by 1 on every side and still covers exactly shownSize.
    const ImVec2 extra = framed ? ImVec2(2, 2) : ImVec2(0, 0);
    const ImRect bb(imageOrigin, ImVec2(imageOrigin.x + shownSize.x + extra.x, imageOrigin.y + shownSize.y + extra.y));
    // ItemSize runs before ItemAdd so the layout advances by the full box even when ItemAdd
    // returns false for a clipped item and the method returns early.
    ImGui::ItemSize(bb);
    const ImGuiID id = window->GetID("GeoPlotter");
    if (!ImGui::ItemAdd(bb, id))
        return;
    bool hovered = false, held = false;
    // Pressing the left, right or middle button makes this item active, and OnMouse reads that
    // through IsItemActive; the hovered and held flags filled here are not read again.
    ImGui::ButtonBehavior(bb, id, &hovered, &held,
                          ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                              ImGuiButtonFlags_MouseButtonMiddle);
    ImDrawList* dl = window->DrawList;
    // The integer texture id is widened through intptr_t so it can fill the pointer-sized
    // ImTextureID.
    const ImTextureID texture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(textureId));
    if (framed) {
        dl->AddRect(bb.Min, bb.Max, ImGui::GetColorU32(border), 0.0f);
        dl->AddImage(texture, ImVec2(bb.Min.x + 1, bb.Min.y + 1), ImVec2(bb.Max.x - 1, bb.Max.y - 1), uv0, uv1,
                     ImGui::GetColorU32(tint));
    } else {
        dl->AddImage(texture, bb.Min, bb.Max, uv0, uv1, ImGui::GetColorU32(tint));
    }
    // The mouse is handled after the image is drawn but before the zoom rectangle, so the
    // rectangle uses the press and drag points updated in this frame.
    OnMouse(shownSize.x, shownSize.y);
    if (zoomRectVisible != 0) {
        // Two outlines both start at the press point: a yellow one to zoomRectCorner and a faint
        // white one to the current drag point.
        dl->AddRect(pressPos, zoomRectCorner, IM_COL32(255, 255, 0, 81));
        dl->AddRect(pressPos, dragCurrent, IM_COL32(255, 255, 255, 25));
    }
    ViewTooltipOnGeo(dl);
}

void AppGuiGEOplot::OnMouse(float w, float h)
{
    ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsItemHovered();
    // Not const, because a wheel notch below can end the active state for this frame.
    bool active = ImGui::IsItemActive();
    if (hovered || active)
        ImGuiCompat::ClaimMouseWheel();
    GeoMouseInput in;
    in.mouse = io.MousePos;
    in.clickPosLeft = io.MouseClickedPos[ImGuiMouseButton_Left];
    in.clickPosRight = io.MouseClickedPos[ImGuiMouseButton_Right];
    in.hovered = hovered;
    in.wheel = ImGuiCompat::ItemMouseWheel(appGuiSettings.bInvertMouseWheel);
    // A wheel notch while the map is held clears the active item, and the notch is dropped for
    // this frame, so MouseStep never gets a drag and a wheel step together; the next notch arrives
    // with the map inactive.
    if (hovered && in.wheel != 0.0f && active) {
        ImGui::ClearActiveID();
        active = false;
        in.wheel = 0.0f;
    }
    in.active = active;
    // Buttons and Shift only count while the item is active, so a button held over the map after a
    // press elsewhere drives nothing.
    in.leftDown = active && io.MouseDown[ImGuiMouseButton_Left];
    in.rightDown = active && io.MouseDown[ImGuiMouseButton_Right];
    in.shift = active && io.KeyShift;
    MouseStep(in, w, h);
}

namespace {

// One tooltip: its text lines, the width of the box in pixels, and the background alpha from 0 to
// 255, where 255 keeps the style's own window alpha.
struct TooltipBox {
    std::vector<std::string> lines;
    float width = 0.0f;
    int alpha = 255;
};

// A box right of the cursor (left or above it where it would leave the image).
void DrawBox(ImDrawList* dl, const TooltipBox& box, ImVec2 cursor, ImVec2 imageMin, ImVec2 imageMax)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float lineHeight = ImGui::GetFontSize() + style.ItemSpacing.y;
    const float height = lineHeight * static_cast<float>(box.lines.size());
    ImVec2 p(cursor.x + 2.0f * style.ItemSpacing.x, cursor.y);
    // The box flips to the left of the cursor when it would pass the right edge of the image, and
    // it rises above the cursor when it would pass the bottom edge; there is no check against the
    // left or top edges.
    if (p.x + box.width > imageMax.x)
        p.x = cursor.x - 2.0f * style.ItemSpacing.x - box.width;
    if (p.y + height > imageMax.y)
        p.y = cursor.y - height;
    (void)imageMin;
    ImVec4 bg = style.Colors[ImGuiCol_WindowBg];
    if (box.alpha != 255)
        bg.w = box.alpha / 255.0f;
    dl->AddRectFilled(p, ImVec2(p.x + box.width, p.y + height), ImGui::GetColorU32(bg));
    ImVec4 text = style.Colors[ImGuiCol_Text];
    // Text is always fully opaque, even when the background has been made partly transparent.
    text.w = 1.0f;
    for (std::size_t i = 0; i < box.lines.size(); ++i) {
        const std::string& l = box.lines[i];
        dl->AddText(ImVec2(p.x + style.ItemSpacing.x / 2.0f, p.y + lineHeight * static_cast<float>(i)),
                    ImGui::GetColorU32(text), l.c_str(), l.c_str() + l.size());
    }
}

std::string DmsLine(int degrees, int minutes, float seconds, char hemisphere)
{
    char b[48];
    // Degrees are padded to 3 characters and minutes to 2, and seconds are rounded with no
    // decimals to 2 digits, so 3.6 seconds prints as 04.
    std::snprintf(b, sizeof(b), "%3d\xC2\xB0%2d'%02.0f\"%c", degrees, minutes, seconds, hemisphere);
    return b;
}

TooltipBox NamedPositionBox(const char* name, std::size_t nameSize, float lon, float lat)
{
    TooltipBox box;
    // strnlen bounds the name by its field size, so a name that fills the whole field without a
    // terminator still stops inside the field.
    box.lines.emplace_back(name, strnlen(name, nameSize));
    const DmsPosition p = LonLatToDms(lon, lat);
    // Latitude goes on the line under the name, then longitude.
    box.lines.push_back(DmsLine(p.nLatDegrees, p.nLatMinutes, p.fLatSeconds, p.cLatHemisphere));
    box.lines.push_back(DmsLine(p.nLonDegrees, p.nLonMinutes, p.fLonSeconds, p.cLonHemisphere));
    // Only the name line is measured, and the width never goes below 80 pixels, which leaves room
    // for the two position lines.
    box.width = std::max(80.0f, ImGui::CalcTextSize(box.lines[0].c_str()).x + ImGui::GetStyle().ItemSpacing.x);
    return box;
}

std::string Field(const char* label, const char* value, std::size_t size)
{
    // The value is cut at its first NUL or at size bytes, whichever comes first.
    return std::string(label) + std::string(value, strnlen(value, size));
}

}  // namespace

void AppGuiGEOplot::ViewTooltipOnGeo(ImDrawList* dl)
{
    // Nothing is drawn only when both coordinates hold kGeoNoPosition.
    if (cursorLon == kGeoNoPosition && cursorLat == kGeoNoPosition)
        return;
    const AppGuiSettings& s = appGuiSettings;
    const GeoLonLat cursor{cursorLon, cursorLat};
    const GeoLonLat home{DmsLongitude(s.homePosition), DmsLatitude(s.homePosition)};
    // h is the cursor's distance from the home position, and m is its distance from the marked
    // caller; both are compared with pickRadius below.
    const float h = PointDistance(home, cursor);
    const float m = PointDistance(GeoLonLat{markCaller.longitude, markCaller.latitude}, cursor);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const ImVec2 imageMax(imageOrigin.x + shownSize.x, imageOrigin.y + shownSize.y);
    float best = h;
    bool link = false;
    bool picked = false;
    if (tableMode == 0) {
        // In the WSJT-X table PickHovered gives the nearest distance and sets link when that
        // nearest item is a link; picked then means a caller or a link is under the cursor.
        best = PickHovered(h, &link);
        picked = hoveredCallerIndex >= 0 || link;
    }
    if ((tableMode == 1 || tableMode == 2) && m < pickRadius)
        DrawBox(dl, NamedPositionBox(markCaller.name, sizeof(markCaller.name), markCaller.longitude, markCaller.latitude),
                mouse, imageOrigin, imageMax);
    // The home box gives way to a picked caller or link, but it can appear alongside the mark box
    // in the other table modes.
    if (!picked && h < pickRadius)
        DrawBox(dl, NamedPositionBox(s.szHomeCallsign, sizeof(s.szHomeCallsign), home.lon, home.lat), mouse,
                imageOrigin, imageMax);
    if (tableMode != 0) {
        hoverActive = 0;
        return;
    }
    if (picked && !link && best < pickRadius) {
        char number[64] = "";
        TooltipBox box;
        box.width = 160.0f;
        box.alpha = 190;
        char line[96];
        std::snprintf(line, sizeof(line), "Row ID    %d", hoveredCaller.id);
        box.lines.push_back(line);
        box.lines.push_back(Field("Caller    ", hoveredCaller.caller, sizeof(hoveredCaller.caller)));
        box.lines.push_back(Field("Locator   ", hoveredCaller.locator, sizeof(hoveredCaller.locator)));
        // The dial frequency is divided by 1000 and shown with 3 decimals in the local number
        // format, so 14074000 prints as 14074.000 or with a decimal comma.
        FormatFloatWithLocalSetting(number, sizeof(number), hoveredCaller.dialFrequency / 1000.0, 3, false);
        box.lines.push_back(std::string("Freq(kHz) ") + number);
        std::snprintf(line, sizeof(line), "Cnt       %d", hoveredCaller.count);
        box.lines.push_back(line);
        FormatFloatWithLocalSetting(number, sizeof(number), hoveredCaller.deltaTime, 1, false);
        box.lines.push_back(std::string("dT        ") + number);
        DrawBox(dl, box, mouse, imageOrigin, imageMax);
        if (s.bQrzLookup) {
            char called[16] = {};
            // A called sign that fails ValidateCallsign, which means any nonzero result, is sent
            // as an empty string instead.
            if (ValidateCallsign(hoveredCaller.called, called) != 0)
                std::memset(called, 0, sizeof(called));
            lookupSelection->SetAccount(s.szQrzUser, s.szQrzPassword);
            // Slot 4 receives the caller and its locator, and slot 5 receives the called sign; the
            // results of both slots are then read into the matching lookupResults entries.
            lookupSelection->SetParams(4, hoveredCaller.caller, hoveredCaller.locator, 5, called);
            lookupSelection->GetResult(4, &lookupResults[4]);
            lookupSelection->GetResult(5, &lookupResults[5]);
        }
        hoverActive = 1;
        return;
    }
    if (link && best < pickRadius) {
        TooltipBox box;
        box.width = 160.0f;
        box.alpha = 190;
        char line[64];
        std::snprintf(line, sizeof(line), "Row ID    %d", hoveredLink.id);
        box.lines.push_back(line);
        box.lines.push_back(Field("Called    ", hoveredLink.callsign, sizeof(hoveredLink.callsign)));
        box.lines.push_back(Field("Locator   ", hoveredLink.locator, sizeof(hoveredLink.locator)));
        DrawBox(dl, box, mouse, imageOrigin, imageMax);
        if (s.bQrzLookup) {
            lookupSelection->SetAccount(s.szQrzUser, s.szQrzPassword);
            lookupSelection->SetParams(4, hoveredCaller.caller, hoveredCaller.locator, 5, hoveredLink.callsign);
            lookupSelection->GetResult(5, &lookupResults[5]);
            lookupSelection->GetResult(4, &lookupResults[4]);
        }
        hoverActive = 1;
        return;
    }
    // With nothing under the cursor the hover is forgotten, so hoveredCaller holds zeros until
    // PickHovered finds a caller again.
    hoveredCallerIndex = -1;
    std::memset(&hoveredCaller, 0, sizeof(hoveredCaller));
    hoverActive = 0;
}
