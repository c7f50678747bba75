// The plot frame: BeginPlot, the setup calls, SetupFinish and EndPlot. Lays
// the frame out, takes the user's pan, zoom and fit input, and draws the
// backgrounds, grid, ticks, labels, title, tags and cursor text. The
// geometry, tick values, fits and input rules come from the pure units
// (PlotLayout, PlotTicks, PlotFit, PlotNumberFormat).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PlotGridLine.h"
#include "PlotLabelRow.h"
#include "PlotNumberFormat.h"
#include "PlotText.h"
#include "PlotTicks.h"
#include "ui/ImGuiCompat.h"
#include "implot_internal.h"

namespace ImPlot {

namespace {

// Only X1 and Y1 are handled. Setup calls on other axes return without effect, and BeginPlot
// leaves those axes disabled.
bool IsProvidedAxis(ImAxis axis) { return axis == ImAxis_X1 || axis == ImAxis_Y1; }

// Every setup call starts here, so setup is valid only after a visible BeginPlot and before
// SetupFinish locks it.
ImPlotPlot& CurrentPlotForSetup() {
    IM_ASSERT(GImPlot != nullptr && "no current plot context");
    IM_ASSERT(GImPlot->CurrentPlot != nullptr && "setup call outside BeginPlot/EndPlot");
    IM_ASSERT(!GImPlot->CurrentPlot->SetupLocked && "setup call after the setup was locked");
    return *GImPlot->CurrentPlot;
}

// Label of a generated value: "%g", rewritten under the number format.
void FormatTickLabel(const ImPlotPlot& plot, double value, char* out, int size) {
    PlotFormatTickValue(value, out, size);
    if (plot.NumberFormat) {
        char grouped[32];
        // When the formatter declines, the plain %g text stays; ImStrncpy cuts the grouped copy to
        // size.
        if (PlotNumberFormatLabel(GetGroupedNumberFormatter(), out, plot.DecimalSep, plot.GroupSep, grouped))
            ImStrncpy(out, grouped, size_t(size));
    }
}

// Rebuilds an axis's ticks from scratch on each call. Custom ticks come first, then generated
// ticks unless custom ones replace them, then each label's size and the largest size over all
// labels.
void BuildTicker(ImPlotPlot& plot, ImPlotAxis& axis, float pixels) {
    ImPlotTicker& ticker = axis.Ticker;
    ticker.Reset();
    char buf[64];
    if (axis.HasCustomTicks) {
        // Custom labels are used only when there is exactly one per value; otherwise every custom
        // value gets a formatted label like a generated tick.
        const bool labelled = axis.CustomLabels.size() == axis.CustomValues.size();
        for (size_t i = 0; i < axis.CustomValues.size(); ++i) {
            const double v = axis.CustomValues[i];
            // Non-finite custom values are dropped.
            if (!std::isfinite(v)) continue;
            if (labelled) {
                ticker.AddTick(v, true, true, axis.CustomLabels[i].c_str());
            } else {
                FormatTickLabel(plot, v, buf, sizeof(buf));
                ticker.AddTick(v, true, true, buf);
            }
        }
    }
    if (!axis.HasCustomTicks || axis.KeepDefaultTicks) {
        // The space one label needs along the axis, which sets how many major ticks fit in the
        // pixels. It is a line height on vertical axes, and on horizontal ones the wider of the
        // labels of the two limits.
        float extent = ImGui::GetTextLineHeight();
        if (!axis.Vertical) {
            FormatTickLabel(plot, axis.Range.Min, buf, sizeof(buf));
            extent = ImGui::CalcTextSize(buf).x;
            FormatTickLabel(plot, axis.Range.Max, buf, sizeof(buf));
            extent = ImMax(extent, ImGui::CalcTextSize(buf).x);
        }
        std::vector<PlotTickSpec> specs;
        PlotGenerateTicks(axis.Range.Min, axis.Range.Max, PlotTargetMajorCount(pixels, extent, axis.Vertical), specs);
        for (const PlotTickSpec& s : specs) {
            if (s.Major) {
                FormatTickLabel(plot, s.Value, buf, sizeof(buf));
                ticker.AddTick(s.Value, true, true, buf);
            } else {
                ticker.AddTick(s.Value, false, false, nullptr);
            }
        }
    }
    for (int i = 0; i < ticker.Ticks.Size; ++i) {
        ImPlotTick& t = ticker.Ticks[i];
        // Only ticks with text are measured; MaxSize.x is the width SetupFinish reserves for the Y
        // tick labels.
        if (t.TextOffset >= 0) {
            t.LabelSize = ImGui::CalcTextSize(ticker.GetText(i));
            ticker.MaxSize.x = ImMax(ticker.MaxSize.x, t.LabelSize.x);
            ticker.MaxSize.y = ImMax(ticker.MaxSize.y, t.LabelSize.y);
        }
    }
}

// Recomputes each axis's pixel ends from its range and the plot rectangle. It must run again after
// either changes, which is why SetupFinish calls it after layout and again after input.
void UpdateTransforms(ImPlotPlot& plot) {
    for (int i = 0; i < ImAxis_COUNT; ++i) {
        ImPlotAxis& a = plot.Axes[i];
        const PlotAxisTransform t =
            a.Vertical ? MakeAxisTransform(a.Range.Min, a.Range.Max, plot.PlotRect.Min.y, plot.PlotRect.Max.y, true,
                                           a.IsInverted())
                       : MakeAxisTransform(a.Range.Min, a.Range.Max, plot.PlotRect.Min.x, plot.PlotRect.Max.x, false,
                                           a.IsInverted());
        a.PixelMin = t.PixMin;
        a.PixelMax = t.PixMax;
    }
}

void UpdateTickPixels(ImPlotAxis& axis) {
    // Tick positions are rounded to whole pixels; grid lines, marks and labels all read this one
    // value.
    for (ImPlotTick& t : axis.Ticker.Ticks) t.PixelPos = IM_ROUND(axis.PlotToPixels(t.PlotPos));
}

// Collects, from the plot and axis flags, the state that PlotAxisAcceptsInput decides on.
PlotAxisInputState InputState(const ImPlotPlot& plot, const ImPlotAxis& axis) {
    PlotAxisInputState s;
    s.AlwaysLimits = axis.IsRangeLocked();
    s.AutoFit = axis.IsAutoFitting();
    s.NoInputs = (plot.Flags & ImPlotFlags_NoInputs) != 0;
    s.LockMin = (axis.Flags & ImPlotAxisFlags_LockMin) != 0;
    s.LockMax = (axis.Flags & ImPlotAxisFlags_LockMax) != 0;
    return s;
}

void SetAxisRange(ImPlotAxis& axis, const ImPlotRange& r) { axis.SetRange(r.Min, r.Max); }

// Marks the wheel as used by item `id` when it is the hovered or active item.
void ClaimWheel(ImGuiID id) {
    ImGuiContext& g = *GImGui;
    if (g.HoveredId == id) g.HoveredIdUsingMouseWheel = true;
    if (g.ActiveId == id) g.ActiveIdUsingMouseWheel = true;
}

// Pan, wheel zoom and double-click fit. Returns true when a range changed.
bool HandleInput(ImPlotPlot& plot) {
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = ImGui::GetIO();
    ImGuiWindow* window = g.CurrentWindow;
    const ImGuiButtonFlags flags = ImGuiButtonFlags_AllowItemOverlap | ImGuiButtonFlags_PressedOnClick |
                                   ImGuiButtonFlags_PressedOnDoubleClick | ImGuiButtonFlags_MouseButtonLeft |
                                   ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle;
    bool hovered = false, held = false;
    // ButtonBehavior only runs on a rect with area; with zero width or height the plot stays
    // neither hovered nor held.
    if (plot.PlotRect.GetWidth() > 0 && plot.PlotRect.GetHeight() > 0)
        ImGui::ButtonBehavior(plot.PlotRect, plot.ID, &hovered, &held, flags);
    // The plot claims the wheel while hovered or held so that the window
    // does not scroll under it.
    ClaimWheel(plot.ID);
    plot.Hovered = hovered;
    plot.Held = held;

    // Only the two handled axes take input.
    ImPlotAxis* axes[2] = {&plot.Axes[ImAxis_X1], &plot.Axes[ImAxis_Y1]};
    bool accepts[2];
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        ImPlotAxis& a = *axes[i];
        accepts[i] = PlotAxisAcceptsInput(InputState(plot, a));
        // Reset every frame, so an axis skipped below shows no stale hover or hold.
        a.Hovered = a.Held = false;
        if (a.HoverRect.GetWidth() <= 0 || a.HoverRect.GetHeight() <= 0) continue;
        if (accepts[i]) {
            ImGui::ButtonBehavior(a.HoverRect, a.ID, &a.Hovered, &a.Held, flags);
            ClaimWheel(a.ID);
        } else {
            // Hover only, for the highlight; the program may run its own
            // button behaviour on this axis's id and area.
            a.Hovered = g.HoveredWindow == window && ImGui::IsMouseHoveringRect(a.HoverRect.Min, a.HoverRect.Max) &&
                        (g.ActiveId == 0 || g.ActiveId == a.ID);
            a.Held = g.ActiveId == a.ID;
        }
    }

