#include "app/AppGuiMainFrame.h"

#include "gui/ImGuiCompat.h"

void AppGuiMainFrame(const ImGuiViewport* viewport, const ImVec2& workSize)
{
    // The layout values hold for everything drawn in the frame, the channel
    // windows included.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 3));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(4, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 2));

    const ImVec2 origin = viewport != nullptr ? viewport->Pos : ImVec2(0, 0);
    ImGui::SetNextWindowPos(origin, ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(kAppSettingsColumnWidth, workSize.y), ImGuiCond_Always);
    ImGuiWindowClass columnClass;
    columnClass.DockNodeFlagsOverrideSet = ImGuiDockNodeFlags_NoDockingSplitMe | ImGuiDockNodeFlags_NoDockingOverMe;
    columnClass.ParentViewportId = 0;
    columnClass.DockingAllowUnclassed = true;
    ImGui::SetNextWindowClass(&columnClass);

    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove;
    ImGui::Begin("General Settings", nullptr, flags);
    const ImGuiID dockId = ImGui::GetID("dockSpaceSetting");
    // The panels of the column are drawn here.
    ImGui::DockSpace(dockId, ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
    ImGui::End();

    // The application objects' windows are drawn here.

    ImGui::PopStyleVar(5);
}
