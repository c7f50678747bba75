// A small window of example plots: a line with automatic fit and wheel zoom,
// a scatter with square markers, a cumulative histogram and a value tag.
#include <cmath>

#include "implot_internal.h"

namespace ImPlot {

void ShowDemoWindow(bool* p_open) {
    if (!ImGui::Begin("ImPlot Demo", p_open)) {
        ImGui::End();
        return;
    }
    // Static, so the phase keeps growing across frames while the window stays open.
    static float t = 0;
    t += ImGui::GetIO().DeltaTime;
    static double xs[512], ys[512], hist[2000];
    static bool init = false;
    if (!init) {
        unsigned seed = 12345;
        for (int i = 0; i < 2000; ++i) {
            double s = 0;
            for (int k = 0; k < 6; ++k) {
                // A linear congruential step with a fixed seed, so every run draws the same
                // samples; the top 24 bits of the state give a uniform value in [0, 1).
                seed = seed * 1664525u + 1013904223u;
                s += double(seed >> 8) / double(1u << 24);
            }
            // Six uniforms sum to a mean of 3, so subtracting 3 centres the bell-shaped samples on
            // zero, within -3..3.
            hist[i] = s - 3.0;
        }
        init = true;
    }
    for (int i = 0; i < 512; ++i) {
        xs[i] = i * 0.02;
        ys[i] = std::sin(xs[i] * 3 + t) * std::exp(-xs[i] * 0.2);
    }
    ImGui::Text("Plot module %s. Drag to pan, wheel to zoom, double-click to fit.", IMPLOT_VERSION);
    // The three plots share the height left after two item spacings, and each is at least 150
    // pixels tall.
    const float h = ImMax(150.0f, (ImGui::GetContentRegionAvail().y - ImGui::GetStyle().ItemSpacing.y * 2) / 3);
    if (BeginPlot("Line Plot", ImVec2(-1, h))) {
        SetupAxes("time", "value", ImPlotAxisFlags_AutoFit, 0);
        // Once applies only on the first frame, so the user may then pan and zoom Y.
        SetupAxisLimits(ImAxis_Y1, -1.2, 1.2, ImPlotCond_Once);
        PlotLine("damped", xs, ys, 512);
        TagX(5.0, ImVec4(0.9f, 0.6f, 0.1f, 1.0f), "%s", "mark");
        EndPlot();
    }
    if (BeginPlot("Scatter", ImVec2(-1, h), ImPlotFlags_NoMouseText)) {
        SetupAxes(nullptr, nullptr, ImPlotAxisFlags_NoTickLabels, ImPlotAxisFlags_NoTickLabels);
        // Always limits fix the view every frame, which also keeps both axes from taking pan and
        // zoom.
        SetupAxisLimits(ImAxis_X1, -2, 2, ImPlotCond_Always);
        SetupAxisLimits(ImAxis_Y1, -2, 2, ImPlotCond_Always);
        SetNextMarkerStyle(ImPlotMarker_Square, 1.5f);
        // The first half of the samples gives x and the second half gives y.
        PlotScatter("points", hist, hist + 1000, 1000);
        EndPlot();
    }
    if (BeginPlot("Histogram", ImVec2(-1, h))) {
        SetupAxes("value", "count", ImPlotAxisFlags_AutoFit, ImPlotAxisFlags_AutoFit);
        SetNextFillStyle(GetColormapColor(2), 1.0f);
        // 64 bins; the cumulative flag stacks each bin onto the bins before it.
        PlotHistogram("cdf", hist, 2000, 64, 1.0, ImPlotRange(), ImPlotHistogramFlags_Cumulative);
        EndPlot();
    }
    ImGui::End();
}

}  // namespace ImPlot