    // A threshold of 0 makes any movement with the left button down count as a drag, with no dead
    // zone.
    const bool dragging = ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
    const ImVec2 delta = io.MouseDelta;
    // A notch that scrolled the window in this frame does not zoom as well.
    const float wheel = ImGuiCompat::ItemMouseWheel();
    for (int i = 0; i < 2; ++i) {
        ImPlotAxis& a = *axes[i];
        if (!accepts[i]) continue;
        const bool lock_min = (a.Flags & ImPlotAxisFlags_LockMin) != 0;
        const bool lock_max = (a.Flags & ImPlotAxisFlags_LockMax) != 0;
        // Each axis takes the mouse movement along its own direction.
        const float d = a.Vertical ? delta.y : delta.x;
        const bool left_held = ImGui::IsMouseDown(ImGuiMouseButton_Left);
        // Pan: drag in the data area moves both axes, on an axis only that one.
        if (((plot.Held && g.ActiveId == plot.ID) || (a.Held && g.ActiveId == a.ID)) && left_held && dragging &&
            d != 0 && g.ActiveIdMouseButton == ImGuiMouseButton_Left) {
            // A drag held on the plot itself passes the test for both axes, so both pan; a drag
            // held on an axis strip matches only that axis's id.
            SetAxisRange(a, PlotPanRange(a.Transform(), d, lock_min, lock_max));
            changed = true;
        }
        // Wheel zoom about the pointer.
        if ((plot.Hovered || a.Hovered) && wheel != 0) {
            const float pivot = a.Vertical ? io.MousePos.y : io.MousePos.x;
            // The pivot keeps the value under the pointer in place while the range shrinks or
            // grows.
            SetAxisRange(a, PlotZoomRange(a.Transform(), pivot, wheel, lock_min, lock_max));
            changed = true;
        }
        // Double click: fit to the data of this frame.
        if ((plot.Hovered || a.Hovered) && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            // Only flags are set here; SetupFinish clears the axis's extents, and EndPlot turns
            // what they hold into limits.
            a.FitThisFrame = true;
            plot.FitThisFrame = true;
        }
    }
    // A double-click fit does not count as a change; only pan and zoom do.
    return changed;
}

// Held wins over hovered; with NoHighlight the plain background is always used.
ImU32 AxisBgColor(const ImPlotAxis& a) {
    if (!(a.Flags & ImPlotAxisFlags_NoHighlight)) {
        if (a.Held) return GetStyleColorU32(ImPlotCol_AxisBgActive);
        if (a.Hovered) return GetStyleColorU32(ImPlotCol_AxisBgHovered);
    }
    return GetStyleColorU32(ImPlotCol_AxisBg);
}

// Scales the colour's alpha: with 0.25, an opaque colour becomes about a quarter opaque, as for
// minor grid lines drawn with MinorAlpha.
ImU32 WithAlpha(ImU32 col, float alpha) {
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(col);
    c.w *= alpha;
    return ImGui::ColorConvertFloat4ToU32(c);
}

void DrawGrid(ImDrawList& dl, const ImPlotPlot& plot, const ImPlotAxis& a) {
    if (!a.HasGridLines()) return;
    const ImPlotStyle& style = GImPlot->Style;
    const ImU32 major = GetStyleColorU32(ImPlotCol_AxisGrid);
    const ImU32 minor = WithAlpha(major, style.MinorAlpha);
    const ImRect& r = plot.PlotRect;
    for (const ImPlotTick& t : a.Ticker.Ticks) {
        // Ticks outside the current range draw no line.
        if (!a.Range.Contains(t.PlotPos)) continue;
        const float w = a.Vertical ? (t.Major ? style.MajorGridSize.y : style.MinorGridSize.y)
                                   : (t.Major ? style.MajorGridSize.x : style.MinorGridSize.x);
        // A width of 0 turns that kind of line off.
        if (w <= 0) continue;
        if (a.Vertical) PlotGridLine(dl, ImVec2(r.Min.x, t.PixelPos), ImVec2(r.Max.x, t.PixelPos), t.Major ? major : minor, w);
        else PlotGridLine(dl, ImVec2(t.PixelPos, r.Min.y), ImVec2(t.PixelPos, r.Max.y), t.Major ? major : minor, w);
    }
}

void DrawTickMarks(ImDrawList& dl, const ImPlotPlot& plot, const ImPlotAxis& a) {
    if (!a.HasTickMarks()) return;
    const ImPlotStyle& style = GImPlot->Style;
    const ImU32 col = GetStyleColorU32(ImPlotCol_AxisTick);
    const ImRect& r = plot.PlotRect;
    for (const ImPlotTick& t : a.Ticker.Ticks) {
        if (!a.Range.Contains(t.PlotPos)) continue;
        if (a.Vertical) {
            const float len = t.Major ? style.MajorTickLen.y : style.MinorTickLen.y;
            const float w = t.Major ? style.MajorTickSize.y : style.MinorTickSize.y;
            // Marks start at the plot edge beside the axis and point inward. For Y they start at
            // the left edge, or the right edge when opposite; for X at the bottom, or the top when
            // opposite.
            const float x0 = a.IsOpposite() ? r.Max.x : r.Min.x;
            const float x1 = a.IsOpposite() ? r.Max.x - len : r.Min.x + len;
            if (len > 0 && w > 0) dl.AddLine(ImVec2(x0, t.PixelPos), ImVec2(x1, t.PixelPos), col, w);
        } else {
            const float len = t.Major ? style.MajorTickLen.x : style.MinorTickLen.x;
            const float w = t.Major ? style.MajorTickSize.x : style.MinorTickSize.x;
            const float y0 = a.IsOpposite() ? r.Min.y : r.Max.y;
            const float y1 = a.IsOpposite() ? r.Min.y + len : r.Max.y - len;
            if (len > 0 && w > 0) dl.AddLine(ImVec2(t.PixelPos, y0), ImVec2(t.PixelPos, y1), col, w);
        }
    }
}

// Positions come from ShownTickLabels, so the drawn labels are exactly the ones it reports; each
// is rounded to whole pixels before drawing.
void DrawTickLabels(ImDrawList& dl, const ImPlotPlot& plot, const ImPlotAxis& a) {
    const ImU32 col = GetStyleColorU32(ImPlotCol_AxisText);
    ImVector<ImPlotShownTickLabel> shown;
    ShownTickLabels(plot, a, shown);
    for (const ImPlotShownTickLabel& l : shown)
        dl.AddText(ImVec2(IM_ROUND(l.Pos.x), IM_ROUND(l.Pos.y)), col, a.Ticker.GetText(l.Index));
}

void DrawTags(ImDrawList& dl, const ImPlotPlot& plot) {
    const ImPlotStyle& style = GImPlot->Style;
    const ImPlotAxis& x = plot.Axes[ImAxis_X1];
    for (const ImPlotTagEntry& tag : plot.Tags) {
        const ImVec2 size = ImGui::CalcTextSize(tag.Text.c_str());
        ImRect box;
        // Tags whose box PlotTagXRect rejects are skipped.
        if (!PlotTagXRect(x.PlotToPixels(tag.Value), size, style.AnnotationPadding, plot.PlotRect, plot.FrameRect,
                          x.IsOpposite(), &box))
            continue;
        dl.AddRectFilled(box.Min, box.Max, ImGui::ColorConvertFloat4ToU32(tag.Color));
        // The text colour is derived from the tag's fill colour so that the two contrast.
        dl.AddText(ImVec2(box.Min.x + style.AnnotationPadding.x, box.Min.y + style.AnnotationPadding.y),
                   PlotContrastTextColor(tag.Color), tag.Text.c_str());
    }
}

void DrawMouseText(ImDrawList& dl, const ImPlotPlot& plot) {
    if ((plot.Flags & ImPlotFlags_NoMouseText) || !plot.Hovered) return;
    const ImPlotAxis& x = plot.Axes[ImAxis_X1];
    const ImPlotAxis& y = plot.Axes[ImAxis_Y1];
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const double vx = x.PixelsToPlot(mouse.x), vy = y.PixelsToPlot(mouse.y);
    // At least one pixel each, so a collapsed rect still gives a finite units-per-pixel step.
    const float w = ImMax(1.0f, plot.PlotRect.GetWidth()), h = ImMax(1.0f, plot.PlotRect.GetHeight());
    char bx[32], by[32], text[80];
    const ImPlotGroupedNumberFormatter f = GetGroupedNumberFormatter();
    // The second argument is the span of one pixel in plot units: a range of 10 over 500 pixels
    // passes 0.02.
    PlotFormatMouseValue(vx, x.Range.Size() / w, plot.MouseTextNumberFormat, plot.MouseTextNoFormat, f,
                         plot.DecimalSep, plot.GroupSep, bx);
    PlotFormatMouseValue(vy, y.Range.Size() / h, plot.MouseTextNumberFormat, plot.MouseTextNoFormat, f,
                         plot.DecimalSep, plot.GroupSep, by);
    std::snprintf(text, sizeof(text), "%s, %s", bx, by);
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 pos = PlotMouseTextPos(plot.PlotRect, size, GImPlot->Style.MousePosPadding);
    dl.AddText(pos, GetStyleColorU32(ImPlotCol_InlayText), text);
}

}  // namespace

