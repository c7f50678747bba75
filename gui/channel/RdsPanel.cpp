// Drawing of the RDS panel: station text and the symbol constellation.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/AppGuiFonts.h"
#include "app/AppLocaleFormat.h"
#include "gui/channel/RdsPanel.h"
#include "gui/plot/implot.h"
#include "gui/plot/implot_internal.h"

namespace {

// One-byte separators of the user's number format for the plot's cursor
// text ('.' and ',' when the locale's are longer).
void Separators(char* decimal, char* group)
{
    const AppNumberFormat f = AppGetNumberFormat();
    *decimal = f.decimalPoint.size() == 1 ? f.decimalPoint[0] : '.';
    *group = f.thousandsSep.size() == 1 ? f.thousandsSep[0] : (*decimal == ',' ? '.' : ',');
}

}  // namespace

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

void DrawRdsConstellation(const RdsPanelData& data, ImVec2 size)
{
    if (!ImGui::BeginChild("RDSChild", size, false, ImGuiWindowFlags_NoScrollbar)) {
        ImGui::EndChild();
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float side = std::max(1.0f, ImGui::GetWindowHeight() - 2.0f * style.ItemSpacing.y);
    const ImPlotFlags pf = ImPlotFlags_NoTitle | ImPlotFlags_NoLegend | ImPlotFlags_NoMenus | ImPlotFlags_NoMouseText;
    if (ImPlot::BeginPlot("RDSConst", ImVec2(side, side), pf)) {
        char decimal = '.', group = ',';
        Separators(&decimal, &group);
        ImPlot::SetupMouseTextNumberFormat(decimal, group);
        const ImPlotAxisFlags af = ImPlotAxisFlags_NoLabel | ImPlotAxisFlags_NoTickLabels |
                                   ImPlotAxisFlags_NoSideSwitch | ImPlotAxisFlags_NoHighlight;
        ImPlot::SetupAxis(ImAxis_X1, nullptr, af);
        ImPlot::SetupAxis(ImAxis_Y1, nullptr, af);
        ImPlot::SetupAxisLimits(ImAxis_X1, -2.0, 2.0, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -2.0, 2.0, ImPlotCond_Always);
        ImPlot::SetupAxisTicks(ImAxis_X1, -2.0, 2.0, 5);
        ImPlot::SetupAxisTicks(ImAxis_Y1, -2.0, 2.0, 5);
        ImPlot::SetNextMarkerStyle(ImPlotMarker_Square, 0.2f);
        const int count = std::clamp(data.constCount, 0, kRdsConstellationPoints);
        ImPlot::PlotScatter("Data 1", data.constI, data.constQ, count);

        // Title and tick labels, in the 14-pixel font and the plot's text colour.
        ImPlotPlot* plot = ImPlot::GetCurrentPlot();
        ImDrawList* dl = ImPlot::GetPlotDrawList();
        const bool font = AppGuiFonts.fontConsola14 != nullptr;
        if (font)
            ImGui::PushFont(AppGuiFonts.fontConsola14);
        const ImU32 col = ImGui::GetColorU32(ImPlot::GetStyle().Colors[ImPlotCol_TitleText].w > 0.0f
                                                 ? ImPlot::GetStyle().Colors[ImPlotCol_TitleText]
                                                 : ImGui::GetStyleColorVec4(ImGuiCol_Text));
        const ImRect& pr = plot->PlotRect;
        const float th = ImGui::GetTextLineHeight();
        ImGui::PushClipRect(ImVec2(pr.Min.x - 60.0f, pr.Min.y - 3.0f * th), ImVec2(pr.Max.x + 10.0f, pr.Max.y + 3.0f * th),
                            false);
        const char* title = "RDS Constellation";
        const ImVec2 ts = ImGui::CalcTextSize(title);
        dl->AddText(ImVec2((pr.Min.x + pr.Max.x - ts.x) * 0.5f, pr.Min.y - 1.5f * th), col, title);
        for (int v = -2; v <= 2; ++v) {
            char label[8];
            std::snprintf(label, sizeof label, "%d", v);
            const ImVec2 ls = ImGui::CalcTextSize(label);
            const ImVec2 p = ImPlot::PlotToPixels(static_cast<double>(v), static_cast<double>(v));
            dl->AddText(ImVec2(p.x - ls.x * 0.5f, pr.Max.y + 0.5f * th), col, label);
            dl->AddText(ImVec2(pr.Min.x - 1.5f * ls.x - ls.x, p.y - ls.y * 0.5f), col, label);
        }
        ImGui::PopClipRect();
        if (font)
            ImGui::PopFont();
        ImPlot::EndPlot();
    }
    ImGui::EndChild();
}
