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

ImVec2 SlotPos(int slot, ImVec2 origin)
{
    return ImVec2(origin.x + kAppSettingsColumnWidth + kGap + kStep * slot, origin.y + kGap + kStep * slot);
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
    AppGuiFirstUsePlace p;
    const ImVec2 at = SlotPos(slot, origin);
    const ImVec2 first = SlotPos(0, origin);
    const float right = origin.x + area.x - kEdge, bottom = origin.y + area.y - kEdge;
    // The room right of and below the slot, no less than the least size,
    // no more than the main window less its edges.
    const float widest = std::max(0.0f, area.x - 2.0f * kEdge), tallest = std::max(0.0f, area.y - 2.0f * kEdge);
    p.size.x = std::min(widest, std::max(least.x, std::min(wanted.x, right - at.x)));
    p.size.y = std::min(tallest, std::max(least.y, std::min(wanted.y, bottom - at.y)));
    p.pos.x = Place(at.x, p.size.x, first.x, right);
    p.pos.y = Place(at.y, p.size.y, first.y, bottom);
    return p;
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
    gMeasuring.erase(std::remove(gMeasuring.begin(), gMeasuring.end(), w->ID), gMeasuring.end());
    gSettled.push_back(w->ID);
}
