/*
 * Writes the "subChannels" section of the state dump. It holds one JSON object per open channel
 * window, covering its sub-spectrum layout and axis, passband, filter row, mode and IF buttons
 * with their rectangles, S-meter labels, squelch and panel settings. SubChannelStateRegister hooks
 * WriteSubChannelsSection into the dump under that name, and SubChannelStateRemove takes it out by
 * the same name.
 */
#include "channel/subchannel/SubChannelState.h"

#include <algorithm>

#include "app/testaids/AppStateDump.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/subchannel/AppGuiSubchannelView.h"
#include "channel/window/ChannelWindows.h"

namespace {

void WriteWindow(AppJsonWriter& j, CAppGuiChannelSingle& w)
{
    CAppGuiSubchannelView& v = w.subView;
    // Every rectangle and panel flag below is read from the view's first plot child.
    CAppGuiPlotSubSpectrum& c = v.children[0];
    j.BeginObject();
    j.String("name", w.name);
    j.Int("mode", w.record->nDemodCode);
    j.Int("ifRow", w.record->nIfBwRow);
    AppStateWriteRect(j, "plot", c.rects.plotMin, c.rects.plotMax);
    // Written as left, top, right, bottom, built from the plot's origin and size.
    const float frame[4] = {c.plotX, c.plotY, c.plotX + c.plotW, c.plotY + c.plotH};
    j.Floats("plotFrame", frame, 4);
    j.Int("pointCount", v.pointCount);
    j.Double("shownPoints", v.shownPoints);
    j.Double("centerPoint", v.centerPoint);
    j.Double("spanKHz", v.span);
    j.Double("marginLeft", v.marginLeft);
    j.Double("marginRight", v.marginRight);
    // Only points that are both counted and present in axis are written; a negative pointCount
    // yields an empty array.
    const int32_t n = std::min<int32_t>(v.pointCount, static_cast<int32_t>(v.axis.size()));
    j.Floats("axis", v.axis.data(), std::max(n, 0));
    const float* pb = v.passband[v.CurrentSub()];
    // Elements 0 and 2 of the current sub-channel's passband are written as its edges, in axis
    // points.
    const float edges[2] = {pb[0], pb[2]};
    j.Floats("passband", edges, 2);
    // Each edge point is truncated and clamped to 0 ... n-1 to index the kHz axis, then scaled to
    // Hz. For example, edge 12.7 reads axis[12]; if that is -3.2 kHz, the result is -3200. This is
    // skipped on an empty axis, where no index is valid.
    if (n > 0) {
        const float hz[2] = {v.axis[static_cast<size_t>(std::clamp(static_cast<int32_t>(pb[0]), 0, n - 1))] * 1000.0f,
                             v.axis[static_cast<size_t>(std::clamp(static_cast<int32_t>(pb[2]), 0, n - 1))] * 1000.0f};
        j.Floats("passbandHz", hz, 2);
    }
    const FirSetRow* rows = w.GetFilterSet(0);
    const int32_t r = w.record->nIfBwRow;
    // The filter keys are left out when there is no filter set or the row lies outside 0 ...
    // FIRSET_ROWS-1.
    if (rows != nullptr && r >= 0 && r < FIRSET_ROWS) {
        j.Double("filterBandwidthHz", rows[r].ifBandwidth);
        j.Double("filterOffsetHz", rows[r].ifOffset);
        j.Double("subRateHz", rows[r].subRate);
    }
    j.BeginArray("modeButtons");
    // modeLabels and modeEnabled are indexed by each button's index, so they must be as long as
    // modeButtons. Buttons past modeCount get code 0.
    for (size_t i = 0; i < c.rects.modeButtons.size(); ++i) {
        j.BeginObject();
        j.Int("code", i < static_cast<size_t>(w.modeCount) ? w.modeList[i] : 0);
        j.String("label", c.rects.modeLabels[i]);
        j.Bool("enabled", c.rects.modeEnabled[i]);
        AppStateWriteRect(j, "rect", c.rects.modeButtons[i]);
        j.EndObject();
    }
    j.EndArray();
    j.BeginArray("ifRows");
    // ifLabels must likewise be as long as ifRows.
    for (size_t i = 0; i < c.rects.ifRows.size(); ++i) {
        j.BeginObject();
        j.String("label", c.rects.ifLabels[i]);
        AppStateWriteRect(j, "rect", c.rects.ifRows[i]);
        j.EndObject();
    }
    j.EndArray();
    AppStateWriteRect(j, "smeterBar", c.rects.smeterBarMin, c.rects.smeterBarMax);
    j.Double("smeter", w.smeter);
    j.Double("smeterShift", c.smeter.shift);
    // The scale labels the meter shows, with their extents along it.
    j.BeginArray("smeterLabels");
    // These are the labels kept from the meter's last drawn frame.
    for (const SMeterLabel& l : c.smeter.labels) {
        j.BeginObject();
        j.String("text", l.text);
        j.String("scale", l.dbmScale ? "dBm" : "S");
        j.Double("from", l.left);
        j.Double("to", l.right);
        j.EndObject();
    }
    j.EndArray();
    j.Bool("squelchOn", w.squelchOn);
    j.Double("squelchLevel", w.squelchLevel);
    j.Int("smeterMode", w.set.smeterMode);
    j.Bool("cwReversed", w.cwReversed);
    j.Bool("rttyReversed", w.rttyReversed);
    j.Bool("quadratureSam", w.quadratureSam);
    j.Bool("nrOn", w.nrOn);
    j.Int("nrLevel", w.nrLevel);
    j.Bool("notchOn", w.notchOn);
    j.Int("notchLevel", w.notchLevel);
    j.Bool("nbOn", w.subNbOn);
    j.Int("nbLevel", w.subNbLevel);
    j.Int("agcMode", w.set.agcMode);
    j.Int("agcThreshold", w.set.agcThreshold);
    j.Int("agcManualGain", w.set.agcManualGain);
    j.Bool("mute", w.muteButton);
    j.Int("audioSide", w.set.audioSide);
    j.Double("volume", w.set.audioVolume);
    j.Bool("wfmMono", w.wfmMono);
    j.Double("subRefLevel", w.set.subRefLevel);
    j.Double("subDbPerDiv", w.set.subDbPerDiv);
    j.Bool("subYAxis", w.set.subYAxis);
    j.Double("averaging", w.set.subSpectrumAveraging);
    j.Bool("memoryListShown", w.memoryListShown);
    j.Bool("rdsShown", v.rdsShown);
    j.Bool("constellationShown", c.constellationShown);
    j.Bool("plotShown", c.plotShown);
    j.Bool("rdsTextShown", c.rdsTextShown);
    j.Int("agcRows", c.agcRows);
    j.Bool("levelColumnCollapsed", c.levelColumnCollapsed);
    j.Bool("allParametersShown", c.allParametersShown);
    j.Int("parameterTab", c.parameterTab);
    j.Int("dabPage", v.dabPage);
    j.Int("mouseState", c.mouseState);
    j.Int("hoveredEdge", c.hoveredEdge);
    j.Bool("cursorInside", c.cursorInside);
    j.Double("cursorKHz", c.cursorFrequency);
    j.Double("cursorLevel", c.cursorLevel);
    j.EndObject();
}

void WriteSubChannelsSection(AppJsonWriter& j)
{
    j.BeginArray();
    // Slots without a window are skipped, so the array holds only open windows, in slot order.
    for (int slot = 0; slot < kChannelWindowCount; ++slot)
        if (CAppGuiChannelSingle* w = ChannelWindow(slot))
            WriteWindow(j, *w);
    j.EndArray();
}

}  // namespace

void SubChannelStateRegister()
{
    AppStateAddSection("subChannels", WriteSubChannelsSection);
}

void SubChannelStateRemove()
{
    AppStateRemoveSection("subChannels");
}
