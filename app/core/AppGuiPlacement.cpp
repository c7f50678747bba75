#include "app/core/AppGuiPlacement.h"

#include <algorithm>


namespace {

// Gap between the column and the first slot, and the slots' step.
constexpr float kGap = 20.0f;
constexpr float kStep = 30.0f;
// Gap kept to the main window's right and bottom edges.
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

}  // namespace

void AppGuiPlaceBesideColumn(int slot)
{
    ImVec2 origin, area;
    WorkArea(&origin, &area);
    ImGui::SetNextWindowPos(SlotPos(slot, origin), ImGuiCond_FirstUseEver);
}

AppGuiFirstUsePlace AppGuiFirstUsePlaceBesideColumn(int slot, ImVec2 wanted, ImVec2 least, ImVec2 origin,
                                                    ImVec2 area)
{
    AppGuiFirstUsePlace p;
    p.pos = SlotPos(slot, origin);
    const float right = origin.x + area.x - kEdge, bottom = origin.y + area.y - kEdge;
    p.size.x = std::max(least.x, std::min(wanted.x, right - p.pos.x));
    p.size.y = std::max(least.y, std::min(wanted.y, bottom - p.pos.y));
    // Up and left as far as needed, but not over the column nor above the
    // first slot.
    const ImVec2 first = SlotPos(0, origin);
    p.pos.x = std::max(first.x, std::min(p.pos.x, right - p.size.x));
    p.pos.y = std::max(first.y, std::min(p.pos.y, bottom - p.size.y));
    return p;
}

void AppGuiPlaceBesideColumn(int slot, ImVec2 wanted, ImVec2 least)
{
    ImVec2 origin, area;
    WorkArea(&origin, &area);
    const AppGuiFirstUsePlace p = AppGuiFirstUsePlaceBesideColumn(slot, wanted, least, origin, area);
    ImGui::SetNextWindowPos(p.pos, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(p.size, ImGuiCond_FirstUseEver);
}
