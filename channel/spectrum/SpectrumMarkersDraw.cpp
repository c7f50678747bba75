// Drawing of the measuring aids over the channel spectrum plot: the pointer
// read-out, the "Bias On" note, the four markers, the right-click settings
// menu and the frequency-axis interaction that drags the spectrum or a
// marker. The arithmetic is SpectrumMarkers.cpp.
#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/style/AppGuiStyle.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "base/AppFormat.h"
#include "channel/window/AppGuiChannel.h"
#include "ui/plot/implot.h"
#include "ui/plot/implot_internal.h"

namespace {

// Draws a filled triangle pointing down, its tip 3 pixels above p, 10 pixels wide and 10 tall; it
// marks the read-out point and each marker's level.
void Triangle(ImDrawList* dl, ImVec2 p, ImU32 col)
{
    dl->AddTriangleFilled(ImVec2(p.x, p.y - 3.0f), ImVec2(p.x - 5.0f, p.y - 13.0f), ImVec2(p.x + 5.0f, p.y - 13.0f),
                          col);
}

// Component-wise sum, used to turn the child's PlotToScreen positions into screen positions by
// adding the child origin.
ImVec2 Add(ImVec2 a, ImVec2 b)
{
    return ImVec2(a.x + b.x, a.y + b.y);
}

}  // namespace

// n is capped at the axis length, so the measuring arithmetic never indexes past the axis even
// when more values than axis points are reported; the axis selection passes a null values pointer.
SpectrumTrace CAppGuiSpectrumView::Trace(const float* values) const
{
    SpectrumTrace t;
    t.values = values;
    t.axis = axis.data();
    t.n = std::min<int32_t>(n, static_cast<int32_t>(axis.size()));
    t.unitScale = DisplayUnitsPerHz(owner->displayUnit);
    return t;
}

// On each frame this draws the pointer read-out, then the "Bias On" note, then the markers;
// without a plot, values or axis it returns before any of them, and readoutShown and biasShown
// keep their earlier values.
void CAppGuiSpectrumView::DrawCursorReadout(const float* values)
{
    CAppGuiChannelSingle& w = *owner;
    CAppGuiSpectrumViewChild& c = spectrumChild;
    ImPlotPlot* plot = ImPlot::GetCurrentPlot();
    if (plot == nullptr || values == nullptr || axis.empty())
        return;
    ImDrawList* dl = ImPlot::GetPlotDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiIO& io = ImGui::GetIO();
    const SpectrumTrace t = Trace(values);
    // While the view scrolls, every text here sits 20 pixels lower, the same shift DrawMarkers
    // applies.
    const float down = w.set.scroll != 0.0f ? 20.0f : 0.0f;
    const float textH = ImGui::GetTextLineHeight();
    const bool dab = w.IsDabCode();

    // The pointer read-out, inside the plot frame (less the right axis
    // labels) while no marker is dragged and the menu is closed.
    ImRect r = plot->FrameRect;
    // With the right level axis shown, its label strip of c.rightInset pixels gives no read-out.
    if (w.set.yAxis)
        r.Max.x -= c.rightInset;
    const ImVec2 mp = io.MousePos;
    // Cleared before the test, so readoutShown is true only on frames where the pointer was inside
    // the area.
    readoutShown = false;
    if (measure.selected < 0 && !c.menuOpen && mp.x > r.Min.x && mp.x < r.Max.x && mp.y > r.Min.y && mp.y < r.Max.y) {
        const double x = plot->Axes[ImAxis_X1].PixelsToPlot(mp.x);
        double peakX = x;
        const double level = measure.ReadoutStep(mp.x, x, t, &peakX);
        const int32_t d = dab ? DabReadoutOffset(x, axisMin, axisMax) : 0;
        // The text shows peakX, which differs from x only with the peak detector, and the slowly
        // refreshed readoutShown level, while the triangle uses this frame's level.
        readoutText = ReadoutText(peakX, measure.readoutShown, w.set.levelUnit, dab, d);
        readoutShown = true;
        const ImVec4 col = AppGuiGetColorVec4(AppGuiCol_CursorBandwidthInfo);
        // A read-out colour of alpha 0 hides text and triangle, yet ReadoutStep has already run,
        // so the peak and refresh state keep advancing.
        if (col.w != 0.0f) {
            // Two text lines plus two item spacings above the bottom of the child, truncated to a
            // whole pixel.
            const float y = static_cast<float>(static_cast<int>(c.size.y - 2.0f * textH - 2.0f * style.ItemSpacing.y));
            ImVec2 pos = Add(c.PlotToScreen(ImVec2(first, y)), c.origin);
            pos.y += down;
            dl->AddText(pos, ImGui::GetColorU32(col), readoutText.c_str());
            Triangle(dl, ImPlot::PlotToPixels(peakX, level), ImGui::GetColorU32(col));
        }
    }

    // "Bias On" at the top right of the shown range.
    biasShown = w.status != nullptr && BiasNoteShown(w.status->biasOn, w.channel, appGuiSettings.bShowBiasOn);
    if (biasShown) {
        const char* text = "Bias On";
        // The width is rounded up to a whole pixel so that the note ends one item spacing before
        // the right end of the shown range, first + span.
        const float tw = static_cast<float>(static_cast<int>(ImGui::CalcTextSize(text).x + 0.99999f));
        ImVec2 pos = Add(c.PlotToScreen(ImVec2(first + span, 0.0f)), c.origin);
        pos.x -= tw + style.ItemSpacing.x;
        pos.y += down;
        dl->AddText(pos, AppGuiGetColorU32(AppGuiCol_NotifyText), text);
    }

    // The markers.
    DrawMarkers(values);
}