bool BeginPlot(const char* title_id, const ImVec2& size, ImPlotFlags flags) {
    IM_ASSERT(GImPlot != nullptr && "no current plot context: call ImPlot::CreateContext()");
    IM_ASSERT(GImPlot->CurrentPlot == nullptr && "BeginPlot inside another plot: call EndPlot first");
    // Checked again after the asserts, so builds without assertions return false here instead of
    // going on.
    if (GImPlot == nullptr || GImPlot->CurrentPlot != nullptr || title_id == nullptr) return false;
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    // A window that skips items gets no plot; CurrentPlot stays null, so EndPlot must not be
    // called for it.
    if (window->SkipItems) return false;

    const ImGuiID id = window->GetID(title_id);
    // Plots persist across frames in GImPlot->Plots, keyed by the title's id in this window. The
    // first use creates one, and axis index i gets id + i + 1.
    std::unique_ptr<ImPlotPlot>& slot = GImPlot->Plots[id];
    if (!slot) {
        slot = std::make_unique<ImPlotPlot>();
        slot->ID = id;
        for (int i = 0; i < ImAxis_COUNT; ++i) {
            slot->Axes[i].ID = id + ImGuiID(i) + 1;
            // Axes from ImAxis_Y1 on are vertical.
            slot->Axes[i].Vertical = i >= ImAxis_Y1;
        }
    }
    ImPlotPlot& plot = *slot;
    // Per-frame state is reset here; ranges and Initialized carry over to the next frame.
    plot.PreviousFlags = plot.Flags;
    plot.Flags = flags;
    // The title stops before a "##" marker, while the whole string forms the id.
    plot.Title.assign(title_id, ImGui::FindRenderedTextEnd(title_id));
    plot.SetupLocked = false;
    plot.FitThisFrame = false;
    plot.Hovered = plot.Held = false;
    plot.Tags.clear();
    plot.CurrentX = ImAxis_X1;
    plot.CurrentY = ImAxis_Y1;
    for (int i = 0; i < ImAxis_COUNT; ++i) {
        ImPlotAxis& a = plot.Axes[i];
        a.PreviousFlags = a.Flags;
        a.Flags = 0;
        a.Label.clear();
        // Only the handled axes start enabled.
        a.Enabled = IsProvidedAxis(i);
        a.HasRange = false;
        a.RangeCond = ImPlotCond_None;
        a.FitThisFrame = false;
        a.HasCustomTicks = false;
        a.KeepDefaultTicks = false;
        a.CustomValues.clear();
        a.CustomLabels.clear();
        a.Hovered = a.Held = false;
    }

    // PlotFrameSize resolves the requested size against the space left in the window, the default
    // size and the minimum size.
    const ImPlotStyle& style = GImPlot->Style;
    const ImVec2 frame_size =
        PlotFrameSize(size, ImGui::GetContentRegionAvail(), style.PlotDefaultSize, style.PlotMinSize);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect frame(pos.x, pos.y, pos.x + frame_size.x, pos.y + frame_size.y);
    plot.FrameRect = frame;
    // ItemSize reserves the space before the checks below, so the layout is the same whether or
    // not the plot shows.
    ImGui::ItemSize(frame);
    // A frame without area has nothing to draw or hover (zero-size children,
    // collapsed layouts): report the plot as not visible.
    if (!(frame_size.x >= 1.0f && frame_size.y >= 1.0f)) return false;
    // ItemAdd fails when the frame is clipped out; the plot is then not current, and the caller
    // must skip EndPlot.
    if (!ImGui::ItemAdd(frame, id)) return false;
    plot.FrameItem = g.LastItemData;
    plot.LastFrame = ImGui::GetFrameCount();
    // From here until EndPlot, setup calls find this plot through GImPlot->CurrentPlot.
    GImPlot->CurrentPlot = &plot;
    return true;
}

