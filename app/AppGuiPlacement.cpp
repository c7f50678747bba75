#include "app/AppGuiPlacement.h"

#include <imgui.h>

#include "app/AppGuiMainFrame.h"

void AppGuiPlaceBesideColumn(int slot)
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 origin = vp != nullptr ? vp->WorkPos : ImVec2(0, 0);
    ImGui::SetNextWindowPos(ImVec2(origin.x + kAppSettingsColumnWidth + 20.0f + 30.0f * slot,
                                   origin.y + 20.0f + 30.0f * slot),
                            ImGuiCond_FirstUseEver);
}
