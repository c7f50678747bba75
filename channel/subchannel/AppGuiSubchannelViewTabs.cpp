// The per-frame entry of the sub-channel view: the data-source user follows
// the sub-channel code, then the plot child draws the DAB panels or, under
// the tab bar of the sub-channels, the analog panel.
#include <cstdio>

#include <imgui.h>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/subchannel/AppGuiSubchannelView.h"

void CAppGuiSubchannelView::SelectChild(int index, ImVec2 size, float* data)
{
    if (index < 0 || index >= kSubChildren)
        return;
    AppDemodRecord* rec = window->record;
    if (index != rec->nSubChannel) {
        const int old = rec->nSubChannel;
        if (old >= 0 && old < kSubChildren)
            children[old].SetEnable(false);
        rec->nSubChannel = index;
        children[index].SetEnable(true);
    }
    CAppGuiPlotSubSpectrum& c = children[index];
    if (!c.initialised)
        c.Reset();
    if (c.enabled)
        c.Draw(size, data);
}

void CAppGuiSubchannelView::DrawDemodTabs(ImVec2 size, float* data)
{
    CAppGuiChannelSingle& w = *window;
    AppDemodRecord* rec = w.record;
    // The DAB decoder or the signal-processing channel as the data source's
    // user, following the code.
    SyncDabUser();
    if (rec->nDemodCode == EDEMOD_DAB) {
        CAppGuiPlotSubSpectrum& c = children[0];
        if (!c.initialised)
            c.Reset();
        if (c.enabled)
            c.Draw(size, data);
        return;
    }
    if (!ImGui::BeginTabBar("TabBarVRX", ImGuiTabBarFlags_None))
        return;
    if (rec->bSubChanActive) {
        char label[16];
        std::snprintf(label, sizeof label, "%s%i", "DEM", 1);
        if (ImGui::BeginTabItem(label, nullptr, ImGuiTabItemFlags_NoCloseWithMiddleMouseButton |
                                                    ImGuiTabItemFlags_NoReorder)) {
            SelectChild(0, size, data);
            ImGui::EndTabItem();
        }
    } else if (rec->nSubChannel == 0) {
        // The sub-channel is switched on again and drawn.
        CAppGuiPlotSubSpectrum& c = children[0];
        if (c.enabled)
            c.SetEnable(false);
        rec->bSubChanActive = true;
        w.Dsp()->UpdateSubchDemodulator(0, true);
        rec->nSubChannel = 0;
        c.SetEnable(true);
        if (!c.initialised)
            c.Reset();
        if (c.enabled)
            c.Draw(size, data);
    }
    ImGui::EndTabBar();
}