void ShownTickLabels(const ImPlotPlot& plot, const ImPlotAxis& a, ImVector<ImPlotShownTickLabel>& out) {
    // Always cleared first; an axis without tick labels reports none.
    out.resize(0);
    if (!a.HasTickLabels()) return;
    const ImPlotStyle& style = GImPlot->Style;
    const ImRect& r = plot.PlotRect;
    // Labels along X stay inside the frame; one that would overlap the
    // label before it is left out.
    PlotLabelRow row(plot.FrameRect.Min.x, plot.FrameRect.Max.x, style.LabelPadding.x);
    // Slack of a billionth of the range, so that labels at the ends survive
    // rounding.
    const double tol = std::fabs(a.Range.Size()) * 1e-9;
    for (int i = 0; i < a.Ticker.Ticks.Size; ++i) {
        const ImPlotTick& t = a.Ticker.Ticks[i];
        if (!t.ShowLabel || t.TextOffset < 0) continue;
        if (t.PlotPos < a.Range.Min - tol || t.PlotPos > a.Range.Max + tol) continue;
        if (a.Vertical) {
            // Y labels are centred on their tick and sit beside the plot rect: right-aligned
            // against its left edge, or to the right of it when opposite.
            const float y = t.PixelPos - t.LabelSize.y * 0.5f;
            const float x = a.IsOpposite() ? r.Max.x + style.LabelPadding.x
                                           : r.Min.x - style.LabelPadding.x - t.LabelSize.x;
            out.push_back({i, ImVec2(x, y)});
        } else {
            float x = 0;
            // PlotLabelRow gives the X position, or refuses a label that does not fit.
            if (!row.Place(t.PixelPos, t.LabelSize.x, &x)) continue;
            // X labels go below the plot rect, or above it when opposite.
            const float y = a.IsOpposite() ? r.Min.y - style.LabelPadding.y - t.LabelSize.y
                                           : r.Max.y + style.LabelPadding.y;
            out.push_back({i, ImVec2(x, y)});
        }
    }
}

