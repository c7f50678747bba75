#include "app/core/AppGuiPlacement.h"

#include <algorithm>
#include <vector>

#include <imgui_internal.h>

namespace {

// Gap between the column and the first slot, and the slots' step.
constexpr float kGap = 20.0f;
constexpr float kStep = 30.0f;
// Gap kept to the main window's edges.
constexpr float kEdge = 10.0f;

// The channel windows' cascade starts nearer the column and the top edge.
constexpr float kChannelGap = 10.0f;

ImVec2 SlotPos(int slot, ImVec2 origin)
{
    return ImVec2(origin.x + kAppSettingsColumnWidth + kGap + kStep * slot, origin.y + kGap + kStep * slot);
}

ImVec2 ChannelSlotPos(int windowSlot, ImVec2 origin)
{
    return ImVec2(origin.x + kAppSettingsColumnWidth + kChannelGap + kStep * windowSlot,
                  origin.y + kChannelGap + kStep * windowSlot);
}

void WorkArea(ImVec2* origin, ImVec2* area)
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    *origin = vp != nullptr ? vp->WorkPos : ImVec2(0, 0);
    *area = vp != nullptr ? vp->WorkSize : ImVec2(0, 0);
}

// One axis of the place: the slot's, moved back as far as the window needs
// to end before `end`; not before `low` (beside the column, below the first
// slot) while that keeps it inside, else as far back as inside allows.
float Place(float slot, float size, float low, float end)
{
    const float last = end - size;
    return std::min(std::max(std::min(slot, last), low), last);
}

// The first-use rule for a window whose cascade puts it at `at`, the
// cascade's first place being `first`.
AppGuiFirstUsePlace FirstUsePlace(ImVec2 at, ImVec2 first, ImVec2 wanted, ImVec2 least, ImVec2 origin, ImVec2 area)
{
    AppGuiFirstUsePlace p;
    const float right = origin.x + area.x - kEdge, bottom = origin.y + area.y - kEdge;
    // The room right of and below the place, no less than the least size,
    // no more than the main window less its edges.
    const float widest = std::max(0.0f, area.x - 2.0f * kEdge), tallest = std::max(0.0f, area.y - 2.0f * kEdge);
    p.size.x = std::min(widest, std::max(least.x, std::min(wanted.x, right - at.x)));
    p.size.y = std::min(tallest, std::max(least.y, std::min(wanted.y, bottom - at.y)));
    p.pos.x = Place(at.x, p.size.x, first.x, right);
    p.pos.y = Place(at.y, p.size.y, first.y, bottom);
    return p;
}

// One axis of a window kept within reach, between `low` and `high`: left
// alone while it lies between them. Else it is moved in as little as puts
// it in the room between the edge gaps, but a window that lay right of
// `beside` (the column's right edge; `low` for an axis without a column)
// no further back than the gap after it, made smaller as far as `least`
// allows so that it fits there; a window that still does not fit moves
// over the column as little as it takes, and one larger than the whole
// room keeps its `keepHigh` end (the right end, with the close box) or
// else its low end (the top, with the title bar) in the room.
void KeepAxis(float* pos, float* size, float least, float low, float high, float beside, bool keepHigh)
{
    if (*pos >= low && *pos + *size <= high)
        return;
    const float first = low + kEdge, last = high - kEdge;
    const float from = *pos >= beside ? std::max(first, std::min(*pos, beside + kEdge)) : first;
    if (*size > last - from)
        *size = std::max(least, std::max(0.0f, last - from));
    if (*size <= last - from)
        *pos = std::min(std::max(*pos, from), last - *size);
    else if (*size <= last - first)
        *pos = last - *size;
    else
        *pos = keepHigh ? last - *size : first;
}

// The work area the windows were last kept within, and the windows the rule
// made smaller, each with the size it gave: a window's own size limits may
// grow it back on its next frame.
ImVec2 gReachArea(0.0f, 0.0f);
// The windows drawn so far in this run: a window drawn for the first time
// may come with a place stored by a larger main window.
std::vector<ImGuiID> gMet;
struct ShrunkWindow {
    ImGuiID id;
    ImVec2 size;
    int drawnFrom;  // the first frame whose drawing applies its own limits
};
std::vector<ShrunkWindow> gShrunk;
// The places the windows had when the work area became too small to hold
// any (minimised, or made smaller than the window system allows): given
// back once it has room again, since the library itself pushes windows
// towards a tiny area's corner.
struct ParkedWindow {
    ImGuiID id;
    ImVec2 pos, size;
};
std::vector<ParkedWindow> gParked;
bool gParking = false;

// A window the user places: not a child, menu, tooltip or the library's
// fallback window, and not one whose place the program sets every frame.
bool UserPlaced(const ImGuiWindow* w)
{
    if (w->IsFallbackWindow)
        return false;
    if ((w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoMove)) != 0)
        return false;
    // Of the popups only the message boxes (modal), which stay until answered.
    if ((w->Flags & ImGuiWindowFlags_Popup) != 0 && (w->Flags & ImGuiWindowFlags_Modal) == 0)
        return false;
    return true;
}

