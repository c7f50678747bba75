/*
 * Owns a channel window's spectrum and waterfall plots: the point scale, the frequency axis, the
 * passband marks, the waterfall image, and the mouse handling that tunes, drags, moves the
 * passband and zooms. Both children point to the view, and the view points to its channel window.
 * The view's n, first, span and axis define the x scale; SetPointScale must size them before any
 * axis index is used, and UpdateFreqAxis fills the axis. Each child runs MouseManage every frame
 * as a small state machine: 0 idle, 1 pressed, 2 spectrum drag, 3 passband drag, 4 shift-zoom.
 * Wheel notches collect in wheelAccu until ApplyWheel tunes once.
 */
#include "channel/spectrum/AppGuiSpectrumView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/settings/AppSettings.h"
#include "base/AppFormat.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/dab/DabPanelModel.h"

namespace {

// The waterfall's y range is always 260 rows, whatever its height in pixels.
constexpr float kWaterfallRows = 260.0f;

}  // namespace

CAppGuiSpectrumViewChild::CAppGuiSpectrumViewChild(CAppGuiSpectrumView* o, const char* n, bool wf)
    : owner(o), waterfall(wf)
{
    std::snprintf(name, sizeof(name), "%s", n);
}

float CAppGuiSpectrumViewChild::DataWidth() const
{
    // The result is kept at least 1, so the pixel-to-point divisions never divide by zero or by a
    // negative width.
    const float w = size.x - (leftInset + rightInset);
    return w > 1.0f ? w : 1.0f;
}

ImVec2 CAppGuiSpectrumViewChild::PlotToScreen(ImVec2 p) const
{
    const CAppGuiSpectrumView& v = *owner;
    ImVec2 r;
    // Example: first 512, span 1024, data width 800, left inset 40. Point 1024 maps to 40 +
    // 512/1024*800 = 440.
    r.x = leftInset + (p.x - v.first) / v.span * DataWidth();
    if (waterfall) {
        // Waterfall rows 0..260 scale onto the child's height and are clamped to it. Spectrum y is
        // clamped to spectrumHeight without scaling.
        float y = p.y / kWaterfallRows * size.y;
        r.y = p.y < 0.0f ? 0.0f : p.y > kWaterfallRows ? size.y : y;
    } else {
        const float h = static_cast<float>(v.owner->spectrumHeight);
        r.y = std::clamp(p.y, 0.0f, h);
    }
    return r;
}

ImVec2 CAppGuiSpectrumViewChild::ScreenToPlot(ImVec2 pix) const
{
    const CAppGuiSpectrumView& v = *owner;
    ImVec2 r;
    r.x = v.first + (pix.x - leftInset) / DataWidth() * v.span;
    if (waterfall)
        r.y = size.y > 0.0f ? pix.y / size.y * kWaterfallRows : 0.0f;
    else
        r.y = size.y > 0.0f ? pix.y / size.y * static_cast<float>(v.owner->spectrumHeight) : 0.0f;
    return r;
}

