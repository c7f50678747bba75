// The "subChannels" section of the state dump (test aid ORVANE_STATE_JSON):
// per channel window the sub-spectrum plot rectangle, its axis (kHz) and
// passband edges (points and Hz), the filter of the current row, the mode
// buttons and IF rows with their rectangles, the S-meter bar rectangle, the
// squelch and the panel's settings.
#pragma once

void SubChannelStateRegister();
void SubChannelStateRemove();