// Each marker that is on gets a tag on the frequency axis, a triangle at its level and a text
// line, stacked from the top left of the shown range.
void CAppGuiSpectrumView::DrawMarkers(const float* values)
{
    CAppGuiChannelSingle& w = *owner;
    CAppGuiSpectrumViewChild& c = spectrumChild;
    ImDrawList* dl = ImPlot::GetPlotDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float lineH = ImGui::CalcTextSize("Mk").y;
    ImVec2 line = Add(c.PlotToScreen(ImVec2(first, 0.0f)), c.origin);
    line.x += style.ItemSpacing.x;
    if (w.set.scroll != 0.0f)
        line.y += 20.0f;
    // Frames are cleared first, so a marker that is off, or every marker in a DAB graph, leaves an
    // empty frame.
    for (MarkerFrame& f : markerFrames)
        f = MarkerFrame{};
    if (w.IsDabCode() && w.dabGraph != 0)
        return;
    const SpectrumTrace t = Trace(values);
    for (int m = 0; m < kSpectrumMarkers; ++m) {
        SpectrumMarker& mk = measure.markers[m];
        if (!mk.on)
            continue;
        const ImVec4 col = AppGuiGetColorVec4(AppGuiCol_Marker);
        mk.colour[0] = col.x;
        mk.colour[1] = col.y;
        mk.colour[2] = col.z;
        mk.colour[3] = col.w;
        const MarkerFrame f = measure.MarkerStep(m, t);
        markerFrames[m] = f;
        // The tag stays at the marker's own frequency, while the triangle follows f.u, which
        // tracking may move.
        if (f.tagInside)
            ImPlot::TagX(mk.freq * t.unitScale, col, "%d", m + 1);
        if (f.inside)
            Triangle(dl, ImPlot::PlotToPixels(f.u, f.level), ImGui::GetColorU32(col));
        if (col.w != 0.0f) {
            const std::string text = MarkerText(m + 1, f.u, mk.unit, mk.shownLevel, w.set.levelUnit);
            dl->AddText(line, ImGui::GetColorU32(col), text.c_str());
        }
        // The line advances even when the text is hidden, so each marker keeps its row.
        line.y += lineH;
    }
}