void SetupAxis(ImAxis axis, const char* label, ImPlotAxisFlags flags) {
    ImPlotPlot& plot = CurrentPlotForSetup();
    if (axis < 0 || axis >= ImAxis_COUNT || !IsProvidedAxis(axis)) return;
    ImPlotAxis& a = plot.Axes[axis];
    // The flags and label replace this frame's, which BeginPlot cleared.
    a.Flags = flags;
    a.Label = label ? std::string(label, ImGui::FindRenderedTextEnd(label)) : std::string();
    a.Enabled = true;
}

void SetupAxisLimits(ImAxis axis, double v_min, double v_max, ImPlotCond cond) {
    ImPlotPlot& plot = CurrentPlotForSetup();
    if (axis < 0 || axis >= ImAxis_COUNT || !IsProvidedAxis(axis)) return;
    // With Once, the limits apply only before the plot's first EndPlot; later frames keep the
    // user's pan and zoom.
    if (!PlotLimitsApply(cond, plot.Initialized)) return;
    ImPlotAxis& a = plot.Axes[axis];
    a.SetRange(v_min, v_max);
    a.HasRange = true;
    // None is stored as Always, since PlotLimitsApply applies both every frame.
    a.RangeCond = cond == ImPlotCond_None ? ImPlotCond_Always : cond;
}

