// Items: lines, scatters and histograms, drawn into the data area of the
// current plot, and their part in the fits of the frame.
#include <vector>

#include "PlotGeometry.h"
#include "PlotHistogram.h"
#include "PlotItemStyle.h"
#include "PlotPicture.h"
#include "implot_internal.h"

namespace ImPlot {

namespace {

// Item set-up: the plot's setup is locked, the item gets its automatic
// colour (first item of a plot: first colour of the colormap) and its style.
bool BeginItem(const char* label_id, ImPlotCol primary, PlotItemStyle* style) {
    // The assert only stops debug builds; the check after it keeps a release build from
    // dereferencing a null context and makes the caller skip the item.
    IM_ASSERT(GImPlot != nullptr && GImPlot->CurrentPlot != nullptr && "item outside BeginPlot/EndPlot");
    if (GImPlot == nullptr || GImPlot->CurrentPlot == nullptr) return false;
    SetupLock();
    ImPlotPlot& plot = *GImPlot->CurrentPlot;
    // Items are keyed by the hash of their label seeded with the plot's ID, so one label in two
    // plots gives two items, and a null label hashes like the empty one.
    const ImGuiID id = ImHashStr(label_id ? label_id : "", 0, plot.ID);
    auto it = plot.Items.find(id);
    // The entry is created only once per id, so an item keeps the colour index it got in its first
    // frame; two items with the same label share one entry and one colour.
    if (it == plot.Items.end()) {
        ImPlotItemState st;
        st.ColorIndex = plot.NextColorIndex++;
        it = plot.Items.emplace(id, st).first;
    }
    const ImVec4 item_color = GetColormapColor(it->second.ColorIndex);
    *style = PlotResolveItemStyle(GImPlot->NextItemData, GImPlot->Style, item_color, primary);
    // The primary colour is recorded: the fill for histograms, the line for lines and scatters.
    GImPlot->LastItemColor = primary == ImPlotCol_Fill ? style->Fill : style->Line;
    return true;
}

// Next-item settings apply to one item only; clearing them here keeps them from reaching the next
// item, and every item function calls this once BeginItem has succeeded.
void EndItem() { GImPlot->NextItemData.Reset(); }

void FitPoint(ImPlotPlot& plot, double x, double y) {
    // Non-finite points are left out of the fit, so a NaN never widens the extents.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    ImPlotAxis& ax = plot.XAxis();
    ImPlotAxis& ay = plot.YAxis();
    // With RangeFit, a point counts for one axis only when its other coordinate lies in the other
    // axis's current range; example: Y range [0, 10] and point (5, 20) leave the X extents
    // unchanged.
    if (ax.FitThisFrame && (!(ax.Flags & ImPlotAxisFlags_RangeFit) || ay.Range.Contains(y))) ax.FitExtents.Extend(x);
    if (ay.FitThisFrame && (!(ay.Flags & ImPlotAxisFlags_RangeFit) || ax.Range.Contains(x))) ay.FitExtents.Extend(y);
}

// Holds the transforms of the plot's current X and Y axes, taken once per item, so each point
// converts to pixels without going back through the plot.
struct PixelMapper {
    PlotAxisTransform X, Y;
    explicit PixelMapper(const ImPlotPlot& plot)
        : X(plot.Axes[plot.CurrentX].Transform()), Y(plot.Axes[plot.CurrentY].Transform()) {}
};

// Collects clipped segments into polylines and draws them.
class PolylineWriter {
public:
    PolylineWriter(ImDrawList& dl, const ImRect& clip, ImU32 col, float weight)
        : dl_(dl), clip_(clip), col_(col), weight_(weight), strokes_(col) {}
    // Destruction draws what is pending: the open polyline first, then all the column strokes in
    // one batch, so the strokes come after every polyline of this writer.
    ~PolylineWriter() {
        Flush();
        strokes_.Draw(dl_);
    }