void CAppGuiSpectrumViewChild::MouseManage(const SpectrumMouseInput& in)
{
    CAppGuiChannelSingle& w = *owner->owner;
    // In DAB graphs 1 and 2 the mouse does nothing, not even wheel tuning.
    if (w.IsDabCode() && (w.dabGraph == 1 || w.dabGraph == 2))
        return;
    if (!in.inArea)
        return;
    const ImVec2 rel{in.pointer.x - origin.x, in.pointer.y - origin.y};
    owner->pointerPos = ScreenToPlot(rel);
    // The wheel is ignored while a button is held. Otherwise each notch is added with the inverted
    // sign when the setting asks for it.
    if (in.hovered && in.wheel != 0.0f) {
        float wv = in.wheel;
        if (appGuiSettings.bInvertMouseWheel)
            wv = -wv;
        if (!in.held)
            owner->wheelAccu += wv;
    }
    const ImVec2* m = owner->marks;
    // The hit area widens the passband by about one point on each side. Marks at 100.4 and 140.2
    // accept 99 to 142.
    const auto onPassband = [&](ImVec2 p) {
        return p.x >= static_cast<float>(static_cast<int>(m[0].x - 1.0f)) &&
               static_cast<float>(static_cast<int>(std::ceil(m[1].x + 1.0f))) >= p.x;
    };
    switch (state) {
    case 0:
        // A press with shift starts a zoom rectangle; any other press waits to see whether it
        // becomes a click or a drag.
        if (in.held) {
            zoomVisible = false;
            pressPos = lastPos = in.clickPos;
            state = in.shift ? 4 : 1;
        } else {
            const ImVec2 p = ScreenToPlot(rel);
            // Passband hover is reported only outside centre mode and outside DAB.
            passbandHover = (!w.set.center && onPassband(p) && !w.IsDabCode()) ? 1 : 0;
        }
        break;
    case 1:
        // A release before any horizontal movement is a click, which tunes to the point pressed.
        if (!in.held) {
            OnClick(pressPos);
            state = 0;
        } else {
            const int dx = static_cast<int>(in.pointer.x - pressPos.x);
            if (dx != 0) {
                const ImVec2 p = ScreenToPlot({pressPos.x - origin.x, pressPos.y - origin.y});
                // The first movement decides the drag: a press on the passband moves the passband
                // straight away, and any other press becomes a spectrum drag.
                if (onPassband(p)) {
                    state = 3;
                    OnPassbandDrag(dx);
                } else {
                    state = 2;  // the first movement only starts the drag
                }
                lastPos = in.pointer;
            }
        }
        break;
    case 2:
        if (!in.held) {
            OnDragEnd();
            state = 0;
        } else if (in.pointer.x != lastPos.x) {
            OnDrag(static_cast<int>(in.pointer.x - lastPos.x));
            lastPos = in.pointer;
        }
        break;
    case 3:
        if (!in.held) {
            OnPassbandDragEnd();
            state = 0;
        } else {
            const int dx = static_cast<int>(in.pointer.x - lastPos.x);
            if (dx != 0) {
                OnPassbandDrag(dx);
                lastPos = in.pointer;
            }
        }
        break;
    case 4:
        // The rectangle appears only after more than one pixel of movement. Releasing the button
        // or letting go of shift ends the zoom between the press point and the current point.
        if (in.held && in.shift) {
            if (std::abs(static_cast<int>(in.pointer.x - pressPos.x)) > 1) {
                zoomCorner = in.pointer;
                zoomVisible = true;
            }
        } else {
            OnMouseZoom(ScreenToPlot({pressPos.x - origin.x, pressPos.y - origin.y}), ScreenToPlot(rel));
            state = 0;
            zoomVisible = false;
        }
        break;
    // An unknown state falls back to idle.
    default:
        state = 0;
    }
}

bool CAppGuiSpectrumViewChild::OnClick(ImVec2 screen)
{
    CAppGuiChannelSingle& w = *owner->owner;
    const ImVec2 p = ScreenToPlot({screen.x - origin.x, screen.y - origin.y});
    // A pointer outside the plot must not index outside the axis.
    const int k = std::clamp(static_cast<int>(p.x), 0, owner->n - 1);
    if (owner->axis.empty())
        return true;
    const double f = owner->axis[k];
    const bool saved = w.snapSuspended;
    // snapSuspended is cleared for this tune and then restored, so a click tunes with the flag off
    // even though a passband drag sets it.
    w.snapSuspended = false;
    if (w.CheckFrequency(f, w.set.center))
        w.TuneFrequency(f, w.set.center, w.set.tracking);
    w.snapSuspended = saved;
    return true;
}

bool CAppGuiSpectrumViewChild::OnDrag(int dx)
{
    CAppGuiChannelSingle& w = *owner->owner;
    owner->dragDelta = dx;
    owner->dragActive = true;
    w.dragging = true;
    // Pixels become points: 80 pixels of an 800-pixel width with span 1024 is 102.4 points.
    // DragSpectrum scales this further.
    owner->DragSpectrum(dx / static_cast<double>(DataWidth()) * owner->span, false);
    return true;
}

