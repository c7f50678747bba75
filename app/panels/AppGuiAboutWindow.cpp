#include "app/panels/AppGuiAboutWindow.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/panels/AppGuiAboutText.h"
#include "app/style/AppGuiFonts.h"
#include "app/core/AppGuiMainGlobals.h"
#include "app/core/AppGuiPlacement.h"
#include "app/testaids/AppStateDump.h"
#include "db/UpdateDB.h"
#include "ui/ImGuiCompat.h"

bool bAppGuiAboutOpen = false;
bool bAppGuiAboutFocus = false;
bool bAppGuiHelpOpen = false;
bool bAppGuiHelpFocus = false;
bool bAppGuiAboutInfoCopied = false;

namespace {

const ImVec4 kTitleColour(0.87f, 0.68f, 0.00f, 1.00f);
constexpr float kAboutWidth = 780.0f;

// Windows that take part in no docking.
void NoDockingClass()
{
    ImGuiWindowClass windowClass;
    windowClass.DockNodeFlagsOverrideSet = ImGuiDockNodeFlags_NoDockingSplitMe | ImGuiDockNodeFlags_NoDockingOverMe;
    windowClass.DockingAllowUnclassed = true;
    ImGui::SetNextWindowClass(&windowClass);
}

void PushFont(ImFont* font)
{
    ImGui::PushFont(font != nullptr ? font : ImGui::GetIO().Fonts->Fonts[0]);
}

}  // namespace

void AppGuiShowAbout()
{
    NoDockingClass();
    // A fixed width that shows its longest line (the licences), and the
    // height of its lines down to the copyright, so that it shows them all
    // without scrolling; in a main window too small for it, no more than the
    // main window (it then scrolls, and its licence lines wrap narrower).
    AppGuiPlaceBesideColumn(kAppGuiSlotAbout);
    const ImVec2 limit = AppGuiToolWindowLimit();
    const float width = std::min(kAboutWidth, limit.x);
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, limit.y));
    if (ImGui::Begin("About", &bAppGuiAboutOpen,
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoDocking)) {
        if (bAppGuiAboutFocus) {
            ImGui::SetWindowFocus();
            bAppGuiAboutFocus = false;
        }
        const ImGuiID dockId = ImGui::GetID("dockSpaceAbout");
        if (AppGuiLogo.texture != 0)
            ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(AppGuiLogo.texture)),
                         ImVec2(AppGuiLogo.width, AppGuiLogo.height));
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetTextLineHeight() * 0.5f);
        PushFont(AppGuiFonts.fontConsola20);
        ImGui::TextColored(kTitleColour, "%s", kAppProductName);
        ImGui::PopFont();

        PushFont(AppGuiFonts.fontConsola14);
        ImGui::TextColored(kTitleColour, "4 Channels Direct Sampling Receiver");
        ImGui::NewLine();
        const std::string info = AppAboutInfoText(nDbVersion, rxSerialNumber, rxFirmwareVersion, rxHardwareVersion);
        ImGui::TextUnformatted(info.c_str());
        const bool copy = ImGui::Button("Copy Info");
        AppStateItem("About/Copy Info");
        if (copy) {
            ImGui::SetClipboardText(info.c_str());
            bAppGuiAboutInfoCopied = true;
        }
        ImGui::NewLine();
        // Lines longer than the fixed window wrap (a wrapped licence line
        // continues under its own first word, not under the bullet).
        for (const char* line : AppAboutLicenceLines()) {
            ImGui::Bullet();
            ImGui::TextWrapped("%s", line);
        }
        ImGui::NewLine();
        ImGui::TextWrapped("%s", kAppAboutUpdatesLine);
        ImGui::TextWrapped("%s", kAppAboutCopyrightLine);
        ImGui::PopFont();
        ImGui::DockSpace(dockId, ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
    }
    ImGui::End();
    AppGuiKeepMeasuredWindowInside("About", kAppGuiSlotAbout);
}

void AppGuiShowHelp()
{
    NoDockingClass();
    AppGuiPlaceBesideColumn(kAppGuiSlotHelp);
    if (ImGui::Begin("Help", &bAppGuiHelpOpen, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoDocking)) {
        if (bAppGuiHelpFocus) {
            ImGui::SetWindowFocus();
            bAppGuiHelpFocus = false;
        }
        const ImGuiID dockId = ImGui::GetID("dockSpaceHelp");
        int level = 0;
        for (const AppHelpLine& line : AppHelpLines()) {
            if (line.text == nullptr) {
                ImGui::NewLine();
                continue;
            }
            // Each level of the list is indented by the style's indent spacing.
            while (level < line.level) {
                ImGui::Indent();
                ++level;
            }
            while (level > line.level) {
                ImGui::Unindent();
                --level;
            }
            ImGui::BulletText("%s", line.text);
        }
        while (level-- > 0)
            ImGui::Unindent();
        ImGui::DockSpace(dockId, ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
    }
    ImGui::End();
    AppGuiKeepMeasuredWindowInside("Help", kAppGuiSlotHelp);
}
