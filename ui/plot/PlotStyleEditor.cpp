// Style editor content of the plot style (for the program's Debug panel):
// the sizes and the 21 colours with their automatic setting.
#include <cstring>

#include "implot_internal.h"

namespace ImPlot {

// Edits the live style from GetStyle in place. `ref` is the baseline for Save, Revert and the
// per-colour Revert buttons. Without one, a static copy taken on the first call is used, so the
// baseline is the style as it was when the editor was first shown.
void ShowStyleEditor(ImPlotStyle* ref) {
    ImPlotStyle& style = GetStyle();
    static ImPlotStyle saved;
    static bool saved_init = false;
    if (!saved_init) {
        saved = style;
        saved_init = true;
    }
    if (ref == nullptr) ref = &saved;

    if (ImGui::Button("Save Ref")) *ref = style;
    ImGui::SameLine();
    if (ImGui::Button("Revert Ref")) {
        // The whole style is restored and BustItemCache is then called, as after every colour
        // change made here.
        style = *ref;
        BustItemCache();
    }
    ImGui::Separator();

    if (ImGui::BeginTabBar("##PlotStyleEditor")) {
        if (ImGui::BeginTabItem("Variables")) {
            ImGui::Text("Item Styling");
            ImGui::SliderFloat("LineWeight", &style.LineWeight, 0.0f, 5.0f, "%.1f");
            ImGui::SliderFloat("MarkerSize", &style.MarkerSize, 2.0f, 10.0f, "%.1f");
            ImGui::SliderFloat("MarkerWeight", &style.MarkerWeight, 0.0f, 5.0f, "%.1f");
            ImGui::SliderFloat("FillAlpha", &style.FillAlpha, 0.0f, 1.0f, "%.2f");
            ImGui::Text("Plot Styling");
            ImGui::SliderFloat("PlotBorderSize", &style.PlotBorderSize, 0.0f, 2.0f, "%.0f");
            ImGui::SliderFloat("MinorAlpha", &style.MinorAlpha, 0.0f, 1.0f, "%.2f");
            // Casting &ImVec2 to float* relies on ImVec2 being two adjacent floats, x then y.
            ImGui::SliderFloat2("MajorTickLen", (float*)&style.MajorTickLen, 0.0f, 20.0f, "%.0f");
            ImGui::SliderFloat2("MinorTickLen", (float*)&style.MinorTickLen, 0.0f, 20.0f, "%.0f");
            ImGui::SliderFloat2("MajorTickSize", (float*)&style.MajorTickSize, 0.0f, 2.0f, "%.1f");
            ImGui::SliderFloat2("MinorTickSize", (float*)&style.MinorTickSize, 0.0f, 2.0f, "%.1f");
            ImGui::SliderFloat2("MajorGridSize", (float*)&style.MajorGridSize, 0.0f, 2.0f, "%.1f");
            ImGui::SliderFloat2("MinorGridSize", (float*)&style.MinorGridSize, 0.0f, 2.0f, "%.1f");
            ImGui::SliderFloat2("PlotDefaultSize", (float*)&style.PlotDefaultSize, 0.0f, 1000.0f, "%.0f");
            ImGui::SliderFloat2("PlotMinSize", (float*)&style.PlotMinSize, 0.0f, 300.0f, "%.0f");
            ImGui::Text("Plot Padding");
            ImGui::SliderFloat2("PlotPadding", (float*)&style.PlotPadding, 0.0f, 20.0f, "%.0f");
            ImGui::SliderFloat2("LabelPadding", (float*)&style.LabelPadding, 0.0f, 20.0f, "%.0f");
            ImGui::SliderFloat2("MousePosPadding", (float*)&style.MousePosPadding, 0.0f, 20.0f, "%.0f");
            ImGui::SliderFloat2("AnnotationPadding", (float*)&style.AnnotationPadding, 0.0f, 5.0f, "%.0f");
            ImGui::SliderFloat2("FitPadding", (float*)&style.FitPadding, 0, 0.2f, "%.2f");
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Colors")) {
            // Static, so the filter text persists across frames and across every caller of the
            // editor.
            static ImGuiTextFilter filter;
            filter.Draw("Filter colors", ImGui::GetFontSize() * 16);
            ImGui::BeginChild("##plotcolors", ImVec2(0, 0), true);
            ImGui::PushItemWidth(-160);
            for (int i = 0; i < ImPlotCol_COUNT; ++i) {
                const char* name = GetStyleColorName(i);
                if (!filter.PassFilter(name)) continue;
                // Each row has buttons with the same labels ("Auto", "Revert"), so the index is
                // pushed to keep their IDs apart.
                ImGui::PushID(i);
                ImVec4 temp = GetStyleColorVec4(i);
                const bool is_auto = IsColorAuto(i);
                // Explicit colours show a dimmed Auto button. The pop below tests the same is_auto
                // captured before the click, so push and pop stay paired even on the frame the
                // click flips the setting.
                if (!is_auto) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.25f);
                if (ImGui::Button("Auto")) {
                    // Toggles the entry. An automatic entry is given `temp`, the colour it
                    // currently shows, as an explicit colour, and an explicit entry becomes
                    // automatic again.
                    style.Colors[i] = is_auto ? temp : IMPLOT_AUTO_COL;
                    BustItemCache();
                }
                if (!is_auto) ImGui::PopStyleVar();
                ImGui::SameLine();
                if (ImGui::ColorEdit4(name, &temp.x, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar)) {
                    style.Colors[i] = temp;
                    BustItemCache();
                }
                // Compares bytes, so the Revert button appears whenever the stored floats differ
                // in any bit, even 0.0 against -0.0.
                if (std::memcmp(&style.Colors[i], &ref->Colors[i], sizeof(ImVec4)) != 0) {
                    // A fixed offset of 175 pixels lines the Revert buttons up in one column.
                    ImGui::SameLine(175);
                    if (ImGui::Button("Revert")) {
                        style.Colors[i] = ref->Colors[i];
                        BustItemCache();
                    }
                }
                ImGui::PopID();
            }
            ImGui::PopItemWidth();
            ImGui::EndChild();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
}

}  // namespace ImPlot