bool CAppGuiSpectrumViewChild::OnDragEnd()
{
    owner->owner->dragging = false;
    // A zero move with final set ends the drag.
    owner->DragSpectrum(0.0, true);
    return true;
}

bool CAppGuiSpectrumViewChild::OnPassbandDrag(int dx)
{
    CAppGuiChannelSingle& w = *owner->owner;
    CAppGuiSpectrumView& v = *owner;
    // The flag is set before the centre-mode check, so it stays set until OnPassbandDragEnd clears
    // it.
    w.snapSuspended = true;
    if (w.set.center)
        return false;
    const float d = dx / DataWidth() * v.span;
    const float lo = std::min(v.marks[0].x, v.marks[2].x) + d;
    const float hi = std::max(v.marks[1].x, v.marks[3].x) + d;
    const float wd = static_cast<float>(static_cast<int>(std::fabs(hi - lo)));
    // A move of a point or more is refused when it would carry the passband past the left or right
    // edge of the shown span. Smaller moves are never refused here.
    if (d <= -1.0f && v.centrePoint - v.span / 2 > hi - wd)
        return false;
    if (d >= 1.0f && lo + wd > v.centrePoint + v.span / 2)
        return false;
    v.MovePassband(d);
    return true;
}

bool CAppGuiSpectrumViewChild::OnPassbandDragEnd()
{
    CAppGuiChannelSingle& w = *owner->owner;
    w.snapSuspended = false;
    // A zero move re-sends the offset at the current mark. redraw makes UpdatePassbandMarks
    // rebuild the marks from the filter.
    owner->MovePassband(0.0f);
    w.redraw = true;
    return true;
}

bool CAppGuiSpectrumViewChild::OnMouseZoom(ImVec2 a, ImVec2 b)
{
    std::printf("Mouse Zoom %d %d => %d %d \n", static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
                static_cast<int>(b.y));
    // The centre is the midpoint of the two x values and the fraction is their distance over 2048.
    // A selection from 200 to 1500 gives centre 850 and fraction about 0.635. SetZoom ignores
    // fractions of 0.5 or less, so a selection of 1024 points or narrower does not zoom.
    owner->SetZoom(a.x + (b.x - a.x) * 0.5f, std::abs(static_cast<int>(b.x - a.x)) / 2048.0f);
    return true;
}

CAppGuiSpectrumView::CAppGuiSpectrumView(CAppGuiChannelSingle* o)
    : owner(o), spectrumChild(this, "CAppGuiPlotSpectrum", false), waterfallChild(this, "CAppGuiPlotWaterfall", true)
{
    // The waterfall colours start at -160 to 20 with palette 0.
    ColorScale& s = image.Scale();
    s.maximum = 20.0f;
    s.minimum = -160.0f;
    const WaterfallPaletteDef& p = WaterfallPalette(0);
    s.keyCount = p.keyCount;
    s.keys = p.keys;
    s.Build();
}

CAppGuiSpectrumView::~CAppGuiSpectrumView() = default;

void CAppGuiSpectrumView::CreateImage(int32_t width)
{
    imageWidth = width;
    image.Create(width);
    imageCreated = true;
}

// points is raised to at least 1. Example: 2048 points at fraction 0.75 give span 1536, first 256
// and centrePoint 1024. axis and plotValues are reset to zeros.
void CAppGuiSpectrumView::SetPointScale(int32_t points, float fraction)
{
    if (points < 1)
        points = 1;
    n = points;
    invPoints = 1.0f / static_cast<float>(points);
    centrePoint = static_cast<float>(points / 2);
    span = static_cast<float>(points) * fraction;
    first = (static_cast<float>(points) - span) / 2.0f;
    axis.assign(static_cast<size_t>(points), 0.0);
    plotValues.assign(static_cast<size_t>(points), 0.0);
}