// The frequency axis acts as one button: holding it still picks up the marker under the press
// point, moving drags the spectrum or that marker, and releasing ends either.
void CAppGuiSpectrumView::FrequencyAxisInteraction()
{
    CAppGuiChannelSingle& w = *owner;
    CAppGuiSpectrumViewChild& c = spectrumChild;
    ImPlotPlot* plot = ImPlot::GetCurrentPlot();
    if (plot == nullptr || axis.empty())
        return;
    if (w.IsDabCode() && (w.dabGraph == 1 || w.dabGraph == 2))
        return;
    ImPlotAxis& xa = plot->Axes[ImAxis_X1];
    if (xa.HoverRect.GetWidth() <= 0.0f || xa.HoverRect.GetHeight() <= 0.0f)
        return;
    // Keeps the axis ID alive this frame so that ImGui does not drop it as the active item while
    // it is held.
    ImGui::KeepAliveID(xa.ID);
    bool hovered = false, held = false;
    const ImGuiButtonFlags flags = ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                                   ImGuiButtonFlags_MouseButtonMiddle | ImGuiButtonFlags_PressedOnClick |
                                   ImGuiButtonFlags_PressedOnDoubleClick |
                                   ImGuiButtonFlags_PressedOnClickReleaseAnywhere |
                                   ImGuiButtonFlags_AllowItemOverlap | ImGuiButtonFlags_FlattenChildren;
    // The plot's items are clipped to the data area; the axis lies outside it.
    ImGui::PushClipRect(plot->FrameRect.Min, plot->FrameRect.Max, false);
    const bool pressed = ImGui::ButtonBehavior(xa.HoverRect, xa.ID, &hovered, &held, flags);
    ImGui::PopClipRect();
    const ImGuiIO& io = ImGui::GetIO();
    const float m = io.MouseDelta.x;
    // Runs every still frame of a hold until a marker is found, always testing the original press
    // position converted to child-relative and then plot coordinates.
    if (held && m == 0.0f && measure.selected < 0) {
        const ImVec2 press = io.MouseClickedPos[0];
        const ImVec2 p = c.ScreenToPlot(ImVec2(press.x - c.origin.x, press.y - c.origin.y));
        measure.SelectMarkerAt(p.x, Trace(nullptr));
    } else if (held && m != 0.0f) {
        // A picked-up marker moves alone; the trace and the centre stay.
        if (measure.selected < 0) {
            w.dragging = true;
            dragDelta = m;
            dragActive = true;
        }
        // The pixel delta becomes a span fraction: 10 pixels on a data width of 1000 with a span
        // of 200 moves by 2.0.
        DragSpectrum(m / static_cast<double>(c.DataWidth()) * span, false);
    }
    // A press reported while the button is no longer held ends the gesture: it drops a picked-up
    // marker, or otherwise finishes the spectrum drag with a zero move.
    if (pressed && !held) {
        if (measure.selected >= 0) {
            measure.ClearSelection();
        } else {
            dragActive = true;
            DragSpectrum(0.0, true);
        }
        // Never left set after the release: it holds the snap and the
        // recording's tuning limits back while it is.
        w.dragging = false;
    }
}

// The menu opens while the plot is the active item with the right button down; the return value
// says whether the Markers submenu was open this frame.
bool CAppGuiSpectrumView::ShowSettingsPopUp()
{
    CAppGuiChannelSingle& w = *owner;
    ImPlotPlot* plot = ImPlot::GetCurrentPlot();
    if (plot != nullptr && ImGui::GetActiveID() == plot->ID && ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
        ImGui::OpenPopup("SettingsPopUp");
        // The pointer's frequency in the display unit, which ToggleMarker later places a marker
        // at.
        measure.menuFreq = ImPlot::GetPlotMousePos().x;
    }
    bool markersOpen = false;
    const std::string prefix = w.name + "/";
    if (ImGui::BeginPopup("SettingsPopUp", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                               ImGuiWindowFlags_NoSavedSettings)) {
        if (ImGui::BeginMenu("Memories")) {
            if (ImGui::MenuItem("Add Tuned Frequency") && onAddTunedFrequency)
                onAddTunedFrequency();
            // Each item is recorded under the window's name as prefix, so entries of different
            // windows stay apart.
            AppStateItem((prefix + "Add Tuned Frequency").c_str());
            ImGui::EndMenu();
        }
        AppStateItem((prefix + "Memories").c_str());
        if (ImGui::BeginMenu("Markers")) {
            markersOpen = true;
            const double unitScale = DisplayUnitsPerHz(w.displayUnit);
            for (int m = 0; m < kSpectrumMarkers; ++m) {
                char label[16];
                std::snprintf(label, sizeof label, "Mkr%i", m + 1);
                if (ImGui::MenuItem(label, nullptr, measure.markers[m].on))
                    measure.ToggleMarker(m, unitScale);
                AppStateItem((prefix + label).c_str());
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Signal Tracking", nullptr, measure.tracking))
                measure.ToggleTracking();
            AppStateItem((prefix + "Signal Tracking").c_str());
            if (ImGui::MenuItem("Peak Detector", nullptr, measure.peakDetector))
                measure.TogglePeakDetector();
            AppStateItem((prefix + "Peak Detector").c_str());
            ImGui::Separator();
            if (ImGui::MenuItem("Clear All"))
                measure.ClearAll();
            AppStateItem((prefix + "Clear All").c_str());
            ImGui::EndMenu();
        }
        AppStateItem((prefix + "Markers").c_str());
        // Max Span appears only when the span fraction over the zoom factor (at least 1) is below
        // 0.8, e.g. 1.2 / 2 = 0.6.
        if (w.spanFraction / static_cast<float>(std::max(1, w.zoomFactor)) < 0.8f) {
            ImGui::Separator();
            if (ImGui::MenuItem("Max Span"))
                w.ResetSpanFraction();
            AppStateItem((prefix + "Max Span").c_str());
        }
        ImGui::EndPopup();
    }
    return markersOpen;
}
