// Drawing of the RDS panel: station text and the symbol constellation.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/AppGuiFonts.h"
#include "gui/channel/ConstellationPlot.h"
#include "gui/channel/RdsPanel.h"

void DrawRdsText(const RdsPanelData& data, ImVec2 size, bool wfm)
{
    if (!wfm)
        return;
    const bool font = AppGuiFonts.fontConsola13 != nullptr;
    if (ImGui::BeginChild("RDSchild", size, false, ImGuiWindowFlags_NoScrollbar)) {
        if (font)
            ImGui::PushFont(AppGuiFonts.fontConsola13);
        // Station texts are data: TextUnformatted, never a format string.
        const std::string ps = data.PsUtf8();
        ImGui::TextUnformatted(ps.c_str(), ps.c_str() + ps.size());
        const std::string pi = data.PiText();
        ImGui::TextUnformatted(pi.c_str());
        std::string rt = data.RtUtf8();
        // The field keeps its own buffer; read-only, so the text is not changed.
        std::vector<char> buf(rt.begin(), rt.end());
        buf.push_back('\0');
        ImGui::InputTextMultiline("##source", buf.data(), buf.size(),
                                  ImVec2(-1.0f, ImGui::GetFontSize() * 2.2f), ImGuiInputTextFlags_ReadOnly);
        if (font)
            ImGui::PopFont();
    }
    ImGui::EndChild();
}

void DrawRdsConstellation(const RdsPanelData& data, ImVec2 size, char decimal, char group)
{
    if (!ImGui::BeginChild("RDSChild", size, false, ImGuiWindowFlags_NoScrollbar)) {
        ImGui::EndChild();
        return;
    }
    ConstellationPlotSpec spec;
    spec.plotId = "RDSConst";
    spec.title = "RDS Constellation";
    spec.i = data.constI;
    spec.q = data.constQ;
    spec.count = std::clamp(data.constCount, 0, kRdsConstellationPoints);
    spec.side = ImGui::GetWindowHeight() - 2.0f * ImGui::GetStyle().ItemSpacing.y;
    spec.mouseText = false;
    spec.decimal = decimal;
    spec.group = group;
    spec.firstLabel = -2;
    spec.lastLabel = 2;
    DrawConstellationPlot(spec);
    ImGui::EndChild();
}