void CAppGuiSpectrumView::UpdateFreqAxis()
{
    CAppGuiChannelSingle& w = *owner;
    const double k = DisplayUnitsPerHz(w.displayUnit);
    // The axis is in display units, meaning Hz times DisplayUnitsPerHz.
    const float r = static_cast<float>(w.record->nSampleRate * k);
    const double f0 = w.DdcHz() * k;
    if (axis.size() != static_cast<size_t>(n))
        axis.assign(static_cast<size_t>(n), 0.0);
    if (w.IsCirGraph() && !w.cirAxis.empty()) {
        // Time offsets of the shown response points (samples).
        for (int i = 0; i < n; ++i) {
            const int k = kDabCirFirstPoint + i;
            axis[i] = k < static_cast<int>(w.cirAxis.size()) ? w.cirAxis[k] : axis[i > 0 ? i - 1 : 0] + 1.0;
        }
        return;
    }
    // A zoom factor below 1 counts as 1.
    const int32_t zoom = std::max(1, w.zoomFactor);
    const double half = r * 0.5 / zoom;
    // Example: 192,000 samples/s, Hz units, zoom 2, n 2048 and DDC 7,000,000 give half 48,000 and
    // step 46.875. axis[0] is 6,952,000 and the last point is one step below 7,048,000.
    const double step = 2.0 * half / n;
    for (int i = 0; i < n; ++i)
        axis[i] = (f0 - half) + i * step;
}

int32_t CAppGuiSpectrumView::FindNearestBin(int32_t hz) const
{
    // hz is converted to display units and searched only among the axis points that exist.
    return NearestAxisPoint(axis.data(), std::min<int32_t>(n, static_cast<int32_t>(axis.size())),
                            hz * DisplayUnitsPerHz(owner->displayUnit));
}

void CAppGuiSpectrumView::UpdatePassbandMarks()
{
    CAppGuiChannelSingle& w = *owner;
    // redraw is cleared as soon as it is seen, even when the marks are then left unchanged.
    if (!w.redraw)
        return;
    w.redraw = false;
    const FirSetRow* set = w.GetFilterSet(0);
    if (!w.record->bSubChanActive || set == nullptr)
        return;
    const int32_t row = std::clamp<int32_t>(int32_t{w.record->nIfBwRow}, 0, 6);
    const double b = set[row].ifBandwidth;
    const double o = set[row].ifOffset;
    const double shown = static_cast<double>(w.record->nSampleRate) * w.spanFraction / std::max(1, w.zoomFactor);
    const double f0 = w.DdcHz();
    const double ft = w.TunedHz();
    const int32_t k0 = FindNearestBin(static_cast<int32_t>(ft));
    // A passband entirely outside the shown span zeroes all four marks.
    if (f0 - shown / 2 > ft + b / 2 || ft - b / 2 > f0 + shown / 2) {
        marks[0].x = marks[1].x = marks[2].x = marks[3].x = 0.0f;
        return;
    }
    // Marks 0 and 1 are the passband edges, shifted by the IF offset; marks 2 and 3 are the tuned
    // point. Example: span 1536 points, 144,000 Hz shown, bandwidth 2,400 give half 12.8. With k0
    // 1000 and k1 1032 the edges are 1019.2 and 1044.8.
    const float half = static_cast<float>(span * b / shown * 0.5);
    const int32_t k1 = FindNearestBin(static_cast<int32_t>(ft + o));
    marks[0].x = (k0 - half) - (k0 - k1);
    marks[1].x = (k0 + half) - (k0 - k1);
    marks[2].x = marks[3].x = static_cast<float>(k0);
}

