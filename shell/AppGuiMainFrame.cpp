#include "shell/AppGuiMainFrame.h"

#include <string>

#include "app/core/AppGuiMainGlobals.h"
#include "app/core/AppGuiPlacement.h"
#include "shell/AppGuiManageFrame.h"
#include "app/panels/AppGuiMiscPanel.h"
#include "app/core/AppGuiPopup.h"
#include "app/recording/AppGuiRecPanel.h"
#include "app/panels/AppGuiSourcePanels.h"
#include "app/core/AppGuiStatusChange.h"
#include "app/panels/AppGuiTestingPanel.h"
#include "app/core/AppGuiWarnings.h"
#include "app/settings/AppSettings.h"
#include "ui/ImGuiCompat.h"

bool bStartupPopupPending = true;
bool bGeoPopupOpen = false;
bool bStreamPopupOpen = false;

namespace {

std::string gStreamMessage;

void StartupAndGeoPopups()
{
    if (bStartupPopupPending) {
        AppStartupState st;
        st.runFolderReadOnly = bRunFolderReadOnly;
        st.devicePresent = guiStatus.bDevicePresent != 0;
        st.fileModeOption = bOptFileMode;
        st.deviceOpenResult = nDeviceOpenResult;
        st.fontErrorFlags = nFontErrorFlags;
        st.geoErrorFlags = GeoErrorFlags;
        st.dbErrorFlags = nDbErrorFlags;
        st.debugFeatures = bOptDebugFeatures;
        st.testingFeatures = bOptTestingFeatures;
        // Rebuilt every frame, so a geo error that arrives meanwhile joins it.
        const std::string message = AppGuiStartupMessage(st);
        if (message.empty()) {
            bStartupPopupPending = false;
            return;
        }
        if (AppGuiPopup("Warning!", message.c_str(), &bStartupPopupPending, kAppPopupOk) == kAppPopupOk)
            GeoErrorFlags = 0;
        return;
    }
    std::string message;
    if (GeoErrorFlags > 0 && appGuiSettings.bShowWarningPopups)
        message = AppGuiGeoMessage(GeoErrorFlags);
    if (!message.empty()) {
        bGeoPopupOpen = true;
        AppGuiPopup("Warning!", message.c_str(), &bGeoPopupOpen, kAppPopupOk);
    }
    // With warnings off, or only bits without a later text, the flags are
    // dropped without a box.
    if (!bGeoPopupOpen)
        GeoErrorFlags = 0;
}

}  // namespace

void AppGuiWarningPopups()
{
    StartupAndGeoPopups();
    // A stream that failed: one box for the newest failure; it waits while
    // another box is on screen.
    if (appGuiStreamFailure.reportPending) {
        appGuiStreamFailure.reportPending = false;
        gStreamMessage = AppGuiStreamErrorMessage(appGuiStreamFailure.lastError, appGuiStreamFailure.lastAtStart);
        bStreamPopupOpen = true;
    }
    if (bStreamPopupOpen)
        AppGuiPopup("Warning!", gStreamMessage.c_str(), &bStreamPopupOpen, kAppPopupOk);
}

void AppGuiMainFrame(const ImGuiViewport* viewport, const ImVec2& workSize)
{
    // The layout values hold for everything drawn in the frame, the channel
    // windows included.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 3));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(4, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 2));

    // Windows left out of reach by a main window made smaller (or grown
    // back) are moved in before they are drawn.
    AppGuiKeepWindowsWithinReach();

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
    ImGui::Begin(kAppSettingsColumnTitle, nullptr, flags);
    const ImGuiID dockId = ImGui::GetID("dockSpaceSetting");
    AppGuiSourcePanel(guiStatus);
    AppGuiAdcChannelsPanel(guiStatus);
    AppGuiRecPlayPanel(guiStatus);
    AppGuiMiscPanel();
    if (bOptDebugFeatures)
        AppGuiDebugPanel();
    if (bOptTestingFeatures)
        AppGuiTestingPanel(guiStatus);
    ImGui::DockSpace(dockId, ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
    ImGui::End();

    AppGuiManageFrame(guiStatus);

    ImGui::PopStyleVar(5);

    AppGuiWarningPopups();

    // Windows shown for the first time, placed by their own code: what is
    // still out of reach is moved in before the frame shows it.
    AppGuiKeepNewWindowsWithinReach();
    AppGuiPopupEndFrame();
}
