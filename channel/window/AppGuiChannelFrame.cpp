// The window frame of a channel window: title, close button, recording
// rules, source change, then the intake and the two-column layout (control
// column on the left, spectrum view on the right).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/core/AppGuiPlacement.h"
#include "app/panels/AppGuiChannelPanelModel.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/subchannel/SubPanelLayout.h"
#include "source/AppPlaybackThread.h"
#include "source/DataSourceOrvane.h"

void CAppGuiChannelSingle::GuiShowWindow(GuiStatus* st, uint8_t* enable)
{
    const int slot = Slot();
    // Title: the name and the user's channel name.
    char title[400];
    std::snprintf(title, sizeof(title), "%s  %.64s ", name.c_str(), appGuiSettings.szChannelName[slot]);
    std::string id = std::string(title) + "###" + name;
    CDataSourceOrvane* src = ChannelDataSource;
    // In file mode the window shows only while playback is active; while the
    // live stream is recorded it has no close button.
    const bool recording = IsRecording();
    if (st->nFileSource == 1 && src != nullptr && !AppGuiPlaybackActive(*src))
        return;
    bool open = *enable != 0;
    bool* pOpen = (recording && st->nFileSource == 0) ? nullptr : &open;
    // First use: beside the General Settings column, cascaded by slot,
    // inside the main window. Size limits; no wheel scrolling while a plot
    // claims the wheel.
    AppGuiPlaceChannelWindow(slot);
    ImGui::SetNextWindowSizeConstraints(kAppChannelWindowLeast, ImVec2(4500, 4300));
    ImGuiWindowFlags flags = scrollLock ? ImGuiWindowFlags_NoScrollWithMouse : 0;
    // Brought to the front by the ADC channel panel.
    if (AppGuiBringToFrontBits & (1u << slot)) {
        ImGui::SetNextWindowFocus();
        AppGuiBringToFrontBits &= static_cast<uint16_t>(~(1u << slot));
    }
    const bool visible = ImGui::Begin(id.c_str(), pOpen, flags);
    // Source change: the other source, or in file mode another
    // recording (told apart by its start time).
    const int64_t fileTime = (st->nFileSource == 1 && src != nullptr && src->_pPlaybackInfo != nullptr)
                                 ? int64_t{src->_pPlaybackInfo->llStartTime}
                                 : 0;
    if (st->nFileSource != lastSourceMode || (st->nFileSource == 1 && fileTime != lastFileTime)) {
        view.UpdateFreqAxis();
        subView.RefreshAxis();
        redraw = true;
        if (st->nFileSource == 1) {
            SetSubchannelOffset(0.0, 0, set.center);
            lastFileTime = fileTime;
        }
        lastSourceMode = st->nFileSource;
    }
    // Center is suspended while a recording is written.
    if (recording && recSuspension == -1) {
        centerSaved = set.center;
        set.center = false;
        recSuspension = 0;
    } else if (!recording && recSuspension == 0) {
        if (centerSaved)
            set.center = true;
        recSuspension = -1;
        centerSaved = false;
    }
    // The tune to the nearest DAB channel held at the switch into DAB+ is
    // made as soon as the board may move there.
    if (dabTunePending)
        TuneToDabChannel();
    // Closed flag and the enable byte.
    *enable = open ? 1 : 0;
    closed = *enable == 0;
    // A shown window takes its data and draws its panels; a collapsed one
    // only keeps its focus state.
    if (visible)
        GetDataReady(st, enable);
    else
        ManageFocus(ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows), !closed);
    ImGui::End();
}