    void Segment(double x0, double y0, double x1, double y1) {
        // The unclipped ends are kept to tell whether clipping moved either end.
        const double ox0 = x0, oy0 = y0, ox1 = x1, oy1 = y1;
        // A segment wholly outside the clip ends the current polyline, so the next visible segment
        // starts a new one instead of joining across the gap.
        if (!PlotClipSegment(x0, y0, x1, y1, clip_.Min.x, clip_.Min.y, clip_.Max.x, clip_.Max.y)) {
            Flush();
            return;
        }
        const ImVec2 a{float(x0), float(y0)};
        const ImVec2 b{float(x1), float(y1)};
        // A new polyline starts when none is open, when the start was clipped (the line re-enters
        // the box), or when the start differs in float from the last point; otherwise only the end
        // point is appended.
        if (pts_.empty() || x0 != ox0 || y0 != oy0 || a.x != pts_.back().x || a.y != pts_.back().y) {
            Flush();
            pts_.push_back(a);
        }
        pts_.push_back(b);
        // A clipped end means the line leaves the box here, so the polyline is closed at once.
        if (x1 != ox1 || y1 != oy1) Flush();
    }

    void Flush() {
        // Fewer than two points draw nothing; flag 0 leaves the polyline open.
        if (pts_.size() >= 2) dl_.AddPolyline(pts_.data(), int(pts_.size()), col_, 0, weight_);
        pts_.clear();
    }