void CAppGuiSpectrumView::MovePassband(float d)
{
    CAppGuiChannelSingle& w = *owner;
    if (axis.empty())
        return;
    const int s = w.record->nSubChannel;
    // The new offset is the axis difference between the shifted tuned mark and the centre point
    // first + span/2, converted back to Hz.
    const int k = std::clamp(static_cast<int>(marks[2].x + d), 0, n - 1);
    const int m = std::clamp(static_cast<int>(span * 0.5f + first), 0, n - 1);
    const double offset = (axis[k] - axis[m]) / DisplayUnitsPerHz(w.displayUnit);
    w.SetSubchannelOffset(offset, s, w.set.center);
    w.lastTuned = w.TunedHz();
    for (ImVec2& p : marks)
        p.x += d;
}

void CAppGuiSpectrumView::DragSpectrum(double x, bool final)
{
    CAppGuiChannelSingle& w = *owner;
    // The move is scaled by spanFraction divided by zoom.
    const double delta = x * (static_cast<float>(1.0 / std::max(1, w.zoomFactor)) * w.spanFraction);
    if (measure.selected >= 0) {
        // A marker picked up on the frequency axis moves instead of the centre.
        measure.DragSelected(delta / DisplayUnitsPerHz(w.displayUnit));
        return;
    }
    // The drag delta is subtracted, so a drag to the right lowers the centre frequency.
    const double t = w.DdcHz() * DisplayUnitsPerHz(w.displayUnit) - delta;
    if (w.CheckFrequency(t, w.set.center))
        w.SetCenterFrequency(t, w.set.center, w.set.tracking, final);
}

bool CAppGuiSpectrumView::SetZoom(float c, float f)
{
    CAppGuiChannelSingle& w = *owner;
    // Every path returns true. A fraction outside (0.5, 1] or a centre outside 64..2048 leaves the
    // scale unchanged.
    if (c == centrePoint && f == w.spanFraction)
        return true;
    if (c > 2048.0f || c < 64.0f || f <= 0.5f || f > 1.0f)
        return true;
    w.spanFraction = f;
    // span is always taken from 2048 points, while first uses n.
    span = 2048.0f * f;
    first = (n - span) / 2.0f;
    w.redraw = true;
    UpdateFreqAxis();
    return true;
}

void CAppGuiSpectrumView::ApplyWheel()
{
    CAppGuiChannelSingle& w = *owner;
    if (wheelAccu == 0.0f)
        return;
    const double k = DisplayUnitsPerHz(w.displayUnit);
    const double f = w.TunedHz() * k;
    double s = w.GetStepHz() * k;
    // In DAB with snap on, each notch is 2000 display units instead of the tuning step. Example: 3
    // notches at a 1000 Hz step in Hz units tune up 3000.
    if (w.IsDabCode() && w.set.snap)
        s = 2000.0;
    const double t = f + wheelAccu * s;
    if (w.CheckFrequency(t, w.set.center))
        w.TuneFrequency(t, w.set.center, w.set.tracking);
    // The notches are dropped even when CheckFrequency refuses the target.
    wheelAccu = 0.0f;
}

void CAppGuiSpectrumView::PushWaterfallLine(const float* values, int32_t count)
{
    // lastLine and linesPushed are updated even before CreateImage; the image receives lines only
    // once it exists.
    lastLine.assign(values, values + count);
    ++linesPushed;
    if (imageCreated)
        image.PushLine(values, count);
}

int SpectrumLevelLabelStep(float dataHeight, int divisions, float textHeight)
{
    // Zero divisions or a height that is not positive returns max(1, divisions).
    if (divisions < 1 || !(dataHeight > 0.0f))
        return std::max(1, divisions);
    const float spacing = dataHeight / static_cast<float>(divisions);
    // Example: height 200, 10 divisions, text 14 gives spacing 20 and step 1; text 25 gives step
    // 2.
    const int k = static_cast<int>(std::ceil((textHeight + 1.0f) / spacing));
    return std::clamp(k, 1, divisions);
}

std::string SpectrumLevelLabel(double level)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", level);
    // A level such as -0.4 prints as "-0" and is shown as "0".
    return std::strcmp(buf, "-0") == 0 ? std::string("0") : std::string(buf);
}
