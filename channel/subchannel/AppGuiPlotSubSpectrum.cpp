// Pointer handlers of the sub-spectrum plot: click and drag tuning, the
// passband shift and the edge moves (mouse and wheel). They only compute and
// call the view and the window; nothing here draws.
#include "channel/subchannel/AppGuiPlotSubSpectrum.h"

#include <algorithm>

#include "app/style/AppGuiStyle.h"
#include "base/AppFormat.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/subchannel/AppGuiSubchannelView.h"
#include "channel/subchannel/SubSpectrumMath.h"
#include "channel/window/TuningTables.h"

CAppGuiPlotSubSpectrum::CAppGuiPlotSubSpectrum(CAppGuiSubchannelView* v, int32_t i)
    : CAppGuiSubchannelViewChild(v, i, "CAppGuiPlotSubSpectrum")
{
    enabled = true;
}

CAppGuiChannelSingle& CAppGuiPlotSubSpectrum::Window() const
{
    return *view->window;
}

// Disabling only records the flag; enabling re-applies the IF bandwidth of the current row.
void CAppGuiPlotSubSpectrum::SetEnable(bool enable)
{
    enabled = enable;
    if (enable)
        view->ReapplyIFBandwidth();
}

// Tunes to the axis offset under the clicked point, clamped to the valid points; dragging is set
// just around the tune, and the click counts as handled even without an axis.
bool CAppGuiPlotSubSpectrum::OnClick(ImVec2 point)
{
    CAppGuiSubchannelView& v = *view;
    if (v.axis.empty() || v.pointCount < 1)
        return true;
    const int32_t n = std::min<int32_t>(v.pointCount, static_cast<int32_t>(v.axis.size()));
    const double offset = v.axis[static_cast<size_t>(SubClampIndex(point.x, n))];
    CAppGuiChannelSingle& w = Window();
    w.dragging = true;
    v.TuneToBin(offset);
    w.dragging = false;
    return true;
}

bool CAppGuiPlotSubSpectrum::OnDrag(int dx)
{
    CAppGuiSubchannelView& v = *view;
    CAppGuiChannelSingle& w = Window();
    // Set before the empty-axis check, so OnDragEnd always has it to clear.
    w.dragging = true;  // cleared by OnDragEnd
    if (v.axis.empty() || v.pointCount < 1)
        return true;
    const int32_t n = std::min<int32_t>(v.pointCount, static_cast<int32_t>(v.axis.size()));
    // One pixel of drag counts as one point; dragging to the right lowers
    // the frequency.
    const double offset = v.axis[static_cast<size_t>(SubClampIndex(v.centerPoint - static_cast<float>(dx), n))];
    const double unit = DisplayUnitHz(w.displayUnit);
    // In centre mode the drag moves the down-converter centre, otherwise the tuned frequency; both
    // add the offset to the current frequency in the display unit and ignore results
    // CheckFrequency rejects.
    if (w.set.center) {
        const double f = w.DdcHz() / unit + offset;
        if (w.CheckFrequency(f, w.set.center))
            w.SetCenterFrequency(f, w.set.center, false, false);
    } else {
        const double f = w.TunedHz() / unit + offset;
        if (w.CheckFrequency(f, w.set.center))
            w.TuneFrequency(f, w.set.center, w.set.tracking);
    }
    return true;
}

bool CAppGuiPlotSubSpectrum::OnDragEnd()
{
    Window().dragging = false;
    return true;
}

bool CAppGuiPlotSubSpectrum::OnPassbandDrag(int dx)
{
    CAppGuiSubchannelView& v = *view;
    const float* pb = v.passband[v.CurrentSub()];
    SubEdges e;
    // The edges are applied only when the shifted passband is accepted.
    if (SubPassbandDragEdges(pb[0], pb[2], dx, v.pointCount, &e))
        v.SetFilterEdges(e.low, e.high);
    return true;
}

bool CAppGuiPlotSubSpectrum::OnEdgeDrag(int edge, ImVec2 point, bool step, bool symmetric)
{
    CAppGuiSubchannelView& v = *view;
    const float* pb = v.passband[v.CurrentSub()];
    const int32_t n = std::min<int32_t>(v.pointCount, static_cast<int32_t>(v.axis.size()));
    // The point nearest to zero offset, the reference the edge move measures from.
    const int32_t m = v.FindNearestBin(0);
    SubEdges e;
    if (SubEdgeDragEdges(edge, point.x, step, symmetric, Window().record->nDemodCode, pb[0], pb[2], n, v.axis.data(),
                         m, &e))
        v.SetFilterEdges(e.low, e.high);
    return true;
}
