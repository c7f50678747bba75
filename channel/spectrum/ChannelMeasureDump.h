// State-dump fields of a channel window's measuring aids, RDS data and pair
// controls (test aid ORVANE_STATE_JSON): written into the window's object of
// the "channels" section.
#pragma once

class AppJsonWriter;
class CAppGuiChannelSingle;

// Keys "rds" (pi, ps, rt as UTF-8, constellationCount), "markers" (one
// object per marker: n, on, freqHz, bin, level, shownLevel, valueAtBin,
// text), "peakDetector", "tracking", "selectedMarker", "menuFreq",
// "readout" (text or null), "biasOnShown", and for the pair windows "pair"
// (blendMode, preprocess, channelBlendMode, hue, saturation, value, a1, a2,
// phiDeg, nullMax, covBwIndex, correlationBTc, rho, calibrating).
void ChannelWriteMeasureDump(AppJsonWriter& j, CAppGuiChannelSingle& w);