void SetupAxisTicks(ImAxis axis, const double* values, int n_ticks, const char* const labels[], bool keep_default) {
    ImPlotPlot& plot = CurrentPlotForSetup();
    if (axis < 0 || axis >= ImAxis_COUNT || !IsProvidedAxis(axis)) return;
    ImPlotAxis& a = plot.Axes[axis];
    // Set even when there are no values, so with keep_default false the axis shows no ticks at
    // all.
    a.HasCustomTicks = true;
    a.KeepDefaultTicks = keep_default;
    a.CustomValues.clear();
    a.CustomLabels.clear();
    if (values == nullptr || n_ticks <= 0) return;
    a.CustomValues.assign(values, values + n_ticks);
    if (labels != nullptr) {
        // labels must then hold n_ticks entries; null ones become empty strings, so both lists
        // match in size.
        for (int i = 0; i < n_ticks; ++i) a.CustomLabels.emplace_back(labels[i] ? labels[i] : "");
    }
}

void SetupAxisTicks(ImAxis axis, double v_min, double v_max, int n_ticks, const char* const labels[],
                    bool keep_default) {
    std::vector<double> values;
    // An empty result passes null, which leaves the axis with custom ticks but no values, as
    // above.
    PlotEvenTicks(v_min, v_max, n_ticks, values);
    SetupAxisTicks(axis, values.empty() ? nullptr : values.data(), int(values.size()), labels, keep_default);
}

void SetupAxes(const char* x_label, const char* y_label, ImPlotAxisFlags x_flags, ImPlotAxisFlags y_flags) {
    SetupAxis(ImAxis_X1, x_label, x_flags);
    SetupAxis(ImAxis_Y1, y_label, y_flags);
}

void SetupNumberFormat(bool enable, char decimal_sep, char group_sep) {
    IM_ASSERT(GImPlot != nullptr && GImPlot->CurrentPlot != nullptr && "SetupNumberFormat outside a plot");
    if (GImPlot == nullptr || GImPlot->CurrentPlot == nullptr) return;
    ImPlotPlot& plot = *GImPlot->CurrentPlot;
    // Unlike the other setup calls, this does not check the setup lock; tick labels built by
    // SetupFinish use the values present when it ran.
    plot.NumberFormat = enable;
    plot.DecimalSep = decimal_sep;
    plot.GroupSep = group_sep;
}

void SetupMouseTextNumberFormat(char decimal_sep, char group_sep) {
    IM_ASSERT(GImPlot != nullptr && GImPlot->CurrentPlot != nullptr && "SetupMouseTextNumberFormat outside a plot");
    if (GImPlot == nullptr || GImPlot->CurrentPlot == nullptr) return;
    ImPlotPlot& plot = *GImPlot->CurrentPlot;
    plot.DecimalSep = decimal_sep;
    plot.GroupSep = group_sep;
    // Shares DecimalSep and GroupSep with SetupNumberFormat; the later of the two calls wins.
    plot.MouseTextNumberFormat = true;
}

