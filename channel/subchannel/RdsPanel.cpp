// Drawing of the RDS panel: station text and the symbol constellation.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include "ui/plot/implot.h"

#include "app/style/AppGuiFonts.h"
#include "channel/subchannel/ConstellationPlot.h"
#include "channel/subchannel/RdsPanel.h"

float RdsTextMinWidth()
{
    const char* widest = "RDS PI Code: 0000";
    ImFont* f = AppGuiFonts.fontConsola13;
    if (f == nullptr)
        return ImGui::CalcTextSize(widest).x;
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, widest).x;
}

void DrawRdsText(const RdsPanelData& data, ImVec2 size, bool wfm, RdsTextRects* out)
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
        if (out != nullptr) {
            const ImGuiWindow* win = ImGui::GetCurrentWindowRead();
            out->childMin = win->InnerClipRect.Min;
            out->childMax = win->InnerClipRect.Max;
            out->piMin = ImGui::GetItemRectMin();
            out->piMax = ImGui::GetItemRectMax();
            out->drawn = true;
        }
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
    spec.mouseText = false;
    spec.decimal = decimal;
    spec.group = group;
    spec.firstLabel = -2;
    spec.lastLabel = 2;
    // The square fits the child both ways: below the title, which sits 1.5
    // text heights above the plot area (the plot's padding holds part of
    // it), and right of the y labels' indent, so neither the title nor the
    // plot's right edge is drawn over the controls around the child.
    const ImGuiStyle& st = ImGui::GetStyle();
    ImFont* font = AppGuiFonts.fontConsola14;
    if (font)
        ImGui::PushFont(font);
    const float th = ImGui::GetTextLineHeight();
    const float indent = std::max(0.0f, ConstellationLabelIndent(spec, ImPlot::GetStyle().PlotPadding.x,
                                                                 [](const char* t) { return ImGui::CalcTextSize(t); }));
    if (font)
        ImGui::PopFont();
    const float down = std::max(0.0f, 1.5f * th - ImPlot::GetStyle().PlotPadding.y);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + down);
    spec.side = std::min(ImGui::GetWindowHeight() - down - 2.0f * st.ItemSpacing.y,
                         ImGui::GetWindowWidth() - indent - st.ItemSpacing.x);
    DrawConstellationPlot(spec);
    ImGui::EndChild();
}
