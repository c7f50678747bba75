/*
 * Computes a plot frame's size and its inner geometry: the canvas inside the plot padding, the
 * data area left once the title and axis bands are taken, the hover strips and the label anchors.
 * Small helpers place the X value tags and the cursor text and pick a contrasting text colour.
 * Each function depends only on its arguments; callers pass in the measured text sizes.
 */
#include "PlotLayout.h"

#include <cmath>

namespace {

// Example with avail 300 and min 50: req -20 gives 280, while req -400 gives -100, which is raised
// to 50.
float SizeComponent(float req, float avail, float def, float min) {
    if (!std::isfinite(req)) req = 0;
    if (req > 0) return req;
    if (req == 0) return def;
    float v = avail + req;
    if (!std::isfinite(v) || v < min) v = min;
    return v;
}

}  // namespace

ImVec2 PlotFrameSize(ImVec2 requested, ImVec2 avail, ImVec2 default_size, ImVec2 min_size) {
    return ImVec2(SizeComponent(requested.x, avail.x, default_size.x, min_size.x),
                  SizeComponent(requested.y, avail.y, default_size.y, min_size.y));
}

PlotLayoutResult PlotComputeLayout(const ImRect& frame, ImVec2 plot_padding, ImVec2 label_padding, float title_height,
                                   ImVec2 title_size, ImVec2 x_label_size, ImVec2 y_label_size,
                                   const PlotAxisExtent& x, const PlotAxisExtent& y) {
    PlotLayoutResult r;
    r.Canvas = ImRect(frame.Min.x + plot_padding.x, frame.Min.y + plot_padding.y, frame.Max.x - plot_padding.x,
                      frame.Max.y - plot_padding.y);
    // Padding larger than the frame collapses the canvas to the frame's centre line instead of
    // leaving it inverted.
    if (r.Canvas.Max.x < r.Canvas.Min.x) r.Canvas.Min.x = r.Canvas.Max.x = (frame.Min.x + frame.Max.x) * 0.5f;
    if (r.Canvas.Max.y < r.Canvas.Min.y) r.Canvas.Min.y = r.Canvas.Max.y = (frame.Min.y + frame.Max.y) * 0.5f;

    // Each band costs its text height plus one label padding, and nothing without text; example:
    // an X label 16 high, tick labels 14 high and padding 5 give an X band of 40.
    const float title_space = title_height > 0 ? title_height + label_padding.y : 0;
    float x_space = 0;
    if (x.LabelHeight > 0) x_space += x.LabelHeight + label_padding.y;
    if (x.TickLabelExtent > 0) x_space += x.TickLabelExtent + label_padding.y;
    float y_space = 0;
    if (y.LabelHeight > 0) y_space += y.LabelHeight + label_padding.x;
    if (y.TickLabelExtent > 0) y_space += y.TickLabelExtent + label_padding.x;

    ImRect p = r.Canvas;
    p.Min.y += title_space;
    // The title always sits at the top; the X band goes above the data area when opposite, else
    // below, and the Y band goes right when opposite, else left.
    if (x.Opposite) p.Min.y += x_space;
    else p.Max.y -= x_space;
    if (y.Opposite) p.Max.x -= y_space;
    else p.Min.x += y_space;
    if (p.Max.x < p.Min.x) p.Min.x = p.Max.x = (p.Min.x + p.Max.x) * 0.5f;
    if (p.Max.y < p.Min.y) p.Min.y = p.Max.y = (p.Min.y + p.Max.y) * 0.5f;
    r.Plot = p;

    // The title and the X label are centred and floored to whole pixels.
    r.TitlePos = ImVec2(std::floor((r.Canvas.Min.x + r.Canvas.Max.x - title_size.x) * 0.5f), r.Canvas.Min.y);
    if (x.Opposite) {
        r.XHover = ImRect(p.Min.x, r.Canvas.Min.y + title_space, p.Max.x, p.Min.y);
        r.XLabelPos = ImVec2(std::floor((p.Min.x + p.Max.x - x_label_size.x) * 0.5f), r.Canvas.Min.y + title_space);
    } else {
        // Below the data area, the hover strip runs down to the frame edge, through the plot
        // padding, while the label sits on the canvas bottom.
        r.XHover = ImRect(p.Min.x, p.Max.y, p.Max.x, frame.Max.y);
        r.XLabelPos = ImVec2(std::floor((p.Min.x + p.Max.x - x_label_size.x) * 0.5f),
                             r.Canvas.Max.y - x_label_size.y);
    }
    if (y.Opposite) {
        r.YHover = ImRect(p.Max.x, p.Min.y, frame.Max.x, p.Max.y);
        // The Y label is drawn vertically, so its text height is its width across: the anchor lies
        // half that height in from the canvas edge.
        r.YLabelPos = ImVec2(r.Canvas.Max.x - y_label_size.y * 0.5f, (p.Min.y + p.Max.y) * 0.5f);
    } else {
        r.YHover = ImRect(frame.Min.x, p.Min.y, p.Min.x, p.Max.y);
        r.YLabelPos = ImVec2(r.Canvas.Min.x + y_label_size.y * 0.5f, (p.Min.y + p.Max.y) * 0.5f);
    }
    return r;
}

bool PlotTagXRect(float pix_x, ImVec2 text_size, ImVec2 pad, const ImRect& plot, const ImRect& frame, bool opposite,
                  ImRect* out) {
    // A tag shows only for a pixel inside the data area horizontally; NaN fails the finite check.
    if (!std::isfinite(pix_x) || pix_x < plot.Min.x || pix_x > plot.Max.x) return false;
    const ImVec2 size(text_size.x + 2 * pad.x, text_size.y + 2 * pad.y);
    float x0 = std::floor(pix_x - size.x * 0.5f);
    // The box is first pushed in from the frame's right edge, then from its left, so a tag wider
    // than the frame starts at the left edge.
    if (x0 + size.x > frame.Max.x) x0 = frame.Max.x - size.x;
    if (x0 < frame.Min.x) x0 = frame.Min.x;
    const float y0 = opposite ? plot.Min.y - size.y : plot.Max.y;
    if (out) *out = ImRect(x0, y0, x0 + size.x, y0 + size.y);
    return true;
}

ImU32 PlotContrastTextColor(const ImVec4& bg) {
    // Luminance with the ITU-R BT.601 weights; example: pure green gives 0.587, above 0.5, so the
    // text is black.
    const float lum = 0.299f * bg.x + 0.587f * bg.y + 0.114f * bg.z;
    return lum > 0.5f ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255);
}

ImVec2 PlotMouseTextPos(const ImRect& plot, ImVec2 text_size, ImVec2 padding) {
    return ImVec2(plot.Max.x - padding.x - text_size.x, plot.Max.y - padding.y - text_size.y);
}
