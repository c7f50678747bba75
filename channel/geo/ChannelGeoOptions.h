// The Geo Plotter's options in the channel window's settings slot: read
// when the window builds its plotter, written back when the window saves.
#pragma once

class AppGuiGEOplot;
struct ChannelWindowSettings;

// Copies the slot's geo options into the plotter, range-checked (the
// default for anything out of range).
void GeoPlotLoadOptions(AppGuiGEOplot& plot, const ChannelWindowSettings& s);
// Writes the plotter's options back into the slot.
void GeoPlotSaveOptions(const AppGuiGEOplot& plot, ChannelWindowSettings& s);