// Windows met by AppGuiKeepMeasuredWindowInside: placed (or found with a
// stored place), and measured on their first frame, to be placed on the
// next.
std::vector<ImGuiID> gSettled;
std::vector<ImGuiID> gMeasuring;

bool Contains(const std::vector<ImGuiID>& v, ImGuiID id)
{
    return std::find(v.begin(), v.end(), id) != v.end();
}

}  // namespace

AppGuiFirstUsePlace AppGuiFirstUsePlaceBesideColumn(int slot, ImVec2 wanted, ImVec2 least, ImVec2 origin,
                                                    ImVec2 area)
{
    return FirstUsePlace(SlotPos(slot, origin), SlotPos(0, origin), wanted, least, origin, area);
}

AppGuiFirstUsePlace AppGuiFirstUsePlaceChannelWindow(int windowSlot, ImVec2 wanted, ImVec2 least, ImVec2 origin,
                                                     ImVec2 area)
{
    return FirstUsePlace(ChannelSlotPos(windowSlot, origin), ChannelSlotPos(0, origin), wanted, least, origin,
                         area);
}

void AppGuiPlaceChannelWindow(int windowSlot)
{
    ImVec2 origin, area;
    WorkArea(&origin, &area);
    const AppGuiFirstUsePlace p = AppGuiFirstUsePlaceChannelWindow(windowSlot, kAppChannelWindowWanted,
                                                                   kAppChannelWindowLeast, origin, area);
    ImGui::SetNextWindowPos(p.pos, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(p.size, ImGuiCond_FirstUseEver);
}

AppGuiWindowBox AppGuiKeepWindowInside(AppGuiWindowBox box, ImVec2 least, ImVec2 origin, ImVec2 area)
{
    KeepAxis(&box.pos.x, &box.size.x, least.x, origin.x, origin.x + area.x, origin.x + kAppSettingsColumnWidth,
             true);
    KeepAxis(&box.pos.y, &box.size.y, least.y, origin.y, origin.y + area.y, origin.y, false);
    return box;
}

bool AppGuiWorkAreaHasRoom(ImVec2 area)
{
    return area.x >= static_cast<float>(kAppMainWindowMinWidth) && area.y >= static_cast<float>(kAppMainWindowMinHeight);
}

AppGuiReachChange AppGuiReachChangeOf(ImVec2 last, ImVec2 area)
{
    if (!AppGuiWorkAreaHasRoom(area))
        return AppGuiReachChange::NoRoom;
    if (last.x <= 0.0f || (last.x == area.x && last.y == area.y))
        return AppGuiReachChange::Same;
    return AppGuiReachChange::Resized;
}

namespace {

// Moves (and where needed shrinks) one window by AppGuiKeepWindowInside;
// true when it changed. `drawnFrom`: the first frame that draws the window
// at what this gives it (this one before the window's Begin, the next after
// its End).
bool KeepInside(ImGuiWindow* w, ImVec2 least, ImVec2 origin, ImVec2 area, int drawnFrom)
{
    const AppGuiWindowBox b = AppGuiKeepWindowInside({w->Pos, w->SizeFull}, least, origin, area);
    bool changed = false;
    if (b.pos.x != w->Pos.x || b.pos.y != w->Pos.y) {
        ImGui::SetWindowPos(w, b.pos);
        changed = true;
    }
    if (b.size.x != w->SizeFull.x || b.size.y != w->SizeFull.y) {
        ImGui::SetWindowSize(w, b.size);
        gShrunk.push_back({w->ID, b.size, drawnFrom});
        changed = true;
    }
    return changed;
}

}  // namespace

void AppGuiKeepWindowsWithinReach()
{
    ImVec2 origin, area;
    WorkArea(&origin, &area);
    const AppGuiReachChange change = AppGuiReachChangeOf(gReachArea, area);
    if (change == AppGuiReachChange::NoRoom) {
        // No room (minimised, or smaller than the window system lets the
        // user make it): nothing is fitted into it. The places the windows
        // have now, before this frame's drawing pushes them towards the
        // tiny area, are kept to be given back.
        if (!gParking) {
            gParking = true;
            gParked.clear();
            for (ImGuiWindow* w : GImGui->Windows)
                if (UserPlaced(w))
                    gParked.push_back({w->ID, w->Pos, w->SizeFull});
        }
        return;
    }
    if (gParking) {
        gParking = false;
        for (const ParkedWindow& p : gParked)
            if (ImGuiWindow* w = ImGui::FindWindowByID(p.id)) {
                ImGui::SetWindowPos(w, p.pos);
                ImGui::SetWindowSize(w, p.size);
            }
        gParked.clear();
    }
    // Windows made smaller that their own limits grew back, once drawn
    // again: moved in at the size they kept.
    for (auto it = gShrunk.begin(); it != gShrunk.end();) {
        ImGuiWindow* w = ImGui::FindWindowByID(it->id);
        if (w != nullptr && w->LastFrameActive < it->drawnFrom) {
            ++it;  // not drawn since: its limits are not yet known
            continue;
        }
        if (w != nullptr && (w->SizeFull.x > it->size.x || w->SizeFull.y > it->size.y)) {
            const AppGuiWindowBox b = AppGuiKeepWindowInside({w->Pos, w->SizeFull}, w->SizeFull, origin, area);
            ImGui::SetWindowPos(w, b.pos);
        }
        it = gShrunk.erase(it);
    }
    const bool resized = change == AppGuiReachChange::Resized;
    gReachArea = area;
    if (!resized)
        return;
    // Smaller or larger: every window drawn before (open or closed, so that
    // one opened again shows within reach) that reaches past the area, or
    // was left out of it by an earlier one, is brought in.
    const ImVec2 least = ImGui::GetStyle().WindowMinSize;
    for (ImGuiWindow* w : GImGui->Windows)
        if (UserPlaced(w) && Contains(gMet, w->ID))
            KeepInside(w, least, origin, area, ImGui::GetFrameCount());
}

bool AppGuiWindowPlace(const char* name, ImVec2* pos)
{
    if (const ImGuiWindow* w = ImGui::FindWindowByName(name)) {
        *pos = w->Pos;
        return true;
    }
    if (const ImGuiWindowSettings* s = ImGui::FindWindowSettings(ImHashStr(name))) {
        *pos = ImVec2(s->Pos.x, s->Pos.y);
        return true;
    }
    return false;
}

void AppGuiKeepNewWindowsWithinReach()
{
    ImVec2 origin, area;
    WorkArea(&origin, &area);
    if (!AppGuiWorkAreaHasRoom(area))
        return;  // met once the area has room again
    const ImVec2 least = ImGui::GetStyle().WindowMinSize;
    for (ImGuiWindow* w : GImGui->Windows) {
        // Drawn in this frame, shown for the first time in this run: its own
        // code has placed it (a stored place, its first-use place, a rule
        // of its own); what is still out of reach is brought in, and the
        // window waits for the next frame to show there.
        if (!w->Active || w->Hidden || !UserPlaced(w) || Contains(gMet, w->ID))
            continue;
        gMet.push_back(w->ID);
        if (KeepInside(w, least, origin, area, ImGui::GetFrameCount() + 1))
            w->Hidden = true;
    }
}

ImVec2 AppGuiToolWindowLimit()
{
    ImVec2 origin, area;
    WorkArea(&origin, &area);
    return ImVec2(std::max(0.0f, area.x - 2.0f * kEdge), std::max(0.0f, area.y - 2.0f * kEdge));
}

void AppGuiPlaceBesideColumn(int slot)
{
    ImVec2 origin, area;
    WorkArea(&origin, &area);
    ImGui::SetNextWindowPos(SlotPos(slot, origin), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), AppGuiToolWindowLimit());
}

