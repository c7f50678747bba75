#include "DemoScene.h"

#include <cmath>
#include <cstdio>

#include "ui/plot/implot.h"

namespace {

constexpr int kPoints = 2048;

// Grouping formatter of the demo (the program installs its own).
void DemoGrouped(char* dest, double value, char dec, char grp, bool one_decimal) {
    char raw[40];
    std::snprintf(raw, sizeof(raw), one_decimal ? "%.1f" : "%.0f", value);
    const char* p = raw;
    char* out = dest;
    if (*p == '-') *out++ = *p++;
    const char* end = p;
    while (*end >= '0' && *end <= '9') ++end;
    int digits = int(end - p);
    while (p < end && out < dest + 28) {
        *out++ = *p++;
        --digits;
        if (digits > 0 && digits % 3 == 0) *out++ = grp;
    }
    if (*p == '.' && out < dest + 29) {
        *out++ = dec;
        ++p;
        while (*p && out < dest + 31) *out++ = *p++;
    }
    *out = '\0';
}

}  // namespace

DemoScene::DemoScene()
    : freq_(kPoints), level_(kPoints), sub_(512), iq_i_(600), iq_q_(600), snr_(1536) {
    ImPlot::SetGroupedNumberFormatter(DemoGrouped);
    for (int i = 0; i < kPoints; ++i) freq_[size_t(i)] = 14000.0 + 300.0 * i / kPoints;
}

void DemoScene::Update() {
    ++frame_;
    auto noise = [this] {
        seed_ = seed_ * 1664525u + 1013904223u;
        return double(seed_ >> 8) / double(1u << 24);
    };
    for (int i = 0; i < kPoints; ++i) {
        const double f = freq_[size_t(i)];
        double l = -118 + 6 * noise();
        for (double c : {14074.0, 14100.0 + 20 * std::sin(frame_ * 0.05), 14230.0})
            l = std::fmax(l, -40 - 0.8 * (f - c) * (f - c));
        level_[size_t(i)] = l;
    }
    for (size_t i = 0; i < sub_.size(); ++i)
        sub_[i] = float(-110 + 8 * noise() + 60 * std::exp(-std::pow((double(i) - 256) / 40.0, 2)));
    for (size_t i = 0; i < iq_i_.size(); ++i) {
        iq_i_[i] = float((i % 2 ? 1 : -1) + 0.3 * (noise() - 0.5));
        iq_q_[i] = float(((i / 2) % 2 ? 1 : -1) + 0.3 * (noise() - 0.5));
    }
    for (float& v : snr_) v = float(20 * noise() * noise());
    snr_[0] = 20;
}

void DemoScene::Draw() {
    Update();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("HF 1", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    const ImVec4 marker(0.98f, 0.98f, 0.0f, 0.8f);

    // Channel spectrum: frequency axis auto-fitted, fixed level axis with
    // 15 ticks on the right, grouped numbers.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.05f, 0.05f, 0.05f, 1.0f));
    ImPlot::PushStyleVar(ImPlotStyleVar_PlotPadding, ImVec2(0, 0));
    if (ImPlot::BeginPlot("FFT", ImVec2(-1, 360),
                          ImPlotFlags_NoTitle | ImPlotFlags_NoLegend | ImPlotFlags_NoMouseText | ImPlotFlags_NoMenus)) {
        ImPlot::SetupNumberFormat(true, '.', ',');
        ImPlot::SetupAxis(ImAxis_X1, nullptr, ImPlotAxisFlags_AutoFit | ImPlotAxisFlags_NoSideSwitch);
        ImPlot::SetupAxis(ImAxis_Y1, nullptr,
                          ImPlotAxisFlags_Opposite | ImPlotAxisFlags_NoHighlight | ImPlotAxisFlags_NoSideSwitch);
        ImPlot::SetupAxisTicks(ImAxis_Y1, -140, 0, 15);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -140, 0, ImPlotCond_Always);
        ImPlot::PlotLine("FFT", freq_.data(), level_.data(), kPoints);
        ImPlot::TagX(14074, marker, "%d", 1);
        ImPlot::TagX(14230, marker, "%d", 2);
        ImDrawList* dl = ImPlot::GetPlotDrawList();
        const ImVec2 a = ImPlot::PlotToPixels(14095, 0), b = ImPlot::PlotToPixels(14098, -140);
        dl->AddRectFilled(a, b, IM_COL32(181, 204, 189, 59));
        ImPlot::EndPlot();
    }
    ImPlot::PopStyleVar();
    ImGui::PopStyleColor();

    const float side = 260;
    if (ImPlot::BeginPlot("SUB", ImVec2(side * 1.6f, side), ImPlotFlags_CanvasOnly)) {
        ImPlot::SetupMouseTextNumberFormat('.', ',');
        ImPlot::SetupAxis(ImAxis_X1, nullptr, ImPlotAxisFlags_AutoFit | ImPlotAxisFlags_NoLabel);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -140, 0, ImPlotCond_Always);
        ImPlot::SetupAxisTicks(ImAxis_Y1, -140, 0, 15);
        ImPlot::PlotLine("SUB", sub_.data(), int(sub_.size()), 0.01, -2.56);
        ImPlot::EndPlot();
    }
    ImGui::SameLine();
    if (ImPlot::BeginPlot("RDSConst", ImVec2(side, side), ImPlotFlags_NoTitle | ImPlotFlags_NoLegend)) {
        ImPlot::SetupAxes(nullptr, nullptr, ImPlotAxisFlags_NoTickLabels, ImPlotAxisFlags_NoTickLabels);
        ImPlot::SetupAxisLimits(ImAxis_X1, -2, 2, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -2, 2, ImPlotCond_Always);
        ImPlot::SetNextMarkerStyle(ImPlotMarker_Square, 1.0f);
        ImPlot::PlotScatter("Data 1", iq_i_.data(), iq_q_.data(), int(iq_i_.size()));
        ImPlot::EndPlot();
    }
    ImGui::SameLine();
    if (ImPlot::BeginPlot("DABSNR", ImVec2(-1, side), ImPlotFlags_NoTitle | ImPlotFlags_NoBoxSelect)) {
        ImPlot::SetupNumberFormat(true, '.', ',');
        ImPlot::SetupAxes("dB", "CDF");
        ImPlot::SetupAxisLimits(ImAxis_X1, 0, 20, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, 0, double(snr_.size()), ImPlotCond_Always);
        ImPlot::SetNextFillStyle(ImPlot::GetColormapColor(1), 1.0f);
        ImPlot::PlotHistogram("SNR", snr_.data(), int(snr_.size()), 64, 1.0, ImPlotRange(),
                              ImPlotHistogramFlags_Cumulative);
        const double mx[2] = {5, 5}, my[2] = {0, double(snr_.size())};
        ImPlot::SetNextLineStyle(ImGui::GetStyleColorVec4(ImGuiCol_Text));
        ImPlot::PlotLine("MeanX", mx, my, 2);
        ImPlot::EndPlot();
    }
    ImGui::End();
}