    // The stroke of pixel column `col` from y = lo to hi: the line's width
    // wide, centred on the column, without anti-aliasing (dense data makes
    // a solid band anyway); drawn with the line's other strokes when it ends.
    void Bar(double col, double lo, double hi) {
        // A weight below 1 counts as 1. Example: weight 3 gives half 1.5, so column 10 spans x 9
        // to 12 and the stroke reaches 1.5 pixels past lo and hi, cut at the clip's top and
        // bottom.
        const double half = 0.5 * std::max(1.0f, weight_);
        const double x0 = col + 0.5 - half, x1 = col + 0.5 + half;
        const double y0 = std::max(lo - half, double(clip_.Min.y)), y1 = std::min(hi + half, double(clip_.Max.y));
        // A stroke wholly beside the clip, or with no height left, is dropped without ending the
        // open polyline.
        if (x1 <= clip_.Min.x || x0 >= clip_.Max.x || y1 <= y0) return;
        // Ending the polyline here makes the next Segment start a fresh one rather than joining
        // over the stroke.
        Flush();
        strokes_.Add(float(x0), float(y0), float(x1), float(y1));
    }

private:
    ImDrawList& dl_;
    ImRect clip_;
    ImU32 col_;
    float weight_;
    // Column strokes gathered over the writer's life, drawn together by the destructor.
    PlotStrokePicture strokes_;
    // Points of the open polyline, in pixels.
    std::vector<ImVec2> pts_;
};

template <typename Getter>
void RenderLine(ImPlotPlot& plot, const Getter& get, int count, ImPlotLineFlags flags, const PlotItemStyle& s) {
    // A line needs at least two points; with RenderLine off (zero alpha or weight) no line is
    // drawn, though markers still can be.
    if (!s.RenderLine || count < 2) return;
    const PixelMapper m(plot);
    ImRect clip = plot.PlotRect;
    // The clip box is the data area grown by the line weight plus 2 pixels, so a clipped end lies
    // beyond the visible edge and the line's full width shows up to it.
    clip.Expand(s.LineWeight + 2.0f);
    PolylineWriter out(*ImGui::GetWindowDrawList(), clip, ImGui::ColorConvertFloat4ToU32(s.Line), s.LineWeight);
    // Gives the point's pixel position and whether the data and pixel values are all finite; a
    // point whose pixel is not finite counts as missing.
    auto pixel = [&](int i, double& px, double& py) {
        double x, y;
        get(i, x, y);
        px = m.X.ToPixelExact(x);
        py = m.Y.ToPixelExact(y);
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(px) && std::isfinite(py);
    };
    // Segments mode pairs points as (0,1), (2,3) and so on; an odd last point is ignored, and each
    // pair is flushed on its own so pairs never join even when they touch.
    if (flags & ImPlotLineFlags_Segments) {
        for (int i = 0; i + 1 < count; i += 2) {
            double x0, y0, x1, y1;
            if (pixel(i, x0, y0) && pixel(i + 1, x1, y1)) out.Segment(x0, y0, x1, y1);
            out.Flush();
        }
        return;
    }
    const bool skip_nan = (flags & ImPlotLineFlags_SkipNaN) != 0;
    double px = 0, py = 0;
    bool have_prev = false;
    // Index of the first drawable point, where a Loop closes back to.
    int first = -1;
    auto emit = [&](double x, double y) {
        if (have_prev) out.Segment(px, py, x, y);
        px = x;
        py = y;
        have_prev = true;
    };
    // With more points than twice the pixel columns, the points that fall in
    // one column draw as a vertical stroke.
    const bool per_column = count > 2 * int(plot.PlotRect.GetWidth()) + 2;
    PlotColumnStroke stroke;
    // Both callbacks write through the same writer, so column strokes and the segments between
    // them share its polyline state.
    auto bar = [&](double c, double lo, double hi) { out.Bar(c, lo, hi); };
    auto join = [&](double x0, double y0, double x1, double y1) { out.Segment(x0, y0, x1, y1); };
    for (int i = 0; i < count; ++i) {
        double x, y;
        if (!pixel(i, x, y)) {
            // A missing point breaks the line unless NaNs are skipped.
            if (!skip_nan) {
                // The break emits the pending column, forgets the previous point so no segment
                // bridges the gap, and ends the polyline; with SkipNaN the point is just passed
                // over and its neighbours join.
                stroke.Break(bar);
                have_prev = false;
                out.Flush();
            }
            continue;
        }
        if (first < 0) first = i;
        if (!per_column) {
            emit(x, y);
            continue;
        }
        stroke.Add(x, y, bar, join);
        // The previous point is still tracked in column mode, so a Loop closing segment starts at
        // the last point drawn.
        px = x;
        py = y;
        have_prev = true;
    }
    // The last column is emitted after the loop ends.
    stroke.Break(bar);
    // Loop joins the last drawable point to the first; if a missing last point broke the line,
    // have_prev is false and no closing segment is drawn.
    if ((flags & ImPlotLineFlags_Loop) && have_prev && first >= 0) {
        double x, y;
        if (pixel(first, x, y)) out.Segment(px, py, x, y);
    }
}

// The marker is centred at c with half-size r = MarkerSize: a square of side 2r, a diamond and
// triangles with vertices at distance r (0.866 and 0.5 being cos and sin of 30°), a circle of
// radius r.
void DrawMarker(ImDrawList& dl, ImVec2 c, const PlotItemStyle& s, ImU32 fill, ImU32 outline) {
    const float r = s.MarkerSize;
    const bool do_fill = s.RenderMarkerFill;
    const bool do_line = s.RenderMarkerLine;
    const float w = s.MarkerWeight;
    switch (s.Marker) {
        case ImPlotMarker_Square:
            if (do_fill) dl.AddRectFilled(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), fill);
            if (do_line) dl.AddRect(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), outline, 0, 0, w);
            break;
        case ImPlotMarker_Diamond:
        case ImPlotMarker_Up:
        case ImPlotMarker_Down:
        case ImPlotMarker_Left:
        case ImPlotMarker_Right: {
            ImVec2 p[4];
            int n = 3;
            if (s.Marker == ImPlotMarker_Diamond) {
                p[0] = ImVec2(c.x, c.y - r), p[1] = ImVec2(c.x + r, c.y), p[2] = ImVec2(c.x, c.y + r),
                p[3] = ImVec2(c.x - r, c.y);
                n = 4;
            } else if (s.Marker == ImPlotMarker_Up) {
                p[0] = ImVec2(c.x, c.y - r), p[1] = ImVec2(c.x + r * 0.866f, c.y + r * 0.5f),
                p[2] = ImVec2(c.x - r * 0.866f, c.y + r * 0.5f);
            } else if (s.Marker == ImPlotMarker_Down) {
                p[0] = ImVec2(c.x, c.y + r), p[1] = ImVec2(c.x - r * 0.866f, c.y - r * 0.5f),
                p[2] = ImVec2(c.x + r * 0.866f, c.y - r * 0.5f);
            } else if (s.Marker == ImPlotMarker_Left) {
                p[0] = ImVec2(c.x - r, c.y), p[1] = ImVec2(c.x + r * 0.5f, c.y - r * 0.866f),
                p[2] = ImVec2(c.x + r * 0.5f, c.y + r * 0.866f);
            } else {
                p[0] = ImVec2(c.x + r, c.y), p[1] = ImVec2(c.x - r * 0.5f, c.y + r * 0.866f),
                p[2] = ImVec2(c.x - r * 0.5f, c.y - r * 0.866f);
            }
            if (do_fill) dl.AddConvexPolyFilled(p, n, fill);
            if (do_line) dl.AddPolyline(p, n, outline, ImDrawFlags_Closed, w);
            break;
        }
        case ImPlotMarker_Cross:
        case ImPlotMarker_Plus:
        case ImPlotMarker_Asterisk: {
            // Cross, Plus and Asterisk are outlines only: they have no fill and draw nothing when
            // the outline is off.
            if (!do_line) break;
            // 0.7071 ≈ 1/√2 puts the diagonal ends at distance r from the centre.
            const float d = r * 0.7071f;
            if (s.Marker != ImPlotMarker_Plus) {
                dl.AddLine(ImVec2(c.x - d, c.y - d), ImVec2(c.x + d, c.y + d), outline, w);
                dl.AddLine(ImVec2(c.x - d, c.y + d), ImVec2(c.x + d, c.y - d), outline, w);
            }
            // Asterisk draws both diagonals and the vertical stroke; only Plus adds the horizontal
            // one.
            if (s.Marker != ImPlotMarker_Cross) {
                if (s.Marker == ImPlotMarker_Plus) dl.AddLine(ImVec2(c.x - r, c.y), ImVec2(c.x + r, c.y), outline, w);
                dl.AddLine(ImVec2(c.x, c.y - r), ImVec2(c.x, c.y + r), outline, w);
            }
            break;
        }
        // Circle, and any marker value not listed above, draws as a circle.
        case ImPlotMarker_Circle:
        default:
            if (do_fill) dl.AddCircleFilled(c, r, fill);
            if (do_line) dl.AddCircle(c, r, outline, 0, w);
            break;
    }
}