void CAppGuiChannelSingle::GetDataReady(GuiStatus* st, uint8_t* /*enable*/)
{
    // Sample rate, then focus.
    CheckSampleRate(st);
    ManageFocus(ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows), !closed);
    if (closed) {
        // A window closed this frame falls silent at once.
        if (dabMode)
            ApplyDabAudio();
        else if (lastMute != 1) {
            dsp->SetSubChannelMute(0, true);
            lastMute = 1;
        }
        return;
    }
    // Spectrum and sub-spectrum buffers follow the block length and the
    // shown points.
    const int32_t n = record->nBlockLen > 0 ? record->nBlockLen : 2048;
    if (spectrumN != n || static_cast<int32_t>(spectrum.size()) != 2 * n) {
        spectrumN = n;
        spectrum.assign(2 * static_cast<size_t>(n), -200.0f);
    }
    // n: the shown sub-spectrum points of the IF row, N in DAB mode.
    const int32_t subN = IsDabCode() ? n : std::max(1, static_cast<int32_t>(subView.shownPoints + 0.5f));
    if (subSpectrumN != subN || static_cast<int32_t>(subSpectrum.size()) != subN) {
        subSpectrumN = subN;
        subSpectrum.assign(static_cast<size_t>(subN), -200.0f);
    }
    dabSourceFlag = 0;
    // The new data: the sub-channel's, or the DAB decoder's in DAB mode.
    subView.SyncDabUser();
    if (!dabMode)
        SyncSubChannel(subSpectrumN);
    else
        ReadDabData();
    // The database worker's results.
    MemoriesIntake();
    // Layout. The sub-channel panel takes the height its controls need
    // (at least 225) and the spectrum view what is left of the window's
    // content height after the measured overhead (title bar, tab bar, mode
    // row, spacings; 65 before the first drawn frame).
    const ImVec2 winPos = ImGui::GetWindowPos();
    const ImVec2 crMax = ImGui::GetWindowContentRegionMax();
    const ImVec2 crMin = ImGui::GetWindowContentRegionMin();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float w = (crMax.x - crMin.x) - spacing * 0.5f;
    // Two columns: the controls, then the spectrum and sub-channel panels.
    if (ImGui::BeginTable("tab1", 2, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableSetupColumn("1", ImGuiTableColumnFlags_WidthFixed, 160.0f);
        ImGui::TableSetupColumn("2", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextColumn();
        ImGui::PushID(0);
        GuiShowControls(ImVec2(160.0f, 0.0f), st);
        ImGui::PopID();
        ImGui::TableNextColumn();
        ImGui::PushID(1);
        const float columnTop = ImGui::GetCursorScreenPos().y - winPos.y;
        const bool subShown = !closed && subView.enabled;
        // Whole pixels: the split is measured back from where the parts
        // were placed (whole pixels), and a fraction carried over would move
        // the panel up and down a pixel from one frame to the next.
        const float panelH = std::ceil(
            subShown ? subView.children[0].PanelHeight(ImGui::GetContentRegionAvail().x) : kSubPanelMinHeight);
        const float h = std::floor(frameSplit.SpectrumHeight(crMax.y, panelH));
        const int32_t asked = static_cast<int32_t>(h * set.heightFraction);
        spectrumHeight = std::max(70, asked);
        view.marks[0].y = view.marks[2].y = 0.0f;
        view.marks[1].y = view.marks[3].y = std::max(260.0f, h);
        if (!closed)
            view.Draw(ImVec2(w - 160.0f, h - static_cast<float>(spectrumHeight)), spectrum.data());
        // The wheel over the digits, the spectrum or the waterfall is theirs:
        // from the next frame the window takes no wheel scrolling.
        scrollLock = digitsHovered || (!closed && view.pointerOver);
        if (!subView.axisAllocated) {
            subView.ResetAxis();
            subView.UpdateFilterMarkers(0);
        }
        if (subShown) {
            const float subTop = ImGui::GetCursorScreenPos().y - winPos.y;
            SubPanelRects& rects = subView.children[0].rects;
            rects.panelMin.y = -FLT_MAX;
            ImGui::BeginGroup();
            subView.DrawDemodTabs(ImVec2(w - 160.0f, panelH), subSpectrum.data());
            ImGui::EndGroup();
            const bool clamped = spectrumHeight > asked || h - static_cast<float>(spectrumHeight) < 2.0f;
            // Where the view would end with the whole panel: a panel cut
            // short by the window this frame (or one whose parts end a
            // spacing above its bottom) must not shrink the measured overhead.
            float subBottom = ImGui::GetItemRectMax().y - winPos.y;
            if (rects.panelMin.y > -FLT_MAX)
                subBottom = std::max(subBottom, rects.panelMin.y - winPos.y + panelH);
            frameSplit.Measure(columnTop, subTop, subBottom, ImGui::GetStyle().CellPadding.y, h, panelH, clamped);
        }
        ImGui::PopID();
        ImGui::EndTable();
    }
}
