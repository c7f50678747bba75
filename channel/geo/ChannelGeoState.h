// The channel windows' Geo Plotters in the test aids: ORVANE_OPEN_GEO=<slot>
// presses "Show" of that window at start-up (slots as ChannelWindowSlot,
// 0 HF 1 ... 5 VHF 1 & 2), and the "geoPlots" section of the state dump
// (one object per window: options, view, image size, marks, selection,
// lookup flags).
#pragma once

// The slot of ORVANE_OPEN_GEO's text: one digit 0-5, else -1.
int ChannelGeoOpenSlot(const char* text);

// After the windows are built / before they are deleted.
void ChannelGeoStartup();
void ChannelGeoShutdown();