void AppGuiPlaceBesideColumn(int slot, ImVec2 wanted, ImVec2 least)
{
    ImVec2 origin, area;
    WorkArea(&origin, &area);
    const AppGuiFirstUsePlace p = AppGuiFirstUsePlaceBesideColumn(slot, wanted, least, origin, area);
    ImGui::SetNextWindowPos(p.pos, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(p.size, ImGuiCond_FirstUseEver);
}

void AppGuiKeepMeasuredWindowInside(const char* name, int slot)
{
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    // Only a window drawn in this frame.
    if (w == nullptr || !w->Active || Contains(gSettled, w->ID))
        return;
    const bool measured = Contains(gMeasuring, w->ID);
    if (!measured && w->SettingsOffset != -1) {
        // A place from the window-layout file.
        gSettled.push_back(w->ID);
        return;
    }
    if (!measured && w->Hidden) {
        // Its first frame, laid out hidden to measure its content: hidden
        // once more, its size is known on the next.
        w->HiddenFramesCannotSkipItems = std::max<ImS8>(w->HiddenFramesCannotSkipItems, 1);
        gMeasuring.push_back(w->ID);
        return;
    }
    ImVec2 origin, area;
    WorkArea(&origin, &area);
    // A main window with no room (minimised): placed once it has some.
    if (area.x <= 2.0f * kEdge || area.y <= 2.0f * kEdge)
        return;
    const AppGuiFirstUsePlace p = AppGuiFirstUsePlaceBesideColumn(slot, w->SizeFull, w->SizeFull, origin, area);
    ImGui::SetWindowPos(w, p.pos);
    if (p.size.x != w->SizeFull.x || p.size.y != w->SizeFull.y)
        ImGui::SetWindowSize(w, p.size);
    // A window of a size of its own (set by the library's code, such as its
    // demo window) was drawn on its first frame at the library's place: that
    // frame does not show it, the next shows it where the rule puts it.
    if (!measured)
        w->Hidden = true;
    gMeasuring.erase(std::remove(gMeasuring.begin(), gMeasuring.end(), w->ID), gMeasuring.end());
    gSettled.push_back(w->ID);
}
