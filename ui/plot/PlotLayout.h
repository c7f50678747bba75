// Geometry of a plot frame: its size from the requested size, the areas of
// title, axes and data inside it, the axis hover areas, the position of the
// cursor text and of X-axis value tags.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

// Frame size: a positive request is taken as is, 0 gives the default size,
// a negative one the available space plus the request (not below the minimum
// size). Non-finite requests count as 0.
ImVec2 PlotFrameSize(ImVec2 requested, ImVec2 avail, ImVec2 default_size, ImVec2 min_size);

// Space an axis takes beside the data area.
struct PlotAxisExtent {
    bool Opposite = false;      // top (X) or right (Y)
    float LabelHeight = 0;      // height of the axis label text, 0 for none
    float TickLabelExtent = 0;  // tick label height (X) or widest label (Y), 0 for none
};

struct PlotLayoutResult {
    ImRect Canvas;  // frame minus plot padding
    ImRect Plot;    // data area
    ImRect XHover;  // X axis area: between the data area and the frame edge
    ImRect YHover;  // Y axis area
    ImVec2 TitlePos;
    ImVec2 XLabelPos;  // top-left of the X axis label (centred)
    ImVec2 YLabelPos;  // centre of the Y axis label (drawn as vertical text)
};

// Layout of the frame with the title height (0: no title), the two axes and
// the paddings. Space for an axis: label height + label padding when it has a
// label, tick label extent + label padding when it shows tick labels. A data
// area that would be negative collapses to a line.
PlotLayoutResult PlotComputeLayout(const ImRect& frame, ImVec2 plot_padding, ImVec2 label_padding, float title_height,
                                   ImVec2 title_size, ImVec2 x_label_size, ImVec2 y_label_size,
                                   const PlotAxisExtent& x, const PlotAxisExtent& y);

// Box of a value tag on the X axis at pixel `pix_x`: text plus padding,
// centred on the value, in the X axis area (below the data area, above it
// when opposite), kept inside the frame horizontally. False when pix_x is not
// inside the data area horizontally (no tag is drawn then).
bool PlotTagXRect(float pix_x, ImVec2 text_size, ImVec2 pad, const ImRect& plot, const ImRect& frame, bool opposite,
                  ImRect* out);

// Black or white, whichever reads better on `bg`.
ImU32 PlotContrastTextColor(const ImVec4& bg);

// Top-left of the cursor text of `text_size` at the bottom-right corner of the
// data area, `padding` inside it.
ImVec2 PlotMouseTextPos(const ImRect& plot, ImVec2 text_size, ImVec2 padding);