void SetupLock() {
    // Runs SetupFinish at most once per plot and frame; EndPlot calls it, so a plot with no setup
    // calls still lays itself out.
    if (GImPlot == nullptr || GImPlot->CurrentPlot == nullptr || GImPlot->CurrentPlot->SetupLocked) return;
    SetupFinish();
}

void SetupFinish() {
    IM_ASSERT(GImPlot != nullptr && GImPlot->CurrentPlot != nullptr && "SetupFinish outside a plot");
    if (GImPlot == nullptr || GImPlot->CurrentPlot == nullptr) return;
    ImPlotPlot& plot = *GImPlot->CurrentPlot;
    // BeginPlot clears SetupLocked, so the rest runs once per frame.
    if (plot.SetupLocked) return;
    plot.SetupLocked = true;
    const ImPlotStyle& style = GImPlot->Style;
    ImPlotAxis& x = plot.Axes[ImAxis_X1];
    ImPlotAxis& y = plot.Axes[ImAxis_Y1];

    // Fits asked for this frame: the first frame of a plot (unless limits
    // were given) and auto-fitting axes without Always limits.
    for (ImPlotAxis* a : {&x, &y}) {
        if (!plot.Initialized && !a->HasRange && !(a->Flags & ImPlotAxisFlags_NoInitialFit)) a->FitThisFrame = true;
        if (a->IsAutoFitting() && !a->IsRangeLocked()) a->FitThisFrame = true;
    }

    // Layout: title, Y tick labels (estimated over the canvas height), X tick
    // label height, axis labels.
    const bool show_title = !(plot.Flags & ImPlotFlags_NoTitle) && !plot.Title.empty();
    plot.TitleSize = show_title ? ImGui::CalcTextSize(plot.Title.c_str()) : ImVec2(0, 0);
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 x_label_size = x.HasLabel() ? ImGui::CalcTextSize(x.Label.c_str()) : ImVec2(0, 0);
    const ImVec2 y_label_size = y.HasLabel() ? PlotCalcTextSizeVertical(y.Label.c_str()) : ImVec2(0, 0);
    const float canvas_h = plot.FrameRect.GetHeight() - 2 * style.PlotPadding.y;
    // This first Y ticker only measures the widest Y label, which the layout needs before the plot
    // rect exists. The height is an estimate: the canvas less the title and one line for the X
    // labels.
    BuildTicker(plot, y, ImMax(0.0f, canvas_h - plot.TitleSize.y - line));

    PlotAxisExtent xe, ye;
    xe.Opposite = x.IsOpposite();
    xe.LabelHeight = x_label_size.y;
    xe.TickLabelExtent = x.HasTickLabels() ? line : 0;
    ye.Opposite = y.IsOpposite();
    // The Y label is vertical text, so its width is the space it takes across the axis.
    ye.LabelHeight = y_label_size.x;
    ye.TickLabelExtent = y.HasTickLabels() ? y.Ticker.MaxSize.x : 0;
    plot.Layout = PlotComputeLayout(plot.FrameRect, style.PlotPadding, style.LabelPadding, plot.TitleSize.y,
                                    plot.TitleSize, x_label_size, y_label_size, xe, ye);
    plot.CanvasRect = plot.Layout.Canvas;
    plot.PlotRect = plot.Layout.Plot;
    x.HoverRect = plot.Layout.XHover;
    y.HoverRect = plot.Layout.YHover;
    // Input needs transforms for the new rect to map the pointer to values.
    UpdateTransforms(plot);

    // Input, then the final ticks for the limits of this frame.
    HandleInput(plot);
    // Input may have moved the limits, so the transforms and both tickers are rebuilt for the
    // final limits and rect.
    UpdateTransforms(plot);
    BuildTicker(plot, x, plot.PlotRect.GetWidth());
    BuildTicker(plot, y, plot.PlotRect.GetHeight());
    UpdateTickPixels(x);
    UpdateTickPixels(y);
    for (ImPlotAxis* a : {&x, &y}) {
        if (a->FitThisFrame) {
            // Extents restart empty here, and EndPlot fits to whatever they hold by then.
            a->FitExtents = PlotExtents();
            plot.FitThisFrame = true;
        }
    }

    // Backgrounds and grid under the items.
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    if (!(plot.Flags & ImPlotFlags_NoFrame))
        ImGui::RenderFrame(plot.FrameRect.Min, plot.FrameRect.Max, GetStyleColorU32(ImPlotCol_FrameBg), true,
                           ImGui::GetStyle().FrameRounding);
    dl.AddRectFilled(plot.PlotRect.Min, plot.PlotRect.Max, GetStyleColorU32(ImPlotCol_PlotBg));
    for (ImPlotAxis* a : {&x, &y}) {
        const ImU32 bg = AxisBgColor(*a);
        // Skipped when the colour is fully transparent or the strip has no area.
        if ((bg & IM_COL32_A_MASK) != 0 && a->HoverRect.GetWidth() > 0 && a->HoverRect.GetHeight() > 0)
            dl.AddRectFilled(a->HoverRect.Min, a->HoverRect.Max, bg);
    }
    ImGui::PushClipRect(plot.PlotRect.Min, plot.PlotRect.Max, true);
    // Grid lines of Foreground axes wait for EndPlot, so that they draw over the items.
    for (ImPlotAxis* a : {&x, &y})
        if (!(a->Flags & ImPlotAxisFlags_Foreground)) DrawGrid(dl, plot, *a);
    // Items draw inside the data area: this clip rectangle stays until EndPlot.
}