template <typename Getter>
void RenderMarkers(ImPlotPlot& plot, const Getter& get, int count, const PlotItemStyle& s) {
    // Nothing is drawn for no marker, an out-of-range marker, or a size that is zero, negative or
    // NaN (the negated comparison catches NaN).
    if (s.Marker == ImPlotMarker_None || s.Marker >= ImPlotMarker_COUNT || !(s.MarkerSize > 0)) return;
    if (!s.RenderMarkerFill && !s.RenderMarkerLine) return;
    const PixelMapper m(plot);
    ImRect cull = plot.PlotRect;
    // Culling tests the centre against the data area grown by size plus outline weight, so a
    // marker centred just outside but reaching in is still drawn; a NaN pixel fails every
    // comparison and is skipped.
    cull.Expand(s.MarkerSize + s.MarkerWeight);
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const ImU32 fill = ImGui::ColorConvertFloat4ToU32(s.MarkerFill);
    const ImU32 outline = ImGui::ColorConvertFloat4ToU32(s.MarkerOutline);
    for (int i = 0; i < count; ++i) {
        double x, y;
        get(i, x, y);
        const double px = m.X.ToPixelExact(x), py = m.Y.ToPixelExact(y);
        if (!(px >= cull.Min.x && px <= cull.Max.x && py >= cull.Min.y && py <= cull.Max.y)) continue;
        DrawMarker(dl, ImVec2(float(px), float(py)), s, fill, outline);
    }
}

