/*
 * Draws the "Source Selection" and "ADC Channels Selection" panels. Each panel's open state seeds
 * its header once, and from then on the header's own state is written back to the settings. Clicks
 * are not applied directly: they are handed to model functions (AppGuiSourceChosen,
 * AppGuiRateChosen, AppGuiRateAnswered), which decide what changes. The file-local rate choice
 * persists across frames, so the rate confirmation outlives a single frame and even a folded
 * panel.
 */
#include "app/panels/AppGuiSourcePanels.h"

#include <cstdio>

#include "app/core/AppGuiPlacement.h"
#include "app/panels/AppGuiChannelPanelModel.h"
#include "app/panels/AppGuiColumnLayout.h"
#include "app/core/AppGuiPopup.h"
#include "app/style/AppGuiStyle.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "ui/ImGuiCompat.h"

namespace {

// Persists across frames; its pending rate is seeded lazily on the first frame the channels panel
// is open.
AppGuiRateChoice gRate;

}  // namespace

void AppGuiSourcePanel(GuiStatus& s, CDataSourceOrvane* source)
{
    // ImGuiCond_Once applies the stored state only on the first frame; after that, the header's
    // return value is the source of truth and is stored back.
    ImGui::SetNextItemOpen(appGuiSettings.bPanelSourceOpen, ImGuiCond_Once);
    appGuiSettings.bPanelSourceOpen = AppGuiColumnHeader("Source Selection");
    AppStateItemIn(kAppSettingsColumnTitle, "Source Selection");
    if (!appGuiSettings.bPanelSourceOpen)
        return;
    // Starts as the current source, so AppGuiSourceChosen runs only on a frame where a different
    // button was clicked.
    int32_t choice = s.nFileSource;
    // The KX4 choice is greyed out when no receiver is present.
    ImGui::BeginDisabled(s.bDevicePresent == 0);
    if (ImGui::RadioButton("KX4", s.nFileSource == 0))
        choice = 0;
    AppStateItemIn(kAppSettingsColumnTitle, "KX4");
    ImGui::EndDisabled();
    ImGui::SameLine();
    // The File choice is greyed out only during a recording; a null source never disables it.
    ImGui::BeginDisabled(source != nullptr && AppGuiRecordingInProgress(*source));
    if (ImGui::RadioButton("File", s.nFileSource == 1))
        choice = 1;
    AppStateItemIn(kAppSettingsColumnTitle, "File");
    ImGui::EndDisabled();
    if (choice != s.nFileSource)
        AppGuiSourceChosen(s, choice, source);
}

void AppGuiAdcChannelsPanel(GuiStatus& s, CDataSourceOrvane* source)
{
    ImGui::SetNextItemOpen(appGuiSettings.bPanelAdcChannelsOpen, ImGuiCond_Once);
    appGuiSettings.bPanelAdcChannelsOpen = AppGuiColumnHeader("ADC Channels Selection");
    AppStateItemIn(kAppSettingsColumnTitle, "ADC Channels Selection");
    if (appGuiSettings.bPanelAdcChannelsOpen) {
        const bool recording = source != nullptr && AppGuiRecordingInProgress(*source);
        const bool playback = source != nullptr && AppGuiPlaybackActive(*source);
        ImGui::BeginDisabled(AppGuiChannelPanelDisabled(s, recording, playback));

        // Slots 0 and 1 are the single HF inputs and 4 is their synchronous pair; 2 and 3 are the
        // single VHF inputs and 5 is their pair. The table order sets the on-screen order.
        const struct {
            int slot;
            const char* label;
        } boxes[] = {
            {0, "HF 1"}, {1, "HF 2"}, {4, "HF 1 & 2 (synchronous)"},
            {2, "VHF 1"}, {3, "VHF 2"}, {5, "VHF 1 & 2 (synchronous)"},
        };
        ImGui::SeparatorText("HF");
        for (const auto& b : boxes) {
            // Slot 2 is the first VHF entry in table order, so the VHF heading appears just before
            // it.
            if (b.slot == 2)
                ImGui::SeparatorText("VHF");
            uint8_t* enable = AppGuiChannelEnable(s, b.slot);
            bool on = *enable != 0;
            ImGui::BeginDisabled(!AppGuiChannelSelectable[b.slot]);
            if (AppGuiColumnCheckbox(b.label, &on))
                *enable = on ? 1 : 0;
            AppStateItemIn(kAppSettingsColumnTitle, b.label);
            ImGui::EndDisabled();
            // AllowWhenDisabled lets a right-click work even on a greyed box; slot 5, for example,
            // sets bit 0x20 of the bring-to-front mask.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
                AppGuiBringToFrontBits |= static_cast<uint16_t>(1u << b.slot);
            // Runs for every box on every frame, not only after a click, so exclusions hold even
            // for changes made elsewhere.
            AppGuiChannelExclusion(s, b.slot);
            // The marker appears only beside the single VHF boxes, and only when the device
            // reports bias on that slot and the "show bias" option is set.
            if ((b.slot == 2 || b.slot == 3) && s.biasOn[b.slot] && appGuiSettings.bShowBiasOn) {
                ImGui::SameLine();
                ImGui::PushStyleColor(ImGuiCol_Text, AppGuiGetColorU32(AppGuiCol_NotifyText));
                ImGui::TextUnformatted("Bias On");
                ImGui::PopStyleColor();
            }
        }

        AppGuiColumnSeparatorText("Sampling Rate (Msps)");
        // The pending rate is seeded once from the current rate index; later frames keep whatever
        // the rate model has stored.
        if (!gRate.initialised) {
            gRate.pending = s.srchanidx;
            gRate.initialised = true;
        }
        ImGui::BeginDisabled(AppGuiRateButtonsDisabled(s, AppGuiDabChannelBits));
        const char* rates[4] = {"0.25", "0.50", "1", "2"};
        // Button r matches rate index r, so "1" selects srchanidx 2.
        for (int r = 0; r < 4; ++r) {
            if (r > 0)
                AppGuiColumnSameLine(AppGuiRadioButtonWidth(rates[r]));
            // The index is not written here; AppGuiRateChosen takes it together with the shared
            // rate state.
            if (ImGui::RadioButton(rates[r], s.srchanidx == r))
                AppGuiRateChosen(gRate, s, r);
            AppStateItemIn(kAppSettingsColumnTitle, rates[r]);
        }
        ImGui::EndDisabled();
        // Closes the outer disabled block opened for the whole channel panel; the one before it
        // closes the rate block.
        ImGui::EndDisabled();
    }
    // The confirmation stays on screen even when the panel is folded.
    if (gRate.popupOpen) {
        // The answer is passed on every frame the popup is up, including frames with no button
        // pressed, and AppGuiRateAnswered acts on it.
        const int answer = AppGuiPopup("Warning!", kAppRateWarning, &gRate.popupOpen, kAppPopupYes | kAppPopupNo);
        AppGuiRateAnswered(gRate, s, answer);
    }
}