void EndPlot() {
    IM_ASSERT(GImPlot != nullptr && GImPlot->CurrentPlot != nullptr && "EndPlot without a visible BeginPlot");
    if (GImPlot == nullptr || GImPlot->CurrentPlot == nullptr) return;
    // Locks setup if nothing has yet, so layout, input and the background are done before anything
    // else is drawn.
    SetupLock();
    ImPlotPlot& plot = *GImPlot->CurrentPlot;
    const ImPlotStyle& style = GImPlot->Style;
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    ImPlotAxis& x = plot.Axes[ImAxis_X1];
    ImPlotAxis& y = plot.Axes[ImAxis_Y1];

    // Over the items, still clipped to the data area: foreground grid, ticks.
    for (ImPlotAxis* a : {&x, &y})
        if (a->Flags & ImPlotAxisFlags_Foreground) DrawGrid(dl, plot, *a);
    DrawTickMarks(dl, plot, x);
    DrawTickMarks(dl, plot, y);
    // Mouse text only shows while the plot is hovered and NoMouseText is not set.
    DrawMouseText(dl, plot);
    IM_ASSERT(GImPlot->ClipRectDepth == 0 && "PushPlotClipRect without PopPlotClipRect");
    // Pops any plot clip rects left open, then the data-area clip pushed by SetupFinish.
    for (; GImPlot->ClipRectDepth > 0; --GImPlot->ClipRectDepth) ImGui::PopClipRect();
    ImGui::PopClipRect();

    // Outside the data area: border, labels, title, tags.
    if (style.PlotBorderSize > 0)
        dl.AddRect(plot.PlotRect.Min, plot.PlotRect.Max, GetStyleColorU32(ImPlotCol_PlotBorder), 0, 0,
                   style.PlotBorderSize);
    // Labels, title and tags may lie outside the data area but never beyond the frame.
    ImGui::PushClipRect(plot.FrameRect.Min, plot.FrameRect.Max, true);
    DrawTickLabels(dl, plot, x);
    DrawTickLabels(dl, plot, y);
    const ImU32 text_col = GetStyleColorU32(ImPlotCol_AxisText);
    if (x.HasLabel()) dl.AddText(plot.Layout.XLabelPos, text_col, x.Label.c_str());
    if (y.HasLabel()) {
        const ImVec2 s = PlotCalcTextSizeVertical(y.Label.c_str());
        // Offset by half the label's size around YLabelPos.
        PlotAddTextVertical(&dl, ImVec2(plot.Layout.YLabelPos.x - s.x * 0.5f, plot.Layout.YLabelPos.y + s.y * 0.5f),
                            text_col, y.Label.c_str());
    }
    if (plot.TitleSize.x > 0)
        dl.AddText(plot.Layout.TitlePos, GetStyleColorU32(ImPlotCol_TitleText), plot.Title.c_str());
    DrawTags(dl, plot);
    ImGui::PopClipRect();

    // Fits of this frame become the limits of the next.
    for (ImPlotAxis* a : {&x, &y}) {
        if (!a->FitThisFrame) continue;
        ImPlotRange r;
        // A failed fit, when nothing was seen or the result is not finite, keeps the current
        // limits.
        if (PlotFitRange(a->FitExtents, a->Vertical ? style.FitPadding.y : style.FitPadding.x, &r))
            a->SetRange(r.Min, r.Max);
    }

    // From now on, Once limits and the first-frame fit no longer apply.
    plot.Initialized = true;
    // The frame is the GUI item that callers query after EndPlot.
    ImGui::SetLastItemData(plot.FrameItem.ID, plot.FrameItem.InFlags, plot.FrameItem.StatusFlags,
                           plot.FrameItem.Rect);
    // Data for the next item is cleared, so it does not carry into another plot.
    GImPlot->NextItemData.Reset();
    // Closes the plot; another BeginPlot may now open.
    GImPlot->CurrentPlot = nullptr;
}

}  // namespace ImPlot