template <typename Getter>
void FitItem(ImPlotPlot& plot, const Getter& get, int count) {
    // Points are read for the extents only on frames where the plot fits.
    if (!plot.FitThisFrame) return;
    for (int i = 0; i < count; ++i) {
        double x, y;
        get(i, x, y);
        FitPoint(plot, x, y);
    }
}

template <typename T>
struct ValueGetter {
    const T* values;
    int count, offset, stride;
    double xscale, xstart;
    void operator()(int i, double& x, double& y) const {
        // Example: xscale 0.5 and xstart 10 put point 4 at x = 12.
        x = xscale * i + xstart;
        y = PlotIndexData(values, i, count, offset, stride);
    }
};

template <typename T>
struct XYGetter {
    const T *xs, *ys;
    int count, offset, stride;
    void operator()(int i, double& x, double& y) const {
        // Both arrays are read with the same count, offset and stride.
        x = PlotIndexData(xs, i, count, offset, stride);
        y = PlotIndexData(ys, i, count, offset, stride);
    }
};

template <typename Getter>
void LineItem(const char* label_id, const Getter& get, int count, ImPlotLineFlags flags) {
    PlotItemStyle s;
    if (!BeginItem(label_id, ImPlotCol_Line, &s)) return;
    ImPlotPlot& plot = *GImPlot->CurrentPlot;
    // Fitting comes before drawing, and the line is drawn before its markers so the markers lie on
    // top.
    if (count > 0) {
        FitItem(plot, get, count);
        RenderLine(plot, get, count, flags, s);
        RenderMarkers(plot, get, count, s);
    }
    EndItem();
}

template <typename Getter>
void ScatterItem(const char* label_id, const Getter& get, int count) {
    PlotItemStyle s;
    if (!BeginItem(label_id, ImPlotCol_Line, &s)) return;
    ImPlotPlot& plot = *GImPlot->CurrentPlot;
    // A scatter with no marker set falls back to circles, so its points always show; no line is
    // drawn.
    if (s.Marker == ImPlotMarker_None) s.Marker = ImPlotMarker_Circle;
    if (count > 0) {
        FitItem(plot, get, count);
        RenderMarkers(plot, get, count, s);
    }
    EndItem();
}

void RenderBars(ImPlotPlot& plot, const PlotHistogramResult& h, double bar_scale, bool horizontal,
                const PlotItemStyle& s) {
    const PixelMapper m(plot);
    ImRect clip = plot.PlotRect;
    clip.Expand(s.LineWeight + 2.0f);
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const ImU32 fill = ImGui::ColorConvertFloat4ToU32(s.Fill);
    const ImU32 line = ImGui::ColorConvertFloat4ToU32(s.Line);
    // Half the bar width in data units; a non-finite bar_scale counts as 1. Example: bin width 2
    // and bar_scale 0.8 give half 0.8, a bar 1.6 wide.
    const double half = h.Width * (std::isfinite(bar_scale) ? bar_scale : 1.0) * 0.5;
    const int n = int(h.Counts.size());
    for (int i = 0; i < n; ++i) {
        // Example: Min 0 and Width 2 centre bin 1 at 3.
        const double c = h.Min + (i + 0.5) * h.Width;
        const double v = h.Counts[size_t(i)];
        double x0 = c - half, x1 = c + half, y0 = 0, y1 = v;
        // Horizontal bars swap roles: the count runs along X and the bin along Y.
        if (horizontal) {
            std::swap(x0, y0);
            std::swap(x1, y1);
        }
        // Both corners enter the fit before the empty-bin check, so empty bins still stretch the
        // fit to their bin and to 0.
        FitPoint(plot, x0, y0);
        FitPoint(plot, x1, y1);
        if (v == 0) continue;
        double px0 = m.X.ToPixelExact(x0), px1 = m.X.ToPixelExact(x1);
        double py0 = m.Y.ToPixelExact(y0), py1 = m.Y.ToPixelExact(y1);
        // The corners are sorted so that the rectangle's min and max hold whichever way the axes
        // map to pixels.
        if (px0 > px1) std::swap(px0, px1);
        if (py0 > py1) std::swap(py0, py1);
        // Bars wholly outside the clip are skipped; the rest are clamped to it, so a very tall bar
        // hands the draw list no huge coordinates.
        if (!(px1 >= clip.Min.x && px0 <= clip.Max.x && py1 >= clip.Min.y && py0 <= clip.Max.y)) continue;
        const ImVec2 a(float(ImClamp(px0, double(clip.Min.x), double(clip.Max.x))),
                       float(ImClamp(py0, double(clip.Min.y), double(clip.Max.y))));
        const ImVec2 b(float(ImClamp(px1, double(clip.Min.x), double(clip.Max.x))),
                       float(ImClamp(py1, double(clip.Min.y), double(clip.Max.y))));
        if (s.RenderFill) dl.AddRectFilled(a, b, fill);
        if (s.RenderLine) dl.AddRect(a, b, line, 0, 0, s.LineWeight);
    }
}

}  // namespace

