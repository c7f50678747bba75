/*
 * Writes a channel window's measuring state into the JSON writer: an "rds" object, then a
 * "markers" array followed by the measure flags, menu state and read-out as flat keys, and a
 * "pair" object only for pair windows. Each marker entry combines the marker's stored settings
 * with the frame results the view kept from its last draw.
 */
#include "channel/spectrum/ChannelMeasureDump.h"

#include <cmath>
#include <numbers>

#include "base/AppJsonWriter.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle2.h"
#include "channel/window/AppGuiChannel.h"

namespace {

void WriteRds(AppJsonWriter& j, const RdsPanelData& r)
{
    j.BeginObject("rds");
    j.Int("pi", r.pi);
    j.String("piText", r.PiText());
    j.String("ps", r.PsUtf8());
    j.String("rt", r.RtUtf8());
    j.Int("constellationCount", r.constCount);
    j.EndObject();
}

void WriteMarkers(AppJsonWriter& j, CAppGuiChannelSingle& w)
{
    const CAppGuiSpectrumView& v = w.view;
    const SpectrumMeasure& m = v.measure;
    j.BeginArray("markers");
    for (int k = 0; k < kSpectrumMarkers; ++k) {
        const SpectrumMarker& mk = m.markers[k];
        const MarkerFrame& f = v.markerFrames[k];
        j.BeginObject();
        j.Int("n", k + 1);
        j.Bool("on", mk.on);
        j.Double("freqHz", mk.freq);
        j.Int("bin", f.bin);
        j.Double("u", f.u);
        j.Double("level", mk.level);
        j.Double("shownLevel", mk.shownLevel);
        // The bin comes from the last drawn frame and may be -1 or outside the copied values, so
        // the value is read only for an active marker whose bin indexes plotValues; otherwise the
        // key is written as null.
        if (mk.on && f.bin >= 0 && f.bin < static_cast<int>(v.plotValues.size()))
            j.Double("valueAtBin", v.plotValues[f.bin]);
        else
            j.Null("valueAtBin");
        // An inactive marker gets an empty text rather than a stale one.
        j.String("text", mk.on ? MarkerText(k + 1, f.u, mk.unit, mk.shownLevel, w.set.levelUnit) : std::string());
        j.EndObject();
    }
    j.EndArray();
    j.Bool("peakDetector", m.peakDetector);
    j.Bool("signalTracking", m.tracking);
    j.Int("selectedMarker", m.selected);
    j.Double("menuFreq", m.menuFreq);
    j.Bool("settingsMenuOpen", v.spectrumChild.menuOpen);
    if (v.readoutShown)
        j.String("readout", v.readoutText);
    else
        j.Null("readout");
    j.Bool("biasOnShown", v.biasShown);
    j.Bool("dragging", w.dragging);
}

void WritePair(AppJsonWriter& j, CAppGuiChannelSingle2& p)
{
    auto* dsp = static_cast<CKalvexDspChannelSingle2*>(p.Dsp());
    j.BeginObject("pair");
    j.Int("blendMode", p.blendMode);
    j.Int("preprocess", p.preprocessMode);
    j.Int("channelBlendMode", dsp->GetBlendMode());
    j.Int("channelPreprocess", dsp->GetPreprocess());
    j.Double("hue", p.hue);
    j.Double("saturation", p.saturation);
    j.Double("value", p.value);
    j.Double("a1", p.a1);
    j.Double("a2", p.a2);
    // phi is stored in radians and dumped in degrees, e.g. pi/2 becomes 90.
    j.Double("phiDeg", p.phi * 180.0 / std::numbers::pi);
    j.Bool("nullMax", p.nullMax);
    j.Int("covBwIndex", p.covBwIndex);
    j.Double("correlationBTc", dsp->GetCorrelationBTc());
    const float rho = dsp->GetRho();
    // JSON has no NaN or infinity, so a non-finite correlation is written as 0.
    j.Double("rho", std::isfinite(rho) ? rho : 0.0);
    j.Bool("calibrating", dsp->IsCalibrating());
    j.Bool("undocked", p.undocked);
    j.EndObject();
}

}  // namespace

void ChannelWriteMeasureDump(AppJsonWriter& j, CAppGuiChannelSingle& w)
{
    WriteRds(j, w.rds);
    WriteMarkers(j, w);
    // Only pair windows carry the extra controls, so the downcast is done after IsPair confirms
    // the window kind.
    if (w.IsPair())
        WritePair(j, static_cast<CAppGuiChannelSingle2&>(w));
}