template <typename T>
void PlotLine(const char* label_id, const T* values, int count, double xscale, double xstart, ImPlotLineFlags flags,
              int offset, int stride) {
    // A null values array makes an empty item: it still takes its colour and clears the next-item
    // settings.
    if (values == nullptr) count = 0;
    LineItem(label_id, ValueGetter<T>{values, count, offset, stride, xscale, xstart}, count, flags);
}

template <typename T>
void PlotLine(const char* label_id, const T* xs, const T* ys, int count, ImPlotLineFlags flags, int offset,
              int stride) {
    if (xs == nullptr || ys == nullptr) count = 0;
    LineItem(label_id, XYGetter<T>{xs, ys, count, offset, stride}, count, flags);
}

template <typename T>
void PlotScatter(const char* label_id, const T* xs, const T* ys, int count, ImPlotScatterFlags, int offset,
                 int stride) {
    if (xs == nullptr || ys == nullptr) count = 0;
    ScatterItem(label_id, XYGetter<T>{xs, ys, count, offset, stride}, count);
}

template <typename T>
double PlotHistogram(const char* label_id, const T* values, int count, int bins, double bar_scale, ImPlotRange range,
                     ImPlotHistogramFlags flags) {
    PlotItemStyle s;
    if (!BeginItem(label_id, ImPlotCol_Fill, &s)) return 0;
    // Non-finite values are dropped before binning, so they never land in a bin.
    std::vector<double> finite;
    if (values != nullptr && count > 0) {
        finite.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const double v = double(values[i]);
            if (std::isfinite(v)) finite.push_back(v);
        }
    }
    PlotHistogramResult h;
    double largest = 0;
    // When no histogram can be computed, nothing is drawn and 0 is returned; otherwise the return
    // value is the highest bin count.
    if (PlotComputeHistogram(finite, bins, range, flags, &h)) {
        for (double c : h.Counts) largest = ImMax(largest, c);
        RenderBars(*GImPlot->CurrentPlot, h, bar_scale, (flags & ImPlotHistogramFlags_Horizontal) != 0, s);
    }
    EndItem();
    return largest;
}

// Explicit instantiations for float and double; no other element type is instantiated here.
#define PLOT_INSTANTIATE(T)                                                                                    \
    template void PlotLine<T>(const char*, const T*, int, double, double, ImPlotLineFlags, int, int);         \
    template void PlotLine<T>(const char*, const T*, const T*, int, ImPlotLineFlags, int, int);               \
    template void PlotScatter<T>(const char*, const T*, const T*, int, ImPlotScatterFlags, int, int);         \
    template double PlotHistogram<T>(const char*, const T*, int, int, double, ImPlotRange, ImPlotHistogramFlags);

PLOT_INSTANTIATE(float)
PLOT_INSTANTIATE(double)
#undef PLOT_INSTANTIATE

}  // namespace ImPlot
